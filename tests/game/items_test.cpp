// The health pickups: the fall onto the ground, the lifetime of a dropped one with its blinking
// end, and the pickup by the player with what each child gives.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/draw_spy.h"
#include "support/player_room.h"

namespace items_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kSmall = 23, kLarge = 126, kGround = 185, kSolid = 66, kPickupSound = 52;

// The test character at (100, 100), and a ground top whose top edge is y 200 under x 288 to 319.
struct ItemRoom : PlayerRoom {
    ItemRoom()
    {
        id = Put(character, 100, 100);
        Put(kGround, 288, 200);
        Put(kGround, 304, 200);
        Start();
    }
    Code Me() const { return ScriptRoom::As(id); }
    int32_t id = -1;
};

TEST(Items, ADroppedPickupFallsOntoTheGroundAndGoesAfterItsLifetime)
{
    ItemRoom room;
    const Value item = PlayerRoom::Create(300, 120, kSmall);
    const Code::Target it = Code(nullptr, nullptr).at(item);
    EXPECT_EQ(it[v_y].real(), 119) << "Create lifts it by a pixel";
    EXPECT_EQ(it[v_hw].real(), 3);
    EXPECT_EQ(it[v_hh].real(), 5);
    Code(nullptr, nullptr).invoke(it[v_drop]);
    EXPECT_EQ(it[v_y].real(), 120);
    EXPECT_EQ(it[v_land].real(), 0);
    std::vector<double> speeds;
    int steps = 0;
    while (it[v_land].real() == 0 && steps < 100) {
        room.Run(1);
        ++steps;
        speeds.push_back(it[v_yspd].real());
    }
    ASSERT_EQ(it[v_land].real(), 1);
    EXPECT_EQ(it[v_y].real(), 199) << "resting on the ground's top";
    EXPECT_EQ(it[v_yspd].real(), 0);
    for (size_t i = 0; i + 1 < speeds.size(); ++i) EXPECT_NEAR(speeds[i], std::min(0.2 * (i + 1), 6.0), 1e-9) << i;
    EXPECT_EQ(it[v_step].real(), 0);

    // Its lifetime runs from the drop: 300 steps, then 120 blinking.
    room.Run(300 - steps - 1);
    EXPECT_EQ(it[v_step].real(), 0);
    room.Run(1);
    EXPECT_EQ(it[v_step].real(), 1);
    draw_spy::Install();
    for (int i = 0; i < 8; ++i) {
        draw_spy::g_calls.clear();
        room.Run(1);
        const bool shown = std::fmod(GameHarness::Global("time").real(), 4) < 2;
        EXPECT_EQ(draw_spy::Calls("draw_self").size(), shown ? 1u : 0u) << GameHarness::Global("time").real();
    }
    room.Run(111);
    EXPECT_TRUE(PlayerRoom::Exists(item));
    room.Run(1);
    EXPECT_FALSE(PlayerRoom::Exists(item));
}

// A solid with no ground top on it stops a falling pickup on its top row, where it then rests.
TEST(Items, APickupLandsOnASolidAndRestsThere)
{
    ItemRoom room;
    PlayerRoom::Create(200, 180, kSolid);
    const Value item = PlayerRoom::Create(206, 120, kSmall);
    const Code::Target it = Code(nullptr, nullptr).at(item);
    Code(nullptr, nullptr).invoke(it[v_drop]);
    room.Run(30);
    EXPECT_EQ(it[v_y].real(), 179);
    for (int step = 0; step < 5; ++step) {
        room.Run(1);
        EXPECT_EQ(it[v_land].real(), 1) << step;
        EXPECT_EQ(it[v_yspd].real(), 0) << step;
        EXPECT_EQ(it[v_y].real(), 179) << step;
    }
}

// A pickup that was never dropped falls when nothing holds it, rests, never blinks and never goes;
// the depth swaps between 3 and 8 every step.
TEST(Items, AnUndroppedPickupFallsWhenUnsupportedAndStays)
{
    ItemRoom room;
    const Value item = PlayerRoom::Create(300, 150, kLarge);
    const Code::Target it = Code(nullptr, nullptr).at(item);
    EXPECT_EQ(it[v_land].real(), 1);
    room.Run(1);
    EXPECT_EQ(it[v_land].real(), 0) << "no ground under it";
    EXPECT_EQ(it[v_depth].real(), 8);
    room.Run(1);
    EXPECT_EQ(it[v_depth].real(), 3);
    room.Run(425);
    EXPECT_TRUE(PlayerRoom::Exists(item)) << "longer than a dropped one lives";
    EXPECT_EQ(it[v_land].real(), 1);
    EXPECT_EQ(it[v_step].real(), 0);
    EXPECT_EQ(it[v_y].real(), 199);
}

// Taking a pickup: the active member's health rises by 2 or 10 up to 30 and the sound plays; it
// is refused while the active member is dead or the character is hidden.
TEST(Items, TakingAPickupHealsTheActiveMemberUpTo30)
{
    struct Case {
        int32_t object;
        double hp, rp;
        bool visible;
        double wantHp, wantRp;
        bool taken;
    };
    const Case cases[] = {
        {kSmall, 10, 20, true, 12, 20, true},  {kSmall, 29, 29, true, 30, 30, true},  {kLarge, 25, 26, true, 30, 30, true},
        {kLarge, 0, 10, true, 0, 10, false},   {kSmall, 20, 20, false, 20, 20, false},
    };
    ItemRoom room;
    const Code me = room.Me();
    global(v_ri) = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.object << " hp " << k.hp << (k.visible ? "" : " hidden"));
        ScriptRoom::Builtin("audio_stop_all", {});
        global(v_hp)[1] = k.hp;
        global(v_rp)[1] = k.rp;
        me[v_visible] = k.visible;
        const Value item = PlayerRoom::Create(100, 96, k.object);
        room.Run(1);
        EXPECT_EQ(GameHarness::Global("hp")[1].real(), k.wantHp);
        EXPECT_EQ(GameHarness::Global("rp")[1].real(), k.wantRp);
        EXPECT_EQ(GameHarness::Global("hp")[0].real(), 30) << "the resting member is untouched";
        EXPECT_EQ(PlayerRoom::Exists(item), !k.taken);
        EXPECT_EQ(ScriptRoom::Builtin("audio_is_playing", {kPickupSound}).truthy(), k.taken);
        PlayerRoom::Remove({item});
        me[v_visible] = true;
    }
}

}  // namespace items_test
