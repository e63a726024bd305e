#pragma once
// Embedded images: the named texture page entries of the game data's "EMBI" chunk. The first
// whose name contains "fallbacktexture" is the fallback drawn in place of a texture that is still
// loading or failed to load. Names and entries lie in the loaded game data; the table is emptied
// when the game data goes (GR_Texture_FreeGameData).
//
// Also the program image table (program_images.h): registered once at start-up, its images become
// textures that borrow their blocks, which are never freed.
#include <cstdint>

struct D3DTexture;
struct TexturePageEntry;

// The first entry whose name equals `name` (or, with `substring`, contains it); null when none.
TexturePageEntry* EmbeddedImage_Find(const char* name, bool substring);
// The fallback entry chosen after the chunks were read (Texture_SelectFallback); null when none.
TexturePageEntry* EmbeddedImage_Fallback();
int32_t EmbeddedImage_Count();
void EmbeddedImage_Clear();

// Registers where the program image table comes from (a count, then a byte size and an offset per
// image): `source` makes it when an image is first asked for, so that a run drawing none of them
// never holds it. Null unregisters it.
void EmbeddedImage_SetTable(const uint8_t* (*source)());
// A texture of program image `index` (scaled like the game's textures); null for an index outside
// the table or without a table, or for a block that is not an image.
D3DTexture* EmbeddedImage_CreateTexture(int32_t index);
// True when the address lies inside the registered program table (made by the question if need be).
bool EmbeddedImage_Contains(const void* address);
