// The renderer's chunk that this build accepts without reading: effects.
#include "gfx/graphics_chunk.h"

bool FilterEffect_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }
