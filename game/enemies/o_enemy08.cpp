// o_enemy08: the bomb thrower. Placed in a stage, it sleeps until the camera reaches it, then
// always faces the player. It guards at least 90 steps; once the player is within 160 px across
// (at any height) it opens for 160 steps and lobs a spinning bomb (object 79) at the player every
// 32 steps, 16 steps into each cycle, five in all (a cycle out of view or without a player throws
// nothing but still counts). Then it guards again. It takes 8 damage.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kGuard{"guard"};
const Text kGuard2{"guard2"};
const Text kThrow{"throw"};

constexpr double kMask = 21;
constexpr double kBomb = 79;
constexpr double kHandLift = 26;
// The bomb covers the distance to the player in this many steps.
constexpr double kFlightSteps = 36;
constexpr double kReach = 160;
// Throw cycles in a series.
constexpr double kThrows = 5;

const actor::StateRow kStates[] = {
    {kWait, 2, {0}, {}, nullptr, nullptr},
    {kGuard, 2, {0}, {90}, nullptr, &v_guard_update},
    {kGuard2, 2, {0}, {}, nullptr, nullptr},
    {kThrow, 2, {1, 2}, {16, 32}, nullptr, &v_throw_update},
};

// After the 90 steps of guard it waits, guarded, for the player to come close.
RValue& mvl_Script_guard_update_mvl_Object_o_enemy08_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_guard_update_mvl_Object_o_enemy08_Other_10");
    c.run(mvl_Script_anim_switch, kGuard2);
    return c.ret();
}

// throw_update(k): k 1 throws, aimed at where the player is now; the wrap to 0 counts the cycle
// and ends the series after the fifth.
RValue& mvl_Script_throw_update_mvl_Object_o_enemy08_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_throw_update_mvl_Object_o_enemy08_Other_10");
    const Value k = c.arg(0);
    if (k == 1) {
        if (c.run(mvl_Script_in_view).truthy() && c.run(mvl_Script_calc_daxy).truthy()) {
            const Value bomb = c.run(mvl_Script_create, c[v_x], c[v_y] - kHandLift, kBomb);
            c.invoke(c.at(bomb)[v_init], c[v_dx], c[v_ax] / kFlightSteps * c[v_dx]);
        }
    } else if (k == 0) {
        c[v_count] += 1;
        if (c[v_count] > kThrows - 1) {
            c[v_wudi] = 1;
            c.run(mvl_Script_anim_switch, kGuard);
        }
    }
    return c.ret();
}

}  // namespace

void mvl_Object_o_enemy08_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_mask_index] = kMask;
    c[v_hp] = 8;
    c[v_wudi] = 1;
    c[v_brate] = 12;
    c[v_ap] = 3;
}

void mvl_Object_o_enemy08_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_guard_update, mvl_Script_guard_update_mvl_Object_o_enemy08_Other_10},
                           {v_throw_update, mvl_Script_throw_update_mvl_Object_o_enemy08_Other_10}});
}

void mvl_Object_o_enemy08_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kWait);
}

// The wake-up; then it faces the player in every state and starts a series from "guard2".
void mvl_Object_o_enemy08_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (!c[v_met]) {
        if (actor::WakeFacingView(c)) c.run(mvl_Script_anim_switch, kGuard);
        return;
    }
    c.run(mvl_Script_player_dir);
    if (c[v_anim] == kGuard2 && c.run(mvl_Script_calc_daxy).truthy() && c[v_ax] <= kReach) {
        c[v_count] = 0;
        c[v_wudi] = 0;
        c.run(mvl_Script_anim_switch, kThrow);
    }
}
