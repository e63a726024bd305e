// The hopper and the heavy jumper: their wake-up, the hops toward the player with the drawn
// speeds and the masks by phase, standing without a player, the landing sound only in view, and
// the silent fall out of the stage.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/player_room.h"

namespace hoppers_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kHopper = 55, kHeavy = 61, kGroundTop = 185, kExplosion = 149;
constexpr double kLandSound = 48;

std::string Anim(const Code& t) { return t[v_anim].get().text(); }

struct HopRoom : PlayerRoom {
    // A floor of ground tops with its top at y 200, from x0 to x1 (exclusive).
    void Floor(float x0 = 0, float x1 = 640)
    {
        for (float x = x0; x < x1; x += 16) Put(kGroundTop, x, 200);
    }
};

// Six hoppers about the player wake in step 1, stand 20 steps (the wake-up's own step counting) and each hops toward the player:
// 3, 4 or 5 px a step up and 1, 2 or 3 across, in the tall box; landing, the short box again.
TEST(Hopper, ItHopsTowardThePlayerWithDrawnSpeeds)
{
    HopRoom room;
    room.Floor();
    std::vector<int32_t> ids;
    for (float x : {40, 80, 120, 200, 240, 280}) ids.push_back(room.Put(kHopper, x, 200));
    room.Put(room.character, 160, 200);
    room.Start();
    const Code first = ScriptRoom::As(ids[0]);
    EXPECT_EQ(first[v_ap].real(), 2);
    EXPECT_EQ(first[v_y].real(), 199);
    EXPECT_EQ(first[v_mask_index].real(), 136);
    room.Run(1);
    EXPECT_EQ(Anim(first), "stand");
    EXPECT_TRUE(first[v_visible].get().truthy());
    room.Run(18);
    EXPECT_EQ(Anim(first), "stand");
    room.Run(1);
    std::set<double> ups, acrosses;
    for (int32_t id : ids) {
        const Code h = ScriptRoom::As(id);
        ASSERT_EQ(Anim(h), "jump");
        EXPECT_EQ(h[v_mask_index].real(), 278);
        EXPECT_EQ(h[v_hh].real(), 15);
        const double side = h[v_x].real() < 160 ? 1 : -1;
        EXPECT_EQ(h[v_xspd].real() * side > 0, true) << "toward the player";
        ups.insert(h[v_yspd].real());
        acrosses.insert(h[v_xspd].real() * side);
    }
    for (double up : ups) EXPECT_TRUE(up == -3 || up == -4 || up == -5) << up;
    for (double across : acrosses) EXPECT_TRUE(across == 1 || across == 2 || across == 3) << across;
    EXPECT_GT(ups.size() + acrosses.size(), 2u) << "the speeds are drawn, not fixed";
    const double x0 = first[v_x].real();
    const double across = first[v_xspd].real();
    int air = 0;
    while (Anim(first) == "jump" && air < 80) {
        room.Run(1);
        ++air;
    }
    EXPECT_EQ(Anim(first), "stand");
    EXPECT_EQ(first[v_mask_index].real(), 136);
    EXPECT_EQ(first[v_hh].real(), 7);
    EXPECT_EQ(first[v_y].real(), 199) << "back on the floor";
    EXPECT_EQ(first[v_x].real(), x0 + across * air);
}

// Without a player it only stands; a player that appears is hopped at on the next 20-step turn.
TEST(Hopper, WithoutAPlayerItStands)
{
    HopRoom room;
    room.Floor();
    const int32_t id = room.Put(kHopper, 100, 200);
    room.Start();
    const Code h = ScriptRoom::As(id);
    room.Run(61);
    EXPECT_EQ(Anim(h), "stand");
    EXPECT_EQ(h[v_x].real(), 100);
    PlayerRoom::Create(40, 200, room.character);
    room.Run(18);
    EXPECT_EQ(Anim(h), "stand");
    room.Run(1);
    EXPECT_EQ(Anim(h), "jump");
    EXPECT_LT(h[v_xspd].real(), 0);
}

// Past the stage's lowest camera position by 340 (hopper) or 368 (heavy jumper) it goes, without
// an explosion or a pickup.
TEST(Hopper, FallingOutOfTheStageItGoesSilently)
{
    for (const auto& [object, limit] : {std::pair{kHopper, 340.0}, {kHeavy, 368.0}}) {
        SCOPED_TRACE(object);
        HopRoom room;
        const int32_t id = room.Put(object, 100, 200);
        room.Put(room.character, 160, 100);
        room.Start();
        const Code h = ScriptRoom::As(id);
        double last = 0;
        for (int i = 0; i < 200 && ScriptRoom::Inst(id); ++i) {
            last = h[v_y].real();
            room.Run(1);
        }
        EXPECT_EQ(ScriptRoom::Inst(id), nullptr);
        EXPECT_LE(last, limit);
        EXPECT_GT(last + 6, limit);
        EXPECT_EQ(GameHarness::Count(kExplosion), 0);
        EXPECT_EQ(GameHarness::Count(23) + GameHarness::Count(126), 0);
    }
}

// Awake facing the view's middle; every 30 steps it turns to the player and jumps 1 px a step
// forward, 3 or 5 px a step up; it lands with its thud only in view.
TEST(HeavyJumper, ItJumpsEvery30StepsAndThudsOnlyInView)
{
    for (bool inView : {true, false}) {
        SCOPED_TRACE(inView);
        HopRoom room;
        room.Floor(0, 640);
        const int32_t id = room.Put(kHeavy, 100, 200);
        room.Put(room.character, 60, 200);
        room.Start();
        const Code h = ScriptRoom::As(id);
        EXPECT_EQ(h[v_hp].real(), 20);
        EXPECT_EQ(h[v_ap].real(), 10);
        EXPECT_EQ(h[v_brate].real(), 20);
        EXPECT_EQ(h[v_mask_index].real(), 200);
        room.Run(1);
        EXPECT_EQ(h[v_image_xscale].real(), 1) << "toward the view's middle";
        room.Run(28);
        EXPECT_EQ(Anim(h), "stand");
        room.Run(1);
        ASSERT_EQ(Anim(h), "jump");
        EXPECT_EQ(h[v_image_xscale].real(), -1) << "toward the player";
        EXPECT_EQ(h[v_xspd].real(), -1);
        EXPECT_TRUE(h[v_yspd].real() == -3 || h[v_yspd].real() == -5);
        EXPECT_EQ(h[v_mask_index].real(), 99);
        if (!inView) h[v_x] = 500;
        int air = 0;
        while (Anim(h) == "jump" && air < 80) {
            room.Run(1);
            ++air;
        }
        EXPECT_EQ(Anim(h), "stand");
        EXPECT_EQ(h[v_mask_index].real(), 200);
        EXPECT_EQ(ScriptRoom::Builtin("audio_is_playing", {kLandSound}).truthy(), inView);
    }
}

}  // namespace hoppers_test
