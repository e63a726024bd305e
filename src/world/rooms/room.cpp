// Rooms: the live room record, the current room and its built-in state, and the room-change
// commands. Templates and the room order are in room_templates.cpp; the instance life cycle is in
// instance_life.cpp.
#include "world/rooms/room.h"

#include <strings.h>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "core/console.h"
#include "core/debug_log.h"
#include "core/gc.h"
#include "core/hash_map.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "fx/physics_world.h"
#include "gfx/vertex_builder.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/event_state.h"
#include "script/rollback_state.h"
#include "world/instances/builtin_variables.h"
#include "world/views/camera_manager.h"
#include "world/collision/collision_pass.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/physics/instance_physics.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/rooms/room_step.h"
#include "world/rooms/room_switch.h"
#include "world/collision/spatial_tree_collision.h"
#include "world/views/view.h"
#include "world/rooms/world_state.h"

using layersys::CLayerManager;

namespace {

bool GameEnding()
{
    const int32_t code = Run_GetRoomSwitchCode();
    return code == ROOM_SWITCH_END_GAME || code == ROOM_SWITCH_ABORT;
}

void MoveAll(InstanceList& from, InstanceList& to)
{
    for (CInstance* inst : from) to.Add(inst);
    from.Clear();
}

// Drops the instances that `leaves` picks from a list of the room and frees them (out of every
// list and table, handed to the collector).
template <class Pick>
void FreeWhere(CRoom* room, InstanceList& list, Pick leaves)
{
    std::vector<CInstance*> gone;
    for (CInstance* inst : list)
        if (leaves(inst)) gone.push_back(inst);
    for (CInstance* inst : gone) {
        list.Remove(inst);
        room->DropLayerElement(inst);
        Instance_Free(inst);
    }
}

void FreeRemoved(CRoom* room, InstanceList& list)
{
    FreeWhere(room, list, [](const CInstance* inst) { return inst->HasFlag(INSTANCE_FLAG_REMOVED); });
}

// A new instance bound to its object and in the object's lists, at its creator's position; an
// instance of no object is visible. Not yet in a room.
CInstance* ConstructInstance(int32_t id, int32_t objectIndex, float x, float y)
{
    auto* inst = new CInstance(id, objectIndex, static_cast<uint32_t>(g_VariableInstanceCount));
    inst->InitPosition(x, y);
    if (!inst->object) inst->SetFlag(INSTANCE_FLAG_VISIBLE, true);
    if (inst->object) CObject::AddInstance(inst->object, inst);
    return inst;
}

// An object that has no collision mark itself but whose ancestor has one is tracked, so that the
// spatial tree holds its instances for the ancestor's collision events.
void InheritTrackedMark(CObject* object)
{
    if (!object || (object->flags & (OBJECT_FLAG_COLLIDES | OBJECT_FLAG_TRACKED))) return;
    for (const CObject* a = object->parent; a; a = a->parent)
        if (a->flags & (OBJECT_FLAG_COLLIDES | OBJECT_FLAG_TRACKED)) {
            object->flags |= OBJECT_FLAG_TRACKED;
            return;
        }
}

layersys::CLayerSet* CurrentRoomLayers() { return g_World.rooms.current ? &g_World.rooms.current->layers : nullptr; }

void InstallLayerHooks()
{
    layersys::LayerHooks& hooks = layersys::Layer_Hooks();
    hooks.currentRoomLayers = &CurrentRoomLayers;
    hooks.templateRoomLayers = &Room_GetTemplateLayers;
}

}  // namespace

// ---- set-up -----------------------------------------------------------------------------------

void Room_Init()
{
    RoomsState& r = g_World.rooms;
    InstallLayerHooks();
    r.templates.clear();
    r.order.clear();
    r.orderSet = false;
}

// ---- the live room -------------------------------------------------------------------------------

CRoom::~CRoom()
{
    // Carried persistent instances leave the room alive; every other instance is freed with it.
    // In the layer format, instances neither removed nor persistent get the destroying flag and
    // their Clean Up event first (active ones also not deactivated, then the deactivated list);
    // the legacy format runs no Clean Up here. Copies: the handlers may change the lists.
    const bool cleanUp = layersys::Layer_IsLayerMode();
    const std::vector<CInstance*> active(Active().begin(), Active().end());
    for (CInstance* inst : active) {
        if (inst->HasFlag(INSTANCE_FLAG_PERSISTENT) && inst->IsActive()) {
            DetachInstance(inst);
            continue;
        }
        if (cleanUp && !(inst->instanceFlags & (INSTANCE_FLAG_REMOVED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_PERSISTENT))) {
            inst->SetFlag(INSTANCE_FLAG_DESTROYING, true);
            Event_Perform(inst, inst, EV_CLEANUP, 0);
        }
        inst->SetFlag(INSTANCE_FLAG_REMOVED, true);
    }
    const std::vector<CInstance*> inactive(deactivated.begin(), deactivated.end());
    for (CInstance* inst : inactive) {
        if (cleanUp && !(inst->instanceFlags & (INSTANCE_FLAG_REMOVED | INSTANCE_FLAG_PERSISTENT))) {
            inst->SetFlag(INSTANCE_FLAG_DESTROYING, true);
            Event_Perform(inst, inst, EV_CLEANUP, 0);
        }
        inst->SetFlag(INSTANCE_FLAG_REMOVED, true);
    }
    // Instances a Clean Up handler made meanwhile go with the room too.
    for (CInstance* inst : Active())
        if (!(inst->HasFlag(INSTANCE_FLAG_PERSISTENT) && inst->IsActive())) inst->SetFlag(INSTANCE_FLAG_REMOVED, true);
    FreeRemoved(this, Active());
    FreeRemoved(this, deactivated);
    delete physicsWorld;
    physicsWorld = nullptr;
    if (g_World.rooms.current == this) {
        Room_ActiveInstances().Clear();
        g_World.rooms.current = nullptr;
        g_World.rooms.currentIndex = -1;
        Room_SetCurrent(false);
    }
}

InstanceList& CRoom::Active() { return g_World.rooms.current == this ? Room_ActiveInstances() : stored_; }
bool CRoom::IsCurrent() const { return g_World.rooms.current == this; }

void CRoom::BuildFromTemplate(const RoomTemplate& tpl)
{
    static_cast<RoomSettings&>(*this) = tpl;
    backgrounds = tpl.backgrounds;
    for (int i = 0; i < ROOM_SLOT_COUNT; ++i) {
        const int32_t surface = views[static_cast<size_t>(i)].surfaceId;  // not copied
        views[static_cast<size_t>(i)] = tpl.views[static_cast<size_t>(i)];
        views[static_cast<size_t>(i)].surfaceId = surface;
        if (layersys::Layer_IsLayerMode()) {
            // The room's own copy of the template camera: destroyed at room end unless kept.
            const CCamera* clone = g_World.cameras.manager.CloneCamera(tpl.views[static_cast<size_t>(i)].camera);
            views[static_cast<size_t>(i)].camera = clone ? clone->GetID() : -1;
        }
    }
    creationCode = tpl.creationCode;
    if (tpl.physicsWorld && !physicsWorld) {
        // Steps at the game speed in the layer format, else at the room speed. A scale that would
        // divide positions by zero or carry NaN into the world takes the usual 0.1 metres a pixel.
        const int32_t updateSpeed = layersys::Layer_IsLayerMode() ? static_cast<int32_t>(GameSpeed_GetFPS()) : tpl.speed;
        const float scale = tpl.pixelsToMetres > 0 && std::isfinite(tpl.pixelsToMetres) ? tpl.pixelsToMetres : 0.1f;
        physicsWorld = new CPhysicsWorld(scale, updateSpeed);
        physicsWorld->SetGravity(static_cast<float>(tpl.gravityX), static_cast<float>(tpl.gravityY));
    }
    if (tpl.layerSet) CLayerManager::CopyRoomLayers(&layers, tpl.layerSet.get());
    // event_object names each placed instance's object while its body is made; the event state
    // of whatever started the room comes back afterwards.
    const int32_t eventObject = g_CurrentEventObject;
    for (const RoomInstanceTemplate& t : tpl.instances) {
        // A carried persistent instance of that id takes the entry's place.
        if (t.objectIndex < 0 || Run_IsCarried(t.id)) continue;
        CInstance* inst = ConstructInstance(t.id, t.objectIndex, t.x, t.y);
        GC_AddRoot(inst);
        Active().Add(inst);
        Instance_Insert(inst);
        inst->depth = t.depth;
        inst->layer = t.layerId;
        inst->SetImageXScale(t.xscale);
        inst->SetImageYScale(t.yscale);
        inst->SetImageAngle(t.angle);
        inst->SetImageBlend(t.blend);
        inst->SetImageAlpha(t.alpha);
        inst->image_speed = t.imageSpeed;
        inst->image_index = static_cast<float>(t.imageIndex);
        g_CurrentEventObject = t.objectIndex;
        inst->CreatePhysicsBody(this);
        // The layer whose element the room data registered for this id.
        CLayerManager::AddInstanceToLayer(
            &layers, CLayerManager::GetLayerFromID(&layers, CLayerManager::GetInstanceLayerID(&layers, inst->id)), inst);
        creationOrder.push_back(Creation{inst->id, t.preCreateCode, t.creationCode});
    }
    g_CurrentEventObject = eventObject;
}

void CRoom::RemoveDestroyedInstances(bool nextFrame)
{
    RoomsState& r = g_World.rooms;
    const int64_t bound = nextFrame ? Run_GetSimulationFrame() + 1 : Run_GetConfirmedFrame();
    if (r.deferredDestroyCount > 0) {
        InstanceList& active = Active();
        // Read by position: the events may add instances.
        for (int i = 0; i < active.Count(); ++i) {
            CInstance* inst = active.At(i);
            if (!inst->HasFlag(INSTANCE_FLAG_DESTROY_PENDING) || inst->destroy_frame >= bound) continue;
            inst->SetFlag(INSTANCE_FLAG_DESTROY_PENDING, false);
            if (inst->HasFlag(INSTANCE_FLAG_DESTROY_PENDING_EVENT)) {
                inst->DestroyWithEvents();
            } else {
                Event_Perform(inst, inst, EV_CLEANUP, 0);
                inst->SetFlag(INSTANCE_FLAG_REMOVED, true);
                ++r.removedInstanceCount;
            }
            --r.deferredDestroyCount;
        }
    }
    const bool rebuild = CollisionBookkeeping::IsMassRemoval(r.removedInstanceCount);
    if (rebuild) Collision_State().DeleteTree();
    if (r.removedInstanceCount > 0) {
        FreeRemoved(this, Active());
        FreeRemoved(this, deactivated);
    }
    if (rebuild) Collision_RebuildTree(false);
    r.removedInstanceCount = 0;
}

CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex)
{
    CInstance* inst = ConstructInstance(CInstance::NextId(), objectIndex, x, y);
    EnterInstance(inst, nullptr);
    return inst;
}

CInstance* CRoom::CreateInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex)
{
    CInstance* inst = ConstructInstance(CInstance::NextId(), objectIndex, x, y);
    inst->depth = static_cast<float>(depth);
    EnterInstance(inst, nullptr);
    return inst;
}

CInstance* CRoom::CreateInstanceOnLayer(float x, float y, layersys::CLayer* layer, int32_t objectIndex)
{
    if (!layer) return nullptr;
    CInstance* inst = ConstructInstance(CInstance::NextId(), objectIndex, x, y);
    inst->depth = static_cast<float>(layer->depth);
    EnterInstance(inst, layer);
    return inst;
}

void CRoom::EnterInstance(CInstance* inst, layersys::CLayer* layer)
{
    inst->CreatePhysicsBody(this);
    GC_AddRoot(inst);
    Active().Add(inst);
    Instance_Insert(inst);
    if (layer) CLayerManager::AddInstanceToLayer(&layers, layer, inst);
    else CLayerManager::AddInstance(&layers, inst);
    InheritTrackedMark(inst->object);
    Collision_AddInstance(inst);
    // Reported once the instance is complete, so that a report raised as a script exception
    // leaves a whole instance behind.
    if (inst->HasFlag(INSTANCE_FLAG_MANAGED) && Rollback_ManagedCreateGuard > 0)
        Error_Report("Unable to create managed object during draw or destroy event and before the rollback start event. %s",
                     g_pRollbackManagedCreateReason);
}

void CRoom::ClearActiveInstances()
{
    FreeWhere(this, Active(), [](const CInstance*) { return true; });
}

void CRoom::ClearDeactivatedInstances()
{
    FreeWhere(this, deactivated, [](const CInstance*) { return true; });
}

void CRoom::RemoveManagedInstances()
{
    FreeWhere(this, Active(), [](CInstance* inst) {
        if (!inst->HasFlag(INSTANCE_FLAG_MANAGED)) return false;
        inst->SetFlag(INSTANCE_FLAG_PERSISTENT, false);
        return true;
    });
}

void CRoom::AddInstance(CInstance* inst)
{
    GC_AddRoot(inst);
    Active().Add(inst);
    Instance_Insert(inst);
    CLayerManager::AddInstance(&layers, inst);
    InheritTrackedMark(inst->object);
    Collision_AddInstance(inst);
}

namespace {
void AddId(std::vector<int32_t>& ids, int32_t id)
{
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}
void RemoveId(std::vector<int32_t>& ids, int32_t id)
{
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return;
    *it = ids.back();
    ids.pop_back();
}
}  // namespace

void CRoom::AddEffectLayer(int32_t layerId) { AddId(effectLayers, layerId); }
void CRoom::RemoveEffectLayer(int32_t layerId) { RemoveId(effectLayers, layerId); }
void CRoom::AddSequenceElementId(int32_t elementId) { AddId(sequenceElements, elementId); }
void CRoom::RemoveSequenceElementId(int32_t elementId) { RemoveId(sequenceElements, elementId); }

void CRoom::ApplyActivationChanges()
{
    InstanceList& changed = Instance_ActivationList();
    for (int i = 0; i < changed.Count(); ++i) {
        CInstance* inst = changed.At(i);
        // The object whose lists the instance sits in: the old one while an object change waits.
        CObject* listed = inst->HasFlag(INSTANCE_FLAG_OBJECT_CHANGED) && inst->previous_object ? inst->previous_object : inst->object;
        bool moved = false;
        if (inst->HasFlag(INSTANCE_FLAG_DEACTIVATED)) {
            if ((moved = Active().Remove(inst))) {
                deactivated.Add(inst);
                inst->SetFlag(INSTANCE_FLAG_IN_DEACTIVATED_LIST, true);
                if (listed) CObject::RemoveInstance(listed, inst);
            }
        } else if ((moved = deactivated.Remove(inst))) {
            Active().Add(inst);
            inst->SetFlag(INSTANCE_FLAG_IN_DEACTIVATED_LIST, false);
            if (listed) CObject::AddInstance(listed, inst);
        }
        if (moved) CLayerManager::ReorderInstanceElement(&layers, inst);
    }
}

void CRoom::DetachInstance(CInstance* inst)
{
    UnlinkInstance(inst);
    DropLayerElement(inst);
}

void CRoom::DropLayerElement(CInstance* inst)
{
    if (!inst->HasFlag(INSTANCE_FLAG_ON_LAYER)) return;
    // Only this instance's own element: another room's instance may share the id.
    auto* entry = layers.instanceElementMap.Find(inst->id);
    if (!entry || entry->value->instance != inst) return;
    CLayerManager::RemoveInstance(&layers, inst);
}

void CRoom::UnlinkInstance(CInstance* inst)
{
    Active().Remove(inst);
    deactivated.Remove(inst);
}

void CRoom::ScrollBackgrounds()
{
    // While the room is current its slots live in the built-in room state.
    if (IsCurrent()) Room_ScrollBackgrounds(g_World.builtins.room.backgrounds);
    else Room_ScrollBackgrounds(backgrounds);
}
void CRoom::UpdateLayers() { Room_UpdateLayers(layers); }

layersys::CLayer* CRoom::GetLayerFromID(int32_t id) { return CLayerManager::GetLayerFromID(&layers, id); }

void CRoom::AddInstanceToLayer(CInstance* inst)
{
    // A bound element of the instance whose on-layer mark was cleared is dropped first, so that
    // no element keeps pointing at it.
    if (auto* entry = layers.instanceElementMap.Find(inst->id); entry && entry->value->instance == inst && entry->value->layer) {
        const int32_t wanted = inst->layer;
        inst->SetFlag(INSTANCE_FLAG_ON_LAYER, true);
        inst->layer = entry->value->layer->id;
        CLayerManager::RemoveInstance(&layers, inst);
        inst->layer = wanted;
    }
    inst->SetFlag(INSTANCE_FLAG_ON_LAYER, false);
    if (layersys::CLayer* layer = GetLayerFromID(inst->layer)) CLayerManager::AddInstanceToLayer(&layers, layer, inst);
    else CLayerManager::AddInstance(&layers, inst);
}

layersys::CLayer* CRoom::AddLayer(int32_t depth, const char* name, bool dynamic)
{
    return dynamic ? CLayerManager::CreateDynamicLayer(&layers, depth) : CLayerManager::AddLayer(&layers, depth, name);
}

CRoom* Room_Current() { return g_World.rooms.current; }
int32_t Room_CurrentIndex() { return g_World.rooms.currentIndex; }

void Room_SetCurrentRoom(CRoom* room, int32_t index)
{
    RoomsState& r = g_World.rooms;
    if (r.current != room) {
        if (r.current) MoveAll(Room_ActiveInstances(), r.current->stored_);
        Room_ActiveInstances().Clear();
        if (room) MoveAll(room->stored_, Room_ActiveInstances());
    }
    r.current = room;
    r.currentIndex = room ? index : -1;
    Room_SetCurrent(room != nullptr);
    InstallLayerHooks();
}

void Room_LoadBuiltinState(const CRoom& room)
{
    BuiltinRoomState& b = g_World.builtins.room;
    b.width = room.width;
    b.height = room.height;
    b.speed = room.speed;
    b.persistent = room.persistent;
    MemoryManager_Free(b.caption);
    b.caption = MemoryManager_StrDup(room.caption.c_str(), __FILE__, __LINE__);
    b.backgroundColor = room.colour;
    b.showBackgroundColor = room.showColour;
    b.viewsEnabled = room.viewsEnabled;
    b.viewCurrent = 0;
    b.viewsChanged = false;
    for (int i = 0; i < ROOM_SLOT_COUNT; ++i) {
        const CRoomBackground& f = room.backgrounds[static_cast<size_t>(i)];
        b.backgrounds[i] = BuiltinRoomBackground{f.visible, f.foreground, f.index,  f.x,      f.y,     f.htiled, f.vtiled,
                                                 f.xscale,  f.yscale,     f.hspeed, f.vspeed, f.blend, f.alpha};
        const CView& v = room.views[static_cast<size_t>(i)];
        b.views[i] = BuiltinRoomView{v.visible, v.xview,   v.yview,   v.wview,  v.hview,  v.xport,  v.yport,     v.wport, v.hport,
                                     v.angle,   v.hborder, v.vborder, v.hspeed, v.vspeed, v.object, v.surfaceId, v.camera};
    }
}

void Room_SaveBuiltinState(CRoom& room)
{
    // Width, height, speed and persistence are read and written on the room itself.
    const BuiltinRoomState& b = g_World.builtins.room;
    room.caption = b.caption ? b.caption : "";
    room.colour = b.backgroundColor;
    room.showColour = b.showBackgroundColor;
    room.viewsEnabled = b.viewsEnabled;
    for (int i = 0; i < ROOM_SLOT_COUNT; ++i) {
        const BuiltinRoomBackground& f = b.backgrounds[i];
        room.backgrounds[static_cast<size_t>(i)] = CRoomBackground{f.visible, f.foreground, f.index,  f.x,      f.y,     f.htiled, f.vtiled,
                                                                   f.hspeed,  f.vspeed,     f.xscale, f.yscale, f.blend, f.alpha};
        const BuiltinRoomView& v = b.views[i];
        room.views[static_cast<size_t>(i)] =
            CView{v.visible, v.xview,   v.yview,   v.wview,  v.hview,  v.xport,  v.yport,     v.wport, v.hport,
                  v.angle,   v.hborder, v.vborder, v.hspeed, v.vspeed, v.object, v.surfaceId, v.camera};
    }
}

// ---- commands --------------------------------------------------------------------------------------

void Command_RoomGoto(int32_t index)
{
    if (GameEnding()) {
        OutputConsole->Output("Unable to change room when exiting the game\n");
        return;
    }
    if (!Room_Exists(index)) {
        Run_SetRoomSwitchCode(ROOM_SWITCH_ABORT);
        Error_Report("Unexisting room number: %d", index);
        return;
    }
    Run_SetRoomSwitchCode(index);
}

void Command_RoomGotoNext()
{
    if (GameEnding()) {
        OutputConsole->Output("Unable to change room when exiting the game\n");
        return;
    }
    const int32_t next = Room_Next(g_World.rooms.currentIndex);
    if (next < 0) {
        Run_SetRoomSwitchCode(ROOM_SWITCH_ABORT);
        Error_Report("Moving to next room after the last room.");
        return;
    }
    Run_SetRoomSwitchCode(next);
}

void Command_RoomGotoPrevious()
{
    if (GameEnding()) {
        OutputConsole->Output("Unable to change room when exiting the game\n");
        return;
    }
    const int32_t previous = Room_Previous(g_World.rooms.currentIndex);
    if (previous < 0) {
        Run_SetRoomSwitchCode(ROOM_SWITCH_ABORT);
        Error_Report("Moving to previous room before the first room.");
        return;
    }
    Run_SetRoomSwitchCode(previous);
}

void Command_GameRestart()
{
    Run_SetRoomSwitchCode(ROOM_SWITCH_RESTART);
    if (Debug_EventLogOpen()) Debug_LogEvent(DEBUG_EVENT_FLOW, "Game restarted");
}
