// The vertical strafer: its start toward the view's middle line, awake from creation; the reach
// in which the player draws its fire; and a whole pass: the pair of shots, the turn back and its
// removal on its first step out of view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/player_room.h"

namespace strafer_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kStrafer = 90, kSideShot = 1;

const Code kCode(nullptr, nullptr);

std::string Anim(const Code::Target& t) { return t[v_anim].get().text(); }

// Above the view's middle line it sinks, on it or below it rises; without a player it never turns
// nor fires.
TEST(Strafer, ItDriftsTowardTheMiddleLineAwakeFromCreation)
{
    PlayerRoom room;
    room.Start();
    const Value high = PlayerRoom::Create(100, 119.5, kStrafer);
    const Value middle = PlayerRoom::Create(200, 120, kStrafer);
    const Code::Target h = kCode.at(high), m = kCode.at(middle);
    EXPECT_EQ(h[v_y].real(), 119.5) << "the parent's lift is undone";
    EXPECT_EQ(h[v_ap].real(), 4);
    EXPECT_EQ(h[v_hp].real(), 1);
    EXPECT_TRUE(h[v_visible].get().truthy());
    EXPECT_EQ(h[v_miss].real(), 0);
    EXPECT_EQ(h[v_met].real(), 1);
    h[v_image_xscale] = -1;
    room.Run(100);
    EXPECT_NEAR(h[v_y].real(), 119.5 + 160, 1e-2);
    EXPECT_NEAR(m[v_y].real(), 120 - 160, 1e-2);
    EXPECT_EQ(Anim(h), "fly");
    EXPECT_EQ(h[v_image_xscale].real(), -1);
    EXPECT_EQ(GameHarness::Count(kSideShot), 0);
}

// Held still at y 100, one step with the player `d` px below (negative: above) and to its left.
TEST(Strafer, ThePlayerDrawsItsFireFrom48BelowTo32Above)
{
    struct Case {
        double d;
        bool fires;
    };
    const Case cases[] = {{0, true}, {40, true}, {48, true}, {49, false}, {-32, true}, {-33, false}, {-40, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.d);
        PlayerRoom room;
        room.Put(room.character, 150, static_cast<float>(100 + k.d));
        room.Start();
        const Code::Target s = kCode.at(PlayerRoom::Create(200, 100, kStrafer));
        s[v_yspd] = 0;
        room.Run(1);
        EXPECT_EQ(s[v_image_xscale].real(), -1) << "it faces the player";
        EXPECT_EQ(Anim(s), k.fires ? "shot" : "fly");
    }
}

// Sinking into the player's reach: the pair 36 px apart at its x, both its facing, 15 steps into
// "shot"; 5 steps later it leaves upward at 6 px a step and is removed once out of view.
TEST(Strafer, APassFiresThePairTurnsBackAndLeaves)
{
    PlayerRoom room;
    room.Put(room.character, 260, 100);
    room.Start();
    const Value strafer = PlayerRoom::Create(200, 40, kStrafer);
    const Code::Target s = kCode.at(strafer);
    int steps = 0;
    while (Anim(s) == "fly" && steps < 100) {
        room.Run(1);
        ++steps;
    }
    ASSERT_EQ(Anim(s), "shot");
    EXPECT_NEAR(s[v_y].real(), 40 + 1.6 * steps, 1e-2);
    EXPECT_GE(s[v_y].real() + 48, 100.0);
    // The step it turned counts as the first of "shot".
    room.Run(13);
    EXPECT_EQ(GameHarness::Count(kSideShot), 0);
    room.Run(1);
    ASSERT_EQ(GameHarness::Count(kSideShot), 2);
    const double y = s[v_y].real();
    double ys[2];
    int i = 0;
    kCode.with(kSideShot, [&](Code& w) {
        EXPECT_EQ(w[v_xstart].real(), 200);
        EXPECT_EQ(w[v_xd].real(), 1);
        ys[i++] = w[v_ystart].real();
    });
    EXPECT_NEAR(std::min(ys[0], ys[1]), y - 18, 1e-2);
    EXPECT_NEAR(std::max(ys[0], ys[1]), y + 18, 1e-2);
    room.Run(4);
    EXPECT_EQ(Anim(s), "shot");
    room.Run(1);
    EXPECT_EQ(Anim(s), "go");
    EXPECT_EQ(s[v_yspd].real(), -6);
    const double turn = s[v_y].real();
    int more = 0;
    while (PlayerRoom::Exists(strafer) && more < 60) {
        room.Run(1);
        ++more;
        if (PlayerRoom::Exists(strafer)) {
            EXPECT_NEAR(s[v_y].real(), turn - 6 * more, 1e-2);
        }
    }
    EXPECT_FALSE(PlayerRoom::Exists(strafer));
    EXPECT_EQ(more, static_cast<int>(turn / 6) + 1) << "gone on its first step wholly above the view";
}

}  // namespace strafer_test
