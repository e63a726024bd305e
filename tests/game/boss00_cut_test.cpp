// o_boss00_cut, the boss figure of the pre-fight scene: made on the ground it hops up about 19 px,
// lands where it was made, idles 120 steps on frames 0 and 1, then stands on frame 1 for good; the
// player's shots pass through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/boss_room.h"

namespace boss00_cut_test {

using game::Code;
using game::Value;
using namespace game;
using namespace boss_room;

constexpr int32_t kActor = 49;

TEST(Boss00Cut, ItHopsLandsIdlesAndStandsForGood)
{
    BossRoom room(60);
    const Value actor = BossRoom::Make(kActor, 160, 200);
    const Code::Target a = kCode.at(actor);
    EXPECT_EQ(a[v_y].real(), 199) << "on the floor, lifted 1 px by the enemy parent";
    EXPECT_EQ(a[v_yspd].real(), -2);
    EXPECT_EQ(a[v_grav].real(), 0.1);
    EXPECT_EQ(a[v_mask_index].real(), 171);
    EXPECT_EQ(a[v_hh].real(), 21);
    EXPECT_TRUE(a[v_visible].get().truthy());
    EXPECT_EQ(Anim(a), "jump");
    EXPECT_EQ(a[v_image_index].real(), 5);

    // The hop: up 0.1 px per step less each step, about 19 px, then down onto the floor.
    double top = 199, y = 199, yspd = -2;
    int n = 0;
    while (Anim(a) == "jump" && n < 100) {
        room.Run(1);
        ++n;
        yspd = std::min(yspd + 0.1, 6.0);
        if (yspd < 0) {
            y += yspd;
            EXPECT_NEAR(a[v_y].real(), y, 1e-3) << n;
        }
        top = std::min(top, a[v_y].real());
    }
    EXPECT_NEAR(top, 180, 1e-3);
    ASSERT_EQ(Anim(a), "idle");
    EXPECT_EQ(a[v_y].real(), 199);
    EXPECT_GT(n, 38);

    // A shot passes through, unspent.
    const Value shot = BossRoom::ShotAt(160, 190, 5);

    // The idle: frames 0 and 1 every 8 steps, the landing's step its first; 120 steps, then the
    // stand on frame 1, which nothing ends.
    std::vector<double> frames;
    int idle = 1;
    while (Anim(a) == "idle" && idle < 200) {
        room.Run(1);
        ++idle;
        frames.push_back(a[v_image_index].real());
    }
    EXPECT_EQ(idle, 120);
    EXPECT_EQ(Anim(a), "stand");
    for (size_t i = 0; i + 1 < frames.size(); ++i) EXPECT_EQ(frames[i], ((i + 2) / 8) % 2) << i;
    EXPECT_EQ(a[v_hp].real(), 1);
    EXPECT_TRUE(BossRoom::Exists(shot));
    room.Run(100);
    EXPECT_EQ(Anim(a), "stand");
    EXPECT_EQ(a[v_image_index].real(), 1);
    EXPECT_EQ(a[v_y].real(), 199);
}

}  // namespace boss00_cut_test
