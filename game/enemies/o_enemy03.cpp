// o_enemy03: the crawler that shuttles along one axis, horizontal (`type` 0) or vertical (any
// other `type`, which a placed instance's creation code sets right after Create). It moves 3 px a
// step until a solid stops it (moving down, a ground top too), pauses 76 steps blinking frames 1,
// 0, 1, and goes back; it never falls. The first direction comes from a 4-px probe along its axis
// when `idle` runs: at its wake-up, or earlier from creation code, in which case it already moves
// while still invisible and unhittable until the camera reaches it.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kIdle{"idle"};
const Text kMove{"move"};

constexpr double kSolid = 66;
constexpr double kProbe = 4;
constexpr double kSpeed = 3;
constexpr double kLogicEvent = 3;

const actor::StateRow kStates[] = {
    {kWait, kLogicEvent, {0}, {}, nullptr, nullptr},
    {kIdle, kLogicEvent, {1, 0, 1}, {6, 70, 76}, nullptr, &v_idle_update},
    {kMove, kLogicEvent, {2}, {}, nullptr, nullptr},
};

// idle_update(i): at the end of the pause (i 0) the crawler moves along its axis.
RValue& mvl_Script_idle_update_mvl_Object_o_enemy03_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_idle_update_mvl_Object_o_enemy03_Other_10");
    if (c.arg(0) != 0) return c.ret();
    if (c[v_type] == 0) c[v_xspd] = c[v_dir] * kSpeed;
    else c[v_yspd] = c[v_dir] * kSpeed;
    c.run(mvl_Script_anim_switch, kMove);
    return c.ret();
}

// idle(now): away from a solid 4 pixels ahead on its axis (else right or down), then the move at
// once (now true) or first the pause.
RValue& mvl_Script_idle_mvl_Object_o_enemy03_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_idle_mvl_Object_o_enemy03_Create_0");
    const bool horizontal = c[v_type] == 0;
    const Value x = horizontal ? c[v_x] + kProbe : c[v_x].get();
    const Value y = horizontal ? c[v_y].get() : c[v_y] + kProbe;
    c[v_dir] = c.call(fn_place_meeting, x, y, kSolid).truthy() ? -1 : 1;
    if (c.arg(0).truthy()) c.invoke(c[v_idle_update], 0);
    else c.run(mvl_Script_anim_switch, kIdle);
    return c.ret();
}

}  // namespace

void mvl_Object_o_enemy03_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, c[v_sprite_index].get(), 8, 15);
    c[v_hp] = 5;
    c[v_ap] = 4;
    c[v_type] = 0;
    c[v_idle] = c.method(mvl_Script_idle_mvl_Object_o_enemy03_Create_0);
}

// User event 0: the update method of the pause.
void mvl_Object_o_enemy03_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_idle_update, mvl_Script_idle_update_mvl_Object_o_enemy03_Other_10}});
}

// User event 1: the states, the crawler asleep in "wait".
void mvl_Object_o_enemy03_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kWait);
}

// User event 3: the wake-up (which starts the cycle unless creation code already has), and the
// move until a solid stops it; the pause ends through `idle_update`.
void mvl_Object_o_enemy03_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_anim] == kWait) {
        if (actor::WakeWhenCome(c)) c.invoke(c[v_idle], false);
        return;
    }
    if (c[v_met] == 0) actor::WakeWhenCome(c);
    if (c[v_anim] != kMove) return;
    if (c[v_type] == 0) {
        if (!c.run(mvl_Script_move_x).truthy()) return;
        c[v_xspd] = 0;
    } else {
        // Moving down, a solid stops it as a ground top does: the shared fall lands on ground
        // tops only.
        actor::MoveYOntoSolids(c);
        if (c[v_yspd] != 0) return;
    }
    c[v_dir] = -c[v_dir];
    c.run(mvl_Script_anim_switch, kIdle);
}
