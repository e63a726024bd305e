// o_sovek: its first state and tuning, hits and landings, and its ground and air logic played
// through the keys in the character room (the dash, the slide, the skill gate, ledges, the jump's
// curve, the one air move, the air dash, the dash-jump family), the dash's box and sound, its
// after-images and the death.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/character_room.h"

namespace sovek_test {

using game::Code;
using game::Value;
using namespace game;
using namespace character_room;

constexpr int32_t kSovek = 7;
constexpr int32_t kSovekShadow = 141;
constexpr int32_t kHitbox = 60;
constexpr double kNoone = -4;

const Text kStand{"stand"};
const Text kWalk{"walk"};
const Text kJump{"jump"};
const Text kJump2{"jump2"};
const Text kFall{"fall"};
const Text kFall2{"fall2"};
const Text kRjump{"rjump"};
const Text kRfall{"rfall"};
const Text kRfall2{"rfall2"};
const Text kRush{"rush"};
const Text kRush2{"rush2"};
const Text kAirush{"airush"};
const Text kClimb{"climb"};
const Text kAttack{"attack"};
const Text kAttack3{"attack3"};
const Text kAiratk{"airatk"};
const Text kRairatk{"rairatk"};
const Text kCattack{"cattack"};
const Text kSkill{"skill"};
const Text kCyclone{"cyclone"};
const Text kRcyclone{"rcyclone"};
const Text kHurt{"hurt"};
const Text kAhurt{"ahurt"};
const Text kDie{"die"};

// Sovek in the character room, standing on a flat floor unless the case says otherwise.
struct SovekRoom : CharacterRoom {
    void Spawn(double x = 100, double y = kOnFloor, const Level& level = kFlat, double hp = 30) { CharacterRoom::Spawn(kSovek, x, y, level, hp); }
    void Switch(const Text& state) const { Me().run(mvl_Script_anim_switch, state); }
    void Call(const CodeLinkVariable& method) const { Me().invoke(Me()[method]); }
    // A melee hitbox opened in front of the character.
    void OpenHitbox() const { Me().run(mvl_Script_act_hitbox, 20, -11, 85, 2); }
    bool HitboxOpen() const { return Me()[v_hitbox] != kNoone || GameHarness::Count(kHitbox) > 0; }
    std::vector<double> Box() const { return {Me()[v_mask_index].real(), Me()[v_hw].real(), Me()[v_hh].real()}; }
    void Energy(double mp) const { global(v_mp)[0] = mp; }
};

const std::vector<double> kStandBox{156, 6, 23}, kDashBox{214, 6, 15};

TEST(Sovek, ANewSovekStandsOrStandsTiredWithItsTuning)
{
    SovekRoom room;
    for (auto [hp, state] : {std::pair{8.0, "stand2"}, std::pair{9.0, "stand"}}) {
        SCOPED_TRACE(hp);
        room.Spawn(100, kOnFloor, kFlat, hp);
        const Code c = room.Me();
        EXPECT_EQ(room.Anim(), state);
        EXPECT_EQ(room.Box(), kStandBox);
        const std::pair<const CodeLinkVariable*, double> tuning[] = {
            {&v_mp_tm, 3},     {&v_walk_spd, 1.5},   {&v_rush_spd, 3.6}, {&v_acc, 1.5},  {&v_jump_spd, -4.8}, {&v_jump_spd2, -4.2},
            {&v_jump_grav, 0.8}, {&v_climb_spd, 1.4}, {&v_rush_tm, 22},  {&v_cyclone_mp, 40}, {&v_double, 1},  {&v_shadow, 141},
            {&v_gobj, 123},    {&v_lobj, 128},       {&v_depth, 4},      {&v_grav, 0.22}};
        for (const auto& [variable, value] : tuning) EXPECT_DOUBLE_EQ(c[*variable].real(), value) << variable->name;
    }
}

// Destroying the character stops the cyclone's looping sound, and its hitbox goes with it.
TEST(Sovek, CleanUpStopsTheCycloneSound)
{
    SovekRoom room;
    room.Spawn();
    room.Me().run(mvl_Script_play_sound_loop, 35, 1);
    room.OpenHitbox();
    ASSERT_TRUE(Playing(35));
    ScriptRoom::Builtin("instance_destroy", {room.me});
    EXPECT_FALSE(Playing(35));
    EXPECT_EQ(GameHarness::Count(kHitbox), 0);
}

// A hit costs the air move, closes the hitbox and sounds; on the ground it is "hurt", in the air
// and on a ladder "ahurt"; the recoil ends standing after 30 steps with 80 steps of safety.
TEST(Sovek, AHitRecoilsOnTheGroundOrInTheAirOrOnALadder)
{
    SovekRoom room;
    struct Case {
        const Text& state;
        const char* recoil;
    };
    const Case cases[] = {{kStand, "hurt"},  {kWalk, "hurt"},   {kRush, "hurt"},   {kAttack, "hurt"},    {kSkill, "hurt"},
                          {kJump, "ahurt"},  {kFall, "ahurt"},  {kAirush, "ahurt"}, {kAiratk, "ahurt"}, {kCyclone, "ahurt"},
                          {kClimb, "ahurt"}, {kCattack, "ahurt"}};
    room.Spawn();
    const Code c = room.Me();
    for (const Case& k : cases) {
        for (double facing : {1, -1}) {
            SCOPED_TRACE(std::string(k.state.text()) + " " + std::to_string(facing));
            room.Switch(k.state);
            room.OpenHitbox();
            ScriptRoom::Builtin("audio_stop_all", {});
            c[v_image_xscale] = facing;
            c[v_miss] = 0;
            c[v_double] = 1;
            c[v_yspd] = 2;
            room.Call(v_hurt);
            EXPECT_EQ(room.Anim(), k.recoil);
            EXPECT_EQ(c[v_miss].real(), 1);
            EXPECT_EQ(c[v_double].real(), 0);
            EXPECT_DOUBLE_EQ(c[v_xspd].real(), -0.5 * facing);
            EXPECT_EQ(c[v_yspd].real(), 0);
            EXPECT_FALSE(room.HitboxOpen());
            EXPECT_TRUE(Playing(72));
            EXPECT_EQ(room.Box(), kStandBox) << "a hit leaves the dash's box too";
            room.Switch(kStand);
        }
    }
    room.Switch(kAttack);
    room.Call(v_hurt);
    c[v_xspd] = 0;
    room.Run(29);
    EXPECT_EQ(room.Anim(), "hurt");
    const double before = global(v_time).real();
    room.Run(1);
    EXPECT_EQ(room.Anim(), "stand");
    EXPECT_EQ(c[v_miss].real(), 0);
    EXPECT_GE(c[v_miss_time].real(), before + 80);
    EXPECT_LE(c[v_miss_time].real(), before + 81);
}

// Landing ends the falls, the air attacks, the second jump and the cyclone standing with sound 67
// and the hitbox closed; an air recoil goes on as a ground recoil at the same frame; a rise, the
// air dash and the death ignore it.
TEST(Sovek, LandingEndsTheAirStatesThatFall)
{
    SovekRoom room;
    room.Spawn();
    const Code c = room.Me();
    struct Case {
        const Text& state;
        const char* after;
    };
    const Case cases[] = {{kFall, "stand"},    {kFall2, "stand"},    {kRfall, "stand"},   {kRfall2, "stand"}, {kAiratk, "stand"},
                          {kRairatk, "stand"}, {kJump2, "stand"},    {kCyclone, "stand"}, {kRcyclone, "stand"}, {kJump, "jump"},
                          {kRjump, "rjump"},   {kAirush, "airush"}, {kDie, "die"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state.text());
        global(v_hp)[0] = 30;
        room.Switch(kStand);
        room.Switch(k.state);
        room.OpenHitbox();
        ScriptRoom::Builtin("audio_stop_all", {});
        room.Call(v_land);
        EXPECT_EQ(room.Anim(), k.after);
        const bool landed = std::string(k.after) == "stand";
        EXPECT_EQ(Playing(67), landed);
        EXPECT_EQ(room.HitboxOpen(), !landed);
        room.Me().run(mvl_Script_deact_hitbox);
    }
    global(v_hp)[0] = 8;
    room.Switch(kFall);
    room.Call(v_land);
    EXPECT_EQ(room.Anim(), "stand2");

    room.Switch(kAhurt);
    room.Run(7);
    const double index = c[v_anim_index].real(), time = c[v_anim_time].real();
    ASSERT_GT(index, 0);
    ScriptRoom::Builtin("audio_stop_all", {});
    room.Call(v_land);
    EXPECT_EQ(room.Anim(), "hurt");
    EXPECT_EQ(c[v_anim_index].real(), index);
    EXPECT_EQ(c[v_anim_time].real(), time);
    EXPECT_FALSE(Playing(67));
}

// ---- ground ----

// One step of keys from standing or walking, at an energy: what state it starts.
TEST(SovekGround, TheKeysOfOneStepFromStandingOrWalking)
{
    SovekRoom room;
    struct Case {
        const char* name;
        std::initializer_list<int32_t> keys;
        double mp;
        const char* after;
    };
    const Case cases[] = {{"jump and dash", {kK, kL}, 70, "jump"},
                          {"dash, special and attack", {kL, kH, kJ}, 70, "rush"},
                          {"special at 70", {kH}, 70, "skill"},
                          {"special and attack at 70", {kH, kJ}, 70, "skill"},
                          {"special and attack at 69", {kH, kJ}, 69, "attack"},
                          {"attack", {kJ}, 0, "attack"}};
    for (bool walking : {false, true}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (walking ? " walking" : " standing"));
            room.Spawn();
            room.Energy(k.mp);
            if (walking) {
                room.Hold({kD});
                room.Run(1);
                ASSERT_EQ(room.Anim(), "walk");
            }
            room.Press(k.keys);
            EXPECT_EQ(room.Anim(), k.after);
        }
        SCOPED_TRACE(walking ? "special at 69 walking" : "special at 69 standing");
        room.Spawn();
        room.Energy(69);
        room.Press({kH});
        EXPECT_EQ(room.Anim(), "stand");
    }
}

// In the first two hits the dash wins over the skill, in the third the skill wins; the dash and a
// jump out of an attack close its hitbox, and the jump gives the air move.
TEST(SovekGround, TheAttacksLeaveForTheDashTheSkillOrAJump)
{
    SovekRoom room;
    struct Case {
        const Text& attack;
        std::initializer_list<int32_t> keys;
        const char* after;
    };
    const Case cases[] = {{kAttack, {kL, kH}, "rush"}, {kAttack3, {kL, kH}, "skill"}, {kAttack3, {kL}, "rush"}, {kAttack, {kK}, "jump"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.attack.text()) + " to " + k.after);
        room.Spawn();
        room.Me()[v_double] = 0;
        room.Switch(k.attack);
        room.OpenHitbox();
        room.Press(k.keys);
        EXPECT_EQ(room.Anim(), k.after);
        if (std::string(k.after) != "skill") {
            EXPECT_FALSE(room.HitboxOpen());
        }
        if (std::string(k.after) == "jump") {
            EXPECT_EQ(room.Me()[v_double].real(), 1);
        }
    }
}

// The dash turns to the held direction as it starts and at once while it runs, holds 3.6, leaves
// an after-image every 5 steps and ends in "rush2" 22 steps after it started; the slide stands
// after 5 steps. A special press in the slide starts the skill with no energy.
TEST(SovekGround, TheDashTurnsHoldsItsSpeedAndEndsInASlide)
{
    SovekRoom room;
    room.Spawn();
    const Code c = room.Me();
    room.Hold({kA});
    room.Press({kL});
    EXPECT_EQ(room.Anim(), "rush");
    EXPECT_EQ(c[v_image_xscale].real(), -1);
    EXPECT_EQ(room.Box(), kDashBox);
    EXPECT_TRUE(Playing(23));
    std::vector<int> shadows;
    for (int step = 2; step <= 22; ++step) {
        if (step == 5) {
            room.Release({kA});
            room.Hold({kD});
        }
        const int before = GameHarness::Count(kSovekShadow);
        room.Run(1);
        if (GameHarness::Count(kSovekShadow) > before) shadows.push_back(step);
        ASSERT_EQ(room.Anim(), "rush") << step;
        EXPECT_DOUBLE_EQ(room.Xspd(), step < 5 ? -3.6 : 3.6) << step;
        EXPECT_EQ(c[v_image_xscale].real(), step < 5 ? -1 : 1) << step;
    }
    EXPECT_EQ(shadows, (std::vector<int>{6, 11, 16, 21}));
    room.Release({kD});
    room.Run(1);
    EXPECT_EQ(room.Anim(), "rush2");
    EXPECT_EQ(GameHarness::Count(kSovekShadow), 3) << "the first after-image lived its 17 steps";
    EXPECT_EQ(room.Box(), kStandBox);
    EXPECT_FALSE(Playing(23));
    room.Run(3);
    EXPECT_EQ(room.Anim(), "rush2");
    room.Run(1);
    EXPECT_EQ(room.Anim(), "stand");

    room.Spawn();
    room.Press({kL});
    room.Run(22);
    ASSERT_EQ(room.Anim(), "rush2");
    room.Energy(0);
    room.Press({kH});
    EXPECT_EQ(room.Anim(), "skill");
}

// Walking off a ledge drops a pixel into "fall" with the air move back and the hitbox closed.
TEST(SovekGround, WalkingOffALedgeDropsAPixelIntoAFall)
{
    SovekRoom room;
    room.Spawn(100, kOnFloor, Row(kGroundTop, 0, 112, kFloor));
    room.Me()[v_double] = 0;
    room.Hold({kD});
    double lastX = room.X();
    for (int step = 0; step < 30 && room.Anim() != "fall"; ++step) {
        lastX = room.X();
        room.OpenHitbox();
        room.Run(1);
    }
    ASSERT_EQ(room.Anim(), "fall");
    EXPECT_EQ(room.X(), lastX);
    EXPECT_EQ(room.Y(), kOnFloor + 1);
    EXPECT_EQ(room.Me()[v_double].real(), 1);
    EXPECT_FALSE(room.HitboxOpen());
}

TEST(SovekGround, UnderScriptControlNothingMovesOnTheGround)
{
    SovekRoom room;
    room.Spawn();
    room.Me()[v_auto] = 1;
    room.Me()[v_xspd] = 2;
    kCode.with(kGroundTop, [](Code& s) { s.call(fn_instance_destroy); });
    room.Hold({kD, kK, kL});
    room.Run(5);
    EXPECT_EQ(room.Anim(), "stand");
    EXPECT_EQ(room.X(), 100);
    EXPECT_EQ(room.Y(), kOnFloor);
}

// ---- air ----

// With the jump held: -4.8 at take-off, +0.22 a step, 0 at the top and held there, then "fall"
// only once gravity turns the speed down.
TEST(SovekAir, AHeldJumpRisesHoldsAtTheTopAndFalls)
{
    SovekRoom room;
    room.Spawn();
    ExpectHeldJump(room, "jump");
}

// Let go while rising, the rising states brake by 0.8 a step: the jump, the dash jump, the second
// jump and the air attack; a fall thrown upwards does not.
TEST(SovekAir, ReleasingTheJumpBrakesTheRisingStates)
{
    SovekRoom room;
    struct Case {
        const char* name;
        std::vector<double> after;  // yspd in the steps after the release
    };
    const Case cases[] = {{"jump", {-3.34, -2.54}},
                          {"dash jump", {-3.34, -2.54}},
                          {"second jump", {-3.4, -2.6}},
                          {"air attack", {-3.34, -2.54}},
                          {"fall", {-3.92, -3.70}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string name = k.name;
        room.Spawn();
        if (name == "dash jump") room.Press({kL});
        room.Hold({kK});
        room.Run(3);
        if (name == "air attack") room.Press({kJ});
        else room.Run(1);
        if (name == "second jump") {
            room.Release({kK});
            room.Run(1);
            room.Hold({kK});
            room.Run(1);
            ASSERT_EQ(room.Anim(), "jump2");
            ASSERT_DOUBLE_EQ(room.Yspd(), -4.2);
        }
        if (name == "fall") {
            room.Switch(kFall);
            room.Me()[v_yspd] = -4.14;
        }
        room.Release({kK});
        for (double expected : k.after) {
            room.Run(1);
            EXPECT_NEAR(room.Yspd(), expected, 1e-9);
        }
    }
}

// Falling from high up: "fall" turns to "fall2" after 8 steps, and no fall passes 6 a step.
TEST(SovekAir, NoFallPassesSixAStep)
{
    SovekRoom room;
    room.Spawn(100, 20, {});
    EXPECT_EQ(room.Anim(), "fall");
    room.Run(6);
    EXPECT_EQ(room.Anim(), "fall");
    room.Run(1);
    EXPECT_EQ(room.Anim(), "fall2");
    double top = 0;
    for (int step = 0; step < 40; ++step) {
        room.Run(1);
        top = std::max(top, room.Yspd());
    }
    EXPECT_EQ(top, 6);
}

// One air move per airborne phase: the second jump or the air dash, not after either, and never in
// the dash-jump family.
TEST(SovekAir, OneAirMoveWhileAirborne)
{
    SovekRoom room;
    struct Case {
        const char* name;
        std::initializer_list<int32_t> first;  // pressed in a fall, or, after a dash jump, in "rjump"
        const char* state;                     // what it starts
        std::initializer_list<int32_t> second;
    };
    const Case cases[] = {{"second jump, then dash", {kK}, "jump2", {kL}},
                          {"air dash, then jump", {kL}, "airush", {kK}},
                          {"jump and dash together", {kK, kL}, "jump2", {kK}},
                          {"dash jump", {kK}, "rjump", {kL}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const bool dashJump = std::string(k.name) == "dash jump";
        if (dashJump) {
            room.Spawn();
            room.Press({kL});
            room.Press({kK});
            ASSERT_EQ(room.Anim(), "rjump");
        } else {
            room.Spawn(100, 40, {});
            ASSERT_EQ(room.Me()[v_double].real(), 1);
        }
        room.Press(k.first);
        EXPECT_EQ(room.Anim(), k.state);
        if (!dashJump) {
            EXPECT_EQ(room.Me()[v_double].real(), 0);
        }
        if (std::string(k.state) == "jump2") {
            EXPECT_DOUBLE_EQ(room.Yspd(), -4.2);
        }
        room.Run(2);
        const std::string before = room.Anim();
        const double yspd = room.Yspd();
        room.Press(k.second);
        EXPECT_EQ(room.Anim(), before);
        EXPECT_NE(room.Yspd(), -4.2);
        EXPECT_GE(room.Yspd(), yspd);
    }
}

// The air dash holds its height for 22 steps, turns back on the other direction without losing
// speed, and falls.
TEST(SovekAir, TheAirDashHoldsItsHeightTurnsAndFalls)
{
    SovekRoom room;
    room.Spawn(100, 40, {});
    room.Run(3);
    room.Press({kL});
    ASSERT_EQ(room.Anim(), "airush");
    EXPECT_DOUBLE_EQ(room.Xspd(), 3.6);
    EXPECT_EQ(room.Yspd(), 0);
    const double y = room.Y();
    for (int step = 1; step <= 22; ++step) {
        if (step == 10) room.Hold({kA});
        if (step == 12) room.Release({kA});
        room.Run(1);
        EXPECT_EQ(room.Y(), y) << step;
        EXPECT_DOUBLE_EQ(room.Xspd(), step < 10 ? 3.6 : -3.6) << step;
        EXPECT_EQ(room.Anim(), step < 22 ? "airush" : "fall") << step;
    }
    EXPECT_EQ(room.Me()[v_image_xscale].real(), -1);
    EXPECT_EQ(room.Box(), kStandBox);
    room.Run(1);
    EXPECT_GT(room.Y(), y);
}

// The dash-jump family steers at 2.6 and stops at once when the direction is let go.
TEST(SovekAir, TheDashJumpSteersAtTwoPointSix)
{
    SovekRoom room;
    room.Spawn();
    room.Press({kL});
    room.Hold({kK});
    room.Run(1);
    ASSERT_EQ(room.Anim(), "rjump");
    EXPECT_TRUE(Playing(2));
    room.Hold({kA});
    room.Run(1);
    EXPECT_DOUBLE_EQ(room.Xspd(), -2.6);
    EXPECT_EQ(room.Me()[v_image_xscale].real(), -1);
    room.Release({kA});
    room.Run(1);
    EXPECT_EQ(room.Xspd(), 0);
}

// ---- the dash's box and sound ----

// Every way out of a dash stands the box up and stops the dash sound; under a solid reaching 16 to
// 23 pixels over the feet the character steps down below it.
TEST(Sovek, EveryWayOutOfADashStandsTheBoxUp)
{
    SovekRoom room;
    struct Case {
        const Text& dash;
        const Text& exit;
    };
    const Case cases[] = {{kRush, kRush2}, {kRush, kRjump}, {kRush, kSkill}, {kRush, kHurt}, {kRush, kDie},
                          {kAirush, kFall}, {kAirush, kClimb}, {kAirush, kAhurt}, {kAirush, kDie}};
    room.Spawn();
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.dash.text()) + " to " + k.exit.text());
        room.Switch(k.dash);
        EXPECT_EQ(room.Box(), kDashBox);
        EXPECT_TRUE(Playing(23));
        room.Switch(k.exit);
        EXPECT_EQ(room.Box(), kStandBox);
        EXPECT_FALSE(Playing(23));
        room.Switch(kStand);
    }

    struct Ceiling {
        double top;  // of a row of solids, relative to the feet
        bool moved;
    };
    for (const Text* dash : {&kRush, &kAirush}) {
        for (const Ceiling& k : {Ceiling{-24, true}, Ceiling{-32, false}}) {
            SCOPED_TRACE(std::string(dash->text()) + " solid at " + std::to_string(k.top));
            room.Spawn(100, kOnFloor, kFlat + Row(kSolid, 80, 128, kOnFloor + k.top));
            room.Switch(*dash);
            room.Switch(kStand);
            const double bottom = kCode.at(GameHarness::First(kSolid))[v_bbox_bottom].real();
            EXPECT_EQ(room.Y(), k.moved ? bottom + 23 : kOnFloor);
        }
    }
}

// ---- death ----

TEST(SovekDeath, DeathEmptiesTheActiveMemberStopsTheMusicAndBursts)
{
    SovekRoom room;
    room.Spawn();
    const Code c = room.Me();
    global(v_ri) = 1;
    room.OpenHitbox();
    c[v_xspd] = 1, c[v_yspd] = 2, c[v_miss_time] = 5;
    room.Switch(kDie);
    EXPECT_EQ(GameHarness::Global("hp")[1].real(), 0);
    EXPECT_EQ(GameHarness::Global("rp")[1].real(), 0);
    EXPECT_EQ(GameHarness::Global("hp")[0].real(), 30);
    EXPECT_EQ(c[v_miss].real(), 1);
    EXPECT_EQ(c[v_miss_time].real(), 0);
    EXPECT_EQ(c[v_xspd].real(), 0);
    EXPECT_EQ(c[v_yspd].real(), 0);
    EXPECT_FALSE(room.HitboxOpen());
    EXPECT_TRUE(Playing(73));
    EXPECT_EQ(kCode.at(GameHarness::First(kAudio))[v_PrimaryTrack][0].real(), 3) << "the music is asked to stop";

    global(v_ri) = 0;
    room.Spawn();
    ExpectDeathSequence(room);
}

}  // namespace sovek_test
