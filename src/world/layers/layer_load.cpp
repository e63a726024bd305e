// The layer list of a room record: layers, their effect descriptions and their elements.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/game_file_cursor.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "world/layers/layer_internal.h"

namespace layersys {

namespace {

// Builds a room's layers and their elements from the game file. LoadRoomLayers walks the offset
// list and turns each record into a layer, whose type selects how the rest of the record is read;
// the first bad record ends the walk. Cursors advance with each read, so the order of the reads is
// the file layout, and moving or dropping one shifts all that follow. Counts and sizes from the
// file are checked against the remaining bytes before they are used to allocate or loop. Elements
// get fresh ids as they are added, while layers keep the ids of the file.
enum RoomLayerType : int32_t {
    ROOM_LAYER_BACKGROUND = 1,
    ROOM_LAYER_INSTANCES = 2,
    ROOM_LAYER_ASSETS = 3,
    ROOM_LAYER_TILES = 4,
    ROOM_LAYER_EFFECT = 6,
};

// One property as stored: three 32-bit words, which is the 12 bytes per property that
// ReadLayerRecord checks for. The two refs are resolved through StringAt, and a valueRef of 0
// means no value.
struct EffectProperty {
    uint32_t type;
    uint32_t nameRef;
    uint32_t valueRef;
};

float Alpha(uint32_t colour) { return static_cast<float>(colour >> 24) / 255.0f; }

// "#RRGGBBAA"-style texts: the digits after "#" (at most 13) as one hexadecimal number whose bytes,
// from the least significant up, give four floats of 0..1. Any other text gives four zeros.
void ColourFloats(const char* text, float out[4])
{
    uint64_t value = 0;
    if (text[0] == '#' && text[1] != '\0') {
        // The "0x" prefix, 13 digits and the terminator fill the 16 bytes exactly; snprintf cuts
        // off anything longer.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%s", text + 1);
        value = std::strtoull(hex, nullptr, 16);
    }
    // "#FF800040" becomes 0xFF800040, so out[0] is 0x40/255 (about 0.25), out[1] is 0, out[2] is
    // 0x80/255 (about 0.5) and out[3] is 1.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((value >> (8 * i)) & 0xFF) / 255.0f;
}

// The effect description of a layer record (the cursor stands at the first property).
LayerEffectInfo* ReadEffect(GameFileCursor& r, const char* effectName, const std::vector<EffectProperty>& props)
{
    struct Param {
        uint32_t nameRef;
        int32_t kind;
        std::vector<float> floats;
        std::vector<char*> texts;
    };
    // Values are gathered in vectors first, because the number of parameters, and of values in
    // each, is known only after the last property.
    std::vector<Param> params;
    for (const EffectProperty& p : props) {
        const char* value = p.valueRef ? r.StringAt(p.valueRef) : nullptr;
        // Skipped properties do not end a run: values of one name on either side of them still
        // join one parameter.
        if (!value || std::strstr(value, ".png") || std::strstr(value, ".jpg")) continue;
        if (p.type > 2) continue;  // not a property type of the format
        const int32_t kind = p.type == 2 ? 4 : 1;
        // Values of one parameter stand in consecutive properties of one name.
        if (params.empty() || params.back().nameRef != p.nameRef || params.back().kind != kind)
            params.push_back(Param{p.nameRef, kind, {}, {}});
        Param& param = params.back();
        if (p.type == 0) {
            bool fail = false;
            param.floats.push_back(static_cast<float>(String_ToRealChecked(value, true, &fail)));
        } else if (p.type == 1) {
            float rgba[4];
            ColourFloats(value, rgba);
            param.floats.insert(param.floats.end(), rgba, rgba + 4);
        } else {
            param.texts.push_back(Layer_CopyText(value));
        }
    }
    auto* info = new LayerEffectInfo;
    info->effectName = Layer_CopyText(effectName);
    info->paramCount = static_cast<int32_t>(params.size());
    info->params = params.empty() ? nullptr : new LayerEffectParam[params.size()];
    for (size_t i = 0; i < params.size(); ++i) {
        LayerEffectParam& out = info->params[i];
        const char* name = r.StringAt(params[i].nameRef);
        out.name = Layer_CopyText(name ? name : "");
        out.kind = params[i].kind;
        // The kind tells how to read values: 4 is an array of char pointers, 1 an array of floats.
        // The count is in array entries, so one colour counts as four. A parameter is created only
        // when a value follows, so neither array is empty.
        if (out.kind == 4) {
            out.count = static_cast<int32_t>(params[i].texts.size());
            auto** texts = static_cast<char**>(MemoryManager_Alloc(params[i].texts.size() * sizeof(char*), __FILE__, __LINE__, false));
            // Only the pointers are copied. The texts made by Layer_CopyText now belong to the
            // description, and the local vector must not free them.
            std::memcpy(texts, params[i].texts.data(), params[i].texts.size() * sizeof(char*));
            out.values = texts;
        } else {
            out.count = static_cast<int32_t>(params[i].floats.size());
            auto* floats = static_cast<float*>(MemoryManager_Alloc(params[i].floats.size() * sizeof(float), __FILE__, __LINE__, false));
            std::memcpy(floats, params[i].floats.data(), params[i].floats.size() * sizeof(float));
            out.values = floats;
        }
    }
    info->affectsSingleLayer = true;
    return info;
}

void Add(CLayerSet* room, CLayer* layer, CLayerElement* e)
{
    e->id = CLayerManager::NextElementID();
    CLayerManager::InsertElement(room, layer, e, false);
}

// A count and that many record cursors of `words` words each; false on a bad list.
bool ReadRecordList(const GameFileCursor& at, uint32_t offset, uint32_t words, std::vector<GameFileCursor>& out)
{
    out.clear();
    // An offset of 0 stands for an absent list, which is valid and empty; an offset of 0 inside a
    // list is an error.
    if (offset == 0) return true;
    // A separate cursor follows the offset, so the caller's position does not move.
    GameFileCursor c = at.AtFile(offset);
    GameFileOffsetList list = c.OffsetList();
    for (uint32_t i = 0; i < list.Count() && c.Ok(); ++i) {
        if (list.Offset(i) == 0) {
            c.Fail("layer asset record offset of 0");
            return false;
        }
        GameFileCursor rec = list.RecordInFile(i);
        // Checking the whole record once means the fixed fields can be read without a test after
        // each. A tile record, for example, has 12 words and needs 48 bytes.
        if (rec.Ok() && rec.Remaining() < words * 4) rec.Fail("layer asset record past the end of the file");
        if (!rec.Ok()) return false;
        out.push_back(rec);
    }
    return c.Ok();
}

// The placement every sprite, sequence and particle record starts with: name, asset index,
// position, scale and colour. Returns the asset index.
template <typename Element>
int32_t ReadPlacement(GameFileCursor& s, Element* e)
{
    e->name = s.String();
    const int32_t asset = s.I32();
    e->x = static_cast<float>(s.I32());
    e->y = static_cast<float>(s.I32());
    e->xScale = s.F32();
    e->yScale = s.F32();
    const uint32_t colour = s.U32();
    e->blend = colour & 0xFFFFFF;
    e->alpha = Alpha(colour);
    return asset;
}

void ReadAssets(CLayerSet* room, CLayer* layer, GameFileCursor& r)
{
    // The four offsets lead to tiles, sprites, sequences and particle systems, in that order. A
    // list that fails ends the reading, but elements already added stay on the layer.
    uint32_t lists[4];
    for (uint32_t& l : lists) l = r.U32();
    std::vector<GameFileCursor> recs;
    if (!r.Ok() || !ReadRecordList(r, lists[0], 12, recs)) return;
    for (GameFileCursor& t : recs) {
        CLayerTileElement* e = CLayerManager::AllocTileElement();
        e->x = static_cast<float>(t.I32());
        e->y = static_cast<float>(t.I32());
        e->spriteIndex = t.I32();
        e->left = t.I32();
        e->top = t.I32();
        e->width = t.I32();
        e->height = t.I32();
        // These two words must still be stepped over, or the scales would be read from the wrong
        // place.
        t.Skip(8);  // depth and id
        e->xScale = t.F32();
        e->yScale = t.F32();
        const uint32_t colour = t.U32();
        e->blend = colour & 0xFFFFFF;
        e->alpha = Alpha(colour);
        e->visible = true;
        Add(room, layer, e);
    }
    if (!ReadRecordList(r, lists[1], 11, recs)) return;
    for (GameFileCursor& s : recs) {
        CLayerSpriteElement* e = CLayerManager::AllocSpriteElement();
        e->spriteIndex = ReadPlacement(s, e);
        e->imageSpeed = s.F32();
        e->speedType = s.I32();
        // One stored value starts both the image index and the sequence head.
        e->imageIndex = e->sequenceHead = s.F32();
        e->angle = s.F32();
        Add(room, layer, e);
    }
    if (!ReadRecordList(r, lists[2], 11, recs)) return;
    for (GameFileCursor& s : recs) {
        CLayerSequenceElement* e = CLayerManager::AllocSequenceElement();
        e->sequenceIndex = ReadPlacement(s, e);
        e->speedScale = s.F32();
        e->speedType = s.I32();
        e->headPosition = s.F32();
        e->angle = s.F32();
        Add(room, layer, e);
    }
    if (!ReadRecordList(r, lists[3], 8, recs)) return;
    for (GameFileCursor& p : recs) {
        CLayerParticleElement* e = CLayerManager::AllocParticleSystemElement();
        e->assetIndex = ReadPlacement(p, e);
        // With -1 here, InitElementRuntime knows that the particle system has still to be created.
        e->systemId = -1;
        e->angle = p.F32();
        Add(room, layer, e);
    }
}

void ReadTiles(CLayerSet* room, CLayer* layer, GameFileCursor& r)
{
    const int32_t tileset = r.I32();
    const int32_t width = r.I32();
    const int32_t height = r.I32();
    // A negative tileset index means the layer has no tilemap, which is not an error.
    if (!r.Ok() || tileset < 0) return;
    if (width < 0 || height < 0) {
        r.Fail("tilemap with a negative size");
        return;
    }
    // Widened before multiplying: 70000 by 70000 cells is 4.9 billion, which does not fit in 32
    // bits and could otherwise slip past the size check.
    const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * sizeof(TileWord);
    if (bytes > r.Remaining()) {
        r.Fail("tilemap cells past the end of the file");
        return;
    }
    const uint8_t* cells = bytes ? r.Bytes(bytes) : nullptr;
    if (!r.Ok()) return;
    CLayerTilemapElement* e = CLayerManager::AllocTilemapElement();
    e->name = layer->name;
    e->tilesetIndex = tileset;
    e->width = width;
    e->height = height;
    if (cells && reinterpret_cast<uintptr_t>(cells) % alignof(TileWord) == 0) {
        // Aligned cells are used where they stand, without a copy, so that memory must outlive the
        // element. cellsOwned is set only for the copy made below, which tells the two cases
        // apart.
        e->cells = reinterpret_cast<TileWord*>(const_cast<uint8_t*>(cells));
    } else if (cells) {
        // Cells that do not stand on a word boundary are copied.
        e->cells = static_cast<TileWord*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
        std::memcpy(e->cells, cells, bytes);
        e->cellsOwned = true;
    }
    Add(room, layer, e);
}

// One layer record into a new layer; null on a bad record.
CLayer* ReadLayerRecord(CLayerSet* room, GameFileCursor r)
{
    const char* name = r.String();
    const int32_t id = r.I32();
    const int32_t type = r.I32();
    const int32_t depth = r.I32();
    const float x = r.F32(), y = r.F32(), hspeed = r.F32(), vspeed = r.F32();
    const bool visible = r.Bool32();
    const bool effectEnabled = r.Bool32();
    const char* effect = r.String();
    const int32_t count = r.I32();
    if (!r.Ok()) return nullptr;
    // Checked before the vector is sized, so a damaged count cannot cause a huge allocation.
    if (count < 0 || static_cast<uint64_t>(count) * 12 > r.Remaining()) {
        r.Fail("layer effect properties past the end of the file");
        return nullptr;
    }
    std::vector<EffectProperty> props(static_cast<size_t>(count));
    // Braces guarantee left-to-right evaluation, so the three reads fill type, nameRef and
    // valueRef in file order. The properties are read even without an effect name, because the
    // fields of the layer type follow them.
    for (EffectProperty& p : props) p = EffectProperty{r.U32(), r.U32(), r.U32()};

    // The layer is allocated only after the early returns above, so those paths have nothing to
    // free.
    CLayer* layer = CLayerManager::AllocLayer();
    layer->name = name;
    layer->id = id;
    layer->depth = depth;
    layer->xOffset = x;
    layer->yOffset = y;
    layer->hSpeed = hspeed;
    layer->vSpeed = vspeed;
    layer->visible = visible;
    layer->effectEnabled = layer->effectToBeEnabled = effectEnabled;
    if (effect) layer->initialEffect = ReadEffect(r, effect, props);
    switch (type) {
        case ROOM_LAYER_BACKGROUND: {
            auto* data = new CLayerBackgroundData;
            data->visible = r.Bool32();
            data->foreground = r.Bool32();
            data->spriteIndex = r.I32();
            data->htiled = r.Bool32();
            data->vtiled = r.Bool32();
            data->stretch = r.Bool32();
            const uint32_t colour = r.U32();
            data->blend = colour & 0xFFFFFF;
            data->alpha = Alpha(colour);
            data->imageIndex = r.F32();
            data->imageSpeed = r.F32();
            data->speedType = r.I32();
            if (!r.Ok()) {
                // No element owns the data yet, so it is deleted here. The break still leads to
                // the linking of the layer below.
                delete data;
                break;
            }
            CLayerBackgroundElement* e = CLayerManager::AllocBackgroundElement();
            e->name = layer->name;
            e->background = data;
            Add(room, layer, e);
            break;
        }
        case ROOM_LAYER_INSTANCES: {
            const int32_t n = r.I32();
            if (r.Ok() && (n < 0 || static_cast<uint64_t>(n) * 4 > r.Remaining())) r.Fail("layer instance list past the end of the file");
            for (int32_t i = 0; r.Ok() && i < n; ++i) {
                CLayerInstanceElement* e = CLayerManager::AllocInstanceElement();
                // Only the id is stored; AddInstanceToLayer or InitElementRuntime ties the element
                // to its instance later.
                e->instanceId = r.I32();
                Add(room, layer, e);
            }
            break;
        }
        case ROOM_LAYER_ASSETS: ReadAssets(room, layer, r); break;
        case ROOM_LAYER_TILES: ReadTiles(room, layer, r); break;
        case ROOM_LAYER_EFFECT:
            // ReadEffect sets this flag to true, and this is the one layer type that turns it off.
            if (layer->initialEffect) layer->initialEffect->affectsSingleLayer = false;
            break;
        default: break;
    }
    // Linked even when the record broke off, so that the room frees what was made.
    CLayerManager::LinkLayer(room, layer);
    // The recorded maximum only rises here, whatever order the ids come in.
    if (id > CLayerManager::GetRoomDataMaxLayerID()) CLayerManager::SetRoomDataMaxLayerID(id);
    return r.Ok() ? layer : nullptr;
}

}  // namespace

bool CLayerManager::LoadRoomLayers(CLayerSet* room, const GameFileCursor& list)
{
    // A null room loads nothing, and the result then only reports the state of the cursor.
    if (!room || !list.Ok()) return list.Ok();
    Init();
    GameFileCursor c = list;
    GameFileOffsetList layers = c.OffsetList();
    for (uint32_t i = 0; i < layers.Count() && c.Ok(); ++i) {
        if (layers.Offset(i) == 0) {
            c.Fail("layer list entry of 0");
            break;
        }
        // Layers read before a bad record stay linked to the room.
        if (!ReadLayerRecord(room, layers.RecordInFile(i))) break;
    }
    return c.Ok();
}

}  // namespace layersys
