// o_enemy04_hat: the invisible spawner of the ring-shot flyers (object 155): one at a time at its
// own place, 60 steps in view after the last one has gone. A placed instance's creation code may
// give the counter a head start.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {
constexpr double kFlyer = 155;
constexpr double kDelay = 60;
constexpr double kNoone = -4;
}  // namespace

void mvl_Object_o_enemy04_hat_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_visible] = false;
    c[v_son] = kNoone;
    c[v_time] = 0;
}

// The count stands still out of view and while the last flyer lives.
void mvl_Object_o_enemy04_hat_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (!c.run(mvl_Script_in_view).truthy() || c.call(fn_instance_exists, c[v_son]).truthy()) return;
    c[v_time] += 1;
    if (c[v_time] >= kDelay) {
        c[v_time] = 0;
        c[v_son] = c.run(mvl_Script_create, c[v_x], c[v_y], kFlyer);
    }
}
