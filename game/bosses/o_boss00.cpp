// o_boss00: the boss of stage 0, the boomerang thrower. It stands facing the player, walks toward
// it, and near it throws its returning weapon (object 85) and jumps by turns; a jump begun with the
// weapon in hand turns into a throw at its top. While the weapon is out the boss is drawn without
// it (frames 8 to 13) and cannot throw; the weapon gives itself back through `wpn`.
//
// Create runs the enemy parent's (user events 0 and 1 bind the methods and register the states,
// the boss waiting in "wait"), then its own values and `work`. User events 2 and 3 are the ground
// and the air logic; 4 and 5 the boss frame's death and 35-step hurt window.
#include "game/bosses/boss_frame.h"
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/main.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kStand{"stand"};
const Text kWalk{"walk"};
const Text kJump{"jump"};
const Text kFall{"fall"};
const Text kThrow{"throw"};
const Text kAthrow{"athrow"};
const Text kDie{"die"};

constexpr double kPlayer = 172;
constexpr double kWeapon = 85;
constexpr double kMask = 171, kHw = 6, kHh = 21;
// The player counts as near within this horizontal distance (the distance itself included).
constexpr double kNear = 64;
constexpr double kJumpSpeed = -6;
// The weapon leaves from 16 px above the origin toward 16 px above the player's, for 40 steps.
constexpr double kHandHeight = 16;
constexpr double kOutSteps = 40;
constexpr double kHurtSteps = 35;
// The weaponless twins of frames 0 to 5; the second throwing frame stands 2 px ahead.
constexpr double kWeaponless = 8;
constexpr double kLastTwinned = 6;
constexpr double kLeanFrame = 7;
constexpr double kLean = 2;

RValue& mvl_Script_work_mvl_Object_o_boss00_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_work_mvl_Object_o_boss00_Create_0");
    c[v_miss] = 0;
    c.run(mvl_Script_anim_switch, kStand);
    return c.ret();
}

RValue& mvl_Script_stand_start_mvl_Object_o_boss00_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_stand_start_mvl_Object_o_boss00_Other_10");
    c[v_xspd] = 0;
    c[v_yspd] = 0;
    c[v_act_time] = c[v_stand_tm];
    return c.ret();
}

// The walk keeps the direction and speed it starts with.
RValue& mvl_Script_walk_start_mvl_Object_o_boss00_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_walk_start_mvl_Object_o_boss00_Other_10");
    c[v_xspd] = c[v_image_xscale] * c[v_walk_spd];
    return c.ret();
}

// Toward the player as last measured, 1 to 3 px per step, fixed for the whole jump.
RValue& mvl_Script_jump_start_mvl_Object_o_boss00_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_jump_start_mvl_Object_o_boss00_Other_10");
    c[v_yspd] = kJumpSpeed;
    c[v_xspd] = c[v_dx] * c.call(fn_random_range, 1, 3);
    return c.ret();
}

RValue& mvl_Script_throw_start_mvl_Object_o_boss00_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_throw_start_mvl_Object_o_boss00_Other_10");
    c[v_xspd] = 0;
    return c.ret();
}

// The throw, on the ground or in the air: the weapon leaves at the second frame (aimed at the
// player, or straight ahead without one); the end of the animation leaves the boss weaponless,
// standing after a ground throw and falling after an air throw.
RValue& mvl_Script_throw_update_mvl_Object_o_boss00_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_throw_update_mvl_Object_o_boss00_Other_10");
    if (c.arg(0) != 0) {
        const Value hy = c[v_y] - kHandHeight;
        Value dir = 90 - 90 * c[v_image_xscale];
        if (HasPlayer(c)) {
            const Code::Target p = c.at(kPlayer);
            dir = c.call(fn_point_direction, c[v_x], hy, p[v_x], p[v_y] - kHandHeight);
        }
        const Value weapon = c.run(mvl_Script_create, c[v_x], hy, kWeapon);
        c.invoke(c.at(weapon)[v_init], c[v_id], c[v_image_xscale], dir, kOutSteps);
        return c.ret();
    }
    c[v_wpn] = 0;
    c.run(mvl_Script_anim_switch, c[v_anim] == kThrow ? kStand : kFall);
    return c.ret();
}

RValue& mvl_Script_die_start_mvl_Object_o_boss00_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_start_mvl_Object_o_boss00_Other_10");
    boss::DieStart(c);
    return c.ret();
}

RValue& mvl_Script_die_update_mvl_Object_o_boss00_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_update_mvl_Object_o_boss00_Other_10");
    boss::DieRings(c, c.arg(0), -kHandHeight);
    return c.ret();
}

const actor::StateRow kStates[] = {
    {kWait, 2, {0, 1}, {8, 16}, nullptr, nullptr},
    {kStand, 2, {0, 1}, {8, 16}, &v_stand_start, nullptr},
    {kWalk, 2, {2, 3, 4, 3}, {6, 12, 18, 24}, &v_walk_start, nullptr},
    {kJump, 3, {5}, {}, &v_jump_start, nullptr},
    {kFall, 3, {5}, {}, nullptr, nullptr},
    {kThrow, 2, {6, 7}, {10, 20}, &v_throw_start, &v_throw_update},
    {kAthrow, 3, {6, 7}, {10, 20}, nullptr, &v_throw_update},
};

}  // namespace

void mvl_Object_o_boss00_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, kMask, kHw, kHh);
    c[v_wpn] = 1;
    c[v_visible] = true;
    c[v_stand_tm] = 30;
    c[v_ai] = 0;
    c[v_ap] = 4;
    c[v_walk_spd] = 1.5;
    c[v_work] = c.method(mvl_Script_work_mvl_Object_o_boss00_Create_0);
}

// User event 0: the state methods.
void mvl_Object_o_boss00_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_stand_start, mvl_Script_stand_start_mvl_Object_o_boss00_Other_10},
                           {v_walk_start, mvl_Script_walk_start_mvl_Object_o_boss00_Other_10},
                           {v_jump_start, mvl_Script_jump_start_mvl_Object_o_boss00_Other_10},
                           {v_throw_start, mvl_Script_throw_start_mvl_Object_o_boss00_Other_10},
                           {v_throw_update, mvl_Script_throw_update_mvl_Object_o_boss00_Other_10},
                           {v_die_start, mvl_Script_die_start_mvl_Object_o_boss00_Other_10},
                           {v_die_update, mvl_Script_die_update_mvl_Object_o_boss00_Other_10}});
}

// User event 1: the states, the boss waiting.
void mvl_Object_o_boss00_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    boss::AddDieState(c);
    c.run(mvl_Script_anim_switch, kWait);
}

// User event 2, the ground logic: nothing without a living player. Standing, it faces the player
// and counts down; walking, it goes on while the player is far and the ground holds; near the
// player it throws (weapon in hand) and jumps by turns.
void mvl_Object_o_boss00_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (!c.run(mvl_Script_calc_daxy).truthy()) return;
    if (c[v_anim] == kStand) {
        c.run(mvl_Script_player_dir);
        c[v_act_time] -= 1;
        if (c[v_act_time] <= 0) c.run(mvl_Script_anim_switch, c[v_ax] > kNear ? kWalk : kJump);
    } else if (c[v_anim] == kWalk) {
        if (!OnLand(c) || !c.run(mvl_Script_pos_land, c[v_image_xscale]).truthy()) {
            c.run(mvl_Script_anim_switch, kJump);
        } else if (c[v_ax] > kNear) {
            if (c.run(mvl_Script_move_x).truthy()) c.run(mvl_Script_anim_switch, kJump);
        } else {
            c.run(mvl_Script_anim_switch, c[v_ai] == 0 && c[v_wpn] ? kThrow : kJump);
            c[v_ai] = 1 - c[v_ai];
        }
    }
}

// User event 3, the air logic: the dead boss stays where it died. A jump faces the player and,
// weapon in hand, turns into a throw at its top; every landing ends in "stand".
void mvl_Object_o_boss00_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_anim] == kDie) return;
    c.run(mvl_Script_move_x);
    if (c[v_anim] == kJump && c.run(mvl_Script_calc_daxy).truthy()) {
        c.run(mvl_Script_player_dir);
        if (c[v_wpn] && c[v_yspd] < 0 && c[v_yspd] + c[v_grav] >= 0) c.run(mvl_Script_anim_switch, kAthrow);
    }
    actor::Fall(c);
    if (c.run(mvl_Script_move_y).truthy()) c.run(mvl_Script_anim_switch, kStand);
}

void mvl_Object_o_boss00_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Die(c);
}

void mvl_Object_o_boss00_Other_15(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Hurt(c, kHurtSteps, kHurtSteps);
}

// The hurt flash, else the boss: weaponless twins while the weapon is out, the lean of frame 7.
void mvl_Object_o_boss00_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (boss::DrawFlash(c)) return;
    const Value index = c[v_image_index];
    const Value frame = !c[v_wpn] && index < kLastTwinned ? index + kWeaponless : index;
    const double lean = index == kLeanFrame ? kLean : 0;
    c.run(mvl_Script_draw_spr, c[v_sprite_index], frame, c[v_x] + c[v_image_xscale] * lean, c[v_y], c[v_image_xscale], c[v_image_yscale]);
}
