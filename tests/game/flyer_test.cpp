// The swooping flyer: its wake-up toward the view's middle, when a player draws a swoop or a turn,
// a whole swoop and climb back to its height with the wing beat kept, and its silent removal
// outside the camera's vertical range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/player_room.h"

namespace flyer_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kFlyer = 48, kExplosion = 149, kSmall = 23, kLarge = 126;
const Text kFlyState{"fly"};

const Code kCode(nullptr, nullptr);

std::string Anim(const Code& t) { return t[v_anim].get().text(); }

TEST(Flyer, ItWakesInViewAndCruisesTowardTheMiddleAtItsHeight)
{
    PlayerRoom room;
    const int32_t left = room.Put(kFlyer, 100, 80), right = room.Put(kFlyer, 160, 120), far = room.Put(kFlyer, 500, 80);
    room.Start();
    const Code l = ScriptRoom::As(left), r = ScriptRoom::As(right), f = ScriptRoom::As(far);
    EXPECT_EQ(l[v_y].real(), 80) << "at its placed height";
    EXPECT_EQ(l[v_ap].real(), 3);
    EXPECT_EQ(l[v_hp].real(), 1);
    room.Run(1);
    EXPECT_TRUE(l[v_visible].get().truthy());
    EXPECT_EQ(l[v_miss].real(), 0);
    EXPECT_EQ(l[v_x].real(), 100) << "it wakes without moving";
    room.Run(2);
    EXPECT_EQ(l[v_x].real(), 103);
    EXPECT_EQ(r[v_x].real(), 157) << "at the middle itself it flies left";
    EXPECT_EQ(r[v_image_xscale].real(), -1);
    EXPECT_EQ(l[v_y].real(), 80);
    EXPECT_EQ(f[v_x].real(), 500);
    EXPECT_FALSE(f[v_visible].get().truthy());
}

// Cruising right at 1.5 from (100, 100), one step with the player at (100 + dx, 100 + dy).
TEST(Flyer, ThePlayersPlaceDrawsASwoopATurnOrNothing)
{
    struct Case {
        const char* name;
        double dx, dy;
        const char* anim;
        double xspd, yspd, xscale;
    };
    const Case cases[] = {
        {"in reach below: a swoop on a 26-step line", 30, 52, "swoop", 30.0 / 26, 2, 1},
        {"in reach above, behind: it turns to face it", -52, -26, "swoop", -2, -1, -1},
        {"60 across is still in reach", 60, 26, "swoop", 60.0 / 26, 1, 1},
        {"8 up or down is too level", 20, 8, "fly", 1.5, 0, 1},
        {"level", 20, 0, "fly", 1.5, 0, 1},
        {"240 down is too far, and no turn either", -100, 240, "fly", 1.5, 0, 1},
        {"61 to 68 behind: neither swoop nor turn", -68, 50, "fly", 1.5, 0, 1},
        {"over 68 behind: it turns", -69, 50, "fly", -1.5, 0, -1},
        {"far ahead: no turn", 100, 50, "fly", 1.5, 0, 1},
    };
    PlayerRoom room;
    const int32_t id = room.Put(kFlyer, 100, 100);
    const int32_t player = room.Put(room.character, 600, 100);
    room.Start();
    const Code f = ScriptRoom::As(id), p = ScriptRoom::As(player);
    room.Run(1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        f.run(mvl_Script_anim_switch, kFlyState);
        f[v_x] = 100;
        f[v_y] = 100;
        f[v_xspd] = 1.5;
        f[v_yspd] = 0;
        f[v_image_xscale] = 1;
        p[v_x] = 100 + k.dx;
        p[v_y] = 100 + k.dy;
        room.Run(1);
        EXPECT_EQ(Anim(f), k.anim);
        EXPECT_NEAR(f[v_xspd].real(), k.xspd, 1e-9);
        EXPECT_NEAR(f[v_yspd].real(), k.yspd, 1e-9);
        EXPECT_EQ(f[v_image_xscale].real(), k.xscale);
    }
}

// A swoop down to the player's depth and back: vertically 0.03 faster each step on the way down,
// as much slower on the way up, back at exactly its height facing the player; the two-frame beat
// (2 steps each) runs on through the changes.
TEST(Flyer, ItSwoopsToThePlayersDepthAndClimbsBackToItsHeight)
{
    PlayerRoom room;
    const int32_t id = room.Put(kFlyer, 100, 60);
    const int32_t player = room.Put(room.character, 140, 160);
    room.Start();
    const Code f = ScriptRoom::As(id);
    ScriptRoom::As(player)[v_miss] = 1;  // the pass through the player hurts nobody
    room.Run(1);
    std::vector<double> frames;
    std::vector<std::string> anims;
    double deepest = 0, lastYspd = 0;
    bool sped = true;
    for (int i = 0; i < 200 && (anims.empty() || anims.back() != "fly"); ++i) {
        room.Run(1);
        frames.push_back(f[v_image_index].real());
        anims.push_back(Anim(f));
        deepest = std::max(deepest, f[v_y].real());
        if (anims.back() == "swoop" && anims.size() > 1 && anims[anims.size() - 2] == "swoop")
            sped = sped && std::abs(f[v_yspd].real() - lastYspd - 0.03) < 1e-9;
        lastYspd = f[v_yspd].real();
    }
    EXPECT_TRUE(sped);
    EXPECT_NE(std::find(anims.begin(), anims.end(), "back"), anims.end());
    ASSERT_EQ(anims.back(), "fly");
    EXPECT_GE(deepest, 160);
    EXPECT_EQ(f[v_y].real(), 60) << "exactly its cruising height";
    EXPECT_EQ(f[v_yspd].real(), 0);
    EXPECT_EQ(f[v_xspd].real(), f[v_image_xscale].real() * 1.5);
    EXPECT_EQ(f[v_image_xscale].real(), ScriptRoom::As(player)[v_x].real() > f[v_x].real() ? 1 : -1);
    for (size_t i = 4; i < frames.size(); ++i) ASSERT_EQ(frames[i], frames[i - 4]) << "the beat restarted at step " << i;
}

// Out of [min_y - 16, max_y + 256] it is removed, without explosion or pickup.
TEST(Flyer, OutsideTheCamerasRangeItLeavesSilently)
{
    struct Case {
        double y;
        bool stays;
    };
    const Case cases[] = {{-16, true}, {-16.5, false}, {356, true}, {356.5, false}};
    PlayerRoom room;
    std::vector<int32_t> ids;
    for (size_t i = 0; i < 4; ++i) ids.push_back(room.Put(kFlyer, 40 + 60 * static_cast<float>(i), 100));
    room.Start();
    room.Run(1);
    kCode.at(kStage)[v_min_y] = 0;
    kCode.at(kStage)[v_max_y] = 100;
    for (size_t i = 0; i < 4; ++i) ScriptRoom::As(ids[i])[v_y] = cases[i].y;
    room.Run(1);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(ScriptRoom::Builtin("instance_exists", {ids[i]}).truthy(), cases[i].stays) << cases[i].y;
    EXPECT_EQ(GameHarness::Count(kExplosion), 0);
    EXPECT_EQ(GameHarness::Count(kSmall) + GameHarness::Count(kLarge), 0);
}

}  // namespace flyer_test
