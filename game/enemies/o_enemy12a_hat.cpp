// o_enemy12a_hat: the launcher of o_enemy12_hat making object 33 instead; its Step is the parent's.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {
constexpr double kEnemy = 33;
}

void mvl_Object_o_enemy12a_hat_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_obj] = kEnemy;
}
