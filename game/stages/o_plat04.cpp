// o_plat04: the track platform, which glides 1 pixel a step between its own x and the x `tx` that
// its placed instance's creation code gives it, carrying the player. Over a track marker (140) it
// hands over to its crossing form o_plat04a (133), which moves on without carrying anyone, shows
// its look over the marker and gives the platform back, at its own x, 5 steps past the marker.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/stages/platforms.h"

using namespace game;
using namespace game::stage;

namespace {

constexpr double kMarker = 140;
constexpr double kCrossing = 133;
constexpr double kMarkerBelow = 8;  // the marker is looked for this far below the origin
constexpr double kPast = 5;         // steps of the crossing form on each side of its frame change

// The marker under the next position, by bounding box.
bool MarkerAhead(const Code& c)
{
    return c.call(fn_collision_point, c[v_x] + c[v_xspd], c[v_y] + kMarkerBelow, kMarker, false, true).truthy();
}

// init(own, xspd): the platform it stands in for, and that platform's speed.
RValue& mvl_Script_init_mvl_Object_o_plat04a_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_plat04a_Create_0");
    c[v_own] = c.arg(0);
    c[v_xspd] = c.arg(1);
    return c.ret();
}

}  // namespace

void mvl_Object_o_plat04_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_alarm][0] = 1;
    c[v_step] = 0;
}

// The track, one step after creation when the creation code has given tx: from the smaller to the
// larger of x and tx, first toward tx.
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

// It turns before it moves, so a whole-number track ends exactly at both ends. Onto a marker the
// crossing form takes over and the platform sleeps until it is given back.
void mvl_Object_o_plat04_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_step] == 0) return;
    if ((c[v_xspd] < 0 && c[v_x] <= c[v_min_x]) || (c[v_xspd] > 0 && c[v_x] >= c[v_max_x])) c[v_xspd] = -c[v_xspd].get();
    if (MarkerAhead(c)) {
        c[v_x] += c[v_xspd];
        const Value crossing = c.run(mvl_Script_create, c[v_x], c[v_y], kCrossing);
        c.invoke(c.at(crossing)[v_init], c[v_id], c[v_xspd]);
        c.call(fn_instance_deactivate_object, c[v_id]);
        return;
    }
    c[v_x] += c[v_xspd];
    CarryPlayer(c, false);
}

void mvl_Object_o_plat04a_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = 9;
    c[v_image_speed] = 0;
    c[v_alarm][0] = kPast;
    c[v_step] = 0;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_plat04a_Create_0);
}

// Over the marker: frame 1 once it has been there 5 steps. Past it: frame 0 for 5 steps, then the
// platform back at this x.
void mvl_Object_o_plat04a_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_step] == 0) {
        c[v_image_index] = 1;
        return;
    }
    c.call(fn_instance_activate_object, c[v_own]);
    c.at(c[v_own])[v_x] = c[v_x];
    c.call(fn_instance_destroy);
}

// It does not turn at the track's ends and carries nobody.
void mvl_Object_o_plat04a_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_step] == 0 && !MarkerAhead(c)) {
        c[v_alarm][0] = kPast;
        c[v_image_index] = 0;
        c[v_step] = 1;
    }
    c[v_x] += c[v_xspd];
}
