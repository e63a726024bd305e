// Rows of one sprite frame. With real bounds and coordinates the row's numbers are worked out as
// plain doubles, the same numbers as the runtime's real arithmetic gives them (the comparison
// within its epsilon); any other kind takes the runtime's operators point by point. Either way
// each point is one draw_sprite call, except in a flat row, which is one stretched draw.
#include "game/scripts/draw_rows.h"

#include <cmath>
#include <cstdint>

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

namespace {

// How many of j = from, from + 1, ... (from a whole number) the row's loop takes: those below `to`
// by the runtime's comparison of reals. Being below only gets rarer as j grows, so they are the
// first n, and n is worked out from the distance and checked against its neighbours; each j is a
// whole number held exactly, as the loop's sums are. Far-off bounds take the loop itself.
int64_t PointCount(double from, double to)
{
    const auto below = [to](double j) { return Real_CompareWithin(j, to, Math_Epsilon, false) < 0; };
    if (!below(from)) return 0;
    constexpr double kExact = 1099511627776.0;  // 2^40: sums of whole numbers stay exact far beyond
    const double eps = Math_Epsilon > 0 && Math_Epsilon < 1 ? Math_Epsilon : 0;
    const double guess = std::ceil(to - eps - from);
    if (!(std::fabs(from) < kExact && guess < kExact)) {
        int64_t points = 0;
        for (double j = from; below(j); j += 1) ++points;
        return points;
    }
    double n = guess < 1 ? 1 : guess;
    while (n > 1 && !below(from + (n - 1))) n -= 1;
    while (below(from + n)) n += 1;
    return static_cast<int64_t>(n);
}

}  // namespace

// The rectangle starts where the row's leftmost point does (the first one, or the last when the
// row grows to the left: the same x the row would give that point) and is as wide as the points
// together. A row that starts part way into a point puts the points' edges off the whole pixels
// of the view, where a point's edge column may take its colour from beside the frame on the
// texture page: such a row, and bounds of another kind (with the runtime's reports), are drawn
// point by point.
void DrawFlatRow(const Code& c, double sprite, double frame, const Value& first, const Value& last, const Value& x, const Value& y,
                 double spacing, double height)
{
    if (!first.BothReal(last) || !x.BothReal(y) || first.real() != std::floor(first.real()))
        return DrawRow(c, sprite, frame, first, last, x, y, spacing, Along::kX);
    const int64_t points = PointCount(first.real(), last.real());
    if (points == 0) return;
    const double lastJ = first.real() + static_cast<double>(points - 1);
    const double left = x.real() + spacing * (spacing < 0 ? lastJ : first.real());
    c.call(fn_draw_sprite_stretched, sprite, frame, left, y, std::fabs(spacing) * static_cast<double>(points), height);
}

}  // namespace game
