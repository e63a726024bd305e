// o_boss07: the first arena boss of stage 7. It walks to and fro at 1.6 px per step, turning at
// solids, for 90 to 150 steps; then it attacks, alternately standing to fire two fans of three
// shots (object 81) rising from the horizontal toward the player, and jumping along its walking
// side to fire two fans falling from the horizontal in the air; after either it walks again, the
// standing volley coming first.
//
// Create runs the enemy parent's (user events 0 and 1 bind the methods and register the states,
// the boss waiting in "wait"), then its own values and `work`. User events 2 and 3 are the ground
// and the air logic; 4 and 5 the boss frame's death and 35-step hurt window, which never interrupt
// what it does.
#include "game/bosses/boss_frame.h"
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kWalk{"walk"};
const Text kShot{"shot"};
const Text kJump{"jump"};
const Text kDie{"die"};

constexpr double kShotObject = 81;
constexpr double kShotSpeed = 5;
constexpr double kWalkSpeed = 1.6;
// A walk lasts a random 60 steps more than 90.
constexpr double kWalkMin = 90, kWalkSpread = 60;
constexpr double kJumpSpeed = -5.5;
// Each fan's three shots are this many degrees apart: upward from the horizontal standing, downward
// in the air, from slightly different muzzles.
constexpr double kRisingStep = 20, kFallingStep = 25;
constexpr double kStandAhead = 7, kStandUp = 8;
constexpr double kAirAhead = 6, kAirUp = 9;
constexpr int kFan = 3;
constexpr double kHurtSteps = 35;
constexpr double kRingRise = -16;

// A fan of three at 5 px per step from the muzzle, turning `step` degrees further upward each shot
// (downward for a negative step) from straight ahead.
void Fan(const Code& c, double ahead, double up, double step)
{
    const Value xs = c[v_image_xscale];
    for (int i = 0; i < kFan; ++i) {
        const Value b = c.run(mvl_Script_create, c[v_x] + xs * ahead, c[v_y] - up, kShotObject);
        c.invoke(c.at(b)[v_init], xs, kShotSpeed, 90 - 90 * xs + step * xs * i);
    }
}

RValue& mvl_Script_work_mvl_Object_o_boss07_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_work_mvl_Object_o_boss07_Create_0");
    boss::ArenaWork(c, kWalk);
    return c.ret();
}

// Along its walking side, for 90 to 150 steps.
RValue& mvl_Script_walk_start_mvl_Object_o_boss07_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_walk_start_mvl_Object_o_boss07_Other_10");
    c[v_act_time] = c.call(fn_random, kWalkSpread) + kWalkMin;
    c[v_image_xscale] = c[v_xd];
    return c.ret();
}

// The volley faces the player once, at its start.
RValue& mvl_Script_shot_start_mvl_Object_o_boss07_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_start_mvl_Object_o_boss07_Other_10");
    c.run(mvl_Script_player_dir);
    return c.ret();
}

// A rising fan at each firing pose (frames 2 and 4, 16 and 30 steps in); the walk again at the end.
RValue& mvl_Script_shot_update_mvl_Object_o_boss07_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_update_mvl_Object_o_boss07_Other_10");
    const Value frame = c.arg(0);
    if (frame == 2 || frame == 4) Fan(c, kStandAhead, kStandUp, kRisingStep);
    else if (frame == 0) c.run(mvl_Script_anim_switch, kWalk);
    return c.ret();
}

// Up at 5.5 px per step, across at 2 or 3 along its walking side.
RValue& mvl_Script_jump_start_mvl_Object_o_boss07_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_jump_start_mvl_Object_o_boss07_Other_10");
    c[v_xspd] = c[v_xd] * c.call(fn_choose, 2, 3);
    c[v_yspd] = kJumpSpeed;
    return c.ret();
}

// In the air it faces the player at frames 1 and 3 (10 and 22 steps in) and fires a falling fan at
// frames 2 and 4 (14 and 26 steps in).
RValue& mvl_Script_jump_update_mvl_Object_o_boss07_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_jump_update_mvl_Object_o_boss07_Other_10");
    const Value frame = c.arg(0);
    if (frame == 1 || frame == 3) c.run(mvl_Script_player_dir);
    else if (frame == 2 || frame == 4) Fan(c, kAirAhead, kAirUp, -kFallingStep);
    return c.ret();
}

RValue& mvl_Script_die_start_mvl_Object_o_boss07_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_start_mvl_Object_o_boss07_Other_10");
    boss::DieStart(c);
    return c.ret();
}

RValue& mvl_Script_die_update_mvl_Object_o_boss07_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_update_mvl_Object_o_boss07_Other_10");
    boss::DieRings(c, c.arg(0), kRingRise);
    return c.ret();
}

const actor::StateRow kStates[] = {
    {kWait, 2, {0, 1}, {8, 16}, nullptr, nullptr},
    {kWalk, 2, {5, 6, 7, 6}, {6, 12, 18, 24}, &v_walk_start, nullptr},
    {kShot, 2, {2, 3, 4, 3, 4, 2}, {10, 16, 24, 30, 38, 44}, &v_shot_start, &v_shot_update},
    {kJump, 3, {8, 9, 10, 9, 10, 8}, {10, 14, 22, 26, 30, 200}, &v_jump_start, &v_jump_update},
};

}  // namespace

void mvl_Object_o_boss07_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    boss::ArenaCreate(c);
    c[v_walk_spd] = kWalkSpeed;
    c[v_ai] = 0;
    c[v_work] = c.method(mvl_Script_work_mvl_Object_o_boss07_Create_0);
}

// User event 0: the state methods.
void mvl_Object_o_boss07_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_walk_start, mvl_Script_walk_start_mvl_Object_o_boss07_Other_10},
                           {v_shot_start, mvl_Script_shot_start_mvl_Object_o_boss07_Other_10},
                           {v_shot_update, mvl_Script_shot_update_mvl_Object_o_boss07_Other_10},
                           {v_jump_start, mvl_Script_jump_start_mvl_Object_o_boss07_Other_10},
                           {v_jump_update, mvl_Script_jump_update_mvl_Object_o_boss07_Other_10},
                           {v_die_start, mvl_Script_die_start_mvl_Object_o_boss07_Other_10},
                           {v_die_update, mvl_Script_die_update_mvl_Object_o_boss07_Other_10}});
}

// User event 1: the states, the boss waiting.
void mvl_Object_o_boss07_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    boss::AddDieState(c);
    c.run(mvl_Script_anim_switch, kWait);
}

// User event 2, the ground logic, acting only in the walk: a solid turns the boss around at once,
// and when its walking time is spent the next attack begins, the volley and the jump in turn.
void mvl_Object_o_boss07_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_anim] != kWalk) return;
    if (boss::WalkTurningAtWalls(c)) {
        c.run(mvl_Script_anim_switch, c[v_ai].get().truthy() ? kJump : kShot);
        c[v_ai] = 1 - c[v_ai];
    }
}

// User event 3, the air logic of the jump: a solid stops it across without turning it; the landing
// walks again, whatever fans are still to come.
void mvl_Object_o_boss07_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_anim] == kDie) return;
    c.run(mvl_Script_move_x);
    actor::Fall(c);
    if (c.run(mvl_Script_move_y).truthy()) c.run(mvl_Script_anim_switch, kWalk);
}

void mvl_Object_o_boss07_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Die(c);
}

void mvl_Object_o_boss07_Other_15(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Hurt(c, kHurtSteps, kHurtSteps);
}

// The hurt flash, else the current frame at the origin.
void mvl_Object_o_boss07_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Draw(c);
}
