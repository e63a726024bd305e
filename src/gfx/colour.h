#pragma once
// Colour words. A 24-bit colour holds red in bits 0-7, green in 8-15 and blue in 16-23 (so
// make_colour_rgb(r, g, b) = r + g * 256 + b * 65536); a colour word adds the alpha, 0 transparent
// to 255 opaque, in bits 24-31.
#include <cstdint>

// Mixes a and b channel by channel as a * (1 - t) + b * t in single precision, each channel rounded
// to the nearest integer (halves to even) and kept to its low 8 bits; t is not clamped, so outside
// 0..1 the channels extrapolate and wrap. The alpha bytes are dropped: the result's top byte is 0.
uint32_t Colour_Merge(uint32_t a, uint32_t b, float t);
// The colour with the low 8 bits of alpha as its top byte.
inline uint32_t Colour_MakeARGB(uint32_t colour, uint32_t alpha) { return (colour & 0xFFFFFFu) | (alpha << 24); }
