// o_blt_e28: the orbiting shot of the final machine's eye. It circles 20 px around a centre that
// travels toward its target at 2.4 px per step, 20 degrees a step (a turn every 18 steps),
// clockwise on the screen for a turn sense of 1 and anticlockwise for -1, so its path loops along
// toward the target. An enemy shot otherwise: gone when it hits the player or leaves view 0.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

// init(turn, dir): the turn sense (also its facing) and the centre's direction; the centre lies 20
// px ahead of the shot, which starts at the back of its circle.
RValue& mvl_Script_init_mvl_Object_o_blt_e28_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_e28_Create_0");
    c[v_image_xscale] = c.arg(0);
    c[v_dir] = c.arg(1);
    c[v_ang] = c[v_dir] < 180 ? c[v_dir] + 180 : c[v_dir] - 180;
    c[v_cx] = c[v_x] + c.call(fn_lengthdir_x, c[v_rad], c[v_dir]);
    c[v_cy] = c[v_y] + c.call(fn_lengthdir_y, c[v_rad], c[v_dir]);
    return c.ret();
}

}  // namespace

void mvl_Object_o_blt_e28_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_ap] = 6;
    c[v_spd] = 2.4;
    c[v_rspd] = 20;
    c[v_rad] = 20;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_e28_Create_0);
}

// The centre moves on, the angle turns, and the shot is set on its circle.
void mvl_Object_o_blt_e28_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_cx] += c.call(fn_lengthdir_x, c[v_spd], c[v_dir]);
    c[v_cy] += c.call(fn_lengthdir_y, c[v_spd], c[v_dir]);
    c[v_ang] -= c[v_rspd] * c[v_image_xscale];
    c[v_x] = c[v_cx] + c.call(fn_lengthdir_x, c[v_rad], c[v_ang]);
    c[v_y] = c[v_cy] + c.call(fn_lengthdir_y, c[v_rad], c[v_ang]);
}
