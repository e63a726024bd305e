// The game controller: its globals after Create, the clock, the restart at a checkpoint, and the
// pause menu (opening only in play, the cursor, the frozen gameplay, the paused audio, the
// screenshot sprite, the four entries, the picture it draws).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/link/entries.h"
#include "script/error_report.h"
#include "support/script_room.h"
#include "support/sound_priority.h"

namespace game_controller_test {

using game::Code;
using game::Value;
using namespace game;

constexpr int32_t kGame = 150, kInput = 120, kAudio = 57, kView = 47, kStage = 138, kPausable = 170, kSolid = 66;
constexpr int32_t kEnter = 13, kUp = 87, kDown = 83;
constexpr int32_t kMusic = 9, kPauseSound = 49;

double G(const char* name) { return GameHarness::Global(name).real(); }
// A global array's elements.
std::vector<double> A(const char* name)
{
    const Value a = GameHarness::Global(name);
    std::vector<double> v;
    for (int32_t i = 0; i < a.length(); ++i) v.push_back(a[i].real());
    return v;
}
using V = std::vector<double>;

// The controllers of a stage, a frozen-to-be test object of object 170's family and a solid.
struct PauseRoom : ScriptRoom {
    explicit PauseRoom(GRDeviceBackend backend = GRDeviceBackend::kNull) : ScriptRoom(backend)
    {
        frozenObj = AddObject("t_frozen", kPausable);
        game = Put(kGame);
        input = Put(kInput);
        audio = Put(kAudio);
    }
    void Start()
    {
        frozen = Put(frozenObj, 10, 10);
        solid = Put(kSolid, 40, 40);
        Begin();
        Error_ResetState();
    }
    Code Game() const { return As(game); }
    bool Paused() const { return Game()[v_pause].get().truthy(); }
    double Sel() const { return Game()[v_sel].real(); }
    static bool Active(int32_t id) { return Builtin("instance_exists", {id}).truthy(); }

    int32_t frozenObj = -1, game = -1, input = -1, audio = -1, frozen = -1, solid = -1;
};

TEST(GameController, CreateSetsTheGlobalsAndTheMenu)
{
    PauseRoom room;
    room.Start();
    const Code c = room.Game();
    for (const char* n : {"hp", "rp"}) EXPECT_EQ(A(n), (V{30, 30})) << n;
    EXPECT_EQ(A("mp"), (V{70, 70}));
    EXPECT_EQ(A("role"), (V{0, 1}));
    EXPECT_EQ(A("clear"), V(9, 0));
    for (auto [name, value] : {std::pair{"at", 18.0}, {"ri", 0.0}, {"time", 0.0}, {"play", 0.0}, {"stage", 0.0}, {"born_step", 0.0}})
        EXPECT_EQ(G(name), value) << name;
    const std::vector<std::string> bosses = {"PRYNOX", "HALVERD", "GLISSEN", "KRATUL", "ZANDOR", "OSKIVEL", "Dr.MORV "};
    ASSERT_EQ(GameHarness::Global("bossname").length(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(GameHarness::Global("bossname")[i].text(), bosses[i]);
    const std::vector<std::string> menu = {"继续游戏", "关卡重开", "离开关卡", "返回标题画面"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c[v_pause_menu][i].get().text(), menu[i]);
    EXPECT_TRUE(c[v_persistent].get().truthy());
    EXPECT_EQ(c[v_depth].real(), -1000);
    EXPECT_EQ(c[v_pause_bg].real(), -1);
    EXPECT_FALSE(room.Paused());
    EXPECT_EQ(room.Sel(), 0);
}

// The clock counts every step but the paused ones: the step that opens the pause still counts,
// the one that closes it does not. Start does nothing while gameplay is not running.
TEST(GameController, TheClockStopsWhilePausedAndStartNeedsPlay)
{
    PauseRoom room;
    room.Start();
    room.Run(3);
    EXPECT_EQ(G("time"), 3);
    room.Press({kEnter});
    EXPECT_FALSE(room.Paused()) << "play is 0";
    EXPECT_EQ(G("time"), 4);

    global(v_play) = 1;
    room.Press({kEnter});
    ASSERT_TRUE(room.Paused());
    EXPECT_EQ(G("time"), 5) << "the opening step counts";
    room.Run(4);
    EXPECT_EQ(G("time"), 5);
    room.Press({kEnter});
    EXPECT_FALSE(room.Paused());
    EXPECT_EQ(G("time"), 5) << "the closing step does not";
    room.Run(1);
    EXPECT_EQ(G("time"), 6);
}

// Each opening puts the cursor on entry 0; it wraps both ways; up and down together cancel; moving
// it does nothing else.
TEST(GameController, TheCursorWrapsAndStartsOnTheFirstEntry)
{
    PauseRoom room;
    room.Start();
    global(v_play) = 1;
    room.Press({kEnter});
    ASSERT_TRUE(room.Paused());
    struct Move {
        std::vector<int32_t> keys;
        double sel;
    };
    const Move moves[] = {{{kUp}, 3}, {{kDown}, 0}, {{kDown}, 1}, {{kUp, kDown}, 1}, {{kDown}, 2}, {{kDown}, 3}, {{kDown}, 0}};
    for (const Move& m : moves) {
        SCOPED_TRACE(m.keys.size() * 10 + m.sel);
        for (int32_t k : m.keys) room.KeyDown(room.Frame() + 1, k);
        room.Run(1);
        for (int32_t k : m.keys) room.KeyUp(room.Frame() + 1, k);
        EXPECT_EQ(room.Sel(), m.sel);
        EXPECT_TRUE(room.Paused());
    }
    room.Press({kUp});
    room.Press({kEnter});  // entry 3 would go to the title: play 0 there, so take it back first
    room.Run(1);
    EXPECT_EQ(GameHarness::CurrentRoom(), 2);
    global(v_play) = 1;
    room.Press({kEnter});
    ASSERT_TRUE(room.Paused());
    EXPECT_EQ(room.Sel(), 0) << "a new pause opens on the first entry";
}

// While paused, object 170's family is inactive and the controllers are not; all sounds but the
// pause sound (played at priority 5) are paused; the screenshot sprite exists exactly while the
// pause is open.
TEST(GameController, ThePauseFreezesGameplayAndAudio)
{
    PauseRoom room;
    room.Start();
    global(v_play) = 1;
    const Code a = PauseRoom::As(room.audio);
    a.invoke(a[v_bgm_play], kMusic);
    const Value voice = a[v_PrimaryTrack][1];
    room.Run(2);
    room.Press({kEnter});
    ASSERT_TRUE(room.Paused());
    for (int32_t id : {room.frozen, room.solid}) EXPECT_FALSE(PauseRoom::Active(id)) << id;
    for (int32_t id : {room.game, room.input, room.audio}) EXPECT_TRUE(PauseRoom::Active(id)) << id;
    EXPECT_TRUE(ScriptRoom::Builtin("audio_is_paused", {voice}).truthy());
    EXPECT_TRUE(ScriptRoom::Builtin("audio_is_playing", {kPauseSound}).truthy());
    EXPECT_FALSE(ScriptRoom::Builtin("audio_is_paused", {kPauseSound}).truthy());
    EXPECT_EQ(SoundPriority(kPauseSound), 5);
    const Value shot = room.Game()[v_pause_bg];
    EXPECT_TRUE(ScriptRoom::Builtin("sprite_exists", {shot}).truthy());

    room.Press({kEnter});
    EXPECT_FALSE(room.Paused());
    for (int32_t id : {room.frozen, room.solid}) EXPECT_TRUE(PauseRoom::Active(id)) << id;
    EXPECT_FALSE(ScriptRoom::Builtin("audio_is_paused", {voice}).truthy());
    EXPECT_TRUE(ScriptRoom::Builtin("audio_is_playing", {voice}).truthy());
    EXPECT_FALSE(ScriptRoom::Builtin("sprite_exists", {shot}).truthy());
    EXPECT_EQ(GameHarness::CurrentRoom(), Room_Count() - 1) << "continue stays in the room";
}

// The entries, chosen and confirmed with start: what each leaves of the globals and where it goes.
TEST(GameController, EachEntryActsWhenThePauseCloses)
{
    struct Case {
        int entry;
        int32_t room;  // -1: the test's room again
        double bornStep, hp, cleared, role0;
        bool music;
    };
    const Case cases[] = {
        {1, -1, 0, 30, 1, 3, true},
        {2, 4, 0, 30, 1, 3, false},  // the select screen refills the team and plays its own music
        {3, 2, 0, 30, 0, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.entry);
        PauseRoom room;
        room.Start();
        const int32_t self = GameHarness::CurrentRoom();
        const Code a = PauseRoom::As(room.audio);
        a.invoke(a[v_bgm_play], kMusic);
        global(v_play) = 1;
        global(v_born_step) = 5;
        global(v_hp)[0] = 7;
        global(v_clear)[4] = 1;
        global(v_role)[0] = 3;
        PauseRoom::As(room.frozen)[v_step] = 9;
        room.Press({kEnter});
        for (int i = 0; i < k.entry; ++i) room.Press({kDown});
        room.Press({kEnter});
        room.Run(2);
        EXPECT_EQ(GameHarness::CurrentRoom(), k.room < 0 ? self : k.room);
        EXPECT_EQ(G("born_step"), k.bornStep);
        EXPECT_EQ(GameHarness::Global("hp")[0].real(), k.hp);
        EXPECT_EQ(GameHarness::Global("clear")[4].real(), k.cleared);
        EXPECT_EQ(GameHarness::Global("role")[0].real(), k.role0);
        EXPECT_EQ(ScriptRoom::Builtin("audio_is_playing", {kMusic}).truthy(), k.music);
        EXPECT_FALSE(room.Paused());
        if (k.room < 0) { EXPECT_FALSE(GameHarness::HasVar(PauseRoom::Inst(room.frozen), "step")) << "a new room"; }
    }
}

// reborn refills the team and restarts the room; the new stage controller resumes at the
// checkpoint.
TEST(GameController, RebornRestartsTheRoomAtTheCheckpoint)
{
    PauseRoom room;
    const int32_t stage = room.Put(kStage);
    room.Start();
    global(v_born_step) = 2;
    global(v_hp)[1] = 0, global(v_mp)[0] = 3, global(v_ri) = 1, global(v_at) = 4;
    PauseRoom::As(stage)[v_step] = 9;
    room.Game().invoke(room.Game()[v_reborn]);
    room.Run(1);
    EXPECT_EQ(GameHarness::Count(kStage), 1);
    EXPECT_EQ(A("hp"), (V{30, 30}));
    EXPECT_EQ(A("mp"), (V{70, 70}));
    EXPECT_EQ(G("ri"), 0);
    EXPECT_EQ(G("at"), 18);
    CInstance* fresh = GameHarness::First(kStage);
    EXPECT_EQ(GameHarness::Var(fresh, "step").real(), -1);
    Error_ResetState();
    room.Run(70);
    EXPECT_EQ(GameHarness::Var(fresh, "step").real(), 2);
}

// The pause screen: the frozen frame at a third of its size over the whole GUI, darkened to 30 %;
// the entry under the cursor is drawn green, the others white.
TEST(GameController, ThePauseScreenShowsTheFrozenFrameDarkened)
{
    PauseRoom room(GRDeviceBackend::kOffscreen);
    room.Template().colour = 0xFFFFFF;
    room.Put(kView);
    // The frozen object paints the left half of the view red while it is active.
    room.On(room.frozenObj, 8, 0, [](CInstance* self) {
        ScriptRoom::Builtin("draw_set_colour", {255}, self);
        ScriptRoom::Builtin("draw_rectangle", {0, 0, 159, 239, false}, self);
        ScriptRoom::Builtin("draw_set_colour", {16777215}, self);
    });
    room.Start();
    global(v_play) = 1;
    room.Run(2);
    EXPECT_EQ(room.FramePixel(100, 600) & 0xFFFFFF, 0x0000FFu) << "red (the live frame)";
    room.Press({kEnter});
    room.Run(1);
    ASSERT_TRUE(room.Paused());
    auto near = [](uint32_t p, int r, int g, int b) {
        return std::abs(int(p & 0xFF) - r) <= 3 && std::abs(int((p >> 8) & 0xFF) - g) <= 3 && std::abs(int((p >> 16) & 0xFF) - b) <= 3;
    };
    EXPECT_TRUE(near(room.FramePixel(100, 600), 77, 0, 0)) << std::hex << room.FramePixel(100, 600);
    EXPECT_TRUE(near(room.FramePixel(900, 30), 77, 77, 77)) << std::hex << room.FramePixel(900, 30);
    const Code c = room.Game();
    EXPECT_EQ(ScriptRoom::Builtin("sprite_get_width", {c[v_pause_bg]}).real(), 960);
    EXPECT_EQ(ScriptRoom::Builtin("sprite_get_height", {c[v_pause_bg]}).real(), 720);
    for (auto [sel, colour] : {std::pair{3.0, 65280.0}, {0.0, 16777215.0}}) {
        c[v_sel] = sel;
        room.Run(1);
        EXPECT_EQ(c[v_col].real(), colour) << "entry 3 drawn last";
    }
}

// The entries stay on their panel (GUI x 112 to 207, three frame pixels a GUI pixel): moving the
// cursor from the first entry to the last, the widest, recolours just those two entries, and every
// pixel that changes lies over the panel.
TEST(GameController, ThePauseEntriesFitTheirPanel)
{
    PauseRoom room(GRDeviceBackend::kOffscreen);
    room.Put(kView);
    room.Start();
    global(v_play) = 1;
    room.Run(2);
    room.Press({kEnter});
    room.Run(1);
    ASSERT_TRUE(room.Paused());
    const Code c = room.Game();
    std::vector<uint32_t> frames[2];
    for (int i : {0, 1}) {
        c[v_sel] = i * 3;
        room.Run(1);
        frames[i] = room.FramePixels();
    }
    constexpr size_t kWidth = 960;
    ASSERT_EQ(frames[0].size(), kWidth * 720);
    size_t changed = 0, left = kWidth, right = 0;
    for (size_t p = 0; p < frames[0].size(); ++p) {
        if (frames[0][p] == frames[1][p]) continue;
        ++changed;
        left = std::min(left, p % kWidth);
        right = std::max(right, p % kWidth);
    }
    ASSERT_GT(changed, 0u);
    EXPECT_GE(left, 112u * 3);
    EXPECT_LT(right, 208u * 3);
}

}  // namespace game_controller_test
