// The draw-state, shape, primitive, colour and display built-ins of the graphics family.
#include "gfx/draw_builtins.h"

#include <cmath>
#include <vector>

#include "core/clock.h"
#include "core/rvalue.h"
#include "gfx/builtin_rows.h"
#include "core/colour.h"
#include "gfx/display.h"
#include "gfx/draw_shapes.h"
#include "gfx/draw_state.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_texture.h"
#include "gfx/vertex_builder.h"
#include "gfx/view_state.h"
#include "platform/window/window.h"
#include "script/arguments.h"

namespace {

// Script built-ins for drawing state, shapes, primitives, colours and the display, written as thin
// wrappers that share one signature. A call reads its script arguments by index through the small
// readers below, hands them to the drawing or display module, and writes a number to the result
// only where there is something to return. The name table near the end ties script names to these
// wrappers and is handed out by GR_DrawBuiltinRows. Almost no state lives here: only the hook
// below, which display_reset calls once its new settings are stored, and which stays null until
// GR_SetDisplayResetRequest installs one.
GRDisplayResetRequest g_displayResetRequest = nullptr;

float F(int argc, RValue* args, int i) { return Arg_GetFloat(argc, args, i); }
// Colours are read as signed 32-bit integers and reinterpreted, so the bit pattern survives: -1
// becomes 0xFFFFFFFF. Nothing is masked here, so bits above the low 24 reach the callee unless the
// wrapper deals with them itself.
uint32_t C(int argc, RValue* args, int i) { return static_cast<uint32_t>(Arg_GetInt32(argc, args, i)); }
bool B(int argc, RValue* args, int i) { return Arg_GetBool(argc, args, i); }
// Numeric results leave as doubles, which hold any 32-bit integer exactly. That is why unsigned
// colours, even with the top bit set, come out as positive numbers.
void Real(RValue& result, double v) { RValue_FromReal(&result, v); }

// ---- draw state ----

void F_DrawSetColour(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GR_Draw_SetColour(C(argc, args, 0)); }
void F_DrawGetColour(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, GR_Draw_GetColour()); }
void F_DrawSetAlpha(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GR_Draw_SetAlpha(F(argc, args, 0)); }
// The alpha comes back from a byte, scaled to 0..1, so it moves in steps of 1/255 and a value that
// was set need not return exactly. Byte 128, for example, reads as about 0.502.
void F_DrawGetAlpha(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, GR_Draw_GetAlphaByte() / 255.0); }
void F_DrawSetCirclePrecision(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_SetCirclePrecision(Arg_GetInt32(argc, args, 0));
}
void F_DrawGetCirclePrecision(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, GR_Draw_GetCirclePrecision()); }
void F_ShaderEnableCornerId(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GR_Draw_EnableCornerIds(B(argc, args, 0)); }
// The flag set here is kept by the display and covers presenting as well as drawing the room, so
// turning it off also stops new frames from appearing.
void F_DrawEnableDrawEvent(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GR_SetDrawEventEnabled(B(argc, args, 0)); }
void F_DrawEnableSwfAA(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GR_Draw_EnableVectorAA(B(argc, args, 0)); }
void F_DrawSetSwfAALevel(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GR_Draw_SetVectorAALevel(F(argc, args, 0)); }
void F_DrawGetSwfAALevel(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, GR_Draw_GetVectorAALevel()); }
// Unlike the other setters in this group, this one writes a result: -1, whatever the argument was.
void F_DrawEnableSkeletonBlendModes(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_EnableSkeletonBlendModes(B(argc, args, 0));
    Real(result, -1);
}
// The flag is turned into 1 or 0 explicitly, since scripts receive a number here.
void F_DrawGetEnableSkeletonBlendModes(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Real(result, GR_Draw_SkeletonBlendModesEnabled() ? 1 : 0);
}

// ---- shapes ----

void F_DrawPoint(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GR_Draw_Point(F(argc, args, 0), F(argc, args, 1)); }
void F_DrawPointColour(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_PointColour(F(argc, args, 0), F(argc, args, 1), C(argc, args, 2));
}
void F_DrawLine(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_Line(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3));
}
void F_DrawLineColour(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Both end colours follow the four coordinates, the first for argument 4 and the second for
    // argument 5, in the order the script gave them.
    GR_Draw_LineColour(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), C(argc, args, 4), C(argc, args, 5));
}
void F_DrawLineWidth(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_LineWidth(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4));
}
// The width sits at argument 4, ahead of the two colours, so the colours are one place further
// along than in F_DrawLineColour.
void F_DrawLineWidthColour(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_LineWidthColour(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), C(argc, args, 5),
                            C(argc, args, 6));
}
void F_DrawRectangle(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_Rectangle(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), B(argc, args, 4));
}
// The four colours come between the coordinates and the flag, which therefore moves from argument
// 4 to argument 8. They are forwarded in script order, so the corner each one belongs to is
// settled by GR_Draw_RectangleColour.
void F_DrawRectangleColour(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_RectangleColour(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), C(argc, args, 4), C(argc, args, 5),
                            C(argc, args, 6), C(argc, args, 7), B(argc, args, 8));
}
// The corner size is fixed at 10 by 10 here; F_DrawRoundRectExt passes the script's own arguments
// 4 and 5 in the same two places.
void F_DrawRoundRect(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_RoundRect(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), 10, 10, B(argc, args, 4));
}
void F_DrawRoundRectExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The last argument is tested with > 0 instead of going through B: 0.2 counts as set, while 0,
    // negative numbers and NaN count as clear. F_DrawTriangle reads its flag the same way.
    GR_Draw_RoundRect(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5),
                      Arg_GetReal(argc, args, 6) > 0);
}
void F_DrawRoundRectColour(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_RoundRectColour(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), 10, 10, C(argc, args, 4),
                            C(argc, args, 5), B(argc, args, 6));
}
// With both corner sizes taken from the script, the colours start at argument 6 and the flag is
// argument 8, two places later than in F_DrawRoundRectColour.
void F_DrawRoundRectColourExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_RoundRectColour(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5),
                            C(argc, args, 6), C(argc, args, 7), B(argc, args, 8));
}
void F_DrawEllipse(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_Ellipse(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), B(argc, args, 4));
}
void F_DrawEllipseColour(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_EllipseColour(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), C(argc, args, 4), C(argc, args, 5),
                          B(argc, args, 6));
}
void F_DrawCircle(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_Circle(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), B(argc, args, 3));
}
void F_DrawCircleColour(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_CircleColour(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), C(argc, args, 3), C(argc, args, 4), B(argc, args, 5));
}
// Three corner points take arguments 0 to 5, and the flag follows at 6 with the same > 0 test as
// F_DrawRoundRectExt. The coloured form below reads its flag through B instead, so the two need
// not treat a fractional flag alike.
void F_DrawTriangle(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_Triangle(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5),
                     Arg_GetReal(argc, args, 6) > 0);
}
void F_DrawTriangleColour(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_TriangleColour(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5),
                           C(argc, args, 6), C(argc, args, 7), C(argc, args, 8), B(argc, args, 9));
}
void F_DrawArrow(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_Arrow(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4));
}
void F_DrawButton(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_Button(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), B(argc, args, 4));
}
void F_DrawHealthbar(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Both end colours are held in locals because each is used twice: once as itself and once in
    // the blend.
    const uint32_t minColour = C(argc, args, 6), maxColour = C(argc, args, 7);
    // The script gives two bar colours but GR_Draw_Healthbar takes three. The middle one is made
    // here as the half-way merge of the other two, and the order must stay minimum, middle,
    // maximum.
    GR_Draw_Healthbar(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), C(argc, args, 5), minColour,
                      Colour_Merge(minColour, maxColour, 0.5f), maxColour, Arg_GetInt32(argc, args, 8), B(argc, args, 9),
                      B(argc, args, 10));
}
// The top byte is forced to 0xFF, so the target is cleared fully opaque whatever the script left
// there: 0x0000FF clears to 0xFF0000FF, opaque red. A script that wants another alpha uses
// F_DrawClearAlpha.
void F_DrawClear(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GR_Draw_Clear(C(argc, args, 0) | 0xFF000000u); }
void F_DrawClearAlpha(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GR_Draw_ClearAlpha(C(argc, args, 0), F(argc, args, 1)); }

// ---- user-built primitives ----

void F_PrimitiveBegin(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GR_Draw_PrimitiveBegin(Arg_GetInt32(argc, args, 0), -1); }
void F_PrimitiveBeginTexture(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The texture argument is read with Arg_GetPtr, not as a plain integer, so the script's
    // texture handle has to come through that reader.
    GR_Draw_PrimitiveBegin(Arg_GetInt32(argc, args, 0), Arg_GetPtr(argc, args, 1));
}
void F_Vertex(RValue&, CInstance*, CInstance*, int argc, RValue* args) { GR_Draw_Vertex(F(argc, args, 0), F(argc, args, 1)); }
// Position, colour, then alpha: the alpha is a separate fraction and is not taken from the top
// byte of the colour argument.
void F_VertexColour(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_VertexColour(F(argc, args, 0), F(argc, args, 1), C(argc, args, 2), F(argc, args, 3));
}
void F_VertexTexture(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_VertexTexture(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3));
}
// Arguments 2 and 3 are the texture coordinates, which pushes colour and alpha to 4 and 5, two
// places later than in F_VertexColour.
void F_VertexTextureColour(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Draw_VertexTextureColour(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), C(argc, args, 4), F(argc, args, 5));
}
void F_PrimitiveEnd(RValue&, CInstance*, CInstance*, int, RValue*) { GR_Draw_PrimitiveEnd(); }

// ---- reading a pixel ----

void GetPixel(RValue& result, int argc, RValue* args, bool withAlpha)
{
    uint32_t pixel = 0;
    // On failure, such as no device or a point outside the target, the result is left as the
    // caller set it, so a script cannot be given a made-up colour such as black.
    if (!GR_Draw_ReadTargetPixel(F(argc, args, 0), F(argc, args, 1), &pixel)) return;
    Real(result, withAlpha ? pixel : pixel & 0xFFFFFF);
}
void F_DrawGetPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { GetPixel(result, argc, args, false); }
void F_DrawGetPixelExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { GetPixel(result, argc, args, true); }

// ---- colours ----

void F_MakeColourRGB(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(result, make_colour_rgb(Arg_GetInt32(argc, args, 0), Arg_GetInt32(argc, args, 1), Arg_GetInt32(argc, args, 2)));
}
void F_MakeColourHSV(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The three components are clamped before the conversion, so out-of-range script values never
    // reach Colour_FromHSV directly.
    Real(result, Colour_FromHSV(Colour_ClampHSV(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2))));
}
void F_ColourGetRed(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Real(result, Colour_GetRed(C(argc, args, 0))); }
void F_ColourGetGreen(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Real(result, Colour_GetGreen(C(argc, args, 0))); }
void F_ColourGetBlue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Real(result, Colour_GetBlue(C(argc, args, 0))); }
// Hue, saturation and value are not stored anywhere: each of the three getters converts the whole
// colour again and picks one component. Reading all three for one colour therefore costs three
// conversions.
void F_ColourGetHue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Real(result, Colour_ToHSV(C(argc, args, 0)).h); }
void F_ColourGetSaturation(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(result, Colour_ToHSV(C(argc, args, 0)).s);
}
void F_ColourGetValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Real(result, Colour_ToHSV(C(argc, args, 0)).v); }
void F_MergeColour(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The third argument is the blend amount between the two colours; F_DrawHealthbar uses the
    // same function with 0.5 to get the midpoint.
    Real(result, Colour_Merge(C(argc, args, 0), C(argc, args, 1), F(argc, args, 2)));
}

// ---- display ----

void F_DisplayGetWidth(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, GR_GetDisplayWidth()); }
void F_DisplayGetHeight(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, GR_GetDisplayHeight()); }
// The refresh rate of the display mode the window is on; 0 when it cannot be read (no display).
void F_DisplayGetFrequency(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, Window_GetDisplayFrequency()); }
// Stands behind every table row whose answer is fixed at 0. It ignores its arguments, so the
// setters mapped to it change nothing.
void F_Zero(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, 0); }
// Only stores the two settings and asks for a reset. They take effect when the display reset is
// carried out, so drawing that follows in the same script still uses the old surfaces and swap
// chain.
void F_DisplayReset(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Only the low byte of the level is kept, so 264 is passed on as 8. GR_D3D_SetMSAALevel then
    // decides whether the device supports it.
    GR_D3D_SetMSAALevel(Arg_GetInt32(argc, args, 0) & 0xFF);
    GR_D3D_SetVSync(B(argc, args, 1));
    // The request comes last so that both settings are in place however soon the hook acts. With
    // no hook installed the settings are still stored and wait for the next reset from elsewhere.
    if (g_displayResetRequest) g_displayResetRequest();
}
void F_DisplaySetTimingMethod(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t method = Arg_GetInt32(argc, args, 0);
    // Only 0 (sleep) and 1 (vertical-blank counting) are accepted. Anything else is silently
    // ignored and the current method stays, so the field never takes an unknown value from a
    // script.
    if (method == 0 || method == 1) g_DisplayTiming.timingMethod = method;
}
void F_DisplayGetTimingMethod(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, g_DisplayTiming.timingMethod); }
// The margin is passed on as an integer without a range check here; limits, if wanted, belong to
// Timer_SetSleepMargin.
void F_DisplaySetSleepMargin(RValue&, CInstance*, CInstance*, int argc, RValue* args) { Timer_SetSleepMargin(Arg_GetInt32(argc, args, 0)); }
void F_DisplayGetSleepMargin(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, Timer_GetSleepMargin()); }
// Eight values per monitor: the part of the rectangle on it (zeros when none) and the monitor's
// own rectangle.
void F_WindowGetVisibleRects(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::vector<MonitorRect> rects = Window_GetMonitorRects(Arg_GetReal(argc, args, 0), Arg_GetReal(argc, args, 1),
                                                                  Arg_GetReal(argc, args, 2), Arg_GetReal(argc, args, 3));
    std::vector<double> values;
    // The rectangles are laid end to end in one flat array, in the order the window module lists
    // the monitors. With two monitors the result has 16 values, and the second monitor's own
    // rectangle starts at index 12.
    for (const MonitorRect& r : rects) values.insert(values.end(), r.begin(), r.end());
    // With no monitors the count is 0 and data() may be null, so the array maker has to accept
    // that pair.
    RValue_MakeRealArray(result, static_cast<int32_t>(values.size()), values.data());
}

// Each row gives the script name, the wrapper and the argument count. For wrappers that read
// arguments, the count is the highest index they read plus one (draw_healthbar reads up to 10 and
// has 11), so change both together. Names containing "colour" appear in both spellings and share
// one wrapper; a new one needs both rows, or scripts using the other spelling will not find it.
constexpr BuiltinRow kRows[] = {
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_Zero, 0},
    {"display_reset", F_DisplayReset, 2},
    {"draw_enable_drawevent", F_DrawEnableDrawEvent, 1},
    {"display_set_windows_alternate_sync", F_Zero, 1},
    {"display_set_ui_visibility", F_Zero, 1},
    {"display_set_timing_method", F_DisplaySetTimingMethod, 1},
    {"display_get_timing_method", F_DisplayGetTimingMethod, 0},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1},
    {"display_get_sleep_margin", F_DisplayGetSleepMargin, 0},
    {"window_get_showicons", F_Zero, 0},
    {"window_get_stayontop", F_Zero, 0},
    {"window_get_sizeable", F_Zero, 0},
    {"window_get_visible_rects", F_WindowGetVisibleRects, 4},
    {"draw_getpixel", F_DrawGetPixel, 2},
    {"draw_getpixel_ext", F_DrawGetPixelExt, 2},
    {"draw_set_color", F_DrawSetColour, 1},
    {"draw_set_colour", F_DrawSetColour, 1},
    {"draw_set_alpha", F_DrawSetAlpha, 1},
    {"draw_get_color", F_DrawGetColour, 0},
    {"draw_get_colour", F_DrawGetColour, 0},
    {"draw_get_alpha", F_DrawGetAlpha, 0},
    {"make_color_rgb", F_MakeColourRGB, 3},
    {"make_colour_rgb", F_MakeColourRGB, 3},
    {"make_color_hsv", F_MakeColourHSV, 3},
    {"make_colour_hsv", F_MakeColourHSV, 3},
    {"color_get_red", F_ColourGetRed, 1},
    {"colour_get_red", F_ColourGetRed, 1},
    {"color_get_green", F_ColourGetGreen, 1},
    {"colour_get_green", F_ColourGetGreen, 1},
    {"color_get_blue", F_ColourGetBlue, 1},
    {"colour_get_blue", F_ColourGetBlue, 1},
    {"color_get_hue", F_ColourGetHue, 1},
    {"colour_get_hue", F_ColourGetHue, 1},
    {"color_get_saturation", F_ColourGetSaturation, 1},
    {"colour_get_saturation", F_ColourGetSaturation, 1},
    {"color_get_value", F_ColourGetValue, 1},
    {"colour_get_value", F_ColourGetValue, 1},
    {"merge_color", F_MergeColour, 3},
    {"merge_colour", F_MergeColour, 3},
    {"draw_clear", F_DrawClear, 1},
    {"draw_clear_alpha", F_DrawClearAlpha, 2},
    {"draw_point", F_DrawPoint, 2},
    {"draw_line", F_DrawLine, 4},
    {"draw_line_width", F_DrawLineWidth, 5},
    {"draw_rectangle", F_DrawRectangle, 5},
    {"draw_roundrect", F_DrawRoundRect, 5},
    {"draw_roundrect_ext", F_DrawRoundRectExt, 7},
    {"draw_triangle", F_DrawTriangle, 7},
    {"draw_circle", F_DrawCircle, 4},
    {"draw_ellipse", F_DrawEllipse, 5},
    {"draw_arrow", F_DrawArrow, 5},
    {"draw_button", F_DrawButton, 5},
    {"draw_healthbar", F_DrawHealthbar, 11},
    {"draw_point_color", F_DrawPointColour, 3},
    {"draw_point_colour", F_DrawPointColour, 3},
    {"draw_line_color", F_DrawLineColour, 6},
    {"draw_line_colour", F_DrawLineColour, 6},
    {"draw_line_width_color", F_DrawLineWidthColour, 7},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7},
    {"draw_rectangle_color", F_DrawRectangleColour, 9},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9},
    {"draw_roundrect_color", F_DrawRoundRectColour, 7},
    {"draw_roundrect_colour", F_DrawRoundRectColour, 7},
    {"draw_roundrect_color_ext", F_DrawRoundRectColourExt, 9},
    {"draw_roundrect_colour_ext", F_DrawRoundRectColourExt, 9},
    {"draw_triangle_color", F_DrawTriangleColour, 10},
    {"draw_triangle_colour", F_DrawTriangleColour, 10},
    {"draw_circle_color", F_DrawCircleColour, 6},
    {"draw_circle_colour", F_DrawCircleColour, 6},
    {"draw_ellipse_color", F_DrawEllipseColour, 7},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7},
    {"draw_get_circle_precision", F_DrawGetCirclePrecision, 0},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1},
    {"draw_primitive_begin", F_PrimitiveBegin, 1},
    {"draw_primitive_begin_texture", F_PrimitiveBeginTexture, 2},
    {"draw_primitive_end", F_PrimitiveEnd, 0},
    {"draw_vertex", F_Vertex, 2},
    {"draw_vertex_color", F_VertexColour, 4},
    {"draw_vertex_colour", F_VertexColour, 4},
    {"draw_vertex_texture", F_VertexTexture, 4},
    {"draw_vertex_texture_color", F_VertexTextureColour, 6},
    {"draw_vertex_texture_colour", F_VertexTextureColour, 6},
    {"shader_enable_corner_id", F_ShaderEnableCornerId, 1},
    {"draw_enable_skeleton_blendmodes", F_DrawEnableSkeletonBlendModes, 1},
    {"draw_get_enable_skeleton_blendmodes", F_DrawGetEnableSkeletonBlendModes, 0},
    {"draw_enable_swf_aa", F_DrawEnableSwfAA, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0},
};

}  // namespace

// The span points straight at the table, which has static storage, so it stays valid for the whole
// run and nothing is copied.
std::span<const BuiltinRow> GR_DrawBuiltinRows() { return kRows; }

// Packs red into the low byte, green above it and blue on top: (255, 128, 0) gives 255 + 32768 =
// 33023. The sum is done in doubles, so it cannot overflow an integer, but components are not
// clamped: a red of 300 carries into green and reads back as red 44, green 1.
double make_colour_rgb(int32_t r, int32_t g, int32_t b) { return r + g * 256.0 + b * 65536.0; }

// Replaces whatever hook was there before; passing null removes it, after which display_reset only
// stores its settings.
void GR_SetDisplayResetRequest(GRDisplayResetRequest request) { g_displayResetRequest = request; }

// Reads one pixel of render target 0 at a point given in room coordinates. Returns false, leaving
// the output untouched by the checks here, when there is no target or device, when the view is
// empty, or when the point falls outside the target.
bool GR_Draw_ReadTargetPixel(float x, float y, uint32_t* out)
{
    D3DTexture* target = Graphics::RenderTarget(0);
    if (!target || !GR_Device()) return false;
    // Room point -> target pixel through the view being drawn and the viewport.
    const GRViewArea& view = GR_ViewArea;
    const GpuViewport& port = g_GRDevice.viewport;
    // Both sizes are divisors in the mapping below, so an empty view has to be turned away first.
    if (view.width == 0 || view.height == 0) return false;
    // The offset into the view is scaled to the viewport and moved by its corner. With a view at x
    // = 100, 320 wide, and a viewport at 0, 640 wide, room x 150 lands on (150 - 100) * 640 / 320
    // = pixel 100.
    const double tx = port.x + (x - view.x) * port.width / view.width;
    const double ty = port.y + (y - view.y) * port.height / view.height;
    // The test is written as a negated "inside" so that NaN, which fails every comparison, is
    // rejected too. It must run before the casts below: they truncate toward zero, so -0.5 would
    // otherwise pass as pixel 0.
    if (!(tx >= 0 && ty >= 0 && tx < target->width && ty < target->height)) return false;
    // Drawing is batched, so vertices still queued are not in the target yet. Without this flush
    // the read would miss the latest shapes. It comes after the checks so that a rejected read
    // does not split the batch.
    VertexBuilder_Flush();
    // The coordinates are known to be non-negative here, so the cast rounds down to the pixel that
    // contains the point: 10.9 reads pixel 10.
    return Graphics::ReadTextureRegion(target, static_cast<int32_t>(tx), static_cast<int32_t>(ty), 1, 1, out);
}
