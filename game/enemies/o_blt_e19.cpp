// o_blt_e19: one of the nineteen blocks of the block boss (object 26). Created at its place in the
// boss's formation (xstart, its target when it flies left), it waits 8 px beyond the right edge of
// the view showing its own piece. `move(side)` opens it into its flying form (sprite 66: frames 5
// and 4, then the flight loop 0 to 3, 4 steps a frame), flies it at 4 px per step, leftward to its
// place for side 1 or rightward to the mirror of it (`ox`) for side -1, and on arrival tells the
// boss (`ok`) and closes it (frames 4, 5) back into its piece. It stops where the step crossed the
// target, up to 3 px past it. It hurts on contact, stays after a hit and lives outside the view.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"

using namespace game;

namespace {

constexpr double kBoss = 26;
constexpr double kFlying = 66;
constexpr double kFlySpeed = 4;
constexpr double kFrameSteps = 4;
// The flying form's frames: the flight loop 0 to 3, the transition frames 4 and 5.
constexpr double kLoopFrames = 4;
constexpr double kOpen = 5;
constexpr double kHalfOpen = 4;
// Its step: waiting or turning, flying, landing.
constexpr double kStill = 0, kFlight = 1, kLanding = 2;
// Where it waits: this far beyond the left edge of the view.
constexpr double kWaitOffset = kViewWidth + 8;

// init(sprite, cx): its piece, and its mirrored place about the line x = cx.
RValue& mvl_Script_init_mvl_Object_o_blt_e19_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_e19_Create_0");
    c[v_spr] = c.arg(0);
    c[v_ox] = c[v_xstart] + (c.arg(1) - c[v_xstart]) * 2;
    c[v_sprite_index] = c.arg(0);
    return c.ret();
}

// move(side): the take-off starts again from frame 5, also in mid-flight.
RValue& mvl_Script_move_mvl_Object_o_blt_e19_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_move_mvl_Object_o_blt_e19_Create_0");
    c[v_step] = kStill;
    c[v_image_index] = kOpen;
    c[v_sprite_index] = kFlying;
    c[v_alarm][0] = kFrameSteps;
    c[v_image_xscale] = c.arg(0);
    return c.ret();
}

}  // namespace

void mvl_Object_o_blt_e19_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_depth] = 15;
    c[v_image_speed] = 0;
    c[v_once] = 0;
    c[v_ap] = 6;
    c[v_step] = kStill;
    c[v_x] = CameraX(c) + kWaitOffset;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_e19_Create_0);
    c[v_move] = c.method(mvl_Script_move_mvl_Object_o_blt_e19_Create_0);
}

// The flying form's frames; a block showing its piece never animates.
void mvl_Object_o_blt_e19_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_sprite_index] != kFlying) return;
    const Value step = c[v_step];
    const Value frame = c[v_image_index];
    if (step == kStill) {
        if (frame == kOpen) {
            c[v_image_index] = kHalfOpen;
        } else {
            c[v_step] = kFlight;
            c[v_image_index] = 0;
        }
    } else if (step == kFlight) {
        c[v_image_index] = (frame + 1) % kLoopFrames;
    } else if (frame == kHalfOpen) {
        c[v_image_index] = kOpen;
    } else {
        c[v_step] = kStill;
        c[v_image_index] = 0;
        c[v_sprite_index] = c[v_spr];
        return;
    }
    c[v_alarm][0] = kFrameSteps;
}

// The flight, and the arrival told to the boss (none left: nobody to tell).
void mvl_Object_o_blt_e19_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_step] != kFlight) return;
    c[v_x] -= c[v_image_xscale] * kFlySpeed;
    const Value side = c[v_image_xscale];
    if (!((side > 0 && c[v_x] <= c[v_xstart]) || (side < 0 && c[v_x] >= c[v_ox]))) return;
    c[v_step] = kLanding;
    c[v_image_index] = kHalfOpen;
    c[v_alarm][0] = kFrameSteps;
    if (c.call(fn_instance_exists, kBoss).truthy()) c.invoke(c.at(kBoss)[v_ok]);
}

// It waits beyond the view's edge: leaving the view does not remove it.
void mvl_Object_o_blt_e19_Other_40(CInstance* self, CInstance* other) { Event c(self, other, __func__); }
