// Layer operations that place, move and release instances, and the run-time set-up of elements.
#include <cmath>
#include <limits>

#include "core/console.h"
#include "world/layers/layer_internal.h"

namespace layersys {

namespace {

// An instance depth as a layer depth: truncated toward zero; NaN gives 0 and values beyond the
// int32 range the nearest end of it.
int32_t DepthToLayerDepth(float depth)
{
    // NaN has to be caught first: both comparisons below are false for it, and converting it to
    // int32_t is undefined behaviour.
    if (std::isnan(depth)) return 0;
    // 2147483648.0f is exactly 2^31. The largest int32_t has no float of its own, so the test is
    // >= against the next power of two, which keeps the cast below in range. The cast drops the
    // fraction: 99.9 gives 99 and -0.5 gives 0.
    if (depth >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (depth <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(depth);
}

CLayerInstanceElement* InstanceElementOf(CLayerSet* room, int32_t instanceId)
{
    CLayerSet::InstanceElementMap::Entry* e = room->instanceElementMap.Find(instanceId);
    return e ? e->value : nullptr;
}

// Moves an element to the front or the end of its own layer's list.
void MoveElement(CLayerElement* element, bool toEnd)
{
    CLayer* layer = element->layer;
    UnlinkElement(element);
    LinkElementBefore(layer, element, toEnd ? nullptr : layer->firstElement);
}

}  // namespace

// ---- instances ------------------------------------------------------------------------------------------

void CLayerManager::AddInstance(CLayerSet* room, CInstance* inst)
{
    if (!Layer_IsLayerMode() || !room || !inst || Layer_IsOnLayer(inst)) return;
    // The layer is chosen in three steps: the one named by the instance's layer id, then that of a
    // waiting element, then a dynamic layer at the instance's depth. An id that matches no layer
    // of this room falls through just as -1 does.
    CLayer* layer = inst->layer != -1 ? GetLayerFromID(room, inst->layer) : nullptr;
    if (!layer) {
        // An element of the room data waiting for this instance keeps its place.
        const CLayerInstanceElement* waiting = InstanceElementOf(room, inst->id);
        if (waiting && !waiting->instance) layer = waiting->layer;
    }
    if (!layer) {
        const int32_t depth = DepthToLayerDepth(inst->depth);
        // Stopping at the first deeper layer relies on the list being in ascending depth order. A
        // layer of equal depth that is not dynamic is passed over, so at depth 100 a dynamic layer
        // standing after a fixed one is still found.
        for (CLayer* l = room->first; l && l->depth <= depth; l = l->next) {
            if (l->depth == depth && l->dynamic) {
                layer = l;
                break;
            }
        }
        if (!layer) layer = CreateDynamicLayer(room, depth);
    }
    AddInstanceToLayer(room, layer, inst);
}

// Ties an instance to a layer through an element, reusing the element already mapped to its id or
// allocating a new one. With a reused element the layer argument can be overridden by the
// element's own layer.
void CLayerManager::AddInstanceToLayer(CLayerSet* room, CLayer* layer, CInstance* inst)
{
    if (!room || !layer || !inst || Layer_IsOnLayer(inst)) return;
    CLayerInstanceElement* element = InstanceElementOf(room, inst->id);
    if (element && element->instance) {
        OutputConsole->Output("Attempting to add instance %d multiple times to a layer\n", inst->id);
        return;
    }
    const bool reused = element != nullptr;
    if (reused) {
        // An element of the room data waiting for its instance: the instance joins that element's
        // layer, which keeps the instance's layer id and its element's layer the same.
        if (element->layer) layer = element->layer;
    } else {
        element = AllocInstanceElement();
        element->id = NextElementID();
        element->instanceId = inst->id;
    }
    element->instance = inst;
    Layer_BindInstance(inst, layer);
    // The instance takes the layer's whole-number depth: one of depth 10.7 put on a dynamic layer
    // at 10 ends with 10.0. ApplyDepthChange then sees no difference until the depth is changed
    // again.
    inst->depth = static_cast<float>(layer->depth);
    // Set before the insertion, so that InitElementRuntime returns at once for this element.
    element->runtimeReady = true;
    // A reused element is already in its layer's list and must not be inserted a second time. It
    // is only moved to the end when its instance is deactivated.
    if (!reused) InsertElement(room, layer, element, Layer_InDeactivatedList(inst));
    else if (Layer_IsDeactivated(inst)) MoveElement(element, true);
}

void CLayerManager::RemoveInstance(CLayerSet* room, CInstance* inst)
{
    if (!room || !inst || !Layer_IsOnLayer(inst)) return;
    // When the layer id no longer resolves there is no layer to take the instance from, so only
    // its flag and id are reset.
    if (CLayer* layer = GetLayerFromID(room, inst->layer)) RemoveInstanceFromLayer(room, layer, inst);
    else Layer_ClearInstanceLayer(inst);
}

void CLayerManager::RemoveInstanceFromLayer(CLayerSet* room, CLayer* layer, CInstance* inst)
{
    if (!room || !layer || !inst || !Layer_IsOnLayer(inst)) return;
    CLayerInstanceElement* element = InstanceElementOf(room, inst->id);
    if (!element || !element->layer) return;
    // On a mismatch nothing is changed: the element, the maps and the instance's flag all stay as
    // they were.
    if (element->layer != layer) {
        OutputConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", inst->id, layer->id);
        return;
    }
    // The maps and the list must let go of the element before ReturnElement resets it and gives it
    // to the pool. Otherwise a lookup could reach an element already in use for something else.
    ForgetElement(room, element);
    room->instanceElementMap.Remove(inst->id);
    UnlinkElement(element);
    ReturnElement(element);
    Layer_ClearInstanceLayer(inst);
    // A dynamic layer goes with its last element, while other layers stay even when empty. The
    // layer pointer may therefore be dead once this method returns.
    if (layer->dynamic && layer->elementCount == 0) RemoveLayer(room, layer->id);
}

void CLayerManager::ReorderInstanceElement(CLayerSet* room, CInstance* inst)
{
    if (!Layer_IsLayerMode() || !room || !inst || !Layer_IsOnLayer(inst)) return;
    if (!GetLayerFromID(room, inst->layer)) return;
    CLayerInstanceElement* element = InstanceElementOf(room, inst->id);
    if (!element || !element->layer) return;
    // A deactivated instance goes to the end of its layer's list and an active one to the front.
    MoveElement(element, Layer_IsDeactivated(inst));
}

// Brings the layer in line with a depth already written to the instance, either by shifting the
// layer itself or by taking the instance off and adding it again.
void CLayerManager::ApplyDepthChange(CLayerSet* room, CInstance* inst)
{
    if (!room || !inst || !Layer_IsOnLayer(inst)) return;
    CLayer* layer = GetLayerFromID(room, inst->layer);
    if (!layer) return;
    const int32_t depth = DepthToLayerDepth(inst->depth);
    // The truncated depth is compared, so a change from 100 to 100.4 keeps the instance where it
    // is.
    if (layer->depth == depth) return;
    // For a dynamic layer at 100 holding only this instance, a new depth of 105.5 differs by 5.5
    // and the layer moves to 105. A new depth of 130 differs by 30, so the instance changes layers
    // instead.
    if (std::fabs(inst->depth - static_cast<float>(layer->depth)) < 20.0f && layer->dynamic && layer->elementCount == 1) {
        // A layer made for this instance alone follows it.
        const CLayerElement* only = layer->firstElement;
        if (only->kind == LAYER_ELEMENT_INSTANCE && static_cast<const CLayerInstanceElement*>(only)->instance == inst)
            SetLayerDepth(room, layer, depth, true);
        return;
    }
    // The removal can delete the layer, so it is not used after this. The layer id must be -1
    // before AddInstance, or the old layer would be picked by id and the new depth ignored.
    RemoveInstanceFromLayer(room, layer, inst);
    Layer_ClearInstanceLayer(inst);
    AddInstance(room, inst);
}

void CLayerManager::MoveElementToLayer(CLayerSet* room, CLayerElement* element, CLayer* target)
{
    if (!room || !element || !target || element->layer == target) return;
    UnlinkElement(element);
    // UnlinkElement leaves the layer pointer in place, so it is cleared here before the element
    // joins the target.
    element->layer = nullptr;
    CInstance* inst = element->kind == LAYER_ELEMENT_INSTANCE ? static_cast<CLayerInstanceElement*>(element)->instance : nullptr;
    // The instance must carry the target's id before ReorderInstanceElement runs, since that
    // method checks the flag and looks the layer up by id.
    if (inst) Layer_BindInstance(inst, target);
    InsertElement(room, target, element, false);
    if (inst) ReorderInstanceElement(room, inst);
}

// ---- run-time set-up ----------------------------------------------------------------------------------------

void CLayerManager::InitElementRuntime(CLayerSet* room, CLayer* layer, CLayerElement* element)
{
    if (!room || !layer || !element || element->runtimeReady) return;
    switch (element->kind) {
        case LAYER_ELEMENT_INSTANCE: {
            auto* e = static_cast<CLayerInstanceElement*>(element);
            CInstance* inst = Layer_FindInstance(e->instanceId);
            if (!inst) return;
            if (inst->layer != -1 && Layer_IsOnLayer(inst)) {
                // The instance already sits on a layer of this room: its older element goes.
                if (CLayer* old = GetLayerFromID(room, inst->layer)) {
                    for (CLayerElement* o = old->firstElement; o; o = o->next) {
                        // The element being set up may be in this same list, so it is skipped;
                        // only another element holding the same instance is returned to the pool.
                        if (o != e && o->kind == LAYER_ELEMENT_INSTANCE && static_cast<CLayerInstanceElement*>(o)->instance == inst) {
                            ForgetElement(room, o);
                            UnlinkElement(o);
                            ReturnElement(o);
                            break;
                        }
                    }
                }
            }
            e->instance = inst;
            Layer_BindInstance(inst, layer);
            room->instanceElementMap.Insert(inst->id, e);
            break;
        }
        case LAYER_ELEMENT_TILELIST: BuildTileBlocks(room, layer, static_cast<CLayerTileListElement*>(element)); break;
        case LAYER_ELEMENT_PARTICLESYSTEM: {
            auto* e = static_cast<CLayerParticleElement*>(element);
            // A system is requested only for an element that names an asset and has no system yet.
            // The element counts as ready either way.
            if (e->assetIndex != -1 && e->systemId == -1 && Layer_Hooks().createParticleSystem) Layer_Hooks().createParticleSystem(e);
            break;
        }
        case LAYER_ELEMENT_SEQUENCE: {
            auto* e = static_cast<CLayerSequenceElement*>(element);
            // A missing hook is treated like a failed creation.
            const int32_t index = Layer_Hooks().createSequenceInstance ? Layer_Hooks().createSequenceInstance(e) : -1;
            if (index < 0) {
                OutputConsole->Output("Couldn't create new sequence instance for layer element\n");
                return;
            }
            room->sequenceElementIds.push_back(e->id);
            e->instanceIndex = index;
            break;
        }
        case LAYER_ELEMENT_BACKGROUND:
        case LAYER_ELEMENT_SPRITE:
        case LAYER_ELEMENT_TILEMAP:
        case LAYER_ELEMENT_TILE: break;
        default: return;
    }
    element->runtimeReady = true;
}

// Undoes the run-time set-up but leaves the element in its layer. Clearing runtimeReady lets
// InitElementRuntime set it up again.
void CLayerManager::ReleaseElementRuntime(CLayerSet* room, CLayerElement* element)
{
    if (!element || !element->runtimeReady) return;
    switch (element->kind) {
        case LAYER_ELEMENT_INSTANCE: {
            auto* e = static_cast<CLayerInstanceElement*>(element);
            // The instance is looked up by id instead of through the stored pointer, so one that
            // the lookup no longer finds is not touched.
            if (CInstance* inst = Layer_FindInstance(e->instanceId)) Layer_ClearInstanceLayer(inst);
            e->instance = nullptr;
            break;
        }
        case LAYER_ELEMENT_TILELIST: {
            auto* e = static_cast<CLayerTileListElement*>(element);
            while (TileBlock* b = e->firstBlock) {
                // The next pointer is taken before the block is released.
                e->firstBlock = b->next;
                ReleaseTileBlock(b);
            }
            e->lastBlock = nullptr;
            e->blockCount = 0;
            break;
        }
        case LAYER_ELEMENT_SEQUENCE: {
            auto* e = static_cast<CLayerSequenceElement*>(element);
            if (room) {
                std::vector<int32_t>& ids = room->sequenceElementIds;
                for (size_t i = 0; i < ids.size(); ++i) {
                    if (ids[i] == e->id) {
                        ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(i));
                        break;
                    }
                }
            }
            if (Layer_Hooks().releaseSequenceInstance) Layer_Hooks().releaseSequenceInstance(e);
            break;
        }
        default: break;
    }
    element->runtimeReady = false;
}

void CLayerManager::BuildTileBlocks(CLayerSet* room, CLayer* layer, CLayerTileListElement* element)
{
    if (!room || !layer || !element) return;
    // A missing source or a count below one gives no tiles and no blocks.
    const int32_t count = element->source && element->source->count > 0 ? element->source->count : 0;
    element->tileCount = count;
    TileBlock* block = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        // A new block starts at tile 0 and at each further multiple of TILE_BLOCK_SIZE, so the
        // block count is the tile count divided by that size, rounded up.
        if (i % TILE_BLOCK_SIZE == 0) {
            block = AllocTileBlock();
            block->prev = element->lastBlock;
            if (element->lastBlock) element->lastBlock->next = block;
            else element->firstBlock = block;
            element->lastBlock = block;
            ++element->blockCount;
        }
        const RoomTileRecord* r = element->source->tiles[i];
        RoomTile& t = block->tiles[i % TILE_BLOCK_SIZE];
        // Counted before the null test, so a missing record still takes up its slot and tile i
        // stays at slot i % TILE_BLOCK_SIZE of block i / TILE_BLOCK_SIZE.
        ++block->used;
        if (!r) continue;
        t.x = static_cast<float>(r->x);
        t.y = static_cast<float>(r->y);
        t.depth = static_cast<float>(r->depth);
        t.background = r->background;
        t.left = r->left;
        t.top = r->top;
        t.width = r->width;
        t.height = r->height;
        t.id = r->id;
        t.xscale = r->xscale;
        t.yscale = r->yscale;
        // The low 24 bits are the blend colour and the top byte the alpha: 0x80FFFFFF gives blend
        // 0xFFFFFF and alpha 128/255, about 0.5.
        t.blend = r->colour & 0xFFFFFF;
        t.alpha = static_cast<float>(r->colour >> 24) / 255.0f;
        t.visible = true;
    }
}

}  // namespace layersys
