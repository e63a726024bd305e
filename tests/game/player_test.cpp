// The player base on a test character: intents from the keys, the change request, hits from enemy
// bodies and shots, health, keeping in view, the fall death, the hitbox that follows, and the
// methods the stage scripts call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/player_room.h"

namespace player_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kW = 87, kS = 83, kA = 65, kD = 68, kJ = 74, kK = 75, kL = 76, kH = 72, kSpace = 32;

// A room with the character standing at (100, 100).
struct CharacterRoom : PlayerRoom {
    CharacterRoom()
    {
        id = Put(character, 100, 100);
        Start();
    }
    Code Me() const { return ScriptRoom::As(id); }

    // xd, yd, at, jp_one, jp, rs, sp.
    std::vector<double> Intents() const
    {
        const Code c = Me();
        std::vector<double> v;
        for (const CodeLinkVariable* name : {&v_xd, &v_yd, &v_at, &v_jp_one, &v_jp, &v_rs, &v_sp}) v.push_back(c[*name].real());
        return v;
    }
    // A hitter of the object, created on the character.
    Value Hitter(int32_t object, double dx = 0) const { return Create(Me()[v_x].real() + dx, Me()[v_y].real() - 8, object); }

    int32_t id = -1;
};

std::string Anim(const Code& c) { return c[v_anim].get().text(); }
double Hp(int slot) { return GameHarness::Global("hp")[slot].real(); }
double Rp(int slot) { return GameHarness::Global("rp")[slot].real(); }

TEST(Player, CreateSetsTheDefaultsAndStandsTheCharacter)
{
    CharacterRoom room;
    const Code c = room.Me();
    EXPECT_EQ(c[v_depth].real(), 4);
    EXPECT_DOUBLE_EQ(c[v_grav].real(), 0.22);
    EXPECT_EQ(c[v_hb].real(), kHitbox);
    EXPECT_EQ(c[v_hitbox].real(), -4);
    EXPECT_EQ(c[v_xspd_rate].real(), 1);
    EXPECT_EQ(c[v_auto].real(), 0);
    EXPECT_EQ(c[v_image_speed].real(), 0);
    EXPECT_EQ(Anim(c), "stand") << "user event 1 ran after the methods were bound";
    EXPECT_EQ(c[v_anim_event].real(), 2);
}

TEST(Player, IntentsComeFromTheKeysWhileThePlayerHasControl)
{
    CharacterRoom room;
    room.Press({kD, kS, kJ, kK, kL, kH});
    EXPECT_EQ(room.Intents(), (std::vector<double>{1, 1, 1, 1, 1, 1, 1}));
    room.Run(1);
    EXPECT_EQ(room.Intents(), (std::vector<double>{0, 0, 0, 0, 0, 0, 0})) << "all keys up";

    room.Press({kA, kD, kW});
    EXPECT_EQ(room.Intents(), (std::vector<double>{0, -1, 0, 0, 0, 0, 0})) << "left and right cancel";

    // Held: the jump is held but no longer pressed; rush and special exist only as presses.
    for (int32_t k : {kK, kL, kH, kJ}) room.KeyDown(room.Frame() + 1, k);
    room.Run(2);
    EXPECT_EQ(room.Intents(), (std::vector<double>{0, 0, 1, 0, 1, 0, 0}));
    for (int32_t k : {kK, kL, kH, kJ}) room.KeyUp(room.Frame() + 1, k);
    room.Run(1);

    // Each of these leaves all seven intents at 0 while the keys go down.
    struct Block {
        const char* name;
        std::function<void(bool)> set;
    };
    const Code c = room.Me();
    const Block blocks[] = {
        {"auto", [&](bool on) { c[v_auto] = on ? 1 : 0; }},
        {"play 0", [](bool on) { global(v_play) = on ? 0 : 1; }},
        {"hp 0", [](bool on) { global(v_hp)[global(v_ri)] = on ? 0 : 30; }},
    };
    for (const Block& b : blocks) {
        SCOPED_TRACE(b.name);
        b.set(true);
        room.Press({kD, kS, kJ, kK, kL, kH});
        EXPECT_EQ(room.Intents(), (std::vector<double>{0, 0, 0, 0, 0, 0, 0}));
        b.set(false);
        room.Run(1);
    }
}

TEST(Player, ExtraSpeedLastsOneStep)
{
    CharacterRoom room;
    std::vector<double> seen;
    g_playerLogic = [&](Code& c) {
        seen.push_back(c[v_xspd_ex].real());
        c[v_xspd_ex] = 3;
    };
    room.Run(3);
    EXPECT_EQ(seen, (std::vector<double>{0, 0, 0})) << "each Step's logic sees it cleared by the Begin Step";
    EXPECT_EQ(room.Me()[v_xspd_ex].real(), 3);
}

// The change request empties the full gauge and calls `change`; otherwise nothing happens.
TEST(Player, TheChangeButtonNeedsAFullGaugeAndAStageNotCleared)
{
    CharacterRoom room;
    const Code c = room.Me();
    static int changes;
    changes = 0;
    c[v_change] = c.method([](CInstance* s, CInstance* o, RValue& r, int n, RValue** a) -> RValue& {
        Script sc(s, o, r, n, a, "mvl_Script_change_test");
        ++changes;
        return sc.ret();
    });
    const Code::Target stage = c.at(kStage);
    struct Case {
        double gauge, clear, gaugeAfter;
        int changes;
    };
    for (const Case& k : {Case{17, 0, 17, 0}, Case{18, 1, 18, 0}, Case{18, 0, 0, 1}}) {
        SCOPED_TRACE(k.gauge * 10 + k.clear);
        changes = 0;
        global(v_at) = k.gauge;
        stage[v_clear] = k.clear;
        room.Press({kSpace});
        EXPECT_EQ(GameHarness::Global("at").real(), k.gaugeAfter);
        EXPECT_EQ(changes, k.changes);
        room.Run(1);
    }
}

TEST(Player, HitsTakeHealthAndHalfTheRecoverableGap)
{
    CharacterRoom room;
    const Code c = room.Me();
    struct Case {
        int slot;
        double hp, rp, d;
        double hpAfter, rpAfter;
        bool fatal;
    };
    const Case cases[] = {
        {0, 30, 30, 4, 26, 28, false}, {0, 10, 15, 2, 8, 12, false}, {0, 5, 9, 4, 1, 5, false},  // one point less than the health
        {0, 5, 9, 5, 0, 9, true},  // exactly the health: the recoverable level stays
        {0, 0, 3, 1, 0, 3, true},  // already dead
        {1, 20, 20, 3, 17, 19, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.hp * 100 + k.d);
        global(v_ri) = k.slot;
        global(v_hp) = Value::Array({30, 30});
        global(v_rp) = Value::Array({30, 30});
        global(v_hp)[k.slot] = k.hp;
        global(v_rp)[k.slot] = k.rp;
        c[v_alarm][2] = -1;
        EXPECT_EQ(c.invoke(c[v_get_hurt], k.d).truthy(), k.fatal);
        EXPECT_EQ(Hp(k.slot), k.hpAfter);
        EXPECT_EQ(Rp(k.slot), k.rpAfter);
        EXPECT_EQ(c[v_alarm][2].real(), k.fatal ? -1 : 210) << "the decay restarts on a survived hit";
        EXPECT_EQ(Hp(1 - k.slot), 30) << "the resting member is untouched";
    }
}

TEST(Player, HealthPickupsFillUpToThirtyAndRaiseTheRecoverableLevel)
{
    CharacterRoom room;
    const Code c = room.Me();
    struct Case {
        double hp, rp, n, hpAfter, rpAfter;
    };
    for (const Case& k : {Case{29, 29, 2, 30, 30}, Case{26, 27, 2, 28, 28}, Case{10, 20, 5, 15, 20}}) {
        SCOPED_TRACE(k.hp);
        global(v_hp)[0] = k.hp;
        global(v_rp)[0] = k.rp;
        c.invoke(c[v_add_hp], k.n);
        EXPECT_EQ(Hp(0), k.hpAfter);
        EXPECT_EQ(Rp(0), k.rpAfter);
    }
}

TEST(Player, StandIsTiredAtEightHealthOrLess)
{
    CharacterRoom room;
    const Code c = room.Me();
    c.run(mvl_Script_anim_switch, kFall);
    global(v_hp)[0] = 9;
    c.invoke(c[v_stand]);
    EXPECT_EQ(Anim(c), "stand");
    global(v_hp)[0] = 8;
    c.invoke(c[v_stand]);
    EXPECT_EQ(Anim(c), "stand2");
}

// Contact with an enemy body: facing toward it, then a flinch or death; each case in one step.
TEST(Player, EnemyContactTurnsTheCharacterAndHurtsIt)
{
    CharacterRoom room;
    const Code c = room.Me();
    struct Case {
        const char* name;
        double dx, ap;
        double hp, facingAfter, hpAfter;
        int hurts;
        const char* anim;
    };
    const Case cases[] = {
        {"enemy to the right", 4, 3, 30, 1, 27, 1, "stand"},  {"enemy at the same x", 0, 3, 30, -1, 27, 1, "stand"},
        {"enemy to the left", -4, 3, 30, -1, 27, 1, "stand"}, {"a hit of the whole health", 4, 5, 5, 1, 0, 0, "die"},
        {"one point less", 4, 4, 5, 1, 1, 1, "stand"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        global(v_hp) = Value::Array({k.hp, 30});
        global(v_rp) = Value::Array({30, 30});
        c.run(mvl_Script_anim_switch, kStand);
        c[v_image_xscale] = -k.facingAfter;
        g_hurts = 0;
        const Value e = room.Hitter(room.enemy, k.dx);
        c.at(e)[v_ap] = k.ap;
        room.Run(1);
        EXPECT_EQ(c[v_image_xscale].real(), k.facingAfter);
        EXPECT_EQ(Hp(0), k.hpAfter);
        EXPECT_EQ(g_hurts, k.hurts);
        EXPECT_EQ(Anim(c), k.anim);
        PlayerRoom::Remove({e});
    }
}

// An enemy shot turns the character toward where it came from; a single-hit shot is used up.
TEST(Player, EnemyShotsTurnTheCharacterAndSingleHitShotsAreUsedUp)
{
    CharacterRoom room;
    const Code c = room.Me();
    struct Case {
        double xd, once, facing, facingAfter;
        bool survives;
    };
    for (const Case& k : {Case{1, 1, 1, -1, false}, Case{-1, 1, -1, 1, false}, Case{0, 1, -1, -1, false}, Case{0, 1, 1, 1, false},
                          Case{1, 0, 1, -1, true}}) {
        SCOPED_TRACE(k.xd * 10 + k.facing);
        global(v_hp)[0] = 30;
        c[v_image_xscale] = k.facing;
        g_hurts = 0;
        const Value s = room.Hitter(room.enemyShot);
        c.at(s)[v_xd] = k.xd;
        c.at(s)[v_once] = k.once;
        room.Run(1);
        EXPECT_EQ(c[v_image_xscale].real(), k.facingAfter);
        EXPECT_EQ(Hp(0), 29);
        EXPECT_EQ(g_hurts, 1);
        EXPECT_EQ(PlayerRoom::Exists(s), k.survives);
        PlayerRoom::Remove({s});
    }
}

// While the character ignores hits, or the hitter is harmless, nothing happens, and the shot
// that was ignored flies on.
TEST(Player, IgnoredHitsChangeNothingAndLeaveTheShot)
{
    CharacterRoom room;
    const Code c = room.Me();
    struct Case {
        const char* name;
        std::function<void(const Code& hitter)> set;
    };
    const Case cases[] = {
        {"miss", [&](const Code&) { c[v_miss] = 1; }},
        {"miss_time after time", [&](const Code&) { c[v_miss_time] = global(v_time) + 5; }},
        {"auto", [&](const Code&) { c[v_auto] = 1; }},
        {"ap 0", [](const Code& h) { h[v_ap] = 0; }},
    };
    for (int32_t object : {room.enemy, room.enemyShot}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (object == room.enemy ? ", enemy" : ", shot"));
            global(v_hp)[0] = 30;
            c[v_miss] = 0, c[v_miss_time] = 0, c[v_auto] = 0;
            c[v_image_xscale] = 1;
            g_hurts = 0;
            const Value h = room.Hitter(object, -4);
            c.at(h)[v_xd] = 1;
            k.set(Code(reinterpret_cast<CInstance*>(c.at(h).object()), nullptr));
            room.Run(1);
            EXPECT_EQ(Hp(0), 30);
            EXPECT_EQ(g_hurts, 0);
            EXPECT_EQ(c[v_image_xscale].real(), 1);
            EXPECT_EQ(Anim(c), "stand");
            EXPECT_TRUE(PlayerRoom::Exists(h));
            PlayerRoom::Remove({h});
        }
    }
    c[v_miss] = 0, c[v_miss_time] = 0, c[v_auto] = 0;
}

TEST(Player, TheCharacterStaysInViewAndDiesBelowIt)
{
    CharacterRoom room;
    const Code c = room.Me();
    struct Case {
        double x, y, xAfter, yAfter;
    };
    for (const Case& k : {Case{2, 100, 8, 100}, Case{400, 100, 312, 100}, Case{100, -50, 100, 8}, Case{100, 8, 100, 8}}) {
        SCOPED_TRACE(k.x * 1000 + k.y);
        c[v_x] = k.x, c[v_y] = k.y;
        room.Run(1);
        EXPECT_EQ(c[v_x].real(), k.xAfter);
        EXPECT_EQ(c[v_y].real(), k.yAfter);
    }

    // 40 px below the view's bottom edge is still alive; anything lower is a fall death, also under
    // script control.
    c[v_x] = 100, c[v_y] = 280;
    room.Run(1);
    EXPECT_TRUE(c[v_visible].get().truthy());
    EXPECT_EQ(Anim(c), "stand");
    c[v_auto] = 1;
    c[v_y] = 280.5;
    room.Run(1);
    EXPECT_FALSE(c[v_visible].get().truthy());
    EXPECT_EQ(Anim(c), "die");
    EXPECT_EQ(Hp(0), 30) << "the fall itself takes no health";
}

TEST(Player, AnOpenHitboxFollowsTheCharacter)
{
    CharacterRoom room;
    const Code c = room.Me();
    c.run(mvl_Script_act_hitbox, 20, -10, kShotSprite, 2);
    const Code::Target h = c.at(c[v_hitbox]);
    ASSERT_TRUE(h);
    c[v_x] = 150, c[v_y] = 120;
    c[v_image_xscale] = -1;
    room.Run(1);
    EXPECT_EQ(h[v_x].real(), 130);
    EXPECT_EQ(h[v_y].real(), 110);
    c[v_image_yscale] = -1;
    room.Run(1);
    EXPECT_EQ(h[v_y].real(), 130);
}

TEST(Player, StopTakesControlAndStandsACharacterOnTheGround)
{
    CharacterRoom room;
    const Code c = room.Me();
    struct Case {
        const game::Text& from;
        const char* anim;
        double xspd;
    };
    for (const Case& k : {Case{kStand2, "stand", 0}, Case{kFall, "fall", 3}}) {
        SCOPED_TRACE(k.anim);
        c.run(mvl_Script_anim_switch, k.from);
        c[v_auto] = 0, c[v_miss] = 1, c[v_xspd] = 3;
        c.invoke(c[v_stop]);
        EXPECT_EQ(c[v_auto].real(), 1);
        EXPECT_EQ(c[v_miss].real(), 0);
        EXPECT_EQ(Anim(c), k.anim);
        EXPECT_EQ(c[v_xspd].real(), k.xspd);
    }
}

TEST(Player, TheAfterImageCopiesTheCharacter)
{
    CharacterRoom room;
    const Code c = room.Me();
    c.run(mvl_Script_anim_switch, kFall);
    c[v_image_xscale] = -1, c[v_image_index] = 5, c[v_fire] = 1;
    c.invoke(c[v_create_shadow]);
    const Code::Target s = c.at(room.shadow);
    ASSERT_TRUE(s);
    EXPECT_EQ(s[v_x].real(), 100);
    EXPECT_EQ(s[v_image_xscale].real(), -1);
    EXPECT_EQ(s[v_image_index].real(), 5);
    EXPECT_STREQ(s[v_anim].get().text(), "fall");
    EXPECT_EQ(s[v_fire].real(), 1);
}

TEST(Player, GoReplacesTheCharacterByItsTeleportOut)
{
    CharacterRoom room;
    const Code c = room.Me();
    c[v_x] = 140, c[v_y] = 90;
    c.run(mvl_Script_act_hitbox, 20, -10, kShotSprite, 2);
    c.invoke(c[v_go]);
    room.Run(1);
    EXPECT_EQ(GameHarness::Count(room.character), 0);
    EXPECT_EQ(GameHarness::Count(kHitbox), 0) << "its Clean Up closed the hitbox";
    const Code::Target g = c.at(room.gone);
    ASSERT_TRUE(g);
    EXPECT_EQ(g[v_x].real(), 140);
    EXPECT_EQ(g[v_y].real(), 90);
}

// A new character made with the team's globals as given; the room's first one is gone.
Code Arrive(CharacterRoom& room, double gauge, const Value& hp, const Value& rp)
{
    PlayerRoom::Remove({room.id});
    global(v_at) = gauge;
    global(v_hp) = hp;
    global(v_rp) = rp;
    return Code(reinterpret_cast<CInstance*>(Code(nullptr, nullptr).at(PlayerRoom::Create(100, 100, room.character)).object()), nullptr);
}

// From the gauge the character finds: full 5 + 17 x 4 steps after it appears from 0; one point
// after 5 steps from 17; no timer when full.
TEST(Player, TheChangeGaugeFillsAfterTheCharacterAppears)
{
    CharacterRoom room;
    struct Case {
        double gauge;
        double alarm;  // alarm 1 as the Create left it
        int full;      // steps until the gauge is 18
    };
    for (const Case& k : {Case{0, 5, 73}, Case{17, 5, 5}, Case{18, -1, 0}}) {
        SCOPED_TRACE(k.gauge);
        const Code c = Arrive(room, k.gauge, Value::Array({30, 30}), Value::Array({30, 30}));
        EXPECT_EQ(c[v_alarm][1].real(), k.alarm);
        EXPECT_EQ(c[v_alarm][2].real(), -1);
        EXPECT_EQ(c[v_alarm][3].real(), -1);
        int full = GameHarness::Global("at").real() == 18 ? 0 : -1;
        for (int step = 1; step <= 80 && full < 0; ++step) {
            room.Run(1);
            if (GameHarness::Global("at").real() == 18) full = step;
        }
        EXPECT_EQ(full, k.full);
        room.Run(6);
        EXPECT_EQ(GameHarness::Global("at").real(), 18);
        EXPECT_EQ(c[v_alarm][1].real(), -1) << "stops when full";
        room.id = c[v_id].i();
    }
}

// The active member's recoverable health decays a point each 210 steps down to its health; the
// resting member heals a point each 140 steps, with a sound, up to its recoverable health.
TEST(Player, TheActiveMemberDecaysAndTheRestingOneHeals)
{
    CharacterRoom room;
    const Code c = Arrive(room, 18, Value::Array({20, 20}), Value::Array({21, 22}));
    EXPECT_EQ(c[v_alarm][2].real(), 210);
    EXPECT_EQ(c[v_alarm][3].real(), 140);
    std::vector<std::vector<double>> seen;  // rp[0], hp[1], alarm 2, alarm 3, healing sound
    for (int round = 0; round < 3; ++round) {
        ScriptRoom::Builtin("audio_stop_all", {});
        if (c[v_alarm][2] > 0) c[v_alarm][2] = 1;
        if (c[v_alarm][3] > 0) c[v_alarm][3] = 1;
        room.Run(1);
        // An alarm that ran and was not armed again reads 0 in its step: off.
        const auto armed = [&](int n) { return c[v_alarm][n] > 0 ? c[v_alarm][n].real() : -1.0; };
        seen.push_back({Rp(0), Hp(1), armed(2), armed(3), ScriptRoom::Builtin("audio_is_playing", {50}).truthy() ? 1.0 : 0.0});
    }
    EXPECT_EQ(seen, (std::vector<std::vector<double>>{{20, 21, 210, 140, 1}, {20, 22, -1, 140, 1}, {20, 22, -1, -1, 0}}));
    EXPECT_EQ(Hp(0), 20) << "the active member never heals by itself";
}

// The change: the departure actor here, the other member active, its arrival actor here told how
// the character stood and which it is, and the character hidden under script control in "fall".
TEST(Player, ChangeSendsTheCharacterOffAndTheOtherMemberIn)
{
    CharacterRoom room;
    const Code c = room.Me();
    c[v_lobj] = room.gone;
    c[v_image_xscale] = -1;
    c[v_miss] = 1;
    c.invoke(c[v_change]);
    EXPECT_EQ(GameHarness::Global("ri").real(), 1);
    const Code::Target leave = c.at(GameHarness::First(room.gone));
    ASSERT_TRUE(leave);
    EXPECT_EQ(leave[v_x].real(), 100);
    EXPECT_EQ(leave[v_image_xscale].real(), -1);
    // role [0, 1]: the arriving member is character 1, whose arrival actor is 117.
    const Code::Target come = c.at(GameHarness::First(117));
    ASSERT_TRUE(come);
    EXPECT_EQ(come[v_x].real(), 100);
    EXPECT_EQ(come[v_ystart].real(), 100) << "where it lands";
    EXPECT_EQ(come[v_image_xscale].real(), -1);
    EXPECT_EQ(come[v_ae].real(), 2);
    EXPECT_EQ(come[v_pre].real(), room.id);
    EXPECT_EQ(c[v_auto].real(), 1);
    EXPECT_EQ(c[v_miss].real(), 0);
    EXPECT_FALSE(c[v_visible]);
    EXPECT_EQ(Anim(c), "fall");
}

}  // namespace player_test
