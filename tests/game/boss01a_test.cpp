// o_boss01a, the rematch of the stage-1 boss: its own air logic, which throws from the top of the
// high jump only, and on every landing sounds, shakes the camera and drops a rock kept 48 px
// inside the view's sides; the rest is o_boss01's.
#include <gtest/gtest.h>

#include <string>

#include "support/boss_room.h"

namespace boss01a_test {

using game::Code;
using game::Value;
using namespace game;
using namespace boss_room;

constexpr int32_t kBoss = 72, kRock = 58, kAimedRock = 119;
constexpr int32_t kLandSound = 19;

const Text kJump{"jump"};

// Starts a jump of the working boss with the given speeds, as its squat does.
void Jump(const Value& boss, double xspd, double yspd)
{
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    b[v_xspd] = xspd;
    b[v_yspd] = yspd;
    Self(boss).run(mvl_Script_anim_switch, kJump);
    ScriptRoom::Builtin("audio_stop_all", {});
}

// The high jump (straight up at 7) turns to "atoss" on its 35th step in the air and throws one
// aimed rock; a short hop toward the player never throws. Both landings thud, shake the camera 30
// steps, drop one rock from 16 px below the view's top over the player, and end in "stand".
TEST(Boss01a, OnlyTheHighJumpThrowsAndEveryLandingShakesAndDrops)
{
    struct Case {
        const char* name;
        double xspd, yspd;
        int atossStep;  // 0: never
    };
    for (const Case& k : {Case{"high jump", 0, -7, 35}, Case{"short hop", -1, -4, 0}}) {
        SCOPED_TRACE(k.name);
        BossRoom room(100, Arena{.camX = 0, .camY = 40});
        const Value boss = room.Boss(kBoss, 200);
        const Code::Target b = kCode.at(boss);
        Jump(boss, k.xspd, k.yspd);
        NewOnes thrown(kAimedRock);
        size_t throws = 0;
        int atoss = 0, n = 0;
        while (Anim(b) != "stand" && n < 120) {
            room.Run(1);
            ++n;
            if (!atoss && Anim(b) == "atoss") atoss = n;
            throws += thrown.Take().size();
        }
        EXPECT_EQ(atoss, k.atossStep);
        EXPECT_EQ(throws, k.atossStep ? 1u : 0u);
        EXPECT_EQ(Anim(b), "stand");
        EXPECT_EQ(b[v_y].real(), 199);
        EXPECT_TRUE(Playing(kLandSound));
        const Code::Target stage = kCode.at(player_room::kStage);
        EXPECT_EQ(stage[v_quake].real(), 1);
        EXPECT_EQ(stage[v_alarm][11].real(), 30);
        ASSERT_EQ(GameHarness::Count(kRock), 1);
        const Code::Target rock = kCode.at(First(kRock));
        EXPECT_EQ(rock[v_xstart].real(), 100);
        EXPECT_EQ(rock[v_ystart].real(), 40 + 16);
        EXPECT_EQ(rock[v_xspd].real(), 0);
        EXPECT_EQ(rock[v_xd].real(), b[v_image_xscale].real());
    }
}

// The dropped rock follows the player's x but stays 48 px inside the sides of the view, wherever
// the camera stands.
TEST(Boss01a, TheRockFallsAtLeast48PxInsideTheView)
{
    struct Case {
        double px, rockX;
    };
    for (const Case& k : {Case{250, 250}, Case{110, 148}, Case{410, 372}}) {
        SCOPED_TRACE(k.px);
        BossRoom room(k.px, Arena{.camX = 100, .camY = 40});
        const Value boss = BossRoom::Make(kBoss, 260, 150);
        Jump(boss, 0, 0);
        room.RunUntil(kCode.at(boss), "stand", 60);
        ASSERT_EQ(GameHarness::Count(kRock), 1);
        EXPECT_EQ(kCode.at(First(kRock))[v_xstart].real(), k.rockX);
        EXPECT_EQ(kCode.at(First(kRock))[v_ystart].real(), 40 + 16);
    }
}

// Without a living player the top of the high jump throws nothing and the landing drops nothing,
// but it still thuds and shakes the camera.
TEST(Boss01a, WithoutAPlayerItOnlyThudsAndShakes)
{
    BossRoom room(0);
    const Value boss = room.Boss(kBoss, 200);
    const Code::Target b = kCode.at(boss);
    Jump(boss, 0, -7);
    std::string seen;
    for (int n = 0; n < 120 && Anim(b) != "stand"; ++n) {
        room.Run(1);
        if (Anim(b) == "atoss") seen = "atoss";
    }
    EXPECT_EQ(seen, "");
    EXPECT_EQ(Anim(b), "stand");
    EXPECT_TRUE(Playing(kLandSound));
    EXPECT_EQ(kCode.at(player_room::kStage)[v_quake].real(), 1);
    EXPECT_EQ(GameHarness::Count(kRock) + GameHarness::Count(kAimedRock), 0);
}

}  // namespace boss01a_test
