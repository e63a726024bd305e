// The controllers of stages 1 to 4 in their rooms: every checkpoint row, every section transition,
// the fades, stage 2's ice and slowing zone for the characters, and the right-edge spawners of
// stages 2, 3 and 4.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/stage_room.h"

namespace stage1_4_test {

using game::Code;
using game::Value;
using namespace game;
using namespace stage_room;

constexpr int32_t kSlowZoneSound = 60, kHatB = 59;
const Code kCode(nullptr, nullptr);
const double kNone = NAN;

Limits Now() { return StageRoom::CamLimits(); }
void Set(const Limits& l) { StageRoom::SetCamLimits(l); }
Value Body(const StageRoom& room, double x, double y) { return room.MakeBody(x, y); }


// The stage room entered at another stage or checkpoint when the case needs it.
struct Rooms {
    StageRoom room{1};
    int stage = 1;
    void Go(int s, double born = 0)
    {
        stage = s;
        room.Enter(s, born);
    }
};

// Each checkpoint: its spawn point, its limits (a dash of the tables: the room's default, its
// height less 240), the
// camera at the section's corner, the stage's music, and on the last one the gate standing closed
// at (min_x, Y).
TEST(Stages1To4, EachCheckpointStartsItsSection)
{
    struct Case {
        int stage;
        double born, x, y;
        Limits limits;
        double gate = 0, gateY = 0;
    };
    const Case cases[] = {
        {1, 0, 128, 191, {0, 2880, 0, 0}},
        {1, 1, 2616, 127, {2560, 2880, 0, 0}},
        {1, 4, 3600, 1119, {3520, 4160, 960, 960}, 89, 1056},
        {2, 0, 128, 191, {0, 2880, 0, 0}},
        {2, 1, 2936, 95, {2880, 2880, 0, 240}},
        {2, 4, 4576, 575, {4480, 4480, 480, 960}},
        {2, 6, 5200, 1119, {5120, 5760, 960, 960}, 63, 1056},
        {3, 0, 128, 1151, {0, 1920, 960, 960}},
        {3, 2, 1976, 671, {1920, 3520, 480, 480}},
        {3, 4, 3576, 191, {3520, 4800, 0, 0}},
        {3, 5, 5200, 159, {5120, 5120, 0, 720}, 63, 96},
        {4, 0, 128, 671, {0, 640, 480, 480}},
        {4, 3, 1312, 95, {1280, 1280, 0, 480}},
        {4, 6, 2032, 191, {1920, 2880, 0, 0}},
        {4, 7, 3280, 159, {3200, 3840, 0, 0}, 184, 96},
    };
    const double music[] = {0, 28, 51, 36, 29};
    Rooms r;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << k.stage << " checkpoint " << k.born);
        r.Go(k.stage, k.born);
        const Code c = StageRoom::Ctl();
        EXPECT_EQ(c[v_born_x].real(), k.x);
        EXPECT_EQ(c[v_born_y].real(), k.y);
        const Limits want = k.limits;
        EXPECT_EQ(Now(), want);
        EXPECT_EQ(StageRoom::CamX(), want.minX);
        EXPECT_EQ(StageRoom::CamY(), want.minY);
        EXPECT_TRUE(Playing(static_cast<int32_t>(music[k.stage])));
        EXPECT_EQ(c[v_step_time].exists(), k.stage >= 2);
        int closed = 0;
        for (int32_t gate : {89, 63, 184}) {
            kCode.with(gate, [&](Code& g) {
                if (!(g[v_step] == 5)) return;
                ++closed;
                EXPECT_EQ(g[v_object_index].real(), k.gate);
                EXPECT_EQ(g[v_x].real(), want.minX);
                EXPECT_EQ(g[v_y].real(), k.gateY);
            });
        }
        EXPECT_EQ(closed, k.gate != 0 ? 1 : 0);
    }
}

// One step of a section row from a state the case sets: the camera's corner, the limits, and a
// body of the player's family at (px, py) (or none, or a dead one).
TEST(Stages1To4, SectionRowsMoveTheLimitsAsThePlayerAdvances)
{
    struct Case {
        const char* what;
        int stage, step;
        double camX, camY;
        Limits before;
        double px, py;  // py NAN: no player
        bool alive;
        int wantStep;
        Limits after;
        double wantBorn;  // -1: unchanged
    };
    const Case cases[] = {
        {"1: not yet at 2560", 1, 0, 2559, 0, {0, 2880, 0, 0}, 0, kNone, true, 0, {0, 2880, 0, 0}, -1},
        {"1: at 2560, checkpoint, the right limit stays", 1, 0, 2560, 0, {0, 2880, 0, 0}, 0, kNone, true, 1, {2560, 2880, 0, 0}, 1},
        {"1: edge, lower limit 960", 1, 1, 2880, 0, {2560, 2880, 0, 0}, 0, kNone, true, 2, {2880, 2880, 0, 960}, -1},
        {"1: drop below 1024", 1, 2, 2880, 700, {2880, 2880, 0, 960}, 3000, 1025, true, 3, {2880, 3200, 700, 960}, -1},
        {"1: drop, dead player", 1, 2, 2880, 700, {2880, 2880, 0, 960}, 3000, 1100, false, 2, {2880, 2880, 0, 960}, -1},
        {"1: glide down", 1, 3, 2880, 700, {2880, 3200, 700, 960}, 0, kNone, true, 3, {2880, 3200, 752, 960}, -1},
        {"2: edge, checkpoint", 2, 0, 2880, 0, {0, 2880, 0, 0}, 0, kNone, true, 1, {2880, 2880, 0, 240}, 1},
        {"2: below 384 left of 2944", 2, 1, 2880, 100, {2880, 2880, 0, 240}, 2943, 385, true, 2, {2880, 2880, 0, 480}, -1},
        {"2: below 384 at 2944", 2, 1, 2880, 100, {2880, 2880, 0, 240}, 2944, 385, true, 1, {2880, 2880, 0, 240}, -1},
        {"2: at 384", 2, 1, 2880, 100, {2880, 2880, 0, 240}, 2900, 384, true, 1, {2880, 2880, 0, 240}, -1},
        {"2: below 384, no player", 2, 1, 2880, 100, {2880, 2880, 0, 240}, 0, kNone, true, 1, {2880, 2880, 0, 240}, -1},
        {"2: drop below 544", 2, 2, 2880, 300, {2880, 2880, 0, 480}, 3100, 545, true, 3, {2880, 4480, 300, 480}, -1},
        {"2: glide down", 2, 3, 4000, 300, {2880, 4480, 300, 480}, 0, kNone, true, 3, {2880, 4480, 336, 480}, -1},
        {"2: glide, then the edge", 2, 3, 4480, 480, {2880, 4480, 480, 480}, 0, kNone, true, 4, {4480, 4480, 480, 960}, 4},
        {"2: drop below 1024", 2, 4, 4480, 700, {4480, 4480, 480, 960}, 4700, 1025, true, 5, {4480, 4800, 700, 960}, -1},
        {"2: glide down to the corridor", 2, 5, 4480, 700, {4480, 4800, 700, 960}, 0, kNone, true, 5, {4480, 4800, 752, 960}, -1},
        {"3: edge", 3, 0, 1920, 960, {0, 1920, 960, 960}, 0, kNone, true, 1, {1920, 1920, 480, 960}, -1},
        {"3: climb above 672", 3, 1, 1920, 700, {1920, 1920, 480, 960}, 2180, 671, true, 2, {1920, 3520, 480, 700}, 2},
        {"3: glide, then the edge", 3, 2, 3520, 480, {1920, 3520, 480, 480}, 0, kNone, true, 3, {3520, 3520, 0, 480}, -1},
        {"3: climb above 192", 3, 3, 3520, 300, {3520, 3520, 0, 480}, 3780, 191, true, 4, {3520, 4800, 0, 300}, 4},
        {"3: glide up", 3, 4, 3520, 300, {3520, 4800, 0, 300}, 0, kNone, true, 4, {3520, 4800, 0, 240}, -1},
        {"3: drop below 784, the right limit kept", 3, 5, 5120, 400, {5120, 5120, 0, 720}, 5300, 785, true, 6, {5120, 5120, 400, 720}, -1},
        {"3: glide down the shaft", 3, 6, 5120, 400, {5120, 5120, 400, 720}, 0, kNone, true, 6, {5120, 5120, 464, 720}, -1},
        {"4: edge", 4, 0, 640, 480, {0, 640, 480, 480}, 0, kNone, true, 1, {640, 640, 0, 480}, -1},
        {"4: climb above 160", 4, 1, 640, 200, {640, 640, 0, 480}, 900, 159, true, 2, {640, 1280, 0, 200}, -1},
        {"4: glide, then the edge: checkpoint 3", 4, 2, 1280, 0, {640, 1280, 0, 0}, 0, kNone, true, 3, {1280, 1280, 0, 480}, 3},
        {"4: drop below 544", 4, 3, 1280, 300, {1280, 1280, 0, 480}, 1500, 545, true, 4, {1280, 1920, 300, 480}, -1},
        {"4: glide, then the edge", 4, 4, 1920, 480, {1280, 1920, 480, 480}, 0, kNone, true, 5, {1920, 1920, 0, 480}, -1},
        {"4: climb above 208", 4, 5, 1920, 240, {1920, 1920, 0, 480}, 2100, 207, true, 6, {1920, 2880, 0, 240}, 6},
        {"4: glide up", 4, 6, 1920, 240, {1920, 2880, 0, 240}, 0, kNone, true, 6, {1920, 2880, 0, 192}, -1},
    };
    Rooms r;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.stage != r.stage) r.Go(k.stage);
        kCode.with(kPlayer, [](Code& p) { p.call(fn_instance_destroy); });
        global(v_born_step) = 0;
        global(v_hp)[0] = k.alive ? 30 : 0;
        const Code c = StageRoom::Ctl();
        c[v_step] = k.step;
        Set(k.before);
        StageRoom::SetCam(k.camX, k.camY);
        if (!std::isnan(k.py)) Body(r.room, k.px, k.py);
        r.room.Run(1);
        EXPECT_EQ(c[v_step].real(), k.wantStep);
        EXPECT_EQ(Now(), k.after);
        EXPECT_EQ(GameHarness::Global("born_step").real(), k.wantBorn < 0 ? 0 : k.wantBorn);
    }
    global(v_hp)[0] = 30;
}

// The fade row of each stage: 41 steps, then the stage's flag and the stage-select room.
TEST(Stages1To4, TheFadeWinsTheStageAfter41Steps)
{
    const int fade[] = {0, 11, 13, 13, 14};
    for (int stage = 1; stage <= 4; ++stage) {
        SCOPED_TRACE(stage);
        StageRoom room(stage);
        StageRoom::Ctl()[v_step] = fade[stage];
        room.Run(40);
        EXPECT_EQ(GameHarness::CurrentRoom(), kFirstStageRoom + stage);
        room.Run(1);
        EXPECT_EQ(GameHarness::CurrentRoom(), kSelectRoom);
        for (int k = 0; k < 9; ++k) EXPECT_EQ(GameHarness::Global("clear")[k].real(), k == stage ? 1 : 0) << k;
    }
}

// Stage 2 before every Step: acc 0.05 for a character in a ground state over ice (either bottom
// corner), its walking speed otherwise; in a slowing zone xspd_rate 0.6, with sound 60 on entry.
TEST(Stage2, IceAndTheSlowingZoneForEachCharacter)
{
    struct Case {
        const char* what;
        double x, y, event;
        double acc, rate;
    };
    const Case cases[] = {
        {"on ice", 600, 191, 2, 0.05, 1},
        {"on ice, in the air", 600, 191, 3, 1.5, 1},
        {"one corner over ice", 1447, 191, 2, 0.05, 1},
        {"on plain ground", 300, 191, 2, 1.5, 1},
        {"in the slowing zone", 1800, 180, 2, 1.5, 0.6},
    };
    StageRoom room(2);
    std::vector<Value> bodies;
    for (const Case& k : cases) {
        const Value b = Body(room, k.x, k.y);
        kCode.at(b)[v_anim_event] = k.event;
        bodies.push_back(b);
    }
    room.Run(1);
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(kCode.at(bodies[i])[v_acc].real(), cases[i].acc);
        EXPECT_EQ(kCode.at(bodies[i])[v_xspd_rate].real(), cases[i].rate);
    }
    // The sound marks each entry once.
    const Code::Target z = kCode.at(bodies.back());
    EXPECT_TRUE(Playing(kSlowZoneSound));
    ScriptRoom::Builtin("audio_stop_all", {});
    room.Run(5);
    EXPECT_FALSE(Playing(kSlowZoneSound)) << "staying plays nothing";
    z[v_x] = 1700;
    room.Run(1);
    EXPECT_EQ(z[v_xspd_rate].real(), 1);
    z[v_x] = 1800;
    room.Run(1);
    EXPECT_EQ(z[v_xspd_rate].real(), 0.6);
    EXPECT_TRUE(Playing(kSlowZoneSound));
}

// A right-edge spawner, step by step: with the camera held at camX in state `step`, whether its
// count `step_time` moves.
void Hold(double step, double camX, double camY = 0)
{
    StageRoom::Ctl()[v_step] = step;
    StageRoom::HoldCam(camX, camY);
}
double Count() { return StageRoom::Ctl()[v_step_time].real(); }

// Stage 2: inside [1248, 2336], [3904, 4464] and [5128, 5752] a living player makes the count
// run; at 60 an enemy 94 enters at (cam_x + 320, player y - 28); while it lives, or without a
// living player, or outside the stretches, the count stands.
TEST(Stage2, TheSpawnerSendsOneEnemyAtATime)
{
    constexpr int32_t kEnemy = 94;
    StageRoom room(2);
    const Value body = Body(room, 1400, 150);
    struct Reach {
        double camX;
        bool counts;
    };
    for (const Reach& k : {Reach{1247, false}, Reach{1248, true}, Reach{2336, true}, Reach{2337, false}, Reach{3904, true},
                           Reach{4464, true}, Reach{4465, false}, Reach{5128, true}, Reach{5752, true}, Reach{5753, false}}) {
        Hold(20, k.camX);  // a state without a row
        const double before = Count();
        room.Run(1);
        EXPECT_EQ(Count(), before + (k.counts ? 1 : 0)) << k.camX;
    }
    StageRoom::Ctl()[v_step_time] = 0;
    Hold(20, 1300);
    room.Run(59);
    EXPECT_EQ(GameHarness::Count(kEnemy), 0);
    room.Run(1);
    ASSERT_EQ(GameHarness::Count(kEnemy), 1);
    const Code::Target e = kCode.at(kEnemy);
    EXPECT_EQ(e[v_xstart].real(), 1620);
    EXPECT_EQ(e[v_ystart].real(), 122);
    EXPECT_EQ(Count(), 0);
    room.Run(30);
    EXPECT_EQ(Count(), 0) << "not while it lives";
    kCode.with(kEnemy, [](Code& s) { s.call(fn_instance_destroy); });
    room.Run(10);
    EXPECT_EQ(Count(), 10);
    global(v_hp)[0] = 0;
    room.Run(10);
    EXPECT_EQ(Count(), 10) << "not without a living player";
    global(v_hp)[0] = 30;
    ScriptRoom::Builtin("instance_destroy", {body});
    room.Run(10);
    EXPECT_EQ(Count(), 10) << "not without a player";
}

// Stage 3: spawner A (127) counts outside state 4 while the camera is within [2368, 3520]; B
// (155, at the fixed height 136) only in state 4 up to 4480; they share the count, and while A's
// enemy lives neither counts outside state 4.
TEST(Stage3, TwoSpawnersShareOneCount)
{
    constexpr int32_t kA = 127, kB = 155;
    StageRoom room(3);
    kCode.with(kHatB, [](Code& s) { s.call(fn_instance_destroy); });
    const Value body = Body(room, 2500, 600);
    struct Case {
        const char* what;
        double step, camX;
        bool counts;
    };
    const Case cases[] = {
        {"A below its stretch", 20, 2367, false}, {"A", 20, 2368, true},          {"A at its end", 20, 3520, true},
        {"A past it", 20, 3521, false},          {"B's state, A's stretch", 4, 3000, true}, {"B at its end", 4, 4480, true},
        {"B past it", 4, 4481, false},
    };
    for (const Case& k : cases) {
        Hold(k.step, k.camX);
        const double before = Count();
        room.Run(1);
        EXPECT_EQ(Count(), before + (k.counts ? 1 : 0)) << k.what;
        EXPECT_EQ(GameHarness::Count(kA) + GameHarness::Count(kB), 0) << k.what;
    }
    // (20: a state without a row, A's.) A reaches 30, B takes the count on to 60: B's enemy enters.
    StageRoom::Ctl()[v_step_time] = 0;
    Hold(20, 2400, 480);
    room.Run(30);
    Hold(4, 4000, 0);
    room.Run(29);
    EXPECT_EQ(GameHarness::Count(kB), 0);
    room.Run(1);
    ASSERT_EQ(GameHarness::Count(kB), 1);
    EXPECT_EQ(kCode.at(kB)[v_xstart].real(), 4320);
    EXPECT_EQ(kCode.at(kB)[v_ystart].real(), 136);
    kCode.with(kB, [](Code& s) { s.call(fn_instance_destroy); });
    // Back to A: its enemy 28 pixels above the player; while it lives nothing counts.
    Hold(20, 2400, 480);
    room.Run(60);
    ASSERT_EQ(GameHarness::Count(kA), 1);
    EXPECT_EQ(kCode.at(kA)[v_xstart].real(), 2720);
    EXPECT_EQ(kCode.at(kA)[v_ystart].real(), 572);
    room.Run(20);
    EXPECT_EQ(Count(), 0);
    ScriptRoom::Builtin("instance_destroy", {body});
}

// Stage 4: the spawner (187) counts in state 6 up to cam_x 2880 and in state 7 up to 3824; the
// count carries from state 6 to state 7 and over steps outside the reach.
TEST(Stage4, TheSpawnerWorksBeforeAndBetweenTheGates)
{
    constexpr int32_t kEnemy = 187;
    StageRoom room(4);
    const Value body = Body(room, 2500, 150);
    struct Case {
        double step, camX;
        bool counts;
    };
    for (const Case& k : {Case{20, 2000, false}, Case{6, 2880, true}, Case{6, 2881, false}, Case{7, 2881, true}, Case{7, 3824, true},
                          Case{7, 3825, false}, Case{21, 3000, false}}) {
        Hold(k.step, k.camX);
        const double before = Count();
        room.Run(1);
        EXPECT_EQ(Count(), before + (k.counts ? 1 : 0)) << k.step << " " << k.camX;
    }
    StageRoom::Ctl()[v_step_time] = 0;
    Hold(6, 2400);
    room.Run(40);
    Hold(6, 2900);
    room.Run(10);
    Hold(7, 3300);
    room.Run(19);
    EXPECT_EQ(GameHarness::Count(kEnemy), 0);
    room.Run(1);
    ASSERT_EQ(GameHarness::Count(kEnemy), 1);
    EXPECT_EQ(kCode.at(kEnemy)[v_xstart].real(), 3620);
    EXPECT_EQ(kCode.at(kEnemy)[v_ystart].real(), 122);
    ScriptRoom::Builtin("instance_destroy", {body});
}

}  // namespace stage1_4_test
