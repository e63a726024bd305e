// o_boss01: the boss of stage 1. It stands 55 steps facing the player, then runs a cycle of six
// attacks by `ai`: hop, hop, a rock lobbed at the player, hop, hop, and a high jump straight up
// with a rock thrown at the player from its top. Every landing shakes the camera and drops a rock
// from the top of the view onto the player's column. Without a living player it stands still and
// throws nothing.
//
// Create runs the enemy parent's (user events 0 and 1 bind the methods and register the states,
// the boss waiting in "wait"), then its own values and `work`. User events 2 and 3 are the ground
// and the air logic; 4 and 5 the boss frame's death and 35-step hurt window. Its rematch variant
// (object 72) takes all of this but the air logic.
#include "game/bosses/boss_frame.h"
#include "game/bosses/o_boss01.h"
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"
#include "game/scripts/main.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kStand{"stand"};
const Text kSquat{"squat"};
const Text kJump{"jump"};
const Text kToss{"toss"};
const Text kAtoss{"atoss"};
const Text kDie{"die"};

constexpr double kPlayer = 172;
constexpr double kStage = 138;
constexpr double kRock = 58;
constexpr double kAimedRock = 119;
constexpr double kMask = 116, kHw = 6, kHh = 21;
constexpr double kAttacks = 6;
constexpr double kLobAttack = 2;
constexpr double kHighJumpAttack = 5;
constexpr double kHopSpeed = -4;
constexpr double kHighJumpSpeed = -7;
// The rock leaves from 27 px above the origin; the lob covers the distance to the player in 43
// steps, rising at 6 px per step; the aimed rock goes for 2 px above the player's origin.
constexpr double kHand = 27;
constexpr double kLobSteps = 43;
constexpr double kLobRise = -6;
constexpr double kAimAbove = 2;
// The landing: its sound, the quake, and the rock dropped 16 px below the view's top, kept 32 px
// inside its sides (the rematch variant: 48).
constexpr double kLandSound = 19;
constexpr double kQuakeSteps = 30;
constexpr double kDropTop = 16;
constexpr double kDropMargin = 32;
constexpr double kHurtSteps = 35;
// The death rings start 16 px above the origin.
constexpr double kRingRise = -16;
// The held rock, 10 px behind and 27 above the origin, while frame 4 shows; frame 5 stands 6 px
// ahead.
constexpr double kHeldRock = 93;
constexpr double kHoldFrame = 4;
constexpr double kHoldBehind = 10;
constexpr double kThrowFrame = 5;
constexpr double kThrowLean = 6;

RValue& mvl_Script_work_mvl_Object_o_boss01_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_work_mvl_Object_o_boss01_Create_0");
    c[v_miss] = 0;
    c.run(mvl_Script_anim_switch, kStand);
    return c.ret();
}

RValue& mvl_Script_stand_start_mvl_Object_o_boss01_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_stand_start_mvl_Object_o_boss01_Other_10");
    c[v_xspd] = 0;
    c[v_yspd] = 0;
    c[v_act_time] = c[v_stand_tm];
    return c.ret();
}

// The end of the squat: straight up for the high jump, else a hop toward the player's side.
RValue& mvl_Script_squat_update_mvl_Object_o_boss01_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_squat_update_mvl_Object_o_boss01_Other_10");
    if (c[v_ai] == kHighJumpAttack) {
        c[v_xspd] = 0;
        c[v_yspd] = kHighJumpSpeed;
    } else {
        c[v_xspd] = c[v_dx];
        c[v_yspd] = kHopSpeed;
    }
    c.run(mvl_Script_anim_switch, kJump);
    return c.ret();
}

// The lob at frame 5 (nothing without a player); the stand again when the state ends.
RValue& mvl_Script_toss_update_mvl_Object_o_boss01_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_toss_update_mvl_Object_o_boss01_Other_10");
    if (c.arg(0) == 0) {
        c.run(mvl_Script_anim_switch, kStand);
    } else if (c.arg(0) == 1 && c.run(mvl_Script_calc_daxy).truthy()) {
        c.run(mvl_Script_player_dir);
        const Value r = c.run(mvl_Script_create, c[v_x], c[v_y] - kHand, kRock);
        c.invoke(c.at(r)[v_init], c[v_dx], c[v_ax] / kLobSteps * c[v_dx], kLobRise);
    }
    return c.ret();
}

// The aimed throw at frame 5; falling on in "jump" when the state ends.
RValue& mvl_Script_atoss_update_mvl_Object_o_boss01_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_atoss_update_mvl_Object_o_boss01_Other_10");
    if (c.arg(0) == 0) {
        c.run(mvl_Script_anim_switch, kJump);
    } else if (c.arg(0) == 1 && c.run(mvl_Script_calc_daxy).truthy()) {
        c.run(mvl_Script_player_dir);
        const Value hy = c[v_y] - kHand;
        const Code::Target p = c.at(kPlayer);
        const Value r = c.run(mvl_Script_create, c[v_x], hy, kAimedRock);
        c.invoke(c.at(r)[v_init], c[v_dx], c.call(fn_point_direction, c[v_x], hy, p[v_x], p[v_y] - kAimAbove));
    }
    return c.ret();
}

RValue& mvl_Script_die_start_mvl_Object_o_boss01_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_start_mvl_Object_o_boss01_Other_10");
    boss::DieStart(c);
    return c.ret();
}

RValue& mvl_Script_die_update_mvl_Object_o_boss01_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_update_mvl_Object_o_boss01_Other_10");
    boss::DieRings(c, c.arg(0), kRingRise);
    return c.ret();
}

const actor::StateRow kStates[] = {
    {kWait, 2, {0, 1}, {16, 32}, nullptr, nullptr},        {kStand, 2, {0, 1}, {16, 32}, &v_stand_start, nullptr},
    {kSquat, 2, {2}, {16}, nullptr, &v_squat_update},      {kJump, 3, {3}, {}, nullptr, nullptr},
    {kToss, 2, {4, 5}, {30, 50}, nullptr, &v_toss_update}, {kAtoss, 3, {4, 5}, {10, 20}, nullptr, &v_atoss_update},
};

}  // namespace

void mvl_Object_o_boss01_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, kMask, kHw, kHh);
    c[v_visible] = true;
    c[v_stand_tm] = 55;
    c[v_ap] = 4;
    c[v_ai] = -1;
    c[v_work] = c.method(mvl_Script_work_mvl_Object_o_boss01_Create_0);
}

// User event 0: the state methods.
void mvl_Object_o_boss01_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_stand_start, mvl_Script_stand_start_mvl_Object_o_boss01_Other_10},
                           {v_die_start, mvl_Script_die_start_mvl_Object_o_boss01_Other_10},
                           {v_die_update, mvl_Script_die_update_mvl_Object_o_boss01_Other_10},
                           {v_squat_update, mvl_Script_squat_update_mvl_Object_o_boss01_Other_10},
                           {v_toss_update, mvl_Script_toss_update_mvl_Object_o_boss01_Other_10},
                           {v_atoss_update, mvl_Script_atoss_update_mvl_Object_o_boss01_Other_10}});
}

// User event 1: the states, the boss waiting.
void mvl_Object_o_boss01_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    boss::AddDieState(c);
    c.run(mvl_Script_anim_switch, kWait);
}

// User event 2, the ground logic: nothing without a living player; standing, it faces the player
// and counts down to the next attack of the cycle. The other ground states only measure the player.
void mvl_Object_o_boss01_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (!c.run(mvl_Script_calc_daxy).truthy()) return;
    if (c[v_anim] != kStand) return;
    c.run(mvl_Script_player_dir);
    c[v_act_time] -= 1;
    if (c[v_act_time] > 0) return;
    c[v_ai] = (c[v_ai] + 1) % kAttacks;
    c.run(mvl_Script_anim_switch, c[v_ai] == kLobAttack ? kToss : kSquat);
}

// User event 3, the air logic: the dead boss stays where it died. The last rising step of the
// straight-up jump turns into the aimed throw (with a player); every landing shakes the camera,
// drops a rock onto the player's column, kept `margin` px inside the view's sides, and ends in
// "stand". The rematch variant runs it with its own margin.
void game::boss01::AirLogic(const Code& c, double margin)
{
    if (c[v_anim] == kDie) return;
    c.run(mvl_Script_move_x);
    if (c[v_anim] == kJump && c[v_xspd] == 0 && c[v_yspd] < 0 && c[v_yspd] + c[v_grav] >= 0 && c.run(mvl_Script_calc_daxy).truthy()) {
        c.run(mvl_Script_player_dir);
        c.run(mvl_Script_anim_switch, kAtoss);
    }
    actor::Fall(c);
    if (!c.run(mvl_Script_move_y).truthy()) return;
    c.run(mvl_Script_play_sound, kLandSound, 1);
    c.invoke(c.at(kStage)[v_set_quake], kQuakeSteps);
    if (HasPlayer(c)) {
        const Value left = CameraX(c);
        const Value rx = c.call(fn_clamp, c.at(kPlayer)[v_x], left + margin, left + kViewWidth - margin);
        const Value r = c.run(mvl_Script_create, rx, CameraY(c) + kDropTop, kRock);
        c.invoke(c.at(r)[v_init], c[v_image_xscale], 0, 0);
    }
    c.run(mvl_Script_anim_switch, kStand);
}

void mvl_Object_o_boss01_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss01::AirLogic(c, kDropMargin);
}

void mvl_Object_o_boss01_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Die(c);
}

void mvl_Object_o_boss01_Other_15(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Hurt(c, kHurtSteps, kHurtSteps);
}

// The held rock under the body while frame 4 shows (in flash steps too); then the hurt flash, else
// the boss, its throwing frame 6 px ahead.
void mvl_Object_o_boss01_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Value index = c[v_image_index];
    const Value xs = c[v_image_xscale];
    if (index == kHoldFrame) c.run(mvl_Script_draw_spr, kHeldRock, 0, c[v_x] - xs * kHoldBehind, c[v_y] - kHand, xs, 1);
    if (boss::DrawFlash(c)) return;
    const double lean = index == kThrowFrame ? kThrowLean : 0;
    c.run(mvl_Script_draw_spr, c[v_sprite_index], index, c[v_x] + xs * lean, c[v_y], xs, c[v_image_yscale]);
}
