// The standing hazards of the rooms, drawn behind the other enemy shots and kept outside the view:
// o_blt_e11, a beam that rises 64 px out of its foot (`ystart`), stands, sinks and rests for ever;
// o_blt_e12, a source that every 90 steps trades places with a wave three tiles wide (o_blt_e13,
// 40), harmless itself while the wave stands; o_blt_e13, a row of `image_xscale` tiles 32 px apart;
// o_blt_e16, such a row that blinks by itself, off (unseen, harmless) for 90 steps, then on for 60.
// The section clear removes the source and its wave but never the beam nor the blinking row.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/draw_rows.h"

using namespace game;

namespace {

constexpr double kBackDepth = 9;
// The beam: its rest and stand, its rise per step, its height, and the mask's growth per pixel.
constexpr double kBeamHold = 60;
constexpr double kBeamRise = 2;
constexpr double kBeamHeight = 64;
constexpr double kBeamScaleStep = kBeamRise / kBeamHeight;
constexpr double kBeamHalfWidth = 8;
constexpr double kBeamWidth = 16;
// The source and its wave.
constexpr double kSwapSteps = 90;
constexpr double kWave = 40;
constexpr double kWaveTiles = 3;
constexpr double kSourceDamage = 4;
constexpr double kTileWidth = 32;
// The blinking row.
constexpr double kRowOff = 90;
constexpr double kRowOn = 60;
constexpr double kRowDamage = 4;
constexpr double kRowSound = 39;

// The parent's Create, then what the three share.
void Hazard(const Code& c, double imageSpeed, double ap)
{
    c.call(fn_event_inherited);
    c[v_depth] = kBackDepth;
    c[v_image_speed] = imageSpeed;
    c[v_ap] = ap;
    c[v_once] = 0;
}

// A row of `image_xscale` whole tiles, unstretched: a fractional width draws one more tile, 0 or
// less none.
void DrawTiles(const Code& c)
{
    DrawRow(c, c[v_sprite_index], c[v_image_index], 0, c[v_image_xscale], c[v_x], c[v_y], kTileWidth, Along::kX);
}

// One step of a timed phase: true when it has lasted `steps`.
bool Counted(const Code& c, double steps)
{
    c[v_time] += 1;
    return c[v_time] >= steps;
}

}  // namespace

// ---- o_blt_e11 ----

void mvl_Object_o_blt_e11_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_depth] = kBackDepth;
    c[v_image_speed] = 0.4;
    c[v_image_yscale] = 0;
    c[v_ap] = 3;
    c[v_once] = 0;
    c[v_normal] = 0;
    c[v_step] = 0;
    c[v_time] = 0;
}

// Rest 60, rise 32, stand 60, sink 32: each phase is tested after its change, in the same step.
void mvl_Object_o_blt_e11_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Value step = c[v_step];
    if (step == 0) {
        if (Counted(c, kBeamHold)) c[v_step] = 1;
    } else if (step == 1) {
        c[v_y] -= kBeamRise;
        c[v_image_yscale] += kBeamScaleStep;
        if (c[v_y] <= c[v_ystart] - kBeamHeight) {
            c[v_step] = 2;
            c[v_time] = 0;
        }
    } else if (step == 2) {
        if (Counted(c, kBeamHold)) c[v_step] = 3;
    } else if (step == 3) {
        c[v_y] += kBeamRise;
        c[v_image_yscale] -= kBeamScaleStep;
        if (c[v_y] >= c[v_ystart]) {
            c[v_step] = 0;
            c[v_time] = 0;
        }
    }
}

void mvl_Object_o_blt_e11_Other_40(CInstance* self, CInstance* other) { Event c(self, other, __func__); }

// Only the strip from the beam's top down to its foot.
void mvl_Object_o_blt_e11_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_draw_sprite_part, c[v_sprite_index], c[v_image_index], 0, 0, kBeamWidth, c[v_ystart] - c[v_y], c[v_x] - kBeamHalfWidth,
           c[v_y]);
}

// ---- o_blt_e12 ----

void mvl_Object_o_blt_e12_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Hazard(c, 0.3, kSourceDamage);
    c[v_step] = 0;
    c[v_time] = 0;
    c[v_son] = 0;
}

// Hidden, the source keeps its mask but does no harm. A wave already removed (by the section
// clear) is not there to destroy, and the cycle goes on.
void mvl_Object_o_blt_e12_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (!Counted(c, kSwapSteps)) return;
    c[v_time] = 0;
    if (c[v_step] == 0) {
        c[v_step] = 1;
        c[v_visible] = false;
        c[v_ap] = 0;
        c[v_son] = c.run(mvl_Script_create, c[v_x], c[v_y], kWave);
        c.at(c[v_son])[v_image_xscale] = kWaveTiles;
    } else {
        c[v_step] = 0;
        c.call(fn_instance_destroy, c[v_son]);
        c[v_visible] = true;
        c[v_ap] = kSourceDamage;
    }
}

void mvl_Object_o_blt_e12_Other_40(CInstance* self, CInstance* other) { Event c(self, other, __func__); }

// ---- o_blt_e13 ----

void mvl_Object_o_blt_e13_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Hazard(c, 0.4, 4);
}

void mvl_Object_o_blt_e13_Other_40(CInstance* self, CInstance* other) { Event c(self, other, __func__); }

void mvl_Object_o_blt_e13_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    DrawTiles(c);
}

// ---- o_blt_e16 ----

void mvl_Object_o_blt_e16_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Hazard(c, 0.5, 0);
    c[v_visible] = false;
    c[v_time] = 0;
    c[v_normal] = 0;
}

// Off, its mask stays where it was but does no harm; the sound of switching on is heard only in view.
void mvl_Object_o_blt_e16_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_visible]) {
        if (!Counted(c, kRowOn)) return;
        c[v_time] = 0;
        c[v_visible] = false;
        c[v_ap] = 0;
        return;
    }
    if (!Counted(c, kRowOff)) return;
    c[v_time] = 0;
    c[v_visible] = true;
    c[v_ap] = kRowDamage;
    if (c.run(mvl_Script_in_view).truthy()) c.run(mvl_Script_play_sound, kRowSound, 1);
}

void mvl_Object_o_blt_e16_Other_40(CInstance* self, CInstance* other) { Event c(self, other, __func__); }

void mvl_Object_o_blt_e16_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    DrawTiles(c);
}
