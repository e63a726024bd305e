// The stage's timed, falling and accelerating shots: one table of what each starts with and where
// its init sends it, then what ends each: the blast's animation, the lob's floor below the
// lowest view, the bomb's burst only where it is seen, the flyer's single drop, and the hazard
// that takes a whole health bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/player_room.h"

namespace stage_shots_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kHazard02 = 54, kBlast = 31, kSideShot = 1, kLob = 3, kBomb = 29, kBomb10a = 43, kFlyer = 52;
constexpr int32_t kDrop = 104, kDriftBlast = 130, kSolid = 66, kGroundTop = 185;

const Code kCode(nullptr, nullptr);

bool Playing(int32_t sound) { return ScriptRoom::Builtin("audio_is_playing", {sound}).truthy(); }

// Each shot made at (160, 120) in an empty view, `steps` steps after its init (none when empty).
TEST(StageShots, EachShotStartsAndMovesByItsRow)
{
    struct Case {
        const char* name;
        int32_t object;
        double ap, once, normal;
        std::vector<double> init;
        int steps;
        double dx, dy, xscale, direction, xd;
    };
    const Case cases[] = {
        {"the hazard stands", kHazard02, 30, 0, 0, {}, 3, 0, 0, 1, 0, 0},
        {"the blast stands without init", kBlast, 2, 0, 1, {}, 3, 0, 0, 1, 0, 0},
        {"the blast sent by init", kBlast, 2, 0, 1, {2, 90}, 3, 0, -6, 1, 90, 0},
        {"a side shot to the right", kSideShot, 3, 1, 1, {1}, 2, 6.4, 0, 1, 0, 1},
        {"a side shot to the left", kSideShot, 3, 1, 1, {-1}, 2, -6.4, 0, 1, 180, -1},
        {"a side shot with 0 flies up", kSideShot, 3, 1, 1, {0}, 2, 0, -6.4, 1, 90, 0},
        {"a lob straight up keeps its facing", kLob, 4, 0, 1, {0, -4}, 2, 0, -3.8 - 3.6, 1, 0, 0},
        {"a lob thrown left faces left", kLob, 4, 0, 1, {-2, -4}, 1, -2, -3.8, -1, 0, 0},
        {"a lob falls at most 6 a step", kLob, 4, 0, 1, {0, 10}, 1, 0, 6, 1, 0, 0},
        {"a bomb falls at most 6 a step", kBomb, 1, 1, 1, {0, 10}, 1, 0, 6, 1, 0, 0},
        {"a bomb thrown up and out", kBomb, 1, 1, 1, {1.8, -3.8}, 1, 1.8, -3.5, 1, 0, 0},
        {"the flyer speeds up by 0.16 a step", kFlyer, 5, 0, 1, {1}, 3, 0.16 + 0.32 + 0.48, 0, 1, 0, 1},
        {"the flyer to the left faces left", kFlyer, 5, 0, 1, {-1}, 2, -0.48, 0, -1, 0, -1},
    };
    PlayerRoom room;
    room.Start();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Value s = PlayerRoom::Create(160, 120, k.object);
        const Code::Target t = kCode.at(s);
        EXPECT_EQ(t[v_ap].real(), k.ap);
        EXPECT_EQ(t[v_once].real(), k.once);
        EXPECT_EQ(t[v_normal].real(), k.normal);
        EXPECT_EQ(t[v_depth].real(), 3);
        if (k.init.size() == 1) kCode.invoke(t[v_init], k.init[0]);
        if (k.init.size() == 2) kCode.invoke(t[v_init], k.init[0], k.init[1]);
        room.Run(k.steps);
        ASSERT_TRUE(PlayerRoom::Exists(s));
        EXPECT_NEAR(t[v_x].real(), 160 + k.dx, 1e-4);
        EXPECT_NEAR(t[v_y].real(), 120 + k.dy, 1e-4);
        EXPECT_EQ(t[v_image_xscale].real(), k.xscale);
        EXPECT_NEAR(t[v_direction].real(), k.direction, 1e-4);
        EXPECT_EQ(t[v_xd].real(), k.xd);
        PlayerRoom::Remove({s});
    }
}

// Several blasts in one step leave their sound playing; each lasts one pass of its 6 frames at
// 0.8 a step. The placed hazard stays outside the view and through the section clear.
TEST(StageShots, TheBlastEndsWithItsAnimationAndTheHazardStaysForGood)
{
    PlayerRoom room;
    room.Start();
    ScriptRoom::Builtin("audio_stop_all", {});
    const Value a = PlayerRoom::Create(100, 100, kBlast), b = PlayerRoom::Create(140, 100, kBlast);
    EXPECT_TRUE(Playing(21));
    const Value hazard = PlayerRoom::Create(600, 100, kHazard02);
    int steps = 0;
    while (PlayerRoom::Exists(a) && steps < 20) {
        room.Run(1);
        ++steps;
    }
    EXPECT_EQ(steps, 8);
    EXPECT_FALSE(PlayerRoom::Exists(b));
    kCode.run(mvl_Script_clean_stage);
    EXPECT_TRUE(PlayerRoom::Exists(hazard));
}

// A touch of the hazard (ap 30) kills a member at full health; it stays.
TEST(StageShots, TheHazardKillsAFullMember)
{
    PlayerRoom room;
    const int32_t player = room.Put(room.character, 100, 100);
    room.Start();
    global(v_hp)[0] = 30;
    const Value hazard = PlayerRoom::Create(100, 92, kHazard02);
    room.Run(1);
    EXPECT_EQ(GameHarness::Global("hp")[0].real(), 0);
    EXPECT_EQ(std::string(ScriptRoom::As(player)[v_anim].get().text()), "die");
    EXPECT_TRUE(PlayerRoom::Exists(hazard));
}

// The lob passes walls; its own step removes it below the stage controller's max_y + 260 (a
// line only ever below the view, which removes it as well, so the step is run here by itself).
TEST(StageShots, TheLobPassesWallsAndEndsBelowTheLowestView)
{
    PlayerRoom room;
    room.Put(kSolid, 100, 130);
    room.Start();
    const Value lob = PlayerRoom::Create(104, 120, kLob);
    kCode.invoke(kCode.at(lob)[v_init], 0, 5.8);
    room.Run(3);
    EXPECT_EQ(kCode.at(lob)[v_y].real(), 138) << "through the wall";
    kCode.at(kStage)[v_max_y] = -100;
    kCode.at(lob)[v_y] = 150;
    CInstance* inst = ScriptRoom::Inst(kCode.at(lob)[v_id].i());
    mvl_Object_o_blt_e01_Step_0(inst, inst);
    EXPECT_EQ(kCode.at(lob)[v_y].real(), 156);
    EXPECT_TRUE(PlayerRoom::Exists(lob)) << "not yet past 160";
    mvl_Object_o_blt_e01_Step_0(inst, inst);
    EXPECT_FALSE(PlayerRoom::Exists(lob));
    kCode.at(kStage)[v_max_y] = 0;
}

// A bomb bursts 2 px above itself when it strikes a wall (that step without the fall) or lands,
// only in view; o_blt_e10a's burst is the drifting blast.
TEST(StageShots, TheBombBurstsOnlyWhereItIsSeen)
{
    PlayerRoom room;
    room.Put(kSolid, 104, 96);
    room.Put(kGroundTop, 192, 140);
    room.Put(kGroundTop, 392, 140);
    room.Start();
    const Value wall = PlayerRoom::Create(100, 100, kBomb);
    kCode.invoke(kCode.at(wall)[v_init], 3, 0);
    const Value ground = PlayerRoom::Create(200, 130, kBomb10a);
    kCode.invoke(kCode.at(ground)[v_init], 0, 2);
    const Value unseen = PlayerRoom::Create(400, 130, kBomb);
    kCode.invoke(kCode.at(unseen)[v_init], 0, 2);
    room.Run(1);
    EXPECT_FALSE(PlayerRoom::Exists(wall));
    ASSERT_EQ(GameHarness::Count(kBlast), 1);
    const Code::Target burst = kCode.at(kBlast);
    EXPECT_EQ(burst[v_y].real(), 98) << "the wall stopped it before any fall";
    room.Run(5);
    EXPECT_FALSE(PlayerRoom::Exists(ground));
    EXPECT_EQ(GameHarness::Count(kDriftBlast), 1);
    EXPECT_EQ(GameHarness::Count(kBlast), 1) << "nothing bursts out of view";
}

// The flyer drops one hazard 12 px under itself the first time it is within 8 px across of the
// player, never again; without a player it drops nothing. It reaches 7 px a step after 44 steps.
TEST(StageShots, TheFlyerDropsItsHazardOnce)
{
    PlayerRoom room;
    const int32_t player = room.Put(room.character, 100, 200);
    room.Start();
    const Value f = PlayerRoom::Create(100, 60, kFlyer);
    const Code::Target t = kCode.at(f);
    kCode.invoke(t[v_init], 1);
    room.Run(1);
    ASSERT_EQ(GameHarness::Count(kDrop), 1);
    EXPECT_NEAR(kCode.at(kDrop)[v_x].real(), 100.16, 1e-4);
    EXPECT_EQ(kCode.at(kDrop)[v_y].real(), 72);
    EXPECT_EQ(t[v_step].real(), 1);
    t[v_x] = 99;
    room.Run(1);
    EXPECT_EQ(GameHarness::Count(kDrop), 1) << "passing the player again drops nothing";
    ScriptRoom::Builtin("instance_destroy", {player});
    const Value lone = PlayerRoom::Create(300, 40, kFlyer);
    kCode.invoke(kCode.at(lone)[v_init], -1);
    room.Run(43);
    EXPECT_EQ(GameHarness::Count(kDrop), 1);
    EXPECT_NEAR(kCode.at(lone)[v_spd].real(), 0.16 * 43, 1e-4);
    room.Run(1);
    EXPECT_EQ(kCode.at(lone)[v_spd].real(), 7);
}

}  // namespace stage_shots_test
