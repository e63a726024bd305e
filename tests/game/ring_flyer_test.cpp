// The ring-shot flyer and its spawner: the spawner's count of in-view steps with no flyer alive,
// the flyer's guarded drift and open stop with its ring of eight, and its silent end past the
// view's left edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/player_room.h"

namespace ring_flyer_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kSpawner = 59, kFlyer = 155, kShot = 192, kExplosion = 149;

const Code kCode(nullptr, nullptr);

std::string Anim(const Code& t) { return t[v_anim].get().text(); }
// The id of a new instance, made as the game makes them.
int32_t Made(double x, double y, int32_t object) { return kCode.at(PlayerRoom::Create(x, y, object))[v_id].i(); }

// Steps run until an instance of the object exists (at most `limit`).
int RunUntilThere(PlayerRoom& room, int32_t object, int limit)
{
    int n = 0;
    while (GameHarness::Count(object) == 0 && n < limit) {
        room.Run(1);
        ++n;
    }
    return n;
}

// Out of view the spawner's count stands still; in view a flyer comes after 60 steps, and the
// next 60 in-view steps after the last one has gone, never two at once.
TEST(RingFlyer, TheSpawnerCountsInViewStepsWithNoFlyerAlive)
{
    PlayerRoom room;
    const int32_t spawner = room.Put(kSpawner, 500, 100);
    room.Start();
    const Code s = ScriptRoom::As(spawner);
    EXPECT_FALSE(s[v_visible].get().truthy());
    room.Run(100);
    EXPECT_EQ(GameHarness::Count(kFlyer), 0);
    EXPECT_EQ(s[v_time].real(), 0);
    s[v_x] = 200;
    EXPECT_EQ(RunUntilThere(room, kFlyer, 100), 60);
    const Code f(GameHarness::First(kFlyer), GameHarness::First(kFlyer));
    EXPECT_EQ(f[v_x].real(), 200);
    EXPECT_EQ(f[v_y].real(), 100) << "exactly at the spawner";
    room.Run(150);
    EXPECT_EQ(GameHarness::Count(kFlyer), 1) << "one alive at a time, even far away";
    EXPECT_EQ(s[v_time].real(), 0);
    ScriptRoom::Builtin("instance_destroy", {f[v_id]});
    EXPECT_EQ(RunUntilThere(room, kFlyer, 100), 60);
}

// It drifts left guarded 60 steps, stops open 40 and 20 steps into the stop fires eight shots at
// 4 px a step from 8 px above itself, 45 degrees apart from 0, naming their sides by the table.
TEST(RingFlyer, ItDriftsGuardedAndFiresARingWhileStopped)
{
    PlayerRoom room;
    room.Start();
    const Code f = ScriptRoom::As(Made(250, 120, kFlyer));
    EXPECT_EQ(f[v_y].real(), 120);
    EXPECT_EQ(f[v_image_xscale].real(), -1);
    EXPECT_EQ(f[v_wudi].real(), 1);
    EXPECT_EQ(f[v_miss].real(), 0);
    EXPECT_EQ(f[v_met].real(), 1);
    room.Run(60);
    EXPECT_EQ(f[v_x].real(), 160);
    EXPECT_EQ(Anim(f), "shot");
    EXPECT_EQ(f[v_wudi].real(), 0);
    room.Run(19);
    EXPECT_EQ(GameHarness::Count(kShot), 0);
    room.Run(1);
    struct Shot {
        double id, x, y, direction, speed, xd;
        bool operator<(const Shot& o) const { return id < o.id; }
    };
    std::vector<Shot> ring;
    kCode.with(kShot, [&](Code& s) {
        ring.push_back({s[v_id].real(), s[v_xstart].real(), s[v_ystart].real(), s[v_direction].real(), s[v_speed].real(), s[v_xd].real()});
    });
    std::sort(ring.begin(), ring.end());  // in the order they were made
    ASSERT_EQ(ring.size(), 8u);
    const double sides[] = {1, 1, 1, -1, -1, -1, 0, 1};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ring[i].x, 160);
        EXPECT_EQ(ring[i].y, 112);
        EXPECT_NEAR(ring[i].direction, i * 45, 1e-9);
        EXPECT_EQ(ring[i].speed, 4);
        EXPECT_EQ(ring[i].xd, sides[i]);
    }
    room.Run(20);
    EXPECT_EQ(Anim(f), "move");
    EXPECT_EQ(f[v_wudi].real(), 1);
    EXPECT_EQ(f[v_xspd].real(), -1.5);
}

// Stopped out of view it fires nothing; it goes silently once x < the view's left edge - 10.
TEST(RingFlyer, PastTheLeftEdgeItGoesSilently)
{
    PlayerRoom room;
    room.Start();
    const int32_t id = Made(5, 120, kFlyer);
    const Code f = ScriptRoom::As(id);
    room.Run(10);
    EXPECT_EQ(f[v_x].real(), -10) << "at -10 it stays";
    room.Run(1);
    EXPECT_EQ(ScriptRoom::Inst(id), nullptr);
    EXPECT_EQ(GameHarness::Count(kExplosion), 0);
    const int32_t far = Made(460, 120, kFlyer);
    room.Run(80);
    EXPECT_NE(ScriptRoom::Inst(far), nullptr) << "off to the right it stays";
    EXPECT_EQ(GameHarness::Count(kShot), 0);
}

}  // namespace ring_flyer_test
