// o_eft00 and its child o_eft00a: the lead-in flash of the x characters' special shots. The flash
// plays its frames once, mirrored with the shooter, and then hands over to its shot (`obj`: 153
// for o_eft00, 158 for o_eft00a), sent off the way the flash faced.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

RValue& mvl_Script_init_mvl_Object_o_eft00_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_eft00_Create_0");
    c[v_image_xscale] = c.arg(0);
    return c.ret();
}

}  // namespace

void mvl_Object_o_eft00_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = 3;
    c[v_image_speed] = 0.5;
    c[v_obj] = 153;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_eft00_Create_0);
}

void mvl_Object_o_eft00_Other_7(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_instance_destroy);
    const Value shot = c.run(mvl_Script_create, c[v_x], c[v_y], c[v_obj]);
    c.invoke(c.at(shot)[v_init], c[v_image_xscale]);
}

void mvl_Object_o_eft00a_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_obj] = 158;
}
