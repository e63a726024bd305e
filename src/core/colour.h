#pragma once
// Colour words. A 24-bit colour holds red in bits 0-7, green in 8-15 and blue in 16-23 (so
// make_colour_rgb(r, g, b) = r + g * 256 + b * 65536); a colour word adds the alpha, 0 transparent
// to 255 opaque, in bits 24-31. HSV values are floats on a 0..255 scale for all three components
// (hue 0..255 stands for 0..360 degrees).
#include <cstdint>

// Mixes a and b channel by channel as a * (1 - t) + b * t in single precision, each channel rounded
// to the nearest integer (halves to even) and kept to its low 8 bits; t is not clamped, so outside
// 0..1 the channels extrapolate and wrap. The alpha bytes are dropped: the result's top byte is 0.
uint32_t Colour_Merge(uint32_t a, uint32_t b, float t);
// The colour with the low 8 bits of alpha as its top byte.
inline uint32_t Colour_MakeARGB(uint32_t colour, uint32_t alpha) { return (colour & 0xFFFFFFu) | (alpha << 24); }
// Bytes: (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16.
inline uint32_t Colour_MakeRGB(uint32_t r, uint32_t g, uint32_t b) { return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16; }
inline uint32_t Colour_GetRed(uint32_t c) { return c & 0xFF; }
inline uint32_t Colour_GetGreen(uint32_t c) { return (c >> 8) & 0xFF; }
inline uint32_t Colour_GetBlue(uint32_t c) { return (c >> 16) & 0xFF; }
// x clamped to 0..1, times 255, truncated (NaN gives 0).
uint32_t Colour_UnitToByte(float x);

struct ColourHSV {
    float h = 0, s = 0, v = 0;
};
// Hue, saturation and value of a colour's red, green and blue bytes; grey has hue and saturation 0.
ColourHSV Colour_ToHSV(uint32_t colour);
// Each component clamped to 0..255 (NaN counts as 0).
ColourHSV Colour_ClampHSV(float h, float s, float v);
// The colour of components on the 0..255 scale; a hue of 255 (360 degrees) is red again.
uint32_t Colour_FromHSV(const ColourHSV& hsv);

// An RGB byte triple stored blue, green, red in memory order (particle colours).
void Colour_StoreRGBBytes(uint8_t triple[3], uint32_t r, uint32_t g, uint32_t b);
uint32_t Colour_PackRGBBytes(const uint8_t triple[3]);
