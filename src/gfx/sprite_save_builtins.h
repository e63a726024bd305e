#pragma once
// sprite_save (sprite, frame, file name) and sprite_save_strip (sprite, file name): a bitmap
// sprite's frame, or all its frames side by side, read back from the texture pages and written as
// a PNG of the sprite's size into the save area. Vector sprites are reported; a frame without
// image data writes a debug line and no file. Their rows join the resource family.
#include <span>

#include "script/builtins.h"

std::span<const BuiltinRow> GR_SpriteSaveBuiltinRows();
