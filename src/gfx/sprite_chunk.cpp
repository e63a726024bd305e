// The sprite and font chunks as the data file reader hands them over.
#include "gfx/sprite_chunk.h"

#include "gfx/sprite.h"

void Sprite_Init() { Sprite_ClearTable(); }

bool Sprite_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }

void Font_Init() {}

bool Font_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }

void Font_FindSdfShader() {}
