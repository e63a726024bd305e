// The controllers of stages 5 to 9 in their rooms: every checkpoint row (spawn point, limits, the
// camera's starting corner and what the row creates), the section rows as the player advances,
// the spawners, the stage-7 arenas, the stage-8 chase, the stage-9 hub with its doors, rematches
// and final door, and the fades that end each stage.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/stage_room.h"

namespace late_stages_test {

using game::Code;
using game::Value;
using namespace game;
using namespace stage_room;

constexpr int32_t kX = 97, kEnemy = 24, kEnemyShot = 28, kFlyer = 90, kPlat = 12, kBuster = 116;
constexpr int32_t kArenaFloor = 36, kDoor = 39, kHealthItem = 126, kWall = 66;
constexpr int32_t kFillSound = 30;

const Code kCode(nullptr, nullptr);
double Step() { return StageRoom::Ctl()[v_step].real(); }
bool Exists(const Value& id) { return ScriptRoom::Builtin("instance_exists", {id}).truthy(); }
// The instances of an object, in creation order.
std::vector<Value> All(int32_t object)
{
    std::vector<Value> out;
    for (int i = 0; i < GameHarness::Count(object); ++i) out.push_back(ScriptRoom::Builtin("instance_find", {object, i}));
    return out;
}
// What the spawners send.
int Sent() { return GameHarness::Count(kFlyer) + GameHarness::Count(94) + GameHarness::Count(127); }  // 152 is a 94
void Kill(int32_t object)
{
    kCode.with(object, [](Code& o) { o.call(fn_instance_destroy); });
}

// o_x standing at (x, y) in the room, after a few steps on the ground.
Code::Target Hero(StageRoom& room, double x, double y)
{
    const Value me = StageRoom::Create(x, y, kX);
    const Code::Target h = kCode.at(me);
    room.RunUntil([&] { return h[v_anim_event].real() == 2; }, 60);
    return h;
}

// Each checkpoint row: the spawn point, the limits, the camera at the section's bottom-left corner
// (stages 5 and 9) or top-left corner (6 to 8), the stage's music, and what the row creates.
TEST(LateStages, EveryCheckpointStartsItsSection)
{
    struct Case {
        int stage;
        double born, x, y;
        Limits limits;
        double camX, camY;
    };
    const Case cases[] = {
        {5, 0, 160, 5007, {0, 0, 3120, 4800}, 0, 4800},
        {5, 1, 96, 3279, {0, 320, 3120, 3120}, 0, 3120},
        {5, 3, 416, 1359, {320, 640, 1200, 1200}, 320, 1200},
        {5, 6, 1040, 879, {960, 960, 0, 720}, 960, 720},
        {6, 0, 128, 671, {0, 1920, 480, 480}, 0, 480},
        {6, 3, 2320, 63, {2240, 2240, 0, 480}, 2240, 0},
        {6, 6, 2640, 191, {2560, 2560, 0, 0}, 2560, 0},
        {7, 0, 128, 127, {0, 960, 0, 0}, 0, 0},
        {7, 6, 1008, 607, {960, 1600, 480, 480}, 960, 480},
        {7, 12, 1648, 1087, {1600, 2240, 960, 960}, 1600, 960},
        {7, 14, 2400, 2591, {2240, 2240, 2400, 2400}, 2240, 2400},
        {8, 0, 128, 191, {0, 0, 0, 960}, 0, 0},
        {8, 1, 128, 1119, {0, 3840, 960, 960}, 0, 960},
        {8, 4, 4256, 1119, {4160, 4160, 960, 960}, 4160, 960},
        {9, 0, 48, 639, {0, 0, 0, 480}, 0, 480},
        {9, 1, 80, 191, {0, 2240, 0, 0}, 0, 0},
        {9, 3, 480, 447, {320, 320, 240, 240}, 320, 240},
        {9, 9, 480, 447, {320, 320, 240, 240}, 320, 240},
    };
    const double music[] = {61, 25, 41, 7, 58};
    // The gates the rooms place: two of 80 in stage 5, two of 51 in stage 8.
    StageRoom room(0);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << k.stage << " checkpoint " << k.born);
        room.Enter(k.stage, k.born);
        const Code c = StageRoom::Ctl();
        EXPECT_EQ(c[v_born_x].real(), k.x);
        EXPECT_EQ(c[v_born_y].real(), k.y);
        EXPECT_EQ(StageRoom::CamLimits(), k.limits);
        EXPECT_EQ(StageRoom::CamX(), k.camX);
        EXPECT_EQ(StageRoom::CamY(), k.camY);
        EXPECT_TRUE(Playing(music[k.stage - 5]));
        EXPECT_EQ(c[v_step].real(), -1);
        if (k.stage == 5 || k.stage == 8) {
            const int32_t gate = k.stage == 5 ? 80 : 51;
            const double gateY = k.stage == 5 ? 816 : 1056;
            const bool made = (k.stage == 5 && k.born == 6) || (k.stage == 8 && k.born == 4);
            EXPECT_EQ(GameHarness::Count(gate), made ? 3 : 2);
            int closed = 0;
            for (const Value& g : All(gate)) {
                const Code::Target t = kCode.at(g);
                closed += t[v_x].real() == k.limits.minX && t[v_y].real() == gateY && t[v_step].real() == 5;
            }
            EXPECT_EQ(closed, made ? 1 : 0) << "a closed gate at the section's left edge";
        }
        if (k.stage == 7) {
            EXPECT_EQ(GameHarness::Count(kArenaFloor), 2);
            const double at[2][2] = {{992, 432}, {1632, 912}};
            for (int i = 0; i < 2; ++i) {
                const Code::Target f = kCode.at(c[v_plat][i]);
                EXPECT_EQ(f[v_object_index].real(), kArenaFloor);
                EXPECT_EQ(f[v_x].real(), at[i][0]);
                EXPECT_EQ(f[v_y].real(), at[i][1]);
            }
            EXPECT_EQ(GameHarness::Count(41) + GameHarness::Count(38), 0) << "no mid-boss again";
        }
        if (k.stage == 8) {
            const Code::Target w = kCode.at(c[v_wall]);
            EXPECT_EQ(w[v_object_index].real(), kWall);
            EXPECT_EQ(w[v_x].real(), 328);
            EXPECT_EQ(w[v_y].real(), 1056);
            EXPECT_EQ(w[v_image_yscale].real(), 8);
        }
        if (k.stage == 9) {
            EXPECT_EQ(c[v_door_index].real(), -1);
            const auto doors = All(kDoor);
            if (k.born == 9) {
                ASSERT_EQ(doors.size(), 1u) << "only the final door";
                const Code::Target d = kCode.at(c[v_door][6]);
                EXPECT_EQ(d[v_x].real(), 480);
                EXPECT_EQ(d[v_y].real(), 352);
                EXPECT_EQ(d[v_index].real(), 6);
            } else {
                const double at[6][2] = {{400, 304}, {560, 304}, {592, 368}, {560, 432}, {400, 432}, {368, 368}};
                ASSERT_EQ(doors.size(), 6u);
                for (int i = 0; i < 6; ++i) {
                    const Code::Target d = kCode.at(c[v_door][i]);
                    EXPECT_EQ(d[v_x].real(), at[i][0]);
                    EXPECT_EQ(d[v_y].real(), at[i][1]);
                    EXPECT_EQ(d[v_index].real(), i);
                }
            }
            EXPECT_EQ(GameHarness::Count(kHealthItem), 0);
        }
    }
}

// One step of a section row from a state the case sets: the camera's corner, the limits, and a
// body of the player's family at y (or none).
TEST(LateStages, SectionRowsMoveTheLimitsAsThePlayerAdvances)
{
    struct Case {
        const char* what;
        int stage, step;
        double camX, camY;
        Limits before;
        double py;  // NAN: no player
        bool alive;
        int wantStep;
        Limits after;
        double wantBorn;  // -1: unchanged
    };
    const double none = NAN;
    const Case cases[] = {
        {"5: climb above 3312", 5, 0, 0, 3500, {0, 0, 3120, 4800}, 3311, true, 1, {0, 320, 3120, 3500}, 1},
        {"5: at 3312 not yet", 5, 0, 0, 3500, {0, 0, 3120, 4800}, 3312, true, 0, {0, 0, 3120, 4800}, -1},
        {"5: no living player", 5, 0, 0, 3500, {0, 0, 3120, 4800}, 3000, false, 0, {0, 0, 3120, 4800}, -1},
        {"5: glide lands, then the edge", 5, 1, 320, 3120, {0, 320, 3120, 3120.75}, none, true, 2, {320, 320, 1200, 3120}, -1},
        {"5: climb above 1392, checkpoint 3", 5, 2, 320, 1500, {320, 320, 1200, 3120}, 1391, true, 3, {320, 640, 1200, 1500}, 3},
        {"5: at 1392 not yet", 5, 2, 320, 1500, {320, 320, 1200, 3120}, 1392, true, 2, {320, 320, 1200, 3120}, -1},
        {"5: glide a fifth", 5, 3, 500, 1200, {320, 640, 720, 1200}, none, true, 3, {320, 640, 720, 1104}, -1},
        {"5: glide lands, then the edge at 640", 5, 3, 640, 1200, {320, 640, 1200, 1200.75}, none, true, 4, {640, 640, 720, 1200}, -1},
        {"5: climb above 912", 5, 4, 640, 1000, {600, 600, 720, 1200}, 911, true, 5, {600, 640, 720, 1000}, -1},
        {"5: at 912 not yet", 5, 4, 640, 1000, {600, 600, 720, 1200}, 912, true, 4, {600, 600, 720, 1200}, -1},
        {"5: last climb keeps max_x", 5, 6, 960, 500, {960, 960, 0, 720}, 159, true, 7, {960, 960, 0, 500}, -1},
        {"6: the edge needs no player", 6, 0, 1920, 480, {0, 1920, 480, 480}, none, true, 1, {1920, 1920, 0, 480}, -1},
        {"6: climb above 192", 6, 1, 1920, 300, {1920, 1920, 0, 480}, 191, true, 2, {1920, 2240, 0, 300}, -1},
        {"6: at 192 not yet", 6, 1, 1920, 300, {1920, 1920, 0, 480}, 192, true, 1, {1920, 1920, 0, 480}, -1},
        {"6: glide, edge, checkpoint 3", 6, 2, 2240, 0, {1920, 2240, 0, 0}, none, true, 3, {2240, 2240, 0, 480}, 3},
        {"6: drop below 544", 6, 3, 2240, 100, {2240, 2240, 0, 480}, 545, true, 4, {2240, 2560, 100, 480}, -1},
        {"6: glide down lands, then the edge", 6, 4, 2560, 480, {2240, 2560, 479.5, 480}, none, true, 5, {2560, 2560, 0, 480}, -1},
        {"6: climb, checkpoint 6", 6, 5, 2560, 300, {2560, 2560, 0, 480}, 191, true, 6, {2560, 2560, 0, 300}, 6},
        {"7: edge opens the view down", 7, 0, 960, 0, {0, 960, 0, 0}, none, true, 1, {960, 960, 0, 240}, -1},
        {"7: arena entry wants a living player", 7, 1, 960, 100, {960, 960, 0, 240}, 400, false, 1, {960, 960, 0, 240}, -1},
        {"7: drop, checkpoint 6", 7, 5, 960, 300, {960, 960, 0, 480}, 545, true, 6, {960, 1600, 300, 480}, 6},
        {"7: glide, edge to the second arena", 7, 6, 1600, 480, {960, 1600, 480, 480}, none, true, 7, {1600, 1600, 480, 720}, -1},
        {"7: drop, checkpoint 12", 7, 11, 1600, 800, {1600, 1600, 720, 960}, 1025, true, 12, {1600, 2240, 800, 960}, 12},
        {"7: edge opens the drop", 7, 12, 2240, 960, {1600, 2240, 960, 960}, none, true, 13, {2240, 2240, 960, 2400}, -1},
        {"7: drop, checkpoint 14", 7, 13, 2240, 2000, {2240, 2240, 960, 2400}, 2465, true, 14, {2240, 2240, 2000, 2400}, 14},
        {"8: drop into the corridor", 8, 0, 0, 700, {0, 0, 0, 960}, 1025, true, 1, {0, 3840, 700, 960}, 1},
        {"8: glide down", 8, 1, 0, 700, {0, 3840, 700, 960}, none, true, 1, {0, 3840, 752, 960}, -1},
        {"9: out of the shaft", 9, 0, 0, 100, {0, 0, 0, 480}, 191, true, 1, {0, 2240, 0, 100}, 1},
        {"9: the corridor's glide", 9, 1, 0, 40, {0, 2240, 0, 40}, none, true, 1, {0, 2240, 0, 32}, -1},
    };
    StageRoom room(5);
    int stage = 5;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.stage != stage) room.Enter(stage = k.stage, 0);
        Kill(kPlayer);
        global(v_born_step) = 0;
        global(v_hp)[0] = k.alive ? 30 : 0;
        const Code c = StageRoom::Ctl();
        c[v_step] = k.step;
        StageRoom::SetCamLimits(k.before);
        StageRoom::SetCam(k.camX, k.camY);
        if (!std::isnan(k.py)) room.MakeBody(k.camX + 100, k.py);
        room.Run(1);
        EXPECT_EQ(Step(), k.wantStep);
        EXPECT_EQ(StageRoom::CamLimits(), k.after);
        EXPECT_EQ(GameHarness::Global("born_step").real(), k.wantBorn < 0 ? 0 : k.wantBorn);
    }
    global(v_hp)[0] = 30;
}

// The spawners, one step each from a counter one short (two short: nothing yet): stage 5's pairs
// in its three bands (upper bound outside), sides by `ai`; stage 6's corridor enemy; stage 8's two
// kinds by the camera's left edge, in the chase only; stage 9's pairs in the shaft.
TEST(LateStages, TheSpawners)
{
    struct Case {
        const char* what;
        int stage, step;
        double camX, camY, px, py;
        double ai;
        int32_t object;                                 // what comes, 0: nothing
        double firstX[2], firstY, secondX[2], secondY;  // a pair (second unused for one)
        double timeAfter;
        double timeBefore = 119;  // the count the step starts from
    };
    const Case cases[] = {
        {"5: band 1 at its lower bound", 5, -1, 0, 3700, 150, 3808, 0, kFlyer, {32, 96}, 3700, {224, 288}, 3940, 0},
        {"5: band 1's upper bound is outside", 5, -1, 0, 4100, 150, 4288, 0, 0, {}, 0, {}, 0, 119},
        {"5: band 2, sides swapped", 5, -1, 0, 2800, 150, 3087, 1, kFlyer, {16, 64}, 3040, {240, 304}, 2800, 0},
        {"5: band 3", 5, -1, 320, 2000, 420, 2128, 0, kFlyer, {456, 500}, 2000, {508, 552}, 2240, 0},
        {"5: between bands the count stands", 5, -1, 0, 3300, 150, 3500, 0, 0, {}, 0, {}, 0, 119},
        {"5: a pair every 120 counted steps, not one sooner", 5, -1, 0, 3700, 150, 3808, 0, 0, {}, 0, {}, 0, 119, 118},
        {"6: corridor enemy at the right edge", 6, -1, 2240, 240, 2273, 300, 0, 152, {2560, 2560}, 272, {}, 0, 0},
        {"6: at y 256 inside", 6, -1, 2240, 240, 2300, 256, 0, 152, {2560, 2560}, 228, {}, 0, 0},
        {"6: at x 2272 outside", 6, -1, 2240, 240, 2272, 300, 0, 0, {}, 0, {}, 0, 119},
        {"6: at y 448 outside", 6, -1, 2240, 240, 2300, 448, 0, 0, {}, 0, {}, 0, 119},
        {"8: first kind from cx 96", 8, 3, 96, 960, 250, 1119, 0, 94, {416, 416}, 1091, {}, 0, 0},
        {"8: second kind from cx 2240", 8, 3, 2240, 960, 2400, 1119, 0, 127, {2560, 2560}, 1091, {}, 0, 0},
        {"8: second kind up to cx 3824", 8, 3, 3824, 960, 3900, 1119, 0, 127, {4144, 4144}, 1091, {}, 0, 0},
        {"8: nothing beyond 3824", 8, 3, 3825, 960, 3900, 1119, 0, 0, {}, 0, {}, 0, 119},
        {"8: nothing below cx 96", 8, 3, 95, 960, 250, 1119, 0, 0, {}, 0, {}, 0, 119},
        {"8: nothing outside the chase", 8, 4, 1000, 960, 1100, 1119, 0, 0, {}, 0, {}, 0, 119},
        {"9: a pair in the shaft", 9, -1, 0, 400, 100, 273, 0, kFlyer, {96, 224}, 400, {96, 224}, 640, 0},
        {"9: a pair every 120 counted steps, not one sooner", 9, -1, 0, 400, 100, 273, 0, 0, {}, 0, {}, 0, 119, 118},
        {"9: not above y 272", 9, -1, 0, 200, 100, 272, 0, 0, {}, 0, {}, 0, 119},
        {"9: not off the left edge", 9, -1, 1, 400, 100, 500, 0, 0, {}, 0, {}, 0, 119},
    };
    StageRoom room(5);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        room.Enter(k.stage, 0);
        Kill(kEnemy);
        const Code c = StageRoom::Ctl();
        c[v_step] = k.step;
        c[v_step_time] = k.timeBefore;
        c[v_ai] = k.ai;
        StageRoom::HoldCam(k.camX, k.camY);
        room.MakeBody(k.px, k.py);
        const int before = Sent();
        room.Run(1);
        EXPECT_EQ(c[v_step_time].real(), k.timeAfter);
        const size_t n = k.object == 0 ? 0 : k.object == kFlyer ? 2 : 1;
        ASSERT_EQ(Sent() - before, static_cast<int>(n));
        if (n == 0) continue;
        const auto all = All(k.object);
        ASSERT_GE(all.size(), n);
        for (size_t i = 0; i < n; ++i) {
            const Code::Target e = kCode.at(all[all.size() - n + i]);
            const double* xs = i == 0 ? k.firstX : k.secondX;
            EXPECT_GE(e[v_xstart].real(), xs[0]);
            EXPECT_LE(e[v_xstart].real(), xs[1]);
            EXPECT_EQ(e[v_ystart].real(), i == 0 ? k.firstY : k.secondY);
        }
        if (k.stage == 5) {
            EXPECT_EQ(c[v_ai].real(), 1 - k.ai);
        }
    }
}

// Stage 6's enemy waits while one is about, and stage 8's two kinds share one count that the
// camera's passing 2240 does not reset.
TEST(LateStages, SpawnersCountOnlyWhileTheyMaySend)
{
    StageRoom room(6);
    const Code c = StageRoom::Ctl();
    StageRoom::HoldCam(2240, 240);
    room.MakeBody(2300, 300);
    const Value first = StageRoom::Create(2500, 272, 152);
    room.Run(100);
    EXPECT_EQ(c[v_step_time].real(), 0) << "one about";
    ScriptRoom::Builtin("instance_destroy", {first});
    room.Run(59);
    EXPECT_EQ(GameHarness::Count(152), 0);
    room.Run(1);
    EXPECT_EQ(GameHarness::Count(152), 1);

    room.Enter(8, 1);
    const Code s = StageRoom::Ctl();
    s[v_step] = 3;
    StageRoom::HoldCam(2000, 960);
    room.MakeBody(2100, 1119);
    Kill(kEnemy);
    room.Run(30);
    EXPECT_EQ(s[v_step_time].real(), 30);
    StageRoom::HoldCam(2240, 960);
    room.Run(29);
    EXPECT_EQ(GameHarness::Count(127), 0);
    room.Run(1);
    EXPECT_EQ(GameHarness::Count(127), 1);
    EXPECT_EQ(GameHarness::Count(94), 0);
}

// An arena: a living player dropping in is taken over (every character) and the top limit freezes
// at the camera; the first step the glide settles, the section is cleaned and the mid-boss comes
// with an empty bar 136 wide, its filling sound looping. Settled at the entry, it comes the very
// next step.
TEST(LateStages, AnArenaBringsItsMidBossOnceTheCameraHasSettled)
{
    struct Case {
        int entryStep;
        double camX, camY, maxY, py;
        int32_t boss;
        double bossX, bossY;
    };
    const Case cases[] = {{1, 960, 100, 240, 305, 41, 1042, 432}, {7, 1600, 600, 720, 785, 38, 1680, 912}};
    StageRoom room(7);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.boss);
        room.Enter(7, 0);
        const Code c = StageRoom::Ctl();
        c[v_step] = k.entryStep;
        StageRoom::SetCamLimits({k.camX, k.camX, 0, k.maxY});
        StageRoom::SetCam(k.camX, k.camY);
        const Value one = room.MakeBody(k.camX + 80, k.py);
        const Value two = room.MakeBody(k.camX + 120, k.py - 200);
        const Value met = StageRoom::Create(k.camX + 200, k.maxY + 100, kEnemy);
        kCode.at(met)[v_met] = 1;
        const Value shot = StageRoom::Create(k.camX + 200, k.maxY + 50, kEnemyShot);
        room.Run(1);
        ASSERT_EQ(Step(), k.entryStep + 1);
        EXPECT_EQ(c[v_min_y].real(), k.camY);
        EXPECT_EQ(kCode.at(one)[v_auto].real(), 1);
        EXPECT_EQ(kCode.at(two)[v_auto].real(), 1);
        const int settle = room.RunUntil([] { return Step() != 2 && Step() != 8; }, 100);
        EXPECT_GT(settle, 1);
        EXPECT_EQ(Step(), k.entryStep + 2);
        EXPECT_EQ(c[v_min_y].real(), k.maxY);
        EXPECT_FALSE(Exists(met)) << "cleaned";
        EXPECT_FALSE(Exists(shot));
        ASSERT_EQ(GameHarness::Count(k.boss), 1);
        const Code::Target b = kCode.at(c[v_boss]);
        EXPECT_EQ(b[v_object_index].real(), k.boss);
        EXPECT_EQ(b[v_xstart].real(), k.bossX);
        EXPECT_EQ(b[v_ystart].real(), k.bossY);
        EXPECT_EQ(c[v_boss_hp].real(), 0);
        EXPECT_EQ(c[v_bar_w].real(), 136);
        EXPECT_EQ(c[v_alarm][1].real(), 2);
        EXPECT_TRUE(Playing(kFillSound));

        // Settled already at the entry: the boss on the next step.
        ScriptRoom::Builtin("instance_destroy", {c[v_boss].get()});
        c[v_alarm][1] = -1;
        c[v_step] = k.entryStep;
        StageRoom::SetCamLimits({k.camX, k.camX, 0, k.maxY});
        StageRoom::SetCam(k.camX, k.maxY - 0.5);
        room.Run(1);
        EXPECT_EQ(Step(), k.entryStep + 1);
        room.Run(1);
        EXPECT_EQ(Step(), k.entryStep + 2);
        EXPECT_EQ(GameHarness::Count(k.boss), 1);
    }
}

// The chase: the first step the living player stands at x 320 it is stopped, the sound plays, the
// four pieces come far left of the room and the hold is armed; the controller pushes them 1.2 a
// step, skipping one that has gone, and in the chase only while the active character lives. The
// hold's end gives control back and takes the block away.
TEST(LateStages, TheChaseOfStage8)
{
    StageRoom room(8, 1);
    const Code c = StageRoom::Ctl();
    c[v_step] = 1;
    const Code::Target me = Hero(room, 300, 1119);
    EXPECT_EQ(Step(), 1);
    me[v_x] = 320;
    mvl_Object_o_stage8_Step_0(c.self, c.self);
    EXPECT_EQ(Step(), 2);
    EXPECT_EQ(c[v_min_x].real(), 96);
    EXPECT_EQ(me[v_auto].real(), 1);
    EXPECT_TRUE(Playing(8));
    EXPECT_EQ(c[v_alarm][1].real(), 180);
    const double pieces[4][3] = {{180, -640, 1056}, {78, -632, 1072}, {78, -624, 1088}, {115, -616, 1104}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Code::Target p = kCode.at(c[v_blt][i]);
        EXPECT_EQ(p[v_object_index].real(), pieces[i][0]);
        EXPECT_EQ(p[v_x].real(), pieces[i][1]);
        EXPECT_EQ(p[v_y].real(), pieces[i][2]);
    }

    // The pushes, over stand-ins of which one has gone.
    Value a = StageRoom::Create(100, 1000, kPlat), b = StageRoom::Create(120, 1000, kPlat), gone = StageRoom::Create(140, 1000, kPlat);
    ScriptRoom::Builtin("instance_destroy", {gone});
    c[v_blt] = Value::Array({a, gone, b, gone});
    room.Run(10);
    EXPECT_NEAR(kCode.at(a)[v_x].real(), 112, 1e-3);
    EXPECT_NEAR(kCode.at(b)[v_x].real(), 132, 1e-3);
    c[v_alarm][1] = 1;
    room.Run(1);
    EXPECT_EQ(Step(), 3);
    EXPECT_EQ(me[v_auto].real(), 0);
    EXPECT_FALSE(Exists(c[v_wall]));
    EXPECT_NEAR(kCode.at(a)[v_x].real(), 113.2, 1e-3) << "the chase pushes too";
    global(v_hp)[0] = 0;
    room.Run(5);
    EXPECT_NEAR(kCode.at(a)[v_x].real(), 113.2, 1e-3) << "they stop once the character has fallen";
    global(v_hp)[0] = 30;
}

// The hub: a door is chosen only by standing on it on the ground within 4 px of its x; one in the
// air chooses on landing; one beside it never.
TEST(LateStages, ADoorIsChosenByStandingOnIt)
{
    struct Case {
        const char* what;
        int door;
        double dx, dy;  // from the door's (x, y)
        bool chosen;
    };
    const Case cases[] = {
        {"4 px right", 0, 4, -1, true},
        {"4 px left", 2, -4, -1, true},
        {"5 px off", 1, 5, -1, false},
        {"landing on it", 5, 0, -40, true},
        {"beside it on the floor", 3, -6, 15, false},
    };
    StageRoom room(9, 3);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        room.Enter(9, 3);
        const Code c = StageRoom::Ctl();
        c[v_step] = 3;
        const Code::Target d = kCode.at(c[v_door][k.door]);
        const Code::Target me = kCode.at(StageRoom::Create(d[v_x].real() + k.dx, d[v_y].real() + k.dy, kX));
        const int n = room.RunUntil([] { return Step() != 3; }, 60);
        if (!k.chosen) {
            EXPECT_EQ(n, 60);
            EXPECT_EQ(c[v_door_index].real(), -1);
            continue;
        }
        EXPECT_EQ(Step(), 4);
        EXPECT_EQ(c[v_door_index].real(), k.door);
        EXPECT_EQ(me[v_anim_event].real(), 2);
        EXPECT_EQ(me[v_auto].real(), 1) << "stopped";
        if (k.dy < -1) {
            EXPECT_GT(n, 1) << "not in the air";
        }
    }
}

// A replay through door 0: the fade, the rematch with o_boss00 at 45 points facing left with a
// 136-wide bar, the hub's pickups gone; its death takes the door away, and the fade back brings the
// character to the hub with three pickups and the five other doors.
TEST(LateStages, ARematchThroughDoor0AndBackToTheHub)
{
    StageRoom room(9, 3);
    const Code c = StageRoom::Ctl();
    c[v_step] = 3;
    const Value pickup = StageRoom::Create(427, 352, kHealthItem);
    const Code::Target me = kCode.at(StageRoom::Create(404, 303, kX));
    ASSERT_LT(room.RunUntil([] { return Step() == 4; }, 60), 60);
    const Value door0 = c[v_door][0];
    EXPECT_EQ(room.RunUntil([] { return Step() != 4; }, 100), 41);
    EXPECT_EQ(Step(), 5);
    EXPECT_EQ(c[v_alpha].real(), 0);
    EXPECT_EQ(StageRoom::CamLimits(), (Limits{640, 640, 240, 240}));
    EXPECT_EQ(StageRoom::CamX(), 640);
    EXPECT_EQ(me[v_x].real(), 720);
    EXPECT_EQ(me[v_y].real(), 431);
    EXPECT_EQ(me[v_image_xscale].real(), 1);
    EXPECT_EQ(me[v_auto].real(), 1);
    const Code::Target b = kCode.at(c[v_boss]);
    EXPECT_EQ(b[v_object_index].real(), 44);
    EXPECT_EQ(b[v_xstart].real(), 880);
    EXPECT_EQ(b[v_ystart].real(), 432);
    EXPECT_EQ(b[v_image_xscale].real(), -1);
    EXPECT_EQ(b[v_hp].real(), 45);
    EXPECT_EQ(c[v_bar_w].real(), 136);
    EXPECT_FALSE(Exists(pickup));
    EXPECT_TRUE(Playing(kFillSound));

    EXPECT_EQ(room.RunUntil([] { return Step() == 6; }, 200), 90) << "the bar fills";
    EXPECT_EQ(me[v_auto].real(), 0);
    const Value shot = StageRoom::Create(b[v_x].real(), b[v_y].real() - 10, kBuster);
    kCode.at(shot)[v_speed] = 0;
    kCode.at(shot)[v_ap] = 100;
    room.Run(1);
    ASSERT_EQ(Step(), 7);
    EXPECT_FALSE(Exists(door0));
    ASSERT_LT(room.RunUntil([] { return Step() == 3; }, 200), 200);
    EXPECT_EQ(StageRoom::CamLimits(), (Limits{320, 320, 240, 240}));
    EXPECT_EQ(StageRoom::CamX(), 320);
    EXPECT_EQ(StageRoom::CamY(), 240);
    EXPECT_EQ(me[v_x].real(), 480);
    EXPECT_EQ(me[v_y].real(), 447);
    EXPECT_EQ(me[v_auto].real(), 0);
    EXPECT_EQ(GameHarness::Count(kDoor), 5);
    const auto items = All(kHealthItem);
    ASSERT_EQ(items.size(), 3u);
    const double at[3][2] = {{427, 352}, {536, 352}, {480, 400}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(kCode.at(items[i])[v_xstart].real(), at[i][0]);
        EXPECT_EQ(kCode.at(items[i])[v_ystart].real(), at[i][1]);
    }
    EXPECT_EQ(GameHarness::Global("born_step").real(), 3);
}

// The fades of stage 9 that move the play: into the hub (a checkpoint), back to a hub without
// doors (the final door and checkpoint 9), and through the final door (music off, sound 37, the
// final entrance in 180 steps); any index of 6 or more is the final door.
TEST(LateStages, TheHubFadesOfStage9)
{
    StageRoom room(9, 1);
    const Code c = StageRoom::Ctl();
    c[v_step] = 2;
    c[v_alpha] = 1.2;
    const Value body = room.MakeBody(2300, 63);
    kCode.at(body)[v_auto] = 1;
    kCode.at(body)[v_anim_event] = 0;
    room.Run(1);
    EXPECT_EQ(Step(), 3);
    EXPECT_EQ(c[v_alpha].real(), 0);
    EXPECT_EQ(StageRoom::CamLimits(), (Limits{320, 320, 240, 240}));
    EXPECT_EQ(kCode.at(body)[v_x].real(), 480);
    EXPECT_EQ(kCode.at(body)[v_auto].real(), 0);
    EXPECT_EQ(GameHarness::Global("born_step").real(), 3);

    Kill(kDoor);
    c[v_step] = 8;
    c[v_alpha] = 1.2;
    room.Run(1);
    EXPECT_EQ(Step(), 9);
    ASSERT_EQ(GameHarness::Count(kDoor), 1);
    EXPECT_EQ(kCode.at(c[v_door][6])[v_x].real(), 480);
    EXPECT_EQ(kCode.at(c[v_door][6])[v_y].real(), 352);
    EXPECT_EQ(kCode.at(c[v_door][6])[v_index].real(), 6);
    EXPECT_EQ(GameHarness::Global("born_step").real(), 9);
    EXPECT_EQ(GameHarness::Count(kHealthItem), 3);

    for (double index : {6.0, 7.0}) {
        SCOPED_TRACE(index);
        c[v_step] = 4;
        c[v_alpha] = 1.2;
        c[v_door_index] = index;
        room.Run(1);
        EXPECT_EQ(Step(), 10);
        EXPECT_EQ(StageRoom::CamLimits(), (Limits{960, 960, 240, 240}));
        EXPECT_EQ(kCode.at(body)[v_x].real(), 1024);
        EXPECT_EQ(kCode.at(body)[v_y].real(), 431);
        EXPECT_TRUE(Playing(37));
        EXPECT_EQ(c[v_alarm][1].real(), 180);
        c[v_alarm][1] = -1;
        room.Run(2);
        EXPECT_FALSE(Playing(58)) << "the music stopped";
    }
}

// Out of the corridor into the hub: the living player past x 2192 above y 64 is stopped and the
// section cleaned; 41 steps of fade later it stands in the hub, a checkpoint.
TEST(LateStages, Stage9LeavesTheCorridorForTheHub)
{
    StageRoom room(9, 1);
    const Code c = StageRoom::Ctl();
    c[v_step] = 1;
    const Value met = StageRoom::Create(2400, 40, kEnemy);
    kCode.at(met)[v_met] = 1;
    StageRoom::HoldCam(2240, 0);
    const Code::Target me = kCode.at(StageRoom::Create(2300, 63, kX));
    room.Run(1);
    EXPECT_EQ(Step(), 2);
    EXPECT_EQ(me[v_auto].real(), 1);
    EXPECT_FALSE(Exists(met));
    EXPECT_EQ(room.RunUntil([] { return Step() != 2; }, 100), 41);
    EXPECT_EQ(Step(), 3);
    EXPECT_EQ(me[v_x].real(), 480);
    EXPECT_EQ(me[v_y].real(), 447);
    EXPECT_EQ(me[v_auto].real(), 0);
    EXPECT_EQ(GameHarness::Global("born_step").real(), 3);
}

// Each stage's last fade lasts 41 steps: stages 5 to 8 mark themselves won and go to the stage
// select; stage 9 goes to the ending room and leaves `clear` alone.
TEST(LateStages, TheLastFadeOfEachStage)
{
    struct Case {
        int stage, step;
        int32_t room;
    };
    const Case cases[] = {{5, 14, kSelectRoom}, {6, 13, kSelectRoom}, {7, 21, kSelectRoom}, {8, 11, kSelectRoom}, {9, 18, 16}};
    StageRoom room(5);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stage);
        global(v_clear) = Value::Array({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        room.Enter(k.stage, 0);
        StageRoom::Ctl()[v_step] = k.step;
        room.Run(40);
        EXPECT_EQ(GameHarness::CurrentRoom(), kFirstStageRoom + k.stage);
        room.Run(1);
        EXPECT_EQ(GameHarness::CurrentRoom(), k.room);
        for (int s = 0; s < 9; ++s) EXPECT_EQ(GameHarness::Global("clear")[s].real(), s == k.stage && k.stage < 9 ? 1 : 0) << s;
    }
}

}  // namespace late_stages_test
