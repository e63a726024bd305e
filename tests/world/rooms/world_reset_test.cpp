// The world's one reset: a dirtied world back to its start values, what it owned freed, its connections kept.
#include <gtest/gtest.h>

#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "support/gc_watch.h"
#include "world/instances/builtin_variables.h"
#include "world/views/camera_manager.h"
#include "world/events/event_lists.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/layers/layer.h"
#include "world/rooms/loaded_game.h"
#include "world/instances/object_table.h"
#include "world/motion/path.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"
#include "world/collision/spatial_tree_collision.h"
#include "world/views/view.h"
#include "world/world_hooks.h"
#include "world/rooms/world_reset.h"

namespace world_reset_test {

int g_steps = 0;
void CountStep(CInstance*, CInstance*) { ++g_steps; }
bool EverySprite(int32_t, InstanceSpriteInfo*) { return true; }

// A room of two placed instances of `object`.
RoomTemplate TwoThings(int32_t object)
{
    RoomTemplate room;
    room.name = "r_two";
    for (int32_t id : {100001, 100002}) {
        RoomInstanceTemplate t;
        t.id = id;
        t.objectIndex = object;
        room.instances.push_back(t);
    }
    return room;
}

// Builds the world from nothing: an object with a step handler and the two-instance room, started.
CObject* StartTheRoom()
{
    CObject* object = Object_Add("o_thing", -1);
    Event_SetHandler(object->index, EV_STEP, EV_STEP_NORMAL, CountStep);
    Room_AddTemplate(TwoThings(object->index));
    Run_StartRoom(0, true);
    return object;
}

void ExpectStartValues()
{
    EXPECT_EQ(Room_Count(), 0);
    EXPECT_EQ(Room_First(), -1);
    EXPECT_EQ(Room_Current(), nullptr);
    EXPECT_EQ(Room_CurrentIndex(), -1);
    EXPECT_FALSE(Room_IsCurrent());
    EXPECT_EQ(Run_RoomTableLength(), 0);
    EXPECT_EQ(Run_CarryCount(), 0);
    EXPECT_EQ(Run_GetRoomSwitchCode(), ROOM_SWITCH_NONE);
    EXPECT_EQ(Run_GetExitCode(), 0);
    EXPECT_EQ(g_RemovedInstanceCount, 0);
    EXPECT_EQ(g_DeferredDestroyCount, 0);

    EXPECT_EQ(Object_Count(), 0);
    EXPECT_EQ(Object_FindByIndex(0), nullptr);
    EXPECT_EQ(CollisionPairs_Count(), 0);
    EXPECT_EQ(Event_Depth(), 0);

    EXPECT_EQ(CInstance::Count(), 0);
    EXPECT_EQ(CInstance::First(), nullptr);
    EXPECT_EQ(CInstance::NextId(), INSTANCE_ID_FIRST);
    EXPECT_EQ(Instance_FindById(100001), nullptr);
    EXPECT_EQ(Room_ActiveInstances().Count(), 0);
    EXPECT_EQ(Instance_ActivationList().Count(), 0);
    EXPECT_EQ(Instance_DepthChangeList().Count(), 0);
    EXPECT_EQ(g_InstanceEventStamp, 0);
    EXPECT_FALSE(g_InstanceWholePixelBoxes);
    EXPECT_EQ(Collision_State().tree, nullptr);
    EXPECT_TRUE(Collision_State().checkList.Empty());
    EXPECT_TRUE(Collision_State().movedList.Empty());

    EXPECT_EQ(Path_TableLength(), 0);
    EXPECT_EQ(g_CameraManager.Count(), 0);
    EXPECT_EQ(g_CameraManager.Capacity(), 1);
    EXPECT_EQ(g_DrawCameraId, -1);
    EXPECT_EQ(View_CurrentFrame(), 0);
    EXPECT_EQ(ViewPortScale.x, 1.0f);

    EXPECT_EQ(g_BuiltinState.score, 0);
    EXPECT_EQ(g_BuiltinState.lives, -1);
    EXPECT_EQ(g_BuiltinRoom.caption, nullptr);
    EXPECT_EQ(g_BuiltinRoom.width, 1024);
    EXPECT_EQ(g_BuiltinRoomRequest, -1);

    EXPECT_FALSE(World_LoadedGame().layerFormat);
    EXPECT_EQ(World_LoadedGame().featureMask, ~uint64_t{0});
    EXPECT_TRUE(World_LoadedGame().gameEndList.empty());

    // The layer system still finds instances and rooms: the rooms' layers are gone.
    const layersys::LayerHooks& hooks = layersys::Layer_Hooks();
    EXPECT_EQ(hooks.findInstance(100001), nullptr);
    ASSERT_NE(hooks.currentRoomLayers, nullptr);
    EXPECT_EQ(hooks.currentRoomLayers(), nullptr);
    EXPECT_EQ(layersys::g_TileGlobalMask, 0x7FFFFFFFu);
    EXPECT_EQ(layersys::CLayerManager::GetTargetRoomIndex(), -1);
}

}  // namespace world_reset_test
using namespace world_reset_test;

TEST(WorldReset, ADirtiedWorldGoesBackToItsStartValuesAndFreesWhatItOwned)
{
    World_InstallHooks();
    World_ResetState();
    CObject* object = StartTheRoom();
    CInstance* placed = Instance_FindById(100001);
    ASSERT_NE(placed, nullptr);
    // A room only detaches its persistent instances when it goes; the reset frees them too.
    placed->SetFlag(INSTANCE_FLAG_PERSISTENT, true);
    CInstance* made = Room_Current()->CreateInstance(5, 5, object->index);
    CWeakRef* placedWatch = GC_Watch(placed);
    CWeakRef* madeWatch = GC_Watch(made);
    Event_HandleStep(EV_STEP_NORMAL);
    EXPECT_EQ(g_steps, 3);

    // Everything else a game touches.
    const int32_t path = Path_Add();
    g_DrawCameraId = g_CameraManager.CreateCamera()->GetID();
    g_CameraManager.CreateCamera();
    g_BuiltinState.score = 10;
    g_BuiltinState.lives = 3;
    RValue_InitString(&g_BuiltinState.captionScore, "Points: ");
    g_BuiltinRoomRequest = 2;
    Variable_BuiltIn_SetHooks(BuiltinVariables_WorldHooks());
    Instance_SetSpriteLookup(EverySprite);
    g_InstanceWholePixelBoxes = true;
    g_InstanceEventStamp += 40;
    Instance_DepthChangeList().Add(made);
    World_SetHeaderFacts(true, 1);
    World_SetGameEndList({3, 4});
    Run_SetRoomSwitchCode(ROOM_SWITCH_END_GAME);
    Run_SetExitCode(2);
    View_AdvanceFrame();
    ViewPortScale.x = 2;
    layersys::g_TileGlobalMask = 0xFF;
    layersys::CLayerManager::SetTargetRoomIndex(0);
    ASSERT_NE(Room_Current(), nullptr);
    ASSERT_GT(CInstance::Count(), 0);
    ASSERT_NE(g_BuiltinRoom.caption, nullptr);  // taken from the room at its start
    // Blocks the world owns, which the reset must give back.
    const void* owned[] = {g_BuiltinRoom.caption, Path_GetName(path), EventLists_Cell(EV_STEP, EV_STEP_NORMAL).items,
                           Object_Table().buckets};
    for (const void* block : owned) ASSERT_TRUE(MemoryManager_IsAllocated(block));

    World_ResetState();
    ExpectStartValues();
    for (const void* block : owned) EXPECT_FALSE(MemoryManager_IsAllocated(block));
    // What was connected into the world stays connected.
    InstanceSpriteInfo info;
    EXPECT_TRUE(Instance_GetSprite(0, &info));
    EXPECT_EQ(Variable_BuiltIn_Hooks().roomGoto, &Command_RoomGoto);

    // The collector frees the room's instances: nothing holds them any more.
    GC_FullCollect();
    EXPECT_EQ(placedWatch->target, nullptr);
    EXPECT_EQ(madeWatch->target, nullptr);
    GC_RemoveRoot(placedWatch);
    GC_RemoveRoot(madeWatch);

    // The world starts again as it did the first time.
    g_steps = 0;
    StartTheRoom();
    ASSERT_NE(Instance_FindById(100001), nullptr);
    EXPECT_EQ(CInstance::NextId(), 100003);
    Event_HandleStep(EV_STEP_NORMAL);
    EXPECT_EQ(g_steps, 2);
    World_ResetState();
    ExpectStartValues();
    Instance_SetSpriteLookup(nullptr);
    Variable_BuiltIn_SetHooks({});
    GC_FullCollect();
}

// The ids a room places are issued with the room: an instance made before the room is entered
// takes a later one, so the room still finds its own ids free.
TEST(WorldReset, AnAddedRoomsPlacedIdsAreNeverHandedToNewInstances)
{
    RoomTemplate later = TwoThings(-1);
    later.instances[1].id = 100040;
    Room_AddTemplate(later);
    EXPECT_EQ(CInstance::NextId(), 100041);
    World_ResetState();
    ExpectStartValues();
}

TEST(WorldReset, InstancesHeldElsewhereLeaveTheWorldButStayWithTheirHolder)
{
    World_InstallHooks();
    World_ResetState();
    CObject* object = Object_Add("o_kept", -1);
    auto* inst = new CInstance(CInstance::NextId(), object->index);
    GC_AddRoot(inst);  // a holder outside the world
    Instance_Insert(inst);
    CObject::AddInstance(object, inst);
    Room_SetCurrent(true);
    Room_ActiveInstances().Add(inst);

    World_ResetState();
    EXPECT_EQ(CInstance::Count(), 0);
    EXPECT_EQ(CInstance::First(), nullptr);
    EXPECT_EQ(Instance_FindById(inst->id), nullptr);
    // Still alive for its holder, and freed without touching the world's list once let go.
    CWeakRef* watch = GC_Watch(inst);
    GC_FullCollect();
    EXPECT_EQ(watch->target, inst);
    CInstance* later = new CInstance(CInstance::NextId(), -1);
    GC_AddRoot(later);
    GC_RemoveRoot(inst);
    GC_FullCollect();
    EXPECT_EQ(watch->target, nullptr);
    EXPECT_EQ(CInstance::Count(), 1);
    EXPECT_EQ(CInstance::First(), later);
    GC_RemoveRoot(watch);
    GC_RemoveRoot(later);
    World_ResetState();
    GC_FullCollect();
}
