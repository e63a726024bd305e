// o_plat05: the timed block. Its placed instance's creation code gives it its timetable through
// `init`: the steps before it first comes up, the steps it stays, the steps it stays away. While
// present it is drawn, plays its appearing frames and is ground to stand on: a ground top twice the
// ground's width at its place. The block itself is never solid, so an absent block blocks nobody.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kGroundTop = 185;
constexpr double kAppearSound = 66;
constexpr double kFrameRate = 0.25;  // the appearing frames, a quarter frame a step
// The phases of `step`.
constexpr int kFirstWait = 0, kShown = 1, kGone = 2;

RValue& mvl_Script_init_mvl_Object_o_plat05_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_plat05_Create_0");
    c[v_start_tm] = c.arg(0);
    c[v_active_tm] = c.arg(1);
    c[v_wait_tm] = c.arg(2);
    return c.ret();
}

// The block comes up: a reappearance plays its frames from the first again; the ground comes with
// it, and on screen its sound.
void Appear(const Code& c)
{
    const bool again = c[v_step] == kGone;
    c[v_time] = 0;
    c[v_step] = kShown;
    c[v_visible] = true;
    if (again) c[v_image_index] = 0;
    c[v_plat] = c.run(mvl_Script_create, c[v_x], c[v_y], kGroundTop);
    c.at(c[v_plat])[v_image_xscale] = 2;
    if (c.run(mvl_Script_in_view).truthy()) c.run(mvl_Script_play_sound, kAppearSound, 1);
}

// One more step in the current phase; the new count.
Value Count(const Code& c)
{
    return c[v_time].addGet(1);
}

}  // namespace

void mvl_Object_o_plat05_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = 9;
    c[v_step] = kFirstWait;
    c[v_visible] = false;
    c[v_time] = 0;
    c[v_image_speed] = 0;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_plat05_Create_0);
}

// The counter counts before it is compared, so the block comes up in its start_tm-th step.
void mvl_Object_o_plat05_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    switch (c[v_step].i()) {
        case kFirstWait:
            if (Count(c) >= c[v_start_tm]) Appear(c);
            break;
        case kShown: {
            const Value frame = c[v_image_index];
            if (frame < c[v_image_number] - 1) c[v_image_index] = frame + kFrameRate;
            if (Count(c) >= c[v_active_tm]) {
                c[v_time] = 0;
                c[v_step] = kGone;
                c[v_visible] = false;
                c.call(fn_instance_destroy, c[v_plat]);
            }
            break;
        }
        case kGone:
            if (Count(c) >= c[v_wait_tm]) Appear(c);
            break;
    }
}
