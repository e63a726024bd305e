// The renderer's chunks that this build accepts without reading: shaders and effects.
#include "gfx/graphics_chunk.h"

bool Shader_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }
bool FilterEffect_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }
