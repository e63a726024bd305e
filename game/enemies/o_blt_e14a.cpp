// o_blt_e14a: the walking gunner boss's shot. It speeds up from rest along its side by 0.16 px per
// step each step up to 7, never moves vertically, ignores walls, and the first time it is less than
// 8 px from the player horizontally drops a standing flame (o_blt_e15) 12 px below itself.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kFlame = 104;
constexpr double kTopSpeed = 7;
constexpr double kNear = 8;
constexpr double kFlameDrop = 12;

// init(side)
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
    if (c[v_step] == 0 && c.run(mvl_Script_calc_daxy).truthy() && c[v_ax] < kNear) {
        c[v_step] = 1;
        c.run(mvl_Script_create, c[v_x], c[v_y] + kFlameDrop, kFlame);
    }
}
