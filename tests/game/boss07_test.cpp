// o_boss07, the first arena boss of stage 7: its wait and start, the walk that turns at solids and
// ends in the volley and the jump in turn, the rising and falling fans, a jump cut short by its
// landing or stopped by a wall, and its death in its arena, which opens the way on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/boss_room.h"
#include "support/stage_room.h"

namespace boss07_test {

using game::Code;
using game::Value;
using namespace game;
using namespace boss_room;

constexpr int32_t kBoss = 41, kShot = 81;

// The shots that left at each step of a case: the step, their direction and their first place.
struct Fans {
    struct Shot {
        int step;
        double dir, x, y;
    };
    std::vector<Shot> shots;
    NewOnes fresh{kShot};
    void Take(int step)
    {
        for (const Code::Target& s : fresh.Take()) shots.push_back({step, s[v_direction].real(), s[v_xstart].real(), s[v_ystart].real()});
    }
    std::vector<int> Steps() const
    {
        std::vector<int> out;
        for (const Shot& s : shots) out.push_back(s.step);
        return out;
    }
    std::vector<double> Dirs() const
    {
        std::vector<double> out;
        for (const Shot& s : shots) out.push_back(s.dir);
        return out;
    }
};

Arena Walled() { return Arena{.left = 32, .right = 608}; }

// A boss made at x on the floor and started, its walk cut short into the jump.
Code::Target Jumping(BossRoom& room, double x)
{
    const Value boss = BossRoom::Make(kBoss, x, 200);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    b[v_ai] = 1;
    b[v_act_time] = 1;
    room.Run(1);
    EXPECT_EQ(Anim(b), "jump");
    return b;
}

// Runs until the boss leaves `state`, logging the shots; the steps of the state, counting the one
// that switched to it (its frame timer ran in it) as the first.
int RunOut(BossRoom& room, const Code::Target& b, const std::string& state, Fans& fans, int limit = 300)
{
    int n = 1;
    while (Anim(b) == state && n < limit) {
        room.Run(1);
        fans.Take(++n);
    }
    return n;
}

// Waiting it is drawn, harmless and unhittable; `work` arms it (ap 4), makes it hittable and walks
// it right at 1.6 px per step for 90 to 150 steps, whatever side the player is on; a solid turns
// it and its facing at once while its walking time runs on.
TEST(Boss07, ItWaitsThenWalksAndTurnsAtSolids)
{
    BossRoom room(100, Walled());
    const Value boss = BossRoom::Make(kBoss, 560, 200);
    const Code::Target b = kCode.at(boss);
    EXPECT_EQ(Anim(b), "wait");
    EXPECT_EQ(b[v_hp].real(), 45);
    EXPECT_EQ(b[v_ap].real(), 0);
    EXPECT_EQ(b[v_miss].real(), 1);
    EXPECT_TRUE(b[v_visible].get().truthy());
    BossRoom::ShotAt(560, 190, 5);
    room.Run(1);
    EXPECT_EQ(b[v_hp].real(), 45) << "a shot passes the waiting boss";

    BossRoom::Work(boss);
    EXPECT_EQ(Anim(b), "walk");
    EXPECT_EQ(b[v_ap].real(), 4);
    EXPECT_EQ(b[v_miss].real(), 0);
    EXPECT_EQ(b[v_xd].real(), 1);
    EXPECT_EQ(b[v_image_xscale].real(), 1) << "toward the wall, away from the player";
    const double walk = b[v_act_time].real();
    EXPECT_GE(walk, 90);
    EXPECT_LT(walk, 150);
    room.Run(10);
    EXPECT_NEAR(b[v_x].real(), 576, 1e-3);
    int n = 10;
    while (b[v_xd].real() > 0 && n < 60) room.Run(1), ++n;
    EXPECT_EQ(b[v_x].real(), 608 - 6) << "flush against the wall";
    EXPECT_EQ(b[v_image_xscale].real(), -1);
    room.Run(5);
    EXPECT_NEAR(b[v_x].real(), 602 - 5 * 1.6, 1e-3);
    EXPECT_NEAR(b[v_act_time].real(), walk - n - 5, 1e-3);
    EXPECT_EQ(Anim(b), "walk");

    // Every walk draws its length anew.
    std::vector<double> lengths;
    for (int i = 0; i < 8; ++i) {
        Self(boss).run(mvl_Script_anim_switch, Text{"wait"});
        Self(boss).run(mvl_Script_anim_switch, Text{"walk"});
        lengths.push_back(b[v_act_time].real());
        EXPECT_GE(lengths.back(), 90);
        EXPECT_LT(lengths.back(), 150);
    }
    EXPECT_NE(lengths.front(), lengths.back());
}

// The walks end in the standing volley and the jump in turn, the volley first. The volley faces
// the player once and fires two rising fans, 16 and 30 steps in, from 7 px ahead and 8 above; the
// jump (2 or 3 px per step along the walking side, 5.5 up) fires two falling fans 14 and 26 steps
// in from 6 px ahead and 9 above, facing the player at 10 and 22; each ends in a walk.
TEST(Boss07, ItsWalksEndInRisingAndFallingFansInTurn)
{
    struct Case {
        double px;
        std::vector<double> rising, falling;
    };
    const Case cases[] = {
        {280, {0, 20, 40, 0, 20, 40}, {0, 335, 310, 0, 335, 310}},
        {40, {180, 160, 140, 180, 160, 140}, {180, 205, 230, 180, 205, 230}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.px);
        BossRoom room(k.px, Walled());
        const Value boss = BossRoom::Make(kBoss, 150, 200);
        const Code::Target b = kCode.at(boss);
        BossRoom::Work(boss);
        const double xs = k.px > 150 ? 1 : -1;

        b[v_act_time] = 1;
        room.Run(1);
        ASSERT_EQ(Anim(b), "shot");
        EXPECT_EQ(b[v_ai].real(), 1);
        EXPECT_EQ(b[v_image_xscale].real(), xs) << "it faces the player";
        const double x = b[v_x].real(), y = b[v_y].real();
        Fans volley;
        const int standing = RunOut(room, b, "shot", volley);
        EXPECT_EQ(standing, 44);
        EXPECT_EQ(Anim(b), "walk");
        EXPECT_EQ(volley.Steps(), (std::vector<int>{16, 16, 16, 30, 30, 30}));
        EXPECT_EQ(volley.Dirs(), k.rising);
        for (const Fans::Shot& s : volley.shots) {
            EXPECT_EQ(s.x, x + 7 * xs);
            EXPECT_EQ(s.y, y - 8);
        }
        EXPECT_EQ(b[v_x].real(), x) << "it stood";

        b[v_act_time] = 1;
        room.Run(1);
        ASSERT_EQ(Anim(b), "jump");
        EXPECT_EQ(b[v_ai].real(), 0);
        const double across = b[v_xspd].real();
        EXPECT_TRUE(across == 2 || across == 3) << across;
        EXPECT_EQ(b[v_yspd].real(), -5.5);
        Fans air;
        air.fresh.Take();  // the volley's shots
        int n = 1;
        while (Anim(b) == "jump" && n < 200) {
            room.Run(1);
            air.Take(++n);
            // It faces along its walk until the turn to the player 10 steps in.
            if (n < 10) {
                EXPECT_EQ(b[v_image_xscale].real(), 1) << n;
            }
            if (n == 10) {
                EXPECT_EQ(b[v_image_xscale].real(), xs);
            }
            if (n == 14 || n == 26) {
                ASSERT_EQ(air.shots.size(), n == 14 ? 3u : 6u);
                for (size_t i = air.shots.size() - 3; i < air.shots.size(); ++i) {
                    EXPECT_NEAR(air.shots[i].x, b[v_x].real() + 6 * xs, 1e-3);
                    EXPECT_NEAR(air.shots[i].y, b[v_y].real() - 9, 1e-3);
                }
            }
        }
        EXPECT_EQ(Anim(b), "walk") << "landed";
        EXPECT_EQ(b[v_y].real(), 199);
        EXPECT_GT(n, 26);
        EXPECT_EQ(air.Steps(), (std::vector<int>{14, 14, 14, 26, 26, 26}));
        EXPECT_EQ(air.Dirs(), k.falling);
    }
}

// A landing cuts the jump short: one that comes between its fans leaves the second unfired. A wall
// stops the jump across without turning it, so the next walk goes on toward that wall and turns
// at its first step against it.
TEST(Boss07, ALandingCutsTheJumpShortAndAWallStopsIt)
{
    {
        BossRoom room(280, Walled());
        const Code::Target b = Jumping(room, 150);
        Fans air;
        for (int n = 2; n <= 15; ++n) {
            room.Run(1);
            air.Take(n);
        }
        b[v_y] = 198;  // just above the floor, falling
        b[v_yspd] = 1;
        room.Run(1);
        air.Take(16);
        EXPECT_EQ(Anim(b), "walk");
        room.Run(20);
        air.Take(99);
        EXPECT_EQ(air.Steps(), (std::vector<int>{14, 14, 14}));
    }
    {
        BossRoom room(100, Walled());
        const Code::Target b = Jumping(room, 590);
        EXPECT_GT(b[v_xspd].real(), 0);
        room.Run(10);
        EXPECT_EQ(b[v_x].real(), 602) << "stopped at the wall";
        EXPECT_EQ(b[v_xd].real(), 1) << "not turned";
        Fans none;
        RunOut(room, b, "jump", none);
        ASSERT_EQ(Anim(b), "walk");
        EXPECT_EQ(b[v_image_xscale].real(), 1) << "the walk goes on toward the wall";
        room.Run(1);
        EXPECT_EQ(b[v_xd].real(), -1) << "and turns at its first step";
        EXPECT_EQ(b[v_image_xscale].real(), -1);
    }
}

// In stage 7's first arena (and the second's boss, o_boss08, the same way): the killing hit hides
// the boss in its step and runs the controller's mid-boss row (the camera may go lower, the arena's
// floor goes, the stage is not won); the rings follow 16 px above it, and it goes with the second.
TEST(Boss07, ItsDeathInItsArenaOpensTheWayOn)
{
    struct Case {
        int32_t object;
        double x, y;
        int state, next;
        double maxY;
        int plat;
    };
    const Case cases[] = {{41, 1042, 432, 4, 5, 480, 0}, {38, 1680, 912, 10, 11, 960, 1}};
    constexpr int32_t kPlat = 12, kSpark = 131;
    stage_room::StageRoom room(7);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.object);
        const Code c = stage_room::StageRoom::Ctl();
        const Value floors[] = {stage_room::StageRoom::Create(k.x - 80, k.y, kPlat), stage_room::StageRoom::Create(k.x + 80, k.y, kPlat)};
        c[v_plat] = Value::Array({floors[0], floors[1]});
        c[v_step] = k.state;
        stage_room::StageRoom::HoldCam(k.x - 82, k.y - 192);
        const Value boss = stage_room::StageRoom::Create(k.x, k.y, k.object);
        const Code::Target b = kCode.at(boss);
        // As the section script brings it in: its bar fills to its own 45, then `work`.
        c[v_boss] = boss;
        c[v_step] = k.state - 1;
        c[v_boss_hp] = 0;
        c[v_bar_w] = 45 * 3 + 1;
        c[v_alarm][1] = 2;
        int n = 0;
        while (c[v_step].real() != k.state && n < 200) room.Run(1), ++n;
        EXPECT_EQ(n, 90);
        EXPECT_EQ(c[v_boss_hp].real(), 45);
        EXPECT_EQ(Anim(b), k.object == 41 ? "walk" : "shot") << "work() started it";
        EXPECT_EQ(b[v_ap].real(), 4);
        room.Run(1);
        BossRoom::ShotAt(b[v_x].real(), b[v_y].real() - 10, 99);
        room.Run(1);
        EXPECT_EQ(b[v_hp].real(), 0);
        EXPECT_EQ(Anim(b), "die");
        EXPECT_FALSE(b[v_visible].get().truthy());
        EXPECT_EQ(c[v_step].real(), k.next);
        EXPECT_EQ(c[v_max_y].real(), k.maxY);
        EXPECT_FALSE(ScriptRoom::Builtin("instance_exists", {floors[k.plat]}).truthy());
        EXPECT_TRUE(ScriptRoom::Builtin("instance_exists", {floors[1 - k.plat]}).truthy());
        EXPECT_EQ(c[v_clear].real(), 0) << "the stage goes on";
        const double x = b[v_x].real(), y = b[v_y].real();
        NewOnes sparks(kSpark);
        room.Run(1);
        const auto first = sparks.Take();
        ASSERT_EQ(first.size(), 8u);
        EXPECT_EQ(first[0][v_xstart].real(), x);
        EXPECT_EQ(first[0][v_ystart].real(), y - 16);
        room.Run(20);
        EXPECT_EQ(sparks.Take().size(), 8u);
        EXPECT_FALSE(ScriptRoom::Builtin("instance_exists", {boss}).truthy());
        ScriptRoom::Builtin("instance_destroy", {kSpark});
    }
}

}  // namespace boss07_test
