// o_eft06: a piece of a broken block, thrown by its `init` (speed, direction) and falling under
// gravity until it is below the camera. The debris objects of the other blocks are its children.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"

using namespace game;

namespace {

RValue& mvl_Script_init_mvl_Object_o_eft06_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_eft06_Create_0");
    c[v_speed] = c.arg(0);
    c[v_direction] = c.arg(1);
    return c.ret();
}

}  // namespace

void mvl_Object_o_eft06_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = 3;
    c[v_gravity] = 0.3;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_eft06_Create_0);
}

void mvl_Object_o_eft06_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_y] > CameraY(c) + kViewHeight) c.call(fn_instance_destroy);
}
