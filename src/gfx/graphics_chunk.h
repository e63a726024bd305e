#pragma once
// The renderer's chunks as the game data reader hands them over: filter and effect definitions
// "FEDS", texture groups "TGIN" and embedded images "EMBI" (shaders "SHDR": gfx/shader.h). The
// texture pages of "TXTR" go to the texture table (texture_table.h). Effects and texture groups are
// not read by this build: their chunks are accepted.
#include <cstdint>
#include <vector>

#include "core/game_file_cursor.h"

bool FilterEffect_LoadChunk(GameFileCursor chunk);
bool TextureGroup_LoadChunk(GameFileCursor chunk);
// "EMBI": a 32-bit version that must be 1 (else the chunk is refused and the table stays empty),
// a count, then that many pairs of a name reference and the file offset of a texture page entry.
bool EmbeddedImage_LoadChunk(GameFileCursor chunk);
// After the last chunk: the first embedded image whose name contains "fallbacktexture" becomes
// the fallback texture.
void Texture_SelectFallback();
// Lets the texture groups pick up the texture ids of the TXTR table.
void TextureGroup_ResolveTextures(const std::vector<int32_t>& textureIds);
