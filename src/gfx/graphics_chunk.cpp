// The renderer's chunks as the data file reader hands them over, and the texture pages.
#include "gfx/graphics_chunk.h"

namespace {
std::vector<TexturePage> g_pages;
}  // namespace

bool Shader_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }

bool FilterEffect_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }

bool TextureGroup_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }

bool EmbeddedImage_LoadChunk(GameFileCursor chunk) { return chunk.Ok(); }

void Texture_SelectFallback() {}

void TextureGroup_ResolveTextures(const std::vector<int32_t>&) {}

int32_t TexturePage_Create(const uint8_t* data, uint32_t length, uint32_t flags)
{
    TexturePage page;
    page.data = data;
    page.dataLength = data ? length : 0;
    page.flags = flags;
    g_pages.push_back(page);
    return static_cast<int32_t>(g_pages.size()) - 1;
}

TexturePage* TexturePage_Get(int32_t id)
{
    return id >= 0 && static_cast<size_t>(id) < g_pages.size() ? &g_pages[static_cast<size_t>(id)] : nullptr;
}

int32_t TexturePage_Count() { return static_cast<int32_t>(g_pages.size()); }

void TexturePage_FreeAll() { g_pages.clear(); }
