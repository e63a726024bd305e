// o_enemy10: the walker that cannot be destroyed. Awake, it patrols its ledge at 0.5 px a step,
// 2.5 while the player stands at exactly its height (it keeps its facing), and turns before it
// would step off the ledge and at walls. A hit that would kill it stuns it instead: 120 steps
// standing, shots passing through (its touch still hurts), then it walks on with 1 point of health.
// It never falls, explodes or drops anything.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/main.h"

using namespace game;

namespace {

const Text kMove{"move"};
const Text kStop{"stop"};

constexpr double kPlayer = 172;
constexpr double kMask = 88;
constexpr double kLogicEvent = 2;

const actor::StateRow kStates[] = {
    {kMove, kLogicEvent, {0, 1}, {5, 10}, nullptr, nullptr},
    {kStop, kLogicEvent, {1}, {120}, nullptr, &v_stop_update},
};

// The end of the stun.
RValue& mvl_Script_stop_update_mvl_Object_o_enemy10_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_stop_update_mvl_Object_o_enemy10_Other_10");
    c[v_miss] = 0;
    c[v_hp] = 1;
    c.run(mvl_Script_anim_switch, kMove);
    return c.ret();
}

}  // namespace

void mvl_Object_o_enemy10_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, kMask, 8, 6);
    c[v_move_spd] = 0.5;
    c[v_move_spd2] = 2.5;
    c[v_ap] = 3;
}

void mvl_Object_o_enemy10_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_stop_update, mvl_Script_stop_update_mvl_Object_o_enemy10_Other_10}});
}

void mvl_Object_o_enemy10_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kMove);
}

// The wake-up once the camera reaches it, facing the view's middle; then the patrol. The speed
// turns with the facing at a ledge at once, after a wall in the next step.
void mvl_Object_o_enemy10_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_met] == 0) {
        if (actor::WakeWhenCome(c)) c.run(mvl_Script_view_dir);
        return;
    }
    if (c[v_anim] != kMove) return;
    const bool level = HasPlayer(c) && c.at(kPlayer)[v_y] == c[v_y];
    c[v_xspd] = c[v_image_xscale] * (level ? c[v_move_spd2] : c[v_move_spd]);
    if (!c.run(mvl_Script_pos_land, c[v_image_xscale].get()).truthy()) {
        c[v_image_xscale] = -c[v_image_xscale];
        c[v_xspd] = -c[v_xspd];
    }
    if (c.run(mvl_Script_move_x).truthy()) c[v_image_xscale] = -c[v_image_xscale];
}

// The stun in place of a death.
void mvl_Object_o_enemy10_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_miss] = 1;
    c.run(mvl_Script_anim_switch, kStop);
}
