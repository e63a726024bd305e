// o_blt_e14a: the flyer of o_boss04. It starts still and speeds up sideways by 0.16 px a step to
// 7, through walls and at its height; the first time it passes within 8 px of the player (above or
// below) it drops a standing hazard (104) 12 px under itself, once. A hit does not use it up.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kTopSpeed = 7;
constexpr double kHazard = 104;
constexpr double kDropBelow = 12;
// Closer than this horizontally, the player is under (or over) it.
constexpr double kDropReach = 8;

// init(side): the side it flies to, and faces.
RValue& mvl_Script_init_mvl_Object_o_blt_e14a_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_e14a_Create_0");
    c[v_xd] = c.arg(0);
    c[v_image_xscale] = c.arg(0);
    return c.ret();
}

}  // namespace

void mvl_Object_o_blt_e14a_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_ap] = 5;
    c[v_image_speed] = 0.3;
    c[v_once] = 0;
    c[v_grav] = 0.16;
    c[v_spd] = 0;
    c[v_step] = 0;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_e14a_Create_0);
}

void mvl_Object_o_blt_e14a_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_spd] = c.call(fn_min, c[v_spd] + c[v_grav], kTopSpeed);
    c[v_x] += c[v_xd] * c[v_spd];
    if (c[v_step] == 0 && c.run(mvl_Script_calc_daxy).truthy() && c[v_ax] < kDropReach) {
        c[v_step] = 1;
        c.run(mvl_Script_create, c[v_x], c[v_y] + kDropBelow, kHazard);
    }
}
