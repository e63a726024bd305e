// o_eft03: a spark of a boss's or a character's death, flying straight on (its creator sets the
// direction) until it leaves the view.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

void mvl_Object_o_eft03_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_image_speed] = 0.8;
    c[v_speed] = 4;
}

void mvl_Object_o_eft03_Other_40(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_instance_destroy);
}
