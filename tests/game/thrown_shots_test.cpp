// The bosses' heavy shots with motion of their own: the bouncing bomb's rise, its rebounds from
// walls, its burst on landing and the ceiling that only stops its rise; the hopping shot's sprite
// cycle, its steady speed and its hop.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "support/player_room.h"

namespace thrown_shots_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kBomb = 148, kHopper = 96, kBlast = 130, kSolid = 66, kGroundTop = 185;
constexpr int32_t kHopperSprite = 125;

const Code kCode(nullptr, nullptr);

bool Playing(int32_t sound) { return ScriptRoom::Builtin("audio_is_playing", {sound}).truthy(); }

// A floor of ground tops at y 200 from x 0 to 319.
void Floor(PlayerRoom& room)
{
    for (int x = 0; x < 320; x += 16) room.Put(kGroundTop, x, 200);
}

// A solid column from y 100 down to the floor, 16 px wide from x (stretched once the room runs).
int32_t Wall(PlayerRoom& room, float x) { return room.Put(kSolid, x, 100); }
void Stretch(int32_t wall) { ScriptRoom::As(wall)[v_image_yscale] = 12.5; }

// Between walls 20 px apart the bomb rises 57 px, rebounds at half its speed each time (3, -1.5,
// 0.75) and bursts where it lands: sixteen blasts 5 px above it, eight at 1.6 every 45 degrees and
// eight at 0.8 between them, with sound 21.
TEST(ThrownShots, TheBombRisesReboundsAndBurstsOnLanding)
{
    PlayerRoom room;
    Floor(room);
    const int32_t left = Wall(room, 140), right = Wall(room, 176);
    room.Start();
    Stretch(left);
    Stretch(right);
    const Value bomb = PlayerRoom::Create(166, 199, kBomb);
    const Code::Target b = kCode.at(bomb);
    EXPECT_EQ(b[v_ap].real(), 5);
    EXPECT_EQ(b[v_once].real(), 0);
    kCode.invoke(b[v_init], -1, 3);
    EXPECT_EQ(b[v_xd].real(), -1);
    EXPECT_EQ(b[v_image_xscale].real(), -1);
    std::vector<double> speeds{3};
    double top = 199;
    int steps = 0;
    while (PlayerRoom::Exists(bomb) && steps < 80) {
        room.Run(1);
        ++steps;
        if (!PlayerRoom::Exists(bomb)) break;
        top = std::min(top, b[v_y].real());
        if (b[v_xspd].real() != speeds.back()) speeds.push_back(b[v_xspd].real());
        EXPECT_GE(b[v_x].real() - 7, 156);
        EXPECT_LE(b[v_x].real() + 6, 175);
        EXPECT_EQ(GameHarness::Count(kBlast), 0);
    }
    EXPECT_NEAR(top, 199 - 57, 1e-4);
    ASSERT_GE(speeds.size(), 3u);
    EXPECT_EQ(speeds[1], -1.5);
    EXPECT_EQ(speeds[2], 0.75);
    for (size_t i = 1; i < speeds.size(); ++i) EXPECT_EQ(speeds[i], speeds[i - 1] / -2);
    ASSERT_EQ(GameHarness::Count(kBlast), 16);
    EXPECT_TRUE(Playing(21));
    // One place for all, 5 px above the floor-standing bomb; speeds and directions rounded.
    std::set<std::pair<double, double>> rings, starts;
    kCode.with(kBlast, [&](Code& w) {
        starts.insert({w[v_xstart].real(), w[v_ystart].real()});
        rings.insert({std::round(w[v_speed].real() * 10) / 10, std::round(w[v_direction].real() * 10) / 10});
    });
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts.begin()->second, 194);
    std::set<std::pair<double, double>> expected;
    for (int i = 0; i < 8; ++i) {
        expected.insert({1.6, i * 45.0});
        expected.insert({0.8, i * 45.0 + 22.5});
    }
    EXPECT_EQ(rings, expected);
}

// A ceiling met on the way up stops the rise without a burst; the bomb falls back and bursts on
// the floor.
TEST(ThrownShots, ACeilingOnlyStopsTheBombsRise)
{
    PlayerRoom room;
    Floor(room);
    room.Put(kSolid, 152, 170);
    room.Start();
    const Value bomb = PlayerRoom::Create(160, 199, kBomb);
    const Code::Target b = kCode.at(bomb);
    kCode.invoke(b[v_init], 1, 0);
    room.Run(3);
    EXPECT_EQ(b[v_y].real(), 183) << "flush under the ceiling";
    EXPECT_EQ(b[v_yspd].real(), 0);
    EXPECT_EQ(GameHarness::Count(kBlast), 0);
    int steps = 0;
    while (PlayerRoom::Exists(bomb) && steps < 30) {
        room.Run(1);
        ++steps;
    }
    EXPECT_FALSE(PlayerRoom::Exists(bomb));
    EXPECT_EQ(GameHarness::Count(kBlast), 16);
}

// The hopping shot moves 3 px a step, shows its own sprite until the first alarm and then
// 36, 107, 187, 271, 250, 242, 78 for two steps each, and hops 40 px as the cycle starts over
// (first at step 14); either way.
TEST(ThrownShots, TheHoppingShotCyclesItsSpritesAndHops)
{
    const double cycle[] = {78, 36, 107, 187, 271, 250, 242};
    for (double side : {1.0, -1.0}) {
        SCOPED_TRACE(side);
        PlayerRoom room;
        room.Start();
        ScriptRoom::Builtin("audio_stop_all", {});
        const double start = side > 0 ? 60 : 260;
        const Value shot = PlayerRoom::Create(start, 120, kHopper);
        const Code::Target s = kCode.at(shot);
        EXPECT_TRUE(Playing(13));
        EXPECT_EQ(s[v_ap].real(), 8);
        EXPECT_EQ(s[v_once].real(), 0);
        kCode.invoke(s[v_init], side);
        EXPECT_EQ(s[v_direction].real(), side > 0 ? 0 : 180);
        for (int n = 1; n <= 29; ++n) {
            room.Run(1);
            ASSERT_TRUE(PlayerRoom::Exists(shot)) << n;
            EXPECT_NEAR(s[v_x].real(), start + side * (3 * n + 40 * (n / 14)), 1e-2) << n;
            EXPECT_EQ(s[v_sprite_index].real(), n < 2 ? kHopperSprite : cycle[(n / 2) % 7]) << n;
        }
    }
}

}  // namespace thrown_shots_test
