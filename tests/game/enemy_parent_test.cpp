// The enemy parent as its children inherit it: its defaults, the hits of the player's shots with
// damage, regeneration, immunity and guard, the hurt flash, and the default death with its
// explosion and pickup drop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/draw_spy.h"
#include "support/player_room.h"
#include "support/sound_priority.h"

namespace enemy_parent_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kBuster = 116;  // o_blt_p00: ap 1, used up by a hit
constexpr int32_t kExplosion = 149, kSmall = 23, kLarge = 126, kSolid = 66;
constexpr int32_t kGuardSound = 3, kHitSound = 11;

const Code kCode(nullptr, nullptr);

bool Playing(int32_t sound) { return ScriptRoom::Builtin("audio_is_playing", {sound}).truthy(); }
double Time() { return GameHarness::Global("time").real(); }

// A plain child of o_enemy (no events of its own: the parent's hooks run), with a 16 x 24 box.
struct FoeRoom : PlayerRoom {
    FoeRoom()
    {
        foe = AddObject("t_foe", kEnemy);
        Start();
    }
    // An awake foe at (x, y + 1) (Create lifts it a pixel), its box from x - 8 to x + 7 and from
    // y - 23 to y.
    Value Foe(double x, double y) const
    {
        const Value f = Create(x, y + 1, foe);
        const Code::Target t = kCode.at(f);
        t[v_sprite_index] = kEnemySprite;
        t[v_miss] = 0;
        return f;
    }
    // A player shot standing on the foe's box.
    static Value Shot(double x, double y, double ap, double once)
    {
        const Value s = Create(x, y - 8, kBuster);
        const Code::Target t = kCode.at(s);
        t[v_speed] = 0;
        t[v_ap] = ap;
        t[v_once] = once;
        return s;
    }
    int32_t foe = -1;
};

TEST(EnemyParent, CreateSetsTheDefaultsAndRunsTheChildsStateEvents)
{
    FoeRoom room;
    const Value f = PlayerRoom::Create(100, 50, room.foe);
    const Code::Target t = kCode.at(f);
    const std::pair<CodeLinkVariable*, double> defaults[] = {
        {&v_depth, 6}, {&v_image_speed, 0}, {&v_hp, 1},   {&v_rp, 0},   {&v_ap, 1},        {&v_xspd, 0},      {&v_xspd_ex, 0},
        {&v_yspd, 0},  {&v_xspd_rate, 1},   {&v_miss, 1}, {&v_wudi, 0}, {&v_wudi_time, 0}, {&v_hurt_time, 0}, {&v_miss_time, 0},
        {&v_y, 49},    {&v_in, 0},          {&v_it, -1},  {&v_met, 0},  {&v_grav, 0.2},    {&v_brate, 8},     {&v_anim_event, 0},
    };
    for (const auto& [var, want] : defaults) EXPECT_EQ(t[*var].real(), want) << var->name;
    EXPECT_FALSE(t[v_visible].get().truthy());
    EXPECT_TRUE(t[v_get_hurt].get().isObject());
    EXPECT_TRUE(t[v_anim_map].exists()) << "anim_init ran";
}

// One hit of a shot (ap, once) on a foe in a given state, one step after it was fired.
TEST(EnemyParent, AHitFollowsTheParentsRules)
{
    struct Case {
        const char* name;
        double hp, rp, ap, once, miss, immune, guard;
        // After the step: the foe's health and recoverable health (-1: the foe is gone), its
        // alarm 0, whether the shot is still there, the hurt flash started, the sounds.
        double wantHp, wantRp, wantAlarm;
        bool shotStays, hurt, hitSound, guardSound;
    };
    const Case cases[] = {
        {"ap 3 on hp 3 kills", 3, 0, 3, 1, 0, 0, 0, -1, -1, -1, false, false, true, false},
        {"2 on hp 10 rp 10", 10, 10, 2, 1, 0, 0, 0, 8, 9, 210, false, true, true, false},
        {"rp 0 sets no alarm", 10, 0, 2, 1, 0, 0, 0, 8, 0, -1, false, true, true, false},
        {"asleep: the shot passes unused", 10, 10, 2, 1, 1, 0, 0, 10, 10, -1, true, false, false, false},
        {"immune: a single-hit shot is used up", 10, 10, 2, 1, 0, 5, 0, 10, 10, -1, false, false, false, false},
        {"immune: a piercing shot flies on", 10, 10, 2, 0, 0, 5, 0, 10, 10, -1, true, false, false, false},
        {"guarding: used up and deflected", 10, 10, 2, 1, 0, 0, 1, 10, 10, -1, false, false, false, true},
    };
    FoeRoom room;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptRoom::Builtin("audio_stop_all", {});
        const int32_t explosions = GameHarness::Count(kExplosion);
        const Value f = room.Foe(100, 100);
        const Code::Target t = kCode.at(f);
        t[v_hp] = k.hp;
        t[v_rp] = k.rp;
        t[v_miss] = k.miss;
        t[v_miss_time] = global(v_time) + 1 + k.immune;
        t[v_wudi] = k.guard;
        const Value shot = FoeRoom::Shot(100, 100, k.ap, k.once);
        room.Run(1);
        EXPECT_EQ(PlayerRoom::Exists(shot), k.shotStays);
        EXPECT_EQ(Playing(kHitSound), k.hitSound);
        EXPECT_EQ(SoundPriority(kHitSound), k.hitSound ? 3 : -1);
        EXPECT_EQ(Playing(kGuardSound), k.guardSound);
        if (k.wantHp < 0) {
            EXPECT_FALSE(PlayerRoom::Exists(f));
            EXPECT_EQ(GameHarness::Count(kExplosion), explosions + 1) << "the default death ran";
        } else {
            ASSERT_TRUE(PlayerRoom::Exists(f));
            EXPECT_EQ(t[v_hp].real(), k.wantHp);
            EXPECT_EQ(t[v_rp].real(), k.wantRp);
            EXPECT_EQ(t[v_alarm][0].real(), k.wantAlarm);
            EXPECT_EQ(t[v_hurt_time].real(), k.hurt ? Time() + 5 : 0);
            if (k.hurt) {
                EXPECT_EQ(t[v_miss_time].real(), Time() + 10);
            }
            EXPECT_EQ(GameHarness::Count(kExplosion), explosions);
        }
        PlayerRoom::Remove({f, shot});
    }
}

// After a hit the recoverable point comes back 210 steps later, and no further.
TEST(EnemyParent, RegenerationGivesAPointEvery210Steps)
{
    FoeRoom room;
    const Value f = room.Foe(100, 100);
    const Code::Target t = kCode.at(f);
    t[v_hp] = 10;
    t[v_rp] = 10;
    FoeRoom::Shot(100, 100, 2, 1);
    room.Run(1);
    ASSERT_EQ(t[v_hp].real(), 8);
    ASSERT_EQ(t[v_rp].real(), 9);
    room.Run(209);
    EXPECT_EQ(t[v_hp].real(), 8);
    room.Run(1);
    EXPECT_EQ(t[v_hp].real(), 9);
    room.Run(420);
    EXPECT_EQ(t[v_hp].real(), 9) << "up to the recoverable level only";
}

// A piercing shot that stays inside hits in the step it arrives and again every 10 steps; the
// flash (the sprite drawn through shader 2) lasts the step of the hit and the 4 after it.
TEST(EnemyParent, APiercingShotHitsEvery10StepsAndEachHitFlashes5Steps)
{
    FoeRoom room;
    const Value f = room.Foe(100, 100);
    const Code::Target t = kCode.at(f);
    t[v_hp] = 10;
    t[v_visible] = true;
    FoeRoom::Shot(100, 100, 1, 0);
    draw_spy::Install();
    std::string hits, flashes;
    for (int step = 0; step < 25; ++step) {
        draw_spy::g_calls.clear();
        const double hp = t[v_hp].real();
        room.Run(1);
        hits += t[v_hp].real() < hp ? 'H' : '.';
        const std::vector<draw_spy::Call>& calls = draw_spy::g_calls;
        size_t set = 0;
        while (set < calls.size() && calls[set].name != "shader_set") ++set;
        flashes += set < calls.size() ? 'F' : '.';
        if (set < calls.size()) {
            EXPECT_EQ(calls[set].args, std::vector<double>{2});
            ASSERT_LT(set + 2, calls.size());
            EXPECT_EQ(calls[set + 1].name, "draw_self");
            EXPECT_EQ(calls[set + 2].name, "shader_reset");
        }
    }
    EXPECT_EQ(hits, "H.........H.........H....");
    EXPECT_EQ(flashes, "FFFFF.....FFFFF.....FFFFF");
    EXPECT_EQ(t[v_hp].real(), 7);
}

// Shots arriving at a guarding foe step after step: the deflect sound at the first, then only
// once 10 steps have passed.
TEST(EnemyParent, TheDeflectSoundPlaysAtMostOnceIn10Steps)
{
    FoeRoom room;
    const Value f = room.Foe(100, 100);
    const Code::Target t = kCode.at(f);
    t[v_hp] = 10;
    t[v_wudi] = 1;
    std::string sounds;
    for (int step = 0; step < 22; ++step) {
        ScriptRoom::Builtin("audio_stop_all", {});
        const Value shot = FoeRoom::Shot(100, 100, 1, 1);
        room.Run(1);
        EXPECT_FALSE(PlayerRoom::Exists(shot)) << step;
        sounds += Playing(kGuardSound) ? 'S' : '.';
    }
    EXPECT_EQ(sounds, "S.........S.........S.");
    EXPECT_EQ(t[v_hp].real(), 10);
}

// A melee hitbox hurts like a shot and is never used up: it hits again once the immunity is over.
TEST(EnemyParent, AHitboxHitsAgainAfterTheImmunity)
{
    FoeRoom room;
    const Value f = room.Foe(100, 100);
    const Code::Target t = kCode.at(f);
    t[v_hp] = 10;
    const Value box = PlayerRoom::Create(100, 92, kHitbox);
    kCode.at(box)[v_sprite_index] = kShotSprite;
    kCode.at(box)[v_ap] = 2;
    room.Run(11);
    EXPECT_TRUE(PlayerRoom::Exists(box));
    EXPECT_EQ(t[v_hp].real(), 6) << "hits in steps 1 and 11";
}

// Kills by the default death, 60 at a time: the explosion stands at the box's centre, a pickup
// drops there with the chance `brate` (1 in 10 of them large), never from inside a wall.
TEST(EnemyParent, TheDefaultDeathLeavesAnExplosionAndSometimesAPickup)
{
    struct Case {
        const char* name;
        double brate;
        bool inWall;
        int minDrops, maxDrops, minLarge, maxLarge;
    };
    const Case cases[] = {
        {"brate 0", 0, false, 0, 0, 0, 0},
        {"brate 100", 100, false, 60, 60, 1, 14},
        {"brate 100 inside a wall", 100, true, 0, 0, 0, 0},
        {"the default brate 8", -1, false, 1, 12, 0, 3},
    };
    FoeRoom room;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<Value> foes;
        std::vector<std::pair<double, double>> centres;
        for (int i = 0; i < 60; ++i) {
            const double x = 24 + 24 * (i % 12), y = 40 + 40 * (i / 12);
            const Value f = room.Foe(x, y);
            const Code::Target t = kCode.at(f);
            if (k.brate >= 0) t[v_brate] = k.brate;
            centres.emplace_back(t[v_bbox_left].real() + (t[v_bbox_right].real() - t[v_bbox_left].real()) / 2,
                                 t[v_bbox_top].real() + (t[v_bbox_bottom].real() - t[v_bbox_top].real()) / 2);
            if (k.inWall) PlayerRoom::Create(x - 4, y - 14, kSolid);
            FoeRoom::Shot(x, y, 1, 1);
            foes.push_back(f);
        }
        room.Run(1);
        for (const Value& f : foes) EXPECT_FALSE(PlayerRoom::Exists(f));
        ASSERT_EQ(GameHarness::Count(kExplosion), 60);
        const Value first = Value::Object(reinterpret_cast<QZObjectBase*>(GameHarness::First(kExplosion)));
        bool atACentre = false;
        for (const auto& [cx, cy] : centres) atACentre |= kCode.at(first)[v_x].real() == cx && kCode.at(first)[v_y].real() == cy;
        EXPECT_TRUE(atACentre);
        const int small = GameHarness::Count(kSmall), large = GameHarness::Count(kLarge);
        EXPECT_GE(small + large, k.minDrops);
        EXPECT_LE(small + large, k.maxDrops);
        EXPECT_GE(large, k.minLarge);
        EXPECT_LE(large, k.maxLarge);
        if (small + large > 0) {
            const Code::Target item = kCode.at(Value::Object(reinterpret_cast<QZObjectBase*>(GameHarness::First(small ? kSmall : kLarge))));
            EXPECT_EQ(item[v_land].real(), 0) << "dropped: it falls";
            EXPECT_EQ(item[v_alarm][0].real(), 300) << "and its lifetime runs";
        }
        for (int32_t obj : {kExplosion, kSmall, kLarge, kSolid}) ScriptRoom::Builtin("instance_destroy", {obj});
    }
}

}  // namespace enemy_parent_test
