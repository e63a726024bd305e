// o_enemy02: the hopper. Placed in a stage, it sleeps until the camera reaches it, then stands 20
// steps and hops toward the player (3, 4 or 5 px a step up, 1, 2 or 3 across, each drawn anew),
// lands and stands again. Without a living player it only stands. Its box is taller in the air.
// One that falls into a pit goes silently 340 px below the stage's lowest camera position.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kStand{"stand"};
const Text kJump{"jump"};

constexpr double kStandMask = 136, kAirMask = 278;
constexpr double kHalfWidth = 6, kStandHalfHeight = 7, kAirHalfHeight = 15;
constexpr double kBelowStage = 320 + 20;

const actor::StateRow kStates[] = {
    {kWait, 2, {0}, {}, nullptr, nullptr},
    {kStand, 2, {0}, {20}, nullptr, &v_stand_update},
    {kJump, 3, {1}, {}, nullptr, nullptr},
};

// Every 20 steps of standing: the hop toward a living player, direction fixed at take-off.
RValue& mvl_Script_stand_update_mvl_Object_o_enemy02_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_stand_update_mvl_Object_o_enemy02_Other_10");
    if (!c.run(mvl_Script_calc_daxy).truthy()) return c.ret();
    c[v_yspd] = c.call(fn_choose, -3, -4, -5);
    c[v_xspd] = c[v_dx] * c.call(fn_choose, 1, 2, 3);
    c.run(mvl_Script_set_mask, kAirMask, kHalfWidth, kAirHalfHeight);
    c.run(mvl_Script_anim_switch, kJump);
    return c.ret();
}

}  // namespace

void mvl_Object_o_enemy02_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, kStandMask, kHalfWidth, kStandHalfHeight);
    c[v_ap] = 2;
}

void mvl_Object_o_enemy02_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_stand_update, mvl_Script_stand_update_mvl_Object_o_enemy02_Other_10}});
}

void mvl_Object_o_enemy02_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kWait);
}

// The wake-up; standing itself does nothing.
void mvl_Object_o_enemy02_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_met] || !actor::WakeWhenCome(c)) return;
    c.run(mvl_Script_anim_switch, kStand);
}

// The hop: a wall stops it without taking its speed; landing puts the standing box back at once.
void mvl_Object_o_enemy02_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.run(mvl_Script_move_x);
    actor::Fall(c);
    if (c.run(mvl_Script_move_y).truthy()) {
        c.run(mvl_Script_set_mask, kStandMask, kHalfWidth, kStandHalfHeight);
        c.run(mvl_Script_anim_switch, kStand);
    }
    actor::GoneBelowStage(c, kBelowStage);
}
