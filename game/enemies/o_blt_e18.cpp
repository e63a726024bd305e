// o_blt_e18: the heavy shot of the walking bosses, sent to one side by its `init`. Its own speed,
// hops and pictures are not written yet: it takes the side and its direction and stands where it
// was made.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

// init(xd): the side it goes to, and the direction that points there.
RValue& mvl_Script_init_mvl_Object_o_blt_e18_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_e18_Create_0");
    c[v_xd] = c.arg(0);
    c[v_image_xscale] = c.arg(0);
    c[v_direction] = 90 - 90 * c.arg(0);
    return c.ret();
}

}  // namespace

void mvl_Object_o_blt_e18_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_e18_Create_0);
}
