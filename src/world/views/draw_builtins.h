#pragma once
// The draw built-ins of the graphics family that need the calling instance or the room: draw_self,
// the draw_sprite family, draw_path, sprite_get_texture, and the surface rows in the small form of
// the draw stage's surfaces (gfx/draw_surface.h). The family's registration takes the rows by name.
//
// Frame rules: draw_sprite and draw_sprite_ext read subimg as a float and take the caller's image
// index when it is within the comparison epsilon of -1; the other sprite built-ins read it as an
// int32 and take floor of the image index for -1; the direct forms below take the image index
// truncated for any negative subimg.
#include <cstdint>
#include <span>

#include "gfx/builtin_rows.h"

class CInstance;

std::span<const BuiltinRow> World_DrawBuiltinRows();

// Direct forms compiled game code calls.
void draw_self(CInstance* self);
void draw_sprite(CInstance* self, int32_t sprite, float subimg, float x, float y);
void draw_sprite_ext(CInstance* self, int32_t sprite, float subimg, float x, float y, float xscale, float yscale, float rot,
                     uint32_t colour, float alpha);
void draw_sprite_part(CInstance* self, int32_t sprite, int32_t subimg, float left, float top, float width, float height, float x, float y);
