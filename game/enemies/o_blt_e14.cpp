// The track-following balls of the stage rooms. o_blt_e14_hat, an invisible emitter placed in the
// room, sends a ball along its own angle every 20 steps, in view or not. The ball (o_blt_e14, 157)
// rolls 8 px a step, drawn turned to its way, and takes the angle of a marker (o_blt_e14_dir, 121)
// only when its origin lands exactly on the marker's, so a track's markers lie a whole number of
// 8-px steps apart. It hurts for 4 without being used up, lives outside the view and goes once it
// has dropped 8 px below the room.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kBall = 157;
constexpr double kMarker = 121;
constexpr double kEmitPeriod = 20;
constexpr double kBelowRoom = 8;

// init(dir): the way it rolls, and the turn of its sprite.
RValue& mvl_Script_init_mvl_Object_o_blt_e14_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_e14_Create_0");
    c[v_image_angle] = c.arg(0);
    c[v_direction] = c.arg(0);
    return c.ret();
}

}  // namespace

// ---- o_blt_e14 ----

void mvl_Object_o_blt_e14_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_depth] = 11;
    c[v_image_speed] = 0.3;
    c[v_ap] = 4;
    c[v_once] = 0;
    c[v_speed] = 8;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_e14_Create_0);
}

void mvl_Object_o_blt_e14_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Value d = c.call(fn_instance_position, c[v_x], c[v_y], kMarker);
    if (d.truthy()) {
        const Code::Target marker = c.at(d);
        if (marker[v_x] == c[v_x] && marker[v_y] == c[v_y]) c.invoke(c[v_init], marker[v_image_angle]);
    }
    if (c[v_y] > global(v_room_height) + kBelowRoom) c.call(fn_instance_destroy);
}

void mvl_Object_o_blt_e14_Other_40(CInstance* self, CInstance* other) { Event c(self, other, __func__); }

// ---- o_blt_e14_dir ----

void mvl_Object_o_blt_e14_dir_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_visible] = false;
}

// ---- o_blt_e14_hat ----

void mvl_Object_o_blt_e14_hat_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_visible] = false;
    c[v_alarm][0] = kEmitPeriod;
}

void mvl_Object_o_blt_e14_hat_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_alarm][0] = kEmitPeriod;
    const Value ball = c.run(mvl_Script_create, c[v_x], c[v_y], kBall);
    c.invoke(c.at(ball)[v_init], c[v_image_angle]);
}
