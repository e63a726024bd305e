// The title screen: its intro, prompt and two menus, the contact entry, the no-pad message, and the
// keyboard and pad configuration screens with their bindings saved to the configuration file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "game/link/entries.h"
#include "platform/pads/scripted_pads.h"
#include "platform/system/system.h"
#include "support/draw_spy.h"
#include "support/script_room.h"

namespace title_test {

using namespace game;

constexpr int32_t kView = 47, kAudio = 57, kInput = 120, kGame = 150, kTitle = 147;
constexpr int32_t kSelectRoom = 4;
constexpr int32_t kEnter = 13, kTab = 9, kF1 = 112;
constexpr int32_t kUp = 87, kDown = 83;  // W and S, the default up and down keys
constexpr double kConfirmSound = 16, kTitleMusic = 55;
constexpr double kWhite = 16777215, kGreen = 65280, kYellow = 65535, kRed = 255;
using V = std::vector<double>;

// Every url_open the game makes, by address; the real built-in runs after it with an opener that
// opens nothing.
std::vector<std::string> g_opened;
BuiltinRoutine g_urlOpen = nullptr;
void RecordUrlOpen(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    g_opened.push_back(argc > 0 ? Value(args[0]).text() : "");
    g_urlOpen(result, self, other, argc, args);
}

PadState Pad(uint16_t buttons)
{
    PadState s;
    s.buttons = buttons;
    return s;
}

// The title room: the persistent controllers, then the title placed with its y at `ystart`.
struct TitleRoom : ScriptRoom {
    explicit TitleRoom(float ystart = 20, bool pads = false)
    {
        if (pads) UseScriptedPads();
        for (int32_t controller : {kView, kInput, kGame, kAudio}) Put(controller);
        title = Put(kTitle, 160, ystart);
        Begin();
        draw_spy::Install();
        System_SetUrlOpener("true");
        g_opened.clear();
        EXPECT_TRUE(Code_Function_GetRow(fn_url_open.index, nullptr, &g_urlOpen, nullptr));
        EXPECT_TRUE(Code_Function_Replace("url_open", RecordUrlOpen));
    }
    ~TitleRoom() { System_SetUrlOpener(nullptr); }

    Code T() const { return As(title); }
    double Get(const CodeLinkVariable& v) const { return T()[v].real(); }
    double Step() const { return Get(v_step); }
    double Sel() const { return Get(v_sel); }
    V Numbers(const Value& a, int n) const
    {
        V out;
        for (int i = 0; i < n; ++i) out.push_back(a[i].real());
        return out;
    }
    V Temp(int n) const { return Numbers(T()[v_tempcode], n); }
    V Bindings(const CodeLinkVariable& v, int n) const
    {
        CInstance* input = First(kInput);
        return Numbers(Code(input, input)[v], n);
    }

    // The pad's buttons are down in the next step, which runs, and up again in the step after,
    // which runs too (a pad's state is read whole each step: a button let go and pressed between
    // two reads is not seen).
    void PressPad(uint16_t buttons)
    {
        At(Frame() + 1, [buttons] { PadsScripted_SetState(0, Pad(buttons)); });
        Run(1);
        At(Frame() + 1, [] { PadsScripted_SetState(0, Pad(0)); });
        Run(1);
    }
    void PlugPad()
    {
        At(Frame() + 1, [] { PadsScripted_PlugIn(0); });
        Run(1);
    }
    // A few steps to make a move that follows a press a press of its own.
    void Moves(int32_t key, int n)
    {
        for (int i = 0; i < n; ++i) Press({key});
    }
    void SkipIntro()
    {
        for (int i = 0; i < 200 && Step() == 0; ++i) Run(1);
        ASSERT_EQ(Step(), 1);
    }
    void ToMainMenu()
    {
        SkipIntro();
        Press({kEnter});
        Run(40);
        ASSERT_EQ(Step(), 3);
    }
    void ToSettings()
    {
        ToMainMenu();
        Press({kDown});
        Press({kEnter});
        ASSERT_EQ(Step(), 5);
    }
    // The frame's text draws: runs one step with a fresh record.
    void DrawStep()
    {
        draw_spy::g_calls.clear();
        Run(1);
    }
    std::string ConfigText() const
    {
        std::ifstream in(SaveArea() / "Orvandel.cfg");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    int32_t title = -1;
};

bool Playing(double sound) { return ScriptRoom::Builtin("audio_is_playing", {sound}).truthy(); }

// ---- the title ----

// One picture at a time, 8 pixels a step, each resting exactly where it stops; nothing pressed
// cuts the intro short. The version and the credit appear with the prompt.
TEST(Title, TheIntroSlidesThePicturesInWhateverIsPressed)
{
    TitleRoom room(20);
    EXPECT_EQ(GameHarness::Global("play").real(), 0);
    EXPECT_TRUE(Playing(kTitleMusic));
    for (int frame = 2; frame < 95; frame += 9) room.KeyDown(frame, kEnter), room.KeyUp(frame + 1, kEnter);
    struct Checkpoint {
        int steps;
        double y, ax, bx, sel, step;
    } rows[] = {
        {27, 24, -80, 320, 0, 0},  // 240 - 27 * 8
        {1, 20, -80, 320, 1, 0},   // 16 would pass ystart: held at 20
        {36, 20, 208, 320, 1, 0},  //
        {1, 20, 212, 320, 2, 0},   // the 37th step gives 216, set back to 212
        {25, 20, 212, 120, 2, 0},  //
        {1, 20, 212, 114, 0, 1},   // the 26th step
    };
    for (const Checkpoint& r : rows) {
        room.DrawStep();
        room.Run(r.steps - 1);
        SCOPED_TRACE(room.Frame());
        EXPECT_EQ(room.Get(v_y), r.y);
        EXPECT_EQ(room.Get(v_ax), r.ax);
        EXPECT_EQ(room.Get(v_bx), r.bx);
        EXPECT_EQ(room.Sel(), r.sel);
        EXPECT_EQ(room.Step(), r.step);
    }
    EXPECT_FALSE(Playing(kConfirmSound));
    room.DrawStep();
    const draw_spy::Call* version = draw_spy::FindText("v1.0.7");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->args[0], 248);
    EXPECT_EQ(version->args[1], 84);
    EXPECT_EQ(version->args[6], kRed);
    EXPECT_EQ(draw_spy::Calls("draw_sprite", 277), (std::vector<V>{{277, 0, 212, 24}}));
    EXPECT_EQ(draw_spy::Calls("draw_sprite", 112), (std::vector<V>{{112, 0, 114, 70}}));
    int credits = 0;
    for (const draw_spy::Call& t : draw_spy::Texts()) credits += t.args[1] >= 200 && t.halign == 1 && t.args[0] == 160;
    EXPECT_EQ(credits, 2) << "two centred credit lines";
}

TEST(Title, TheVersionAndCreditAreHiddenDuringTheIntro)
{
    TitleRoom room;
    room.DrawStep();
    EXPECT_EQ(room.Step(), 0);
    EXPECT_TRUE(draw_spy::Texts().empty());
    EXPECT_EQ(draw_spy::Calls("draw_self").size(), 1u);
}

// The prompt blinks 25 steps on and 25 off with the game clock; Enter holds it steady for 40
// steps, in which Enter does nothing, and the main menu follows.
TEST(Title, ThePromptBlinksAndEnterLeadsToTheMenuFortyStepsLater)
{
    TitleRoom room;
    room.SkipIntro();
    int shown = 0;
    for (int i = 0; i < 50; ++i) {
        room.DrawStep();
        const bool on = draw_spy::FindText("按回车键开始") != nullptr;
        shown += on;
        EXPECT_EQ(on, static_cast<int>(GameHarness::Global("time").real()) % 50 < 25) << i;
    }
    EXPECT_EQ(shown, 25);

    room.Press({kEnter});
    EXPECT_EQ(room.Step(), 2);
    EXPECT_TRUE(Playing(kConfirmSound));
    for (int i = 0; i < 39; ++i) {
        if (i % 3 == 0) room.Press({kEnter});
        else room.DrawStep();
        ASSERT_EQ(room.Step(), 2) << i;
        EXPECT_NE(draw_spy::FindText("按回车键开始"), nullptr) << "steady: " << i;
    }
    room.DrawStep();
    EXPECT_EQ(room.Step(), 3);
    EXPECT_EQ(room.Sel(), 0);
    const std::vector<std::string> rows = {"开始游戏", "按键设置", "联系作者"};
    for (int i = 0; i < 3; ++i) {
        const draw_spy::Call* row = draw_spy::FindText(rows[i]);
        ASSERT_NE(row, nullptr) << rows[i];
        EXPECT_EQ(row->args[1], 128 + 12 * i);
        EXPECT_EQ(row->args[6], i == 0 ? kGreen : kWhite);
    }
}

// Both three-row menus wrap; Enter with a move in the same step only confirms.
TEST(Title, TheMenusWrapAndConfirmWinsOverAMove)
{
    TitleRoom room;
    room.ToMainMenu();
    for (int32_t menu : {3, 5}) {
        SCOPED_TRACE(menu);
        ASSERT_EQ(room.Step(), menu);
        ASSERT_EQ(room.Sel(), 0);
        struct Move {
            int32_t key;
            double sel;
        } moves[] = {{kUp, 2}, {kDown, 0}, {kDown, 1}, {kDown, 2}, {kDown, 0}, {kUp, 2}, {kUp, 1}};
        for (const Move& m : moves) {
            room.Press({m.key});
            EXPECT_EQ(room.Sel(), m.sel);
        }
        room.Press({kUp, kDown});
        EXPECT_EQ(room.Sel(), 1) << "up and down together cancel";
        room.Press({kEnter, kDown});
        // From the main menu, row 1 opens the settings; from the settings, row 1 without a pad
        // shows the message; Enter leaves it with the cursor where it was.
        if (menu == 5) {
            EXPECT_EQ(room.Step(), 8);
            room.Press({kEnter});
            EXPECT_EQ(room.Step(), 5);
            EXPECT_EQ(room.Sel(), 1);
        }
    }
}

TEST(Title, StartStopsTheMusicAndEntersTheSelectRoomFortyStepsLater)
{
    TitleRoom room;
    const int32_t titleRoom = GameHarness::CurrentRoom();
    room.ToMainMenu();
    EXPECT_TRUE(Playing(kTitleMusic));
    room.Press({kEnter});
    EXPECT_EQ(room.Step(), 4);
    EXPECT_TRUE(Playing(kConfirmSound));
    room.Run(1);
    EXPECT_FALSE(Playing(kTitleMusic));
    for (int i = 0; i < 38; ++i) {
        if (i % 4 == 0) room.Press({kEnter});
        else room.Run(1);
        ASSERT_EQ(room.Step(), 4) << i;
    }
    EXPECT_EQ(GameHarness::CurrentRoom(), titleRoom);
    room.Run(1);
    EXPECT_EQ(GameHarness::CurrentRoom(), kSelectRoom);
}

// The page opens at once, then again only once the clock has passed the first time + 180; the
// cursor stays on the entry.
TEST(Title, ContactOpensThePageAtMostOnceIn180Steps)
{
    TitleRoom room;
    room.ToMainMenu();
    room.Press({kUp});
    ASSERT_EQ(room.Sel(), 2);
    room.Press({kEnter});
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].rfind("https://", 0), 0u) << g_opened[0];
    const double until = room.Get(v_about_tm);
    // The clock as the title read it in its step, against the clock after the step.
    const double lag = GameHarness::Global("time").real() - (until - 180);
    ASSERT_GE(lag, 0);
    EXPECT_EQ(room.Step(), 3);
    EXPECT_EQ(room.Sel(), 2);
    // The next press is read with the clock at the mark: not past it.
    while (GameHarness::Global("time").real() + 1 - lag < until) room.Press({kEnter});
    EXPECT_EQ(g_opened.size(), 1u);
    room.Press({kEnter});
    EXPECT_EQ(g_opened.size(), 1u) << "time equal to the mark is not past it";
    room.Press({kEnter});
    ASSERT_EQ(g_opened.size(), 2u);
    EXPECT_EQ(g_opened[1], g_opened[0]);
    // The credit names the same page without its scheme.
    room.DrawStep();
    EXPECT_NE(draw_spy::FindText(g_opened[0].substr(8)), nullptr);
}

// Where no program to open the page can be started, the title says so in red in place of the
// credit's title, over the page's address, while the entry rests; then the credit comes back.
TEST(Title, APageThatCannotBeOpenedIsSaidOverItsAddress)
{
    const std::string cannot = "COULD NOT START A BROWSER. VISIT:", credit = "ORVANDEL BY THE ORVANDEL TEAM";
    TitleRoom room;
    System_SetUrlOpener("/nonexistent/opener");
    room.ToMainMenu();
    room.Press({kUp});
    room.Press({kEnter});
    ASSERT_EQ(g_opened.size(), 1u);
    room.DrawStep();
    const draw_spy::Call* said = draw_spy::FindText(cannot);
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->args[6], kRed);
    EXPECT_EQ(said->args[1], 208);
    EXPECT_EQ(draw_spy::FindText(credit), nullptr);
    EXPECT_NE(draw_spy::FindText(g_opened[0].substr(8)), nullptr) << "the address stays under it";
    while (GameHarness::Global("time").real() <= room.Get(v_about_tm)) room.Run(1);
    room.DrawStep();
    EXPECT_EQ(draw_spy::FindText(cannot), nullptr);
    EXPECT_NE(draw_spy::FindText(credit), nullptr);

    // Opened: nothing is said.
    System_SetUrlOpener("true");
    room.Press({kEnter});
    ASSERT_EQ(g_opened.size(), 2u);
    room.DrawStep();
    EXPECT_EQ(draw_spy::FindText(cannot), nullptr);
}

TEST(Title, WithoutAPadThePadEntryShowsTheMessageOverTheSettings)
{
    TitleRoom room;
    room.ToSettings();
    EXPECT_EQ(room.Sel(), 0);
    room.Press({kDown});
    room.Press({kEnter});
    EXPECT_EQ(room.Step(), 8);
    room.DrawStep();
    const draw_spy::Call* message = draw_spy::FindText("尚未连接游戏手柄");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->args[1], 112);
    EXPECT_EQ(draw_spy::Calls("draw_rectangle_color").size(), 1u);
    EXPECT_EQ(draw_spy::FindText("v1.0.7") != nullptr, true) << "under the backdrop";
    for (const draw_spy::Call& t : draw_spy::Texts()) EXPECT_LT(t.args[1], 200) << t.text << ": no credit";
    room.Press({kDown});
    EXPECT_EQ(room.Sel(), 1) << "no cursor under the message";
    room.Press({kEnter});
    EXPECT_EQ(room.Step(), 5);
    EXPECT_EQ(room.Sel(), 1);
    // "返回" leads back to the main menu, the cursor on the settings entry.
    room.Press({kDown});
    room.Press({kEnter});
    EXPECT_EQ(room.Step(), 3);
    EXPECT_EQ(room.Sel(), 1);
}

// ---- the keyboard screen ----

const V kDefaultKeys = {87, 83, 65, 68, 74, 75, 76, 72, 32};

TEST(KeyScreen, ABindingTakesTheHeldKeyAndSwapsWithTheRowThatHadIt)
{
    TitleRoom room;
    room.ToSettings();
    room.Press({kEnter});
    ASSERT_EQ(room.Step(), 6);
    EXPECT_EQ(room.Sel(), 0);
    EXPECT_FALSE(room.T()[v_input].get().truthy());
    EXPECT_EQ(room.Temp(9), kDefaultKeys);

    room.Moves(kDown, 5);
    ASSERT_EQ(room.Sel(), 5) << "the jump row, on K";
    room.Press({kEnter});
    EXPECT_TRUE(room.T()[v_input].get().truthy());
    room.Press({kEnter});
    EXPECT_FALSE(room.T()[v_input].get().truthy()) << "a second confirm cancels";

    // Enter, still held after the confirm that starts the wait, Tab, F1 and the row's own key
    // are not taken.
    room.KeyDown(room.Frame() + 1, kEnter);
    room.Run(1);
    ASSERT_TRUE(room.T()[v_input].get().truthy());
    room.Run(1);
    room.KeyUp(room.Frame() + 1, kEnter);
    EXPECT_TRUE(room.T()[v_input].get().truthy());
    for (int32_t key : {kTab, kF1, 75}) {
        room.Press({key});
        EXPECT_TRUE(room.T()[v_input].get().truthy()) << key;
        EXPECT_EQ(room.Sel(), 5);
    }
    EXPECT_EQ(room.Temp(9), kDefaultKeys);
    EXPECT_FALSE(std::filesystem::exists(room.SaveArea() / "Orvandel.cfg"));

    room.Press({kUp});  // W: the up row's key
    EXPECT_FALSE(room.T()[v_input].get().truthy());
    EXPECT_EQ(room.Sel(), 5) << "the binding press moves nothing";
    const V swapped = {75, 83, 65, 68, 74, 87, 76, 72, 32};
    EXPECT_EQ(room.Temp(9), swapped);
    EXPECT_EQ(room.Bindings(v_key, 9), swapped);
    const std::string text = room.ConfigText();
    EXPECT_NE(text.find(R"(JUMP="87.000000")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(UP="75.000000")"), std::string::npos) << text;

    // The rows: the selected label green, its binding yellow while waiting, else green.
    room.Press({kEnter});
    room.DrawStep();
    const draw_spy::Call* jump = draw_spy::FindText("跳跃");
    ASSERT_NE(jump, nullptr);
    EXPECT_EQ((V{jump->args[0], jump->args[1], jump->args[6]}), (V{104, 56 + 12 * 5, kGreen}));
    const draw_spy::Call* bound = draw_spy::FindText("W");
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ((V{bound->args[0], bound->args[1], bound->args[6]}), (V{192, 56 + 12 * 5 + 3, kYellow}));
    EXPECT_EQ(draw_spy::FindText("K")->args[6], kWhite);
    EXPECT_EQ(draw_spy::FindText("按任意键确定键位")->args[1], 208);
    EXPECT_EQ(draw_spy::FindText("键盘设置")->args[6], 4235519);
}

// A binding whose save does not reach the configuration file (a folder stands in its place) is
// still in force, and the screen says under its help line that it was not saved, until a save
// succeeds.
TEST(KeyScreen, ASaveThatFailsIsShownOnTheScreen)
{
    TitleRoom room;
    const std::filesystem::path file = room.SaveArea() / "Orvandel.cfg";
    std::filesystem::create_directories(file / "inside");
    room.ToSettings();
    room.Press({kEnter});
    room.Press({kEnter});
    room.Press({kTab});
    room.DrawStep();
    EXPECT_EQ(draw_spy::FindText("NOT SAVED: CANNOT WRITE Orvandel.cfg"), nullptr) << "nothing saved yet";

    room.Press({74});  // J on the up row
    EXPECT_EQ(room.Bindings(v_key, 1), (V{74}));
    room.DrawStep();
    const draw_spy::Call* line = draw_spy::FindText("NOT SAVED: CANNOT WRITE Orvandel.cfg");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ((V{line->args[0], line->args[1], line->args[6]}), (V{160, 224, kRed}));
    EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));

    std::filesystem::remove_all(file);
    room.Press({kEnter});
    room.Press({kUp});  // W back on the up row
    room.DrawStep();
    EXPECT_EQ(draw_spy::FindText("NOT SAVED: CANNOT WRITE Orvandel.cfg"), nullptr);
    EXPECT_NE(room.ConfigText().find(R"(UP="87.000000")"), std::string::npos);
}

// Reset restores and saves the nine defaults, and the rows show them in the same step; the rows
// wrap over 0 to 10; back returns to the settings menu on row 0.
TEST(KeyScreen, ResetRestoresTheDefaultsAndBackReturnsToTheSettings)
{
    TitleRoom room;
    room.ToSettings();
    room.Press({kEnter});
    room.Press({kEnter});
    constexpr int32_t kJ = 74;
    room.Press({kJ});  // J on the up row: the attack row gets W
    ASSERT_EQ(room.Bindings(v_key, 5), (V{kJ, 83, 65, 68, kUp}));

    room.Press({kJ});
    EXPECT_EQ(room.Sel(), 10) << "up from row 0";
    room.Press({kDown});
    EXPECT_EQ(room.Sel(), 0) << "down from the back row";
    room.Moves(kDown, 9);
    ASSERT_EQ(room.Sel(), 9);
    room.DrawStep();
    EXPECT_EQ(draw_spy::FindText("还原默认键位")->args[1], 208);
    EXPECT_EQ(draw_spy::FindText("键位重置")->args[1], 56 + 12 * 9 + 8);
    EXPECT_EQ(draw_spy::FindText("键位重置")->args[6], kGreen);

    draw_spy::g_calls.clear();
    room.Press({kEnter});
    EXPECT_EQ(room.Temp(9), kDefaultKeys);
    EXPECT_EQ(room.Bindings(v_key, 9), kDefaultKeys);
    EXPECT_NE(room.ConfigText().find(R"(UP="87.000000")"), std::string::npos);
    std::vector<std::string> shown;
    for (const draw_spy::Call& t : draw_spy::Texts())
        if (t.args[0] == 192) shown.push_back(t.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"W", "S", "A", "D", "J", "K", "L", "H", "SPACE"}));

    room.Press({kDown});
    EXPECT_EQ(room.Sel(), 10);
    room.DrawStep();
    EXPECT_EQ(draw_spy::FindText("返回")->args[1], 56 + 12 * 9 + 8 + 12);
    for (const char* help : {"按任意键确定键位", "按回车键设置键位", "还原默认键位"}) EXPECT_EQ(draw_spy::FindText(help), nullptr);
    room.Press({kEnter});
    EXPECT_EQ(room.Step(), 5);
    EXPECT_EQ(room.Sel(), 0);
    EXPECT_FALSE(room.T()[v_input].get().truthy());
}

// ---- the pad screen ----

const V kDefaultPad = {32771, 32769, 32773, 32770, 32774};

// A room on the pad screen with a pad in slot 0.
struct PadScreen : TitleRoom {
    PadScreen() : TitleRoom(20, true)
    {
        PlugPad();
        ToSettings();
        Press({kDown});
        Press({kEnter});
        EXPECT_EQ(Step(), 7);
        EXPECT_EQ(Sel(), 0);
        EXPECT_EQ(Temp(5), kDefaultPad);
    }
};

TEST(PadScreen, AButtonPressedWithTheOpeningStartIsTakenAtOnceFirstInListOrder)
{
    PadScreen room;
    // Attack (X): A and B with Start; A comes first in the list. Jump had A and gets X.
    room.PressPad(PAD_BUTTON_START | PAD_BUTTON_A | PAD_BUTTON_B);
    EXPECT_FALSE(room.T()[v_input].get().truthy());
    const V swapped = {32769, 32771, 32773, 32770, 32774};
    EXPECT_EQ(room.Temp(5), swapped);
    EXPECT_EQ(room.Bindings(v_pad, 5), swapped);
    EXPECT_NE(room.ConfigText().find(R"(ATTACK="32769.000000")"), std::string::npos);

    // Jump, now X: X is its own and is passed over for Y.
    room.PressPad(PAD_BUTTON_DPAD_DOWN);
    ASSERT_EQ(room.Sel(), 1);
    room.PressPad(PAD_BUTTON_START | PAD_BUTTON_X | PAD_BUTTON_Y);
    EXPECT_EQ(room.Temp(5), (V{32769, 32772, 32773, 32770, 32774}));

    // Start and the d-pad are never bound; the cursor stays while waiting.
    room.PressPad(PAD_BUTTON_START);
    ASSERT_TRUE(room.T()[v_input].get().truthy());
    for (uint16_t b : {PAD_BUTTON_DPAD_UP, PAD_BUTTON_DPAD_DOWN, PAD_BUTTON_DPAD_LEFT}) {
        room.PressPad(b);
        EXPECT_TRUE(room.T()[v_input].get().truthy());
        EXPECT_EQ(room.Sel(), 1);
    }
    room.DrawStep();
    EXPECT_EQ(draw_spy::FindText("按任意键确定键位")->args[1], 200);
    EXPECT_NE(draw_spy::FindText("跳跃"), nullptr) << "the labels from the attack action on";
    EXPECT_EQ(draw_spy::FindText("上"), nullptr);
    EXPECT_EQ(draw_spy::FindText("Y")->args[6], kYellow);
    room.PressPad(PAD_BUTTON_BACK);
    EXPECT_EQ(room.Temp(5), (V{32769, 32777, 32773, 32770, 32774}));
}

// Pulled out, the pad screen freezes; back in, it answers again; the reset and back rows.
TEST(PadScreen, ADisconnectedPadFreezesTheScreenAndBackReturnsToRowOne)
{
    PadScreen room;
    room.PressPad(PAD_BUTTON_START | PAD_BUTTON_LEFT_SHOULDER);
    ASSERT_EQ(room.Temp(5)[0], 32773);
    room.At(room.Frame() + 1, [] { PadsScripted_PullOut(0); });
    room.Run(1);
    room.Press({kEnter});
    room.Press({kUp});
    EXPECT_EQ(room.Step(), 7);
    EXPECT_EQ(room.Sel(), 0);
    room.DrawStep();
    EXPECT_NE(draw_spy::FindText("手柄设置"), nullptr) << "still drawn";

    room.PlugPad();
    room.PressPad(PAD_BUTTON_DPAD_UP);
    EXPECT_EQ(room.Sel(), 6) << "up from row 0";
    room.PressPad(PAD_BUTTON_DPAD_DOWN);
    EXPECT_EQ(room.Sel(), 0) << "down from the back row";
    room.PressPad(PAD_BUTTON_DPAD_UP);
    room.PressPad(PAD_BUTTON_DPAD_UP);
    ASSERT_EQ(room.Sel(), 5);
    room.DrawStep();
    EXPECT_EQ(draw_spy::FindText("键位重置")->args[1], 124);
    room.PressPad(PAD_BUTTON_START);
    EXPECT_EQ(room.Temp(5), kDefaultPad);
    EXPECT_EQ(room.Bindings(v_pad, 5), kDefaultPad);
    EXPECT_NE(room.ConfigText().find(R"(ATTACK="32771.000000")"), std::string::npos);
    room.PressPad(PAD_BUTTON_DPAD_DOWN);
    room.Press({kEnter});
    EXPECT_EQ(room.Step(), 7) << "the keyboard plays no part";
    room.PressPad(PAD_BUTTON_START);
    EXPECT_EQ(room.Step(), 5);
    EXPECT_EQ(room.Sel(), 1);
}

}  // namespace title_test
