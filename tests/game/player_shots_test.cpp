// The player's shots and melee hitbox: what each shot starts with, where init sends it, the
// accelerating shot's cap, leaving the view, and how enemies take shots and hitboxes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/player_room.h"

namespace player_shots_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kBuster = 116;        // o_blt_p00
constexpr int32_t kRocket = 153;        // o_blt_p01
constexpr int32_t kBlade = 14;          // o_blt_p02
constexpr int32_t kBullet = 198;        // o_blt_p03
constexpr int32_t kHeavyRocket = 158;   // o_blt_p04
constexpr int32_t kStrongBullet = 108;  // o_blt_p05

bool Playing(int32_t sound) { return ScriptRoom::Builtin("audio_is_playing", {sound}).truthy(); }

// Game code outside any instance.
const Code kCode(nullptr, nullptr);

std::vector<double> Damage(const Value& enemy) { return g_damage[kCode.at(enemy)[v_id].i()]; }

// A shot fired as the characters fire them: created, then sent off by its init.
Value Fire(double x, double y, int32_t object, double arg)
{
    const Value shot = PlayerRoom::Create(x, y, object);
    kCode.invoke(kCode.at(shot)[v_init], arg);
    return shot;
}

TEST(PlayerShots, EachShotStartsWithItsAttackMotionAndSound)
{
    PlayerRoom room;
    room.Start();
    const double kUnset = -1;
    struct Case {
        int32_t object;
        double ap, once, speed, imageSpeed, gravity;
        int32_t sound;
    };
    const Case cases[] = {
        {kBuster, 1, 1, 5, kUnset, 0, 64}, {kRocket, 3, 0, 2, 0.5, 0.4, 5},      {kBlade, 3, 0, 6, 0.5, 0, -1},
        {kBullet, 1, 1, 7, kUnset, 0, 46}, {kHeavyRocket, 4, 0, 2, 0.5, 0.6, 5}, {kStrongBullet, 2, 0, 7, kUnset, 0, 46},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.object);
        ScriptRoom::Builtin("audio_stop_all", {});
        const Value shot = PlayerRoom::Create(100, 100, k.object);
        const Code::Target s = kCode.at(shot);
        ASSERT_TRUE(s);
        EXPECT_EQ(s[v_depth].real(), 3);
        EXPECT_EQ(s[v_ap].real(), k.ap);
        EXPECT_EQ(s[v_once].real(), k.once);
        EXPECT_DOUBLE_EQ(s[v_speed].real(), k.speed);
        if (k.imageSpeed != kUnset) {
            EXPECT_DOUBLE_EQ(s[v_image_speed].real(), k.imageSpeed);
        }
        EXPECT_FLOAT_EQ(s[v_gravity].real(), k.gravity) << "motion values are single floats";
        for (int32_t sound : {64, 5, 46}) EXPECT_EQ(Playing(sound), sound == k.sound) << "sound " << sound;
        PlayerRoom::Remove({shot});
    }
    EXPECT_EQ(kCode.at(PlayerRoom::Create(0, 0, kHitbox))[v_depth].real(), 6);
}

TEST(PlayerShots, InitSendsTheShotAlongTheFacingOrTheAngle)
{
    PlayerRoom room;
    room.Start();
    struct Case {
        int32_t object;
        double arg, direction, xscale, angle;
    };
    const Case cases[] = {
        {kBuster, -1, 180, -1, 0}, {kBuster, 1, 0, 1, 0},       {kRocket, -1, 180, -1, 0},      {kHeavyRocket, 1, 0, 1, 0},
        {kBlade, 45, 45, 1, 45},   {kBullet, 270, 270, 1, 270}, {kStrongBullet, 90, 90, 1, 90},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.object * 1000 + k.arg);
        const Value shot = Fire(100, 100, k.object, k.arg);
        const Code::Target s = kCode.at(shot);
        EXPECT_DOUBLE_EQ(s[v_direction].real(), k.direction);
        EXPECT_EQ(s[v_image_xscale].real(), k.xscale);
        EXPECT_DOUBLE_EQ(s[v_image_angle].real(), k.angle);
        if (k.object == kRocket || k.object == kHeavyRocket) {
            EXPECT_DOUBLE_EQ(s[v_gravity_direction].real(), k.direction);
        }
        PlayerRoom::Remove({shot});
    }
}

TEST(PlayerShots, TheBusterFliesLeftMirroredAndIsGoneOutsideTheView)
{
    PlayerRoom room;
    room.Start();
    const Value shot = Fire(100, 100, kBuster, -1);
    const Code::Target s = kCode.at(shot);
    room.Run(1);
    EXPECT_DOUBLE_EQ(s[v_x].real(), 95);
    room.Run(20);
    ASSERT_TRUE(PlayerRoom::Exists(shot)) << "x 0: its box still reaches into the view";
    EXPECT_NEAR(s[v_x].real(), -5, 1e-9);
    room.Run(2);
    EXPECT_FALSE(PlayerRoom::Exists(shot));
}

// Speed 2, 0.4 more each step along the flight; the first Step that sees more than 12 holds 12 and
// ends the acceleration.
TEST(PlayerShots, TheRocketAcceleratesUpToTwelveForGood)
{
    PlayerRoom room;
    room.Start();
    const Value shot = Fire(310, 100, kRocket, -1);
    const Code::Target s = kCode.at(shot);
    std::vector<double> speeds;
    double lastX = 310;
    for (int step = 1; step <= 30; ++step) {
        room.Run(1);
        speeds.push_back(s[v_speed].real());
        EXPECT_LT(s[v_x].real(), lastX) << "step " << step;
        lastX = s[v_x].real();
    }
    // Single-float motion: the speeds are within the runtime's comparison tolerance of the sums.
    constexpr double kTolerance = 0.00001;
    EXPECT_NEAR(speeds[0], 2.4, kTolerance);
    EXPECT_NEAR(speeds[24], 12, kTolerance) << "step 25";
    EXPECT_NEAR(speeds[25], 12.4, kTolerance) << "step 26: its Step saw 12, not more";
    for (int step = 27; step <= 30; ++step) EXPECT_DOUBLE_EQ(speeds[step - 1], 12) << "step " << step;
    EXPECT_EQ(s[v_gravity].real(), 0);
}

// Two enemies in a row, a shot flying right at them: a single-hit shot is used up by the first, a
// piercing one hits both.
TEST(PlayerShots, SingleHitShotsStopAtTheFirstEnemyPiercingShotsHitBoth)
{
    PlayerRoom room;
    room.Start();
    struct Case {
        int32_t object;
        double arg, ap;
        bool pierces;
    };
    const Case cases[] = {
        {kBuster, 1, 1, false}, {kRocket, 1, 3, true},      {kBlade, 0, 3, true},
        {kBullet, 0, 1, false}, {kHeavyRocket, 1, 4, true}, {kStrongBullet, 0, 2, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.object);
        const Value first = PlayerRoom::Create(150, 100, room.enemy);
        const Value second = PlayerRoom::Create(190, 100, room.enemy);
        const Value shot = Fire(120, 92, k.object, k.arg);
        room.Run(30);
        EXPECT_EQ(Damage(first), std::vector<double>{k.ap});
        EXPECT_EQ(Damage(second), k.pierces ? std::vector<double>{k.ap} : std::vector<double>{});
        PlayerRoom::Remove({first, second, shot});
    }
}

// The enemy's side: a sleeping enemy lets shots pass; an awake one uses up a single-hit shot even
// when it is immune or guards; a guard deflects with a sound; a hitbox is never used up.
TEST(PlayerShots, EnemiesTakeShotsAndHitboxesByTheirOwnRules)
{
    PlayerRoom room;
    room.Start();
    struct Case {
        const char* name;
        int32_t attacker;
        double miss, immuneFor, guard;
        bool damaged, attackerSurvives, guardSound;
    };
    const Case cases[] = {
        {"awake", kBuster, 0, 0, 0, true, false, false},           {"asleep", kBuster, 1, 0, 0, false, true, false},
        {"immune", kBuster, 0, 5, 0, false, false, false},         {"guarding", kBuster, 0, 0, 1, false, false, true},
        {"hitbox, awake", kHitbox, 0, 0, 0, true, true, false},    {"hitbox, asleep", kHitbox, 1, 0, 0, false, true, false},
        {"hitbox, guarding", kHitbox, 0, 0, 1, false, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptRoom::Builtin("audio_stop_all", {});
        const Value enemy = PlayerRoom::Create(150, 100, room.enemy);
        const Code::Target e = kCode.at(enemy);
        e[v_miss] = k.miss;
        e[v_miss_time] = global(v_time) + k.immuneFor;
        e[v_wudi] = k.guard;
        const Value attacker = PlayerRoom::Create(150, 92, k.attacker);
        const Code::Target a = kCode.at(attacker);
        a[v_speed] = 0;
        if (k.attacker == kHitbox) {
            a[v_sprite_index] = kShotSprite;
            a[v_ap] = 2;
        }
        room.Run(3);
        EXPECT_EQ(Damage(enemy).size(), k.damaged ? 1u : 0u);
        if (k.damaged) {
            EXPECT_EQ(Damage(enemy)[0], k.attacker == kHitbox ? 2 : 1);
        }
        EXPECT_EQ(PlayerRoom::Exists(attacker), k.attackerSurvives);
        EXPECT_EQ(Playing(3), k.guardSound);
        PlayerRoom::Remove({enemy, attacker});
    }
}

}  // namespace player_shots_test
