// The rising flyers and their spawner: the column of three released at each 270-step restart only
// from the band under the view, their drifts mirrored about the view's centre; and one flyer's
// climb, hover and sink toward the side the player was on, untouchable until it sinks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "support/player_room.h"

namespace rising_flyers_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kSpawner = 83, kFlyer = 136;

const Code kCode(nullptr, nullptr);

std::string Anim(const Code::Target& t) { return t[v_anim].get().text(); }

// Spawners on the band's edges (right of the centre, and at it) release; just outside it, none.
TEST(RisingFlyers, TheSpawnerReleasesAColumnOnlyFromTheBand)
{
    PlayerRoom room;
    const int32_t spawners[] = {room.Put(kSpawner, 200, 240), room.Put(kSpawner, 160, 328), room.Put(kSpawner, 100, 239),
                                room.Put(kSpawner, 60, 329)};
    room.Start();
    for (int32_t s : spawners) EXPECT_FALSE(ScriptRoom::As(s)[v_visible].get().truthy());
    room.Run(269);
    EXPECT_EQ(GameHarness::Count(kFlyer), 0);
    room.Run(1);
    for (int32_t s : spawners) EXPECT_EQ(ScriptRoom::As(s)[v_time].real(), 0);
    // (x, start y) -> (drift, ty)
    std::map<std::pair<double, double>, std::pair<double, double>> made;
    kCode.with(kFlyer, [&](Code& w) { made[{w[v_xstart].real(), w[v_ystart].real()}] = {w[v_xspd].real(), w[v_ty].real()}; });
    const std::map<std::pair<double, double>, std::pair<double, double>> expected = {
        {{200, 240}, {-1, -16}}, {{200, 272}, {0, -16}}, {{200, 304}, {1, -16}},
        {{160, 328}, {1, 72}},   {{160, 360}, {0, 72}},  {{160, 392}, {-1, 72}},
    };
    EXPECT_EQ(made, expected);
    const Code::Target son = kCode.at(spawners[0]);
    EXPECT_EQ(kCode.at(son[v_son][1])[v_ystart].real(), 272) << "son holds the column top to bottom";
}

// From (100, 300) to ty 100: 50 steps climbing 4 px, 60 hovering by its drift of 1, then sinking
// 1.6 px a step with 0.5 toward the player (none: straight down, drawn with no width), hittable,
// until 8 px below its start.
TEST(RisingFlyers, ItClimbsHoversAndSinksTowardThePlayer)
{
    struct Case {
        const char* name;
        double playerX;  // < 0: no player
        double xspd;
    };
    const Case cases[] = {{"player right", 300, 0.5}, {"player left", 20, -0.5}, {"no player", -1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PlayerRoom room;
        if (k.playerX >= 0) room.Put(room.character, static_cast<float>(k.playerX), 60);
        room.Start();
        const Value flyer = PlayerRoom::Create(100, 300, kFlyer);
        const Code::Target f = kCode.at(flyer);
        EXPECT_EQ(f[v_y].real(), 300);
        EXPECT_EQ(f[v_ap].real(), 2);
        EXPECT_EQ(f[v_met].real(), 1);
        EXPECT_TRUE(f[v_visible].get().truthy());
        EXPECT_EQ(f[v_image_xscale].real(), 1) << "it faces the view's centre";
        kCode.invoke(f[v_init], 1, 100);
        room.Run(49);
        EXPECT_EQ(f[v_y].real(), 104);
        EXPECT_EQ(Anim(f), "up");
        EXPECT_EQ(f[v_miss].real(), 1);
        room.Run(1);
        EXPECT_EQ(Anim(f), "move");
        room.Run(59);
        EXPECT_EQ(f[v_x].real(), 159);
        EXPECT_EQ(f[v_miss].real(), 1);
        room.Run(1);
        EXPECT_EQ(Anim(f), "down");
        EXPECT_EQ(f[v_x].real(), 160);
        EXPECT_EQ(f[v_xspd].real(), k.xspd);
        EXPECT_EQ(f[v_image_xscale].real(), k.xspd > 0 ? 1 : k.xspd < 0 ? -1 : 0);
        EXPECT_EQ(f[v_miss].real(), 0);
        room.Run(129);
        ASSERT_TRUE(PlayerRoom::Exists(flyer));
        EXPECT_NEAR(f[v_y].real(), 100 + 1.6 * 129, 1e-2);  // positions are single precision
        EXPECT_NEAR(f[v_x].real(), 160 + k.xspd * 129, 1e-2);
        room.Run(1);
        EXPECT_FALSE(PlayerRoom::Exists(flyer));
    }
}

}  // namespace rising_flyers_test
