// o_enemy15: the rising flyer, released three at a time by o_enemy15_hat. It climbs 4 px a step to
// its `ty`, untouchable; hovers 60 steps drifting by its `xspd`; then sinks 1.6 px a step edging
// 0.5 px toward the side the player was on, hittable, and is gone 8 px below where it was made.
// It flaps two frames throughout.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kUp{"up"};
const Text kMove{"move"};
const Text kDown{"down"};

constexpr double kFlightEvent = 3;
constexpr double kClimb = 4;
constexpr double kHoverSteps = 60;
constexpr double kSink = 1.6;
constexpr double kEdge = 0.5;
constexpr double kBelowStart = 8;

const actor::StateRow kStates[] = {
    {kUp, kFlightEvent, {0, 1}, {4, 8}, nullptr, nullptr},
    {kMove, kFlightEvent, {0, 1}, {4, 8}, nullptr, nullptr},
    {kDown, kFlightEvent, {0, 1}, {4, 8}, nullptr, nullptr},
};

// init(xspd, ty): the drift while hovering and the height where the climb ends.
RValue& mvl_Script_init_mvl_Object_o_enemy15_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_enemy15_Create_0");
    c[v_xspd] = c.arg(0);
    c[v_ty] = c.arg(1);
    return c.ret();
}

}  // namespace

// Awake and drawn from creation, untouchable until it sinks; the parent's lift is undone.
void mvl_Object_o_enemy15_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_ap] = 2;
    c[v_miss] = 1;
    c[v_visible] = true;
    c[v_met] = 1;
    c[v_y] += 1;
    c.run(mvl_Script_view_dir);
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_enemy15_Create_0);
}

void mvl_Object_o_enemy15_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kUp);
}

// The state changes keep the flap running on.
void mvl_Object_o_enemy15_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_anim] == kUp) {
        c[v_y] -= kClimb;
        if (c[v_y] <= c[v_ty]) {
            c[v_act_time] = kHoverSteps;
            c.run(mvl_Script_anim_switch_keep, kMove);
        }
    } else if (c[v_anim] == kMove) {
        c[v_x] += c[v_xspd];
        c[v_act_time] -= 1;
        if (c[v_act_time] > 0) return;
        c[v_xspd] = c.run(mvl_Script_calc_daxy).truthy() ? c[v_dx] * kEdge : Value(0);
        c[v_image_xscale] = c.call(fn_sign, c[v_xspd]);
        c[v_miss] = 0;
        c.run(mvl_Script_anim_switch_keep, kDown);
    } else if (c[v_anim] == kDown) {
        c[v_x] += c[v_xspd];
        c[v_y] += kSink;
        if (c[v_y] >= c[v_ystart] + kBelowStart) c.call(fn_instance_destroy);
    }
}
