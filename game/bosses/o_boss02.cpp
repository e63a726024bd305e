// o_boss02: the boss of stage 2. It runs along the floor at 1 to 4 px per step, turning at walls,
// slows to half a pixel per step after 30 steps and jumps straight up after 40. From the top of the
// jump it drifts at 0.8 px per step, down to the floor and back up, facing the player and firing
// every 25 steps (the first and sixth shots of a flight aimed at the player, the others straight
// ahead), until it rises above 56 px over where the jump began; then it drops and runs again. It
// never moves sideways in the air.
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
const Text kRun{"run"};
const Text kJump{"jump"};
const Text kShot{"shot"};
const Text kFall{"fall"};
const Text kDie{"die"};

constexpr double kPlayer = 172;
constexpr double kShotObject = 178;
constexpr double kMask = 171, kHw = 6, kHh = 21;
constexpr double kMinRun = 1, kMaxRun = 4;
constexpr double kSlowRun = 0.5;
constexpr double kJumpSpeed = -5;
constexpr double kDrift = 0.8;
// The flight ends once the boss rises more than this above where the jump began.
constexpr double kFlightHeight = 56;
// The shots leave 5 px ahead and 11 above the origin: the aimed ones (the first and sixth of a
// flight) at 3.5 px per step toward 12 px above the player's origin, the others straight ahead at
// 2.5.
constexpr double kMuzzleAhead = 5, kMuzzleUp = 11;
constexpr double kAimedSpeed = 3.5, kStraightSpeed = 2.5;
constexpr double kAimAbove = 12;
constexpr double kFirstAimed = 1, kSecondAimed = 6;
constexpr double kHurtSteps = 35;
constexpr double kRingRise = -16;

RValue& mvl_Script_work_mvl_Object_o_boss02_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_work_mvl_Object_o_boss02_Create_0");
    c[v_miss] = 0;
    c.run(mvl_Script_anim_switch, kRun);
    return c.ret();
}

// A speed drawn anew for every run, the way the boss faces.
RValue& mvl_Script_run_start_mvl_Object_o_boss02_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_run_start_mvl_Object_o_boss02_Other_10");
    c[v_xspd] = c[v_image_xscale] * c.call(fn_random_range, kMinRun, kMaxRun);
    return c.ret();
}

// 30 steps in: slow down the way it runs now; 40 steps in: the jump, its shots counted from 0.
RValue& mvl_Script_run_update_mvl_Object_o_boss02_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_run_update_mvl_Object_o_boss02_Other_10");
    if (c.arg(0) == 2) {
        c[v_xspd] = c.call(fn_sign, c[v_xspd]) * kSlowRun;
    } else if (c.arg(0) == 0) {
        c[v_step] = 0;
        c.run(mvl_Script_anim_switch, kJump);
    }
    return c.ret();
}

RValue& mvl_Script_jump_start_mvl_Object_o_boss02_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_jump_start_mvl_Object_o_boss02_Other_10");
    c.run(mvl_Script_player_dir);
    c[v_yspd] = kJumpSpeed;
    c[v_oy] = c[v_y];
    return c.ret();
}

// Frame 6 of "shot": one more shot of the flight, fired only at a living player.
RValue& mvl_Script_shot_update_mvl_Object_o_boss02_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_update_mvl_Object_o_boss02_Other_10");
    if (c.arg(0) != 1) return c.ret();
    c[v_step] += 1;
    if (!HasPlayer(c)) return c.ret();
    const Value xs = c[v_image_xscale];
    const Value b = c.run(mvl_Script_create, c[v_x] + xs * kMuzzleAhead, c[v_y] - kMuzzleUp, kShotObject);
    const Code::Target shot = c.at(b);
    if (c[v_step] == kFirstAimed || c[v_step] == kSecondAimed) {
        const Code::Target p = c.at(kPlayer);
        c.invoke(shot[v_init], xs, kAimedSpeed, c.call(fn_point_direction, shot[v_x], shot[v_y], p[v_x], p[v_y] - kAimAbove));
    } else {
        c.invoke(shot[v_init], xs, kStraightSpeed, 90 - xs * 90);
    }
    return c.ret();
}

RValue& mvl_Script_die_start_mvl_Object_o_boss02_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_start_mvl_Object_o_boss02_Other_10");
    boss::DieStart(c);
    return c.ret();
}

RValue& mvl_Script_die_update_mvl_Object_o_boss02_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_update_mvl_Object_o_boss02_Other_10");
    boss::DieRings(c, c.arg(0), kRingRise);
    return c.ret();
}

const actor::StateRow kStates[] = {
    {kWait, 2, {0, 1, 2}, {20, 30, 800}, nullptr, nullptr},
    {kRun, 2, {3, 4, 5}, {15, 30, 40}, &v_run_start, &v_run_update},
    {kJump, 3, {7}, {}, &v_jump_start, nullptr},
    {kShot, 3, {0, 6}, {17, 25}, nullptr, &v_shot_update},
    {kFall, 3, {7}, {}, nullptr, nullptr},
};

}  // namespace

void mvl_Object_o_boss02_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, kMask, kHw, kHh);
    c[v_visible] = true;
    c[v_ap] = 4;
    c[v_work] = c.method(mvl_Script_work_mvl_Object_o_boss02_Create_0);
}

// User event 0: the state methods.
void mvl_Object_o_boss02_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_die_start, mvl_Script_die_start_mvl_Object_o_boss02_Other_10},
                           {v_die_update, mvl_Script_die_update_mvl_Object_o_boss02_Other_10},
                           {v_run_start, mvl_Script_run_start_mvl_Object_o_boss02_Other_10},
                           {v_run_update, mvl_Script_run_update_mvl_Object_o_boss02_Other_10},
                           {v_jump_start, mvl_Script_jump_start_mvl_Object_o_boss02_Other_10},
                           {v_shot_update, mvl_Script_shot_update_mvl_Object_o_boss02_Other_10}});
}

// User event 1: the states, the boss waiting.
void mvl_Object_o_boss02_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    boss::AddDieState(c);
    c.run(mvl_Script_anim_switch, kWait);
}

// User event 2, the ground logic: running, a wall turns the boss and its speed around. It never
// moves vertically on the ground.
void mvl_Object_o_boss02_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_anim] != kRun) return;
    if (!c.run(mvl_Script_move_x).truthy()) return;
    c[v_image_xscale] = -c[v_image_xscale];
    c[v_xspd] = -c[v_xspd];
}

// User event 3, the air logic (vertical only): the last rising step of the jump starts the flight
// sinking at 0.8 px per step; in flight the boss faces the player, and rising above the flight's
// height ends it in a fall. A landing in flight turns the drift upward; any other landing runs.
void mvl_Object_o_boss02_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Value anim = c[v_anim];
    if (anim == kDie) return;
    if (anim == kShot) {
        c.run(mvl_Script_player_dir);
        if (c[v_yspd] < 0 && c[v_y] < c[v_oy] - kFlightHeight) {
            c[v_yspd] = 0;
            c.run(mvl_Script_anim_switch, kFall);
        }
    } else if (anim == kJump && c[v_yspd] < 0 && c[v_yspd] + c[v_grav] >= 0) {
        c[v_yspd] = kDrift;
        c.run(mvl_Script_anim_switch, kShot);
    } else {
        actor::Fall(c);
    }
    if (!c.run(mvl_Script_move_y).truthy()) return;
    if (c[v_anim] == kShot) c[v_yspd] = -kDrift;
    else c.run(mvl_Script_anim_switch, kRun);
}

void mvl_Object_o_boss02_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Die(c);
}

void mvl_Object_o_boss02_Other_15(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Hurt(c, kHurtSteps, kHurtSteps);
}

// The hurt flash, else the current frame at the origin.
void mvl_Object_o_boss02_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Draw(c);
}
