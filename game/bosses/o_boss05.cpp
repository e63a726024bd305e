// o_boss05: the boss of stage 5. It paces the visible part of its arena at 2.4 px per step, turning
// 32 px inside the view's sides and hopping over a wall in its way; after 50 to 90 steps of walking
// it stops, faces the player and fires one heavy shot (object 96) straight ahead, every third stop
// two. It then walks on the way it walked before, whichever way the player stands. Every landing is
// followed by a stop to shoot.
//
// Create runs the enemy parent's (user events 0 and 1 bind the methods and register the states,
// the boss waiting in "wait"), then its own values and `work`. User events 2 and 3 are the ground
// and the air logic; 4 and 5 the boss frame's death and 35-step hurt window. Its rematch variant
// (object 73) takes all of this but the ground logic, whose margins are 48 px.
#include "game/bosses/o_boss05.h"

#include "game/bosses/boss_frame.h"
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"
#include "game/scripts/main.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kWalk{"walk"};
const Text kShot{"shot"};
const Text kJump{"jump"};
const Text kDie{"die"};

constexpr double kShotObject = 96;
constexpr double kMask = 171, kHw = 6, kHh = 21;
constexpr double kWalkSpeed = 2.4;
// A walk lasts 50 steps and a random part of 40 more.
constexpr double kWalkSteps = 50, kWalkSpread = 40;
// The shooting phases count 1 to 4; the third fires again (its repeat is the fourth).
constexpr double kPhases = 4, kRepeatPhase = 3;
// The shot leaves 18 px ahead of and 18 above the origin.
constexpr double kMuzzleAhead = 18, kMuzzleUp = 18;
constexpr double kHopSpeed = -4;
constexpr double kMargin = 32;
constexpr double kHurtSteps = 35;
constexpr double kRingRise = -16;
// The firing frame is drawn 5 px ahead.
constexpr double kFireFrame = 7, kFireLean = 5;

RValue& mvl_Script_work_mvl_Object_o_boss05_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_work_mvl_Object_o_boss05_Create_0");
    c[v_miss] = 0;
    c[v_xd] = -1;
    c.run(mvl_Script_anim_switch, kWalk);
    return c.ret();
}

RValue& mvl_Script_walk_start_mvl_Object_o_boss05_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_walk_start_mvl_Object_o_boss05_Other_10");
    c[v_act_time] = kWalkSteps + c.call(fn_random, kWalkSpread);
    c[v_xspd] = c[v_xd] * c[v_walk_spd];
    c[v_image_xscale] = c[v_xd];
    return c.ret();
}

RValue& mvl_Script_shot_start_mvl_Object_o_boss05_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_start_mvl_Object_o_boss05_Other_10");
    c.run(mvl_Script_player_dir);
    c[v_step] += 1;
    if (c[v_step] > kPhases) c[v_step] = 1;
    return c.ret();
}

// Frame 7: the shot. The end of the cycle: the third phase repeats, the others walk on the way
// the boss walked before.
RValue& mvl_Script_shot_update_mvl_Object_o_boss05_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_update_mvl_Object_o_boss05_Other_10");
    if (c.arg(0) != 0) {
        const Value xs = c[v_image_xscale];
        const Value b = c.run(mvl_Script_create, c[v_x] + xs * kMuzzleAhead, c[v_y] - kMuzzleUp, kShotObject);
        c.invoke(c.at(b)[v_init], xs);
    } else if (c[v_step] == kRepeatPhase) {
        c.run(mvl_Script_anim_restart);
    } else {
        c[v_image_xscale] = c[v_xd];
        c.run(mvl_Script_anim_switch, kWalk);
    }
    return c.ret();
}

RValue& mvl_Script_die_start_mvl_Object_o_boss05_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_start_mvl_Object_o_boss05_Other_10");
    boss::DieStart(c);
    return c.ret();
}

RValue& mvl_Script_die_update_mvl_Object_o_boss05_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_update_mvl_Object_o_boss05_Other_10");
    boss::DieRings(c, c.arg(0), kRingRise);
    return c.ret();
}

const actor::StateRow kStates[] = {
    {kWait, 2, {0, 1, 2}, {20, 30, 800}, nullptr, nullptr},
    {kWalk, 2, {4, 5}, {6, 12}, &v_walk_start, nullptr},
    {kShot, 2, {6, 7}, {15, 50}, &v_shot_start, &v_shot_update},
    {kJump, 3, {3}, {}, nullptr, nullptr},
};

}  // namespace

// The boss faces left before `work` gives it its first walk, so that a boss brought in above the
// ground, which lands into a shooting phase and walks before `work`, walks that way.
void mvl_Object_o_boss05_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, kMask, kHw, kHh);
    c[v_visible] = true;
    c[v_ap] = 4;
    c[v_walk_spd] = kWalkSpeed;
    c[v_step] = 0;
    c[v_xd] = -1;
    c[v_work] = c.method(mvl_Script_work_mvl_Object_o_boss05_Create_0);
}

// User event 0: the state methods.
void mvl_Object_o_boss05_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_walk_start, mvl_Script_walk_start_mvl_Object_o_boss05_Other_10},
                           {v_shot_start, mvl_Script_shot_start_mvl_Object_o_boss05_Other_10},
                           {v_shot_update, mvl_Script_shot_update_mvl_Object_o_boss05_Other_10},
                           {v_die_start, mvl_Script_die_start_mvl_Object_o_boss05_Other_10},
                           {v_die_update, mvl_Script_die_update_mvl_Object_o_boss05_Other_10}});
}

// User event 1: the states, the boss waiting.
void mvl_Object_o_boss05_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    boss::AddDieState(c);
    c.run(mvl_Script_anim_switch, kWait);
}

// The turn is tested against the side the boss walks to only, so a boss turned at one side is not
// turned back by the other in the same step; the countdown's last step does not move it.
void game::boss05::GroundLogic(const Code& c, double margin)
{
    if (!OnLand(c)) {
        c.run(mvl_Script_anim_switch, kJump);
        return;
    }
    if (c[v_anim] != kWalk) return;
    c[v_act_time] -= 1;
    if (c[v_act_time] <= 0) {
        c.run(mvl_Script_anim_switch, kShot);
        return;
    }
    const Value left = CameraX(c);
    if ((c[v_xspd] > 0 && c[v_x] >= left + kViewWidth - margin) || (c[v_xspd] < 0 && c[v_x] <= left + margin)) {
        c[v_xd] = -c[v_xd];
        c[v_image_xscale] = -c[v_image_xscale];
        c[v_xspd] = -c[v_xspd];
    }
    if (!c.run(mvl_Script_move_x).truthy()) return;
    c[v_yspd] = kHopSpeed;
    c.run(mvl_Script_anim_switch, kJump);
}

void mvl_Object_o_boss05_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss05::GroundLogic(c, kMargin);
}

// User event 3, the air logic: the dead boss stays where it died; a hop or fall goes on at the
// walking speed and ends, on landing, in a shooting phase (a ceiling only stops the rise).
void mvl_Object_o_boss05_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_anim] == kDie) return;
    c.run(mvl_Script_move_x);
    actor::Fall(c);
    if (c.run(mvl_Script_move_y).truthy()) c.run(mvl_Script_anim_switch, kShot);
}

void mvl_Object_o_boss05_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Die(c);
}

void mvl_Object_o_boss05_Other_15(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Hurt(c, kHurtSteps, kHurtSteps);
}

// The hurt flash, else the boss, its firing frame 5 px ahead (the mask stays where it is).
void mvl_Object_o_boss05_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Draw(c, kFireFrame, kFireLean);
}
