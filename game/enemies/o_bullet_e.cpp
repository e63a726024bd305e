// o_bullet_e: the parent of the enemy shots.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

void mvl_Object_o_bullet_e_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = 3;
    c[v_ap] = 1;
    c[v_once] = 1;
    c[v_xd] = 0;
    c[v_normal] = 1;
}
