// Colour words: merging colours, HSV conversions, alpha bytes.
#include "core/colour.h"

#include <algorithm>
#include <cmath>

// Converts between packed colour words, float components and byte triples, keeping no state
// between calls. Colour_ToHSV and Colour_ClampHSV return components already held to 0..255, the
// range Colour_FromHSV relies on when it picks a hue sector. Merged channels wrap instead of
// saturating: 200 and 100 at t = -1 give 300, which is stored as 44.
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

uint32_t Colour_UnitToByte(float x)
{
    // Written as a negated test so that NaN, which fails every comparison, leaves here and never
    // reaches the integer cast.
    if (!(x > 0)) return 0;
    return x >= 1.0f ? 255u : static_cast<uint32_t>(x * 255.0f);
}

ColourHSV Colour_ToHSV(uint32_t colour)
{
    const float r = static_cast<float>(Colour_GetRed(colour)) / 255.0f;
    const float g = static_cast<float>(Colour_GetGreen(colour)) / 255.0f;
    const float b = static_cast<float>(Colour_GetBlue(colour)) / 255.0f;
    const float max = std::max({r, g, b}), min = std::min({r, g, b});
    const float delta = max - min;
    float hue = 0, saturation = 0;
    // Black would divide by zero here, and a grey (delta 0) would do so in the hue step, hence the
    // two guards.
    if (max != 0) {
        saturation = delta / max;
        if (saturation != 0) {
            if (r == max) hue = (g - b) * 60.0f / delta;
            else if (g == max) hue = (b - r) * 60.0f / delta + 120.0f;
            else hue = (r - g) * 60.0f / delta + 240.0f;
            // Reds leaning to blue come out negative: magenta gives -60, which becomes 300 degrees
            // and is returned as 212.5.
            if (hue < 0) hue += 360.0f;
        }
    }
    return {std::clamp(hue * 255.0f / 360.0f, 0.0f, 255.0f), std::clamp(saturation * 255.0f, 0.0f, 255.0f),
            std::clamp(max * 255.0f, 0.0f, 255.0f)};
}

ColourHSV Colour_ClampHSV(float h, float s, float v)
{
    auto clamp = [](float x) { return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 255.0f); };
    return {clamp(h), clamp(s), clamp(v)};
}

uint32_t Colour_FromHSV(const ColourHSV& hsv)
{
    float h = hsv.h * 360.0f / 255.0f;
    // Left at 360, the sector would be 6 with f = 0; the default case would then set blue to q = v
    // and turn pure red into magenta.
    if (h == 360.0f) h = 0;
    const float s = hsv.s / 255.0f, v = hsv.v / 255.0f;
    float r = v, g = v, b = v;
    if (s != 0) {
        h /= 60.0f;
        // The whole part picks one of six 60-degree sectors and f is the position inside it. Hue
        // 85 is 120 degrees, so sector 2 with f = 0, which at full saturation is pure green.
        const int i = static_cast<int>(h);
        const float f = h - static_cast<float>(i);
        const float p = (1 - s) * v, q = (1 - f * s) * v, t = (1 - (1 - f) * s) * v;
        switch (i) {
            case 0: r = v, g = t, b = p; break;
            case 1: r = q, g = v, b = p; break;
            case 2: r = p, g = v, b = t; break;
            case 3: r = p, g = q, b = v; break;
            case 4: r = t, g = p, b = v; break;
            default: r = v, g = p, b = q; break;
        }
    }
    auto byte = [](float x) -> uint32_t {
        const float y = x * 255.0f + 0.5f;
        if (!(y >= 1.0f)) return 0;  // below 1 truncates to 0; negative and NaN too
        return y >= 255.0f ? 255u : static_cast<uint32_t>(y);
    };
    return byte(r) | byte(g) << 8 | byte(b) << 16;
}

void Colour_StoreRGBBytes(uint8_t triple[3], uint32_t r, uint32_t g, uint32_t b)
{
    triple[0] = static_cast<uint8_t>(b);
    triple[1] = static_cast<uint8_t>(g);
    triple[2] = static_cast<uint8_t>(r);
}

// Undoes Colour_StoreRGBBytes: red, stored last, returns to the low byte of the word.
uint32_t Colour_PackRGBBytes(const uint8_t triple[3]) { return triple[2] | triple[1] << 8 | triple[0] << 16; }
