// o_enemy: the parent of the enemies and bosses. A placed enemy sleeps (invisible, shots pass it)
// until it comes into view.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

void mvl_Object_o_enemy_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_xspd] = 0;
    c[v_xspd_ex] = 0;
    c[v_xspd_rate] = 1;
    c[v_yspd] = 0;
    c[v_miss] = 1;
    c[v_visible] = false;
    c[v_met] = 0;
    c[v_in] = 0;
    c[v_it] = -1;
    c[v_grav] = 0.2;
}
