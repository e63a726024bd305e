// The track-following balls and the circling shot: the emitter's 20-step rhythm in view or not,
// the ball that turns only on landing exactly on a marker's origin, lives outside the view and
// goes 8 px below the room; the shot that circles 26 px round a point above its owner, following
// it, for 150 steps or until the step after the owner has gone.
#include <gtest/gtest.h>

#include <cmath>

#include "support/player_room.h"

namespace track_balls_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kBall = 157, kMarker = 121, kEmitter = 22, kCircler = 21;

const Code kCode(nullptr, nullptr);

int32_t PutTurned(PlayerRoom& room, int32_t object, float x, float y, float angle)
{
    const int32_t id = room.Put(object, x, y);
    room.Template().instances.back().angle = angle;
    return id;
}

// One emitter in view turned 0, one outside it turned 90: a ball from each at step 20 and every 20
// steps after, at the emitter, rolling 8 px a step its way.
TEST(TrackBalls, EmittersSendABallEvery20StepsInViewOrNot)
{
    PlayerRoom room;
    PutTurned(room, kEmitter, 40, 100, 0);
    PutTurned(room, kEmitter, 600, 400, 90);
    room.Start();
    room.Run(19);
    EXPECT_EQ(GameHarness::Count(kBall), 0);
    room.Run(1);
    ASSERT_EQ(GameHarness::Count(kBall), 2);
    kCode.with(kBall, [](Code& b) {
        const bool right = b[v_xstart] == 40;
        EXPECT_EQ(b[v_image_angle].real(), right ? 0 : 90);
        EXPECT_EQ(b[v_direction].real(), right ? 0 : 90);
        EXPECT_EQ(b[v_speed].real(), 8);
        EXPECT_EQ(b[v_ap].real(), 4);
        EXPECT_EQ(b[v_once].real(), 0);
        EXPECT_EQ(b[v_xd].real(), 0);
        EXPECT_EQ(b[v_depth].real(), 11);
        EXPECT_EQ(b[v_x].real(), right ? 48 : 600);
        EXPECT_EQ(b[v_y].real(), right ? 100 : 392);
    });
    room.Run(20);
    EXPECT_EQ(GameHarness::Count(kBall), 4);
}

// A ball from (40, 100) going right meets one marker on its way: it takes the marker's angle only
// when the marker's origin lies a whole number of 8-px steps along (80); one at 84 whose mask it
// crosses changes nothing, nor does one that says the way it already goes.
TEST(TrackBalls, ABallTurnsOnlyWhereItLandsExactlyOnAMarker)
{
    struct Case {
        float markerX, angle;
        double x, y, direction;  // at step 30
    };
    const Case cases[] = {
        {80, 270, 80, 148, 270},
        {80, 90, 80, 52, 90},
        {84, 270, 128, 100, 0},
        {80, 0, 128, 100, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.markerX << " " << k.angle);
        PlayerRoom room;
        PutTurned(room, kEmitter, 40, 100, 0);
        const int32_t marker = PutTurned(room, kMarker, k.markerX, 100, k.angle);
        room.Start();
        EXPECT_FALSE(ScriptRoom::As(marker)[v_visible].get().truthy());
        room.Run(30);
        ASSERT_EQ(GameHarness::Count(kBall), 1);
        const Code::Target ball = kCode.at(kBall);
        EXPECT_NEAR(ball[v_x].real(), k.x, 1e-3);
        EXPECT_NEAR(ball[v_y].real(), k.y, 1e-3);
        EXPECT_EQ(ball[v_direction].real(), k.direction);
        EXPECT_EQ(ball[v_image_angle].real(), k.direction);
    }
}

// Far out of view it rolls on; it goes on the step that finds it more than 8 px below the room.
TEST(TrackBalls, ABallLivesOutsideTheViewUntilItDropsBelowTheRoom)
{
    PlayerRoom room;  // 480 high
    room.Start();
    const Value ball = PlayerRoom::Create(80, 472, kBall);
    kCode.invoke(kCode.at(ball)[v_init], 270);
    room.Run(3);
    ASSERT_TRUE(PlayerRoom::Exists(ball));
    EXPECT_EQ(kCode.at(ball)[v_y].real(), 496);
    room.Run(1);
    EXPECT_FALSE(PlayerRoom::Exists(ball));
}

// Made at angle 0 of its circle, as the boss makes it: 30 degrees on each step, round a point 10 px
// above the owner, following the owner; gone after 150 steps, and on the step after the owner goes.
TEST(TrackBalls, TheCirclingShotFollowsItsOwner)
{
    PlayerRoom room;
    room.Start();
    const Value owner = PlayerRoom::Create(100, 100, kMarker);
    const auto made = [&] {
        const Value s = PlayerRoom::Create(126, 90, kCircler);
        kCode.invoke(kCode.at(s)[v_init], kCode.at(owner)[v_id]);
        return s;
    };
    const Value shot = made();
    const Code::Target s = kCode.at(shot);
    EXPECT_EQ(s[v_ap].real(), 4);
    EXPECT_EQ(s[v_once].real(), 0);
    EXPECT_NEAR(s[v_image_speed].real(), 0.6, 1e-6);
    room.Run(1);
    EXPECT_EQ(s[v_ang].real(), 30);
    EXPECT_NEAR(s[v_x].real(), 100 + 26 * std::cos(M_PI / 6), 1e-3);
    EXPECT_NEAR(s[v_y].real(), 90 - 13, 1e-3);
    room.Run(2);
    EXPECT_NEAR(s[v_x].real(), 100, 1e-3);
    EXPECT_NEAR(s[v_y].real(), 64, 1e-3);
    // The owner far out of view: the shot goes with it and stays.
    kCode.at(owner)[v_x] = 600;
    kCode.at(owner)[v_y] = 400;
    room.Run(3);
    EXPECT_NEAR(s[v_x].real(), 574, 1e-3);
    EXPECT_NEAR(s[v_y].real(), 390, 1e-3);
    room.Run(143);
    EXPECT_TRUE(PlayerRoom::Exists(shot));
    room.Run(1);
    EXPECT_FALSE(PlayerRoom::Exists(shot));
    const Value second = made();
    room.Run(2);
    ScriptRoom::Builtin("instance_destroy", {kCode.at(owner)[v_id].get()});
    EXPECT_TRUE(PlayerRoom::Exists(second));
    room.Run(1);
    EXPECT_FALSE(PlayerRoom::Exists(second));
}

}  // namespace track_balls_test
