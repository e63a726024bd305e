// The stage 0 controller in its room: the checkpoint rows, the section rows (edge, climb, drop, the
// glides, the boss bar and the fade), and the stage played from its last checkpoint through the
// boss gate and the fight to the stage-select room; a death restarts at the last checkpoint.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/stage_room.h"

namespace stage0_test {

using game::Code;
using game::Value;
using namespace game;
using namespace stage_room;

constexpr int32_t kX = 97, kBoss = 44, kGate = 87, kEnemy = 24, kBuster = 116, kXBorn = 142;
constexpr int32_t kD = 68;
constexpr double kMusic = 22;

const Code kCode(nullptr, nullptr);
const Text kDie{"die"};

// Each checkpoint gives its spawn point, its limits and the camera at the section's corner; the
// last one also stands the first boss gate closed at the section's left edge.
TEST(Stage0, EachCheckpointStartsItsSection)
{
    struct Case {
        double born, x, y;
        Limits limits;
    };
    const Case cases[] = {
        {0, 128, 2111, {0, 960, 1920, 2160 - 240}},
        {2, 1032, 1167, {960, 1600, 960, 960}},
        {4, 1672, 207, {1600, 2240, 0, 0}},
        {7, 2960, 879, {2880, 3520, 720, 720}},
    };
    StageRoom room(0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.born);
        room.Enter(0, k.born);
        const Code c = StageRoom::Ctl();
        EXPECT_EQ(c[v_born_x].real(), k.x);
        EXPECT_EQ(c[v_born_y].real(), k.y);
        EXPECT_EQ(StageRoom::CamLimits(), k.limits);
        EXPECT_EQ(StageRoom::CamX(), k.limits.minX);
        EXPECT_EQ(StageRoom::CamY(), k.limits.minY);
        EXPECT_TRUE(Playing(kMusic));
        const int closed = GameHarness::Count(kGate) - 2;  // the room places the corridor's two
        EXPECT_EQ(closed, k.born == 7 ? 1 : 0);
        if (k.born == 7) {
            const Code::Target g = kCode.at(ScriptRoom::Builtin("instance_find", {kGate, 2}));
            EXPECT_EQ(g[v_x].real(), 2880);
            EXPECT_EQ(g[v_y].real(), 816);
            EXPECT_EQ(g[v_step].real(), 5);
            EXPECT_EQ(g[v_image_yscale].real(), 16);
        }
    }
}

// One step of a section row from a state the case sets: the camera's corner, the limits, and a
// body of the player's family at y (or none).
TEST(Stage0, SectionRowsMoveTheLimitsAsThePlayerAdvances)
{
    struct Case {
        const char* what;
        int step;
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
        {"edge: not yet", 0, 959, 1920, {0, 960, 1920, 1920}, none, true, 0, {0, 960, 1920, 1920}, -1},
        {"edge: at max_x, the way back locked", 0, 960, 1920, {0, 960, 1920, 1920}, none, true, 1, {960, 960, 960, 1920}, -1},
        {"climb above 1168", 1, 960, 1500, {960, 960, 960, 1920}, 1167, true, 2, {960, 1600, 960, 1500}, 2},
        {"climb: still below", 1, 960, 1500, {960, 960, 960, 1920}, 1169, true, 1, {960, 960, 960, 1920}, -1},
        {"climb: no living player", 1, 960, 1500, {960, 960, 960, 1920}, 1000, false, 1, {960, 960, 960, 1920}, -1},
        {"climb: no player", 1, 960, 1500, {960, 960, 960, 1920}, none, true, 1, {960, 960, 960, 1920}, -1},
        {"glide up a fifth", 2, 960, 1500, {960, 1600, 960, 1500}, none, true, 2, {960, 1600, 960, 1392}, -1},
        {"glide up: within a pixel it lands", 2, 960, 960, {960, 1600, 960, 960.75}, none, true, 2, {960, 1600, 960, 960}, -1},
        {"glide, then the edge", 2, 1600, 960, {960, 1600, 960, 960}, none, true, 3, {1600, 1600, 0, 960}, -1},
        {"edge into the drop", 4, 2240, 0, {1600, 2240, 0, 0}, none, true, 5, {2240, 2240, 0, 720}, -1},
        {"drop below 784", 5, 2240, 500, {2240, 2240, 0, 720}, 785, true, 6, {2240, 2560, 500, 720}, -1},
        {"drop: no living player", 5, 2240, 500, {2240, 2240, 0, 720}, 900, false, 5, {2240, 2240, 0, 720}, -1},
        {"glide down a fifth", 6, 2240, 500, {2240, 2560, 500, 720}, none, true, 6, {2240, 2560, 544, 720}, -1},
    };
    StageRoom room(0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        kCode.with(kPlayer, [](Code& p) { p.call(fn_instance_destroy); });
        global(v_born_step) = 0;
        global(v_hp)[0] = k.alive ? 30 : 0;
        const Code c = StageRoom::Ctl();
        c[v_step] = k.step;
        StageRoom::SetCamLimits(k.before);
        StageRoom::SetCam(k.camX, k.camY);
        Value body;
        if (!std::isnan(k.py)) {
            body = ScriptRoom::Builtin("instance_create_depth", {50, k.py, 0, room.body});
        }
        Value met;
        if (k.step == 1) {
            met = StageRoom::Create(1100, 1100, kEnemy);
            kCode.at(met)[v_met] = 1;
        }
        room.Run(1);
        EXPECT_EQ(c[v_step].real(), k.wantStep);
        EXPECT_EQ(StageRoom::CamLimits(), k.after);
        EXPECT_EQ(GameHarness::Global("born_step").real(), k.wantBorn < 0 ? 0 : k.wantBorn);
        if (k.step == 1) {
            EXPECT_EQ(ScriptRoom::Builtin("instance_exists", {met}).truthy(), k.wantStep == 1) << "the section is cleaned";
            if (ScriptRoom::Builtin("instance_exists", {met}).truthy()) ScriptRoom::Builtin("instance_destroy", {met});
        }
    }
    global(v_hp)[0] = 30;
}

// The floor of the second section is walkable from its left wall to its right one: its ground top
// runs on under the foot of the second shaft (a gap there dropped a walking player to its death).
TEST(Stage0, TheSecondSectionsFloorRunsUnbrokenUnderTheSecondShaft)
{
    constexpr int32_t kGround = 185;
    StageRoom room(0);
    for (double x = 960; x < 1920; x += 4)
        EXPECT_GE(ScriptRoom::Builtin("collision_point", {x, 1168, kGround, false, true}).real(), 0) << "no ground top at x " << x;
}

// The fade: 0.03 a step; after 40 steps it is 1.2, not above; the 41st wins the stage.
TEST(Stage0, TheFadeRowWinsTheStageAfter41Steps)
{
    StageRoom room(0);
    StageRoom::Ctl()[v_step] = 14;
    room.Run(40);
    EXPECT_EQ(GameHarness::CurrentRoom(), kFirstStageRoom);
    EXPECT_NEAR(StageRoom::Ctl()[v_alpha].real(), 1.2, 1e-9);
    EXPECT_EQ(GameHarness::Global("clear")[0].real(), 0);
    room.Run(1);
    EXPECT_EQ(GameHarness::CurrentRoom(), kSelectRoom);
    EXPECT_EQ(GameHarness::Global("clear")[0].real(), 1);
}

// From checkpoint 7: the character arrives, walks right to the boss gate, is walked through, waits
// out the warning and the bar, shoots the boss down and leaves; the stage is won.
TEST(Stage0, FromTheLastCheckpointThroughTheBossToTheStageSelect)
{
    StageRoom room(0, 7, {}, true);
    kCode.with(kEnemy, [](Code& e) { e.call(fn_instance_destroy); });  // the corridor's crawlers
    const Code c = StageRoom::Ctl();
    ASSERT_LT(room.RunUntil([] { return GameHarness::Count(kX) > 0; }, 300), 300);
    EXPECT_EQ(c[v_step].real(), 7);
    room.KeyDown(room.Frame() + 1, kD);
    ASSERT_LT(room.RunUntil([&] { return c[v_step].real() == 8; }, 900), 900) << "through the gate";
    room.KeyUp(room.Frame() + 1, kD);
    EXPECT_EQ(c[v_min_x].real(), 3840);
    EXPECT_EQ(c[v_max_x].real(), 3840);
    ASSERT_EQ(room.RunUntil([&] { return c[v_step].real() == 10; }, 400), 240) << "warning and bar";
    const Value boss = c[v_boss];
    const Code::Target b = kCode.at(boss);
    const Value shot = StageRoom::Create(b[v_x].real(), b[v_y].real() - 10, kBuster);
    kCode.at(shot)[v_speed] = 0;
    kCode.at(shot)[v_ap] = 100;
    room.Run(1);
    EXPECT_EQ(c[v_step].real(), 11);
    EXPECT_EQ(c[v_clear].real(), 1);
    // The victory wait, the pose, the teleport-out, and the fade's 41 steps, its first in the
    // alarm's step.
    EXPECT_EQ(room.RunUntil([] { return GameHarness::CurrentRoom() == kSelectRoom; }, 1000), 180 + 360 + 60 + 41 - 1);
    EXPECT_EQ(GameHarness::Global("clear")[0].real(), 1);
}

// A death after checkpoint 4: the game controller restarts the room there with the team's
// gauges full again.
TEST(Stage0, ADeathRestartsAtTheLastCheckpointWithTheGaugesRestored)
{
    StageRoom room(0, 4, {}, true);
    ASSERT_LT(room.RunUntil([] { return GameHarness::Count(kX) > 0; }, 300), 300);
    global(v_mp)[0] = 10;
    global(v_hp)[1] = 12;
    kCode.with(kX, [](Code& p) {
        if (p.invoke(p[v_get_hurt], 100).truthy()) p.run(mvl_Script_anim_switch, kDie);
    });
    EXPECT_EQ(GameHarness::Global("hp")[0].real(), 0);
    ASSERT_LT(room.RunUntil([] { return StageRoom::Ctl()[v_step].real() == -1; }, 400), 400) << "the room restarted";
    EXPECT_EQ(GameHarness::Global("hp")[0].real(), 30);
    EXPECT_EQ(GameHarness::Global("hp")[1].real(), 30);
    EXPECT_EQ(GameHarness::Global("mp")[0].real(), 70);
    const Code c = StageRoom::Ctl();
    EXPECT_EQ(c[v_born_x].real(), 1672);
    EXPECT_EQ(StageRoom::CamX(), 1600);
    EXPECT_EQ(StageRoom::CamY(), 0);
    EXPECT_LE(room.RunUntil([&] { return c[v_step].real() == 4; }, 100), 71);
}

}  // namespace stage0_test
