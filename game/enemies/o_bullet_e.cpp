// o_bullet_e: the parent of the enemy shots and hazards. It carries what the player's collision
// reads (`ap` the damage, 0 harmless; `once`: used up by a hit; `xd`: the side it travels to, which
// the player turns to face) and what the section clear reads (`normal`: removed then). A shot goes
// once it is wholly outside view 0; the children that must live there replace that event with an
// empty one.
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

void mvl_Object_o_bullet_e_Other_40(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_instance_destroy);
}
