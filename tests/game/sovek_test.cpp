// o_sovek: its first state and tuning, hits and landings, and its ground, air and ladder logic
// played through the keys in the character room (the dash, the slide, the skill gate, ledges, the
// jump's curve, the one air move, the air dash, the dash-jump family, climbing), the dash's box and
// sound, its after-images, the attacks and their hitboxes, the skill, the cyclone, and the death.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "support/character_room.h"

namespace sovek_test {

using game::Code;
using game::Value;
using namespace game;
using namespace character_room;
using player_room::g_damage;

constexpr int32_t kSovek = 7;
constexpr int32_t kSovekShadow = 113;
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
const Text kAttack2{"attack2"};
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
    // The dash-jump family counts down to its after-images from the dash that led to it.
    void Switch(const Text& state) const
    {
        Me()[v_shadow_time] = 5;
        Me().run(mvl_Script_anim_switch, state);
    }
    void Call(const CodeLinkVariable& method) const { Me().invoke(Me()[method]); }
    // A melee hitbox opened in front of the character.
    void OpenHitbox() const { Me().run(mvl_Script_act_hitbox, 20, -11, 85, 2); }
    bool HitboxOpen() const { return Me()[v_hitbox] != kNoone || GameHarness::Count(kHitbox) > 0; }
    // The open hitbox's sprite, or -1 with none.
    double HitboxSprite() const { return HitboxOpen() ? kCode.at(GameHarness::First(kHitbox))[v_sprite_index].real() : -1; }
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
            {&v_jump_grav, 0.8}, {&v_climb_spd, 1.4}, {&v_rush_tm, 22},  {&v_cyclone_mp, 40}, {&v_double, 1},  {&v_shadow, 113},
            {&v_gobj, 100},    {&v_lobj, 67},        {&v_depth, 4},      {&v_grav, 0.22}};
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
    EXPECT_EQ(c[v_miss_time].real(), before + 80);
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
            EXPECT_EQ(room.Me()[v_image_index].real(), 49) << "its first frame";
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

// ---- attacks ----

constexpr int32_t kSkillShot = 14;

// The hit just opened: along the facing from the character, with its damage, after its sound.
void ExpectHit(const SovekRoom& room, double dx, double dy, double ap, int32_t sound)
{
    const Code::Target h = kCode.at(room.Me()[v_hitbox]);
    const double xs = room.Me()[v_image_xscale].real();
    EXPECT_NEAR(h[v_x].real(), room.X() + dx * xs, kPosTol);
    EXPECT_NEAR(h[v_y].real(), room.Y() + dy, kPosTol);
    EXPECT_EQ(h[v_image_xscale].real(), xs);
    EXPECT_EQ(h[v_ap].real(), ap);
    EXPECT_TRUE(Playing(sound));
}

// With the attack held from standing: "attack" hits from its 8th step to its 12th, "attack2"
// follows at its 19th step and hits from its 6th to its 10th, "attack3" follows at step 15 of
// "attack2" and hits harder from its 6th to its 12th; 28 steps on the character stands, and the
// next step starts the combo again.
TEST(SovekAttack, TheComboWithTheAttackHeld)
{
    SovekRoom room;
    room.Spawn();
    ScriptRoom::Builtin("audio_stop_all", {});
    room.Hold({kJ});
    std::vector<std::pair<int, std::string>> states;
    std::vector<std::pair<int, double>> hitboxes;  // the step of each change, and the sprite after it
    std::string anim = "stand";
    double sprite = -1;
    for (int step = 1; step <= 61; ++step) {
        room.Run(1);
        if (room.Anim() != anim) states.push_back({step, anim = room.Anim()});
        if (room.HitboxSprite() == sprite) continue;
        hitboxes.push_back({step, sprite = room.HitboxSprite()});
        SCOPED_TRACE(step);
        if (sprite == 174) ExpectHit(room, 25, -14, 2, 65);
        if (sprite == 81) ExpectHit(room, 16, -14, 2, 20);
        if (sprite == 124) ExpectHit(room, 28, -17, 4, 59);
    }
    EXPECT_EQ(states, (std::vector<std::pair<int, std::string>>{{1, "attack"}, {19, "attack2"}, {33, "attack3"}, {60, "stand"}, {61, "attack"}}));
    EXPECT_EQ(hitboxes, (std::vector<std::pair<int, double>>{{8, 174}, {12, -1}, {24, 81}, {28, -1}, {38, 124}, {44, -1}}));
}

// Each attack on its own: its hit opens after its sound on one frame and closes on a later one,
// placed along the facing; once all its frames were shown the attack ends, an air attack in the
// rise or the fall of its family by the vertical speed.
TEST(SovekAttack, EachAttackHitsOnItsFramesAndEnds)
{
    SovekRoom room;
    struct Case {
        const Text& state;
        bool air, hang;
        int open, close;
        double sprite, dx, dy, ap;
        int32_t sound;
        int length;
        const char* after;
    };
    const Case cases[] = {
        {kAttack, false, false, 8, 12, 174, 25, -14, 2, 65, 32, "stand"},  {kAttack2, false, false, 6, 10, 81, 16, -14, 2, 20, 28, "stand"},
        {kAttack3, false, false, 6, 12, 124, 28, -17, 4, 59, 28, "stand"}, {kAiratk, true, false, 8, 10, 262, 8, -11, 2, 20, 26, "fall"},
        {kAiratk, true, true, 8, 10, 262, 8, -11, 2, 20, 26, "jump"},      {kRairatk, true, false, 8, 10, 262, 7, -11, 2, 20, 26, "rfall"},
        {kRairatk, true, true, 8, 10, 262, 7, -11, 2, 20, 26, "rjump"},    {kCattack, false, false, 10, 16, 85, 20, -11, 2, 20, 30, "climb"},
    };
    for (const Case& k : cases) {
        for (double facing : {1, -1}) {
            SCOPED_TRACE(std::string(k.state.text()) + (k.hang ? " hanging " : " ") + std::to_string(facing));
            room.Spawn(100, k.air ? 40 : kOnFloor, k.air ? Level{} : kFlat);
            const Code c = room.Me();
            c[v_image_xscale] = facing;
            ScriptRoom::Builtin("audio_stop_all", {});
            room.Switch(k.state);
            for (int step = 1; step <= k.length; ++step) {
                if (k.hang) c[v_hang_time] = global(v_time) + 100, c[v_yspd] = 0;
                room.Run(1);
                ASSERT_EQ(room.HitboxOpen(), step >= k.open && step < k.close) << step;
                if (step == k.open) {
                    EXPECT_EQ(room.HitboxSprite(), k.sprite);
                    ExpectHit(room, k.dx, k.dy, k.ap, k.sound);
                }
                ASSERT_EQ(room.Anim(), step < k.length ? k.state.text() : k.after) << step;
            }
            EXPECT_EQ(c[v_image_xscale].real(), facing);
        }
    }
}

// Each way out of an attack with its hitbox open closes it; the cyclone's replaces it.
TEST(SovekAttack, NoHitboxOutlivesItsAttack)
{
    SovekRoom room;
    enum Way { kKeys, kGroundGone, kHit };
    struct Case {
        const Text& attack;
        bool air;
        int open;
        Way way;
        std::initializer_list<int32_t> keys;
        const char* after;
        double hitbox;
    };
    const Case cases[] = {
        {kAttack, false, 8, kKeys, {kK}, "jump", -1},        {kAttack, false, 8, kKeys, {kL}, "rush", -1},
        {kAttack2, false, 6, kKeys, {kH}, "skill", -1},      {kAttack3, false, 6, kKeys, {kH}, "skill", -1},
        {kAttack, false, 8, kGroundGone, {}, "fall", -1},    {kAttack3, false, 6, kHit, {}, "hurt", -1},
        {kAiratk, true, 8, kKeys, {kK}, "jump2", -1},        {kAiratk, true, 8, kKeys, {kL}, "airush", -1},
        {kAiratk, true, 8, kKeys, {kH}, "cyclone", 71},      {kRairatk, true, 8, kKeys, {kH}, "rcyclone", 71},
        {kAiratk, true, 8, kHit, {}, "ahurt", -1},           {kCattack, false, 10, kKeys, {kK}, "fall", -1},
        {kCattack, false, 10, kHit, {}, "ahurt", -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.attack.text()) + " to " + k.after);
        room.Spawn(100, k.air ? 40 : kOnFloor, k.air ? Level{} : kFlat);
        room.Switch(k.attack);
        room.Run(k.open);
        ASSERT_TRUE(room.HitboxOpen());
        switch (k.way) {
            case kKeys: room.Press(k.keys); break;
            case kGroundGone:
                kCode.with(kGroundTop, [](Code& s) { s.call(fn_instance_destroy); });
                room.Run(1);
                break;
            case kHit: room.Call(v_hurt); break;
        }
        EXPECT_EQ(room.Anim(), k.after);
        EXPECT_EQ(room.HitboxSprite(), k.hitbox);
        EXPECT_LE(GameHarness::Count(kHitbox), 1);
    }
}

// The combo's first hit and the cyclone's reach an enemy in their way, through its collision with
// the hitbox: 2 and 3 damage.
TEST(SovekAttack, AnEnemyInTheWayTakesTheHit)
{
    SovekRoom room;
    room.Spawn();
    const Value first = room.Create(135, kOnFloor, room.enemy);
    room.Press({kJ});
    room.Run(6);
    EXPECT_TRUE(g_damage.empty()) << "no hit before the swing";
    room.Run(3);
    EXPECT_EQ(g_damage[kCode.at(first)[v_id].i()], std::vector<double>{2});
    room.Remove({first});

    g_damage.clear();
    room.Spawn();
    room.Hold({kK});
    room.Run(3);
    room.Press({kH});
    ASSERT_EQ(room.Anim(), "cyclone");
    const Value second = room.Create(room.X() + 18, room.Y() - 2, room.enemy);
    room.Run(2);
    EXPECT_EQ(g_damage[kCode.at(second)[v_id].i()], std::vector<double>{3});
    EXPECT_EQ(room.Anim(), "cyclone");
    room.Remove({second});
}

// "airatk" follows the held direction at once, but turns only from its frame 6, at its 19th step.
TEST(SovekAttack, TheAirAttackTurnsFromItsSixthFrame)
{
    SovekRoom room;
    room.Spawn(100, 20, {});
    room.Press({kJ});
    ASSERT_EQ(room.Anim(), "airatk");
    room.Hold({kA});
    for (int step = 2; step <= 19; ++step) {
        room.Run(1);
        EXPECT_DOUBLE_EQ(room.Xspd(), -1.5) << step;
        EXPECT_EQ(room.Me()[v_image_xscale].real(), step < 19 ? 1 : -1) << step;
    }
}

// ---- the skill ----

// The skill at a full gauge empties it, and the refill waits while it runs; at its 16th step sound
// 33 and nine shots 3 pixels ahead of the feet, fanned from 0 to 180 degrees; it stands at its 36th.
TEST(SovekSkill, TheSkillFansNineShotsAndStands)
{
    SovekRoom room;
    for (double facing : {1, -1}) {
        SCOPED_TRACE(facing);
        room.Spawn();
        const Code c = room.Me();
        c[v_image_xscale] = facing;
        c[v_xspd] = 1;
        ScriptRoom::Builtin("audio_stop_all", {});
        room.Press({kH});
        EXPECT_EQ(room.Anim(), "skill");
        EXPECT_EQ(c[v_skilling].real(), 1);
        EXPECT_EQ(room.Xspd(), 0);
        room.Run(14);
        EXPECT_EQ(GameHarness::Count(kSkillShot), 0);
        room.Run(1);
        EXPECT_TRUE(Playing(33));
        std::vector<double> directions;
        kCode.with(kSkillShot, [&](Code& s) {
            EXPECT_EQ(s[v_xstart].real(), 100 + 3 * facing);
            EXPECT_EQ(s[v_ystart].real(), kOnFloor);
            directions.push_back(s[v_direction].real());
        });
        std::sort(directions.begin(), directions.end());
        EXPECT_EQ(directions, (std::vector<double>{0, 22.5, 45, 67.5, 90, 112.5, 135, 157.5, 180}));
        kCode.with(kSkillShot, [](Code& s) { s.call(fn_instance_destroy); });
        room.Run(19);
        EXPECT_EQ(room.Anim(), "skill");
        EXPECT_EQ(global(v_mp)[0].real(), 0);
        room.Run(1);
        EXPECT_EQ(room.Anim(), "stand");
        EXPECT_EQ(c[v_skilling].real(), 0);
        EXPECT_EQ(GameHarness::Count(kSkillShot), 0) << "once";
        EXPECT_EQ(room.X(), 100);
    }
}

// A skill cut short before its 16th step fires nothing, and the refill goes on; from the slide it
// starts at any energy and still empties the gauge.
TEST(SovekSkill, ASkillCutShortFiresNothing)
{
    SovekRoom room;
    for (bool hit : {true, false}) {
        SCOPED_TRACE(hit ? "hit" : "ground gone");
        room.Spawn();
        room.Press({kH});
        room.Run(10);
        if (hit) {
            room.Call(v_hurt);
        } else {
            kCode.with(kGroundTop, [](Code& s) { s.call(fn_instance_destroy); });
            room.Run(1);
        }
        EXPECT_EQ(room.Anim(), hit ? "hurt" : "fall");
        EXPECT_EQ(room.Me()[v_skilling].real(), 0);
        room.Run(20);
        EXPECT_EQ(GameHarness::Count(kSkillShot), 0);
    }
    room.Spawn();
    room.Press({kL});
    room.Run(22);
    ASSERT_EQ(room.Anim(), "rush2");
    room.Energy(30);
    room.Press({kH});
    EXPECT_EQ(room.Anim(), "skill");
    EXPECT_EQ(global(v_mp)[0].real(), 0);
}

// ---- the cyclone ----

// In the air at 40 energy, not at 39: the gauge pays 40 and its refill waits, sound 35 loops and
// one hitbox stays open, the same every step, until the landing closes it.
TEST(SovekCyclone, TheCycloneHoldsOneHitboxUntilItLands)
{
    SovekRoom room;
    for (double mp : {39.0, 40.0}) {
        SCOPED_TRACE(mp);
        room.Spawn();
        const Code c = room.Me();
        c[v_alarm][4] = -1;
        room.Press({kK});
        room.Energy(mp);
        ScriptRoom::Builtin("audio_stop_all", {});
        room.Press({kH});
        if (mp < 40) {
            EXPECT_EQ(room.Anim(), "jump");
            EXPECT_EQ(global(v_mp)[0].real(), 39);
            continue;
        }
        ASSERT_EQ(room.Anim(), "cyclone");
        EXPECT_EQ(global(v_mp)[0].real(), 0);
        EXPECT_EQ(c[v_skilling].real(), 1);
        EXPECT_TRUE(Playing(35));
        EXPECT_EQ(room.HitboxSprite(), 71);
        ExpectHit(room, 0, -13, 3, 35);
        const Value box = c[v_hitbox];
        for (int step = 0; step < 100 && room.Anim() == "cyclone"; ++step) {
            ASSERT_TRUE(c[v_hitbox] == box) << step;
            room.Run(1);
        }
        EXPECT_EQ(room.Anim(), "stand");
        EXPECT_EQ(room.Y(), kOnFloor);
        EXPECT_FALSE(room.HitboxOpen());
        EXPECT_FALSE(Playing(35));
        EXPECT_EQ(c[v_skilling].real(), 0);
    }
}

// Every way out of the cyclone closes its hitbox, stops its sound and lets the refill go on.
TEST(SovekCyclone, EveryWayOutClosesIt)
{
    SovekRoom room;
    enum Way { kHit, kDeath, kLanding };
    struct Case {
        const Text& cyclone;
        Way way;
        const char* after;
    };
    const Case cases[] = {{kCyclone, kHit, "ahurt"}, {kCyclone, kDeath, "die"}, {kCyclone, kLanding, "stand"}, {kRcyclone, kHit, "ahurt"}, {kRcyclone, kLanding, "stand"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.cyclone.text()) + " to " + k.after);
        room.Spawn(100, 40, {});
        room.Switch(k.cyclone);
        room.Run(3);
        ASSERT_TRUE(Playing(35));
        ASSERT_EQ(room.HitboxSprite(), 71);
        switch (k.way) {
            case kHit: room.Call(v_hurt); break;
            case kDeath: room.Switch(kDie); break;
            case kLanding: room.Call(v_land); break;
        }
        EXPECT_EQ(room.Anim(), k.after);
        EXPECT_FALSE(room.HitboxOpen());
        EXPECT_FALSE(Playing(35));
        EXPECT_EQ(room.Me()[v_skilling].real(), 0);
    }
}

// Inside the cyclone the one air move keeps it going: the second jump, or a dash at constant height
// for 22 steps with its after-images; neither closes the hitbox or stops the sound.
TEST(SovekCyclone, ItsSecondJumpAndDashKeepIt)
{
    SovekRoom room;
    room.Spawn(100, 60, {});
    room.Press({kH});
    ASSERT_EQ(room.Anim(), "cyclone");
    const Value box = room.Me()[v_hitbox];
    room.Press({kK});
    EXPECT_EQ(room.Anim(), "cyclone");
    EXPECT_DOUBLE_EQ(room.Yspd(), -4.2);
    EXPECT_EQ(room.Me()[v_double].real(), 0);
    EXPECT_TRUE(room.Me()[v_hitbox] == box);
    EXPECT_TRUE(Playing(35));

    room.Spawn(100, 60, {});
    room.Press({kH});
    const Value box2 = room.Me()[v_hitbox];
    room.Hold({kA});
    room.Press({kL});
    const double y = room.Y();
    EXPECT_DOUBLE_EQ(room.Xspd(), -3.6);
    room.Release({kA});
    for (int step = 1; step <= 22; ++step) {
        room.Run(1);
        EXPECT_EQ(room.Y(), y) << step;
        EXPECT_DOUBLE_EQ(room.Xspd(), -3.6) << step;
    }
    EXPECT_EQ(room.Anim(), "cyclone");
    EXPECT_TRUE(room.Me()[v_hitbox] == box2);
    EXPECT_TRUE(Playing(35));
    EXPECT_GT(GameHarness::Count(kSovekShadow), 0);
    room.Run(1);
    EXPECT_GT(room.Y(), y);
    EXPECT_EQ(room.Xspd(), 0);
}

// ---- ladders ----

// Sovek on a ladder from row 32 to the floor at x 96, hanging still at x 104.
void OnLadder(SovekRoom& room, const Level& level = kFlat + Ladder(96, 32, 144))
{
    room.Spawn(100, kOnFloor, level);
    room.Hold({kW});
    room.Run(4);
    room.Release({kW});
    room.Run(1);
    ASSERT_EQ(room.Anim(), "climb");
    ASSERT_EQ(room.X(), 104);
}

// Jump with up held stays on the ladder; otherwise it lets go into a fall with no speed and the
// air move back.
TEST(SovekLadder, AJumpLetsGoUnlessClimbingUp)
{
    SovekRoom room;
    struct Case {
        const char* name;
        std::initializer_list<int32_t> held;
        const char* after;
    };
    for (const Case& k : {Case{"up", {kW}, "climb2"}, Case{"no direction", {}, "fall"}, Case{"down", {kS}, "fall"}}) {
        SCOPED_TRACE(k.name);
        OnLadder(room);
        room.Me()[v_double] = 0;
        room.Hold(k.held);
        const double y = room.Y();
        room.Press({kK});
        EXPECT_EQ(room.Anim(), k.after);
        if (std::string(k.after) == "fall") {
            EXPECT_EQ(room.Xspd(), 0);
            EXPECT_EQ(room.Yspd(), 0);
            EXPECT_EQ(room.Y(), y);
            EXPECT_EQ(room.Me()[v_double].real(), 1);
        } else {
            EXPECT_NEAR(room.Y(), y - 1.4, kPosTol);
            EXPECT_EQ(room.Me()[v_double].real(), 0);
        }
    }
}

// Left or right on a ladder only turns the character.
TEST(SovekLadder, SidewaysOnlyTurns)
{
    SovekRoom room;
    OnLadder(room);
    for (auto [key, facing] : {std::pair{kA, -1.0}, std::pair{kD, 1.0}}) {
        room.Hold({key});
        room.Run(3);
        EXPECT_EQ(room.Me()[v_image_xscale].real(), facing);
        EXPECT_EQ(room.X(), 104);
        EXPECT_EQ(room.Anim(), "climb");
        room.Release({key});
    }
}

// Up past the top: the feet on the first whole row over the ladder, climbing off for 6 steps, then
// standing there.
TEST(SovekLadder, ClimbingUpPastTheTopStandsOnIt)
{
    SovekRoom room;
    room.Spawn(100, kOnFloor, kFlat + Ladder(96, 96, 144));
    room.Hold({kW});
    for (int step = 0; step < 60 && room.Anim() != "climb3"; ++step) room.Run(1);
    ASSERT_EQ(room.Anim(), "climb3");
    EXPECT_EQ(room.Y(), 95);
    room.Run(5);
    EXPECT_EQ(room.Anim(), "stand");
    room.Run(3);
    EXPECT_EQ(room.Y(), 95);
}

// Down from a ladder's top onto the floor at its foot: standing on it; down a ladder over a gap:
// once the point 10 over the next feet and the feet are off it, the feet go down until 14 over
// them is clear, and the character falls with its air move.
TEST(SovekLadder, ClimbingDownStandsOnTheFloorOrFalls)
{
    SovekRoom room;
    room.Spawn(100, 95, kFlat + Ladder(96, 96, 144));
    room.Hold({kS});
    room.Run(6);
    ASSERT_EQ(room.Anim(), "climb");
    for (int step = 0; step < 60 && room.Anim() != "stand"; ++step) room.Run(1);
    EXPECT_EQ(room.Anim(), "stand");
    EXPECT_EQ(room.Y(), kOnFloor);

    room.Spawn(100, 95, Row(kGroundTop, 0, 96, kFloor) + Row(kGroundTop, 112, 320, kFloor) + Ladder(96, 96, 112));
    room.Hold({kS});
    room.Run(6);
    ASSERT_EQ(room.Anim(), "climb");
    room.Me()[v_double] = 0;
    for (int step = 0; step < 40 && room.Anim() != "fall"; ++step) room.Run(1);
    ASSERT_EQ(room.Anim(), "fall");
    EXPECT_EQ(room.Y(), 128 + 14);
    EXPECT_EQ(room.Me()[v_double].real(), 1);
}

// The attack on a ladder: "cattack" with no climbing move in its step; held, it starts again from
// its frame 5, every 18 steps; let go, it returns to "climb" after 30 steps; a jump lets go of the
// ladder with its hitbox closed.
TEST(SovekLadder, TheLadderAttack)
{
    SovekRoom room;
    OnLadder(room);
    room.Hold({kW, kJ});
    const double y = room.Y();
    room.Run(1);
    EXPECT_EQ(room.Anim(), "cattack");
    EXPECT_EQ(room.Y(), y);
    room.Release({kW});
    std::vector<int> restarts;
    for (int step = 2; step <= 40; ++step) {
        room.Run(1);
        if (room.Me()[v_anim_time] == 1) restarts.push_back(step);
        ASSERT_EQ(room.Anim(), "cattack");
    }
    EXPECT_EQ(restarts, (std::vector<int>{19, 37}));
    EXPECT_EQ(room.Y(), y);

    OnLadder(room);
    room.Press({kJ});
    room.Run(28);
    EXPECT_EQ(room.Anim(), "cattack");
    room.Run(1);
    EXPECT_EQ(room.Anim(), "climb");

    OnLadder(room);
    room.Press({kJ});
    room.Run(9);
    ASSERT_TRUE(room.HitboxOpen());
    room.Me()[v_double] = 0;
    room.Press({kK});
    EXPECT_EQ(room.Anim(), "fall");
    EXPECT_FALSE(room.HitboxOpen());
    EXPECT_EQ(room.Me()[v_double].real(), 1);
    EXPECT_EQ(room.Yspd(), 0);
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
