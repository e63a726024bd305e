// The thrown shots that fly an arc of their own through everything: o_blt_e04, the bomb of
// o_enemy08, spinning 20 degrees a step the way it was thrown, and o_blt_e27, a lob that goes
// 248 px below the stage's lowest camera position. Both start their climb at 5 px a step (the
// bomb from its Create, the lob from its thrower) and fall at most 6 px a step; touching the
// player does not end them.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kSpin = 20;
constexpr double kBelowStage = 248;

// x by the constant xspd, then the fall.
void Arc(const Code& c)
{
    c[v_x] += c[v_xspd];
    actor::Fall(c);
    c[v_y] += c[v_yspd];
}

// init(side, xspd): the side also turns the spin; the player it hits does not turn (xd 0).
RValue& mvl_Script_init_mvl_Object_o_blt_e04_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_e04_Create_0");
    c[v_image_xscale] = c.arg(0);
    c[v_xspd] = c.arg(1);
    return c.ret();
}

// init(xspd, yspd): a lob across names its side to the player it hits.
RValue& mvl_Script_init_mvl_Object_o_blt_e27_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_e27_Create_0");
    c[v_xspd] = c.arg(0);
    c[v_yspd] = c.arg(1);
    if (c[v_xspd] != 0) c[v_xd] = c.call(fn_sign, c.arg(0));
    return c.ret();
}

}  // namespace

// ---- o_blt_e04 ----

void mvl_Object_o_blt_e04_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_yspd] = -5;
    c[v_grav] = 0.3;
    c[v_once] = 0;
    c[v_ap] = 2;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_e04_Create_0);
}

void mvl_Object_o_blt_e04_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_image_angle] -= c[v_image_xscale] * kSpin;
    Arc(c);
}

// ---- o_blt_e27 ----

void mvl_Object_o_blt_e27_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_image_speed] = 0.2;
    c[v_once] = 0;
    c[v_ap] = 5;
    c[v_grav] = 0.3;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_e27_Create_0);
}

void mvl_Object_o_blt_e27_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Arc(c);
    actor::GoneBelowStage(c, kBelowStage);
}
