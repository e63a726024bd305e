// The texture group table: reading "TGIN", resolving its texture lists, and the group status.
#include "gfx/texture_group.h"

#include <cstring>

#include "gfx/gpu_texture.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_table.h"

namespace {

// Keeps the single table of texture groups. Loading builds a full set of groups from the chunk and
// moves it in; resolving then turns each texture list into table ids, which lookups by texture id
// and status refreshes depend on. The loaded, fetched and failed flags are a cached summary that a
// refresh recomputes from the texture rows, and the status query reads them as they stand.
struct TextureGroupState {
    std::vector<TextureGroup> groups;
};
TextureGroupState g_groups;

// A list at a file offset (0: empty): a count and that many int32, all inside the file.
std::vector<int32_t> ReadList(const GameFileCursor& record, uint32_t offset)
{
    std::vector<int32_t> out;
    if (offset == 0) return out;
    GameFileCursor c = record.AtFile(offset);
    const uint32_t count = c.U32();
    // Dividing what remains avoids the wrap that count * 4 could have: with 10 bytes left, 2
    // entries pass and 3 are refused. It comes before reserve, so a bad count cannot ask for a
    // huge allocation.
    if (!c.Ok() || count > c.Remaining() / 4) {
        c.Fail("a texture group list runs past its chunk");
        return out;
    }
    out.reserve(count);
    for (uint32_t i = 0; i < count && c.Ok(); ++i) out.push_back(c.I32());
    return out;
}

}  // namespace

bool TextureGroup_LoadChunk(GameFileCursor chunk)
{
    // Cleared first, so a refused chunk leaves an empty table and no groups of earlier data.
    g_groups.groups.clear();
    if (chunk.I32() > 1 || !chunk.Ok()) return false;
    GameFileOffsetList list = chunk.OffsetList();
    std::vector<TextureGroup> groups(list.Count());
    for (uint32_t i = 0; i < list.Count() && chunk.Ok(); ++i) {
        if (list.Offset(i) == 0) continue;  // an empty slot: a group without pages
        GameFileCursor r = list.RecordInFile(i);
        TextureGroup& g = groups[i];
        const char* name = r.String();
        // Kept non-null because strncmp and strcmp later take the name without a check.
        g.name = name ? name : "";
        g.directory = r.String();
        g.extension = r.String();
        g.loadType = r.I32();
        uint32_t lists[4];
        for (uint32_t& l : lists) l = r.U32();
        if (!r.Ok()) return false;
        g.textures = ReadList(r, lists[0]);
        g.sprites = ReadList(r, lists[1]);
        g.fonts = ReadList(r, lists[2]);
        g.tilesets = ReadList(r, lists[3]);
        // Fetched stays false, so such a group reports status 2 until a refresh finds its pages
        // resident.
        g.loaded = g.loadType == 0;
    }
    if (!chunk.Ok()) return false;
    g_groups.groups = std::move(groups);
    return true;
}

// Works in place, so it must run once per load: a second pass would map table ids as if they were
// file numbers. With textureIds {5, 9}, the list {1, 4} becomes {9, 4}. A texture listed by two
// groups ends with the later one in its row.
void TextureGroup_ResolveTextures(const std::vector<int32_t>& textureIds)
{
    for (int32_t index = 0; index < TextureGroup_Count(); ++index) {
        TextureGroup& g = g_groups.groups[static_cast<size_t>(index)];
        const bool internal = std::strncmp(g.name, "__QZ__", 6) == 0;
        for (int32_t& t : g.textures) {
            if (t >= 0 && static_cast<size_t>(t) < textureIds.size()) t = textureIds[static_cast<size_t>(t)];
            if (TextureEntry* row = GR_Texture_Find(t)) {
                row->textureGroup = index;
                row->internalGroup = internal;
            }
        }
    }
}

int32_t TextureGroup_Count() { return static_cast<int32_t>(g_groups.groups.size()); }

TextureGroup* TextureGroup_Get(int32_t index)
{
    return index >= 0 && index < TextureGroup_Count() ? &g_groups.groups[static_cast<size_t>(index)] : nullptr;
}

TextureGroup* TextureGroup_FindByName(const char* name, int32_t* index)
{
    for (int32_t i = 0; name && i < TextureGroup_Count(); ++i)
        if (std::strcmp(g_groups.groups[static_cast<size_t>(i)].name, name) == 0) {
            if (index) *index = i;
            return &g_groups.groups[static_cast<size_t>(i)];
        }
    return nullptr;
}

int32_t TextureGroup_FindByTexture(int32_t textureId)
{
    for (int32_t i = 0; i < TextureGroup_Count(); ++i)
        for (int32_t t : g_groups.groups[static_cast<size_t>(i)].textures)
            if (t == textureId) return i;
    return -1;
}

// An empty list ends as loaded and fetched. The walk stops at the first page without a texture of
// its own, so failed covers the rows up to and including that one.
void TextureGroup_RefreshStatus(int32_t index)
{
    TextureGroup* g = TextureGroup_Get(index);
    if (!g) return;
    g->loaded = g->fetched = true;
    g->failed = false;
    for (int32_t t : g->textures) {
        const TextureEntry* row = GR_Texture_Find(t);
        // Tested before the early return, because a page whose file failed may have no texture
        // either.
        if (row && row->loadError != 0) g->failed = true;
        if (!row || !row->texture || row->borrowed) {
            g->loaded = g->fetched = false;
            return;
        }
        g->fetched = g->fetched && row->texture->IsResident();
    }
}

int32_t TextureGroup_GetStatus(int32_t index)
{
    const TextureGroup* g = TextureGroup_Get(index);
    if (!g) return -1;
    if (g->fetched) return 3;
    if (g_pTextureLoadManager && g_pTextureLoadManager->FindGroupRequest(index, false) >= 0) return g->loaded ? 2 : 1;
    return g->loaded ? 2 : 0;
}

void TextureGroup_Clear() { g_groups.groups.clear(); }
