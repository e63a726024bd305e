// Rows of one sprite frame. With real bounds and coordinates the row's numbers are worked out as
// plain doubles, the same numbers as the runtime's real arithmetic gives them (the comparison
// within its epsilon); any other kind takes the runtime's operators point by point. Either way
// each point is one draw_sprite call.
#include "game/scripts/draw_rows.h"

#include "game/link/entries.h"

namespace game {

void DrawRow(const Code& c, const Value& sprite, const Value& frame, const Value& first, const Value& last, const Value& x, const Value& y,
             double spacing, Along along)
{
    if (first.BothReal(last) && x.BothReal(y)) {
        const double to = last.real(), x0 = x.real(), y0 = y.real();
        for (double j = first.real(); Real_CompareWithin(j, to, Math_Epsilon, false) < 0; j += 1) {
            if (along == Along::kX) c.call(fn_draw_sprite, sprite, frame, x0 + spacing * j, y0);
            else c.call(fn_draw_sprite, sprite, frame, x0, y0 + spacing * j);
        }
        return;
    }
    for (Value j = first; j < last; j += 1) {
        if (along == Along::kX) c.call(fn_draw_sprite, sprite, frame, x + spacing * j, y);
        else c.call(fn_draw_sprite, sprite, frame, x, y + spacing * j);
    }
}

}  // namespace game
