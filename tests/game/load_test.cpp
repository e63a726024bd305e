// The save-data screen of room 3: its music, eight empty slots that wrap both ways, the new-game
// prompt, the two exits (a new game into the stage select, a cancel into the title), each after the
// music stops, 30 steps and a 41-step fade, and no file touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "game/link/entries.h"
#include "support/draw_spy.h"
#include "support/script_room.h"

namespace load_test {

using namespace game;

constexpr int32_t kView = 47, kAudio = 57, kInput = 120, kGame = 150, kLoad = 151;
constexpr int32_t kLoadRoom = 3, kTitleRoom = 2, kSelectRoom = 4;
// The default keys: D right, A left, K jump (confirm), J attack (cancel).
constexpr int32_t kRight = 68, kLeft = 65, kJump = 75, kAttack = 74;
constexpr double kMusic = 32, kCursorSound = 57, kConfirmSound = 16, kCancelSound = 63;
constexpr double kWhite = 16777215, kGreen = 65280, kYellow = 65535;

bool Playing(double sound) { return ScriptRoom::Builtin("audio_is_playing", {sound}).truthy(); }
// Stops the menu sounds, so that the next one heard is new.
void Quiet()
{
    for (double sound : {kCursorSound, kConfirmSound, kCancelSound}) ScriptRoom::Builtin("audio_stop_sound", {sound});
}

// The save area's files with their sizes (none while the area has not been made).
std::set<std::string> Files(const std::filesystem::path& dir)
{
    std::set<std::string> out;
    if (!std::filesystem::exists(dir)) return out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        out.insert(e.path().string() + ":" + std::to_string(e.is_regular_file() ? e.file_size() : 0));
    return out;
}

// The controllers, then room 3 entered; its first step has run.
struct LoadRoom : ScriptRoom {
    LoadRoom()
    {
        for (int32_t controller : {kView, kInput, kGame, kAudio}) Put(controller);
        Begin();
        draw_spy::Install();
        global(v_play) = 1;
        files = Files(SaveArea());
        ScriptRoom::Builtin("room_goto", {kLoadRoom});
        Run(1);
        EXPECT_EQ(CurrentRoom(), kLoadRoom);
    }
    void ExpectNoFileTouched() const { EXPECT_EQ(Files(SaveArea()), files) << "no file created or changed"; }
    static Code L()
    {
        CInstance* load = First(kLoad);
        EXPECT_NE(load, nullptr);
        return Code(load, load);
    }
    static double Get(const CodeLinkVariable& v) { return L()[v].real(); }
    void DrawStep()
    {
        draw_spy::g_calls.clear();
        Run(1);
    }
    std::set<std::string> files;
};

TEST(Load, CreatePlaysItsMusicAndStartsOnTheFirstSlot)
{
    LoadRoom room;
    EXPECT_EQ(GameHarness::Global("play").real(), 0);
    CInstance* audio = GameHarness::First(kAudio);
    EXPECT_EQ(Code(audio, audio)[v_PrimaryTrack][4].real(), kMusic);
    EXPECT_TRUE(Playing(kMusic));
    EXPECT_EQ(LoadRoom::Get(v_step), 0);
    EXPECT_EQ(LoadRoom::Get(v_sel), 0);
    EXPECT_EQ(LoadRoom::Get(v_alpha), 0);
}

// Left from the first slot and right from the last wrap; the cursor sound on every move; a move in
// the same step as jump or attack only moves.
TEST(Load, TheCursorWrapsAndAMoveWinsOverJumpAndAttack)
{
    struct Row {
        std::initializer_list<int32_t> keys;
        double sel;
    } rows[] = {
        {{kLeft}, 7}, {{kRight}, 0}, {{kRight}, 1}, {{kRight, kJump}, 2}, {{kLeft, kAttack}, 1}, {{kLeft}, 0}, {{kLeft}, 7}, {{kRight}, 0},
    };
    LoadRoom room;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sel);
        Quiet();
        room.Press(r.keys);
        EXPECT_EQ(LoadRoom::Get(v_sel), r.sel);
        EXPECT_TRUE(Playing(kCursorSound));
        EXPECT_FALSE(Playing(kConfirmSound));
        EXPECT_FALSE(Playing(kCancelSound));
        EXPECT_EQ(LoadRoom::Get(v_step), 0);
        room.Run(1);
    }
    EXPECT_TRUE(Playing(kMusic));
    room.ExpectNoFileTouched();
}

// Every slot shows "NO DATA"; the slot numbers, the hints and the cursor; "NEW GAME" on its panel
// only at the prompt.
TEST(Load, TheScreenShowsEmptySlotsAndTheNewGamePrompt)
{
    LoadRoom room;
    for (int sel = 0; sel < 8; ++sel) {
        SCOPED_TRACE(sel);
        LoadRoom::L()[v_sel] = sel;
        room.DrawStep();
        EXPECT_EQ(draw_spy::Calls("draw_self").size(), 1u);
        const draw_spy::Call* none = draw_spy::FindText("NO DATA");
        ASSERT_NE(none, nullptr);
        EXPECT_EQ(none->args[0], 160);
        EXPECT_EQ(none->args[1], 120);
        EXPECT_EQ(none->halign, 1);
        const std::vector<std::vector<double>> cursor = draw_spy::Calls("draw_sprite", 211);
        ASSERT_EQ(cursor.size(), 1u);
        EXPECT_EQ(cursor[0][2], 34 + 35 * sel);
        EXPECT_EQ(cursor[0][3], 38);
        EXPECT_EQ(cursor[0][1], static_cast<int>(GameHarness::Global("time").real()) % 20 / 10);
        EXPECT_EQ(draw_spy::FindText("NEW GAME"), nullptr);
    }
    // The slot numbers are drawn as numbers, one to eight along the row.
    std::vector<std::vector<double>> numbers;
    for (const draw_spy::Call& t : draw_spy::Texts())
        if (t.text.empty()) numbers.push_back({t.args[0], t.args[1], t.args[2], t.args[6]});
    ASSERT_EQ(numbers.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(numbers[i], (std::vector<double>{34.0 + 35 * i, 38, i + 1.0, kWhite})) << i;
    for (const char* hint : {"JUMP=CONFIRM", "ATTACK=CANCEL"}) {
        ASSERT_NE(draw_spy::FindText(hint), nullptr) << hint;
        EXPECT_EQ(draw_spy::FindText(hint)->args[6], kYellow);
    }
    EXPECT_EQ(draw_spy::FindText("SELECT DATA")->args[0], 160);

    room.Press({kJump});
    room.DrawStep();
    const draw_spy::Call* prompt = draw_spy::FindText("NEW GAME");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->args[0], 160);
    EXPECT_EQ(prompt->args[1], 160);
    EXPECT_EQ(prompt->args[6], kGreen);
    EXPECT_EQ(draw_spy::Calls("draw_sprite", 83), (std::vector<std::vector<double>>{{83, 0, 160, 156}}));
    EXPECT_NE(draw_spy::FindText("NO DATA"), nullptr);
}

// Jump offers a new game; attack there goes back to the same slot; a second jump stops the music
// and, after 30 steps and a 41-step fade, enters the stage select. Attack from slot choice does the
// same into the title. Nothing reacts during the waits and fades.
TEST(Load, TheExitsWaitThenFadeIntoTheirRooms)
{
    struct Row {
        const char* name;
        bool newGame;
        double sound, wait, fade;
        int32_t room;
    } rows[] = {
        {"new game", true, kConfirmSound, 4, 5, kSelectRoom},
        {"cancel", false, kCancelSound, 2, 3, kTitleRoom},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LoadRoom room;
        for (int i = 0; i < 2; ++i) {
            room.Press({kRight});
            room.Run(1);
        }
        if (r.newGame) {
            room.Press({kJump});
            EXPECT_EQ(LoadRoom::Get(v_step), 1);
            EXPECT_TRUE(Playing(kConfirmSound));
            room.Press({kLeft});
            EXPECT_EQ(LoadRoom::Get(v_sel), 2) << "the prompt holds the cursor";
            room.Press({kAttack});
            EXPECT_EQ(LoadRoom::Get(v_step), 0);
            EXPECT_EQ(LoadRoom::Get(v_sel), 2) << "back on the same slot";
            EXPECT_TRUE(Playing(kCancelSound));
            room.Press({kJump});
            EXPECT_EQ(LoadRoom::Get(v_step), 1);
            room.Run(1);
        }
        EXPECT_TRUE(Playing(kMusic));
        Quiet();
        room.Press({r.newGame ? kJump : kAttack});
        EXPECT_EQ(LoadRoom::Get(v_step), r.wait);
        EXPECT_TRUE(Playing(r.sound));
        for (int32_t key : {kLeft, kJump, kAttack}) room.Press({key});
        room.Run(26);
        EXPECT_FALSE(Playing(kMusic)) << "the music stopped";
        EXPECT_EQ(LoadRoom::Get(v_step), r.wait) << "29 steps";
        EXPECT_EQ(LoadRoom::Get(v_sel), 2);
        EXPECT_EQ(LoadRoom::Get(v_alpha), 0);
        room.Run(1);
        EXPECT_EQ(LoadRoom::Get(v_step), r.fade);
        EXPECT_NEAR(LoadRoom::Get(v_alpha), 0.03, 1e-9);
        room.Press({kRight});
        room.Run(38);
        EXPECT_EQ(GameHarness::CurrentRoom(), kLoadRoom) << "40 steps of fade";
        EXPECT_EQ(LoadRoom::Get(v_sel), 2);
        room.ExpectNoFileTouched();
        room.Run(1);
        EXPECT_EQ(GameHarness::CurrentRoom(), r.room);
    }
}

}  // namespace load_test
