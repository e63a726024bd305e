#pragma once
// Background resources: images on texture pages that legacy background slots and tiles draw and
// that, in the layer format, also serve as tilesets (a grid of tiles with optional tile animation).
// The table is read from the backgrounds chunk "BGND" of the game data:
//   u32 count N, then N record offsets in index order (0: no background with that index).
// Record (words, little-endian): name (string reference), transparent, smooth, preload (non-zero =
// true), page entry (offset of the image's texture page entry, 0 none; width and height are its
// original width and height, signed 16-bit at entry offsets 16 and 18), version, then tile width,
// tile height, horizontal and vertical separator, columns, frame count, tile count, one unread
// word, the frame length (s64, microseconds), and tile count x frame count tile ids (u32). The
// tileset part is read when the version is 2 or more and the layer format is on.
#include <cstdint>
#include <vector>

class GameFileCursor;
struct TexturePageEntry;

class CBackground {
public:
    int32_t width = 0, height = 0;
    bool transparent = false, smooth = false, preload = false;
    int32_t textureId = -1;            // own texture, -1 none
    uint32_t pageEntry = 0;            // file offset of the image's texture page entry, 0 none
    int32_t pageTexture = -1;          // the texture of the page entry (entry offset 20, signed 16-bit)
    TexturePageEntry* page = nullptr;  // the entry itself, in place in the game data (null: none)
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t tileHSeparator = 0, tileVSeparator = 0;  // spacing on each side of every tile
    int32_t tileColumns = 0;
    int32_t frameCount = 0;  // animation frames per tile
    int32_t tileCount = 0;
    int64_t frameLength = 0;       // microseconds per animation frame
    std::vector<uint32_t> frames;  // tile count x frame count tile ids, tile by tile

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    // Fills the record from the data file; false when the record is bad (recorded in the image).
    bool LoadFromChunk(GameFileCursor record, bool layerMode);
};

// Empties the table (before the chunks are read, and at shutdown).
void Background_Clear();
void Background_FreeAll();
// Replaces the table with the chunk's records; false on a bad chunk (the entries read before the
// fault stay).
bool Background_Load(GameFileCursor chunk, bool layerMode);
int32_t Background_Count();
// Null when out of range or empty.
CBackground* Background_Get(int32_t index);
bool Background_Exists(int32_t index);
// "<undefined>" for a bad or empty index.
const char* Background_GetName(int32_t index);
// First index holding a background of exactly that name, -1 when none.
int32_t Background_FindByName(const char* name);

// Built-ins (world/layers/background_builtins.cpp), registered with the layer built-ins.
struct RValue;
class CInstance;
// tileset_get_info(index): a struct of the tileset's sizes, texture, counts, "frame_length_ms" and
// "frames" (a struct naming every animated tile by its decimal index, each an array of its frame
// tile ids up to the first 0; a tile whose frames are all itself is left out); undefined for an
// index without a background.
void F_TilesetGetInfo(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// tileset_get_name(index): Background_GetName.
void F_TilesetGetName(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
