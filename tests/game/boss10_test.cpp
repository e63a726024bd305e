// o_boss10, the boss of stage 8: its wait, its entry at one of three points and its clockwise
// circling of the box with its shield, its aimed shots, its count of damage with the speed-ups and
// spawns, and its fight and death through stage 8's controller.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "support/boss_room.h"
#include "support/stage_room.h"

namespace boss10_test {

using game::Code;
using game::Value;
using namespace game;
using namespace boss_room;

constexpr int32_t kBoss = 62, kShield = 65, kShot = 64, kSpawn = 118;
constexpr double kCamX = 100, kCamY = 40;

Arena View() { return Arena{.camX = kCamX, .camY = kCamY}; }

struct Entry {
    double x, y, xspd, yspd;
};
// The entry points 1, 2 and 3 with the camera at (100, 40).
const Entry kEntries[] = {{kCamX + 160, kCamY, 0, 1}, {kCamX - 16, kCamY + 112, 1, 0}, {kCamX + 336, kCamY + 112, -1, 0}};

int PointOf(const Code::Target& b)
{
    for (int i = 0; i < 3; ++i)
        if (b[v_x].real() == kEntries[i].x && b[v_y].real() == kEntries[i].y) return i + 1;
    return 0;
}

// A boss given its box and started, entered at `point`: the seeds that bring the other points
// take theirs away again.
Value StartedAt(int point, double minX, double maxX, double minY, double maxY)
{
    for (int seed = 1; seed < 100; ++seed) {
        ScriptRoom::Builtin("random_set_seed", {seed});
        const Value boss = BossRoom::Make(kBoss, 200, 100);
        const Code::Target b = kCode.at(boss);
        kCode.invoke(b[v_init], minX, maxX, minY, maxY);
        BossRoom::Work(boss);
        if (PointOf(b) == point) return boss;
        BossRoom::Remove({b[v_shield].get(), boss});
    }
    ADD_FAILURE() << "no seed brings point " << point;
    return Value();
}

// Made, it stands where it was made, hidden, unhittable and still, with 50 health, `ap` 5, speed 1
// and nothing counted; `init` keeps its box. `work` shows it and makes it hittable at one of the
// three entry points (each comes up), heading as that point says, with a shield of its `ap` on it.
TEST(Boss10, ItWaitsHiddenThenEntersAtOneOfThreePoints)
{
    BossRoom room(60, View());
    bool seen[4] = {};
    for (int seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        ScriptRoom::Builtin("random_set_seed", {seed});
        const Value boss = BossRoom::Make(kBoss, 200, 100);
        const Code::Target b = kCode.at(boss);
        EXPECT_EQ(b[v_y].real(), 100);
        EXPECT_EQ(b[v_hp].real(), 50);
        EXPECT_EQ(b[v_ap].real(), 5);
        EXPECT_EQ(b[v_spd].real(), 1);
        EXPECT_EQ(b[v_oldhp].real(), 50);
        EXPECT_EQ(b[v_mp].real(), 0);
        EXPECT_FALSE(b[v_visible].get().truthy());
        EXPECT_EQ(b[v_miss].real(), 1);
        kCode.invoke(b[v_init], 150, 250, 60, 120);
        EXPECT_EQ(b[v_min_x].real(), 150);
        EXPECT_EQ(b[v_max_x].real(), 250);
        EXPECT_EQ(b[v_min_y].real(), 60);
        EXPECT_EQ(b[v_max_y].real(), 120);
        if (seed == 1) {
            room.Run(3);
            EXPECT_EQ(Anim(b), "wait");
            EXPECT_EQ(b[v_x].real(), 200);
            EXPECT_EQ(b[v_y].real(), 100);
        }
        BossRoom::Work(boss);
        const int point = PointOf(b);
        ASSERT_NE(point, 0) << b[v_x].real() << ", " << b[v_y].real();
        seen[point] = true;
        EXPECT_EQ(b[v_xspd].real(), kEntries[point - 1].xspd);
        EXPECT_EQ(b[v_yspd].real(), kEntries[point - 1].yspd);
        EXPECT_TRUE(b[v_visible].get().truthy());
        EXPECT_EQ(b[v_miss].real(), 0);
        EXPECT_EQ(Anim(b), "fly");
        const Code::Target shield = kCode.at(b[v_shield].get());
        EXPECT_EQ(shield[v_object_index].real(), kShield);
        EXPECT_EQ(shield[v_x].real(), b[v_x].real());
        EXPECT_EQ(shield[v_y].real(), b[v_y].real());
        EXPECT_EQ(shield[v_ap].real(), 5);
        BossRoom::Remove({b[v_shield].get(), boss});
    }
    EXPECT_TRUE(seen[1] && seen[2] && seen[3]);
}

// From its entry it flies straight to the first edge ahead and joins the clockwise circuit: one
// axis a step at its speed, every step that meets an edge ending on it and only turning. Its
// shield sits on it after each step, facing as it does; a speed-up takes effect at the next corner.
TEST(Boss10, ItCirclesItsBoxClockwiseEndingEachSideOnItsCorner)
{
    using Turn = std::tuple<int, double, double>;  // step, x, y
    struct Case {
        const char* name;
        int point;
        double minX, maxX, minY, maxY;
        int steps;
        std::vector<Turn> turns;
    };
    const Case cases[] = {
        {"from the left, round the box",
         2,
         150,
         190.5,
         140,
         170,
         240,
         {{107, 190.5, 152}, {125, 190.5, 170}, {166, 150, 170}, {196, 150, 140}, {237, 190.5, 140}}},
        {"from the top, down first", 1, 200, 280, 20, 60, 125, {{20, 260, 60}, {80, 200, 60}, {120, 200, 20}}},
        {"from the right, up the left edge", 3, 400, 420, 140, 170, 70, {{36, 400, 152}, {48, 400, 140}, {68, 420, 140}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BossRoom room(300, View());
        const Value boss = StartedAt(k.point, k.minX, k.maxX, k.minY, k.maxY);
        const Code::Target b = kCode.at(boss);
        const Code::Target shield = kCode.at(b[v_shield].get());
        std::vector<Turn> turns;
        for (int n = 1; n <= k.steps; ++n) {
            const double xs = b[v_xspd].real(), ys = b[v_yspd].real();
            room.Run(1);
            if (b[v_xspd].real() != xs || b[v_yspd].real() != ys) turns.emplace_back(n, b[v_x].real(), b[v_y].real());
            EXPECT_EQ(shield[v_x].real(), b[v_x].real());
            EXPECT_EQ(shield[v_y].real(), b[v_y].real());
            EXPECT_EQ(shield[v_image_xscale].real(), b[v_image_xscale].real());
        }
        EXPECT_EQ(turns, k.turns);
    }
    // Faster from the next corner on.
    BossRoom room(300, View());
    const Value boss = StartedAt(1, 200, 280, 20, 60);
    const Code::Target b = kCode.at(boss);
    room.Run(10);
    b[v_spd] = 3;
    room.Run(1);
    EXPECT_EQ(b[v_y].real(), kCamY + 11) << "this side at its old speed";
    room.Run(9);
    EXPECT_EQ(b[v_y].real(), 60);
    EXPECT_EQ(b[v_xspd].real(), -3);
    room.Run(1);
    EXPECT_EQ(b[v_x].real(), 257);
}

// In each cycle of 260 steps from `work` it fires at 200, 230 and 260 a shot (`ap` 5) from its
// place at 2.5 px per step toward 12 px above the player, with its facing; a due shot without a
// living player is skipped, and the cycle goes on.
TEST(Boss10, ItFiresThreeAimedShotsEachCycle)
{
    BossRoom room(250, View());
    const Value boss = StartedAt(2, 150, 300, 100, 160);
    const Code::Target b = kCode.at(boss);
    struct Shot {
        int step;
        double x, y, dir, xd;
    };
    std::vector<Shot> shots;
    NewOnes fresh(kShot);
    const Code::Target player = kCode.at(room.Character());
    for (int n = 1; n <= 520; ++n) {
        global(v_hp)[0] = n <= 235 ? 0 : 30;
        room.Run(1);
        for (const Code::Target& s : fresh.Take()) {
            EXPECT_EQ(s[v_ap].real(), 5);
            EXPECT_EQ(s[v_speed].real(), 2.5);
            EXPECT_NEAR(s[v_xstart].real(), b[v_x].real(), 1e-3);
            EXPECT_NEAR(s[v_ystart].real(), b[v_y].real(), 1e-3);
            EXPECT_NEAR(s[v_direction].real(), Direction(b[v_x].real(), b[v_y].real(), player[v_x].real(), player[v_y].real() - 12), 1e-3);
            shots.push_back({n, s[v_xstart].real(), s[v_ystart].real(), s[v_direction].real(), s[v_xd].real()});
            EXPECT_EQ(s[v_xd].real(), b[v_image_xscale].real());
        }
    }
    std::vector<int> steps;
    for (const Shot& s : shots) steps.push_back(s.step);
    EXPECT_EQ(steps, (std::vector<int>{260, 460, 490, 520}));
}

// Each hit that does damage flashes it 5 steps and shields it 15, and counts its damage in `mp`;
// a count of 8 or more gives up 8 for one step of speed and one spawn at its place with its box.
// A hit inside the 15 steps counts nothing; the killing hit releases nothing, and the death takes
// every spawn with its shield.
TEST(Boss10, ItsHurtCountReleasesSpawns)
{
    struct Hit {
        double ap;
        int after;  // steps since the previous hit
    };
    struct Case {
        const char* name;
        double hp, mp;  // before the hits
        std::vector<Hit> hits;
        double hpAfter, mpAfter, spd;
        int spawns;
    };
    const Case cases[] = {
        {"three of 3", 50, 0, {{3, 0}, {3, 16}, {3, 16}}, 41, 1, 2, 1},
        {"one of 16", 50, 0, {{16, 0}}, 34, 8, 2, 1},
        {"one of 16, then one of 1", 50, 0, {{16, 0}, {1, 16}}, 33, 1, 3, 2},
        {"14 steps after", 50, 0, {{3, 0}, {3, 13}}, 47, 3, 1, 0},
        {"the killing hit", 5, 6, {{5, 0}}, 0, 6, 1, 0},
        {"the killing hit after a spawn", 21, 0, {{16, 0}, {5, 16}}, 0, 8, 2, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BossRoom room(60, View());
        const Value boss = StartedAt(2, 150, 250, 60, 120);
        const Code::Target b = kCode.at(boss);
        b[v_xspd] = 0;  // held still where the shots are put
        b[v_x] = 200;
        b[v_hp] = k.hp;
        b[v_oldhp] = k.hp;
        b[v_mp] = k.mp;
        room.Run(1);
        for (const Hit& h : k.hits) {
            room.Run(h.after);
            BossRoom::ShotAt(200, b[v_y].real(), h.ap);
            room.Run(1);
            if (&h == &k.hits.front() && k.hpAfter > 0) {
                EXPECT_EQ(b[v_hurt_time].real(), Time() + 5);
                EXPECT_EQ(b[v_miss_time].real(), Time() + 15);
            }
        }
        EXPECT_EQ(b[v_hp].real(), k.hpAfter);
        EXPECT_EQ(b[v_mp].real(), k.mpAfter);
        EXPECT_EQ(b[v_spd].real(), k.spd);
        EXPECT_EQ(GameHarness::Count(kSpawn), k.spawns);
        kCode.with(kSpawn, [](Code& s) {
            EXPECT_EQ(s[v_min_x].real(), 150);
            EXPECT_EQ(s[v_max_x].real(), 250);
            EXPECT_EQ(s[v_min_y].real(), 60);
            EXPECT_EQ(s[v_max_y].real(), 120);
        });
        if (k.hpAfter == 0) {
            EXPECT_EQ(Anim(b), "die");
            EXPECT_EQ(GameHarness::Count(kShield), 0) << "its shield and its spawns' go with them";
        }
    }
}

// Stage 8's boss room: the door's warning, then the boss made at (4640, 992) with the box
// init(4528, 4752, 1024, 1136) and its own 50 health; once the bar has filled its `work` starts the
// fight. Its death ends the stage (the controller's victory wait) and takes its shield, every
// spawn and their shields in the same step; its rings leave from its origin.
TEST(Boss10, ItsFightAndDeathInStage8)
{
    constexpr int32_t kSpark = 131;
    stage_room::StageRoom room(8);
    const Code c = stage_room::StageRoom::Ctl();
    stage_room::StageRoom::HoldCam(4480, 960);
    const Code::Target hero = kCode.at(ScriptRoom::Builtin("instance_create_depth", {4600, 1119, 0, room.body}));
    hero[v_miss] = 1;
    room.Run(1);
    c[v_step] = 4;
    stage_room::StageRoom::Handoff();
    c[v_alarm][1] = 1;
    room.Run(1);
    ASSERT_EQ(c[v_step].real(), 6) << "the bar fills";
    const Value boss = c[v_boss].get();
    const Code::Target b = kCode.at(boss);
    EXPECT_EQ(b[v_object_index].real(), kBoss);
    EXPECT_EQ(b[v_x].real(), 4640);
    EXPECT_EQ(b[v_y].real(), 992);
    EXPECT_EQ(b[v_min_x].real(), 4528);
    EXPECT_EQ(b[v_max_x].real(), 4752);
    EXPECT_EQ(b[v_min_y].real(), 1024);
    EXPECT_EQ(b[v_max_y].real(), 1136);
    EXPECT_EQ(b[v_hp].real(), 50);
    EXPECT_EQ(c[v_bar_w].real(), 151);
    int n = 0;
    while (c[v_step].real() == 6 && n < 200) room.Run(1), ++n;
    EXPECT_EQ(n, 100);
    EXPECT_EQ(c[v_step].real(), 7) << "the fight";
    EXPECT_EQ(Anim(b), "fly");

    // Two spawns, then the killing hit, on the boss held still in the view.
    b[v_xspd] = 0;
    b[v_yspd] = 0;
    b[v_x] = 4600;
    b[v_y] = 1050;
    room.Run(1);
    for (int i = 0; i < 2; ++i) {
        BossRoom::ShotAt(b[v_x].real(), b[v_y].real(), 16);
        room.Run(16);
    }
    ASSERT_EQ(GameHarness::Count(kSpawn), 2);
    EXPECT_EQ(GameHarness::Count(kShield), 3);
    BossRoom::ShotAt(b[v_x].real(), b[v_y].real(), 99);
    room.Run(1);
    EXPECT_EQ(Anim(b), "die");
    EXPECT_EQ(c[v_step].real(), 8) << "the victory wait";
    EXPECT_EQ(c[v_clear].real(), 1);
    EXPECT_EQ(GameHarness::Count(kSpawn), 0);
    EXPECT_EQ(GameHarness::Count(kShield), 0);
    const double x = b[v_x].real(), y = b[v_y].real();
    NewOnes sparks(kSpark);
    room.Run(1);
    const auto ring = sparks.Take();
    ASSERT_EQ(ring.size(), 8u);
    EXPECT_EQ(ring[0][v_xstart].real(), x);
    EXPECT_EQ(ring[0][v_ystart].real(), y);
    room.Run(20);
    EXPECT_FALSE(ScriptRoom::Builtin("instance_exists", {boss}).truthy());
}

}  // namespace boss10_test
