// o_boss03: the boss of stage 3. While its bar fills it tosses its bomb up once and catches it;
// once started it hops about the arena, and after every landing winds up twice and throws at the
// player, 40 steps apart: one bomb aimed to land where the player stands, or, on every fourth
// landing, a near and a far one. About 90 steps after a landing it jumps again: back toward the
// middle from within 80 px of a side of the view, else a random way (a short hop only with the
// player within 64 px). Without a living player it jumps straight up and throws nothing.
//
// Create runs the enemy parent's (user events 0 and 1 bind the methods and register the states,
// the boss waiting in "wait"), then its own values and methods. User events 2 and 3 are the ground
// and the air logic; 4 and 5 the boss frame's death and 35-step hurt window. Its Draw holds the
// bomb where each body frame carries it.
#include "game/bosses/boss_frame.h"
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kWait2{"wait2"};
const Text kJump{"jump"};
const Text kJump2{"jump2"};
const Text kJump3{"jump3"};
const Text kThrow{"throw"};
const Text kDie{"die"};

constexpr double kMask = 171, kHw = 6, kHh = 21;
constexpr double kBomb = 148;
// The held bomb rests 23 px above the origin; the toss leaves upward at 2 px a step and slows by
// 0.1 a step.
constexpr double kHeld = 23;
constexpr double kTossSpeed = -2, kTossGravity = 0.1;
// The bombs leave 17 px above the origin; an aimed one covers the distance to the player in 42
// steps. Every fourth landing throws pairs.
constexpr double kHand = 17;
constexpr double kLobSteps = 42;
constexpr double kPairLanding = 4;
// Within 80 px of a side of the 320 px view the jump goes back toward the middle; a short hop
// needs the player within 64 px.
constexpr double kViewWidth = 320, kEdge = 80, kNear = 64;
constexpr double kStraightUp = -5;
constexpr double kHurtSteps = 35;
constexpr double kRingRise = -16;
// Body frames: 0 the toss, 1 holding, 2 the wind-up, 3 the throw (drawn 4 px ahead), 4 to 6 the
// jumps.
constexpr double kTossFrame = 0, kHoldFrame = 1, kWindUpFrame = 2, kThrowFrame = 3;
constexpr double kThrowLean = 4;
constexpr double kHeldSprite = 69;

// Frame indices of "wait" and "throw".
constexpr double kTossing = 1, kWindingUp = 0, kRecovering = 2;

// A rise of 4.5, 5.5 or 6.5 px a step.
Value Rise(const Code& c) { return -c.call(fn_choose, 4.5, 5.5, 6.5); }

// The jump toward side `d`: "jump2" toward the side it faces (the player's), "jump3" away.
const Text& Toward(const Code& c, const Value& d) { return c[v_dx] == d ? kJump2 : kJump3; }

RValue& mvl_Script_work_mvl_Object_o_boss03_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_work_mvl_Object_o_boss03_Create_0");
    c[v_miss] = 0;
    c.invoke(c[v_jump]);
    return c.ret();
}

// The next jump: straight up without a player; back toward the middle near a side of the view;
// else a random way, a short hop of 1 px a step only possible with the player near.
RValue& mvl_Script_jump_mvl_Object_o_boss03_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_jump_mvl_Object_o_boss03_Create_0");
    if (!c.run(mvl_Script_calc_daxy).truthy()) {
        c[v_xspd] = 0;
        c[v_yspd] = kStraightUp;
        c.run(mvl_Script_anim_switch, kJump);
        return c.ret();
    }
    c.run(mvl_Script_player_dir);
    const Value cx = CameraX(c);
    const Text* state;
    if (c[v_x] < cx + kEdge) {
        c[v_xspd] = c.call(fn_choose, 2, 3);
        c[v_yspd] = Rise(c);
        state = c[v_dx] >= 0 ? &kJump2 : &kJump3;
    } else if (c[v_x] > cx + kViewWidth - kEdge) {
        c[v_xspd] = -c.call(fn_choose, 2, 3);
        c[v_yspd] = Rise(c);
        state = c[v_dx] <= 0 ? &kJump2 : &kJump3;
    } else if (c[v_ax] <= kNear) {
        const Value d = c.call(fn_choose, -1, 1);
        c[v_xspd] = d * c.call(fn_choose, 1, 1.5, 2.5);
        c[v_yspd] = Rise(c);
        state = c.call(fn_abs, c[v_xspd]) <= 1 ? &kJump : &Toward(c, d);
    } else {
        const Value d = c.call(fn_choose, -1, 1);
        c[v_xspd] = d * c.call(fn_choose, 1.5, 2.5);
        c[v_yspd] = -c.call(fn_choose, 5, 6);
        state = &Toward(c, d);
    }
    c.run(mvl_Script_anim_switch, *state);
    return c.ret();
}

RValue& mvl_Script_throw_start_mvl_Object_o_boss03_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_throw_start_mvl_Object_o_boss03_Other_10");
    c[v_xspd] = 0;
    return c.ret();
}

// Frame 1 throws at a living player; frame 2 starts the second pass after the first; the end of
// the second jumps again, the pairs' count starting over after a landing of pairs.
RValue& mvl_Script_throw_update_mvl_Object_o_boss03_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_throw_update_mvl_Object_o_boss03_Other_10");
    const Value i = c.arg(0);
    if (i == 1) {
        if (!c.run(mvl_Script_calc_daxy).truthy()) return c.ret();
        c.run(mvl_Script_player_dir);
        if (c[v_ai] < kPairLanding) {
            const Value b = c.run(mvl_Script_create, c[v_x], c[v_y] - kHand, kBomb);
            c.invoke(c.at(b)[v_init], c[v_image_xscale], c[v_dx] * c[v_ax] / kLobSteps);
        } else {
            boss::ThrowBombPair(c, kHand);
        }
    } else if (i == kRecovering) {
        c[v_step] += 1;
        if (c[v_step] <= 1) c.run(mvl_Script_anim_restart);
    } else if (i == 0) {
        if (c[v_ai] >= kPairLanding) c[v_ai] = 0;
        c.invoke(c[v_jump]);
    }
    return c.ret();
}

RValue& mvl_Script_die_start_mvl_Object_o_boss03_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_start_mvl_Object_o_boss03_Other_10");
    boss::DieStart(c);
    return c.ret();
}

RValue& mvl_Script_die_update_mvl_Object_o_boss03_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_update_mvl_Object_o_boss03_Other_10");
    boss::DieRings(c, c.arg(0), kRingRise);
    return c.ret();
}

const actor::StateRow kStates[] = {
    {kWait, 2, {1, 0}, {20, 120}, nullptr, nullptr},
    {kWait2, 2, {1}, {}, nullptr, nullptr},
    {kJump, 3, {4}, {}, nullptr, nullptr},
    {kJump2, 3, {5}, {}, nullptr, nullptr},
    {kJump3, 3, {6}, {}, nullptr, nullptr},
    {kThrow, 2, {2, 3, 1}, {20, 40, 50}, &v_throw_start, &v_throw_update},
};

// Where the held bomb is drawn for a body frame (none in the throw frame).
bool HeldAt(const Code& c, Value& hx, Value& hy)
{
    const Value index = c[v_image_index], xs = c[v_image_xscale];
    if (index == kThrowFrame) return false;
    const double ahead = index == kTossFrame || index == kHoldFrame ? 8 : 6;
    hx = c[v_x] + ahead * xs;
    if (index == kTossFrame) hy = c[v_by];
    else if (index == kHoldFrame || index == kWindUpFrame) hy = c[v_y] - kHand;
    else hy = c[v_y] - kHeld;
    return true;
}

}  // namespace

void mvl_Object_o_boss03_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, kMask, kHw, kHh);
    c[v_visible] = true;
    c[v_ap] = 4;
    c[v_yd] = kTossSpeed;
    c[v_by] = c[v_y] - kHeld;
    c[v_step] = 0;
    c[v_ai] = 0;
    c[v_work] = c.method(mvl_Script_work_mvl_Object_o_boss03_Create_0);
    c[v_jump] = c.method(mvl_Script_jump_mvl_Object_o_boss03_Create_0);
}

// User event 0: the state methods.
void mvl_Object_o_boss03_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_throw_start, mvl_Script_throw_start_mvl_Object_o_boss03_Other_10},
                           {v_throw_update, mvl_Script_throw_update_mvl_Object_o_boss03_Other_10},
                           {v_die_start, mvl_Script_die_start_mvl_Object_o_boss03_Other_10},
                           {v_die_update, mvl_Script_die_update_mvl_Object_o_boss03_Other_10}});
}

// User event 1: the states, the boss waiting.
void mvl_Object_o_boss03_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    boss::AddDieState(c);
    c.run(mvl_Script_anim_switch, kWait);
}

// User event 2, the ground logic. The toss of the wait: the bomb rises and falls back, and once it
// is back in the hand the boss holds it ("wait2"); the toss runs once. The wind-up faces the player.
void mvl_Object_o_boss03_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Value anim = c[v_anim];
    if (anim == kWait && c[v_anim_index] == kTossing) {
        c[v_yd] += kTossGravity;
        if (c[v_yd] > 0 && c[v_by] + c[v_yd] >= c[v_y] - kHeld) c.run(mvl_Script_anim_switch, kWait2);
        else c[v_by] += c[v_yd];
    } else if (anim == kThrow && c[v_anim_index] == kWindingUp) {
        c.run(mvl_Script_player_dir);
    }
    c.run(mvl_Script_move_x);
}

// User event 3, the air logic: the dead boss stays where it died; a jump falls under gravity and
// every landing starts the throws.
void mvl_Object_o_boss03_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_anim] == kDie) return;
    c.run(mvl_Script_move_x);
    actor::Fall(c);
    if (!c.run(mvl_Script_move_y).truthy()) return;
    c[v_ai] += 1;
    c[v_step] = 0;
    c.run(mvl_Script_anim_switch, kThrow);
}

void mvl_Object_o_boss03_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Die(c);
}

void mvl_Object_o_boss03_Other_15(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Hurt(c, kHurtSteps, kHurtSteps);
}

// The hurt flash alone; else the held bomb under the body, the throw frame 4 px ahead.
void mvl_Object_o_boss03_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (boss::DrawFlash(c)) return;
    Value hx, hy;
    if (HeldAt(c, hx, hy)) c.run(mvl_Script_draw_spr, kHeldSprite, 0, hx, hy, c[v_image_xscale], 1);
    boss::Draw(c, kThrowFrame, kThrowLean);
}
