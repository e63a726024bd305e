// The world's state record, the public names of its members, and the one reset of the world.
#include "world/rooms/world_state.h"

#include <memory>

#include "core/gc.h"
#include "data/async_events.h"
#include "data/ds_native.h"
#include "world/views/effects.h"
#include "world/events/events.h"
#include "world/instances/instance_table.h"
#include "world/layers/layer_script.h"
#include "world/motion/path.h"

WorldState g_World;

// The public names of record members, for the layers above and for tests.
BuiltinRoomState& g_BuiltinRoom = g_World.builtins.room;
BuiltinGlobalState& g_BuiltinState = g_World.builtins.global;
int32_t& g_BuiltinRoomRequest = g_World.builtins.roomRequest;
CCameraManager& g_CameraManager = g_World.cameras.manager;
int32_t& g_DrawCameraId = g_World.cameras.drawCameraId;
bool& g_InstanceWholePixelBoxes = g_World.instances.wholePixelBoxes;
int64_t& g_InstanceEventStamp = g_World.instances.eventStamp;
bool& g_ActiveCacheStale = g_World.instances.activeCacheStale;
bool& g_DeactivatedCacheStale = g_World.instances.deactivatedCacheStale;
int32_t& g_RemovedInstanceCount = g_World.rooms.removedInstanceCount;
int32_t& g_DeferredDestroyCount = g_World.rooms.deferredDestroyCount;
ViewPortScaleState& ViewPortScale = g_World.views.portScale;
uint32_t& layersys::g_TileGlobalMask = g_World.layers.tileGlobalMask;

namespace {

// A sub-record back to its start values: destroyed (its members free what they own) and made again.
template <class T>
void Renew(T& record)
{
    std::destroy_at(&record);
    std::construct_at(&record);
}

}  // namespace

void World_ResetState()
{
    WorldState& w = g_World;
    // No handler runs while the world comes apart (this also frees the event lists).
    Event_ClearHandlers();
    // Every room's instances leave it without events and go to the collector (persistent ones
    // too, which a room only detaches), then the room table, the carried instances and the
    // deferred lists go.
    for (CRoom* room : w.roomSwitch.rooms) {
        if (!room) continue;
        room->ClearActiveInstances();
        room->ClearDeactivatedInstances();
    }
    Effects_Reset();
    Run_ResetRooms();
    Object_FreeAll();
    Instance_FreeAll();
    // Cameras are freed at once: no camera hook runs now.
    w.cameras.hookDepth = 0;
    w.cameras.manager.DestroyAll();
    Path_FreeAll();
    BuiltinState_Reset();
    layersys::LayerScript_Reset();
    // Instances still referred to elsewhere stay with the collector, out of the world's list.
    CInstance::UnlinkAll();
    if (w.instances.prototype) GC_RemoveRoot(w.instances.prototype);

    // Everything back to its start value, in the order the record is destroyed at exit. The
    // connections stay, and so do the layer pools: their chunks live for the run and hold every
    // record handed back.
    // Posted events and requests take their maps with them.
    Async_DropAll();
    Renew(w.withList.value);
    Renew(w.collision.value);
    Renew(w.draw);
    Renew(w.builtins);
    Renew(w.window);
    Renew(w.views);
    Renew(w.cameras);
    Renew(w.backgrounds);
    Renew(w.motionGrids);
    Renew(w.paths);
    Renew(w.roomSwitch);
    Renew(w.rooms);
    Renew(w.instanceTable);
    Renew(w.instances);
    Renew(w.events);
    Renew(w.objects);
    Renew(w.loadedGame);
    Renew(w.layers);
}
