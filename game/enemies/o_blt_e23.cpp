// o_blt_e23: the shot that circles its owner, given the owner by its `init`: 26 px from a point 10
// px above the owner's origin, 30 degrees further each step (counter-clockwise on the screen, one
// turn in 12 steps), following the owner as it moves. It hurts for 4 without being used up, lives
// outside the view and goes after 150 steps or on the step after its owner has gone.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kLife = 150;
constexpr double kRadius = 26;
constexpr double kAboveOwner = 10;
constexpr double kTurn = 30;

// init(owner): the instance it circles.
RValue& mvl_Script_init_mvl_Object_o_blt_e23_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_e23_Create_0");
    c[v_owner] = c.arg(0);
    return c.ret();
}

}  // namespace

void mvl_Object_o_blt_e23_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_image_speed] = 0.6;
    c[v_ap] = 4;
    c[v_once] = 0;
    c[v_ang] = 0;
    c[v_alarm][0] = kLife;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_e23_Create_0);
}

void mvl_Object_o_blt_e23_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_instance_destroy);
}

void mvl_Object_o_blt_e23_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (!c.call(fn_instance_exists, c[v_owner]).truthy()) {
        c.call(fn_instance_destroy);
        return;
    }
    c[v_ang] += kTurn;
    const Code::Target owner = c.at(c[v_owner]);
    c[v_x] = owner[v_x] + c.call(fn_lengthdir_x, kRadius, c[v_ang]);
    c[v_y] = owner[v_y] - kAboveOwner + c.call(fn_lengthdir_y, kRadius, c[v_ang]);
}

void mvl_Object_o_blt_e23_Other_40(CInstance* self, CInstance* other) { Event c(self, other, __func__); }
