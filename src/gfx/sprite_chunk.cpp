#include "gfx/sprite_chunk.h"

void Sprite_Init() {}

bool Sprite_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }

void Font_Init() {}

bool Font_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }

void Font_FindSdfShader() {}
