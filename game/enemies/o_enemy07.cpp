// o_enemy07: the close-range gunner. Placed in a stage, it sleeps until the camera reaches it and
// wakes facing the view's middle, guarded, turning to the player. A player within 80 px across and
// 40 up or down makes it open for 24 steps and, 12 steps in, fire three slow shots (object 192)
// to the side the player was on when it opened; then it guards 60 steps before it may fire again.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kGuard{"guard"};
const Text kShot{"shot"};

constexpr double kMask = 227;
constexpr double kShotObject = 192;
constexpr double kShotSpeed = 2;
constexpr double kMuzzleLift = 9;
constexpr double kSpread = 35;
constexpr double kReachAcross = 80, kReachUpDown = 40;

const actor::StateRow kStates[] = {
    {kWait, 2, {0}, {}, nullptr, nullptr},
    {kGuard, 2, {0}, {}, nullptr, nullptr},
    {kShot, 2, {1, 1, 0}, {12, 24, 84}, &v_shot_start, &v_shot_update},
};

// The facing is fixed for the whole shot.
RValue& mvl_Script_shot_start_mvl_Object_o_enemy07_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_start_mvl_Object_o_enemy07_Other_10");
    c.run(mvl_Script_player_dir);
    c[v_wudi] = 0;
    return c.ret();
}

// shot_update(k): k 1 fires the spread (in view only), k 2 guards again, the wrap to 0 ends it.
RValue& mvl_Script_shot_update_mvl_Object_o_enemy07_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_update_mvl_Object_o_enemy07_Other_10");
    const Value k = c.arg(0);
    if (k == 1) {
        if (!c.run(mvl_Script_in_view).truthy()) return c.ret();
        const Value xs = c[v_image_xscale];
        for (int i = -1; i <= 1; ++i) {
            const Value shot = c.run(mvl_Script_create, c[v_x], c[v_y] - kMuzzleLift, kShotObject);
            c.invoke(c.at(shot)[v_init], xs, kShotSpeed, 90 - 90 * xs + kSpread * i);
        }
    } else if (k == 2) {
        c[v_wudi] = 1;
    } else if (k == 0) {
        c.run(mvl_Script_anim_switch, kGuard);
    }
    return c.ret();
}

}  // namespace

// Guarded from the start.
void mvl_Object_o_enemy07_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_mask_index] = kMask;
    c[v_wudi] = 1;
}

void mvl_Object_o_enemy07_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_shot_start, mvl_Script_shot_start_mvl_Object_o_enemy07_Other_10},
                           {v_shot_update, mvl_Script_shot_update_mvl_Object_o_enemy07_Other_10}});
}

void mvl_Object_o_enemy07_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kWait);
}

// The wake-up; then, guarding, it faces a living player and opens when the player is close.
void mvl_Object_o_enemy07_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (!c[v_met]) {
        if (actor::WakeFacingView(c)) c.run(mvl_Script_anim_switch, kGuard);
        return;
    }
    if (c[v_anim] != kGuard || !c.run(mvl_Script_calc_daxy).truthy()) return;
    c.run(mvl_Script_player_dir);
    if (c[v_ax] <= kReachAcross && c[v_ay] <= kReachUpDown) c.run(mvl_Script_anim_switch, kShot);
}
