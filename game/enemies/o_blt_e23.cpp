// o_blt_e23: the shot that circles its owner, given the owner by its `init`. Its own circling is
// not written yet: it takes the owner and stands where it was made.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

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
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_e23_Create_0);
}
