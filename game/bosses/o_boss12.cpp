// o_boss12: the cannon of the final machine (object 176), which makes it, carries it and starts
// it. It faces the player while it has health; started, it lobs a shell (object 105) every 30
// steps to come down where the player stands. A hit flashes it (12 px low) and shields it for 25
// steps. Destroyed, it hides in two rings of explosions and only on the second tells the stage
// controller that the first part is beaten; it stays, hidden, until the machine goes.
//
// Create runs the enemy parent's (user events 0 and 1 bind the methods and register the states,
// the cannon waiting in "wait"), then its health. User event 3 runs in every state; 4 and 5 are
// the boss frame's death and a 25-step hurt window.
#include "game/bosses/boss_frame.h"
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kShot{"shot"};
const Text kHide{"hide"};

constexpr double kPlayer = 172;
constexpr double kShell = 105;
constexpr double kHealth = 50;
constexpr double kContact = 5;
// The shell leaves 6 px ahead of and 7 above the origin, rising at 5 px a step and covering the
// distance to the player in 42 steps.
constexpr double kMuzzleAhead = 6, kMuzzleUp = 7;
constexpr double kShellRise = -5;
constexpr double kLobSteps = 42;
constexpr double kHurtSteps = 25;
// The rings rise from 16 px above the cannon; its hurt sprite stands 12 px below it.
constexpr double kRingRise = -16;
constexpr double kFlashDrop = 12;

// One shell at a living player (none without one).
RValue& mvl_Script_shot_update_mvl_Object_o_boss12_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_update_mvl_Object_o_boss12_Other_10");
    if (!c.run(mvl_Script_calc_daxy).truthy()) return c.ret();
    const Value b = c.run(mvl_Script_create, c[v_x] + c[v_image_xscale] * kMuzzleAhead, c[v_y] - kMuzzleUp, kShell);
    const Code::Target shell = c.at(b);
    const Value gap = c.call(fn_abs, shell[v_x] - c.at(kPlayer)[v_x]);
    c.invoke(shell[v_init], c[v_dx] * gap / kLobSteps, kShellRise);
    return c.ret();
}

// The cannon vanishes with no health left; the stage controller hears of it at the end.
RValue& mvl_Script_die_start_mvl_Object_o_boss12_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_start_mvl_Object_o_boss12_Other_10");
    boss::Vanish(c);
    c[v_hp] = 0;
    return c.ret();
}

// A ring at each call; the second hides the cannon for good and tells the stage controller.
RValue& mvl_Script_die_update_mvl_Object_o_boss12_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_update_mvl_Object_o_boss12_Other_10");
    boss::Ring(c, kRingRise);
    if (c.arg(0) == 0) {
        c.run(mvl_Script_anim_switch, kHide);
        boss::TellStage(c);
    }
    return c.ret();
}

const actor::StateRow kStates[] = {
    {kWait, 3, {0}, {}, nullptr, nullptr},
    {kShot, 3, {0}, {30}, nullptr, &v_shot_update},
};
const actor::StateRow kHideState{kHide, 3, {0}, {}, nullptr, nullptr};

}  // namespace

void mvl_Object_o_boss12_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_hp] = kHealth;
    c[v_ap] = kContact;
    c[v_visible] = true;
}

// User event 0: the state methods.
void mvl_Object_o_boss12_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_shot_update, mvl_Script_shot_update_mvl_Object_o_boss12_Other_10},
                           {v_die_start, mvl_Script_die_start_mvl_Object_o_boss12_Other_10},
                           {v_die_update, mvl_Script_die_update_mvl_Object_o_boss12_Other_10}});
}

// User event 1: the states, the cannon waiting.
void mvl_Object_o_boss12_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    boss::AddDieState(c);
    actor::AddState(c, kHideState);
    c.run(mvl_Script_anim_switch, kWait);
}

// User event 3, every step of every state: the living cannon faces the player.
void mvl_Object_o_boss12_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_hp] > 0) c.run(mvl_Script_player_dir);
}

void mvl_Object_o_boss12_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Die(c);
}

void mvl_Object_o_boss12_Other_15(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Hurt(c, kHurtSteps, kHurtSteps);
}

// The hurt flash 12 px low, else the cannon itself.
void mvl_Object_o_boss12_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (!boss::DrawFlash(c, kFlashDrop)) c.call(fn_draw_self);
}
