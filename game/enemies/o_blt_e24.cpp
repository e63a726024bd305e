// o_blt_e24: the wall of the stage-8 chase, a band of `image_xscale` segments 16 px apart (40 from
// the controller's Create) that hurts for 30 on contact and is never used up. The stage controller
// moves it; it only draws itself: its body segments on frame 2 and, at its right end, its front
// on frames 0 and 1 in turn every 8 steps of the game clock. It lives outside the view, where it
// is made.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/draw_rows.h"

using namespace game;

namespace {
constexpr double kSegment = 16;
constexpr double kBodyFrame = 2;
}  // namespace

void mvl_Object_o_blt_e24_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_ap] = 30;
    c[v_depth] = 10;
    c[v_image_speed] = 0;
    c[v_once] = 0;
    c[v_image_xscale] = 40;
}

void mvl_Object_o_blt_e24_Other_40(CInstance* self, CInstance* other) { Event c(self, other, __func__); }

// Each segment unstretched: the front first, then the body from the left end.
void mvl_Object_o_blt_e24_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    // Drawing changes none of its variables: they are read once.
    const Value sprite = c[v_sprite_index], x = c[v_x], y = c[v_y], body = c[v_image_xscale] - 1;
    c.call(fn_draw_sprite, sprite, c.run(mvl_Script_num_time, 16, 8), x + body * kSegment, y);
    DrawRow(c, sprite, kBodyFrame, 0, body, x, y, kSegment, Along::kX);
}
