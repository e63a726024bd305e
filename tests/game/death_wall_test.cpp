// The death wall of the chase: forty 16-px segments drawn unstretched (the body on frame 2, the
// front on frames 0 and 1 in turn every 8 steps of the game clock), kept outside the view, and a
// band 640 px long that hurts for 30 on contact and is never used up.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/draw_spy.h"
#include "support/player_room.h"

namespace death_wall_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kWall = 180;
constexpr double kWallSprite = 202;

const Code kCode(nullptr, nullptr);

// Made left of the view as the stage controller makes it: body from -640 to -32, front at -16.
TEST(DeathWall, ItDrawsItsBodyAndAnAlternatingFront)
{
    PlayerRoom room;
    room.Start();
    const Value wall = PlayerRoom::Create(-640, 1056, kWall);
    const Code::Target w = kCode.at(wall);
    EXPECT_EQ(w[v_ap].real(), 30);
    EXPECT_EQ(w[v_once].real(), 0);
    EXPECT_EQ(w[v_depth].real(), 10);
    EXPECT_EQ(w[v_image_xscale].real(), 40);
    draw_spy::Install();
    std::vector<double> fronts;
    for (int frame = 0; frame < 16; ++frame) {
        draw_spy::g_calls.clear();
        room.Run(1);
        ASSERT_TRUE(PlayerRoom::Exists(wall));
        const std::vector<std::vector<double>> calls = draw_spy::Calls("draw_sprite", kWallSprite);
        ASSERT_EQ(calls.size(), 40u);
        EXPECT_EQ(calls[0][2], -16);
        EXPECT_EQ(calls[0][3], 1056);
        const double time = GameHarness::Global("time").real();
        EXPECT_EQ(calls[0][1], static_cast<int>(time) % 16 < 8 ? 0 : 1) << time;
        fronts.push_back(calls[0][1]);
        for (size_t i = 1; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i][1], 2);
            EXPECT_EQ(calls[i][2], -640 + 16.0 * static_cast<double>(i - 1));
        }
    }
    EXPECT_EQ(std::count(fronts.begin(), fronts.end(), 0), 8);
    EXPECT_EQ(w[v_image_index].real(), 0);
}

// A player touching the band far from its left end takes 30 and the wall stays.
TEST(DeathWall, ItsWholeBandHurtsFor30)
{
    PlayerRoom room;
    room.Put(room.character, 300, 120);
    room.Start();
    global(v_hp)[0] = 64;
    const Value wall = PlayerRoom::Create(0, 100, kWall);
    room.Run(1);
    EXPECT_EQ(GameHarness::Global("hp")[0].real(), 34);
    EXPECT_TRUE(PlayerRoom::Exists(wall));
}

}  // namespace death_wall_test
