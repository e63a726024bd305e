// The guarded hopping gunner: hidden until the camera reaches it, its hop toward the view's
// centre, the guard that drops only in the firing pose, its one shot, and the leap at a player
// 176 px or more away across.
#include <gtest/gtest.h>

#include <string>

#include "support/player_room.h"

namespace guarded_gunner_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kGunner = 77, kGroundTop = 185, kShot = 4;

const Code kCode(nullptr, nullptr);

std::string Anim(const Code& t) { return t[v_anim].get().text(); }

// A floor of ground tops at y 200 across the room.
void Floor(PlayerRoom& room)
{
    for (int x = 0; x < 640; x += 16) room.Put(kGroundTop, static_cast<float>(x), 200);
}

// Runs until the gunner is in `anim`, at most `limit` steps; the steps taken.
int RunUntil(PlayerRoom& room, const Code& g, const char* anim, int limit)
{
    int steps = 0;
    while (Anim(g) != anim && steps < limit) {
        room.Run(1);
        ++steps;
    }
    return steps;
}

// In view it wakes guarded, hops 2 px toward the view's centre and stands where it lands; out of
// view it stays hidden, untouchable and still.
TEST(GuardedGunner, ItWakesInViewAndHopsTowardTheCentre)
{
    PlayerRoom room;
    Floor(room);
    const int32_t near = room.Put(kGunner, 250, 160), far = room.Put(kGunner, 500, 199);
    room.Start();
    const Code g = ScriptRoom::As(near), f = ScriptRoom::As(far);
    EXPECT_EQ(g[v_y].real(), 160);
    EXPECT_EQ(g[v_hp].real(), 8);
    EXPECT_EQ(g[v_ap].real(), 4);
    EXPECT_EQ(g[v_brate].real(), 12);
    EXPECT_EQ(g[v_wudi].real(), 1);
    room.Run(1);
    EXPECT_TRUE(g[v_visible].get().truthy());
    EXPECT_EQ(g[v_miss].real(), 0);
    EXPECT_EQ(g[v_x].real(), 250) << "it wakes without moving";
    EXPECT_EQ(Anim(g), "jump");
    EXPECT_EQ(g[v_image_xscale].real(), -1);
    const int steps = RunUntil(room, g, "stand", 60);
    EXPECT_EQ(g[v_y].real(), 199);
    EXPECT_EQ(g[v_x].real(), 250 - 2 * steps);
    EXPECT_EQ(g[v_wudi].real(), 1);
    EXPECT_LE(g[v_yspd].real(), 6);
    EXPECT_FALSE(f[v_visible].get().truthy());
    EXPECT_EQ(f[v_miss].real(), 1);
    EXPECT_EQ(f[v_x].real(), 500);
    EXPECT_EQ(Anim(f), "wait");
}

// Without a player it keeps its facing: 120 steps guarded, then 36 unguarded with one shot of 4 at
// step 20, 7 px ahead and 9 px up, at 5 px a step; guarded and standing again. Out of view at
// step 20 it fires nothing.
TEST(GuardedGunner, EveryHundredTwentyStepsItOpensAndFiresOnce)
{
    for (bool seen : {true, false}) {
        SCOPED_TRACE(seen ? "in view" : "out of view");
        PlayerRoom room;
        Floor(room);
        const int32_t id = room.Put(kGunner, 100, 199);
        room.Start();
        const Code g = ScriptRoom::As(id);
        RunUntil(room, g, "stand", 10);
        ASSERT_EQ(Anim(g), "stand");
        EXPECT_EQ(g[v_image_xscale].real(), 1);
        // The landing step counts as the first standing step.
        room.Run(118);
        EXPECT_EQ(Anim(g), "stand");
        room.Run(1);
        ASSERT_EQ(Anim(g), "shot");
        EXPECT_EQ(g[v_wudi].real(), 0);
        if (!seen) g[v_x] = 400;
        // Opened from its stand timer, the step of the change is not one of the pose's.
        room.Run(19);
        EXPECT_EQ(GameHarness::Count(kShot), 0);
        room.Run(1);
        ASSERT_EQ(GameHarness::Count(kShot), seen ? 1 : 0);
        if (seen) {
            const Code::Target s = kCode.at(kShot);
            EXPECT_EQ(s[v_xstart].real(), g[v_x].real() + 7);
            EXPECT_EQ(s[v_ystart].real(), 199 - 9);
            EXPECT_EQ(s[v_speed].real(), 5);
            EXPECT_EQ(s[v_direction].real(), 0);
            EXPECT_EQ(s[v_xd].real(), 1);
        }
        room.Run(15);
        EXPECT_EQ(Anim(g), "shot");
        room.Run(1);
        EXPECT_EQ(Anim(g), "stand");
        EXPECT_EQ(g[v_wudi].real(), 1);
    }
}

// Standing, it turns to the player; 176 px away across it leaps at them (up 4 to 6, across 3) and
// stands again where it lands; at 175 it stays and opens after its wait.
TEST(GuardedGunner, APlayer176AwayDrawsALeap)
{
    for (double gap : {175.0, 176.0}) {
        SCOPED_TRACE(gap);
        PlayerRoom room;
        Floor(room);
        const int32_t id = room.Put(kGunner, 60, 199);
        room.Put(room.character, static_cast<float>(62 + gap), 199);
        room.Start();
        const Code g = ScriptRoom::As(id);
        EXPECT_EQ(RunUntil(room, g, "stand", 10), 2) << "awake, then one 2 px hop onto the floor";
        ASSERT_EQ(g[v_x].real(), 62);
        const double x = 62;
        room.Run(1);
        EXPECT_EQ(g[v_image_xscale].real(), 1);
        if (gap < 176) {
            EXPECT_EQ(Anim(g), "stand");
            EXPECT_EQ(RunUntil(room, g, "shot", 200), 118);
            continue;
        }
        ASSERT_EQ(Anim(g), "jump");
        EXPECT_GE(g[v_yspd].real(), -6);
        EXPECT_LE(g[v_yspd].real(), -4);
        EXPECT_EQ(g[v_xspd].real(), 3);
        EXPECT_EQ(g[v_wudi].real(), 1);
        const int steps = RunUntil(room, g, "stand", 100);
        EXPECT_EQ(g[v_y].real(), 199);
        EXPECT_NEAR(g[v_x].real(), x + 3 * steps, 1e-6);
    }
}

}  // namespace guarded_gunner_test
