// The boss frame on o_boss00, and o_boss00's own fight: hits before and after the fight, the hurt
// window and flash, the death with its two rings; the stand, the walk, the throws and jumps near
// the player, and its returning weapon.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/draw_spy.h"
#include "support/player_room.h"

namespace boss00_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kBoss = 44, kWeapon = 85, kSpark = 131, kBuster = 116, kGround = 185;
constexpr int32_t kBossSprite = 54, kHurtSprite = 160;
constexpr int32_t kDeathSound = 0;

const Text kWalk{"walk"};
const Text kJump{"jump"};
const Text kThrow{"throw"};

const Code kCode(nullptr, nullptr);

std::string Anim(const Code::Target& t) { return t[v_anim].get().text(); }
bool Playing(int32_t sound) { return ScriptRoom::Builtin("audio_is_playing", {sound}).truthy(); }
double Time() { return GameHarness::Global("time").real(); }

// A floor whose top row is y 200 across the room, the character standing on it at x `px` (0: no
// character; it ignores hits), and the boss made as its stage makes it: at (bx, 200), facing left, with its health.
struct BossRoom : PlayerRoom {
    explicit BossRoom(double px = 60)
    {
        for (int x = 0; x < 640; x += 16) Put(kGround, x, 200);
        if (px > 0) id = Put(character, px, 199);
        Start();
        if (id >= 0) ScriptRoom::As(id)[v_miss] = 1;  // the boss's body never ends the case
    }
    Value Boss(double bx, double hp = 30) const
    {
        const Value b = Create(bx, 200, kBoss);
        kCode.at(b)[v_image_xscale] = -1;
        kCode.at(b)[v_hp] = hp;
        return b;
    }
    static void Work(const Value& boss) { kCode.invoke(kCode.at(boss)[v_work]); }
    // A player shot standing on the boss.
    static Value Shot(const Value& boss, double ap = 1)
    {
        const Code::Target b = kCode.at(boss);
        const Value s = Create(b[v_x].real(), b[v_y].real() - 10, kBuster);
        kCode.at(s)[v_speed] = 0;
        kCode.at(s)[v_ap] = ap;
        return s;
    }
    // Runs until the boss is in `state` (at most `limit` steps); the steps run.
    int RunUntil(const Code::Target& b, const std::string& state, int limit = 400)
    {
        int n = 0;
        while (Anim(b) != state && n < limit) Run(1), ++n;
        return n;
    }
    int32_t id = -1;
};

TEST(Boss00, CreateLeavesItWaitingVisibleAndUnhittable)
{
    BossRoom room;
    const Value boss = room.Boss(250);
    const Code::Target b = kCode.at(boss);
    EXPECT_EQ(Anim(b), "wait");
    EXPECT_EQ(b[v_y].real(), 199);
    EXPECT_TRUE(b[v_visible].get().truthy());
    EXPECT_EQ(b[v_miss].real(), 1);
    EXPECT_EQ(b[v_ap].real(), 4);
    EXPECT_EQ(b[v_wpn].real(), 1);
    EXPECT_EQ(b[v_mask_index].real(), 171);
    EXPECT_EQ(b[v_hw].real(), 6);
    EXPECT_EQ(b[v_hh].real(), 21);
    room.Run(40);
    EXPECT_EQ(Anim(b), "wait") << "it waits until work()";
    EXPECT_EQ(b[v_x].real(), 250);
}

// Shots pass the boss before work() and after its death, unused; a hit gives 35 steps of
// immunity and flash, during which the hurt sprite stands in for the boss on 2 steps of every 4.
TEST(Boss00, HitsOnlyCountDuringTheFightAndEachFlashes35Steps)
{
    BossRoom room;
    const Value boss = room.Boss(250);
    const Code::Target b = kCode.at(boss);
    const Value early = BossRoom::Shot(boss);
    room.Run(2);
    EXPECT_TRUE(PlayerRoom::Exists(early)) << "before work()";
    EXPECT_EQ(b[v_hp].real(), 30);
    PlayerRoom::Remove({early});

    BossRoom::Work(boss);
    b[v_stand_tm] = 1000;  // keep it standing
    b[v_act_time] = 1000;
    const Value shot = BossRoom::Shot(boss, 3);
    draw_spy::Install();
    room.Run(1);
    const double hitTime = Time();
    EXPECT_EQ(b[v_hp].real(), 27);
    EXPECT_FALSE(PlayerRoom::Exists(shot));
    EXPECT_EQ(b[v_hurt_time].real(), hitTime + 35);
    EXPECT_EQ(b[v_miss_time].real(), hitTime + 35);
    std::string drawn;
    bool flashRight = true;
    for (int i = 0; i < 40; ++i) {
        BossRoom::Shot(boss);
        draw_spy::g_calls.clear();
        room.Run(1);
        const bool hurt = !draw_spy::Calls("draw_sprite_ext", kHurtSprite).empty();
        drawn += hurt ? 'H' : draw_spy::Calls("draw_sprite_ext", kBossSprite).empty() ? '?' : 'B';
        if (i < 34) flashRight &= hurt == (std::fmod(Time(), 4) < 2);
    }
    EXPECT_TRUE(flashRight) << drawn;
    EXPECT_EQ(drawn.find('?'), std::string::npos) << drawn;
    EXPECT_EQ(b[v_hp].real(), 26) << "one more hit, the first after the window: " << drawn;
}

// The killing hit hides the boss and plays the death sound in its own step; a ring of eight sparks
// at (x, y - 16) follows a step later, a second ring and the boss's removal 20 steps after.
TEST(Boss00, TheDeathHidesTheBossThenTwoRingsOfSparksRemoveIt)
{
    BossRoom room;
    const Value boss = room.Boss(160, 2);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    b[v_stand_tm] = 1000;
    b[v_act_time] = 1000;
    ScriptRoom::Builtin("audio_stop_all", {});
    BossRoom::Shot(boss, 2);
    room.Run(1);
    EXPECT_EQ(b[v_hp].real(), 0);
    EXPECT_EQ(Anim(b), "die");
    EXPECT_FALSE(b[v_visible].get().truthy());
    EXPECT_EQ(b[v_miss].real(), 1);
    EXPECT_TRUE(Playing(kDeathSound));
    EXPECT_EQ(GameHarness::Count(kSpark), 0);
    const double ox = b[v_x].real(), oy = b[v_y].real() - 16;

    // Sparks of a ring just made: eight, from the ring's origin, at 45-degree steps.
    auto freshRing = [&] {
        std::set<double> directions;
        int n = 0;
        kCode.with(kSpark, [&](Code& s) {
            if (s[v_xstart].real() != ox || s[v_ystart].real() != oy) return;
            if (std::hypot(s[v_x].real() - ox, s[v_y].real() - oy) > 4.5) return;
            ++n;
            directions.insert(std::round(s[v_direction].real()));
        });
        EXPECT_EQ(n, 8);
        EXPECT_EQ(directions, (std::set<double>{0, 45, 90, 135, 180, 225, 270, 315}));
    };
    room.Run(1);
    freshRing();
    ScriptRoom::Builtin("audio_stop_all", {});
    Code(reinterpret_cast<CInstance*>(b.object()), nullptr).run(mvl_Script_anim_switch, kDie);
    EXPECT_FALSE(Playing(kDeathSound)) << "a second switch to \"die\" runs nothing";
    const Value late = BossRoom::Shot(boss);
    room.Run(19);
    EXPECT_TRUE(PlayerRoom::Exists(boss));
    EXPECT_TRUE(PlayerRoom::Exists(late)) << "a shot passes the dying boss";
    room.Run(1);
    EXPECT_FALSE(PlayerRoom::Exists(boss));
    freshRing();
}

// Working, it stands facing the player for 30 steps, then walks at 1.5 px a step while the player
// is more than 64 px away; at 64 it throws (the first decision near the player).
TEST(Boss00, ItStandsThenWalksToThePlayerAndThrowsAt64)
{
    BossRoom room(60);
    const Value boss = room.Boss(250);
    const Code::Target b = kCode.at(boss);
    b[v_image_xscale] = 1;
    BossRoom::Work(boss);
    EXPECT_EQ(Anim(b), "stand");
    room.Run(29);
    EXPECT_EQ(Anim(b), "stand");
    EXPECT_EQ(b[v_image_xscale].real(), -1) << "it faces the player";
    room.Run(1);
    EXPECT_EQ(Anim(b), "walk");
    std::vector<double> xs;
    while (Anim(b) == "walk" && xs.size() < 200) {
        room.Run(1);
        xs.push_back(b[v_x].real());
    }
    ASSERT_GE(xs.size(), 2u);
    EXPECT_EQ(xs[0], 248.5);
    EXPECT_EQ(xs[xs.size() - 2], 124) << "the last step of the walk reaches ax 64";
    EXPECT_EQ(Anim(b), "throw");
    EXPECT_EQ(b[v_ai].real(), 1);
}

// Near the player the walk's decision alternates: throw (weapon in hand) and jump; without the
// weapon both are jumps, and `ai` turns over either way. A stand that ends near the player jumps.
TEST(Boss00, NearThePlayerItThrowsAndJumpsByTurns)
{
    struct Case {
        double ai, wpn;
        const char* state;
    };
    const Case cases[] = {{0, 1, "throw"}, {1, 1, "jump"}, {0, 0, "jump"}, {1, 0, "jump"}};
    BossRoom room(60);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "ai " << k.ai << " wpn " << k.wpn);
        const Value boss = room.Boss(110);
        const Code::Target b = kCode.at(boss);
        BossRoom::Work(boss);
        const Code me(reinterpret_cast<CInstance*>(b.object()), nullptr);
        me.run(mvl_Script_anim_switch, kWalk);
        b[v_ai] = k.ai;
        b[v_wpn] = k.wpn;
        room.Run(1);
        EXPECT_EQ(Anim(b), k.state);
        EXPECT_EQ(b[v_ai].real(), 1 - k.ai);
        PlayerRoom::Remove({boss});
    }
    const Value boss = room.Boss(110);
    BossRoom::Work(boss);
    room.Run(30);
    EXPECT_EQ(Anim(kCode.at(boss)), "jump");
}

// The throw: 10 steps in, the weapon leaves from 16 px above the boss toward 16 px above the
// player, flies out 40 steps at 4 px a step, comes back and hands itself in within 3 px; the
// boss shows its weaponless frames meanwhile.
TEST(Boss00, TheWeaponFliesOutAndComesBack)
{
    BossRoom room(60);
    const Value boss = room.Boss(110);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    b[v_stand_tm] = 1000;
    Code(reinterpret_cast<CInstance*>(b.object()), nullptr).run(mvl_Script_anim_switch, kThrow);
    room.Run(9);
    EXPECT_EQ(GameHarness::Count(kWeapon), 0);
    room.Run(1);
    ASSERT_EQ(GameHarness::Count(kWeapon), 1);
    const Code::Target w = kCode.at(Value::Object(reinterpret_cast<QZObjectBase*>(GameHarness::First(kWeapon))));
    EXPECT_EQ(w[v_xstart].real(), 110);
    EXPECT_EQ(w[v_ystart].real(), 199 - 16);
    EXPECT_NEAR(w[v_xspd].real(), -4, 1e-4);
    EXPECT_NEAR(w[v_yspd].real(), 0, 1e-4);
    EXPECT_EQ(w[v_ap].real(), 4);
    EXPECT_EQ(w[v_once].real(), 0);
    room.Run(10);
    EXPECT_EQ(Anim(b), "stand");
    EXPECT_EQ(b[v_wpn].real(), 0);
    draw_spy::Install();
    room.Run(1);
    const auto frames = draw_spy::Calls("draw_sprite_ext", kBossSprite);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_GE(frames[0][1], 8) << "a weaponless frame";
    double farthest = 110;
    int steps = 0;
    // Counted rather than asked of the instance: once removed, the collector may free it.
    while (GameHarness::Count(kWeapon) == 1 && steps < 200) {
        farthest = std::min(farthest, w[v_x].real());
        room.Run(1);
        ++steps;
    }
    EXPECT_NEAR(farthest, 110 - 160, 4.5) << "40 steps out at 4 px";
    EXPECT_EQ(b[v_wpn].real(), 1);
}

// The jump: an air throw at its top only with the weapon in hand; without it the jump lands and
// the boss stands.
TEST(Boss00, AJumpTurnsIntoAThrowAtItsTopOnlyWithTheWeapon)
{
    for (double wpn : {1.0, 0.0}) {
        SCOPED_TRACE(wpn);
        BossRoom room(60);
        const Value boss = room.Boss(300);
        const Code::Target b = kCode.at(boss);
        BossRoom::Work(boss);
        b[v_wpn] = wpn;
        b[v_stand_tm] = 1000;
        room.Run(1);  // measures the player
        Code(reinterpret_cast<CInstance*>(b.object()), nullptr).run(mvl_Script_anim_switch, kJump);
        EXPECT_EQ(b[v_yspd].real(), -6);
        EXPECT_LT(b[v_xspd].real(), -1 + 1e-9);
        EXPECT_GT(b[v_xspd].real(), -3);
        const int n = room.RunUntil(b, wpn ? "athrow" : "stand", 100);
        if (wpn) {
            EXPECT_EQ(n, 30) << "the top of a jump from -6 at 0.2 a step";
        } else {
            EXPECT_EQ(b[v_y].real(), 199) << "landed";
            EXPECT_EQ(GameHarness::Count(kWeapon), 0);
        }
    }
}

// The weapon goes the step after its owner.
TEST(Boss00, TheWeaponGoesWithItsOwner)
{
    BossRoom room(60);
    const Value boss = room.Boss(110);
    const Value weapon = PlayerRoom::Create(100, 150, kWeapon);
    kCode.invoke(kCode.at(weapon)[v_init], kCode.at(boss)[v_id], -1, 180, 40);
    room.Run(1);
    EXPECT_TRUE(PlayerRoom::Exists(weapon));
    PlayerRoom::Remove({boss});
    room.Run(1);
    EXPECT_FALSE(PlayerRoom::Exists(weapon));
}

}  // namespace boss00_test
