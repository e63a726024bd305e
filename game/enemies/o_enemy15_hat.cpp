// o_enemy15_hat: the invisible spawner of the rising trios, whose counter runs every step and
// restarts at 270. A placed instance's creation code may give the counter a head start.
//
// This is its least form: the count; the release of the trio (object 136, each given its `init`)
// is not here yet.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {
constexpr double kPeriod = 270;
}

void mvl_Object_o_enemy15_hat_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_time] = 0;
}

void mvl_Object_o_enemy15_hat_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_time] += 1;
    if (c[v_time] >= kPeriod) c[v_time] = 0;
}
