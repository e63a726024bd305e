// o_eft05: an explosion, in front of the enemies, gone after its animation has played once.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

void mvl_Object_o_eft05_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = 5;
    c[v_image_speed] = 0.8;
}

void mvl_Object_o_eft05_Other_7(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_instance_destroy);
}
