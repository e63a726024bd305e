// The tilemap built-ins (layer_tilemap_*, tilemap_*) and the tile-word built-ins (tile_*).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "script/error.h"
#include "world/layers/background.h"
#include "world/layers/layer_builtins.h"
#include "world/layers/layer_builtins_internal.h"

using namespace layersys;

namespace {

// Script calls arrive here with an argument array, and each built-in writes a default result
// first, so that an early return still leaves the script a defined value. The tilemap calls then
// check the argument count, look up the element in the target room and read or change its fields
// or its row-major cell array. The pixel calls share one path that turns a room point into a cell,
// using the tileset's tile size. The tile-word calls touch no map: they take a word, test or
// change bits and return the outcome. Tile index checks combine the map's own mask with the global
// mask.
void Console(const char* name, const char* what) { OutputConsole->Output("%s() - %s\n", name, what); }

// Clears whatever the result already holds before writing the boolean, so it can be called again
// on the same result: the setters write false first and true only once the cell is stored.
void Bool(RValue& result, bool on)
{
    RValue_Destroy(&result);
    RValue_FromBool(&result, on);
}

// A flag argument counts as set above 0.5.
bool FlagArg(int argc, const RValue* args, int i) { return Arg_GetFloat(argc, args, i) > 0.5f; }

// The tilemap of argument 0, after the preset and the count check; a missing tilemap writes the
// console line when asked.
CLayerTilemapElement* Tilemap(RValue& result, int argc, RValue* args, double preset, int count, const char* name, bool sayMissing)
{
    Layer_Preset(result, preset);
    if (!Layer_CountIs(argc, count, name)) return nullptr;
    auto* t = Layer_ElementArg<CLayerTilemapElement>(Layer_TargetRoom(), argc, args, 0, LAYER_ELEMENT_TILEMAP);
    if (!t && sayMissing) Console(name, "couldn't find specified tilemap");
    return t;
}

// The cell of a room point: false outside the map.
struct Cell {
    int32_t column = -1, row = -1;
};
bool CellAt(const CLayerTilemapElement& t, const CBackground& tileset, float px, float py, Cell* out)
{
    // An element's position is relative to its layer, so the layer's offset is added; an element
    // without a layer stands at its own position.
    const float ox = t.x + (t.layer ? t.layer->xOffset : 0), oy = t.y + (t.layer ? t.layer->yOffset : 0);
    const float lx = px - ox, ly = py - oy;
    const float tw = static_cast<float>(tileset.tileWidth), th = static_cast<float>(tileset.tileHeight);
    // Written as a negated "inside" test so that a NaN coordinate, which fails each comparison, is
    // rejected. A tile size of zero makes the range empty, so the divisions below run only with
    // positive sizes. The right and bottom edges are outside: a map 10 tiles of 16 wide accepts x
    // 0 up to, but not including, 160.
    if (!(lx >= 0 && lx < static_cast<float>(t.width) * tw && ly >= 0 && ly < static_cast<float>(t.height) * th)) return false;
    const int32_t column = static_cast<int32_t>(std::floor(lx * (1.0f / tw)));
    const int32_t row = static_cast<int32_t>(std::floor(ly * (1.0f / th)));
    // Multiplying by a rounded reciprocal can land a point just inside the far edge on the next
    // whole number, so the column is held to width - 1. Without this the cell access could go one
    // past the row.
    out->column = column < 0 ? 0 : column >= t.width ? t.width - 1 : column;
    out->row = row < 0 ? 0 : row >= t.height ? t.height - 1 : row;
    return true;
}

// Cells lie row by row, so in a map 10 wide column 3 of row 2 is cell 2 * 10 + 3 = 23. Nothing is
// checked here: callers must have a cell array and a column and row within the map. The factors
// are widened before multiplying so that the product isn't formed in int32.
TileWord& CellRef(CLayerTilemapElement& t, int32_t column, int32_t row)
{
    return t.cells[static_cast<size_t>(row) * static_cast<size_t>(t.width) + static_cast<size_t>(column)];
}

// The index check of a tile set: the masked index must be below the tile set's tile count.
bool IndexFits(const CLayerTilemapElement& t, const CBackground* tileset, TileWord data)
{
    return !tileset || static_cast<int64_t>(data & t.mask & g_TileGlobalMask & TILE_INDEX_MASK) < tileset->tileCount;
}

// The pixel built-ins' common course: the tilemap, its cells, its tile set and the cell under the
// point (false, with the result left at its preset, when any is missing or the point is outside).
bool PixelCell(RValue& result, int argc, RValue* args, double preset, int count, const char* name, const char* corrupted,
               const char* noTileset, CLayerTilemapElement** outMap, Cell* cell)
{
    CLayerTilemapElement* t = Tilemap(result, argc, args, preset, count, name, true);
    if (!t) return false;
    if (!t->cells) {
        Error_Report("%s", corrupted);
        return false;
    }
    // The tileset is needed even for reading, since the map stores its size in tiles and only the
    // tileset knows how many pixels a tile covers.
    const CBackground* tileset = Background_Get(t->tilesetIndex);
    if (!tileset) {
        Error_Report("%s", noTileset);
        return false;
    }
    *outMap = t;
    return CellAt(*t, *tileset, Arg_GetFloat(argc, args, count - 2), Arg_GetFloat(argc, args, count - 1), cell);
}

// A tile-word built-in: the count check with its own message, then the word as an int32.
bool WordCall(RValue& result, int argc, RValue* args, int count, const char* message, uint32_t* word)
{
    Layer_Preset(result, -1);
    if (argc != count) {
        Error_Report("%s", message);
        return false;
    }
    *word = static_cast<uint32_t>(Arg_GetInt32(argc, args, 0));
    return true;
}

// The cast makes a word with its top bit set come back negative: 0x80000000 returns as
// -2147483648. WordCall reads its argument as an int32 too, so such a value can be passed straight
// into the next tile-word call.
void SignedWord(RValue& result, uint32_t word) { Layer_Preset(result, static_cast<int32_t>(word)); }

// The bit is a template argument, so one body serves mirror, flip and rotate. It sets or clears
// that bit and leaves the others as they were; the changed word is the return value, and no map is
// altered until the script stores it.
template <TileWord Bit>
void SetWordBit(RValue& result, int argc, RValue* args, const char* message)
{
    uint32_t word;
    if (!WordCall(result, argc, args, 2, message, &word)) return;
    SignedWord(result, FlagArg(argc, args, 1) ? (word | Bit) : (word & ~Bit));
}

// Reduces the masked bit to 1 or 0, so the script never sees the bit's own value; a wrong argument
// count leaves -1.
template <TileWord Bit>
void GetWordBit(RValue& result, int argc, RValue* args, const char* message)
{
    uint32_t word;
    if (WordCall(result, argc, args, 1, message, &word)) Layer_Preset(result, (word & Bit) ? 1 : 0);
}

}  // namespace

// ---- tilemaps on layers ----------------------------------------------------------------------------------------

void F_LayerTilemapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stays the result if the count is wrong or the layer is missing; on success the return value
    // of Layer_AddElement replaces it.
    Layer_Preset(result, -1);
    if (!Layer_CountIs(argc, 6, "layer_tilemap_create")) return;
    CLayerSet* room = Layer_TargetRoom();
    CLayer* layer = Layer_FromArg(room, argc, args, 0);
    if (!layer) {
        Error_Report("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    CLayerTilemapElement* t = CLayerManager::AllocTilemapElement();
    t->x = Arg_GetFloat(argc, args, 1);
    t->y = Arg_GetFloat(argc, args, 2);
    // The tileset index is stored without being looked up. A bad index shows only later, when a
    // call needs the tileset's tile size.
    t->tilesetIndex = Arg_GetInt32(argc, args, 3);
    // A negative size makes an empty map.
    t->width = std::max(0, Arg_GetInt32(argc, args, 4));
    t->height = std::max(0, Arg_GetInt32(argc, args, 5));
    // Widened before multiplying: on a 64-bit build 70000 by 70000 cells is 4,900,000,000, which
    // an int32 product could not hold.
    const size_t n = static_cast<size_t>(t->width) * static_cast<size_t>(t->height);
    // An empty map keeps no cell array but is still added to the layer. The other built-ins
    // therefore have to test the cell pointer before they touch a cell.
    if (n > 0) {
        t->cells = static_cast<TileWord*>(MemoryManager_Alloc(n * sizeof(TileWord), __FILE__, __LINE__, true));
        t->cellsOwned = t->cells != nullptr;
        // If the allocation fails the size drops to 0 by 0, so the width and height never promise
        // cells that do not exist.
        if (!t->cells) t->width = t->height = 0;
    }
    Layer_Preset(result, Layer_AddElement(room, layer, t));
}

void F_LayerTilemapDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Layer_Preset(result, -1);
    if (!Layer_CountIs(argc, 1, "layer_tilemap_destroy")) return;
    // The id goes to RemoveElement without a check of the element's kind, and the result stays -1
    // whether or not something was removed.
    if (CLayerSet* room = Layer_TargetRoom()) CLayerManager::RemoveElement(room, Arg_GetInt32(argc, args, 0), true, false);
}

void F_LayerTilemapExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Layer_Preset(result, 0);
    if (!Layer_CountIs(argc, 2, "layer_tilemap_exists")) return;
    const CLayer* layer = Layer_FromArg(Layer_TargetRoom(), argc, args, 0);
    if (!layer) {
        Console("layer_tilemap_exists", "specified tilemap not found");
        return;
    }
    // Searches only the given layer, so a tilemap that sits on another layer of the same room
    // counts as absent here.
    const CLayerElement* e = Layer_FindOnLayer(layer, Arg_GetInt32(argc, args, 1));
    Layer_Preset(result, e && e->kind == LAYER_ELEMENT_TILEMAP ? 1 : 0);
}

void F_LayerTilemapGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Layer_Preset(result, -1);
    if (!Layer_CountIs(argc, 1, "layer_tilemap_get_id")) return;
    const CLayer* layer = Layer_FromArg(Layer_TargetRoom(), argc, args, 0);
    if (!layer) {
        Console("layer_tilemap_get_id", "specified tilemap not found");
        return;
    }
    // The tilemap is found by the layer's own name: it must be an element on this layer that
    // carries the same name as the layer. A nameless layer, no such element, or one of another
    // kind leaves -1.
    const CLayerElement* e = layer->name ? Layer_FindNamedOnLayer(layer, layer->name) : nullptr;
    if (e && e->kind == LAYER_ELEMENT_TILEMAP) Layer_Preset(result, e->id);
}

// ---- cells ------------------------------------------------------------------------------------------------------------

void F_TilemapGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerTilemapElement* t = Tilemap(result, argc, args, -1, 3, "tilemap_get", true);
    if (!t) return;
    if (!t->cells) {
        Error_Report("tilemap_get() - tilemap element corrupted");
        return;
    }
    // Cell coordinates, not pixels. A cell outside the map leaves -1 without any message, and the
    // stored word is returned without applying either mask.
    const int32_t x = Arg_GetInt32(argc, args, 1), y = Arg_GetInt32(argc, args, 2);
    if (x < 0 || x >= t->width || y < 0 || y >= t->height) return;
    Layer_Preset(result, CellRef(*t, x, y));
}

void F_TilemapSet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result is a boolean here, not the numeric preset of most tilemap calls, which is why the
    // count and the lookup are handled in place instead of through Tilemap.
    Bool(result, false);
    if (argc != 4) {
        Error_Report("tilemap_set() - wrong number of arguments\n");
        return;
    }
    auto* t = Layer_ElementArg<CLayerTilemapElement>(Layer_TargetRoom(), argc, args, 0, LAYER_ELEMENT_TILEMAP);
    if (!t) {
        Console("tilemap_set", "couldn't find specified tilemap");
        return;
    }
    // A map created 0 by 0 has no cells, so this case is a console line and a false result,
    // whereas tilemap_get raises an error for it.
    if (!t->cells) {
        Console("tilemap_set", "tilemap is 0 by 0, not setting anything");
        return;
    }
    const TileWord data = Arg_GetUint32(argc, args, 1);
    const int32_t x = Arg_GetInt32(argc, args, 2), y = Arg_GetInt32(argc, args, 3);
    // Outside the map the call returns false silently. This test must stay ahead of CellRef, which
    // does no checking of its own.
    if (x < 0 || x >= t->width || y < 0 || y >= t->height) return;
    if (!IndexFits(*t, Background_Get(t->tilesetIndex), data)) {
        Console("tilemap_set", "tile index outside tile set size");
        return;
    }
    CellRef(*t, x, y) = data;  // stored unmasked: flag bits the masks hide still reach the cell
    Bool(result, true);
}

void F_TilemapGetAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerTilemapElement* t = nullptr;
    Cell c;
    if (PixelCell(result, argc, args, -1, 3, "tilemap_get_at_pixel", "tilemap_get_at_pixel() - tilemap element corrupted",
                  "tilemap_get_at_pixel() - could not find tileset for this map", &t, &c))
        Layer_Preset(result, CellRef(*t, c.column, c.row));
}

void F_TilemapSetAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The count is tested before PixelCell so that a wrong count gives a boolean false and this
    // call's own message.
    if (argc != 4) {
        Bool(result, false);
        Error_Report("tilemap_set_at_pixel() - wrong number of arguments");
        return;
    }
    CLayerTilemapElement* t = nullptr;
    Cell c;
    const bool inside = PixelCell(result, argc, args, 0, 4, "tilemap_set_at_pixel", "tilemap_set_at_pixel() - tilemap element corrupted\n",
                                  "tilemap_set_at_pixel() - could not find tileset for this map\n", &t, &c);
    // PixelCell has left a numeric 0 in the result; it is replaced by false so that scripts get a
    // boolean on each path.
    Bool(result, false);
    if (!inside) return;
    const TileWord data = Arg_GetUint32(argc, args, 1);
    // PixelCell has already made sure that the tileset exists, so the index check really applies
    // here, unlike in tilemap_set, where a missing tileset lets the word through.
    if (!IndexFits(*t, Background_Get(t->tilesetIndex), data)) {
        Console("tilemap_set_at_pixel", "tile index outside tile set count");
        return;
    }
    CellRef(*t, c.column, c.row) = data;
    Bool(result, true);
}

void F_TilemapGetCellXAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Filled in by PixelCell but not read afterwards; only the cell matters for this call and the
    // matching one for y.
    CLayerTilemapElement* t = nullptr;
    Cell c;
    if (PixelCell(result, argc, args, -1, 3, "tilemap_get_cell_x_at_pixel", "tilemap_get_cell_x_at_pixel() - tilemap element corrupted",
                  "tilemap_get_cell_x_at_pixel() - could not find tileset for this map", &t, &c))
        Layer_Preset(result, c.column);
}

void F_TilemapGetCellYAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CLayerTilemapElement* t = nullptr;
    Cell c;
    if (PixelCell(result, argc, args, -1, 3, "tilemap_get_cell_y_at_pixel", "tilemap_get_cell_y_at_pixel() - tilemap element corrupted",
                  "tilemap_get_cell_y_at_pixel() - could not find tileset for this map", &t, &c))
        Layer_Preset(result, c.row);
}

void F_TilemapClear(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A missing tilemap is passed over without a console line, as in the size, position and
    // tileset calls below.
    CLayerTilemapElement* t = Tilemap(result, argc, args, -1, 2, "tilemap_clear", false);
    if (!t) return;
    if (!t->cells) {
        Error_Report("tilemap_clear() - tilemap element corrupted");
        return;
    }
    const TileWord data = Arg_GetUint32(argc, args, 1);
    const size_t n = static_cast<size_t>(t->width) * static_cast<size_t>(t->height);
    // Writes the word to every cell as given, with no index check against the tileset. The result
    // remains -1 after a successful clear.
    for (size_t i = 0; i < n; ++i) t->cells[i] = data;
}

// ---- the map's own settings ----------------------------------------------------------------------------------------

void F_TilemapGetFrame(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* t = Tilemap(result, argc, args, -1, 1, "tilemap_get_frame", true)) Layer_Preset(result, t->animFrame);
}

void F_TilemapGetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* t = Tilemap(result, argc, args, -1, 1, "tilemap_get_mask", true)) Layer_Preset(result, t->mask);
}

void F_TilemapSetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Only the mask changes; the cells keep their bits, so a wider mask set later brings hidden
    // bits back into effect.
    if (auto* t = Tilemap(result, argc, args, -1, 2, "tilemap_set_mask", true)) t->mask = Arg_GetUint32(argc, args, 1);
}

void F_TilemapGetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* t = Tilemap(result, argc, args, -1, 1, "tilemap_get_width", false)) Layer_Preset(result, t->width);
}
void F_TilemapGetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* t = Tilemap(result, argc, args, -1, 1, "tilemap_get_height", false)) Layer_Preset(result, t->height);
}
void F_TilemapSetWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Passes the current height along, so only the width changes; the height setter does the
    // mirror image with the width.
    if (auto* t = Tilemap(result, argc, args, -1, 2, "tilemap_set_width", false)) t->Resize(Arg_GetInt32(argc, args, 1), t->height);
}
void F_TilemapSetHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* t = Tilemap(result, argc, args, -1, 2, "tilemap_set_height", false)) t->Resize(t->width, Arg_GetInt32(argc, args, 1));
}
void F_TilemapGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The element's own position, without the layer's offset that CellAt adds when it places the
    // map in the room.
    if (auto* t = Tilemap(result, argc, args, -1, 1, "tilemap_get_x", false)) Layer_Preset(result, t->x);
}
void F_TilemapGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* t = Tilemap(result, argc, args, -1, 1, "tilemap_get_y", false)) Layer_Preset(result, t->y);
}
void F_TilemapX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* t = Tilemap(result, argc, args, -1, 2, "tilemap_x", false)) t->x = Arg_GetFloat(argc, args, 1);
}
void F_TilemapY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* t = Tilemap(result, argc, args, -1, 2, "tilemap_y", false)) t->y = Arg_GetFloat(argc, args, 1);
}
void F_TilemapGetTileset(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* t = Tilemap(result, argc, args, -1, 1, "tilemap_get_tileset", false)) Layer_Preset(result, t->tilesetIndex);
}
void F_TilemapTileset(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Swaps the tileset without looking at the cells, so indices that suited the old tileset may
    // lie beyond the new one's tile count.
    if (auto* t = Tilemap(result, argc, args, -1, 2, "tilemap_tileset", false)) t->tilesetIndex = Arg_GetInt32(argc, args, 1);
}

void F_TilemapGetTileWidth(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    auto* t = Tilemap(result, argc, args, -1, 1, "tilemap_get_tile_width", false);
    if (!t) return;
    // The size belongs to the tileset, not the map. Without a tileset the call reports an error
    // and leaves -1.
    if (const CBackground* b = Background_Get(t->tilesetIndex)) Layer_Preset(result, b->tileWidth);
    else Error_Report("tilemap_get_tile_width() - could not find tileset for this map");
}

void F_TilemapGetTileHeight(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    auto* t = Tilemap(result, argc, args, -1, 1, "tilemap_get_tile_height", false);
    if (!t) return;
    if (const CBackground* b = Background_Get(t->tilesetIndex)) Layer_Preset(result, b->tileHeight);
    else Error_Report("tilemap_get_tile_height() - could not find tileset for this map");
}

// ---- the global mask ----------------------------------------------------------------------------------------------

void F_TilemapSetGlobalMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Layer_Preset(result, -1);
    // One mask shared by all tilemaps: index checks and drawing combine it with the map's own
    // mask, so a change affects each map at once without touching its cells.
    if (Layer_CountIs(argc, 1, "tilemap_set_global_mask")) g_TileGlobalMask = Arg_GetUint32(argc, args, 0);
}

void F_TilemapGetGlobalMask(RValue& result, CInstance*, CInstance*, int, RValue*) { Layer_Preset(result, g_TileGlobalMask); }

// ---- tile words -----------------------------------------------------------------------------------------------------

void F_TileSetEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    uint32_t word;
    // Zeroes the index bits and keeps the rest of the word, so mirror, flip or rotate settings
    // outside the index survive.
    if (WordCall(result, argc, args, 1, "tile_set_empty() - wrong number of arguments", &word)) SignedWord(result, word & ~TILE_INDEX_MASK);
}

void F_TileSetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    uint32_t word;
    if (!WordCall(result, argc, args, 2, "tile_set_index() - wrong number of arguments", &word)) return;
    // The index is not masked: an index above the index bits reaches the bits above them.
    SignedWord(result, (word & ~TILE_INDEX_MASK) | static_cast<uint32_t>(Arg_GetInt32(argc, args, 1)));
}

void F_TileSetMirror(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetWordBit<TILE_MIRROR>(result, argc, args, "tile_set_mirror() - wrong number of arguments");
}
void F_TileSetFlip(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetWordBit<TILE_FLIP>(result, argc, args, "tile_set_flip() - wrong number of arguments");
}
void F_TileSetRotate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetWordBit<TILE_ROTATE>(result, argc, args, "tile_set_rotate() - wrong number of arguments");
}

void F_TileGetEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    uint32_t word;
    if (WordCall(result, argc, args, 1, "tilemap_tile_get_empty() - wrong number of arguments", &word))
        Layer_Preset(result, Tile_IsEmpty(word) ? 1 : 0);
}

void F_TileGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    uint32_t word;
    // The index is cut out by the index mask alone; neither the map's mask nor the global one is
    // applied to a loose tile word.
    if (WordCall(result, argc, args, 1, "tilemap_tile_get_index() - wrong number of arguments", &word))
        Layer_Preset(result, word & TILE_INDEX_MASK);
}

void F_TileGetMirror(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetWordBit<TILE_MIRROR>(result, argc, args, "tilemap_tile_get_mirror() - wrong number of arguments");
}
void F_TileGetFlip(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetWordBit<TILE_FLIP>(result, argc, args, "tilemap_tile_get_flip() - wrong number of arguments");
}
void F_TileGetRotate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetWordBit<TILE_ROTATE>(result, argc, args, "tilemap_tile_get_rotate() - wrong number of arguments");
}
