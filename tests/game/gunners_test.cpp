// The close-range gunner and the bomb thrower with its bombs: the reach that opens each, the
// spread of three and the series of five lobbed bombs with their timing, the guard around them,
// and the arcs of the thrown shots.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/player_room.h"

namespace gunners_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kGunner = 70, kThrower = 134, kShot = 192, kBomb = 79, kLob = 105;

const Code kCode(nullptr, nullptr);

std::string Anim(const Code& t) { return t[v_anim].get().text(); }
int32_t Made(double x, double y, int32_t object) { return kCode.at(PlayerRoom::Create(x, y, object))[v_id].i(); }

// A room with one enemy at (100, 150) and the player at an offset from where the enemy stands.
struct GunRoom : PlayerRoom {
    GunRoom(int32_t object, double dx, double dy)
    {
        enemy = Put(object, 100, 150);
        player = Put(character, static_cast<float>(100 + dx), static_cast<float>(149 + dy));
        Start();
        start = Frame();
        ScriptRoom::As(player)[v_miss] = 1;  // the shots must not end the player
    }
    // The new instances of an object in each step: step (from the room's start), and what they
    // were made with.
    struct Made {
        int step;
        double x, y, speed, direction, xd, xscale, xspd;
    };
    std::vector<Made> RunRecording(int32_t object, int steps)
    {
        std::vector<Made> made;
        for (int i = 0; i < steps; ++i) {
            Run(1);
            kCode.with(object, [&](Code& s) {
                if (seen.insert(s[v_id].real()).second)
                    made.push_back({Frame() - start, s[v_xstart].real(), s[v_ystart].real(), s[v_speed].real(),
                                    std::fmod(s[v_direction].real() + 360, 360), s[v_xd].real(), s[v_image_xscale].real(),
                                    s[v_xspd].exists() ? s[v_xspd].real() : 0});
            });
        }
        return made;
    }
    int32_t enemy = -1, player = -1;
    std::set<double> seen;
    int start = 0;
};

// Within 80 px across and 40 up or down (inclusive) it opens; 81 or 41 does not.
TEST(Gunner, APlayerWithin80By40OpensIt)
{
    struct Case {
        double dx, dy;
        bool opens;
    };
    for (const Case& k : {Case{80, 40, true}, Case{-80, -40, true}, Case{81, 0, false}, Case{0, 41, false}, Case{-81, 0, false}}) {
        SCOPED_TRACE(testing::Message() << k.dx << ", " << k.dy);
        GunRoom room(kGunner, k.dx, k.dy);
        const Code g = ScriptRoom::As(room.enemy);
        EXPECT_EQ(g[v_wudi].real(), 1);
        EXPECT_EQ(g[v_mask_index].real(), 227);
        room.Run(3);
        EXPECT_EQ(Anim(g), k.opens ? "shot" : "guard");
        EXPECT_EQ(g[v_image_xscale].real(), k.dx > 0 ? 1 : -1) << "it faces the player";
    }
}

// Opened, it fires three at 2 px a step from 9 px above itself 12 steps in, guards again at 24,
// and opens again no sooner than 84 steps later.
TEST(Gunner, ItFiresASpreadOfThreeAtMostOnceIn84Steps)
{
    for (double side : {1.0, -1.0}) {
        SCOPED_TRACE(side);
        GunRoom room(kGunner, 50 * side, 0);
        const Code g = ScriptRoom::As(room.enemy);
        const std::vector<GunRoom::Made> first = room.RunRecording(kShot, 20);
        ASSERT_EQ(first.size(), 3u);
        std::multiset<double> dirs;
        for (const GunRoom::Made& m : first) {
            EXPECT_EQ(m.step, first[0].step);
            EXPECT_EQ(m.x, 100);
            EXPECT_EQ(m.y, 140);
            EXPECT_EQ(m.speed, 2);
            EXPECT_EQ(m.xd, side);
            dirs.insert(std::round(m.direction));
        }
        EXPECT_EQ(dirs, side > 0 ? (std::multiset<double>{0, 35, 325}) : (std::multiset<double>{145, 180, 215}));
        EXPECT_EQ(g[v_wudi].real(), 0);
        room.Run(12);
        EXPECT_EQ(g[v_wudi].real(), 1) << "guarded 24 steps after opening";
        const std::vector<GunRoom::Made> next = room.RunRecording(kShot, 120);
        ASSERT_GE(next.size(), 3u);
        EXPECT_GE(next[0].step - first[0].step, 84);
        EXPECT_LE(next[0].step - first[0].step, 86);
    }
}

// Guarded 90 steps, then within 160 px across (at any height) it throws five bombs 32 steps apart
// from 26 px above itself, each covering the player's distance in 36 steps, and guards again 160
// steps after opening; farther it never opens.
TEST(Thrower, ItThrowsASeriesOfFiveAtAPlayerWithin160)
{
    for (double dx : {160.0, 161.0}) {
        SCOPED_TRACE(dx);
        GunRoom room(kThrower, dx, -60);
        const Code t = ScriptRoom::As(room.enemy);
        EXPECT_EQ(t[v_hp].real(), 8);
        EXPECT_EQ(t[v_ap].real(), 3);
        EXPECT_EQ(t[v_brate].real(), 12);
        EXPECT_EQ(t[v_mask_index].real(), 21);
        room.Run(89);
        EXPECT_EQ(Anim(t), "guard") << "90 steps with the wake-up's own";
        const std::vector<GunRoom::Made> bombs = room.RunRecording(kBomb, 200);
        if (dx > 160) {
            EXPECT_TRUE(bombs.empty());
            EXPECT_EQ(Anim(t), "guard2");
            EXPECT_EQ(t[v_wudi].real(), 1);
            continue;
        }
        ASSERT_EQ(bombs.size(), 5u);
        for (size_t i = 0; i < bombs.size(); ++i) {
            EXPECT_EQ(bombs[i].step - bombs[0].step, 32 * static_cast<int>(i));
            EXPECT_EQ(bombs[i].x, 100);
            EXPECT_EQ(bombs[i].y, 123);
            EXPECT_EQ(bombs[i].xscale, 1);
            EXPECT_DOUBLE_EQ(bombs[i].xspd, 160.0 / 36);
        }
        EXPECT_EQ(Anim(t), "guard");
        EXPECT_EQ(t[v_wudi].real(), 1);
    }
}

// A throw in a cycle out of view is skipped but counted: the series still ends at 160.
TEST(Thrower, ASkippedThrowStillCounts)
{
    GunRoom room(kThrower, -100, 0);
    const Code t = ScriptRoom::As(room.enemy);
    room.Run(91);
    ASSERT_EQ(Anim(t), "throw");
    t[v_x] = 500;
    std::vector<GunRoom::Made> bombs = room.RunRecording(kBomb, 20);
    EXPECT_TRUE(bombs.empty());
    t[v_x] = 100;
    bombs = room.RunRecording(kBomb, 140);
    EXPECT_EQ(bombs.size(), 4u);
    EXPECT_EQ(Anim(t), "guard");
    EXPECT_EQ(bombs[0].xscale, -1);
}

// The bomb spins 20 degrees a step the way it was thrown and climbs from 5 px a step under 0.3;
// the lob takes its side from its speed across. Neither falls faster than 6 px a step.
TEST(ArcingShots, TheyFlyArcsAndFallAtMost6)
{
    PlayerRoom room;
    room.Start();
    const Code bomb = ScriptRoom::As(Made(100, 100, kBomb));
    kCode.invoke(bomb[v_init], -1, 0);
    const Code lob = ScriptRoom::As(Made(200, 40, kLob));
    kCode.invoke(lob[v_init], 1.5, -5);
    EXPECT_EQ(bomb[v_ap].real(), 2);
    EXPECT_EQ(bomb[v_once].real(), 0);
    EXPECT_EQ(bomb[v_xd].real(), 0);
    EXPECT_EQ(lob[v_ap].real(), 5);
    EXPECT_EQ(lob[v_xd].real(), 1);
    double y = 100, yspd = -5, maxFall = 0;
    for (int i = 1; i <= 45; ++i) {
        room.Run(1);
        yspd = std::min(yspd + 0.3, 6.0);
        y += yspd;
        maxFall = std::max(maxFall, lob[v_yspd].real());
        ASSERT_NEAR(bomb[v_y].real(), y, 1e-3) << i;
        ASSERT_EQ(bomb[v_x].real(), 100) << "thrown with no speed across it rises and falls on the spot";
        ASSERT_NEAR(std::fmod(bomb[v_image_angle].real(), 360), std::fmod(20.0 * i, 360), 1e-6) << i;
        if (i == 20) {
            EXPECT_NEAR(lob[v_x].real(), 230, 1e-3);
        }
    }
    EXPECT_EQ(bomb[v_yspd].real(), 6);
    EXPECT_EQ(maxFall, 6);
    const Code still = ScriptRoom::As(Made(100, 100, kLob));
    kCode.invoke(still[v_init], 0, -5);
    EXPECT_EQ(still[v_xd].real(), 0);
}

// The lob goes in the first step its y is more than 248 below the stage's max_y, not at 248. (In
// play the view's lower edge is 240 below max_y, so the lob has left the view by then too; its
// Step is run here by itself, with the camera left where it is.)
TEST(ArcingShots, TheLobGoesPast248BelowTheStage)
{
    PlayerRoom room;
    room.Start();
    const int32_t id = Made(100, 136, kLob);
    const Code lob = ScriptRoom::As(id);
    kCode.invoke(lob[v_init], 0, 6);
    kCode.at(kStage)[v_max_y] = -100;
    mvl_Object_o_blt_e27_Step_0(lob.self, lob.self);
    mvl_Object_o_blt_e27_Step_0(lob.self, lob.self);
    EXPECT_EQ(lob[v_y].real(), 148);
    EXPECT_TRUE(PlayerRoom::Exists(id));
    mvl_Object_o_blt_e27_Step_0(lob.self, lob.self);
    EXPECT_FALSE(PlayerRoom::Exists(id));
}

}  // namespace gunners_test
