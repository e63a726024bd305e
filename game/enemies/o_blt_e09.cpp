// o_blt_e09: the bomb the bosses throw, given its facing and signed horizontal speed by its `init`.
// Its own flight and burst are not written yet: it takes them and stands where it was made.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

// init(xd, xspd): the thrower's facing and the horizontal speed (its sign is the way it goes).
RValue& mvl_Script_init_mvl_Object_o_blt_e09_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_e09_Create_0");
    c[v_image_xscale] = c.arg(0);
    c[v_xd] = c.arg(0);
    c[v_xspd] = c.arg(1);
    return c.ret();
}

}  // namespace

void mvl_Object_o_blt_e09_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_e09_Create_0);
}
