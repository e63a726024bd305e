#pragma once
// One pixel of a surface format as a script value, and one pixel of the frame texture read back.
// Formats: "surface_rgba8unorm" the 32-bit pixel (red low, alpha top) as a real; rgba4unorm the
// real colour of its nibbles (each x 255 / 15, truncated) with alpha; r8unorm and rg8unorm the
// integer pixel; r16float and r32float an array (r, 0, 0, 0); rgba16float and rgba32float an array
// (r, g, b, a), half floats widened.
#include <cstdint>

struct RValue;

// Writes the value; 1 when the format is handled, -1 otherwise (the result is then the real 0).
int32_t GR_PixelToValue(RValue& result, const uint8_t* pixel, int32_t format);
// Bytes per pixel of a surface format (0 for an unknown one).
int32_t GR_PixelBytes(int32_t format);
// Reads pixel (x, y) of the frame texture as GR_PixelToValue gives it, a real being kept to its low
// 32 bits as an unsigned number; false and the real 0 when the read fails.
bool GR_ReadPixel(int32_t x, int32_t y, RValue& value);
