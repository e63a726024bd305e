#pragma once
// screen_save and screen_save_part: PNG files of the frame texture's current content (the
// application surface's rectangle of the window, or a rectangle in window coordinates cut to the
// window), alpha made opaque, written into the save area. Their rows join the graphics family.
#include <span>

#include "script/builtins.h"

std::span<const BuiltinRow> World_ScreenSaveBuiltinRows();
