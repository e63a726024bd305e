// The room's layers and elements: adding, removing and reordering layers, inserting and freeing
// elements, lookups by id and name, and the target room. The records' pools, ids and list links are
// in layer_records.cpp; the operations that concern instances are in layer_instance.cpp.
#include "world/layers/layer.h"

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <new>

#include "core/memory_manager.h"
#include "world/layers/layer_internal.h"
#include "world/rooms/world_state.h"

namespace layersys {

// ---- layers -------------------------------------------------------------------------------------------------------

void CLayerManager::LinkLayer(CLayerSet* room, CLayer* layer)
{
    if (!room || !layer) return;
    CLayer* before = room->first;
    while (before && before->depth <= layer->depth) before = before->next;
    // The list runs by ascending depth, and the walk passes equal depths: among 0, 100, 200 a new
    // 100 lands just before 200, after the old 100. A null anchor puts the layer at the tail.
    LinkLayerBefore(room, layer, before);
    // The id is the key here, so it has to be set before a layer is linked.
    room->layerMap.Insert(layer->id, layer);
}

CLayer* CLayerManager::AddLayer(CLayerSet* room, int32_t depth, const char* name)
{
    CLayer* layer = AllocLayer();
    layer->id = NextLayerID();
    layer->depth = depth;
    if (name) {
        // The layer keeps its own copy of the text, and nameOwned marks it as the layer's.
        layer->name = Layer_CopyText(name);
        layer->nameOwned = true;
    }
    LinkLayer(room, layer);
    return layer;
}

CLayer* CLayerManager::CreateDynamicLayer(CLayerSet* room, int32_t depth)
{
    CLayer* layer = AddLayer(room, depth, nullptr);
    // The flag lets SetLayerDepth merge this layer away and lets RemoveElement drop it once it is
    // empty.
    layer->dynamic = true;
    return layer;
}

void CLayerManager::RemoveLayer(CLayerSet* room, int32_t layerId)
{
    CLayer* layer = GetLayerFromID(room, layerId);
    // Freeing the elements below can run Destroy events, and one of those may ask to remove this
    // same layer. The flag turns that nested call away, so the layer is not released twice.
    if (!layer || layer->deleting) return;
    layer->deleting = true;
    while (layer->firstElement) FreeElement(room, layer, layer->firstElement, true);
    // The layer stays linked and findable until its elements are gone, so events run during the
    // loop still see it in the room.
    UnlinkLayer(room, layer);
    room->layerMap.Remove(layer->id);
    ReleaseLayer(layer);
}

namespace {

// Moves the lone instance element of `from` into `target` and drops `from` (its depth is already
// the target's).
void MergeLayerInto(CLayerSet* room, CLayer* from, CLayer* target)
{
    // The cast relies on HoldsLoneBoundInstance having passed for this layer.
    auto* element = static_cast<CLayerInstanceElement*>(from->firstElement);
    // The element record lives on under the same id, so the room's element maps need no change.
    UnlinkElement(element);
    CInstance* inst = element->instance;
    CLayerElement* before = target->firstElement;
    // An active instance goes to the head. A deactivated one goes before the first deactivated
    // instance element, or to the tail if there is none: with active A, B and deactivated C, it
    // lands between B and C.
    if (Layer_InDeactivatedList(inst)) {
        while (before &&
               !(before->kind == LAYER_ELEMENT_INSTANCE && Layer_InDeactivatedList(static_cast<CLayerInstanceElement*>(before)->instance)))
            before = before->next;
    }
    LinkElementBefore(target, element, before);
    // The instance has to name the target before the old layer and its id disappear.
    Layer_SetInstanceLayerId(inst, target->id);
    UnlinkLayer(room, from);
    room->layerMap.Remove(from->id);
    CLayerManager::ReleaseLayer(from);
}

bool HoldsLoneBoundInstance(const CLayer* layer)
{
    const CLayerElement* e = layer->firstElement;
    // The count is tested first, so an empty layer's null first element is not dereferenced.
    return layer->elementCount == 1 && e->kind == LAYER_ELEMENT_INSTANCE && static_cast<const CLayerInstanceElement*>(e)->instance;
}

}  // namespace

void CLayerManager::SetLayerDepth(CLayerSet* room, CLayer* layer, int32_t depth, bool merge)
{
    // An equal depth returns here, so a merge is tried only when the depth really changes.
    if (!room || !layer || layer->depth == depth) return;
    const int32_t old = layer->depth;
    layer->depth = depth;
    // Merging moves the one instance element of a layer made for that instance.
    const bool merging = merge && layer->dynamic && HoldsLoneBoundInstance(layer);
    // The layer moves from its present place towards its new depth and passes layers of equal
    // depth on the way. With A 10, B 20, C 30, lowering C to 10 gives C, A, B, while raising A to
    // 30 gives B, C, A.
    if (depth < old) {
        for (CLayer* p = layer->prev; p; p = p->prev) {
            if (merging && p->dynamic && p->depth == depth) {
                // The merge releases the layer, so nothing may touch it afterwards.
                MergeLayerInto(room, layer, p);
                return;
            }
            if (p->depth < depth) {
                // When p already precedes the layer, the place is right, and p->next would be the
                // layer itself, which cannot serve as its own anchor.
                if (p->next != layer) {
                    UnlinkLayer(room, layer);
                    LinkLayerBefore(room, layer, p->next);
                }
                return;
            }
        }
        // No layer has a smaller depth, so this one belongs at the front.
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
            // No layer is deeper, and the null anchor makes it the last.
            LinkLayerBefore(room, layer, nullptr);
        }
    }
}

void CLayerManager::ClearRoomLayers(CLayerSet* room)
{
    if (!room) return;
    // Instances outlive this: the elements are freed without destroying them, unlike in
    // RemoveLayer.
    while (CLayer* layer = room->first) {
        while (layer->firstElement) FreeElement(room, layer, layer->firstElement, false);
        UnlinkLayer(room, layer);
        ReleaseLayer(layer);
    }
    room->layerMap.Clear();
    room->elementMap.Clear();
    room->instanceElementMap.Clear();
    // GetElementFromID looks here before the map, so a pointer left behind would lead it to a
    // freed element.
    room->elementCache = nullptr;
    room->sequenceElementIds.clear();
    room->effectLayerIds.clear();
}

// ---- elements -------------------------------------------------------------------------------------------------------

void CLayerManager::InsertElement(CLayerSet* room, CLayer* layer, CLayerElement* element, bool append)
{
    if (!room || !layer || !element) return;
    CLayerElement* before = nullptr;
    // An instance element goes to the head; another kind goes behind the leading instances. For
    // instances I, J and a tilemap T, a new background lands between J and T. When appending, the
    // null anchor means the tail.
    if (!append) {
        before = layer->firstElement;
        if (element->kind != LAYER_ELEMENT_INSTANCE) {
            // After the leading run of bound, active instance elements.
            while (before && before->kind == LAYER_ELEMENT_INSTANCE) {
                const CInstance* inst = static_cast<CLayerInstanceElement*>(before)->instance;
                // An unbound or deactivated instance ends the run, so the new element goes in
                // front of it.
                if (!inst || Layer_IsDeactivated(inst)) break;
                before = before->next;
            }
        }
    }
    LinkElementBefore(layer, element, before);
    room->elementMap.Insert(element->id, element);
    if (element->kind == LAYER_ELEMENT_INSTANCE) {
        auto* ie = static_cast<CLayerInstanceElement*>(element);
        // Keyed by the stored instance id, so an element whose instance pointer is still null can
        // be found too.
        room->instanceElementMap.Insert(ie->instanceId, ie);
    }
}

int32_t CLayerManager::AddNewElement(CLayerSet* room, CLayer* layer, CLayerElement* element, bool setUp)
{
    if (!room || !layer || !element) return -1;
    // InsertElement uses the id as its map key, so it must be given first.
    element->id = NextElementID();
    InsertElement(room, layer, element, false);
    // Set up after linking, when the element already has its id and its place in the layer.
    if (setUp) InitElementRuntime(room, layer, element);
    return element->id;
}

int32_t CLayerManager::AddNewElementAtDepth(CLayerSet* room, int32_t depth, CLayerElement* element, bool setUp, bool dynamicOnly)
{
    if (!room || !element) return -1;
    CLayer* layer = nullptr;
    // Ascending depth lets the search stop at the first deeper layer.
    for (CLayer* l = room->first; l && l->depth <= depth; l = l->next) {
        if (l->depth == depth && (!dynamicOnly || l->dynamic)) {
            layer = l;
            break;
        }
    }
    if (!layer) {
        // Without dynamicOnly no layer is made: the call fails with -1, and the element is neither
        // given an id nor linked.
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
    // The id is copied out because the element has gone back to its pool by the time the instance
    // is destroyed.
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
            // Done even when the instance is to live on, so that it does not keep pointing at a
            // layer that no longer holds it.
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
            // Cells that the element does not own are left alone; the pointer is dropped in both
            // cases.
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
    // The instance is looked up by id, so one that no longer exists is simply passed over.
    if (destroyId >= 0) Layer_DestroyInstanceById(destroyId);
}

void CLayerManager::RemoveElement(CLayerSet* room, int32_t elementId, bool removeEmptyDynamicLayer, bool destroyInstance)
{
    CLayer* layer = nullptr;
    CLayerElement* element = GetElementFromID(room, elementId, &layer);
    if (!element) return;
    // The id is kept in place of the pointer, which may be stale after the free.
    const int32_t layerId = layer ? layer->id : -1;
    FreeElement(room, layer, element, destroyInstance);
    // The Destroy event of an instance may have changed the layers: look the layer up again.
    layer = GetLayerFromID(room, layerId);
    // The count is read after the event, so a layer that gained an element meanwhile stays.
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
    // Case is ignored, so "floor" finds "Floor"; among equal names the one with the lowest depth
    // wins.
    for (CLayer* l = room->first; l; l = l->next)
        if (l->name && strcasecmp(l->name, name) == 0) return l;
    return nullptr;
}

CLayerElement* CLayerManager::GetElementFromID(CLayerSet* room, int32_t elementId, CLayer** outLayer)
{
    if (!room) return nullptr;
    // The last element found is remembered, so repeated calls for one id skip the map. A failed
    // search leaves the remembered element in place.
    CLayerElement* element = room->elementCache;
    if (!element || element->id != elementId) {
        CLayerSet::ElementMap::Entry* e = room->elementMap.Find(elementId);
        if (!e) return nullptr;
        element = e->value;
        room->elementCache = element;
    }
    // Written only on success, so a caller must preset its variable, as RemoveElement does with
    // null.
    if (outLayer) *outLayer = element->layer;
    return element;
}

int32_t CLayerManager::GetInstanceLayerID(CLayerSet* room, int32_t instanceId)
{
    if (!room) return -1;
    CLayerSet::InstanceElementMap::Entry* e = room->instanceElementMap.Find(instanceId);
    // An unknown instance and an element without a layer both give -1.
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
    // A target of -1 means none is set. If the template hook is absent or returns null, the
    // current room is used; the result is null when neither hook supplies a room.
    if (target != -1 && hooks.templateRoomLayers) room = hooks.templateRoomLayers(target);
    if (!room && hooks.currentRoomLayers) room = hooks.currentRoomLayers();
    return room;
}

}  // namespace layersys
