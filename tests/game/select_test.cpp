// The stage and character select: the unlocks counted from the cleared stages, the cursor on the
// stage grid, the team choice, the confirmation into the globals and the cutscene room, and what
// the screen draws.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "game/link/entries.h"
#include "support/draw_spy.h"
#include "support/script_room.h"

namespace select_test {

using namespace game;

constexpr int32_t kView = 47, kAudio = 57, kInput = 120, kGame = 150, kSelect = 156;
constexpr int32_t kCutsceneRoom = 5;
// The default keys: D right, A left, S down, W up, K jump (confirm), J attack (back).
constexpr int32_t kRight = 68, kLeft = 65, kDown = 83, kUp = 87, kJump = 75, kAttack = 74;
constexpr double kCursorSound = 57, kConfirmSound = 16, kCancelSound = 63, kClearedSound = 54;
constexpr double kWhite = 16777215, kGreen = 65280;
using V = std::vector<double>;

// Takes the sound as a double because script values are doubles here. The answer covers whatever
// has been started so far, so a check on one key press needs a Silence() just before that press.
bool Playing(double sound) { return ScriptRoom::Builtin("audio_is_playing", {sound}).truthy(); }
void Silence() { ScriptRoom::Builtin("audio_stop_all", {}); }

// The controllers, then the select screen made with the first `cleared` stages cleared (or the
// stages flagged in `clear`).
struct SelectRoom : ScriptRoom {
    // The count is turned into flags and handed to the other constructor, so both forms set the
    // room up in the same order.
    explicit SelectRoom(int cleared = 0) : SelectRoom(Flags(cleared)) {}
    explicit SelectRoom(const V& clear)
    {
        // Make() runs the create script as the kGame instance, so the controllers have to be put
        // in and the room begun before Make() is called.
        for (int32_t controller : {kView, kInput, kGame, kAudio}) Put(controller);
        Begin();
        // The spy goes in before the screen exists, so even its first drawn step is recorded.
        draw_spy::Install();
        Make(clear);
    }
    // A new screen in place of the one there is, as a new visit to the room makes it.
    static void Make(const V& clear)
    {
        // Without this a second Make() would leave two select screens, and First() could return
        // the stale one. On the constructor's call there is nothing to destroy yet.
        Builtin("instance_destroy", {kSelect});
        // The flags must be written before the create script runs, since the screen counts them
        // while it is being created. `clear` needs at least nine entries.
        for (int i = 0; i < 9; ++i) global(v_clear)[i] = clear[i];
        CInstance* game = First(kGame);
        // The game controller serves as both self and other for the script, whose arguments are 0,
        // 0 and the object to make.
        Code(game, game).run(mvl_Script_create, 0, 0, kSelect);
    }
    static void Make(int cleared) { Make(Flags(cleared)); }
    // Flags the first stages in order: 3 gives {1, 1, 1, 0, 0, 0, 0, 0, 0}. `cleared` must lie in
    // 0 to 9, as a larger count would write past the vector.
    static V Flags(int cleared)
    {
        V flags(9, 0);
        for (int i = 0; i < cleared; ++i) flags[i] = 1;
        return flags;
    }
    // Looks the screen up afresh on each call, because Make() replaces the instance and a kept
    // Code would refer to the destroyed one.
    static Code S()
    {
        CInstance* select = First(kSelect);
        EXPECT_NE(select, nullptr);
        return Code(select, select);
    }
    static double Get(const CodeLinkVariable& v) { return S()[v].real(); }
    static V Role() { return {S()[v_role][0].real(), S()[v_role][1].real()}; }
    // Clears the recorded calls before stepping, so what the spy holds afterwards belongs to this
    // single step and counts of calls are exact.
    void DrawStep()
    {
        draw_spy::g_calls.clear();
        Run(1);
    }
};

// ---- logic ----

TEST(Select, CreateCountsTheClearedStagesForTheUnlocks)
{
    // The rows sit on both sides of two thresholds: maxsel goes from 2 to 3 at four cleared
    // stages, and the starting cursor from 0 to 6 at six. The scattered rows show that the number
    // of flags matters and not their order: stages 1, 3, 5 and 7 alone give clearNum 4 and so
    // maxsel 3.
    struct Row {
        V clear;
        double clearNum, maxsel, sel;
    } rows[] = {
        {SelectRoom::Flags(0), 0, 2, 0}, {SelectRoom::Flags(3), 3, 2, 0},        {{0, 1, 0, 1, 0, 1, 0, 1, 0}, 4, 3, 0},
        {SelectRoom::Flags(5), 5, 3, 0}, {{1, 1, 1, 0, 1, 1, 0, 0, 1}, 6, 3, 6}, {SelectRoom::Flags(9), 9, 3, 6},
    };
    SelectRoom room;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.clearNum);
        SelectRoom::Make(r.clear);
        EXPECT_EQ(SelectRoom::Count(kSelect), 1);
        EXPECT_EQ(SelectRoom::Get(v_clearNum), r.clearNum);
        EXPECT_EQ(SelectRoom::Get(v_maxsel), r.maxsel);
        EXPECT_EQ(SelectRoom::Get(v_sel), r.sel);
        EXPECT_EQ(SelectRoom::Get(v_step), 0);
        EXPECT_EQ(SelectRoom::Get(v_char), 0);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments; the same form recurs below.
        EXPECT_EQ(SelectRoom::Role(), (V{0, 1}));
    }
}

TEST(Select, CreateResetsTheTeamAndPlaysTheSelectMusic)
{
    // A plain ScriptRoom is used because SelectRoom would make the screen at once, leaving no
    // moment to spoil the globals first.
    ScriptRoom room;
    for (int32_t controller : {kView, kInput, kGame, kAudio}) room.Put(controller);
    room.Begin();
    // Each value differs from the one expected after creation, so a reset that did not happen
    // would show.
    global(v_play) = 1;
    global(v_born_step) = 3;
    global(v_hp)[0] = 4;
    global(v_mp)[1] = 9;
    CInstance* game = GameHarness::First(kGame);
    Code(game, game).run(mvl_Script_create, 0, 0, kSelect);
    EXPECT_EQ(GameHarness::Global("play").real(), 0);
    EXPECT_EQ(GameHarness::Global("born_step").real(), 0);
    EXPECT_EQ(GameHarness::Global("hp")[0].real(), 30);
    EXPECT_EQ(GameHarness::Global("mp")[1].real(), 70);
    EXPECT_TRUE(Playing(68));
}

// Every entry in every direction, without and with the fortress entry; the cursor sound only when
// the cursor moves.
TEST(Select, TheCursorMovesOverTheGrid)
{
    // `plain` and `fortress` are the entries reached without and with entry 6; -1 marks a start
    // that cannot occur. Entry 6 lies between 0 and 1 on the top row, so just two of the shared
    // moves differ: right from 0 and left from 1 now land on 6, while the opposite moves still
    // wrap between 0 and 1.
    struct Row {
        int from;
        int32_t key;
        int plain, fortress;
    } rows[] = {
        {0, kRight, 1, 6},  {0, kLeft, 1, 1},  {0, kDown, 5, 5},  {0, kUp, 4, 4},   //
        {1, kRight, 0, 0},  {1, kLeft, 0, 6},  {1, kDown, 2, 2},  {1, kUp, 3, 3},   //
        {2, kRight, 5, 5},  {2, kLeft, 5, 5},  {2, kDown, 3, 3},  {2, kUp, 1, 1},   //
        {3, kRight, 4, 4},  {3, kLeft, 4, 4},  {3, kDown, 1, 1},  {3, kUp, 2, 2},   //
        {4, kRight, 3, 3},  {4, kLeft, 3, 3},  {4, kDown, 0, 0},  {4, kUp, 5, 5},   //
        {5, kRight, 2, 2},  {5, kLeft, 2, 2},  {5, kDown, 4, 4},  {5, kUp, 0, 0},   //
        {6, kRight, -1, 1}, {6, kLeft, -1, 0}, {6, kDown, -1, 6}, {6, kUp, -1, 6},  //
    };
    SelectRoom room;
    for (bool fortress : {false, true}) {
        // Six cleared stages are the fewest that open entry 6.
        SelectRoom::Make(fortress ? 6 : 0);
        for (const Row& r : rows) {
            const int to = fortress ? r.fortress : r.plain;
            if (to < 0) continue;
            SCOPED_TRACE(testing::Message() << "fortress " << fortress << ", from " << r.from << ", key " << r.key);
            // Setting the cursor directly keeps the rows independent, so one wrong move does not
            // spoil those after it.
            SelectRoom::S()[v_sel] = r.from;
            // The cursor sound of the previous row could still be playing and would pass for this
            // one's.
            Silence();
            room.Press({r.key});
            EXPECT_EQ(SelectRoom::Get(v_sel), to);
            // Up and down on entry 6 are the rows that stay in place, and they must be silent.
            EXPECT_EQ(Playing(kCursorSound), to != r.from);
            EXPECT_EQ(SelectRoom::Get(v_step), 0);
        }
    }
}

TEST(Select, AHorizontalPressWinsAndJumpConfirmsWithoutMoving)
{
    SelectRoom room;
    // From 0, right leads to 1 and down to 5, so the result tells which key won.
    room.Press({kDown, kRight});
    EXPECT_EQ(SelectRoom::Get(v_sel), 1) << "right, not down";
    // From 1, up alone would lead to 3 and down alone to 2.
    room.Press({kUp, kDown});
    EXPECT_EQ(SelectRoom::Get(v_sel), 1) << "up and down cancel";
    room.Press({kAttack});
    EXPECT_EQ(SelectRoom::Get(v_step), 0) << "back does nothing on the grid";
    Silence();
    // Down would move the cursor from 1 to 2 if the confirming step still handled movement.
    room.Press({kJump, kDown});
    EXPECT_EQ(SelectRoom::Get(v_sel), 1);
    // Step 3 is the team choice; step 0 is the grid.
    EXPECT_EQ(SelectRoom::Get(v_step), 3);
    EXPECT_TRUE(Playing(kConfirmSound));
    EXPECT_FALSE(Playing(kCursorSound));
}

// The first member cycles over 0 to maxsel; the second is preset by the first and then
// alternates 1 and 2 after 0 or 3, or cycles over the others skipping the first.
TEST(Select, TheTeamChoice)
{
    // `firsts` and `seconds` need one entry for each key in their key lists, since the loops index
    // them together. `preset` is role[1] right after the first member is confirmed: 1 when the
    // first is 0 or 3, otherwise 0. With first 1 and maxsel 3, right takes the second from 0 past
    // 1 to 2, then to 3 and round to 0.
    struct Row {
        const char* name;
        int cleared;
        std::vector<int32_t> firstKeys;
        V firsts;  // role[0] after each of firstKeys
        double preset;
        std::vector<int32_t> secondKeys;
        V seconds;  // role[1] after each of secondKeys
    } rows[] = {
        {"0 first, three characters", 0, {kRight, kRight, kRight, kLeft}, {1, 2, 0, 2}, 0, {}, {}},
        {"the armoured character offered", 4, {kRight, kRight, kRight, kRight, kLeft}, {1, 2, 3, 0, 3}, 1, {}, {}},
        {"first 0", 0, {}, {}, 1, {kRight, kLeft, kLeft, kRight}, {2, 1, 2, 1}},
        {"first 3", 4, {kLeft}, {3}, 1, {kLeft, kRight, kRight}, {2, 1, 2}},
        {"first 1, maxsel 3", 4, {kRight}, {1}, 0, {kRight, kRight, kRight, kLeft, kLeft}, {2, 3, 0, 3, 2}},
        {"first 1, maxsel 2", 0, {kRight}, {1}, 0, {kRight, kRight, kLeft}, {2, 0, 2}},
        {"first 2, maxsel 2", 0, {kLeft}, {2}, 0, {kRight, kRight, kLeft}, {1, 0, 1}},
    };
    SelectRoom room;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SelectRoom::Make(r.cleared);
        // The first jump leaves the grid for the team choice, and the later ones confirm a member.
        room.Press({kJump});
        ASSERT_EQ(SelectRoom::Get(v_step), 3);
        for (size_t i = 0; i < r.firstKeys.size(); ++i) {
            // Silenced before each press, so the cursor sound heard must come from that press.
            Silence();
            room.Press({r.firstKeys[i]});
            EXPECT_EQ(SelectRoom::Role()[0], r.firsts[i]) << i;
            EXPECT_TRUE(Playing(kCursorSound));
        }
        room.Press({kJump});
        EXPECT_EQ(SelectRoom::Get(v_char), 1);
        EXPECT_EQ(SelectRoom::Role()[1], r.preset);
        for (size_t i = 0; i < r.secondKeys.size(); ++i) {
            room.Press({r.secondKeys[i]});
            EXPECT_EQ(SelectRoom::Role()[1], r.seconds[i]) << i;
        }
    }
}

// Each character's voice on its choice; back lowers the slot, and at the first slot returns to
// the grid, the choices kept; a new choice of the first presets the second again.
TEST(Select, VoicesAndGoingBack)
{
    // Four cleared stages make character 3 selectable, which the voice loop needs.
    SelectRoom room(4);
    room.Press({kJump});
    // The first element spells out std::pair with doubles because the element type is deduced from
    // it; the bare braces after it are converted to that type. Characters 0 and 3 share voice 40.
    for (auto [first, voice] : {std::pair{0.0, 40.0}, {1, 45}, {2, 1}, {3, 40}}) {
        SelectRoom::S()[v_role][0] = first;
        Silence();
        room.Press({kJump});
        EXPECT_TRUE(Playing(voice)) << first;
        // Going back frees the first slot again, so the next character can be confirmed in it.
        room.Press({kAttack});
    }
    room.Press({kRight});  // 3 -> 0
    room.Press({kJump});
    // Moves the second member off its preset of 1 to 2, so that keeping it and presetting it again
    // can be told apart.
    room.Press({kRight});
    ASSERT_EQ(SelectRoom::Role(), (V{0, 2}));
    Silence();
    room.Press({kAttack});
    EXPECT_TRUE(Playing(kCancelSound));
    EXPECT_EQ(SelectRoom::Get(v_char), 0);
    EXPECT_EQ(SelectRoom::Role(), (V{0, 2})) << "back keeps the second";
    room.Press({kAttack});
    EXPECT_EQ(SelectRoom::Get(v_step), 0);
    EXPECT_EQ(SelectRoom::Role(), (V{0, 2}));
    room.Press({kJump});
    room.Press({kRight});
    // The first member is now 1, so confirming it replaces the kept 2 with the preset 0.
    room.Press({kJump});
    EXPECT_EQ(SelectRoom::Role(), (V{1, 0})) << "preset again";
    room.Press({kJump});
    EXPECT_EQ(SelectRoom::Get(v_char), 2);
    room.Press({kRight});
    EXPECT_EQ(SelectRoom::Role(), (V{1, 0})) << "no change with both chosen";
}

// Confirm writes the stage and the team; an uncleared stage enters the cutscene room in the same
// step, a cleared one (entry 6: as stage 6 is) plays sound 54 and fades for 41 steps first.
TEST(Select, ConfirmWritesTheChoiceAndEntersTheCutsceneRoom)
{
    // `entry` is the cursor and `stage` the number written to the global. They differ for entry 6,
    // which stands for several stages: with eight cleared it gives stage 8. That row fades
    // although stage 8 itself is uncleared, because the flag looked at is the one of stage 6.
    struct Row {
        const char* name;
        V clear;
        int entry;
        double stage;
        bool fades;
    } rows[] = {
        {"uncleared stage 2", SelectRoom::Flags(0), 2, 2, false},
        {"cleared stage 1", {0, 1, 0, 0, 0, 0, 0, 0, 0}, 1, 1, true},
        {"fortress, stage 6", SelectRoom::Flags(6), 6, 6, false},
        {"fortress, stage 8", SelectRoom::Flags(8), 6, 8, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row needs its own room, since confirming leaves the select room.
        SelectRoom room(r.clear);
        const int32_t selectRoom = GameHarness::CurrentRoom();
        SelectRoom::S()[v_sel] = r.entry;
        // Jump opens the team choice, right makes the first member 1, jump presets the second to
        // 0, right skips 1 and gives 2, and jump fixes it. This path gives {1, 2} whether maxsel
        // is 2 or 3, so it suits every row.
        for (int32_t key : {kJump, kRight, kJump, kRight, kJump}) room.Press({key});
        const V role = SelectRoom::Role();
        ASSERT_EQ(role, (V{1, 2}));
        Silence();
        room.Press({kJump});
        EXPECT_EQ(GameHarness::Global("stage").real(), r.stage);
        EXPECT_EQ(GameHarness::Global("role")[0].real(), 1);
        EXPECT_EQ(GameHarness::Global("role")[1].real(), 2);
        room.Run(1);
        EXPECT_FALSE(Playing(68)) << "the music stops";
        if (!r.fades) {
            EXPECT_EQ(GameHarness::CurrentRoom(), kCutsceneRoom);
            continue;
        }
        EXPECT_TRUE(Playing(kClearedSound));
        EXPECT_EQ(SelectRoom::Get(v_step), 4);
        // The back key during the fade must not cancel it: the room change below still comes on
        // its step.
        room.Press({kAttack});
        room.Run(37);
        EXPECT_EQ(GameHarness::CurrentRoom(), selectRoom);
        // The last step before the change is run as a drawn step, so the same step proves that the
        // room is still there and that the fade draws one rectangle.
        room.DrawStep();
        EXPECT_EQ(GameHarness::CurrentRoom(), selectRoom) << "40 steps of fade";
        EXPECT_EQ(draw_spy::Calls("draw_rectangle_color").size(), 1u);
        room.Run(1);
        EXPECT_EQ(GameHarness::CurrentRoom(), kCutsceneRoom);
    }
}

// ---- drawing ----

// The frames (sprite 29) and portraits (165) drawn, as {frame, x, y}.
std::vector<V> Sprites(double sprite)
{
    std::vector<V> out;
    // Argument 0 is the sprite itself, so the frame and the position start at 1.
    for (const V& c : draw_spy::Calls("draw_sprite", sprite)) out.push_back({c[1], c[2], c[3]});
    return out;
}

TEST(SelectDrawing, TheGridShowsPortraitsOfUnclearedStagesAndBlinksTheSelectedFrame)
{
    // Clearing a stage removes its portrait but not its frame: with three cleared, portraits 0 to
    // 2 are gone and six frames remain. With six cleared, entry 6 adds a seventh frame and has the
    // one portrait left.
    struct Row {
        int cleared;
        std::vector<V> portraits;
        int frames;
    } rows[] = {
        {0, {{0, 48, 40}, {1, 240, 40}, {2, 240, 100}, {3, 240, 160}, {4, 48, 160}, {5, 48, 100}}, 6},
        {3, {{3, 240, 160}, {4, 48, 160}, {5, 48, 100}}, 6},
        {6, {{6, 144, 40}}, 7},
    };
    SelectRoom room;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cleared);
        SelectRoom::Make(r.cleared);
        room.DrawStep();
        EXPECT_EQ(Sprites(165), r.portraits);
        EXPECT_EQ(Sprites(29).size(), static_cast<size_t>(r.frames));
        EXPECT_NE(draw_spy::FindText("关卡选择"), nullptr);
        EXPECT_NE(draw_spy::FindText("跳跃=确定"), nullptr);
        // The name stands 16 right of and 42 below its entry's position, here entry 5 at (48,
        // 100).
        EXPECT_EQ(draw_spy::FindText("OSKIVEL")->args[0], 48 + 16);
        EXPECT_EQ(draw_spy::FindText("OSKIVEL")->args[1], 100 + 42);
        EXPECT_EQ(draw_spy::FindText("Dr.MORV 1") != nullptr, r.cleared >= 6);
    }

    // With nothing cleared the cursor starts on entry 0, so the first frame drawn is the selected
    // one and the others must stay on picture 0.
    SelectRoom::Make(0);
    int lit = 0;
    // Thirty steps in a row cover one whole blink, so 15 are lit whatever the time was at the
    // start.
    for (int i = 0; i < 30; ++i) {
        room.DrawStep();
        const bool on = Sprites(29)[0][0] == 1;
        lit += on;
        // The frame is lit in the first half of each 30 steps: at time 44 the remainder is 14 and
        // it is on, at 45 it is 15 and it is off.
        EXPECT_EQ(on, static_cast<int>(GameHarness::Global("time").real()) % 30 < 15) << i;
        for (size_t e = 1; e < Sprites(29).size(); ++e) EXPECT_EQ(Sprites(29)[e][0], 0);
    }
    EXPECT_EQ(lit, 15);
}

TEST(SelectDrawing, TheTeamScreenShowsTheStageTheArmourLineAndTheTeam)
{
    // Each cleared stage adds 25% to the armour line until four unlock it and turn it green. Entry
    // 2 with three cleared has no portrait because its stage is won. Entry 6 keeps its portrait
    // with seven cleared, and its label then ends in 2 where six cleared give 1.
    struct Row {
        int cleared;
        int entry;
        const char* label;
        bool portrait;
        const char* armour;
        double colour;
    } rows[] = {
        {0, 0, "PRYNOX", true, "X装甲解锁 0%", kWhite},
        {3, 2, "GLISSEN", false, "X装甲解锁 75%", kWhite},
        {4, 4, "ZANDOR", true, "X装甲已解锁", kGreen},
        {7, 6, "Dr.MORV 2", true, "X装甲已解锁", kGreen},
    };
    SelectRoom room;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        SelectRoom::Make(r.cleared);
        SelectRoom::S()[v_sel] = r.entry;
        room.Press({kJump});
        // Thirty steps span a whole blink of the grid's frame, so a frame that still blinked here
        // would be caught.
        for (int i = 0; i < 30; ++i) {
            room.DrawStep();
            EXPECT_EQ(Sprites(29), (std::vector<V>{{1, 144, 40}})) << "steady: " << i;
        }
        const std::vector<V> portrait = {{static_cast<double>(r.entry), 144, 40}};
        EXPECT_EQ(Sprites(165), r.portrait ? portrait : std::vector<V>());
        const draw_spy::Call* label = draw_spy::FindText(r.label);
        ASSERT_NE(label, nullptr);
        // The same offset of 16 and 42 as on the grid, now from the frame at (144, 40).
        EXPECT_EQ((V{label->args[0], label->args[1]}), (V{160, 82}));
        const draw_spy::Call* armour = draw_spy::FindText(r.armour);
        ASSERT_NE(armour, nullptr);
        EXPECT_EQ((V{armour->args[0], armour->args[1], armour->args[6], armour->halign}), (V{160, 124, r.colour, 1}));
        EXPECT_NE(draw_spy::FindText("选择出战角色"), nullptr);
    }
}

// The member being chosen between its arrows, the chosen ones in their second pictures, the
// arrows stepping out one pixel every 8 steps.
TEST(SelectDrawing, TheTeamPicturesAndArrows)
{
    SelectRoom room(4);
    room.Press({kJump});
    room.Press({kLeft});  // 3
    room.DrawStep();
    EXPECT_EQ(Sprites(220), (std::vector<V>{{3, 128, 176}}));
    // The division is between integers, so t is 0, 1 or 2: time 41 leaves 17, which gives 2. The
    // time is read after the step so that it matches what was drawn.
    const double t = static_cast<int>(GameHarness::Global("time").real()) % 24 / 8;
    std::vector<V> arrows;
    // Keeps x, y and the horizontal scale; a scale of -1 mirrors the same sprite for the left
    // arrow.
    for (const V& c : draw_spy::Calls("draw_sprite_ext", 70)) arrows.push_back({c[2], c[3], c[4]});
    EXPECT_EQ(arrows, (std::vector<V>{{148 + t, 160, 1}, {108 - t, 160, -1}}));

    room.Press({kJump});
    room.DrawStep();
    // A chosen member's picture is its number plus 4, so 3 becomes 7. The second member appears
    // beside it as its preset 1, still in the first picture.
    EXPECT_EQ(Sprites(220), (std::vector<V>{{7, 128, 176}, {1, 192, 176}}));
    arrows.clear();
    for (const V& c : draw_spy::Calls("draw_sprite_ext", 70)) arrows.push_back({c[2], c[4]});
    // Worked out again because the time has moved on since the first pair of arrows.
    const double t2 = static_cast<int>(GameHarness::Global("time").real()) % 24 / 8;
    // The arrows now stand 20 either side of the second member at x 192, as they did around 128
    // for the first.
    EXPECT_EQ(arrows, (std::vector<V>{{212 + t2, 1}, {172 - t2, -1}}));

    room.Press({kJump});
    int shown = 0;
    // With both members chosen the arrows are gone and the prompt blinks, shown in half of these
    // 40 steps. The pictures must hold steady throughout, the second now 1 + 4 = 5.
    for (int i = 0; i < 40; ++i) {
        room.DrawStep();
        EXPECT_EQ(Sprites(220), (std::vector<V>{{7, 128, 176}, {5, 192, 176}}));
        EXPECT_TRUE(draw_spy::Calls("draw_sprite_ext", 70).empty());
        shown += draw_spy::FindText("确认进入关卡") != nullptr;
    }
    EXPECT_EQ(shown, 20);
}

}  // namespace select_test
