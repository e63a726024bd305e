// Background resources: images on texture pages, also tilesets in the layer format.
#include "world/layers/background.h"

#include <cstring>
#include <memory>
#include <string>

#include "core/game_file_cursor.h"
#include "world/rooms/world_state.h"

// Fills the background table in g_World.backgrounds from a chunk and answers lookups in it by
// index and by name. Background_Load walks the chunk's offset list, has LoadFromChunk parse a
// record and then moves the result into the slot of the same position, so an index is a place in
// that list. A slot with a null background counts as missing for the lookups. The table owns the
// backgrounds, so a pointer from Background_Get dies with the next load or clear.
bool CBackground::LoadFromChunk(GameFileCursor record, bool layerMode)
{
    *this = CBackground();
    record.Skip(4);  // the name, read by the table
    transparent = record.Bool32();
    smooth = record.Bool32();
    preload = record.Bool32();
    pageEntry = record.U32();
    const int32_t version = record.I32();
    if (pageEntry != 0) {
        GameFileCursor page = record.AtFile(pageEntry);
        // An entry at an odd offset is not used in place (its fields would be misaligned).
        if (pageEntry % 2 == 0)
            if (const uint8_t* bytes = page.Bytes(22)) this->page = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(bytes));
        // Bytes may have moved this cursor, so it seeks by file offset again; width, height and
        // texture then lie side by side at 16, 18 and 20.
        page.Seek(pageEntry + 16);
        width = page.I16();
        height = page.I16();
        pageTexture = page.I16();
    }
    if (!layerMode || version < 2) return record.Ok();
    tileWidth = record.I32();
    tileHeight = record.I32();
    tileHSeparator = record.I32();
    tileVSeparator = record.I32();
    tileColumns = record.I32();
    // Kept so that a bad count is reported at its own place and not where reading stopped.
    const uint32_t countAt = record.Pos();
    frameCount = record.I32();
    tileCount = record.I32();
    record.Skip(4);
    frameLength = record.I64();
    if (!record.Ok()) return false;
    // Must come before the casts below, which would turn -1 into 4294967295.
    if (frameCount < 0 || tileCount < 0) {
        record.FailAt(countAt, "tileset of " + std::to_string(tileCount) + " tiles of " + std::to_string(frameCount) + " frames");
        return false;
    }
    // Widened before multiplying: 65536 frames of 65536 tiles would wrap to 0 in 32 bits and pass
    // for an empty list.
    const uint64_t words = uint64_t(uint32_t(frameCount)) * uint32_t(tileCount);
    if (words == 0) return true;
    // Taking the bytes before the resize means that a refused read returns without allocating room
    // for the claimed count.
    const uint8_t* bytes = record.Bytes(words * 4);
    if (!bytes) return false;
    frames.resize(words);
    std::memcpy(frames.data(), bytes, words * 4);  // the data file is little-endian, as we are
    return true;
}

void Background_Clear() { g_World.backgrounds.entries.clear(); }
void Background_FreeAll() { g_World.backgrounds.entries.clear(); }

bool Background_Load(GameFileCursor chunk, bool layerMode)
{
    BackgroundsState& table = g_World.backgrounds;
    Background_Clear();
    const GameFileOffsetList list = chunk.OffsetList();
    table.entries.resize(list.Count());
    for (uint32_t i = 0; i < list.Count() && chunk.Ok(); ++i) {
        // The slot stays as resize made it, so later indices keep their numbers.
        if (list.Offset(i) == 0) continue;
        GameFileCursor record = list.Record(i);
        auto background = std::make_unique<CBackground>();
        const char* name = record.String();
        // LoadFromChunk gets a fresh cursor because it skips the name itself; the one above has
        // already read past it.
        if (!background->LoadFromChunk(list.Record(i), layerMode)) break;
        table.entries[i].name = name ? name : "";
        table.entries[i].background = std::move(background);
    }
    return chunk.Ok();
}

int32_t Background_Count() { return static_cast<int32_t>(g_World.backgrounds.entries.size()); }

CBackground* Background_Get(int32_t index)
{
    return index >= 0 && index < Background_Count() ? g_World.backgrounds.entries[static_cast<size_t>(index)].background.get() : nullptr;
}

bool Background_Exists(int32_t index) { return Background_Get(index) != nullptr; }

const char* Background_GetName(int32_t index)
{
    return Background_Exists(index) ? g_World.backgrounds.entries[static_cast<size_t>(index)].name.c_str() : "<undefined>";
}

int32_t Background_FindByName(const char* name)
{
    BackgroundsState& table = g_World.backgrounds;
    // A null name ends the loop before its first pass, giving -1.
    for (size_t i = 0; name && i < table.entries.size(); ++i)
        if (table.entries[i].background && table.entries[i].name == name) return static_cast<int32_t>(i);
    return -1;
}
