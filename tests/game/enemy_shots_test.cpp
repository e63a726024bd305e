// The enemy shots: the parent's defaults and its end outside the view (and the children that stay
// there), the family's hits on the player, the section clear, and the simple shots one by one:
// what each starts with, where its init sends it, and how it ends.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/player_room.h"

namespace enemy_shots_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kShot00 = 114, kBlade = 95, kShield = 65, kBoomerang = 85, kHazard = 104, kBlast = 130, kFragment = 160;
constexpr int32_t kBomb = 43;  // o_blt_e10a

const Code kCode(nullptr, nullptr);

bool Playing(int32_t sound) { return ScriptRoom::Builtin("audio_is_playing", {sound}).truthy(); }

struct ShotRoom : PlayerRoom {
    explicit ShotRoom(bool withCharacter = false)
    {
        if (withCharacter) id = Put(character, 100, 100);
        plain = AddObject("t_plain_shot", kEnemyShot);  // a child with no events of its own
        Start();
    }
    Code Me() const { return ScriptRoom::As(id); }
    int32_t id = -1, plain = -1;
};

TEST(EnemyShots, TheParentsDefaultsHoldBeforeInit)
{
    ShotRoom room;
    for (int32_t object : {room.plain, kShot00}) {
        SCOPED_TRACE(object);
        const Code::Target s = kCode.at(PlayerRoom::Create(100, 100, object));
        EXPECT_EQ(s[v_depth].real(), 3);
        EXPECT_EQ(s[v_ap].real(), object == kShot00 ? 2 : 1);
        EXPECT_EQ(s[v_once].real(), 1);
        EXPECT_EQ(s[v_xd].real(), 0);
        EXPECT_EQ(s[v_normal].real(), 1);
        EXPECT_EQ(s[v_speed].real(), 0) << "nothing moves it before init";
    }
}

// Wholly outside view 0 a shot goes, unless it is one of the children that stay there.
TEST(EnemyShots, LeavingTheViewDestroysAllButTheKeptChildren)
{
    ShotRoom room;
    struct Case {
        int32_t object;
        bool kept;
    };
    const Case cases[] = {{room.plain, false}, {kShot00, false}, {kFragment, false}, {kShield, true}, {kBoomerang, true}};
    std::vector<Value> shots;
    for (const Case& k : cases) shots.push_back(PlayerRoom::Create(400, 120, k.object));
    // The boomerang lives as long as its owner, here the stage controller; it flies on to the right.
    kCode.invoke(kCode.at(shots.back())[v_init], kCode.at(kStage)[v_id], 1, 0, 40);
    const Value inside = PlayerRoom::Create(318, 120, kShot00);
    room.Run(1);
    for (size_t i = 0; i < shots.size(); ++i) EXPECT_EQ(PlayerRoom::Exists(shots[i]), cases[i].kept) << cases[i].object;
    EXPECT_TRUE(PlayerRoom::Exists(inside)) << "a shot partly in view stays";
}

// Members of the family hurt the player through the parent's contract with their own values.
TEST(EnemyShots, TheFamilyHurtsThePlayerByItsOwnValues)
{
    struct Case {
        int32_t object;
        double xd;
        double hpAfter, facingAfter;
        bool stays;
    };
    const Case cases[] = {
        {kShot00, -1, 28, 1, false},  // ap 2, used up, the player turns toward it
        {kBlade, 1, 24, -1, true},    // ap 6, stays
        {kShield, 0, 29, 1, true},    // ap 1, stays, the facing is left alone
    };
    ShotRoom room(true);
    const Code c = room.Me();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.object);
        global(v_hp)[0] = 30;
        c[v_miss_time] = 0;
        c[v_image_xscale] = k.xd == 0 ? 1 : k.xd;
        const Value s = PlayerRoom::Create(100, 92, k.object);
        if (k.object != kShield) kCode.invoke(kCode.at(s)[v_init], k.xd, 0, 0);
        room.Run(1);
        EXPECT_EQ(GameHarness::Global("hp")[0].real(), k.hpAfter);
        EXPECT_EQ(c[v_image_xscale].real(), k.facingAfter);
        EXPECT_EQ(PlayerRoom::Exists(s), k.stays);
        PlayerRoom::Remove({s});
    }
    // A harmless one is kept even when single-hit.
    global(v_hp)[0] = 30;
    c[v_miss_time] = 0;
    const Value harmless = PlayerRoom::Create(100, 92, kShot00);
    kCode.at(harmless)[v_ap] = 0;
    room.Run(1);
    EXPECT_EQ(GameHarness::Global("hp")[0].real(), 30);
    EXPECT_TRUE(PlayerRoom::Exists(harmless));
}

TEST(EnemyShots, TheSectionClearTakesOnlyTheNormalOnes)
{
    ShotRoom room;
    const Value normal = PlayerRoom::Create(100, 100, kShot00);
    const Value shield = PlayerRoom::Create(120, 100, kShield);
    const Value kept = PlayerRoom::Create(140, 100, kHazard);
    kCode.at(kept)[v_normal] = 0;
    kCode.run(mvl_Script_clean_stage);
    EXPECT_FALSE(PlayerRoom::Exists(normal));
    EXPECT_FALSE(PlayerRoom::Exists(shield));
    EXPECT_TRUE(PlayerRoom::Exists(kept));
}

// Each simple shot: its values and creation sound, and where it stands `steps` steps after its
// init at (160, 120).
TEST(EnemyShots, EachSimpleShotStartsAndMovesByItsRow)
{
    struct Case {
        int32_t object;
        double ap, once, sound;    // sound -1: none
        std::vector<double> init;  // empty: no init
        int steps;
        double dx, dy, angle, xd;
    };
    const double r = std::sqrt(0.5);
    const Case cases[] = {
        {kShot00, 2, 1, 43, {-1, 3, 180}, 1, -3, 0, 0, -1},
        {68, 6, 1, 43, {1, 6, 90}, 2, 0, -12, 0, 1},              // o_blt_e00d, o_blt_e00's sound
        {81, 4, 1, 43, {1, 5, 0}, 2, 10, 0, 0, 1},                // o_blt_e20
        {132, 3, 1, 43, {-1, 4, 180}, 2, -8, 0, 0, -1},           // o_blt_e21
        {kBlade, 6, 0, 12, {1, 6, 45}, 1, 6 * r, -6 * r, 45, 1},  // drawn along its path
        {64, 5, 1, -1, {-1, 2.5, 180}, 2, -5, 0, 0, -1},          // o_blt_e26
        {178, 6, 1, 27, {1, 2.5, 270}, 2, 0, 5, 270, 1},          // o_blt_e08, drawn along its path
        {kFragment, 4, 0, -1, {0, 0}, 4, 0, 3, 0, 0},             // 0.3 + 0.6 + 0.9 + 1.2
        {kBlast, 5, 0, -1, {1, 0}, 2, 2, 0, 0, 0},
        {kHazard, 4, 0, -1, {}, 3, 0, 0, 0, 0},
        {kShield, 1, 0, -1, {}, 3, 0, 0, 0, 0},
        {4, 2, 1, 43, {1, 3, 0}, 2, 6, 0, 0, 1},
        {192, 2, 1, 43, {-1, 3, 180}, 2, -6, 0, 0, -1},
    };
    ShotRoom room;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.object);
        ScriptRoom::Builtin("audio_stop_all", {});
        const Value s = PlayerRoom::Create(160, 120, k.object);
        const Code::Target t = kCode.at(s);
        EXPECT_EQ(t[v_ap].real(), k.ap);
        EXPECT_EQ(t[v_once].real(), k.once);
        EXPECT_EQ(t[v_depth].real(), 3);
        if (k.sound >= 0) {
            EXPECT_TRUE(Playing(static_cast<int32_t>(k.sound)));
        }
        if (k.init.size() == 3) kCode.invoke(t[v_init], k.init[0], k.init[1], k.init[2]);
        if (k.init.size() == 2) kCode.invoke(t[v_init], k.init[0], k.init[1]);
        room.Run(k.steps);
        ASSERT_TRUE(PlayerRoom::Exists(s));
        EXPECT_NEAR(t[v_x].real(), 160 + k.dx, 1e-4);
        EXPECT_NEAR(t[v_y].real(), 120 + k.dy, 1e-4);
        EXPECT_EQ(t[v_image_angle].real(), k.angle);
        EXPECT_EQ(t[v_xd].real(), k.xd);
        PlayerRoom::Remove({s});
    }
}

// The blast ends with its animation (6 frames at 0.4 a step), the hazard 120 steps after it was
// made; the bomb's burst is a blast of object 130.
TEST(EnemyShots, TheBlastAndTheHazardEndOnTheirOwn)
{
    ShotRoom room;
    const Value blast = PlayerRoom::Create(160, 120, kBlast);
    const Value hazard = PlayerRoom::Create(200, 120, kHazard);
    int blastSteps = 0;
    while (PlayerRoom::Exists(blast) && blastSteps < 40) {
        room.Run(1);
        ++blastSteps;
    }
    EXPECT_GE(blastSteps, 14);
    EXPECT_LE(blastSteps, 16);
    room.Run(119 - blastSteps);
    EXPECT_TRUE(PlayerRoom::Exists(hazard));
    room.Run(1);
    EXPECT_FALSE(PlayerRoom::Exists(hazard));
    EXPECT_EQ(kCode.at(PlayerRoom::Create(160, 120, kBomb))[v_bt].real(), kBlast);
}

}  // namespace enemy_shots_test
