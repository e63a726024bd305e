#pragma once
// The renderer's chunks as the game data reader hands them over: filter and effect definitions
// "FEDS" and embedded images "EMBI" (shaders "SHDR": gfx/shader.h; texture groups "TGIN":
// gfx/texture_group.h). The texture pages of "TXTR" go to the texture table (texture_table.h).
#include <cstdint>
#include <vector>

#include "core/game_file_cursor.h"
#include "gfx/texture_group.h"

// "FEDS": a word not read, a count N, N entry offsets; an entry is the string references of the
// effect's key and of its descriptor text (JSON), parsed into the descriptor map
// (effect_descriptor.h); a later entry of the same key replaces an earlier one. False (with the
// cursor's failure) for a table or entry past the chunk.
bool FilterEffect_LoadChunk(GameFileCursor chunk);
// "EMBI": a 32-bit version that must be 1 (else the chunk is refused and the table stays empty),
// a count, then that many pairs of a name reference and the file offset of a texture page entry.
bool EmbeddedImage_LoadChunk(GameFileCursor chunk);
// After the last chunk: the first embedded image whose name contains "fallbacktexture" becomes
// the fallback texture.
void Texture_SelectFallback();
