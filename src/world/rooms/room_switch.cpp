// The life of the game's rooms: the pending room-switch code, the room table with the rooms kept
// between visits, starting and ending rooms with their events, the persistent instances carried
// from one room to the next, and the deferred instance changes applied after each event stage.
#include "world/views/effects.h"
#include "world/rooms/room_switch.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio.h"
#include "audio/voice.h"
#include "core/console.h"
#include "core/debug_log.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/object.h"
#include "gfx/display.h"
#include "input/io.h"
#include "input/virtual_keys.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/profiler.h"
#include "world/views/camera_manager.h"
#include "world/events/event_lists.h"
#include "world/events/events.h"
#include "world/events/timeline_pass.h"
#include "world/instances/instance.h"
#include "world/physics/instance_physics.h"
#include "world/instances/instance_table.h"
#include "world/particles/particle_layer.h"
#include "world/instances/object_table.h"
#include "world/motion/path_instance.h"
#include "world/rooms/room.h"
#include "world/collision/spatial_tree_collision.h"
#include "world/views/view.h"
#include "world/rooms/world_state.h"

namespace {

void RemoveDestroyed(bool forced)
{
    if (CRoom* room = Room_Current()) room->RemoveDestroyedInstances(forced);
}

void FlushAndRemove(bool forced)
{
    Run_FlushDeferredChanges();
    RemoveDestroyed(forced);
}

// Runs a handler outside the event tables (creation codes); a script exception ends the run.
void RunCode(EventFunction fn, CInstance* self, CInstance* other)
{
    try {
        fn(self, other);
    } catch (const QZMVLException& e) {
        Exception_ReportUnhandled(e);
    }
}

// A room switch to something that is no room ends the game as an error end.
void EndWithBadRoom(int32_t code)
{
    ErrorConsole->Output("Unexisting room number: %d\n", code);
    g_World.roomSwitch.code = ROOM_SWITCH_ABORT;
    if (g_World.roomSwitch.exitCode == 0) g_World.roomSwitch.exitCode = 1;
}

// Frees every kept room of the table with the view cameras it kept (the game ends or resets).
void DeleteRooms()
{
    for (CRoom*& room : g_World.roomSwitch.rooms) {
        if (!room) continue;
        for (const CView& view : room->views)
            if (const CCamera* camera = g_World.cameras.manager.GetCamera(view.camera); camera && camera->IsRoomCopy())
                g_World.cameras.manager.DestroyCamera(view.camera);
        delete room;
        room = nullptr;
    }
    g_World.roomSwitch.rooms.clear();
}

// The frame counts of the sprites last asked for in a pass, kept while no event has run (one slot
// per sprite index modulo the slot count): a room shows few sprites, many instances each. A
// negative index names no sprite and has no frames, so an empty slot holds the least index with
// the count 0, an answer that stands for that index too.
struct FramesMemo {
    static constexpr int32_t kSlots = 32;
    int32_t sprite[kSlots];
    float number[kSlots];
    FramesMemo() { Clear(); }
    void Clear()
    {
        std::fill(std::begin(sprite), std::end(sprite), std::numeric_limits<int32_t>::min());
        std::fill(std::begin(number), std::end(number), 0.0f);
    }
};

// One animation step of an instance (legacy model, or version 2 without sequence-timed sprites).
// True when the image index wrapped: the Animation End event is due.
bool AdvanceAnimation(CInstance* inst, FramesMemo& memo)
{
    inst->image_index += inst->image_speed;
    // GetImageNumber, with the frame-count hook called from here (this runs for every instance).
    const int32_t sprite = inst->sprite_index;
    const uint32_t slot = static_cast<uint32_t>(sprite) % FramesMemo::kSlots;
    float number;
    if (memo.sprite[slot] == sprite) [[likely]] {
        number = memo.number[slot];
    } else {
        const InstanceSpriteFramesLookup frames = g_World.connections.spriteFrames;
        number = sprite >= 0 && frames ? static_cast<float>(std::max(frames(sprite), 0)) : inst->GetImageNumber();
        memo.sprite[slot] = sprite;
        memo.number[slot] = number;
    }
    if (inst->image_index >= number) {
        inst->image_index -= number;
        return true;
    }
    if (inst->image_index < 0) {
        inst->image_index += number;
        return true;
    }
    return false;
}

// The magnitude bits of a float: 0 for +0 and -0 alone.
inline uint32_t MagnitudeBits(float v) { return std::bit_cast<uint32_t>(v) << 1; }

// Whether the motion pass has nothing to do for the instance: no friction, gravity or speed (+0 or
// -0 each), no path or timeline record, no skeleton, and a position that is a number (a NaN one is
// stored again every step).
inline bool Motionless(const CInstance* inst)
{
    const uint32_t still = MagnitudeBits(inst->friction) | MagnitudeBits(inst->gravity) | MagnitudeBits(inst->hspeed) |
                           MagnitudeBits(inst->vspeed);
    const uintptr_t records = reinterpret_cast<uintptr_t>(inst->path_timeline) | reinterpret_cast<uintptr_t>(inst->skeleton);
    return (still | records) == 0 && inst->x == inst->x && inst->y == inst->y;
}

}  // namespace

int32_t Run_GetRoomSwitchCode() { return g_World.roomSwitch.code; }
void Run_SetRoomSwitchCode(int32_t code) { g_World.roomSwitch.code = code; }
int32_t Run_GetExitCode() { return g_World.roomSwitch.exitCode; }
void Run_SetExitCode(int32_t code) { g_World.roomSwitch.exitCode = code; }

// ---- deferred changes -----------------------------------------------------------------------------

void Run_FlushDeferredChanges()
{
    ProfilerScope marker(PROFILE_UPDATE_ACTIVE_LISTS);
    CRoom* room = Room_Current();
    InstanceList& activation = Instance_ActivationList();
    if (activation.Count() > 0) {
        if (room) room->ApplyActivationChanges();
        activation.Clear();
    }
    // Most steps leave these lists empty: an empty one is passed by.
    InstanceList& changed = Instance_ObjectChangeList();
    if (changed.Count() > 0) {
        for (int i = 0; i < changed.Count(); ++i) {
            CInstance* inst = changed.At(i);
            Instance_MoveToObjectList(inst);
            inst->SetFlag(INSTANCE_FLAG_OBJECT_CHANGED, false);
        }
        changed.Clear();
    }
    InstanceList& moved = Instance_DepthChangeList();
    if (moved.Count() > 0) {
        for (int i = 0; i < moved.Count(); ++i)
            if (room) layersys::CLayerManager::ApplyDepthChange(&room->layers, moved.At(i));
        moved.Clear();
    }
    // Particle systems whose depth changed move their element to a layer of that depth.
    if (!g_World.roomSwitch.particleDepth.empty()) {
        std::vector<int32_t> depthChanged;
        depthChanged.swap(g_World.roomSwitch.particleDepth);
        for (int32_t system : depthChanged) ParticleSystem_RemoveElement(system);
    }
    Audio_PollStreams();
}

void Run_RemoveFromDeferredLists(CInstance* inst)
{
    InstanceList& activation = Instance_ActivationList();
    if (activation.Count() > 0) {
        activation.Remove(inst);
        if (CRoom* room = Room_Current()) room->UnlinkInstance(inst);
    }
    Instance_DepthChangeList().Remove(inst);
    Instance_ObjectChangeList().Remove(inst);
}

void Run_ClearDeferredInstanceLists()
{
    Instance_ObjectChangeList().Clear();
    Instance_DepthChangeList().Clear();
}

void Run_AddParticleDepthChange(int32_t systemIndex)
{
    RoomSwitchState& s = g_World.roomSwitch;
    if (std::find(s.particleDepth.begin(), s.particleDepth.end(), systemIndex) == s.particleDepth.end())
        s.particleDepth.push_back(systemIndex);
}

// ---- game and rooms ------------------------------------------------------------------------------

bool Run_StartFirstRoom()
{
    RoomSwitchState& s = g_World.roomSwitch;
    if (s.rooms.size() < static_cast<size_t>(Room_Count())) s.rooms.resize(static_cast<size_t>(Room_Count()), nullptr);

    if (!s.carry.empty()) {
        // Persistent instances of the previous game are not carried into the new one. They got
        // their Game End and Clean Up events; nothing refers to them any more, so they are freed.
        ReleaseConsole->Output("Doing Persistent Instances\n");
        for (CarriedInstance& c : s.carry) Instance_Free(c.instance);
        ReleaseConsole->Output("Done Persistent Instances\n");
    }
    s.carry.clear();

    int32_t code = s.code;
    if (code == ROOM_SWITCH_END_GAME || code == ROOM_SWITCH_ABORT) {
        ErrorConsole->Output("Game ended before loading first room\n");
        return false;
    }
    if (code == ROOM_SWITCH_NONE || code == ROOM_SWITCH_RESTART) code = Room_First();
    if (!Room_Exists(code)) {
        EndWithBadRoom(code);
        return false;
    }
    ReleaseConsole->Output("About to startroom\n");
    Run_StartRoom(code, true);
    if (s.code >= 0) SwitchRoom(s.code);
    return true;
}

bool Run_SwitchToPendingRoom()
{
    const int32_t code = g_World.roomSwitch.code;
    if (!Room_Exists(code)) {
        EndWithBadRoom(code);
        return false;
    }
    SwitchRoom(code);
    return true;
}

void SwitchRoom(int32_t roomIndex)
{
    if (Debug_EventLogOpen())
        Debug_LogEvent(DEBUG_EVENT_FLOW, "Room switch from %s to %s", Room_GetName(Room_CurrentIndex()), Room_GetName(roomIndex));
    MemoryManager_LogEvent("SwitchRoom to %s", Room_GetName(roomIndex));
    Run_EndRoom(false);
    Run_StartRoom(roomIndex, false);
}

void Run_EndRoom(bool gameEnding)
{
    RoomSwitchState& sw = g_World.roomSwitch;
    using layersys::CLayerManager;
    CRoom* room = Room_Current();
    if (!room) return;
    // The room's view cameras stay with a persistent room; the other room copies go.
    g_World.cameras.manager.KeepViewCameras(room->persistent);
    if (layersys::Layer_IsLayerMode()) g_World.cameras.manager.EndRoom();
    FlushAndRemove(true);

    // The dispatchers skip their work while a switch is pending, so the code reads -1 meanwhile.
    const int32_t saved = sw.code;
    sw.code = ROOM_SWITCH_NONE;
    Effect_CallScriptMethodOnLayers("room_end", room, false);
    Event_PerformAll(EV_OTHER, EV_OTHER_ROOM_END);
    FlushAndRemove(true);
    if (gameEnding) {
        Event_PerformAll(EV_OTHER, EV_OTHER_GAME_END);
        const std::vector<CInstance*> active(room->Active().begin(), room->Active().end());
        for (CInstance* inst : active)
            if (inst->HasFlag(INSTANCE_FLAG_PERSISTENT) && inst->IsActive()) Event_Perform(inst, inst, EV_CLEANUP, 0);
        FlushAndRemove(true);
    }
    if (sw.code != ROOM_SWITCH_NONE) sw.requestedDuringEnd = sw.code;
    sw.code = saved;

    VirtualKey_ClearAll();
    if (Instance_ActivationList().Count() > 0) {
        room->ApplyActivationChanges();
        Instance_ActivationList().Clear();
    }

    // Particle systems leave the room's layers (those the room owns are destroyed).
    ParticleSystem_DetachFromLayers();

    // Gather the persistent instances. Every active instance leaves the room's physics world; the
    // next room (or this one, when kept) gives bodies back.
    sw.carry.clear();
    sw.carry.reserve(10);
    for (CInstance* inst : room->Active()) {
        Physics_ReleaseInstanceBody(inst);
        if (!inst->HasFlag(INSTANCE_FLAG_PERSISTENT) || !inst->IsActive()) continue;
        const layersys::CLayer* layer = inst->HasFlag(INSTANCE_FLAG_ON_LAYER) ? room->GetLayerFromID(inst->layer) : nullptr;
        sw.carry.push_back(
            CarriedInstance{inst, layer && !layer->dynamic && layer->name ? std::optional<std::string>(layer->name) : std::nullopt});
    }
    if (room->persistent)
        for (CarriedInstance& c : sw.carry) room->DetachInstance(c.instance);
    FlushAndRemove(true);
    g_World.instances.activeCacheStale = g_World.instances.deactivatedCacheStale = true;

    if (room->persistent) {
        // The room keeps its other instances for the next visit, out of the object lists and the
        // id table meanwhile.
        for (CInstance* inst : room->Active()) {
            if (!inst->IsActive() || inst->HasFlag(INSTANCE_FLAG_PERSISTENT)) continue;
            if (inst->object) CObject::RemoveInstance(inst->object, inst);
            // Off its layer element; the layer id stays for the next visit.
            const int32_t layerId = inst->layer;
            room->DropLayerElement(inst);
            inst->SetFlag(INSTANCE_FLAG_ON_LAYER, false);
            inst->layer = layerId;
            if (Instance_FindById(inst->id) == inst) Instance_Remove(inst);
        }
        Room_SaveBuiltinState(*room);
        CLayerManager::EndRoomLayers(&room->layers);
        Collision_State().ResetTree();
    } else {
        CLayerManager::EndRoomLayers(&room->layers);
        const int32_t index = room->index;
        delete room;
        if (index >= 0 && static_cast<size_t>(index) < sw.rooms.size()) sw.rooms[static_cast<size_t>(index)] = nullptr;
    }
    // Carried instances are out of the id table until the next room takes them in: a room built
    // from its template may place an instance with the same id.
    for (CarriedInstance& c : sw.carry)
        if (Instance_FindById(c.instance->id) == c.instance) Instance_Remove(c.instance);
    Instance_ActivationList().Clear();
}

void Run_StartRoom(int32_t roomIndex, bool gameStart)
{
    RoomSwitchState& sw = g_World.roomSwitch;
    using layersys::CLayerManager;
    sw.code = ROOM_SWITCH_NONE;
    if (gameStart) IO_Clear();
    if (roomIndex < 0 || !Room_Exists(roomIndex)) {
        EndWithBadRoom(roomIndex);
        return;
    }
    if (static_cast<size_t>(roomIndex) >= sw.rooms.size()) sw.rooms.resize(static_cast<size_t>(roomIndex) + 1, nullptr);
    CRoom* room = sw.rooms[static_cast<size_t>(roomIndex)];
    const bool kept = room != nullptr;
    if (!kept) {
        room = new CRoom();
        room->index = roomIndex;
        sw.rooms[static_cast<size_t>(roomIndex)] = room;
    }
    Room_SetCurrentRoom(room, roomIndex);
    if (kept) {
        Collision_State().ResetTree();
        for (CInstance* inst : room->Active()) {
            if (inst->object) CObject::AddInstance(inst->object, inst);
            inst->ResetPhysicsBody(room);
            if (!Instance_FindById(inst->id)) Instance_Insert(inst);
            inst->MarkCollisionDirty();
        }
        for (CInstance* inst : room->deactivated) inst->ResetPhysicsBody(room);
    } else {
        room->BuildFromTemplate(*Room_Get(roomIndex));
    }
    Room_LoadBuiltinState(*room);
    Collision_State().EnsureTree();
    if (layersys::Layer_IsLayerMode()) g_World.cameras.manager.StartRoom();
    {
        const std::vector<CInstance*> active(room->Active().begin(), room->Active().end());
        CLayerManager::StartRoomLayers(&room->layers, active);
    }
    ParticleSystem_AttachToLayers();
    Room_UpdateRenderSize();

    // Carry the persistent instances in.
    std::vector<CInstance*> carried;
    carried.reserve(sw.carry.size());
    for (CarriedInstance& c : sw.carry) {
        CInstance* p = c.instance;
        layersys::CLayer* layer = nullptr;
        if (c.layerName) {
            layer = CLayerManager::GetLayerFromName(&room->layers, c.layerName->c_str());
            if (!layer) layer = CLayerManager::AddLayer(&room->layers, static_cast<int32_t>(p->depth), c.layerName->c_str());
        }
        const int32_t layerId = layer ? layer->id : -1;
        CInstance* x = nullptr;
        for (CInstance* inst : room->Active())
            if (inst != p && inst->id == p->id) x = inst;
        CInstance* placed = x ? x : p;
        if (x) {
            // The kept room holds the same instance again: it takes over the carried state.
            if (layersys::Layer_IsLayerMode()) x->depth = p->depth;
            room->DropLayerElement(x);
            Instance_CopyFrom(x, p);
            if (Instance_FindById(x->id) != x) {
                if (CInstance* other = Instance_FindById(x->id)) Instance_Remove(other);
                Instance_Insert(x);
            }
            Instance_Free(p);
        } else {
            // An element the room data registered for this id gives way to the carried instance.
            if (auto* entry = room->layers.instanceElementMap.Find(p->id); entry && !entry->value->instance)
                CLayerManager::RemoveElement(&room->layers, entry->value->id, true, false);
            room->Active().Add(p);
            if (!Instance_FindById(p->id)) Instance_Insert(p);
            // An object that inherits a collision mark from an ancestor gets the mark itself.
            constexpr uint32_t kCollisionMarks = 0x8 | 0x20;
            if (CObject* object = p->object; object && !(object->flags & kCollisionMarks))
                for (const CObject* a = object->parent; a; a = a->parent)
                    if (a->flags & kCollisionMarks) {
                        object->flags |= 0x20;
                        break;
                    }
        }
        placed->ResetPhysicsBody(room);
        placed->SetFlag(INSTANCE_FLAG_ON_LAYER, false);
        placed->SetFlag(INSTANCE_FLAG_CARRIED_OVER, true);
        placed->layer = layerId;
        CLayerManager::AddInstance(&room->layers, placed);
        carried.push_back(placed);
    }
    sw.carry.clear();

    if (!kept) {
        // The creation sequence over the template's creation order.
        const std::vector<CRoom::Creation> order = std::move(room->creationOrder);
        room->creationOrder.clear();
        for (const CRoom::Creation& c : order) {
            CInstance* inst = Instance_FindById(c.id);
            if (!inst) continue;
            if (inst->HasFlag(INSTANCE_FLAG_CARRIED_OVER)) {
                inst->SetFlag(INSTANCE_FLAG_CARRIED_OVER, false);
                continue;
            }
            if (inst->HasFlag(INSTANCE_FLAG_REMOVED | INSTANCE_FLAG_DESTROY_PENDING)) continue;
            Event_Perform(inst, inst, EV_PRECREATE, 0);
            if (c.preCreateCode) RunCode(c.preCreateCode, inst, inst);
            Event_Perform(inst, inst, EV_CREATE, 0);
            if (c.creationCode) RunCode(c.creationCode, inst, inst);
            inst->SetFlag(INSTANCE_FLAG_CREATED, true);
        }
    }
    // The mark only keeps the creation sequence off the carried instances; a carried instance
    // whose id the room data does not place (or a kept room) would keep it otherwise.
    for (CInstance* inst : carried) inst->SetFlag(INSTANCE_FLAG_CARRIED_OVER, false);
    FlushAndRemove(false);

    if (gameStart) {
        Event_PerformAll(EV_OTHER, EV_OTHER_GAME_START);
        FlushAndRemove(false);
    }

    if (!kept && room->creationCode) {
        // A plain struct sized like the global object (a slot hint: objects keep their variables
        // in their map).
        QZObjectBase* scope =
            QZObjectBase_Allocate(static_cast<uint32_t>(std::max(0, g_VariableGlobalCount)), KIND_UNSET, OBJKIND_STRUCT, false);
        Object_InitPlain(scope, "Object");
        scope->prototype = Object_GetPrototype();
        GC_WriteBarrier(scope, scope->prototype);
        GC_AddRoot(scope);
        const int32_t type = g_CurrentEventType, number = g_CurrentEventNumber, object = g_CurrentEventObject;
        g_CurrentEventObject = -1;
        g_CurrentEventType = -2;
        g_CurrentEventNumber = -1;
        auto* self = reinterpret_cast<CInstance*>(scope);
        RunCode(room->creationCode, self, self);
        g_CurrentEventType = type;
        g_CurrentEventNumber = number;
        g_CurrentEventObject = object;
        GC_RemoveRoot(scope);
    }

    Event_PerformAll(EV_OTHER, EV_OTHER_ROOM_START);
    Effect_CallScriptMethodOnLayers("room_start", room, false);
    FlushAndRemove(false);

    if (sw.requestedDuringEnd != ROOM_SWITCH_NONE && sw.code == ROOM_SWITCH_NONE) sw.code = sw.requestedDuringEnd;
    sw.requestedDuringEnd = ROOM_SWITCH_NONE;
}

void Run_EndGame()
{
    try {
        Run_EndRoom(true);
        Effects_Shutdown();
        DeleteRooms();
        Room_SetCurrentRoom(nullptr, -1);
        Audio_StopAll(true);
        RenderStateManager::SetDefaults();
        Collision_State().ResetTree();
        GC_Collect(4);
    } catch (const QZMVLException& e) {
        Exception_ReportUnhandled(e);
    }
}

void Run_FreeCarryLists()
{
    RoomSwitchState& s = g_World.roomSwitch;
    for (CarriedInstance& c : s.carry) Instance_Free(c.instance);
    s.carry.clear();
    s.carry.shrink_to_fit();
}

int Run_CarryCount() { return static_cast<int>(g_World.roomSwitch.carry.size()); }

bool Run_IsCarried(int32_t id)
{
    RoomSwitchState& s = g_World.roomSwitch;
    return std::any_of(s.carry.begin(), s.carry.end(), [id](const CarriedInstance& c) { return c.instance->id == id; });
}

CRoom* Run_GetRoomSlot(int32_t roomIndex)
{
    RoomSwitchState& s = g_World.roomSwitch;
    return roomIndex >= 0 && static_cast<size_t>(roomIndex) < s.rooms.size() ? s.rooms[static_cast<size_t>(roomIndex)] : nullptr;
}

int32_t Run_RoomTableLength() { return static_cast<int32_t>(g_World.roomSwitch.rooms.size()); }

void Run_ResetRooms()
{
    RoomSwitchState& s = g_World.roomSwitch;
    DeleteRooms();
    Room_SetCurrentRoom(nullptr, -1);
    Run_FreeCarryLists();
    Run_ClearDeferredInstanceLists();
    Instance_ActivationList().Clear();
    s.particleDepth.clear();
    s.code = ROOM_SWITCH_NONE;
    s.requestedDuringEnd = ROOM_SWITCH_NONE;
    s.exitCode = 0;
}

// ---- per-step passes ------------------------------------------------------------------------------

bool Room_PreStepPass(CRoom* room)
{
    InstanceListView list(room->Active());
    // The timeline answer is gathered from each instance's flags as the pass reaches it (without a
    // branch). The pass itself changes no instance's activity or timeline, but an Animation End
    // event may change any: before the first one runs, the instances not yet reached are read at
    // once, and the gathering stops.
    uint32_t watch = INSTANCE_FLAG_TIMELINE_RUNNING;
    uint32_t seen = 0;
    bool runningFurther = false;
    FramesMemo memo;
    // The objects with an Animation End handler, own or inherited (the bits of the event's object
    // list), taken as the pass starts and again after each event, which may change handlers.
    const uint64_t* animationEnd = nullptr;
    size_t animationEndWords = 0;
    auto takeAnimationEnd = [&] {
        const ObjectListCell& cell = Event_ObjectsWithInPlace(EV_OTHER, EV_OTHER_ANIMATION_END);
        animationEnd = cell.bits;
        animationEndWords = static_cast<size_t>(cell.words);
    };
    takeAnimationEnd();
    for (int i = 0; i < list.count; ++i) {
        if (i + 8 < list.count) list.items[i + 8]->PrefetchBuiltins();
        CInstance* inst = list.items[i];
        if (!inst->IsActive()) continue;
        seen |= inst->instanceFlags & watch;
        inst->xprevious = inst->x;
        inst->yprevious = inst->y;
        if (PathTimelineRecord* p = inst->path_timeline) p->path_positionprevious = p->path_position;
        if (!AdvanceAnimation(inst, memo)) continue;
        if (WordBits_Test(animationEnd, animationEndWords, inst->objectIndex)) {
            if (watch && !seen) runningFurther = Instances_AnyTimelineRunning(list.list, i + 1);
            watch = 0;
            Event_Perform(inst, inst, EV_OTHER, EV_OTHER_ANIMATION_END);
            list.Refresh();
            memo.Clear();  // the event may have changed any sprite
            takeAnimationEnd();
        }
    }
    return seen != 0 || runningFurther;
}

void Room_MotionPass(CRoom* room)
{
    const int64_t stamp = g_World.instances.eventStamp++;
    InstanceListView list(room->Active());
    // No prefetch here: the pre-step pass asked for and read these same built-in fields of every
    // instance earlier in the step.
    for (int i = 0; i < list.count; ++i) {
        CInstance* inst = list.items[i];
        if (!inst->IsActive() || Motionless(inst)) continue;
        // The calls that would change nothing are passed by (a NaN friction or gravity differs
        // from 0, a NaN position from itself, so those still take the calls).
        if (inst->friction != 0 || inst->gravity != 0) inst->ApplyFrictionAndGravity();
        if (inst->path_timeline) {
            const bool ended = PathFollow_AdvanceInstance(inst);
            if (ended && inst->creation_stamp <= stamp) Event_Perform(inst, inst, EV_OTHER, EV_OTHER_END_OF_PATH);
            list.Refresh();
        }
        const float x = inst->x + inst->hspeed, y = inst->y + inst->vspeed;
        if (x != inst->x || y != inst->y || inst->skeleton) inst->SetPosition(x, y);
    }
}
