// Layer records: pools, ids, the room's layer list and element maps, and the layer and element
// operations that do not concern instances (those are in layer_instance.cpp).
#include "world/layers/layer.h"

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <new>

#include "core/memory_manager.h"
#include "world/layers/layer_internal.h"
#include "world/rooms/world_state.h"

namespace layersys {

namespace {

template <class T>
T* TakeFrom(LayerRecordPool<T>& pool)
{
    CLayerManager::Init();
    return pool.Take();
}

}  // namespace

char* Layer_CopyText(const char* text)
{
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager_Alloc(n, __FILE__, __LINE__, false));
    std::memcpy(copy, text, n);
    return copy;
}

// ---- list links -------------------------------------------------------------------------------------

void LinkLayerBefore(CLayerSet* room, CLayer* layer, CLayer* before)
{
    layer->next = before;
    layer->prev = before ? before->prev : room->last;
    if (layer->prev) layer->prev->next = layer;
    else room->first = layer;
    if (before) before->prev = layer;
    else room->last = layer;
    ++room->count;
}

void UnlinkLayer(CLayerSet* room, CLayer* layer)
{
    if (layer->prev) layer->prev->next = layer->next;
    else room->first = layer->next;
    if (layer->next) layer->next->prev = layer->prev;
    else room->last = layer->prev;
    layer->next = layer->prev = nullptr;
    --room->count;
}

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
}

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
}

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
    CLayerSet::ElementMap::Entry* e = room->elementMap.Find(element->id);
    if (e && e->value == element) room->elementMap.Remove(element->id);
    if (room->elementCache == element) room->elementCache = nullptr;
}

void ForgetInstanceElement(CLayerSet* room, CLayerInstanceElement* element)
{
    CLayerSet::InstanceElementMap::Entry* e = room->instanceElementMap.Find(element->instanceId);
    if (e && e->value == element) room->instanceElementMap.Remove(element->instanceId);
}

// ---- effect info ----------------------------------------------------------------------------------------

LayerEffectInfo* LayerEffectInfo::Copy(const LayerEffectInfo* source)
{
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
            if (from.count <= 0 || !from.values) continue;
            const size_t n = static_cast<size_t>(from.count);
            if (from.kind >= 1 && from.kind <= 3) {
                const size_t size = from.kind == 3 ? 1 : 4;
                to.values = MemoryManager_Alloc(n * size, __FILE__, __LINE__, false);
                std::memcpy(to.values, from.values, n * size);
            } else if (from.kind == 4) {
                auto** texts = static_cast<char**>(MemoryManager_Alloc(n * sizeof(char*), __FILE__, __LINE__, true));
                for (size_t k = 0; k < n; ++k) texts[k] = Layer_CopyText(static_cast<char**>(from.values)[k]);
                to.values = texts;
            }
        }
    } else {
        info->paramCount = 0;
    }
    return info;
}

void LayerEffectInfo::Free(LayerEffectInfo* info)
{
    if (!info) return;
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
    if (newWidth < 1) newWidth = 1;
    if (newHeight < 1) newHeight = 1;
    const size_t n = static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight);
    auto* fresh = static_cast<TileWord*>(MemoryManager_Alloc(n * sizeof(TileWord), __FILE__, __LINE__, true));
    if (!fresh) return;
    const int32_t rows = std::min(height, newHeight);
    const int32_t columns = std::min(width, newWidth);
    if (cells && columns > 0)
        for (int32_t r = 0; r < rows; ++r)
            std::memcpy(fresh + static_cast<size_t>(r) * static_cast<size_t>(newWidth),
                        cells + static_cast<size_t>(r) * static_cast<size_t>(width), static_cast<size_t>(columns) * sizeof(TileWord));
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

void CLayerManager::ReleaseLayer(CLayer* layer)
{
    if (!layer) return;
    RValue_Destroy(&layer->beginScript);
    RValue_Destroy(&layer->endScript);
    RValue_Destroy(&layer->effect);
    if (layer->nameOwned) MemoryManager_Free(const_cast<char*>(layer->name));
    LayerEffectInfo::Free(layer->initialEffect);
    LayerScript_DetachProxy(layer);
    g_World.layerPools.layers.Give(layer);
}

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
    s.lastLayerId = std::max(s.lastLayerId, s.roomDataMaxLayerId) + 1;
    return s.lastLayerId;
}

int32_t CLayerManager::NextElementID() { return g_World.layers.nextElementId++; }

void CLayerManager::ResetIds()
{
    g_World.layers.roomDataMaxLayerId = 0;
    g_World.layers.lastLayerId = 0;
    g_World.layers.nextElementId = 0;
}

// ---- layers -------------------------------------------------------------------------------------------------------

void CLayerManager::LinkLayer(CLayerSet* room, CLayer* layer)
{
    if (!room || !layer) return;
    CLayer* before = room->first;
    while (before && before->depth <= layer->depth) before = before->next;
    LinkLayerBefore(room, layer, before);
    room->layerMap.Insert(layer->id, layer);
}

CLayer* CLayerManager::AddLayer(CLayerSet* room, int32_t depth, const char* name)
{
    CLayer* layer = AllocLayer();
    layer->id = NextLayerID();
    layer->depth = depth;
    if (name) {
        layer->name = Layer_CopyText(name);
        layer->nameOwned = true;
    }
    LinkLayer(room, layer);
    return layer;
}

CLayer* CLayerManager::CreateDynamicLayer(CLayerSet* room, int32_t depth)
{
    CLayer* layer = AddLayer(room, depth, nullptr);
    layer->dynamic = true;
    return layer;
}

void CLayerManager::RemoveLayer(CLayerSet* room, int32_t layerId)
{
    CLayer* layer = GetLayerFromID(room, layerId);
    if (!layer || layer->deleting) return;
    layer->deleting = true;
    while (layer->firstElement) FreeElement(room, layer, layer->firstElement, true);
    UnlinkLayer(room, layer);
    room->layerMap.Remove(layer->id);
    ReleaseLayer(layer);
}

namespace {

// Moves the lone instance element of `from` into `target` and drops `from` (its depth is already
// the target's).
void MergeLayerInto(CLayerSet* room, CLayer* from, CLayer* target)
{
    auto* element = static_cast<CLayerInstanceElement*>(from->firstElement);
    UnlinkElement(element);
    CInstance* inst = element->instance;
    CLayerElement* before = target->firstElement;
    if (Layer_InDeactivatedList(inst)) {
        while (before &&
               !(before->kind == LAYER_ELEMENT_INSTANCE && Layer_InDeactivatedList(static_cast<CLayerInstanceElement*>(before)->instance)))
            before = before->next;
    }
    LinkElementBefore(target, element, before);
    Layer_SetInstanceLayerId(inst, target->id);
    UnlinkLayer(room, from);
    room->layerMap.Remove(from->id);
    CLayerManager::ReleaseLayer(from);
}

bool HoldsLoneBoundInstance(const CLayer* layer)
{
    const CLayerElement* e = layer->firstElement;
    return layer->elementCount == 1 && e->kind == LAYER_ELEMENT_INSTANCE && static_cast<const CLayerInstanceElement*>(e)->instance;
}

}  // namespace

void CLayerManager::SetLayerDepth(CLayerSet* room, CLayer* layer, int32_t depth, bool merge)
{
    if (!room || !layer || layer->depth == depth) return;
    const int32_t old = layer->depth;
    layer->depth = depth;
    // Merging moves the one instance element of a layer made for that instance.
    const bool merging = merge && layer->dynamic && HoldsLoneBoundInstance(layer);
    if (depth < old) {
        for (CLayer* p = layer->prev; p; p = p->prev) {
            if (merging && p->dynamic && p->depth == depth) {
                MergeLayerInto(room, layer, p);
                return;
            }
            if (p->depth < depth) {
                if (p->next != layer) {
                    UnlinkLayer(room, layer);
                    LinkLayerBefore(room, layer, p->next);
                }
                return;
            }
        }
        if (room->first != layer) {
            UnlinkLayer(room, layer);
            LinkLayerBefore(room, layer, room->first);
        }
    } else {
        for (CLayer* n = layer->next; n; n = n->next) {
            if (merging && n->dynamic && n->depth == depth) {
                MergeLayerInto(room, layer, n);
                return;
            }
            if (n->depth > depth) {
                if (layer->next != n) {
                    UnlinkLayer(room, layer);
                    LinkLayerBefore(room, layer, n);
                }
                return;
            }
        }
        if (room->last != layer) {
            UnlinkLayer(room, layer);
            LinkLayerBefore(room, layer, nullptr);
        }
    }
}

void CLayerManager::ClearRoomLayers(CLayerSet* room)
{
    if (!room) return;
    while (CLayer* layer = room->first) {
        while (layer->firstElement) FreeElement(room, layer, layer->firstElement, false);
        UnlinkLayer(room, layer);
        ReleaseLayer(layer);
    }
    room->layerMap.Clear();
    room->elementMap.Clear();
    room->instanceElementMap.Clear();
    room->elementCache = nullptr;
    room->sequenceElementIds.clear();
    room->effectLayerIds.clear();
}

// ---- elements -------------------------------------------------------------------------------------------------------

void CLayerManager::InsertElement(CLayerSet* room, CLayer* layer, CLayerElement* element, bool append)
{
    if (!room || !layer || !element) return;
    CLayerElement* before = nullptr;
    if (!append) {
        before = layer->firstElement;
        if (element->kind != LAYER_ELEMENT_INSTANCE) {
            // After the leading run of bound, active instance elements.
            while (before && before->kind == LAYER_ELEMENT_INSTANCE) {
                const CInstance* inst = static_cast<CLayerInstanceElement*>(before)->instance;
                if (!inst || Layer_IsDeactivated(inst)) break;
                before = before->next;
            }
        }
    }
    LinkElementBefore(layer, element, before);
    room->elementMap.Insert(element->id, element);
    if (element->kind == LAYER_ELEMENT_INSTANCE) {
        auto* ie = static_cast<CLayerInstanceElement*>(element);
        room->instanceElementMap.Insert(ie->instanceId, ie);
    }
}

int32_t CLayerManager::AddNewElement(CLayerSet* room, CLayer* layer, CLayerElement* element, bool setUp)
{
    if (!room || !layer || !element) return -1;
    element->id = NextElementID();
    InsertElement(room, layer, element, false);
    if (setUp) InitElementRuntime(room, layer, element);
    return element->id;
}

int32_t CLayerManager::AddNewElementAtDepth(CLayerSet* room, int32_t depth, CLayerElement* element, bool setUp, bool dynamicOnly)
{
    if (!room || !element) return -1;
    CLayer* layer = nullptr;
    for (CLayer* l = room->first; l && l->depth <= depth; l = l->next) {
        if (l->depth == depth && (!dynamicOnly || l->dynamic)) {
            layer = l;
            break;
        }
    }
    if (!layer) {
        if (!dynamicOnly) return -1;
        layer = CreateDynamicLayer(room, depth);
    }
    return AddNewElement(room, layer, element, setUp);
}

void CLayerManager::FreeElement(CLayerSet* room, CLayer* layer, CLayerElement* element, bool destroyInstance)
{
    if (!layer || !element) return;
    if (room) ForgetElement(room, element);
    ReleaseElementRuntime(room, element);
    int32_t destroyId = -1;
    switch (element->kind) {
        case LAYER_ELEMENT_BACKGROUND: {
            auto* e = static_cast<CLayerBackgroundElement*>(element);
            delete e->background;
            e->background = nullptr;
            break;
        }
        case LAYER_ELEMENT_INSTANCE: {
            auto* e = static_cast<CLayerInstanceElement*>(element);
            if (room) ForgetInstanceElement(room, e);
            if (e->instance) Layer_ClearInstanceLayer(e->instance);
            if (destroyInstance && e->instanceId != LAYER_INSTANCE_ID_NO_DESTROY) destroyId = e->instanceId;
            break;
        }
        case LAYER_ELEMENT_TILELIST: {
            auto* e = static_cast<CLayerTileListElement*>(element);
            MemoryManager_Free(e->source);
            e->source = nullptr;
            break;
        }
        case LAYER_ELEMENT_TILEMAP: {
            auto* e = static_cast<CLayerTilemapElement*>(element);
            if (e->cellsOwned) MemoryManager_Free(e->cells);
            e->cells = nullptr;
            break;
        }
        default: break;
    }
    // The element is gone from the layer and its pool before the instance's Destroy event runs, so
    // that the event sees a consistent layer.
    UnlinkElement(element);
    ReturnElement(element);
    if (destroyId >= 0) Layer_DestroyInstanceById(destroyId);
}

void CLayerManager::RemoveElement(CLayerSet* room, int32_t elementId, bool removeEmptyDynamicLayer, bool destroyInstance)
{
    CLayer* layer = nullptr;
    CLayerElement* element = GetElementFromID(room, elementId, &layer);
    if (!element) return;
    const int32_t layerId = layer ? layer->id : -1;
    FreeElement(room, layer, element, destroyInstance);
    // The Destroy event of an instance may have changed the layers: look the layer up again.
    layer = GetLayerFromID(room, layerId);
    if (removeEmptyDynamicLayer && layer && layer->dynamic && layer->elementCount == 0) RemoveLayer(room, layerId);
}

// ---- lookups ----------------------------------------------------------------------------------------------------------

CLayer* CLayerManager::GetLayerFromID(CLayerSet* room, int32_t id)
{
    if (!room) return nullptr;
    CLayerSet::LayerMap::Entry* e = room->layerMap.Find(id);
    return e ? e->value : nullptr;
}

CLayer* CLayerManager::GetLayerFromName(CLayerSet* room, const char* name)
{
    if (!room || !name) return nullptr;
    for (CLayer* l = room->first; l; l = l->next)
        if (l->name && strcasecmp(l->name, name) == 0) return l;
    return nullptr;
}

CLayerElement* CLayerManager::GetElementFromID(CLayerSet* room, int32_t elementId, CLayer** outLayer)
{
    if (!room) return nullptr;
    CLayerElement* element = room->elementCache;
    if (!element || element->id != elementId) {
        CLayerSet::ElementMap::Entry* e = room->elementMap.Find(elementId);
        if (!e) return nullptr;
        element = e->value;
        room->elementCache = element;
    }
    if (outLayer) *outLayer = element->layer;
    return element;
}

int32_t CLayerManager::GetInstanceLayerID(CLayerSet* room, int32_t instanceId)
{
    if (!room) return -1;
    CLayerSet::InstanceElementMap::Entry* e = room->instanceElementMap.Find(instanceId);
    return e && e->value->layer ? e->value->layer->id : -1;
}

// ---- target room -------------------------------------------------------------------------------------------------------

void CLayerManager::SetTargetRoomIndex(int32_t roomIndex) { g_World.layers.targetRoomIndex = roomIndex; }
int32_t CLayerManager::GetTargetRoomIndex() { return g_World.layers.targetRoomIndex; }

CLayerSet* CLayerManager::GetTargetRoom()
{
    const LayerHooks& hooks = Layer_Hooks();
    CLayerSet* room = nullptr;
    const int32_t target = g_World.layers.targetRoomIndex;
    if (target != -1 && hooks.templateRoomLayers) room = hooks.templateRoomLayers(target);
    if (!room && hooks.currentRoomLayers) room = hooks.currentRoomLayers();
    return room;
}

}  // namespace layersys
