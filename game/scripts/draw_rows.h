#pragma once
// Rows of one sprite frame drawn at even steps: the points of the health bars, the slices of a
// gate, the segments of a wall, the tiles of a hazard.
#include "game/code/code.h"

namespace game {

enum class Along { kX, kY };

// Frame `frame` of `sprite` once for each j from `first` while j < last, j growing by 1, at
// (x + spacing * j, y) along x or (x, y + spacing * j) along y, one draw_sprite call each. Nothing
// in the row runs game code, so the caller reads the bounds once.
void DrawRow(const Code& c, const Value& sprite, const Value& frame, const Value& first, const Value& last, const Value& x, const Value& y,
             double spacing, Along along);

// The same row along x for a frame of one flat colour, `|spacing|` pixels wide and `height` high
// with its origin at its top-left corner: each point covers the pixels up to its neighbour's, so
// together they cover one rectangle, and one draw_sprite_stretched over that rectangle draws the
// same pixels as the row's draw_sprite calls. A negative spacing grows the row to the left. For
// rows whose x is the camera's plus whole pixels (the bars'), as the same pixels hold only there.
void DrawFlatRow(const Code& c, double sprite, double frame, const Value& first, const Value& last, const Value& x, const Value& y,
                 double spacing, double height);

}  // namespace game
