// o_boss04: the walking gunner, the boss of stage 4. It paces the floor at 1, 2 or 3 px per step
// (drawn anew at every start of a walk), turning at solids; after every 150 steps of walking it
// stops to fire three shots (object 52) 40 steps apart, facing the player, and walks again. A hit
// that does not kill it while it walks is answered with one shot 10 steps later ("shot2"), and
// the walk then goes on with its count of steps where it stopped. No gravity: it stays at the
// height it was created at.
//
// Create runs the enemy parent's (user events 0 and 1 bind the methods and register the states,
// the boss waiting in "wait"), then its own values and `work`. User event 2 is the ground logic; 4
// and 5 the boss frame's death and 35-step hurt window with the counter-shot. "die" runs no logic.
#include "game/bosses/boss_frame.h"
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kWalk{"walk"};
const Text kShot{"shot"};
const Text kShot2{"shot2"};

constexpr double kShotObject = 52;
constexpr double kMask = 171, kHw = 6, kHh = 21;
constexpr double kWalkSteps = 150;
constexpr double kVolley = 3;
// The shot leaves 10 px ahead of and 12 above the origin.
constexpr double kMuzzleAhead = 10, kMuzzleUp = 12;
constexpr double kHurtSteps = 35;
constexpr double kRingRise = -16;

void Fire(const Code& c)
{
    const Value xs = c[v_image_xscale];
    const Value b = c.run(mvl_Script_create, c[v_x] + xs * kMuzzleAhead, c[v_y] - kMuzzleUp, kShotObject);
    c.invoke(c.at(b)[v_init], xs);
}

RValue& mvl_Script_work_mvl_Object_o_boss04_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_work_mvl_Object_o_boss04_Create_0");
    c[v_act_time] = kWalkSteps;
    c[v_miss] = 0;
    c[v_xd] = -1;
    c.run(mvl_Script_anim_switch, kWalk);
    return c.ret();
}

// Along its walking side, at 1, 2 or 3 px per step.
RValue& mvl_Script_walk_start_mvl_Object_o_boss04_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_walk_start_mvl_Object_o_boss04_Other_10");
    c[v_image_xscale] = c[v_xd];
    c[v_xspd] = c[v_xd] * c.call(fn_choose, 1, 2, 3);
    return c.ret();
}

RValue& mvl_Script_shot_start_mvl_Object_o_boss04_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_start_mvl_Object_o_boss04_Other_10");
    c.run(mvl_Script_player_dir);
    return c.ret();
}

// The volley: a shot 20 steps into each 40; after the third the walk again, 150 steps long.
RValue& mvl_Script_shot_update_mvl_Object_o_boss04_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_update_mvl_Object_o_boss04_Other_10");
    if (c.arg(0) == 2) {
        Fire(c);
    } else if (c.arg(0) == 0) {
        c[v_step] += 1;
        if (c[v_step] < kVolley) {
            c.run(mvl_Script_player_dir);
        } else {
            c[v_act_time] = kWalkSteps;
            c.run(mvl_Script_anim_switch, kWalk);
        }
    }
    return c.ret();
}

// The counter-shot 10 steps in; the walk again at 20, its count of steps kept.
RValue& mvl_Script_shot2_update_mvl_Object_o_boss04_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot2_update_mvl_Object_o_boss04_Other_10");
    if (c.arg(0) == 1) Fire(c);
    else if (c.arg(0) == 0) c.run(mvl_Script_anim_switch, kWalk);
    return c.ret();
}

RValue& mvl_Script_die_start_mvl_Object_o_boss04_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_start_mvl_Object_o_boss04_Other_10");
    boss::DieStart(c);
    return c.ret();
}

RValue& mvl_Script_die_update_mvl_Object_o_boss04_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_update_mvl_Object_o_boss04_Other_10");
    boss::DieRings(c, c.arg(0), kRingRise);
    return c.ret();
}

const actor::StateRow kStates[] = {
    {kWait, 2, {0, 1}, {10, 20}, nullptr, nullptr},
    {kWalk, 2, {6, 7, 8, 7}, {6, 12, 18, 24}, &v_walk_start, nullptr},
    {kShot, 2, {9, 10, 9, 10}, {10, 20, 30, 40}, &v_shot_start, &v_shot_update},
    {kShot2, 2, {9, 10}, {10, 20}, &v_shot_start, &v_shot2_update},
};

}  // namespace

void mvl_Object_o_boss04_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, kMask, kHw, kHh);
    c[v_visible] = true;
    c[v_ap] = 4;
    c[v_step] = 0;
    c[v_work] = c.method(mvl_Script_work_mvl_Object_o_boss04_Create_0);
}

// User event 0: the state methods.
void mvl_Object_o_boss04_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_walk_start, mvl_Script_walk_start_mvl_Object_o_boss04_Other_10},
                           {v_shot_start, mvl_Script_shot_start_mvl_Object_o_boss04_Other_10},
                           {v_shot_update, mvl_Script_shot_update_mvl_Object_o_boss04_Other_10},
                           {v_shot2_update, mvl_Script_shot2_update_mvl_Object_o_boss04_Other_10},
                           {v_die_start, mvl_Script_die_start_mvl_Object_o_boss04_Other_10},
                           {v_die_update, mvl_Script_die_update_mvl_Object_o_boss04_Other_10}});
}

// User event 1: the states, the boss waiting.
void mvl_Object_o_boss04_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    boss::AddDieState(c);
    c.run(mvl_Script_anim_switch, kWait);
}

// User event 2, the ground logic: out of the walk the boss only faces the player. Walking, it
// counts its steps down to the volley, and moves once more in that step whatever the count did; a
// solid turns it around at the same speed.
void mvl_Object_o_boss04_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_anim] != kWalk) {
        c.run(mvl_Script_player_dir);
        return;
    }
    c[v_act_time] -= 1;
    if (c[v_act_time] <= 0) {
        c[v_step] = 0;
        c.run(mvl_Script_anim_switch, kShot);
    }
    if (!c.run(mvl_Script_move_x).truthy()) return;
    c[v_image_xscale] = -c[v_image_xscale];
    c[v_xd] = -c[v_xd];
    c[v_xspd] = -c[v_xspd];
}

void mvl_Object_o_boss04_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Die(c);
}

// The hurt window, and the counter-shot when the hit came during a walk.
void mvl_Object_o_boss04_Other_15(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Hurt(c, kHurtSteps, kHurtSteps);
    if (c[v_anim] == kWalk) c.run(mvl_Script_anim_switch, kShot2);
}

void mvl_Object_o_boss04_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Draw(c);
}
