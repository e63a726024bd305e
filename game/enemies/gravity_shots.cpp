// The shots that fall: o_blt_e01, lobbed through the walls on an arc and gone below the lowest
// view of the stage; o_blt_e10, a bomb that falls through the motion scripts and bursts into its
// blast (`bt`, 31) when it strikes a wall or lands in view; o_blt_e10a, the bomb whose burst leaves
// a drifting blast (130). Both fall at most 6 px a step.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kStage = 138;
// Below the lowest camera position: the view's height and a margin.
constexpr double kViewHeight = 240;
constexpr double kBelowView = 20;
constexpr double kBlast = 31;
constexpr double kBurstLift = 2;

// init(xspd, yspd); the lobbed shot faces the way it is thrown (a throw straight up keeps its facing).
RValue& mvl_Script_init_mvl_Object_o_blt_e01_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_e01_Create_0");
    c[v_xspd] = c.arg(0);
    c[v_yspd] = c.arg(1);
    if (c[v_xspd] != 0) c[v_image_xscale] = c.call(fn_sign, c[v_xspd]);
    return c.ret();
}

RValue& mvl_Script_init_mvl_Object_o_blt_e10_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_e10_Create_0");
    c[v_xspd] = c.arg(0);
    c[v_yspd] = c.arg(1);
    return c.ret();
}

RValue& mvl_Script_boom_mvl_Object_o_blt_e10_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_boom_mvl_Object_o_blt_e10_Create_0");
    c.run(mvl_Script_create, c[v_x], c[v_y] - kBurstLift, c[v_bt]);
    c.call(fn_instance_destroy);
    return c.ret();
}

}  // namespace

// ---- o_blt_e01 ----

void mvl_Object_o_blt_e01_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_image_speed] = 0.2;
    c[v_once] = 0;
    c[v_ap] = 4;
    c[v_grav] = 0.2;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_e01_Create_0);
}

void mvl_Object_o_blt_e01_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_x] += c[v_xspd];
    actor::Fall(c);
    c[v_y] += c[v_yspd];
    if (c[v_y] > c.at(kStage)[v_max_y] + kViewHeight + kBelowView) c.call(fn_instance_destroy);
}

// ---- o_blt_e10 and o_blt_e10a ----

void mvl_Object_o_blt_e10_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, c[v_sprite_index].get(), 3, 2);
    c[v_grav] = 0.3;
    c[v_bt] = kBlast;
    c.run(mvl_Script_init_spd);
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_e10_Create_0);
    c[v_boom] = c.method(mvl_Script_boom_mvl_Object_o_blt_e10_Create_0);
}

// A wall struck sideways skips the vertical move of that step. Out of view it bursts nowhere and
// moves on by the same rules.
void mvl_Object_o_blt_e10_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::Fall(c);
    bool struck = c.run(mvl_Script_move_x).truthy();
    if (!struck) struck = c.run(mvl_Script_move_y).truthy();
    if (struck && c.run(mvl_Script_in_view).truthy()) c.invoke(c[v_boom]);
}

void mvl_Object_o_blt_e10a_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_bt] = 130;
}
