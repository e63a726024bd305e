// o_enemy01: the guarding fan-shot turret. Placed in a stage, it sleeps until the camera reaches
// it, then guards for 80 steps (hits deflected) and opens for 106 steps, firing a fan of four
// shots (object 114) from 12 px ahead of its origin, from diagonally up-forward to diagonally
// down-forward, 30 degrees apart, only while it is in view. One damaging hit while it is open
// kills it. It never moves nor turns: it faces the way it was placed.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kGuard{"guard"};
const Text kShot{"shot"};

constexpr double kShotObject = 114;
constexpr double kMuzzle = 12;
constexpr double kShotSpeed = 3;
// The frames of "shot" that fire (the new frame index each time the frame changes).
constexpr double kFirstVolley = 2, kLastVolley = 5;

const actor::StateRow kStates[] = {
    {kWait, 2, {0}, {}, nullptr, nullptr},
    {kGuard, 2, {0}, {80}, nullptr, &v_guard_update},
    {kShot, 2, {1, 2, 3, 3, 3, 2, 1}, {4, 8, 38, 68, 98, 102, 106}, nullptr, &v_shot_update},
};

// The end of the guard: the turret opens and fires.
RValue& mvl_Script_guard_update_mvl_Object_o_enemy01_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_guard_update_mvl_Object_o_enemy01_Other_10");
    c[v_wudi] = 0;
    c.run(mvl_Script_anim_switch, kShot);
    return c.ret();
}

// shot_update(k): k 2 to 5 fire one shot each (45, 15, -15, -45 degrees facing right, mirrored
// facing left); the wrap to 0 closes the turret again.
RValue& mvl_Script_shot_update_mvl_Object_o_enemy01_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_update_mvl_Object_o_enemy01_Other_10");
    const Value k = c.arg(0);
    if (k == 0) {
        c[v_wudi] = 1;
        c.run(mvl_Script_anim_switch, kGuard);
    } else if (k >= kFirstVolley && k <= kLastVolley && c.run(mvl_Script_in_view).truthy()) {
        const Value xs = c[v_image_xscale];
        const Value shot = c.run(mvl_Script_create, c[v_x] + kMuzzle * xs, c[v_y], kShotObject);
        c.invoke(c.at(shot)[v_init], xs, kShotSpeed, 90 - 45 * xs - 30 * xs * (k - kFirstVolley));
    }
    return c.ret();
}

}  // namespace

// Guarded from the start, standing exactly where it was placed.
void mvl_Object_o_enemy01_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_wudi] = 1;
    c[v_y] += 1;
}

void mvl_Object_o_enemy01_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_guard_update, mvl_Script_guard_update_mvl_Object_o_enemy01_Other_10},
                           {v_shot_update, mvl_Script_shot_update_mvl_Object_o_enemy01_Other_10}});
}

void mvl_Object_o_enemy01_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kWait);
}

// The wake-up, once the camera reaches it.
void mvl_Object_o_enemy01_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_met] || !actor::WakeWhenCome(c)) return;
    c.run(mvl_Script_anim_switch, kGuard);
}
