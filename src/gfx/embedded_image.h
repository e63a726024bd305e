#pragma once
// Embedded images: the named texture page entries of the game data's "EMBI" chunk. The first
// whose name contains "fallbacktexture" is the fallback drawn in place of a texture that is still
// loading or failed to load. Names and entries lie in the loaded game data; the table is emptied
// when the game data goes (GR_Texture_FreeGameData).
#include <cstdint>

struct TexturePageEntry;

// The first entry whose name equals `name` (or, with `substring`, contains it); null when none.
TexturePageEntry* EmbeddedImage_Find(const char* name, bool substring);
// The fallback entry chosen after the chunks were read (Texture_SelectFallback); null when none.
TexturePageEntry* EmbeddedImage_Fallback();
int32_t EmbeddedImage_Count();
void EmbeddedImage_Clear();
