// The bursting flyer: the bobbing flight on one still frame, the ring of sixteen blasts from its
// origin when shot down (no explosion), the enemy's pickup rule (never inside a wall), and nothing
// at all when it leaves the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/player_room.h"

namespace bursting_flyer_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kFlyer = 127, kBlast = 130, kExplosion = 149, kBuster = 116, kSolid = 66;
constexpr int32_t kSmallPickup = 23, kLargePickup = 126;

const Code kCode(nullptr, nullptr);

int32_t Made(double x, double y) { return kCode.at(PlayerRoom::Create(x, y, kFlyer))[v_id].i(); }

// A still player shot where the flyer will be after its next step (1.2 px left of (x, y)).
void ShootAt(double x, double y)
{
    const Value hit = PlayerRoom::Create(x - 1.2, y - 4, kBuster);
    kCode.at(hit)[v_speed] = 0;
}

struct Blast {
    int32_t id;
    double x, y, speed, direction;
};

std::vector<Blast> Blasts()
{
    std::vector<Blast> out;
    kCode.with(kBlast, [&](Code& b) {
        out.push_back({b[v_id].i(), b[v_xstart].real(), b[v_ystart].real(), b[v_speed].real(), b[v_direction].real()});
    });
    std::sort(out.begin(), out.end(), [](const Blast& a, const Blast& b) { return a.id < b.id; });
    return out;
}

// It flies as the bobbing flyer, on frame 0 all along.
TEST(BurstingFlyer, ItFliesTheWaveOnOneFrame)
{
    PlayerRoom room;
    room.Start();
    const Code f = ScriptRoom::As(Made(300, 120));
    EXPECT_EQ(f[v_ap].real(), 4);
    EXPECT_EQ(f[v_hp].real(), 1);
    EXPECT_EQ(f[v_brate].real(), 8);
    EXPECT_EQ(f[v_miss].real(), 0);
    EXPECT_EQ(f[v_image_xscale].real(), -1);
    room.Run(37);
    EXPECT_NEAR(f[v_y].real(), 156, 1e-3);
    EXPECT_NEAR(f[v_x].real(), 300 - 1.2 * 37, 1e-3);
    EXPECT_EQ(f[v_image_index].real(), 0);
}

// Shot down, sixteen blasts leave its origin, fast 0, slow 22.5, fast 45, ... slow 337.5; no
// explosion. Leaving the view on the left yields nothing.
TEST(BurstingFlyer, ShotDownItBurstsIntoSixteenBlastsAndPastTheEdgeIntoNothing)
{
    PlayerRoom room;
    room.Start();
    const int32_t id = Made(200, 120);
    ShootAt(200, 120);
    room.Run(1);
    EXPECT_EQ(ScriptRoom::Inst(id), nullptr);
    EXPECT_EQ(GameHarness::Count(kExplosion), 0);
    const std::vector<Blast> blasts = Blasts();
    ASSERT_EQ(blasts.size(), 16u);
    for (size_t i = 0; i < blasts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(blasts[i].x, 198.8, 1e-3);
        EXPECT_NEAR(blasts[i].y, 120, 1e-3);
        EXPECT_NEAR(blasts[i].speed, i % 2 ? 0.8 : 1.6, 1e-6);
        EXPECT_NEAR(blasts[i].direction, 22.5 * static_cast<double>(i), 1e-6);
    }
    kCode.with(kBlast, [](Code& b) { b.call(fn_instance_destroy); });
    const int32_t away = Made(20, 120);
    room.Run(24);
    EXPECT_EQ(ScriptRoom::Inst(away), nullptr);
    EXPECT_EQ(GameHarness::Count(kBlast) + GameHarness::Count(kExplosion), 0);
}

// With a sure drop (`brate` 100) one pickup stays at the box's centre, unless that is in a wall.
TEST(BurstingFlyer, ItDropsAPickupOnlyOutsideWalls)
{
    for (const bool walled : {false, true}) {
        SCOPED_TRACE(walled);
        PlayerRoom room;
        room.Start();
        const int32_t id = Made(200, 120);
        ScriptRoom::As(id)[v_brate] = 100;
        if (walled) PlayerRoom::Create(190, 100, kSolid);
        ShootAt(200, 120);
        room.Run(1);
        ASSERT_EQ(ScriptRoom::Inst(id), nullptr);
        EXPECT_EQ(GameHarness::Count(kBlast), 16);
        EXPECT_EQ(GameHarness::Count(kSmallPickup) + GameHarness::Count(kLargePickup), walled ? 0 : 1);
    }
}

}  // namespace bursting_flyer_test
