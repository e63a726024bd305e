// The layers over a room's life: copying a template's layers into a run-time room, setting the
// elements up at room start and releasing them at room end.
#include <cstddef>
#include <cstring>
#include <utility>

#include "core/memory_manager.h"
#include "world/layers/layer_internal.h"
#include "world/layers/layer_script.h"

namespace layersys {

namespace {

// Object kind of the effect instances that layer effects hold.
constexpr int32_t OBJKIND_EFFECT_INSTANCE = 22;

// One allocation: the count, the pointers, then the records they point at.
RoomTileList* CopyTileList(const RoomTileList* source)
{
    // A negative count is treated as empty. The head below still reserves one pointer slot in that
    // case.
    const int32_t count = source->count > 0 ? source->count : 0;
    const size_t head = offsetof(RoomTileList, tiles) + static_cast<size_t>(count > 0 ? count : 1) * sizeof(RoomTileRecord*);
    // Rounds the head up to the record's alignment, so the records behind the pointers are
    // properly placed: with an alignment of 8, a head of 20 bytes becomes 24.
    const size_t headAligned = (head + alignof(RoomTileRecord) - 1) / alignof(RoomTileRecord) * alignof(RoomTileRecord);
    auto* bytes = static_cast<char*>(
        MemoryManager_Alloc(headAligned + static_cast<size_t>(count) * sizeof(RoomTileRecord), __FILE__, __LINE__, true));
    auto* list = reinterpret_cast<RoomTileList*>(bytes);
    auto* records = reinterpret_cast<RoomTileRecord*>(bytes + headAligned);
    list->count = count;
    for (int32_t i = 0; i < count; ++i) {
        // A null entry in the source is not read, yet its slot still points at a record, so the
        // indices match the source. The pointers lead into this same block, so the list is freed
        // as one piece.
        if (source->tiles[i]) records[i] = *source->tiles[i];
        list->tiles[i] = &records[i];
    }
    return list;
}

// T must be the type that belongs to the element's kind. The assignment copies the template's
// links and layer as well, which is why they are cleared at once; the id is kept.
template <class T>
T* CopyRecord(T* copy, const CLayerElement* from)
{
    *copy = *static_cast<const T*>(from);
    copy->runtimeReady = false;
    copy->layer = nullptr;
    copy->next = copy->prev = nullptr;
    return copy;
}

// A copy of a template element for a run-time room, or null for an element that is not copied.
CLayerElement* CopyElement(const CLayerElement* from)
{
    switch (from->kind) {
        case LAYER_ELEMENT_BACKGROUND: {
            const auto* src = static_cast<const CLayerBackgroundElement*>(from);
            // Checked before a record is taken, so a skipped element costs the pool nothing.
            if (!src->background) return nullptr;
            auto* e = CopyRecord(CLayerManager::AllocBackgroundElement(), from);
            // The data gets its own object because StepBackground changes the image index in it;
            // sharing would animate the template too.
            e->background = new CLayerBackgroundData(*src->background);
            return e;
        }
        case LAYER_ELEMENT_INSTANCE: {
            auto* e = CopyRecord(CLayerManager::AllocInstanceElement(), from);
            // The instance and name pointers are not carried over, but instanceId is, so the copy
            // still tells which instance it stands for.
            e->instance = nullptr;
            e->name = nullptr;
            return e;
        }
        case LAYER_ELEMENT_TILELIST: {
            const auto* src = static_cast<const CLayerTileListElement*>(from);
            if (!src->source && !src->firstBlock) return nullptr;
            // Built field by field instead of through CopyRecord, as the source list and the block
            // chain both need copies of their own.
            auto* e = CLayerManager::AllocTileListElement();
            e->id = src->id;
            e->tileCount = src->tileCount;
            if (src->source) e->source = CopyTileList(src->source);
            // Blocks are appended at the tail to keep their order, and blockCount is counted up
            // again from the new chain.
            for (const TileBlock* b = src->firstBlock; b; b = b->next) {
                TileBlock* copy = CLayerManager::AllocTileBlock();
                std::memcpy(copy->tiles, b->tiles, sizeof b->tiles);
                copy->used = b->used;
                copy->prev = e->lastBlock;
                (e->lastBlock ? e->lastBlock->next : e->firstBlock) = copy;
                e->lastBlock = copy;
                ++e->blockCount;
            }
            return e;
        }
        case LAYER_ELEMENT_SPRITE: {
            auto* e = CopyRecord(CLayerManager::AllocSpriteElement(), from);
            // The sequence head starts at the copied image index and runs forwards, whatever the
            // template held.
            e->sequenceHead = e->imageIndex;
            e->sequenceDirection = 1.0f;
            return e;
        }
        case LAYER_ELEMENT_TILEMAP: {
            const auto* src = static_cast<const CLayerTilemapElement*>(from);
            auto* e = CopyRecord(CLayerManager::AllocTilemapElement(), from);
            e->mask = 0x7FFFFFFF;
            // The template's pointer is dropped before the size test. A map without cells then
            // ends up with null and not owned, and Resize will not free the template's array.
            e->cells = nullptr;
            e->cellsOwned = false;
            // Both sides must be positive before the conversion, since a negative number would
            // turn into a huge size.
            const size_t n = src->width > 0 && src->height > 0 ? static_cast<size_t>(src->width) * static_cast<size_t>(src->height) : 0;
            if (src->cells && n > 0) {
                e->cells = static_cast<TileWord*>(MemoryManager_Alloc(n * sizeof(TileWord), __FILE__, __LINE__, false));
                std::memcpy(e->cells, src->cells, n * sizeof(TileWord));
                e->cellsOwned = true;
            }
            return e;
        }
        case LAYER_ELEMENT_PARTICLESYSTEM: return CopyRecord(CLayerManager::AllocParticleSystemElement(), from);
        case LAYER_ELEMENT_TILE: return CopyRecord(CLayerManager::AllocTileElement(), from);
        case LAYER_ELEMENT_SEQUENCE: {
            auto* e = CopyRecord(CLayerManager::AllocSequenceElement(), from);
            e->changeFlags = 0;
            return e;
        }
        default: return nullptr;
    }
}

}  // namespace

void CLayerManager::CopyRoomLayers(CLayerSet* room, const CLayerSet* templateRoom)
{
    // Copying a room onto itself is refused, because the clearing below would destroy the layers
    // about to be read.
    if (!room || !templateRoom || room == templateRoom) return;
    ClearRoomLayers(room);
    for (const CLayer* from = templateRoom->first; from; from = from->next) {
        CLayer* layer = AllocLayer();
        layer->id = from->id;
        layer->depth = from->depth;
        layer->xOffset = from->xOffset;
        layer->yOffset = from->yOffset;
        layer->hSpeed = from->hSpeed;
        layer->vSpeed = from->vSpeed;
        layer->visible = from->visible;
        // Linked before the script values are checked: a report raised by the check leaves a
        // consistent room.
        LinkLayerBefore(room, layer, nullptr);
        // The template's layer id is kept, so lookups by id work for the run-time layer just as
        // for the template's.
        room->layerMap.Insert(layer->id, layer);
        layer->SetBeginScript(from->beginScript);
        layer->SetEndScript(from->endScript);
        layer->effectEnabled = from->effectEnabled;
        layer->effectToBeEnabled = from->effectToBeEnabled;
        Layer_SetEffectValue(layer, from->effect);
        layer->shaderId = from->shaderId;
        // Only an effect object of the effect instance kind puts the layer on the room's effect
        // list, and the scan keeps an id from being listed twice.
        if (RValue_GetKind(&layer->effect) == KIND_OBJECT && layer->effect.obj &&
            layer->effect.obj->objectKind == OBJKIND_EFFECT_INSTANCE) {
            bool listed = false;
            for (int32_t id : room->effectLayerIds) listed |= id == layer->id;
            if (!listed) room->effectLayerIds.push_back(layer->id);
        }
        // The layer needs its own copy, because ReleaseLayer frees it.
        layer->initialEffect = LayerEffectInfo::Copy(from->initialEffect);
        // Comes after both scripts are set, since it makes the shared script instance only if this
        // layer has a runnable one.
        LayerScript_EnsureFor(layer);
        // An owned name is duplicated so each layer can free its own. Any other name is shared by
        // pointer and must outlive the copy.
        if (from->name && from->nameOwned) {
            layer->name = Layer_CopyText(from->name);
            layer->nameOwned = true;
        } else {
            layer->name = from->name;
        }
        for (const CLayerElement* e = from->firstElement; e; e = e->next) {
            CLayerElement* copy = CopyElement(e);
            // Elements that CopyElement declines, such as a background without data, are left out;
            // the rest are inserted in template order.
            if (!copy) continue;
            InsertElement(room, layer, copy, false);
            if (copy->kind == LAYER_ELEMENT_TILELIST) copy->runtimeReady = true;
        }
    }
}

void CLayerManager::StartRoomLayers(CLayerSet* room, const std::vector<CInstance*>& instances)
{
    if (!room || !Layer_IsLayerMode()) return;
    std::vector<std::pair<CLayerElement*, int32_t>> elements;
    for (CLayer* layer = room->first; layer; layer = layer->next) {
        // Setting an instance element up may drop another element of the same instance: work from
        // a snapshot and skip elements that left the layer meanwhile.
        elements.clear();
        for (CLayerElement* e = layer->firstElement; e; e = e->next) elements.emplace_back(e, e->id);
        // The id is compared too, because a record given back to its pool may have been taken
        // again for a different element.
        for (auto [e, id] : elements)
            if (e->layer == layer && e->id == id) InitElementRuntime(room, layer, e);
    }
    // Runs only after the elements of every layer have been set up.
    for (CInstance* inst : instances) AddInstance(room, inst);
    for (CLayer* layer = room->first; layer; layer = layer->next) {
        // Moves the elements of deactivated instances to the tail, where StepElements stops at the
        // first one. Going from the back, a list A, d1, B, d2 becomes A, B, d2, d1. Moved elements
        // land behind the walk and are not met again.
        CLayerElement* e = layer->lastElement;
        while (e) {
            // Read before the move, which changes the element's prev.
            CLayerElement* prev = e->prev;
            if (e->kind == LAYER_ELEMENT_INSTANCE) {
                const CInstance* inst = static_cast<CLayerInstanceElement*>(e)->instance;
                if (inst && Layer_IsDeactivated(inst)) {
                    UnlinkElement(e);
                    LinkElementBefore(layer, e, nullptr);
                }
            }
            e = prev;
        }
    }
}

void CLayerManager::EndRoomLayers(CLayerSet* room)
{
    if (!room) return;
    // The elements stay linked, and next is read after the release, so ReleaseElementRuntime must
    // not take the element out of the list or recycle it.
    for (CLayer* layer = room->first; layer; layer = layer->next)
        for (CLayerElement* e = layer->firstElement; e; e = e->next) ReleaseElementRuntime(room, e);
    // Forgets the script instance; the next layer copied with a runnable script makes a new one.
    LayerScript_Drop();
}

}  // namespace layersys
