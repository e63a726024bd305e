#pragma once
// Sprites and fonts as the game data reader needs them: the tables are reset before the chunks are
// read, "SPRT" and "FONT" are handed over, and after the walk the shader named "__qz_sdf_shader"
// becomes the shader of distance-field fonts. The owner of sprites and fonts replaces the bodies;
// until then the chunks are accepted and nothing is kept.
#include <cstdint>

#include "core/game_file_cursor.h"

// Frees every sprite; the sprite table is empty afterwards.
void Sprite_Init();
bool Sprite_LoadChunk(GameFileCursor chunk);
// Frees every font and the font tables.
void Font_Init();
bool Font_LoadChunk(GameFileCursor chunk);
// Looks up "__qz_sdf_shader" for distance-field fonts.
void Font_FindSdfShader();
