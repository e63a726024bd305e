// o_boss10: the boss of stage 8. It waits, hidden, until its fight starts; then it comes in from
// one side of the view with its shield (object 65) and circles the box the stage handed it
// clockwise, through walls and ground alike, facing the player and firing three aimed shots
// (object 64) 30 steps apart in each cycle of 260 steps. Every 8 points of damage it takes make it
// one pixel per step faster (from its next corner on) and release one spawn (object 118) into the
// same box; its death takes its shield and every spawn with it.
//
// Create runs the enemy parent's (user events 0 and 1 bind the methods and register the states),
// then its own values, `init` and `work`. User event 3 is the flight; 4 the boss frame's death; 5
// its 5-step flash and 15 steps of immunity with the count of damage. Drawn by the enemy parent.
#include "game/bosses/boss_frame.h"
#include "game/bosses/box_flight.h"
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/main.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kFly{"fly"};

constexpr double kPlayer = 172;
constexpr double kShotObject = 64;
constexpr double kSpawn = 118;
constexpr double kShotSpeed = 2.5;
constexpr double kAimAbove = 12;
// Each stretch of this much damage is one speed step and one spawn.
constexpr double kDamageStep = 8;
constexpr double kFlashSteps = 5, kImmuneSteps = 15;

// init(min_x, max_x, min_y, max_y): the box it circles.
RValue& mvl_Script_init_mvl_Object_o_boss10_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_boss10_Create_0");
    box_flight::KeepBox(c);
    return c.ret();
}

RValue& mvl_Script_work_mvl_Object_o_boss10_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_work_mvl_Object_o_boss10_Create_0");
    c[v_visible] = true;
    c[v_miss] = 0;
    box_flight::Enter(c);
    c.run(mvl_Script_anim_switch, kFly);
    return c.ret();
}

// 200, 230 and 260 steps into each cycle: a shot at 2.5 px per step toward 12 px above a living
// player.
RValue& mvl_Script_fly_update_mvl_Object_o_boss10_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_fly_update_mvl_Object_o_boss10_Other_10");
    if (!HasPlayer(c)) return c.ret();
    const Code::Target p = c.at(kPlayer);
    const Value dir = c.call(fn_point_direction, c[v_x], c[v_y], p[v_x], p[v_y] - kAimAbove);
    const Value b = c.run(mvl_Script_create, c[v_x], c[v_y], kShotObject);
    c.invoke(c.at(b)[v_init], c[v_image_xscale], kShotSpeed, dir);
    return c.ret();
}

// The frame's death, then its shield and every spawn go, each spawn with its own shield (a plain
// removal runs no death of theirs, which would take the shield).
RValue& mvl_Script_die_start_mvl_Object_o_boss10_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_start_mvl_Object_o_boss10_Other_10");
    boss::DieStart(c);
    c.call(fn_instance_destroy, c[v_shield]);
    c.with(kSpawn, [](Code& s) { s.call(fn_instance_destroy, s[v_shield]); });
    c.call(fn_instance_destroy, kSpawn);
    return c.ret();
}

RValue& mvl_Script_die_update_mvl_Object_o_boss10_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_update_mvl_Object_o_boss10_Other_10");
    boss::DieRings(c, c.arg(0), 0);
    return c.ret();
}

const actor::StateRow kStates[] = {
    {kWait, 3, {0}, {}, nullptr, nullptr},
    {kFly, 3, {0, 0, 0}, {200, 230, 260}, nullptr, &v_fly_update},
};

}  // namespace

void mvl_Object_o_boss10_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_y] += 1;
    c[v_ap] = 5;
    c[v_hp] = 50;
    c[v_spd] = 1;
    c[v_oldhp] = c[v_hp];
    c[v_mp] = 0;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_boss10_Create_0);
    c[v_work] = c.method(mvl_Script_work_mvl_Object_o_boss10_Create_0);
}

// User event 0: the state methods.
void mvl_Object_o_boss10_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_die_start, mvl_Script_die_start_mvl_Object_o_boss10_Other_10},
                           {v_die_update, mvl_Script_die_update_mvl_Object_o_boss10_Other_10},
                           {v_fly_update, mvl_Script_fly_update_mvl_Object_o_boss10_Other_10}});
}

// User event 1: the states, the boss waiting.
void mvl_Object_o_boss10_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    boss::AddDieState(c);
    c.run(mvl_Script_anim_switch, kWait);
}

// User event 3: the flight, only in "fly".
void mvl_Object_o_boss10_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_anim] == kFly) box_flight::Fly(c);
}

void mvl_Object_o_boss10_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Die(c);
}

// User event 5: the hurt window, then the damage of this hit counted; each full 8 makes the boss
// faster and releases a spawn into its box (one at most per hit, the rest kept for the next).
void mvl_Object_o_boss10_Other_15(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Hurt(c, kFlashSteps, kImmuneSteps);
    c[v_mp] += c[v_oldhp] - c[v_hp];
    c[v_oldhp] = c[v_hp];
    if (!(c[v_mp] >= kDamageStep)) return;
    c[v_mp] -= kDamageStep;
    c[v_spd] += 1;
    const Value b = c.run(mvl_Script_create, c[v_x], c[v_y], kSpawn);
    c.invoke(c.at(b)[v_init], c[v_min_x], c[v_max_x], c[v_min_y], c[v_max_y]);
}
