// o_enemy12_hat: the invisible launcher of the rising shells (`obj`, object 143): one at a time at
// its own place, 180 steps after the last one has gone, on screen or not. A placed instance's
// creation code may give the counter a head start.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {
constexpr double kShell = 143;
constexpr double kDelay = 180;
constexpr double kNoone = -4;
}  // namespace

void mvl_Object_o_enemy12_hat_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_visible] = false;
    c[v_son] = kNoone;
    c[v_time] = 0;
    c[v_obj] = kShell;
}

// The count stands still while the last shell lives.
void mvl_Object_o_enemy12_hat_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c.call(fn_instance_exists, c[v_son]).truthy()) return;
    c[v_time] += 1;
    if (c[v_time] >= kDelay) {
        c[v_time] = 0;
        c[v_son] = c.run(mvl_Script_create, c[v_x], c[v_y], c[v_obj]);
    }
}
