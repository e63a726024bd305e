// Particle systems on room layers: creation on an element, the element's moves and the binding
// kept across room changes.
#include "world/particles/particle_layer.h"

#include <cmath>
#include <string>

#include "fx/particle.h"
#include "world/layers/layer.h"
#include "world/layers/layer_internal.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"

using namespace layersys;

namespace {

// Null when there is no current room, so the code that places an element tests it first.
CLayerSet* CurrentLayers()
{
    CRoom* room = Room_Current();
    return room ? &room->layers : nullptr;
}

// System and element refer to each other by number: systemId here and elementId in the system's
// record. A caller that has no system yet passes -1, and ParticleSystem_Create fills the index in
// later.
CLayerParticleElement* NewElement(int32_t system)
{
    CLayerParticleElement* e = CLayerManager::AllocParticleSystemElement();
    e->systemId = system;
    return e;
}

// Takes the system's element out of the current room (its emptied depth layer too).
void DropElement(CParticleSystem& s)
{
    if (s.elementId != -1) CLayerManager::RemoveElement(CurrentLayers(), s.elementId, true, false);
    // -1 marks the system as unbound. ParticleSystem_AttachToLayers looks for it, and a second
    // DropElement then does nothing.
    s.elementId = -1;
}

// A new element for the system at the depth of the current room (on a layer made for it when none).
void PlaceAtDepth(int32_t index, int32_t depth)
{
    // The element id is overwritten without a look at the old one, so callers drop the old element
    // first or check that the id is -1. Without a room the system stays unbound.
    CParticleSystem* s = ParticleSystem_Get(index);
    CLayerSet* room = CurrentLayers();
    if (!s || !room) return;
    s->elementId = CLayerManager::AddNewElementAtDepth(room, depth, NewElement(index), false, true);
}

// Converting a float outside the int32 range is undefined, so the value is clamped first and a NaN
// or infinity gives 0. For example 50.9 gives 50, -3.7 gives -3 and 1e12 gives 2100000000.
int32_t Truncated(float depth) { return std::isfinite(depth) ? static_cast<int32_t>(std::fmax(std::fmin(depth, 2.1e9f), -2.1e9f)) : 0; }

}  // namespace

int32_t ParticleSystem_Create(int32_t layerId, bool persistent, CLayerParticleElement* element)
{
    const int32_t index = ParticleSystem_NewRecord();
    CParticleSystem& s = *ParticleSystem_Get(index);
    s.elementId = -1;
    // Without an element the record stays unbound, and neither ownership nor depth is set here.
    if (!element) return index;
    element->systemId = index;
    s.elementId = element->id;
    s.ownedByRoom = !persistent;
    if (layerId != -1) {
        // Only the layer's depth is copied; the element stays where the caller put it. The target
        // room is searched first because the id may belong to a room other than the current one.
        CLayer* layer = CLayerManager::GetLayerFromID(CLayerManager::GetTargetRoom(), layerId);
        if (!layer) layer = CLayerManager::GetLayerFromID(CurrentLayers(), layerId);
        if (layer) s.depth = static_cast<float>(layer->depth);
    }
    return index;
}

int32_t ParticleSystem_CreateOnLayer(int32_t layerId, bool persistent)
{
    CLayerSet* current = CurrentLayers();
    if (!Layer_IsLayerMode() || !current) return -1;
    CLayerParticleElement* e = nullptr;
    if (layerId == -1) {
        // The element comes before its system, so it starts with system -1.
        e = NewElement(-1);
        CLayerManager::AddNewElementAtDepth(current, 0, e, false, true);
    } else {
        CLayerSet* target = CLayerManager::GetTargetRoom();
        CLayer* layer = CLayerManager::GetLayerFromID(target, layerId);
        // Checked before the element is allocated, so an unknown layer leaves nothing behind.
        if (!layer) return -1;
        e = NewElement(-1);
        // The element must live in the current room. If the layer is in another room at depth 300,
        // the element goes to depth 0 here, yet ParticleSystem_Create still stores 300 as the
        // system's depth.
        if (target == current) CLayerManager::AddNewElement(current, layer, e, false);
        else CLayerManager::AddNewElementAtDepth(current, 0, e, false, true);
    }
    return ParticleSystem_Create(layerId, persistent, e);
}

int32_t ParticleSystem_CreateFromAsset(int32_t asset, int32_t layerId, bool persistent, CLayerParticleElement* element)
{
    const int32_t index = element ? ParticleSystem_Create(-1, persistent, element) : ParticleSystem_CreateOnLayer(layerId, persistent);
    if (index >= 0) ParticleSystem_AddAssetEmitters(index, asset);
    return index;
}

void ParticleSystem_CreateForElement(CLayerParticleElement* element)
{
    if (element && ParticleSystemAsset_Get(element->assetIndex)) ParticleSystem_CreateFromAsset(element->assetIndex, -1, false, element);
}

void ParticleSystem_Clear(int32_t index, bool rehome)
{
    CParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    // The element id is still needed below to find and drop the element, so the reset must leave
    // it alone.
    ParticleSystem_ResetRecord(index);
    CLayerSet* room = CurrentLayers();
    if (!rehome || !room) return;
    CLayer* layer = nullptr;
    CLayerManager::GetElementFromID(room, s->elementId, &layer);
    // An element already on a layer of depth 0 stays there, even if that layer is a named one. A
    // system found on no layer gets a new element.
    if (layer && layer->depth == 0) return;
    DropElement(*s);
    PlaceAtDepth(index, 0);
}

void ParticleSystem_Destroy(int32_t index)
{
    CParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    ParticleSystem_ResetRecord(index);
    // The element id is read from the record, so the element is dropped before the record is
    // freed. When ParticleSystem_DetachFromLayers has dropped it already, this does nothing.
    if (Layer_IsLayerMode()) DropElement(*s);
    s->ownedByRoom = false;
    ParticleSystem_FreeRecord(index);
}

void ParticleSystem_DestroyAll()
{
    // Slots without a record are passed over by the null test in ParticleSystem_Destroy. The table
    // is emptied only afterwards, because destroying looks each record up by its index.
    for (size_t i = 0; i < g_Particles.systems.size(); ++i) ParticleSystem_Destroy(static_cast<int32_t>(i));
    g_Particles.systems.clear();
    g_Particles.systems.shrink_to_fit();
}

void ParticleSystem_SetDepth(int32_t index, float depth)
{
    CParticleSystem* s = ParticleSystem_Get(index);
    if (!s) return;
    s->depth = depth;
    Run_AddParticleDepthChange(index);
}

// The system is not left without an element: the old one is replaced by a new one, so its element
// id changes. A depth of 50.9 puts it at 50.
void ParticleSystem_RemoveElement(int32_t index)
{
    CParticleSystem* s = ParticleSystem_Get(index);
    if (!s || !CurrentLayers()) return;
    DropElement(*s);
    PlaceAtDepth(index, Truncated(s->depth));
}

int32_t ParticleSystem_GetLayer(int32_t index)
{
    const CParticleSystem* s = ParticleSystem_Get(index);
    CLayer* layer = nullptr;
    if (s) CLayerManager::GetElementFromID(CurrentLayers(), s->elementId, &layer);
    return layer ? layer->id : -1;
}

void ParticleSystem_MoveToLayer(int32_t index, int32_t layerId)
{
    CParticleSystem* s = ParticleSystem_Get(index);
    CLayerSet* room = CurrentLayers();
    if (!s || !room || !Layer_IsLayerMode()) return;
    DropElement(*s);
    // Looked up after the drop, because dropping the element can remove its emptied layer and a
    // pointer taken earlier could then dangle.
    if (CLayer* layer = CLayerManager::GetLayerFromID(room, layerId)) {
        s->elementId = CLayerManager::AddNewElement(room, layer, NewElement(index), false);
        s->depth = static_cast<float>(layer->depth);
    }
    // Still -1 when the layer was not found or did not take the element; the stored depth then
    // decides.
    if (s->elementId == -1) PlaceAtDepth(index, Truncated(s->depth));
}

void ParticleSystem_DetachFromLayers()
{
    CLayerSet* room = CurrentLayers();
    if (!Layer_IsLayerMode()) return;
    auto& kept = g_Particles.keptLayerNames;
    // One entry for each slot of the systems table, so a name is found again by the system's
    // index.
    kept.assign(g_Particles.systems.size(), std::nullopt);
    for (size_t i = 0; i < g_Particles.systems.size(); ++i) {
        CParticleSystem* s = g_Particles.systems[i].get();
        if (!s || s->elementId == -1) continue;
        CLayer* layer = nullptr;
        CLayerManager::GetElementFromID(room, s->elementId, &layer);
        std::optional<std::string> name;
        // The name is copied before the element is dropped, since the layer may go with it. A
        // layer made for a depth is not remembered; such a system comes back by its depth alone.
        if (layer && !layer->dynamic && layer->name) name = layer->name;
        DropElement(*s);
        if (s->ownedByRoom) ParticleSystem_Destroy(static_cast<int32_t>(i));
        else kept[i] = std::move(name);
    }
}

void ParticleSystem_AttachToLayers()
{
    CLayerSet* room = CurrentLayers();
    if (!Layer_IsLayerMode() || !room) return;
    auto& kept = g_Particles.keptLayerNames;
    for (size_t i = 0; i < g_Particles.systems.size(); ++i) {
        CParticleSystem* s = g_Particles.systems[i].get();
        // A system that already has an element is left where it is.
        if (!s || s->elementId != -1) continue;
        const auto index = static_cast<int32_t>(i);
        // Systems added after the detach can have slots beyond the end of the list, hence the size
        // test.
        if (i < kept.size() && kept[i]) {
            CLayer* layer = CLayerManager::GetLayerFromName(room, kept[i]->c_str());
            // When two systems kept the same missing name, the first makes the layer at its own
            // depth and the second finds it, whatever depth the second has.
            if (!layer) layer = CLayerManager::AddLayer(room, Truncated(s->depth), kept[i]->c_str());
            s->elementId = CLayerManager::AddNewElement(room, layer, NewElement(index), false);
        }
        if (s->elementId == -1) PlaceAtDepth(index, Truncated(s->depth));
    }
    kept.clear();
}
