#pragma once
// The surface built-ins (surface_*), the texture size, coordinate, preload and priority built-ins
// and texture_global_scale, registered in the graphics stage. Thin argument layers over surface.h
// and surface_pixels.h: they read their arguments, report script misuse with the fixed messages,
// call one operation and return.
struct TexturePageEntry;

void Surface_RegisterBuiltins();
// The texture coordinates of a page entry: [left, top, right, bottom] on its page, its offsets and
// the trimmed-to-untrimmed ratios. `out` is left as it is (the defaults [0, 0, 1, 1, 0, 0, 1, 1])
// for no entry or an entry whose page is missing.
void TexturePage_GetUvs(const TexturePageEntry* entry, float out[8]);
