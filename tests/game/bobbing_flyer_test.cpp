// The bobbing flyer: its wave about the height it was made at, its drift left and its silent end
// past the view's left edge, and its death as any enemy when shot down.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/player_room.h"

namespace bobbing_flyer_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kFlyer = 94, kExplosion = 149, kBuster = 116;

const Code kCode(nullptr, nullptr);

int32_t Made(double x, double y, int32_t object) { return kCode.at(PlayerRoom::Create(x, y, object))[v_id].i(); }

// At its creation height on the first step, 36 px below on the step of angle 90 (swing_time 36),
// 36 above at 270 (108), on the centre line at 360 (144); 1.2 px left a step all along.
TEST(BobbingFlyer, ItFliesASineWaveLeftward)
{
    PlayerRoom room;
    room.Start();
    const Code f = ScriptRoom::As(Made(300, 120, kFlyer));
    EXPECT_EQ(f[v_y].real(), 120);
    EXPECT_EQ(f[v_ap].real(), 4);
    EXPECT_EQ(f[v_hp].real(), 1);
    EXPECT_EQ(f[v_miss].real(), 0);
    EXPECT_EQ(f[v_met].real(), 1);
    EXPECT_EQ(f[v_image_xscale].real(), -1);
    EXPECT_TRUE(f[v_visible].get().truthy());
    struct Point {
        int steps;  // flight steps run; the last used swing_time steps - 1
        double dy;
    };
    int run = 0;
    for (const Point& p : {Point{1, 0}, Point{37, 36}, Point{109, -36}, Point{145, 0}}) {
        room.Run(p.steps - run);
        run = p.steps;
        SCOPED_TRACE(p.steps);
        EXPECT_NEAR(f[v_y].real(), 120 + p.dy, 1e-3);
        EXPECT_NEAR(f[v_x].real(), 300 - 1.2 * p.steps, 1e-3);
    }
}

// It goes on the first step its x is below the view's left edge - 8, with no explosion; shot
// down, it leaves the enemy's explosion.
TEST(BobbingFlyer, ItGoesSilentlyPastTheLeftEdgeAndExplodesWhenShot)
{
    PlayerRoom room;
    room.Start();
    const int32_t id = Made(60, 120, kFlyer);
    room.Run(56);
    ASSERT_NE(ScriptRoom::Inst(id), nullptr);
    EXPECT_NEAR(ScriptRoom::As(id)[v_x].real(), 60 - 1.2 * 56, 1e-3);
    room.Run(1);
    EXPECT_EQ(ScriptRoom::Inst(id), nullptr);
    EXPECT_EQ(GameHarness::Count(kExplosion), 0);
    const int32_t shotDown = Made(200, 120, kFlyer);
    const Value hit = PlayerRoom::Create(200 - 1.2, 116, kBuster);
    kCode.at(hit)[v_speed] = 0;
    room.Run(1);
    EXPECT_EQ(ScriptRoom::Inst(shotDown), nullptr);
    EXPECT_EQ(GameHarness::Count(kExplosion), 1);
}

}  // namespace bobbing_flyer_test
