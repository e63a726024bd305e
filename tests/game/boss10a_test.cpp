// o_boss10a, the flying boss's spawn: its three entry sides, the clockwise circling of its box with
// its shield on it, its hits, flash and overlay, and its death.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "support/boss_room.h"
#include "support/draw_spy.h"

namespace boss10a_test {

using game::Code;
using game::Value;
using namespace game;
using namespace boss_room;

constexpr int32_t kSpawn = 118, kShield = 65, kExplosion = 149, kOverlay = 185;
constexpr int32_t kSmallPickup = 23, kLargePickup = 126;
constexpr double kCamX = 100, kCamY = 40;

struct Entry {
    double x, y, xspd, yspd;
};
// The entry sides 1, 2 and 3 with the camera at (100, 40).
const Entry kEntries[] = {{kCamX + 160, kCamY, 0, 1}, {kCamX - 16, kCamY + 112, 1, 0}, {kCamX + 336, kCamY + 112, -1, 0}};

int SideOf(const Code::Target& s)
{
    for (int i = 0; i < 3; ++i)
        if (s[v_x].real() == kEntries[i].x && s[v_y].real() == kEntries[i].y) return i + 1;
    return 0;
}

// A spawn that entered from `side`, with the box given; the seeds that brought the other sides
// take their spawns away again.
Value SpawnFrom(int side, double minX, double maxX, double minY, double maxY)
{
    for (int seed = 1; seed < 100; ++seed) {
        ScriptRoom::Builtin("random_set_seed", {seed});
        const Value s = BossRoom::Create(200, 100, kSpawn);
        if (SideOf(kCode.at(s)) == side) {
            kCode.invoke(kCode.at(s)[v_init], minX, maxX, minY, maxY);
            return s;
        }
        BossRoom::Remove({kCode.at(s)[v_shield].get(), s});
    }
    ADD_FAILURE() << "no seed brings side " << side;
    return Value();
}

Arena View() { return Arena{.camX = kCamX, .camY = kCamY}; }

// Whatever the seed, it enters from one of the three sides with the speed of that side, carries a
// shield of `ap` 4 on it, and can be hit at once with its 8 health; every side comes up.
TEST(Boss10a, ItEntersFromOneOfThreeSidesWithItsShield)
{
    BossRoom room(60, View());
    bool seen[4] = {};
    for (int seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        ScriptRoom::Builtin("random_set_seed", {seed});
        const Value spawn = BossRoom::Create(200, 100, kSpawn);
        const Code::Target s = kCode.at(spawn);
        const int side = SideOf(s);
        ASSERT_NE(side, 0) << s[v_x].real() << ", " << s[v_y].real();
        seen[side] = true;
        EXPECT_EQ(s[v_xspd].real(), kEntries[side - 1].xspd);
        EXPECT_EQ(s[v_yspd].real(), kEntries[side - 1].yspd);
        EXPECT_EQ(s[v_hp].real(), 8);
        EXPECT_EQ(s[v_ap].real(), 4);
        EXPECT_EQ(s[v_miss].real(), 0);
        EXPECT_TRUE(s[v_visible].get().truthy());
        EXPECT_EQ(Anim(s), "fly");
        const Code::Target shield = kCode.at(s[v_shield].get());
        EXPECT_EQ(shield[v_object_index].real(), kShield);
        EXPECT_EQ(shield[v_x].real(), s[v_x].real());
        EXPECT_EQ(shield[v_y].real(), s[v_y].real());
        EXPECT_EQ(shield[v_ap].real(), 4);
        BossRoom::Remove({s[v_shield].get(), spawn});
    }
    EXPECT_TRUE(seen[1] && seen[2] && seen[3]);
}

// It circles its box clockwise at 1 px a step, one axis a step, through walls and ground; the step
// that reaches or passes an edge sets it on the edge and turns it, and it moves on along the new
// edge from the next step; a spawn beyond the edge it heads for is set on it in one step. Its
// shield sits on it after every move and faces as it does: toward the player, as they stood before
// the move.
TEST(Boss10a, ItCirclesItsBoxClockwiseWithItsShield)
{
    using Turn = std::tuple<int, double, double>;  // step, x, y
    struct Case {
        const char* name;
        int side;
        double minX, maxX, minY, maxY;
        int steps;
        std::vector<Turn> turns;
    };
    const Case cases[] = {
        {"from the left, round the box", 2, 150, 190.5, 140, 170, 240,
         {{107, 190.5, 152}, {125, 190.5, 170}, {166, 150, 170}, {196, 150, 140}, {237, 190.5, 140}}},
        {"from the top, down first", 1, 200, 280, 20, 60, 125, {{20, 260, 60}, {80, 200, 60}, {120, 200, 20}}},
        {"from the right, up the left edge", 3, 400, 420, 140, 170, 70, {{36, 400, 152}, {48, 400, 140}, {68, 420, 140}}},
        {"below the bottom edge at the corner", 2, 100, 110, 60, 120, 30, {{26, 110, 152}, {27, 110, 120}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BossRoom room(300, View());
        // A wall and a ground top across the paths.
        BossRoom::Create(120, 148, kSolid);
        BossRoom::Create(160, 166, kGround);
        const Value spawn = SpawnFrom(k.side, k.minX, k.maxX, k.minY, k.maxY);
        const Code::Target s = kCode.at(spawn);
        const Code::Target shield = kCode.at(s[v_shield].get());
        const Code::Target player = kCode.at(room.Character());
        std::vector<Turn> turns;
        for (int n = 1; n <= k.steps; ++n) {
            if (n == k.steps / 2) player[v_x] = player[v_x].real() < 300 ? 400 : 120;
            const double x = s[v_x].real(), y = s[v_y].real();
            const double xs = s[v_xspd].real(), ys = s[v_yspd].real();
            const double facing = player[v_x].real() > x ? 1 : -1;  // it turns before it moves
            room.Run(1);
            const double dx = s[v_x].real() - x, dy = s[v_y].real() - y;
            EXPECT_TRUE((dx != 0) != (dy != 0)) << "step " << n << ": one axis moves";
            if (s[v_xspd].real() != xs || s[v_yspd].real() != ys) {
                turns.emplace_back(n, s[v_x].real(), s[v_y].real());
            } else {
                EXPECT_EQ(std::abs(dx) + std::abs(dy), 1) << "step " << n;
            }
            EXPECT_EQ(std::abs(s[v_xspd].real()) + std::abs(s[v_yspd].real()), 1);
            EXPECT_EQ(s[v_image_xscale].real(), facing) << "step " << n;
            EXPECT_EQ(shield[v_x].real(), s[v_x].real());
            EXPECT_EQ(shield[v_y].real(), s[v_y].real());
            EXPECT_EQ(shield[v_image_xscale].real(), s[v_image_xscale].real());
        }
        EXPECT_EQ(turns, k.turns);
    }
}

// A hit takes the shot's `ap` and flashes the spawn 5 steps, the spawn and its overlay (sprite 185,
// at its origin with its facing) both through shader 2; further hits do nothing until 10 steps
// after it, though each shot that touches it is used up.
TEST(Boss10a, AHitFlashesItAndBlocksDamageFor10Steps)
{
    BossRoom room(60, View());
    const Value spawn = SpawnFrom(2, 0, 640, 0, 480);
    const Code::Target s = kCode.at(spawn);
    s[v_spd] = 0;
    s[v_xspd] = 0;
    s[v_x] = 200;
    room.Run(1);
    draw_spy::Install();
    const auto shoot = [&] { BossRoom::ShotAt(s[v_x].real(), s[v_y].real()); };
    // The calls of its own drawing in one step, as a word per call.
    const auto drawn = [] {
        std::string out;
        for (const draw_spy::Call& c : draw_spy::g_calls) {
            if (c.name == "shader_set") out += "shader" + std::to_string(int(c.args[0])) + " ";
            if (c.name == "shader_reset") out += "reset ";
            if (c.name == "draw_self") out += "self ";
            if (c.name == "draw_sprite_ext" && c.args[0] == kOverlay) {
                EXPECT_EQ(c.args[2], 200);
                EXPECT_EQ(c.args[4], -1);
                EXPECT_EQ(c.args[5], 1);
                out += "overlay ";
            }
        }
        return out;
    };
    shoot();
    draw_spy::g_calls.clear();
    room.Run(1);
    EXPECT_EQ(s[v_hp].real(), 7);
    int flashed = 0, blocked = 0;
    for (int n = 0; n < 20 && s[v_hp].real() == 7; ++n) {
        flashed += drawn() == "shader2 self overlay reset ";
        if (drawn() != "shader2 self overlay reset ") {
            EXPECT_EQ(drawn(), "self overlay ");
        }
        shoot();
        draw_spy::g_calls.clear();
        room.Run(1);
        EXPECT_EQ(GameHarness::Count(116), 0) << "the shot is used up";
        ++blocked;
    }
    EXPECT_EQ(flashed, 5);
    EXPECT_EQ(blocked, 10);
    EXPECT_EQ(s[v_hp].real(), 6);
}

// The killing hit leaves one explosion at the centre of its box and no pickup, and the shield goes
// in the same step.
TEST(Boss10a, ItsDeathLeavesOneExplosionAndTakesTheShield)
{
    BossRoom room(60, View());
    const Value spawn = SpawnFrom(3, 0, 640, 0, 480);
    const Code::Target s = kCode.at(spawn);
    const Value shield = s[v_shield].get();
    s[v_spd] = 0;
    s[v_xspd] = 0;
    s[v_x] = 250;
    s[v_brate] = 100;  // the enemy parent's own death would surely drop a pickup
    room.Run(1);
    const double cx = s[v_bbox_left].real() + (s[v_bbox_right].real() - s[v_bbox_left].real()) / 2;
    const double cy = s[v_bbox_top].real() + (s[v_bbox_bottom].real() - s[v_bbox_top].real()) / 2;
    BossRoom::ShotAt(250, s[v_y].real(), 8);
    room.Run(1);
    EXPECT_FALSE(BossRoom::Exists(spawn));
    EXPECT_FALSE(BossRoom::Exists(shield));
    ASSERT_EQ(GameHarness::Count(kExplosion), 1);
    const Code::Target boom = kCode.at(First(kExplosion));
    EXPECT_EQ(boom[v_xstart].real(), cx);
    EXPECT_EQ(boom[v_ystart].real(), cy);
    EXPECT_EQ(GameHarness::Count(kSmallPickup) + GameHarness::Count(kLargePickup), 0);
}

}  // namespace boss10a_test
