// o_morv2, the antagonist's figure: the hop in and the landing, the idle loop that keeps turning to
// the player, a body that neither hurts nor stops shots, and a fall over no ground.
#include <gtest/gtest.h>

#include <vector>

#include "support/boss_room.h"

namespace morv2_test {

using game::Code;
using game::Value;
using namespace game;
using namespace boss_room;

constexpr int32_t kMorv = 135;

// Made at (x, 150) over the floor at 200, it faces the player once (left when level in x), rises
// 21 px over 14 steps without turning, lands on the floor and idles: frame 1 for 9 steps counting
// the landing, then frames 2 and 1 for 10 steps each, facing the player every step.
TEST(Morv2, ItHopsInLandsAndIdlesFacingThePlayer)
{
    struct Case {
        double px, facing;
    };
    for (const Case& k : {Case{60, -1}, Case{300, 1}, Case{200, -1}}) {
        SCOPED_TRACE(k.px);
        BossRoom room(k.px);
        const Value morv = BossRoom::Make(kMorv, 200, 150);
        const Code::Target m = kCode.at(morv);
        const Code::Target player = kCode.at(room.Character());
        EXPECT_EQ(m[v_image_xscale].real(), k.facing);
        EXPECT_EQ(m[v_ap].real(), 0);
        EXPECT_EQ(m[v_mask_index].real(), 171);
        EXPECT_TRUE(m[v_visible].get().truthy());
        EXPECT_EQ(Anim(m), "jump");
        player[v_x] = k.facing < 0 ? 400 : 10;  // it does not turn in the air
        double top = m[v_y].real();
        int n = 0;
        for (; Anim(m) == "jump" && n < 60; ++n) {
            room.Run(1);
            top = std::min(top, m[v_y].real());
            EXPECT_EQ(m[v_image_xscale].real(), k.facing);
            if (n == 13) {
                EXPECT_NEAR(top, 149 - 21, 1e-4) << "the top after 14 steps";
            }
        }
        EXPECT_NEAR(top, 149 - 21, 1e-4);
        EXPECT_EQ(Anim(m), "idle");
        EXPECT_EQ(m[v_y].real(), 199);
        std::vector<double> frames{m[v_image_index].real()};
        for (int i = 0; i < 39; ++i) {
            if (i == 20) player[v_x] = k.facing < 0 ? 10 : 400;
            room.Run(1);
            frames.push_back(m[v_image_index].real());
            EXPECT_EQ(m[v_image_xscale].real(), i < 20 ? -k.facing : k.facing) << i;
        }
        std::vector<double> expected;
        for (int i = 0; i < 40; ++i) expected.push_back(i < 9 || (i - 9) / 10 % 2 == 1 ? 1 : 2);
        EXPECT_EQ(frames, expected);
    }
}

// Its body hurts a player who can be hurt only once its `ap` is raised, and a player's shot on it
// stays unused and takes nothing off it.
TEST(Morv2, TouchingItHurtsNothingAndShotsPassThrough)
{
    BossRoom room(200);
    const Value morv = BossRoom::Make(kMorv, 200, 200);
    const Code::Target m = kCode.at(morv);
    kCode.at(room.Character())[v_miss] = 0;
    room.RunUntil(m, "idle", 60);
    const Value shot = BossRoom::ShotAt(200, 185);
    room.Run(5);
    EXPECT_EQ(player_room::g_hurts, 0);
    EXPECT_TRUE(BossRoom::Exists(shot));
    EXPECT_EQ(m[v_hp].real(), 1);
    m[v_ap] = 1;
    room.Run(1);
    EXPECT_EQ(player_room::g_hurts, 1) << "the player and the figure do overlap";
}

// Over no ground it falls on at 6 px a step and never idles.
TEST(Morv2, OverNoGroundItFallsForGood)
{
    BossRoom room(60, Arena{.right = 320});
    const Value morv = BossRoom::Make(kMorv, 500, 100);
    const Code::Target m = kCode.at(morv);
    room.Run(50);
    const double y = m[v_y].real();
    room.Run(1);
    EXPECT_EQ(m[v_y].real() - y, 6);
    EXPECT_EQ(Anim(m), "jump");
}

}  // namespace morv2_test
