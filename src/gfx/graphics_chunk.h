#pragma once
// The renderer's chunks as the game data reader hands them over: filter and effect definitions
// "FEDS" and embedded images "EMBI" (shaders "SHDR": gfx/shader.h; texture groups "TGIN":
// gfx/texture_group.h). The texture pages of "TXTR" go to the texture table (texture_table.h).
// Effects are not read by this build: their chunk is accepted.
#include <cstdint>
#include <vector>

#include "core/game_file_cursor.h"
#include "gfx/texture_group.h"

bool FilterEffect_LoadChunk(GameFileCursor chunk);
// "EMBI": a 32-bit version that must be 1 (else the chunk is refused and the table stays empty),
// a count, then that many pairs of a name reference and the file offset of a texture page entry.
bool EmbeddedImage_LoadChunk(GameFileCursor chunk);
// After the last chunk: the first embedded image whose name contains "fallbacktexture" becomes
// the fallback texture.
void Texture_SelectFallback();
