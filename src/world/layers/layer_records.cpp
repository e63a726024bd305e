// Layer records: pools and ids, the list links and map upkeep of layers and elements, effect info
// copies, the tilemap resize and the layer set.
#include "world/layers/layer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/memory_manager.h"
#include "world/layers/layer_internal.h"
#include "world/rooms/world_state.h"

namespace layersys {

namespace {

// Init runs on each take, so the pools fill themselves on the first allocation, whichever Alloc
// function comes first; after that it returns at once on the ready flag.
template <class T>
T* TakeFrom(LayerRecordPool<T>& pool)
{
    CLayerManager::Init();
    return pool.Take();
}

}  // namespace

// Returns a separate block that the holder must release with MemoryManager_Free. A null text stays
// null, so an unset name does not become an empty one.
char* Layer_CopyText(const char* text)
{
    if (!text) return nullptr;
    // The terminator is counted and copied too: "abc" takes 4 bytes.
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager_Alloc(n, __FILE__, __LINE__, false));
    std::memcpy(copy, text, n);
    return copy;
}

// ---- list links -------------------------------------------------------------------------------------

void LinkLayerBefore(CLayerSet* room, CLayer* layer, CLayer* before)
{
    // A null before means append. With A and C linked, putting B before C takes A from C's prev,
    // points A at B and then C back at B. On an empty list both ends become the new layer.
    layer->next = before;
    // This must read before->prev ahead of the write further down that replaces it with the new
    // layer.
    layer->prev = before ? before->prev : room->last;
    if (layer->prev) layer->prev->next = layer;
    else room->first = layer;
    if (before) before->prev = layer;
    else room->last = layer;
    ++room->count;
}

// The layer must be linked in this very room, since a missing neighbour is taken to mean the end
// of the room's list. Only links and count change; the id entry in layerMap is left to the caller.
void UnlinkLayer(CLayerSet* room, CLayer* layer)
{
    if (layer->prev) layer->prev->next = layer->next;
    else room->first = layer->next;
    if (layer->next) layer->next->prev = layer->prev;
    else room->last = layer->prev;
    layer->next = layer->prev = nullptr;
    --room->count;
}

namespace {

// Tells which kinds count towards animatedCount. UpdateLayers walks a layer's elements only when
// that count is above zero, so a kind that needs stepping has to be named here as well as in
// StepElements.
bool Animated(const CLayerElement* element)
{
    return element->kind == LAYER_ELEMENT_BACKGROUND || element->kind == LAYER_ELEMENT_SPRITE || element->kind == LAYER_ELEMENT_TILEMAP;
}

}  // namespace

// Works like LinkLayerBefore, with the layer as the list's owner. The element must not be in a
// list already, because its old neighbours would keep pointing at it.
void LinkElementBefore(CLayer* layer, CLayerElement* element, CLayerElement* before)
{
    element->next = before;
    element->prev = before ? before->prev : layer->lastElement;
    if (element->prev) element->prev->next = element;
    else layer->firstElement = element;
    if (before) before->prev = element;
    else layer->lastElement = element;
    element->layer = layer;
    ++layer->elementCount;
    // Link and unlink both test the kind, so it must not change while the element is linked, or
    // the count would drift.
    if (Animated(element)) ++layer->animatedCount;
}

// The element's layer pointer still names the old layer afterwards, so a non-null layer is no
// proof of being linked. Calling this twice in a row would empty the layer's ends and lower the
// count again.
void UnlinkElement(CLayerElement* element)
{
    CLayer* layer = element->layer;
    if (!layer) return;
    if (element->prev) element->prev->next = element->next;
    else layer->firstElement = element->next;
    if (element->next) element->next->prev = element->prev;
    else layer->lastElement = element->prev;
    element->next = element->prev = nullptr;
    --layer->elementCount;
    if (Animated(element)) --layer->animatedCount;
}

// Kind picks the pool and the cast, so it must match the record's real type. Nothing is unlinked
// or taken out of the maps here, and a tile list's blocks are not given back; the caller sees to
// that beforehand.
void ReturnElement(CLayerElement* element)
{
    LayerPoolsState& pools = g_World.layerPools;
    switch (element->kind) {
        case LAYER_ELEMENT_BACKGROUND: pools.backgrounds.Give(static_cast<CLayerBackgroundElement*>(element)); break;
        case LAYER_ELEMENT_INSTANCE: pools.instances.Give(static_cast<CLayerInstanceElement*>(element)); break;
        case LAYER_ELEMENT_TILELIST: pools.tileLists.Give(static_cast<CLayerTileListElement*>(element)); break;
        case LAYER_ELEMENT_SPRITE: pools.sprites.Give(static_cast<CLayerSpriteElement*>(element)); break;
        case LAYER_ELEMENT_TILEMAP: pools.tilemaps.Give(static_cast<CLayerTilemapElement*>(element)); break;
        case LAYER_ELEMENT_PARTICLESYSTEM: pools.particles.Give(static_cast<CLayerParticleElement*>(element)); break;
        case LAYER_ELEMENT_TILE: pools.tiles.Give(static_cast<CLayerTileElement*>(element)); break;
        case LAYER_ELEMENT_SEQUENCE: pools.sequences.Give(static_cast<CLayerSequenceElement*>(element)); break;
        default: break;
    }
}

void ForgetElement(CLayerSet* room, CLayerElement* element)
{
    // The entry goes only if it still points at this element. Should another element have been
    // entered under the same id, its entry survives.
    CLayerSet::ElementMap::Entry* e = room->elementMap.Find(element->id);
    if (e && e->value == element) room->elementMap.Remove(element->id);
    // The cache is cleared apart from the map, as it would otherwise keep pointing at a record
    // that may go back to its pool.
    if (room->elementCache == element) room->elementCache = nullptr;
}

void ForgetInstanceElement(CLayerSet* room, CLayerInstanceElement* element)
{
    // The key is the instance id, not the element id. When two elements name the same instance,
    // forgetting the one that is not mapped leaves the other's entry alone.
    CLayerSet::InstanceElementMap::Entry* e = room->instanceElementMap.Find(element->instanceId);
    if (e && e->value == element) room->instanceElementMap.Remove(element->instanceId);
}

// ---- effect info ----------------------------------------------------------------------------------------

LayerEffectInfo* LayerEffectInfo::Copy(const LayerEffectInfo* source)
{
    // The result shares no memory with its source: names, parameters and values are all
    // duplicated, so either can be freed first. Null gives null, which lets callers pass an absent
    // effect straight through.
    if (!source) return nullptr;
    auto* info = new LayerEffectInfo;
    info->effectName = Layer_CopyText(source->effectName);
    info->paramCount = source->paramCount;
    info->affectsSingleLayer = source->affectsSingleLayer;
    if (source->paramCount > 0 && source->params) {
        info->params = new LayerEffectParam[static_cast<size_t>(source->paramCount)];
        for (int32_t i = 0; i < source->paramCount; ++i) {
            const LayerEffectParam& from = source->params[i];
            LayerEffectParam& to = info->params[i];
            to.name = Layer_CopyText(from.name);
            to.kind = from.kind;
            to.count = from.count;
            // The kind and count are already copied here; a parameter without values just has
            // nothing more to duplicate.
            if (from.count <= 0 || !from.values) continue;
            const size_t n = static_cast<size_t>(from.count);
            if (from.kind >= 1 && from.kind <= 3) {
                // Kind 3 holds one byte per value and kinds 1 and 2 hold four, so three values
                // take 3 bytes or 12.
                const size_t size = from.kind == 3 ? 1 : 4;
                to.values = MemoryManager_Alloc(n * size, __FILE__, __LINE__, false);
                std::memcpy(to.values, from.values, n * size);
            } else if (from.kind == 4) {
                auto** texts = static_cast<char**>(MemoryManager_Alloc(n * sizeof(char*), __FILE__, __LINE__, true));
                // Kind 4 is an array of text pointers. Copying the pointers alone would make both
                // infos free the same texts.
                for (size_t k = 0; k < n; ++k) texts[k] = Layer_CopyText(static_cast<char**>(from.values)[k]);
                to.values = texts;
            }
        }
    } else {
        // Without a parameter array the count is forced to zero, so a loop over paramCount has
        // nothing to index.
        info->paramCount = 0;
    }
    return info;
}

void LayerEffectInfo::Free(LayerEffectInfo* info)
{
    if (!info) return;
    // Undoes Copy from the inside out: the texts of a kind 4 parameter go before the array that
    // holds their pointers, and the parameters before the info. Memory from MemoryManager_Alloc
    // and from new each returns by its own route.
    for (int32_t i = 0; info->params && i < info->paramCount; ++i) {
        LayerEffectParam& p = info->params[i];
        if (p.kind == 4 && p.values)
            for (int32_t k = 0; k < p.count; ++k) MemoryManager_Free(static_cast<char**>(p.values)[k]);
        MemoryManager_Free(p.values);
        MemoryManager_Free(p.name);
    }
    delete[] info->params;
    MemoryManager_Free(info->effectName);
    delete info;
}

// ---- tilemap resize -----------------------------------------------------------------------------------------

void CLayerTilemapElement::Resize(int32_t newWidth, int32_t newHeight)
{
    if (newWidth == width && newHeight == height) return;
    // Sizes below 1 are raised to 1, so the cell count is never zero or negative before it is
    // turned into a size.
    if (newWidth < 1) newWidth = 1;
    if (newHeight < 1) newHeight = 1;
    const size_t n = static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight);
    auto* fresh = static_cast<TileWord*>(MemoryManager_Alloc(n * sizeof(TileWord), __FILE__, __LINE__, true));
    // Nothing has been changed yet, so a failed allocation leaves the old map and its size in
    // place.
    if (!fresh) return;
    // Only the overlap of old and new is kept, anchored at the top left. Going from 4x3 to 6x2
    // keeps 2 rows of 4 cells.
    const int32_t rows = std::min(height, newHeight);
    const int32_t columns = std::min(width, newWidth);
    // Rows are copied one by one because the row length differs: in that example row 1 starts at
    // cell 4 in the old array and at cell 6 in the new one.
    if (cells && columns > 0)
        for (int32_t r = 0; r < rows; ++r)
            std::memcpy(fresh + static_cast<size_t>(r) * static_cast<size_t>(newWidth),
                        cells + static_cast<size_t>(r) * static_cast<size_t>(width), static_cast<size_t>(columns) * sizeof(TileWord));
    // Cells that belong to someone else are left alone; the new array is always the element's own,
    // hence the flag set below.
    if (cellsOwned) MemoryManager_Free(cells);
    cells = fresh;
    cellsOwned = true;
    width = newWidth;
    height = newHeight;
}

// ---- layer set --------------------------------------------------------------------------------------------------

CLayerSet::CLayerSet()
{
    layerMap.Init();
    elementMap.Init();
    instanceElementMap.Init();
}

CLayerSet::~CLayerSet()
{
    // The layers go first, while the maps still exist, because the forget helpers look ids up in
    // them.
    CLayerManager::ClearRoomLayers(this);
    layerMap.Free();
    elementMap.Free();
    instanceElementMap.Free();
}

// ---- pools and ids ----------------------------------------------------------------------------------------------

void CLayerManager::Init()
{
    LayerPoolsState& pools = g_World.layerPools;
    if (pools.ready) return;
    // Marked ready before the filling, so the work below runs once until the flag is cleared
    // elsewhere. It also forgets any layer-script instance and resets the global tile mask to all
    // bits but the highest.
    pools.ready = true;
    pools.layers.Fill(32);
    pools.backgrounds.Fill(32);
    pools.instances.Fill(256);
    pools.tileLists.Fill(32);
    pools.sprites.Fill(64);
    pools.tilemaps.Fill(32);
    pools.particles.Fill(32);
    pools.tiles.Fill(1024);
    pools.sequences.Fill(32);
    pools.blocks.Fill(32);
    LayerScript_DropInstance();
    g_World.layers.tileGlobalMask = 0x7FFFFFFF;
}

CLayer* CLayerManager::AllocLayer() { return TakeFrom(g_World.layerPools.layers); }
CLayerBackgroundElement* CLayerManager::AllocBackgroundElement() { return TakeFrom(g_World.layerPools.backgrounds); }
CLayerInstanceElement* CLayerManager::AllocInstanceElement() { return TakeFrom(g_World.layerPools.instances); }
CLayerTileListElement* CLayerManager::AllocTileListElement() { return TakeFrom(g_World.layerPools.tileLists); }
CLayerSpriteElement* CLayerManager::AllocSpriteElement() { return TakeFrom(g_World.layerPools.sprites); }
CLayerTilemapElement* CLayerManager::AllocTilemapElement() { return TakeFrom(g_World.layerPools.tilemaps); }
CLayerParticleElement* CLayerManager::AllocParticleSystemElement() { return TakeFrom(g_World.layerPools.particles); }
CLayerTileElement* CLayerManager::AllocTileElement() { return TakeFrom(g_World.layerPools.tiles); }
CLayerSequenceElement* CLayerManager::AllocSequenceElement() { return TakeFrom(g_World.layerPools.sequences); }
TileBlock* CLayerManager::AllocTileBlock() { return TakeFrom(g_World.layerPools.blocks); }
void CLayerManager::ReleaseTileBlock(TileBlock* block)
{
    if (block) g_World.layerPools.blocks.Give(block);
}

// Releases what the layer itself holds. It does not touch the room's links, layerMap or the
// layer's elements, so those must be dealt with before the call.
void CLayerManager::ReleaseLayer(CLayer* layer)
{
    if (!layer) return;
    RValue_Destroy(&layer->beginScript);
    RValue_Destroy(&layer->endScript);
    RValue_Destroy(&layer->effect);
    // A name that is not owned is shared with whoever supplied it, as CopyRoomLayers does, and
    // must not be freed here.
    if (layer->nameOwned) MemoryManager_Free(const_cast<char*>(layer->name));
    LayerEffectInfo::Free(layer->initialEffect);
    // The proxy points back at this record. It has to let go before the record returns to the
    // pool, or the collector would go on marking values through a layer that may be in use again.
    LayerScript_DetachProxy(layer);
    g_World.layerPools.layers.Give(layer);
}

// Takes the element kinds plus two extra codes: 0 for layers and -1 for tile blocks. Unknown kinds
// give zeros. It does not call Init, so asking never fills the pools.
LayerPoolStats CLayerManager::PoolStats(int32_t kind)
{
    const LayerPoolsState& pools = g_World.layerPools;
    switch (kind) {
        case -1: return pools.blocks.Stats();
        case 0: return pools.layers.Stats();
        case LAYER_ELEMENT_BACKGROUND: return pools.backgrounds.Stats();
        case LAYER_ELEMENT_INSTANCE: return pools.instances.Stats();
        case LAYER_ELEMENT_TILELIST: return pools.tileLists.Stats();
        case LAYER_ELEMENT_SPRITE: return pools.sprites.Stats();
        case LAYER_ELEMENT_TILEMAP: return pools.tilemaps.Stats();
        case LAYER_ELEMENT_PARTICLESYSTEM: return pools.particles.Stats();
        case LAYER_ELEMENT_TILE: return pools.tiles.Stats();
        case LAYER_ELEMENT_SEQUENCE: return pools.sequences.Stats();
        default: return {0, 0};
    }
}

void CLayerManager::SetRoomDataMaxLayerID(int32_t id) { g_World.layers.roomDataMaxLayerId = id; }
int32_t CLayerManager::GetRoomDataMaxLayerID() { return g_World.layers.roomDataMaxLayerId; }

int32_t CLayerManager::NextLayerID()
{
    LayersState& s = g_World.layers;
    // Run-time ids start above the highest id in the room data. With a room maximum of 10 and a
    // last id of 0 the result is 11, then 12; if the maximum later rises to 40, the next is 41.
    s.lastLayerId = std::max(s.lastLayerId, s.roomDataMaxLayerId) + 1;
    return s.lastLayerId;
}

// Hands out the current value and then advances, so the first id after ResetIds is 0, whereas the
// first layer id is 1.
int32_t CLayerManager::NextElementID() { return g_World.layers.nextElementId++; }

// Numbering starts over, so elements and layers that still carry earlier ids could clash with new
// ones.
void CLayerManager::ResetIds()
{
    g_World.layers.roomDataMaxLayerId = 0;
    g_World.layers.lastLayerId = 0;
    g_World.layers.nextElementId = 0;
}

}  // namespace layersys
