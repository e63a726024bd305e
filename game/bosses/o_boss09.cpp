// o_boss09: the boss of stage 7. It walks the floor of its arena at 1.4 px per step, turning at
// walls; when a walk of 90 to 120 steps runs out it performs the next of seven shot patterns, always
// in the order "shot", "shot2", "shot4", "shot3", "shot5", "shot6", "shot7". After a pattern it
// walks again or, with a chance of `jrate` in ten and a living player, jumps at the player, landing
// 46 to 50 steps later near where the player stood; 12 steps after a landing comes the next
// pattern. `jrate` grows by 0.4 with every walk chosen and by 0.1 with every hit it survives (at
// most 5), and drops by 3 with every jump (at least 0).
//
// Create runs the enemy parent's (user events 0 and 1 bind the methods and register the states,
// the boss waiting in "wait"), then its own values and methods. User events 2 and 3 are the ground
// and the air logic; 4 the boss frame's death; 5 its 35-step hurt window, which also raises
// `jrate`. The patterns are one row each: when they fire, from where, what and with which `init`.
#include "game/bosses/boss_frame.h"
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/main.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kWalk{"walk"};
const Text kShot{"shot"};
const Text kShot2{"shot2"};
const Text kShot3{"shot3"};
const Text kShot4{"shot4"};
const Text kShot5{"shot5"};
const Text kShot6{"shot6"};
const Text kShot7{"shot7"};
const Text kJump{"jump"};
const Text kLand{"land"};
const Text kDie{"die"};

constexpr double kPlayer = 172;
constexpr double kMask = 171, kHw = 6, kHh = 21;
constexpr double kHealth = 45;
constexpr double kWalkSpeed = 1.4;
// A walk lasts 90 steps and a random part of 30 more.
constexpr double kWalkSteps = 90, kWalkSpread = 30;
// The jump weight: a jump when random(10) falls below it.
constexpr double kJumpDraw = 10;
constexpr double kMaxRate = 5, kWalkRate = 0.4, kJumpRate = 3, kHurtRate = 0.1;
// The jump rises at 5 px per step and covers the distance to the player in 46 to 50 steps.
constexpr double kJumpSpeed = -5;
constexpr double kMinJumpSteps = 46, kMaxJumpSteps = 50;
constexpr double kLandSound = 67;
// "shot3": up and down at 0.8 px per step, turning 48 px above where it began.
constexpr double kHover = 0.8;
constexpr double kHoverHeight = 48;
constexpr double kHurtSteps = 35;
constexpr double kRingRise = -16;
// The thrown things leave from 21 px above the origin; the wind-up frame holds one there (the rock
// 2 px ahead in "shot4", the bomb 4 px ahead in "shot5").
constexpr double kHand = 21;
constexpr double kWindUpFrame = 3;
constexpr double kHeldRock = 93, kRockAhead = 2;
constexpr double kHeldBomb = 69, kBombAhead = 4;
// The shooting frame is drawn 2 px ahead.
constexpr double kShotFrame = 2, kShotLean = 2;

// The patterns in the order `attack` enters them.
const Text* const kCycle[] = {&kShot, &kShot2, &kShot4, &kShot3, &kShot5, &kShot6, &kShot7};
constexpr double kCycleLength = 7;

// The facing and the straight-ahead direction of the pattern's shots.
Value Facing(const Code& c) { return c[v_image_xscale]; }
Value Ahead(const Code& c) { return 90 - 90 * c[v_image_xscale]; }

Value Fire(const Code& c, double ahead, double up, double object)
{
    return c.run(mvl_Script_create, c[v_x] + Facing(c) * ahead, c[v_y] - up, object);
}

// The firings of the patterns whose every frame change but the wrap fires once.
void ShotFire(const Code& c)
{
    constexpr double kObject = 132, kSpeed = 4;
    const Value f = Facing(c);
    c.invoke(c.at(Fire(c, 16, 11, kObject))[v_init], f, kSpeed, Ahead(c));
}

void Shot4Fire(const Code& c)
{
    constexpr double kRock = 58, kLobSteps = 42, kLobRise = -6;
    if (!c.run(mvl_Script_calc_daxy).truthy()) return;
    c.run(mvl_Script_player_dir);
    c.invoke(c.at(Fire(c, 0, kHand, kRock))[v_init], c[v_dx], c[v_ax] / kLobSteps * c[v_dx], kLobRise);
}

void Shot5Fire(const Code& c)
{
    if (!c.run(mvl_Script_calc_daxy).truthy()) return;
    c.run(mvl_Script_player_dir);
    boss::ThrowBombPair(c, kHand);
}

// A straight shot and one circling the boss, which starts on its right-hand side.
void Shot6Fire(const Code& c)
{
    constexpr double kObject = 95, kSpeed = 6, kCircler = 21, kRadius = 26, kCentreUp = 10;
    c.run(mvl_Script_player_dir);
    c.invoke(c.at(Fire(c, 16, 11, kObject))[v_init], Facing(c), kSpeed, Ahead(c));
    const Value o = c.run(mvl_Script_create, c[v_x] + kRadius, c[v_y] - kCentreUp, kCircler);
    c.invoke(c.at(o)[v_init], c[v_id]);
}

void Shot7Fire(const Code& c)
{
    constexpr double kObject = 96;
    c.run(mvl_Script_player_dir);
    c.invoke(c.at(Fire(c, 18, 18, kObject))[v_init], Facing(c));
}

// The update of a pattern of that kind: the wrap ends it with `move`, any other change fires.
void Pattern(const Script& c, void (*fire)(const Code&))
{
    if (c.arg(0) == 0) c.invoke(c[v_move]);
    else fire(c);
}

RValue& mvl_Script_work_mvl_Object_o_boss09_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_work_mvl_Object_o_boss09_Create_0");
    c[v_miss] = 0;
    c[v_xd] = -1;
    c.run(mvl_Script_anim_switch, kWalk);
    return c.ret();
}

// After a pattern: a jump at a living player with a chance of `jrate` in ten, else a walk.
RValue& mvl_Script_move_mvl_Object_o_boss09_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_move_mvl_Object_o_boss09_Create_0");
    const Value r = c.call(fn_random, kJumpDraw);
    if (r < c[v_jrate] && HasPlayer(c)) {
        c[v_jrate] = c.call(fn_max, 0, c[v_jrate] - kJumpRate);
        c.run(mvl_Script_anim_switch, kJump);
    } else {
        c[v_jrate] = c.call(fn_min, kMaxRate, c[v_jrate] + kWalkRate);
        c.run(mvl_Script_anim_switch, kWalk);
    }
    return c.ret();
}

// The next pattern of the cycle.
RValue& mvl_Script_attack_mvl_Object_o_boss09_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_attack_mvl_Object_o_boss09_Create_0");
    const int ai = c[v_ai].i();
    if (ai >= 0 && ai < static_cast<int>(kCycleLength)) c.run(mvl_Script_anim_switch, *kCycle[ai]);
    c[v_ai] = (c[v_ai] + 1) % kCycleLength;
    return c.ret();
}

RValue& mvl_Script_walk_start_mvl_Object_o_boss09_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_walk_start_mvl_Object_o_boss09_Other_10");
    c[v_act_time] = kWalkSteps + c.call(fn_random, kWalkSpread);
    c[v_image_xscale] = c[v_xd];
    return c.ret();
}

RValue& mvl_Script_shot_start_mvl_Object_o_boss09_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_start_mvl_Object_o_boss09_Other_10");
    c.run(mvl_Script_player_dir);
    return c.ret();
}

// Three shots the same way, at 8, 16 and 24.
RValue& mvl_Script_shot_update_mvl_Object_o_boss09_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_update_mvl_Object_o_boss09_Other_10");
    Pattern(c, ShotFire);
    return c.ret();
}

// The returning weapon thrown at once, toward 16 px above the player's origin (straight ahead
// without a player); it turns back after 45 steps.
RValue& mvl_Script_shot2_start_mvl_Object_o_boss09_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot2_start_mvl_Object_o_boss09_Other_10");
    constexpr double kWeapon = 85, kThrowUp = 11, kAimAbove = 16, kOutSteps = 45;
    c.run(mvl_Script_player_dir);
    const Value hy = c[v_y] - kThrowUp;
    const Value w = c.run(mvl_Script_create, c[v_x], hy, kWeapon);
    Value aim = Ahead(c);
    if (HasPlayer(c)) {
        const Code::Target p = c.at(kPlayer);
        aim = c.call(fn_point_direction, c[v_x], hy, p[v_x], p[v_y] - kAimAbove);
    }
    c.invoke(c.at(w)[v_init], c[v_id], Facing(c), aim, kOutSteps);
    return c.ret();
}

RValue& mvl_Script_shot2_update_mvl_Object_o_boss09_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot2_update_mvl_Object_o_boss09_Other_10");
    c.invoke(c[v_move]);
    return c.ret();
}

// The hover: up from here, and the first of its shots at once.
RValue& mvl_Script_shot3_start_mvl_Object_o_boss09_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot3_start_mvl_Object_o_boss09_Other_10");
    c[v_oy] = c[v_y];
    c[v_xspd] = 0;
    c[v_yspd] = -kHover;
    c.invoke(c[v_shot3_update]);
    return c.ret();
}

// One shot of the hover every 19 steps, at the player.
RValue& mvl_Script_shot3_update_mvl_Object_o_boss09_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot3_update_mvl_Object_o_boss09_Other_10");
    constexpr double kObject = 178;
    c.run(mvl_Script_player_dir);
    const Value s = Fire(c, 11, 12, kObject);
    c.invoke(c.at(s)[v_init], Facing(c), c.call(fn_random_range, 2.5, 3), Ahead(c));
    return c.ret();
}

// A rock lobbed at the player at 14 (none without a player).
RValue& mvl_Script_shot4_update_mvl_Object_o_boss09_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot4_update_mvl_Object_o_boss09_Other_10");
    Pattern(c, Shot4Fire);
    return c.ret();
}

// Two bombs toward the player at 14, a slow and a fast one (none without a player).
RValue& mvl_Script_shot5_update_mvl_Object_o_boss09_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot5_update_mvl_Object_o_boss09_Other_10");
    Pattern(c, Shot5Fire);
    return c.ret();
}

RValue& mvl_Script_shot6_update_mvl_Object_o_boss09_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot6_update_mvl_Object_o_boss09_Other_10");
    Pattern(c, Shot6Fire);
    return c.ret();
}

RValue& mvl_Script_shot7_update_mvl_Object_o_boss09_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot7_update_mvl_Object_o_boss09_Other_10");
    Pattern(c, Shot7Fire);
    return c.ret();
}

// Up and over to where the player stands now (straight up without a player).
RValue& mvl_Script_jump_start_mvl_Object_o_boss09_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_jump_start_mvl_Object_o_boss09_Other_10");
    c[v_yspd] = kJumpSpeed;
    c[v_xspd] = 0;
    if (c.run(mvl_Script_calc_daxy).truthy()) {
        c.run(mvl_Script_player_dir);
        c[v_xspd] = c[v_dx] * c[v_ax] / c.call(fn_random_range, kMinJumpSteps, kMaxJumpSteps);
    }
    return c.ret();
}

RValue& mvl_Script_land_update_mvl_Object_o_boss09_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_land_update_mvl_Object_o_boss09_Other_10");
    c.invoke(c[v_attack]);
    return c.ret();
}

RValue& mvl_Script_die_start_mvl_Object_o_boss09_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_start_mvl_Object_o_boss09_Other_10");
    boss::DieStart(c);
    return c.ret();
}

RValue& mvl_Script_die_update_mvl_Object_o_boss09_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_update_mvl_Object_o_boss09_Other_10");
    boss::DieRings(c, c.arg(0), kRingRise);
    return c.ret();
}

const actor::StateRow kStates[] = {
    {kWait, 2, {0, 1}, {60, 70}, nullptr, nullptr},
    {kWalk, 2, {5, 6, 7, 6}, {6, 12, 18, 24}, &v_walk_start, nullptr},
    {kShot, 2, {2, 2, 2, 2}, {8, 16, 24, 32}, &v_shot_start, &v_shot_update},
    {kShot2, 2, {2}, {12}, &v_shot2_start, &v_shot2_update},
    {kShot3, 3, {9}, {19}, &v_shot3_start, &v_shot3_update},
    {kShot4, 2, {3, 4}, {14, 28}, &v_shot_start, &v_shot4_update},
    {kShot5, 2, {3, 4}, {14, 28}, &v_shot_start, &v_shot5_update},
    {kShot6, 2, {2, 2}, {10, 20}, &v_shot_start, &v_shot6_update},
    {kShot7, 2, {2, 2}, {20, 30}, &v_shot_start, &v_shot7_update},
    {kJump, 3, {8}, {}, &v_jump_start, nullptr},
    {kLand, 2, {0}, {12}, nullptr, &v_land_update},
};

}  // namespace

void mvl_Object_o_boss09_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, kMask, kHw, kHh);
    c[v_hp] = kHealth;
    c[v_ap] = 4;
    c[v_visible] = true;
    c[v_ai] = 0;
    c[v_walk_spd] = kWalkSpeed;
    c[v_jrate] = 0;
    c[v_work] = c.method(mvl_Script_work_mvl_Object_o_boss09_Create_0);
    c[v_move] = c.method(mvl_Script_move_mvl_Object_o_boss09_Create_0);
    c[v_attack] = c.method(mvl_Script_attack_mvl_Object_o_boss09_Create_0);
}

// User event 0: the state methods.
void mvl_Object_o_boss09_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_walk_start, mvl_Script_walk_start_mvl_Object_o_boss09_Other_10},
                           {v_shot_start, mvl_Script_shot_start_mvl_Object_o_boss09_Other_10},
                           {v_shot_update, mvl_Script_shot_update_mvl_Object_o_boss09_Other_10},
                           {v_shot2_start, mvl_Script_shot2_start_mvl_Object_o_boss09_Other_10},
                           {v_shot2_update, mvl_Script_shot2_update_mvl_Object_o_boss09_Other_10},
                           {v_shot3_start, mvl_Script_shot3_start_mvl_Object_o_boss09_Other_10},
                           {v_shot3_update, mvl_Script_shot3_update_mvl_Object_o_boss09_Other_10},
                           {v_shot4_update, mvl_Script_shot4_update_mvl_Object_o_boss09_Other_10},
                           {v_shot5_update, mvl_Script_shot5_update_mvl_Object_o_boss09_Other_10},
                           {v_shot6_update, mvl_Script_shot6_update_mvl_Object_o_boss09_Other_10},
                           {v_shot7_update, mvl_Script_shot7_update_mvl_Object_o_boss09_Other_10},
                           {v_jump_start, mvl_Script_jump_start_mvl_Object_o_boss09_Other_10},
                           {v_land_update, mvl_Script_land_update_mvl_Object_o_boss09_Other_10},
                           {v_die_start, mvl_Script_die_start_mvl_Object_o_boss09_Other_10},
                           {v_die_update, mvl_Script_die_update_mvl_Object_o_boss09_Other_10}});
}

// User event 1: the states, the boss waiting.
void mvl_Object_o_boss09_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    boss::AddDieState(c);
    c.run(mvl_Script_anim_switch, kWait);
}

// User event 2, the ground logic: only a walk moves; a wall turns it, and the walk's last step
// attacks. It reads no floor, edge or camera.
void mvl_Object_o_boss09_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_anim] != kWalk) return;
    if (boss::WalkTurningAtWalls(c)) c.invoke(c[v_attack]);
}

// User event 3, the air logic: the dead boss stays where it died. The jump falls under gravity; the
// hover has none, its rise turning into a sink 48 px above where it began. The hover's landing ends
// the pattern with `move`; a jump's lands with a thud into "land".
void mvl_Object_o_boss09_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Value anim = c[v_anim];
    if (anim == kDie) return;
    c.run(mvl_Script_move_x);
    if (anim == kJump) {
        actor::Fall(c);
    } else if (anim == kShot3 && c[v_yspd] < 0 && c[v_y] < c[v_oy] - kHoverHeight) {
        c[v_yspd] = kHover;
    }
    if (!c.run(mvl_Script_move_y).truthy()) return;
    if (anim == kShot3) {
        c.invoke(c[v_move]);
    } else {
        c.run(mvl_Script_play_sound, kLandSound, 1);
        c.run(mvl_Script_anim_switch, kLand);
    }
}

void mvl_Object_o_boss09_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Die(c);
}

void mvl_Object_o_boss09_Other_15(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Hurt(c, kHurtSteps, kHurtSteps);
    c[v_jrate] = c.call(fn_min, kMaxRate, c[v_jrate] + kHurtRate);
}

// The thing held in the wind-up frame, under the body and in flash steps too; then the hurt flash,
// else the boss, its shooting frame 2 px ahead.
void mvl_Object_o_boss09_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_image_index] == kWindUpFrame) {
        const bool rock = c[v_anim] == kShot4;
        const Value xs = c[v_image_xscale];
        c.run(mvl_Script_draw_spr, rock ? kHeldRock : kHeldBomb, 0, c[v_x] + xs * (rock ? kRockAhead : kBombAhead), c[v_y] - kHand, xs, 1);
    }
    boss::Draw(c, kShotFrame, kShotLean);
}
