// o_boss13: the eye of the final machine (object 176), which makes it and carries it. Hidden and
// unhittable until the machine's second phase calls its `work`, it then fires an orbiting shot
// (object 112) at the player every 120 steps. A hit flashes it and shields it for 25 steps; its
// death hides the machine, brings in the antagonist's second form (object 135) beside the machine
// and clears the stage, all in the step of the killing hit; its second ring of explosions removes
// the eye and the machine.
//
// Create runs the enemy parent's (user events 0 and 1 bind the methods and register the states,
// the eye waiting in "wait"), then its health and `work`. Its states have no logic of their own;
// user events 4 and 5 are the boss frame's death and hurt window.
#include "game/bosses/boss_frame.h"
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kShot{"shot"};

constexpr double kPlayer = 172;
constexpr double kMachine = 176;
constexpr double kSecondForm = 135;
constexpr double kShotObject = 112;
constexpr double kAimAbove = 12;
// The second form stands this far left of the machine's origin.
constexpr double kFormLeft = 4;
constexpr double kHurtSteps = 25;
// The rings rise from 16 px above the eye; its hurt sprite stands 12 px below it.
constexpr double kRingRise = -16;
constexpr double kFlashDrop = 12;

RValue& mvl_Script_work_mvl_Object_o_boss13_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_work_mvl_Object_o_boss13_Create_0");
    c[v_visible] = true;
    c[v_miss] = 0;
    c.run(mvl_Script_anim_switch, kShot);
    return c.ret();
}

// Every 120 steps, at a living player only: an orbiting shot toward 12 px above the player,
// turning on the player's side.
RValue& mvl_Script_shot_update_mvl_Object_o_boss13_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_update_mvl_Object_o_boss13_Other_10");
    if (!c.run(mvl_Script_calc_daxy).truthy()) return c.ret();
    const Value b = c.run(mvl_Script_create, c[v_x], c[v_y], kShotObject);
    const Code::Target shot = c.at(b);
    const Code::Target p = c.at(kPlayer);
    c.invoke(shot[v_init], c[v_dx], c.call(fn_point_direction, shot[v_x], shot[v_y], p[v_x], p[v_y] - kAimAbove));
    return c.ret();
}

// The eye vanishes, then the machine with it; the second form comes beside the machine (none
// without one: there is nowhere to put it), and the stage controller hears of the victory last.
RValue& mvl_Script_die_start_mvl_Object_o_boss13_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_start_mvl_Object_o_boss13_Other_10");
    boss::Vanish(c);
    c.with(kMachine, [](Code& m) {
        m[v_miss] = 1;
        m[v_visible] = false;
    });
    if (c.call(fn_instance_exists, kMachine).truthy()) {
        const Code::Target machine = c.at(kMachine);
        c.run(mvl_Script_create, machine[v_x] - kFormLeft, machine[v_y], kSecondForm);
    }
    boss::TellStage(c);
    return c.ret();
}

// The rings; the second removes the eye and the machine, whose going takes its cannon with it.
RValue& mvl_Script_die_update_mvl_Object_o_boss13_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_die_update_mvl_Object_o_boss13_Other_10");
    boss::DieRings(c, c.arg(0), kRingRise);
    if (c.arg(0) == 0) c.call(fn_instance_destroy, kMachine);
    return c.ret();
}

const actor::StateRow kStates[] = {
    {kWait, 3, {0}, {}, nullptr, nullptr},
    {kShot, 3, {0}, {120}, nullptr, &v_shot_update},
};

}  // namespace

void mvl_Object_o_boss13_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_hp] = 50;
    c[v_work] = c.method(mvl_Script_work_mvl_Object_o_boss13_Create_0);
}

// User event 0: the state methods.
void mvl_Object_o_boss13_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_shot_update, mvl_Script_shot_update_mvl_Object_o_boss13_Other_10},
                           {v_die_start, mvl_Script_die_start_mvl_Object_o_boss13_Other_10},
                           {v_die_update, mvl_Script_die_update_mvl_Object_o_boss13_Other_10}});
}

// User event 1: the states, the eye waiting.
void mvl_Object_o_boss13_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    boss::AddDieState(c);
    c.run(mvl_Script_anim_switch, kWait);
}

void mvl_Object_o_boss13_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Die(c);
}

void mvl_Object_o_boss13_Other_15(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    boss::Hurt(c, kHurtSteps, kHurtSteps);
}

// The hurt flash 12 px low, else the eye itself.
void mvl_Object_o_boss13_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (!boss::DrawFlash(c, kFlashDrop)) c.call(fn_draw_self);
}
