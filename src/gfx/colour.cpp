// Colour words: merging colours channel by channel and packing alpha.
#include "gfx/colour.h"

#include <cmath>

uint32_t Colour_Merge(uint32_t a, uint32_t b, float t)
{
    const float s = 1.0f - t;
    uint32_t result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float ca = static_cast<float>((a >> shift) & 0xFFu);
        const float cb = static_cast<float>((b >> shift) & 0xFFu);
        const float pa = ca * s, pb = cb * t;  // each product rounded to single precision
        const float v = pa + pb;
        // Nearest, halves to even (the default rounding mode); a value no integer holds gives 0.
        const double r = std::nearbyint(static_cast<double>(v));
        const int64_t whole = std::isfinite(r) && std::fabs(r) < 9.0e18 ? static_cast<int64_t>(r) : 0;
        result |= (static_cast<uint32_t>(whole) & 0xFFu) << shift;
    }
    return result;
}
