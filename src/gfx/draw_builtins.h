#pragma once
// The graphics family's rows that the renderer owns: display queries and settings, the draw colour
// and alpha, colours (RGB, HSV, channels, merging), shapes, the clear, the user-built primitive,
// getpixel and the draw switches. The family's registration (world/views/graphic_registration.cpp) takes
// them by name in its fixed order.
#include <cstdint>
#include <span>

#include "gfx/builtin_rows.h"

std::span<const BuiltinRow> GR_DrawBuiltinRows();

// The direct form compiled game code calls: r + g x 256 + b x 65536, no masking.
double make_colour_rgb(int32_t r, int32_t g, int32_t b);

// display_reset asks the frame loop for a display reset through this routine (installed at
// start-up); without one it only changes the multisampling and vsync settings.
using GRDisplayResetRequest = void (*)();
void GR_SetDisplayResetRequest(GRDisplayResetRequest request);

// The pixel of render target 0 under a room point, mapped through the current view area and the
// viewport: red in the low byte, alpha on top. False outside the target or without one.
bool GR_Draw_ReadTargetPixel(float x, float y, uint32_t* out);
