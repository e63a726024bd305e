// o_hitbox_p: the melee hitbox an attacking character opens in front of itself. The owner places
// it, keeps it attached and closes it; enemies take its `ap` as damage and never remove it.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

void mvl_Object_o_hitbox_p_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = 6;
}
