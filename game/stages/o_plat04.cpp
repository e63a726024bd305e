// o_plat04: the track platform, which runs between its own x and the x `tx` that its placed
// instance's creation code gives it.
//
// This is its least form: the track is set up one step after creation, once the creation code has
// run; the platform does not move or carry anyone yet.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

void mvl_Object_o_plat04_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_alarm][0] = 1;
    c[v_step] = 0;
}

// The track: from the smaller to the larger of x and tx, first toward tx at 1 pixel a step.
void mvl_Object_o_plat04_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_step] = 1;
    if (c[v_tx] < c[v_x]) {
        c[v_min_x] = c[v_tx];
        c[v_max_x] = c[v_x];
        c[v_xspd] = -1;
    } else {
        c[v_min_x] = c[v_x];
        c[v_max_x] = c[v_tx];
        c[v_xspd] = 1;
    }
}
