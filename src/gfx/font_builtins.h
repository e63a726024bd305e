#pragma once
// The font and text built-ins. The graphics family's registration (world/views/graphic_registration.cpp)
// takes the text draw, text state, measuring and font information rows by name in its fixed order;
// the resource family's (world/rooms/resource_builtins.cpp) takes the font table rows.
#include <cstdint>
#include <span>

#include "gfx/builtin_rows.h"

std::span<const BuiltinRow> GR_FontBuiltinRows();
std::span<const BuiltinRow> GR_FontResourceRows();

// The direct forms compiled game code calls.
void draw_set_font(int32_t font);
void draw_set_halign(int32_t halign);
