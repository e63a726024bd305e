// The renderer's chunks that this build accepts without reading: effects and texture groups.
#include "gfx/graphics_chunk.h"

bool FilterEffect_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }
bool TextureGroup_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }
void TextureGroup_ResolveTextures(const std::vector<int32_t>&) {}
