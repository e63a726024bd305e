// o_boss08: the second arena boss of stage 7. It fires a volley of five straight shots (object 81)
// at the player, 20 steps apart, then dashes along its side at 2 to 4 px per step for 100 steps,
// low (mask 214) and bouncing off solids. Its dashes end in turn in a jump and in a new volley, the
// jump first: 30 steps up to the apex, where it hangs drifting 2 px per step and rains nine shots
// diagonally down and forward every 16 steps, then falls at step 160 and dashes again.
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
const Text kShot{"shot"};
const Text kRush{"rush"};
const Text kJump{"jump"};
const Text kAshot{"ashot"};
const Text kFall{"fall"};
const Text kDie{"die"};

constexpr double kShotObject = 81;
constexpr double kShotSpeed = 5;
constexpr double kMask = 171, kHw = 6, kHh = 21;
constexpr double kRushMask = 214, kRushHh = 15;
constexpr double kVolley = 5;      // shots on the ground
constexpr double kAirVolley = 10;  // the count that ends the air volley: nine shots
constexpr double kJumpSpeed = -6;
constexpr double kDrift = 2;
// The ground shots leave 16 px ahead and 11 above the origin, the air shots 10 ahead and 6 above.
constexpr double kGroundAhead = 16, kGroundUp = 11;
constexpr double kAirAhead = 10, kAirUp = 6;
constexpr double kHurtSteps = 35;
constexpr double kRingRise = -16;

// One shot at 5 px per step from `ahead` px in front of and `up` px above the origin.
void Fire(const Code& c, double ahead, double up, const Value& direction)
{
    const Value xs = c[v_image_xscale];
    const Value b = c.run(mvl_Script_create, c[v_x] + xs * ahead, c[v_y] - up, kShotObject);
    c.invoke(c.at(b)[v_init], xs, kShotSpeed, direction);
}

RValue& mvl_Script_work_mvl_Object_o_boss08_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_work_mvl_Object_o_boss08_Create_0");
    boss::ArenaWork(c, kShot);
    return c.ret();
}

RValue& mvl_Script_shot_start_mvl_Object_o_boss08_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_start_mvl_Object_o_boss08_Other_10");
    c.run(mvl_Script_player_dir);
    c[v_count] = 0;
    return c.ret();
}

// Every 20 steps a shot straight ahead; the sixth turn is the dash instead.
RValue& mvl_Script_shot_update_mvl_Object_o_boss08_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_update_mvl_Object_o_boss08_Other_10");
    c[v_count] += 1;
    if (c[v_count] > kVolley) c.run(mvl_Script_anim_switch, kRush);
    else Fire(c, kGroundAhead, kGroundUp, 90 - 90 * c[v_image_xscale]);
    return c.ret();
}

// Along its side at 2, 3 or 4 px per step, low.
RValue& mvl_Script_rush_start_mvl_Object_o_boss08_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_rush_start_mvl_Object_o_boss08_Other_10");
    c[v_image_xscale] = c[v_xd];
    c[v_xspd] = c[v_xd] * c.call(fn_choose, 2, 3, 4);
    c.run(mvl_Script_set_mask, kRushMask, kHw, kRushHh);
    return c.ret();
}

// After 100 steps: upright again, then the jump and the volley in turn.
RValue& mvl_Script_rush_update_mvl_Object_o_boss08_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_rush_update_mvl_Object_o_boss08_Other_10");
    c.run(mvl_Script_set_mask, kMask, kHw, kHh);
    c.run(mvl_Script_anim_switch, c[v_ai].get().truthy() ? kJump : kShot);
    c[v_ai] = 1 - c[v_ai];
    return c.ret();
}

RValue& mvl_Script_jump_start_mvl_Object_o_boss08_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_jump_start_mvl_Object_o_boss08_Other_10");
    c[v_xspd] = 0;
    c[v_yspd] = kJumpSpeed;
    return c.ret();
}

// Every 16 steps a shot down and forward (315 or 225 degrees); the tenth turn is the fall instead.
RValue& mvl_Script_ashot_update_mvl_Object_o_boss08_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_ashot_update_mvl_Object_o_boss08_Other_10");
    c[v_count] += 1;
    if (c[v_count] >= kAirVolley) {
        c[v_xspd] = 0;
        c[v_yspd] = 0;
        c.run(mvl_Script_anim_switch, kFall);
    } else {
        Fire(c, kAirAhead, kAirUp, 270 + 45 * c[v_image_xscale]);
    }
    return c.ret();
}

RValue& mvl_Script_die_start_mvl_Object_o_boss08_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_start_mvl_Object_o_boss08_Other_10");
    boss::DieStart(c);
    return c.ret();
}

RValue& mvl_Script_die_update_mvl_Object_o_boss08_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_update_mvl_Object_o_boss08_Other_10");
    boss::DieRings(c, c.arg(0), kRingRise);
    return c.ret();
}

const actor::StateRow kStates[] = {
    {kWait, 2, {0, 1}, {60, 70}, nullptr, nullptr},
    {kShot, 2, {2}, {20}, &v_shot_start, &v_shot_update},
    {kRush, 2, {3}, {100}, &v_rush_start, &v_rush_update},
};
const actor::StateRow kAirStates[] = {
    {kJump, 3, {4}, {}, &v_jump_start, nullptr},
    {kAshot, 3, {5}, {16}, nullptr, &v_ashot_update},
    {kFall, 3, {4}, {}, nullptr, nullptr},
};

}  // namespace

void mvl_Object_o_boss08_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    boss::ArenaCreate(c);
    c[v_ai] = 1;
    c[v_work] = c.method(mvl_Script_work_mvl_Object_o_boss08_Create_0);
}

// User event 0: the state methods.
void mvl_Object_o_boss08_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_shot_start, mvl_Script_shot_start_mvl_Object_o_boss08_Other_10},
                           {v_shot_update, mvl_Script_shot_update_mvl_Object_o_boss08_Other_10},
                           {v_rush_start, mvl_Script_rush_start_mvl_Object_o_boss08_Other_10},
                           {v_rush_update, mvl_Script_rush_update_mvl_Object_o_boss08_Other_10},
                           {v_jump_start, mvl_Script_jump_start_mvl_Object_o_boss08_Other_10},
                           {v_ashot_update, mvl_Script_ashot_update_mvl_Object_o_boss08_Other_10},
                           {v_die_start, mvl_Script_die_start_mvl_Object_o_boss08_Other_10},
                           {v_die_update, mvl_Script_die_update_mvl_Object_o_boss08_Other_10}});
}

// User event 1: the states ("die" between the ground and the air ones), the boss waiting.
void mvl_Object_o_boss08_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    boss::AddDieState(c);
    actor::AddStates(c, kAirStates);
    c.run(mvl_Script_anim_switch, kWait);
}

// User event 2, the ground logic: dashing, a solid turns the boss, its side and its speed around;
// in the volley it faces the player every step.
void mvl_Object_o_boss08_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_anim] == kRush) {
        if (!c.run(mvl_Script_move_x).truthy()) return;
        c[v_xd] = -c[v_xd];
        c[v_image_xscale] = c[v_xd];
        c[v_xspd] = -c[v_xspd];
    } else if (c[v_anim] == kShot) {
        c.run(mvl_Script_player_dir);
    }
}

// User event 3, the air logic. Rising, the step whose speed reaches 0 is the apex: the hover begins
// with a drift of 2 px per step along its side (the boss still moves up that step). Hovering it
// faces the player and drifts, a solid turning its side and drift but not its facing. Falling, the
// landing dashes again.
void mvl_Object_o_boss08_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Value anim = c[v_anim];
    if (anim == kJump) {
        actor::Fall(c);
        if (c[v_yspd] >= 0) {
            c[v_xspd] = c[v_xd] * kDrift;
            c[v_count] = 0;
            c.run(mvl_Script_anim_switch, kAshot);
        }
        c.run(mvl_Script_move_y);
    } else if (anim == kAshot) {
        c.run(mvl_Script_player_dir);
        if (c.run(mvl_Script_move_x).truthy()) {
            c[v_xd] = -c[v_xd];
            c[v_xspd] = -c[v_xspd];
        }
    } else if (anim == kFall) {
        actor::Fall(c);
        if (c.run(mvl_Script_move_y).truthy()) c.run(mvl_Script_anim_switch, kRush);
    }
}

void mvl_Object_o_boss08_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Die(c);
}

void mvl_Object_o_boss08_Other_15(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Hurt(c, kHurtSteps, kHurtSteps);
}

// The hurt flash, else the current frame, 3 px further forward in the shooting pose (frame 2).
void mvl_Object_o_boss08_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (boss::DrawFlash(c)) return;
    const Value offset = c[v_image_index] == 2 ? 3 : 0;
    c.run(mvl_Script_draw_spr, c[v_sprite_index], c[v_image_index], c[v_x] + c[v_image_xscale] * offset, c[v_y], c[v_image_xscale],
          c[v_image_yscale]);
}
