// The "EMBI" chunk: a version that must be 1, a count, then pairs of a name reference and the file
// offset of a texture page entry; and the choice of the fallback image.
#include "gfx/embedded_image.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gfx/gpu_texture.h"
#include "gfx/graphics_chunk.h"
#include "gfx/texture_table.h"

namespace {

struct EmbeddedImages {
    struct Entry {
        const char* name;
        TexturePageEntry* page;
    };
    std::vector<Entry> entries;
    TexturePageEntry* fallback = nullptr;
    // Where the program image table comes from, the table once made and its extent in bytes (kept
    // across game data loads).
    const uint8_t* (*source)() = nullptr;
    const uint8_t* table = nullptr;
    size_t tableExtent = 0;
};
EmbeddedImages g_embedded;

int32_t TableWord(const uint8_t* at)
{
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// The program image table, made on first use with its extent (from its start to the end of its
// last image); null without a source.
const uint8_t* Table()
{
    EmbeddedImages& e = g_embedded;
    if (e.table || !e.source) return e.table;
    const uint8_t* table = e.source();
    if (!table) return nullptr;
    const int32_t count = TableWord(table);
    size_t extent = 4 + 8 * static_cast<size_t>(std::max(count, 0));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t size = TableWord(table + 4 + 8 * i), offset = TableWord(table + 8 + 8 * i);
        extent = std::max(extent, static_cast<size_t>(offset) + static_cast<size_t>(size));
    }
    e.table = table;
    e.tableExtent = extent;
    return table;
}

}  // namespace

bool EmbeddedImage_LoadChunk(GameFileCursor chunk)
{
    EmbeddedImage_Clear();
    const uint32_t version = chunk.U32();
    if (!chunk.Ok() || version != 1) return false;  // a refused chunk leaves the table empty
    const uint32_t count = chunk.U32();
    if (!chunk.Ok()) return false;
    if (uint64_t{count} * 8 > chunk.Remaining()) {
        chunk.Fail("the embedded image table of " + std::to_string(count) + " entries runs past the chunk");
        return false;
    }
    std::vector<EmbeddedImages::Entry> entries;
    for (uint32_t i = 0; i < count && chunk.Ok(); ++i) {
        const char* name = chunk.String();
        const uint32_t at = chunk.U32();
        if (!chunk.Ok()) break;
        if (at % 2 != 0) {
            chunk.Fail("embedded image " + std::to_string(i) + " has its texture page entry at an odd offset");
            break;
        }
        GameFileCursor page = chunk.AtFile(at);
        const uint8_t* bytes = page.Bytes(sizeof(TexturePageEntry));
        if (!page.Ok() || !bytes) break;
        // Page entries are used in place in the loaded (writable) game data.
        entries.push_back({name, reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(bytes))});
    }
    if (!chunk.Ok()) return false;
    g_embedded.entries = std::move(entries);
    return true;
}

void Texture_SelectFallback() { g_embedded.fallback = EmbeddedImage_Find("fallbacktexture", true); }

TexturePageEntry* EmbeddedImage_Find(const char* name, bool substring)
{
    if (!name) return nullptr;
    for (const EmbeddedImages::Entry& e : g_embedded.entries) {
        if (!e.name) continue;
        if (substring ? std::strstr(e.name, name) != nullptr : std::strcmp(e.name, name) == 0) return e.page;
    }
    return nullptr;
}

TexturePageEntry* EmbeddedImage_Fallback() { return g_embedded.fallback; }
int32_t EmbeddedImage_Count() { return static_cast<int32_t>(g_embedded.entries.size()); }

void EmbeddedImage_Clear()
{
    g_embedded.entries.clear();
    g_embedded.fallback = nullptr;
}

void EmbeddedImage_SetTable(const uint8_t* (*source)())
{
    g_embedded.source = source;
    g_embedded.table = nullptr;
    g_embedded.tableExtent = 0;
}

D3DTexture* EmbeddedImage_CreateTexture(int32_t index)
{
    const uint8_t* table = Table();
    if (!table || index < 0 || index >= TableWord(table)) return nullptr;
    const int32_t size = TableWord(table + 4 + 8 * index), offset = TableWord(table + 8 + 8 * index);
    if (size <= 0 || offset < 0) return nullptr;
    return Graphics::CreateTextureFromData(table + offset, static_cast<uint32_t>(size), nullptr, false, true);
}

bool EmbeddedImage_Contains(const void* address)
{
    const auto* p = static_cast<const uint8_t*>(address);
    const uint8_t* table = Table();
    return table && p && std::less_equal<const uint8_t*>()(table, p) && std::less<const uint8_t*>()(p, table + g_embedded.tableExtent);
}
