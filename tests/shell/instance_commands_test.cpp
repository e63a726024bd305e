// The instance commands: the events around creating, changing and destroying instances, and the
// room's removal of destroyed instances at the end of a stage.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/gc.h"
#include "core/object.h"
#include "core/rvalue.h"
#include "gfx/sprite.h"
#include "script/calls.h"
#include "script/error.h"
#include "shell/run.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/frame_driver.h"
#include "support/sprite_fixture.h"
#include "world/instances/builtin_variables.h"
#include "world/collision/collision.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_commands.h"
#include "world/instances/instance_table.h"
#include "world/layers/layer.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"
#include "world/collision/spatial_tree.h"
#include "world/collision/spatial_tree_collision.h"

namespace instance_commands_test {

using Lines = std::vector<std::string>;

// A user variable id far above the built-in rows.
constexpr int32_t kVarHealth = 200001;
// Both ids are members of one struct in the creation test, so they must stay different.
constexpr int32_t kVarGreet = 200002;

// Each test finds two objects and an empty room registered but no game running. It can still place
// instances, set object fields and add handlers; d.Start() then enters the room, and commands that
// create or destroy need that to have happened.
class InstanceCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSprite_ResetWithBox(16, 16, 0, 0);  // sprite 0
        player = d.AddObject("o_player");
        enemy = d.AddObject("o_enemy");
        room = d.AddRoom(RoomTemplate{});
    }
    void TearDown() override { Sprite_ClearTable(); }

    // Logs the events that bracket instance life and object changes for both objects.
    void LogLifeEvents()
    {
        // On without a handler just makes the driver log the event as "object:Event #id", the form
        // the expected lines are written in. A handler added later for the same event does not
        // double that line.
        for (int32_t o : {player, enemy})
            for (int32_t type : {EV_PRECREATE, EV_CREATE, EV_DESTROY, EV_CLEANUP}) d.On(o, type, 0);
    }

    // Declared ahead of the driver, so both captures are in place before it is built and are
    // destroyed after it.
    ConsoleCapture release{ReleaseConsole};
    ConsoleCapture error{ErrorConsole};
    FrameDriver d;
    int32_t player = -1, enemy = -1, room = -1;
};

// Answers with the id of the instance it runs on, or -1 without one, so the result shows which
// self the call was given.
RValue& Greet(CInstance* self, CInstance*, RValue& result, int, RValue**)
{
    RValue_AssignReal(&result, self ? self->id : -1);
    return result;
}

TEST_F(InstanceCommandsTest, CreationRunsPreCreateStructCreateAndNestedCreationsFinishFirst)
{
    LogLifeEvents();
    // Create of the player sees the struct's member, then makes an enemy whose events all run first.
    d.On(player, EV_CREATE, 0, [this](CInstance* self) {
        // A missing variable is noted as -1, so struct members copied only after Create would show
        // up as "health -1" in the log.
        const RValue* health = self->GetOwnVarRef(kVarHealth);
        d.Note("health " + std::to_string(health ? static_cast<int>(health->real) : -1));
        Command_CreateAtDepth(enemy, 0, 0, 0, nullptr, nullptr);
        d.Note("player create ends");
    });
    d.Start();
    // Empties the log of whatever the start produced, so the comparison below begins with the
    // creation.
    d.TakeLog();

    RValue holder;
    Struct_Create(holder);
    // Only this C++ local refers to the struct, so it is rooted to keep the collector from taking
    // it while the creation and its events run.
    GC_AddRoot(holder.obj);
    RValue_AssignReal(holder.obj->GetOrAddVarRef(kVarHealth), 7);
    Method_FromFunction(*holder.obj->GetOrAddVarRef(kVarGreet), &Greet, holder.obj);

    CInstance* p = Command_CreateAtDepth(player, 3, 4, -20, nullptr, holder.obj);
    ASSERT_NE(p, nullptr);
    // Ids are handed out in sequence and the nested enemy is the next instance made, so its id is
    // the player's plus one.
    const std::string P = " #" + std::to_string(p->id), E = " #" + std::to_string(p->id + 1);
    const Lines expected = {"o_player:PreCreate" + P, "o_player:Create" + P, "health 7",
                            "o_enemy:PreCreate" + E,  "o_enemy:Create" + E,  "player create ends"};
    EXPECT_EQ(d.TakeLog(), expected);
    EXPECT_TRUE(p->HasFlag(INSTANCE_FLAG_CREATED));
    EXPECT_EQ(p->depth, -20.0f);
    EXPECT_EQ(p->x, 3.0f);

    // The struct's method now runs with the instance as self, from the instance and the struct.
    for (QZObjectBase* holderOf : {static_cast<QZObjectBase*>(p), holder.obj}) {
        RValue* method = holderOf->GetOwnVarRef(kVarGreet);
        ASSERT_NE(method, nullptr);
        RValue result;
        RValue_InitUnset(&result);
        Method_Call(p, p, result, 0, *method, nullptr);
        EXPECT_EQ(result.real, p->id);
    }
    // Balances GC_AddRoot; a root left behind would keep the struct alive beyond this test.
    GC_RemoveRoot(holder.obj);
}

TEST_F(InstanceCommandsTest, FailedCreationsReportAndCreateNothing)
{
    d.Start();
    CRoom* r = Room_Current();
    // Taken after the start, so that the count at the end shows that none of the three refused
    // creations left an instance behind.
    const int before = CInstance::Count();
    {
        ErrorScope errors(true);
        EXPECT_EQ(RaisedMessage([] { Command_CreateAtDepth(9999, 0, 0, 0, nullptr, nullptr); }),
                  "Creating instance for non-existing object: 9999");
        EXPECT_EQ(RaisedMessage([this] { Command_CreateOnLayerName(player, 0, 0, "Walls", nullptr, nullptr); }),
                  "instance_create_layer :: specified layer \"Walls\" does not exist");
    }
    // An unknown layer id is answered with a null pointer, where an unknown layer name raises an
    // error, so this call stands outside the error scope.
    EXPECT_EQ(Command_CreateOnLayerId(player, 0, 0, 4242, nullptr, nullptr), nullptr);
    EXPECT_EQ(CInstance::Count(), before);

    // A layer found by name in any case gives the instance its depth.
    layersys::CLayer* walls = r->AddLayer(150, "walls", false);
    CInstance* onName = Command_CreateOnLayerName(player, 0, 0, "WALLS", nullptr, nullptr);
    ASSERT_NE(onName, nullptr);
    EXPECT_EQ(onName->layer, walls->id);
    EXPECT_EQ(onName->depth, 150.0f);
    CInstance* onId = Command_CreateOnLayerId(player, 0, 0, walls->id, nullptr, nullptr);
    ASSERT_NE(onId, nullptr);
    EXPECT_EQ(onId->layer, walls->id);
}

TEST_F(InstanceCommandsTest, ChangeRunsTheOldObjectsEndAndTheNewObjectsStart)
{
    LogLifeEvents();
    const int32_t placed = d.Place(room, player);
    d.Start();
    // Place gives only an id. The pointer is looked up after Start, once the room has been entered
    // and the instance exists.
    CInstance* p = Instance_FindById(placed);
    d.TakeLog();

    Command_Change(p, player, true);
    EXPECT_TRUE(d.TakeLog().empty()) << "changing into the own object does nothing";

    Command_Change(p, enemy, false);
    EXPECT_TRUE(d.TakeLog().empty()) << "without events nothing runs";
    // The object index changes at once, while the objects' instance lists follow only at the
    // flush. Code that runs between the two sees them disagree.
    EXPECT_EQ(p->objectIndex, enemy);
    // Until the stage's flush the instance still sits in the old object's list.
    EXPECT_TRUE(Object_FindByIndex(player)->instances.Contains(p));
    // Called by hand because no frame is run here that would reach the flush.
    Run_FlushDeferredChanges();
    EXPECT_FALSE(Object_FindByIndex(player)->instances.Contains(p));
    EXPECT_TRUE(Object_FindByIndex(enemy)->instances.Contains(p));

    const std::string P = " #" + std::to_string(placed);
    Command_Change(p, player, true);
    // The ending events belong to o_enemy, the object the instance had just before this change,
    // not the one it was placed with. All four lines carry one id because a change keeps the
    // instance.
    const Lines expected = {"o_enemy:Destroy" + P, "o_enemy:CleanUp" + P, "o_player:PreCreate" + P, "o_player:Create" + P};
    EXPECT_EQ(d.TakeLog(), expected);

    ErrorScope errors(true);
    EXPECT_EQ(RaisedMessage([p] { Command_Change(p, 777, true); }), "Asking to change into non-existing object: 777");
}

TEST_F(InstanceCommandsTest, DestroyRunsItsEventsOnceAndTheRoomFreesTheInstance)
{
    const int32_t placed = d.Place(room, player);
    int destroys = 0;
    d.On(player, EV_DESTROY, 0, [&destroys](CInstance* self) {
        ++destroys;
        self->DestroyWithEvents();  // a second destruction from inside Destroy does nothing
    });
    d.On(player, EV_CLEANUP, 0);
    // A changed object while being destroyed skips the old object's Destroy.
    d.On(enemy, EV_DESTROY, 0, [this](CInstance* self) { Command_Change(self, player, true); });
    const int32_t other = d.Place(room, enemy);
    d.Start();
    CInstance* p = Instance_FindById(placed);
    // The handler calls DestroyWithEvents again on the same instance, so the method is entered
    // twice while the counter must stop at 1.
    p->DestroyWithEvents();
    EXPECT_EQ(destroys, 1);
    // Destroying only marks and counts the instance; the room removes it later. That is why p can
    // still be read here.
    EXPECT_TRUE(p->HasFlag(INSTANCE_FLAG_REMOVED));
    EXPECT_EQ(g_RemovedInstanceCount, 1);
    d.TakeLog();
    Instance_FindById(other)->DestroyWithEvents();
    // Two more lines could appear if the rule broke: o_enemy:Destroy again from the change's own
    // ending events, or o_player:Destroy if the destruction carried on with the new object.
    EXPECT_EQ(d.LogWith(":Destroy"), Lines{"o_enemy:Destroy #" + std::to_string(other)}) << "no second Destroy after the change";
    d.Run(1);
    // Looked up by id, because the removal during the frame leaves p pointing at a freed instance.
    EXPECT_EQ(Instance_FindById(placed), nullptr);
    EXPECT_EQ(Instance_FindById(other), nullptr);
    EXPECT_EQ(g_RemovedInstanceCount, 0);
}

TEST_F(InstanceCommandsTest, PositionCommandsReachEveryInstanceUnderThePoint)
{
    d.On(player, EV_DESTROY, 0);
    // With 16 by 16 boxes, the first covers roughly 0 to 16 on both axes and the second 8 to 24.
    // The points (10, 10) and (12, 12) therefore lie in both, and the third instance at 100 is out
    // of reach.
    const int32_t a = d.Place(room, player, 0, 0);
    const int32_t b = d.Place(room, player, 8, 8);
    const int32_t far = d.Place(room, player, 100, 100);
    // Both objects need the sprite: after the first change the instances are enemies, and the
    // second change must still find them by their box.
    for (int32_t o : {player, enemy}) Object_FindByIndex(o)->sprite_index = 0;
    d.Start();
    d.TakeLog();

    Command_PositionChange(10, 10, enemy, false);
    EXPECT_EQ(Instance_FindById(a)->objectIndex, enemy);
    EXPECT_EQ(Instance_FindById(b)->objectIndex, enemy);
    EXPECT_EQ(Instance_FindById(far)->objectIndex, player);

    // Changed back because Destroy is logged for the player object alone; as enemies they would
    // leave nothing to compare.
    Command_PositionChange(10, 10, player, false);
    Command_PositionDestroy(12, 12);
    const Lines expected = {"o_player:Destroy #" + std::to_string(a), "o_player:Destroy #" + std::to_string(b)};
    EXPECT_EQ(d.TakeLog(), expected);
    EXPECT_FALSE(Instance_FindById(far)->HasFlag(INSTANCE_FLAG_REMOVED));
}

TEST_F(InstanceCommandsTest, DeactivatedInstancesLeaveTheirObjectsListsUntilActivatedAgain)
{
    const int32_t a = d.Place(room, player);
    const int32_t b = d.Place(room, player);
    d.Start();
    CInstance* ia = Instance_FindById(a);
    CInstance* ib = Instance_FindById(b);
    // References to the live lists, so each check below sees their contents after the latest
    // flush.
    const InstanceList& players = Object_FindByIndex(player)->instances;
    const InstanceList& enemies = Object_FindByIndex(enemy)->instances;

    Instance_SetActivation(ia, false);
    // Deactivated and changed in the same stage: it joins no list until it is active again.
    Instance_SetActivation(ib, false);
    ib->ChangeObject(enemy);
    Run_FlushDeferredChanges();
    EXPECT_FALSE(players.Contains(ia));
    EXPECT_FALSE(players.Contains(ib));
    EXPECT_FALSE(enemies.Contains(ib));
    EXPECT_TRUE(Room_Current()->deactivated.Contains(ia));

    Instance_SetActivation(ia, true);
    // The instance rejoins under the object it has now. It was deactivated as a player and changed
    // meanwhile, so it must appear among the enemies.
    Instance_SetActivation(ib, true);
    Run_FlushDeferredChanges();
    EXPECT_TRUE(players.Contains(ia));
    EXPECT_TRUE(enemies.Contains(ib));
    EXPECT_FALSE(players.Contains(ib));
}

// Destroying many instances in one stage rebuilds the spatial tree; the survivors stay findable.
TEST_F(InstanceCommandsTest, MassRemovalKeepsTheSurvivorsInTheTree)
{
    d.On(player, EV_COLLISION, enemy);
    Object_FindByIndex(player)->sprite_index = 0;
    d.Start();
    CRoom* r = Room_Current();
    for (int count : {250, 251}) {
        std::vector<CInstance*> made;
        // One more is made than will be destroyed: 251 made and 250 destroyed in the first round,
        // 252 and 251 in the second. The last one made is the survivor.
        for (int i = 0; i < count + 1; ++i) {
            // Steps of 20 keep the 16 pixel boxes apart. The survivor lands at x 5000 or 5020,
            // well inside the area searched below.
            made.push_back(Command_CreateAtDepth(player, static_cast<float>(i * 20), 0, 0, nullptr, nullptr));
        }
        CInstance* survivor = made.back();
        made.pop_back();
        for (CInstance* inst : made) inst->DestroyWithEvents();
        EXPECT_EQ(g_RemovedInstanceCount, count);
        // Called directly instead of running a frame, so the list and the tree are examined right
        // after the removal.
        r->RemoveDestroyedInstances(false);
        EXPECT_EQ(g_RemovedInstanceCount, 0);
        EXPECT_EQ(r->Active().Count(), 1) << count;
        std::vector<CInstance*> found;
        const float lo[2] = {-1000, -1000}, hi[2] = {100000, 1000};
        // The callback is a lambda without captures, so the result vector reaches it through the
        // untyped last argument.
        Collision_State().EnsureTree().Search(
            lo, hi,
            [](CInstance* inst, void* out) {
                static_cast<std::vector<CInstance*>*>(out)->push_back(inst);
                return true;
            },
            &found);
        // Compares pointers without following them; an entry left over from a removed instance
        // would make the list longer and fail here.
        EXPECT_EQ(found, std::vector<CInstance*>{survivor}) << count;
        // Empties the room again, since the next round expects exactly one active instance after
        // its removal.
        survivor->DestroyWithEvents();
        r->RemoveDestroyedInstances(false);
    }
}

}  // namespace instance_commands_test
using namespace instance_commands_test;

namespace instance_commands_test {

// A room with a physics world gives placed and created instances of physics objects a body, steps
// them in place of the motion pass, and takes the bodies away when the instances leave.
TEST_F(InstanceCommandsTest, PhysicsRoomsGiveBodiesStepThemAndTakeThemBack)
{
    // The template is filled in before Start, because the room's world is set up from it when the
    // room is entered.
    RoomTemplate& tpl = d.Room(room);
    tpl.physicsWorld = true;
    tpl.gravityY = 10;
    tpl.pixelsToMetres = 0.1f;
    const int32_t second = d.AddRoom(RoomTemplate{});
    CObject* ball = Object_FindByIndex(player);
    ball->physics = true;
    ball->physics_shape = 0;  // a circle: centre, then a point giving the radius
    // The points are 8 apart, which gives a circle of radius 8 centred in the 16 by 16 sprite.
    ball->physics_points = {{8, 8}, {8, 0}};
    ball->physics_point_count = 2;
    ball->physics_density = 1;
    ball->sprite_index = 0;
    // Set on the object before the instance exists, so that the placed ball is persistent and
    // survives the room change at the end.
    ball->flags |= OBJECT_FLAG_PERSISTENT;
    const int32_t placed = d.Place(room, player, 100, 100);
    d.Start();
    ASSERT_NE(Room_Current()->physicsWorld, nullptr);
    CInstance* p = Instance_FindById(placed);
    ASSERT_NE(p->physics_body, nullptr);
    // Placed 100 pixels beside the first ball, so the two circles, 16 across, do not touch and the
    // first one's x stays put.
    CInstance* made = Command_CreateAtDepth(player, 200, 100, 0, nullptr, nullptr);
    ASSERT_NE(made->physics_body, nullptr);
    d.Run(30);
    EXPECT_GT(p->y, 101.0f) << "gravity pulls the body and the instance follows";
    EXPECT_FLOAT_EQ(p->x, 100.0f);

    made->DestroyWithEvents();
    d.Run(1);  // freed with its body
    Command_Change(p, enemy, false);
    EXPECT_EQ(p->physics_body, nullptr) << "an object without physics has no body";
    Command_Change(p, player, false);
    EXPECT_NE(p->physics_body, nullptr);

    // A persistent instance leaves its body behind; a room without a world gives none.
    Command_RoomGoto(second);
    d.Run(1);
    // The same pointer is expected: the instance itself is carried into the second room, not
    // rebuilt there.
    EXPECT_EQ(Instance_FindById(placed), p);
    EXPECT_EQ(p->physics_body, nullptr);
}

}  // namespace instance_commands_test
using namespace instance_commands_test;

namespace instance_commands_test {

// Writing `layer` with an id that names no layer takes the instance off its element, so that the
// element never outlives the instance.
TEST_F(InstanceCommandsTest, LayerWriteToAMissingLayerLeavesNoElementBehind)
{
    // The lookup by name needs the variable table and the write goes through the world hooks. Both
    // are shared beyond this test, so the end undoes them in reverse order, hooks first.
    BuiltinVariables_Init();
    Variable_BuiltIn_SetHooks(BuiltinVariables_WorldHooks());
    d.Start();
    CRoom* r = Room_Current();
    layersys::CLayer* walls = r->AddLayer(10, "walls", false);
    CInstance* inst = Command_CreateOnLayerId(player, 0, 0, walls->id, nullptr, nullptr);
    ASSERT_EQ(walls->elementCount, 1);
    RValue id;
    RValue_FromReal(&id, 987654);
    ASSERT_TRUE(Variable_BuiltIn_Set(inst, Variable_BuiltIn_Find("layer"), ARRAY_INDEX_WHOLE, &id));
    EXPECT_EQ(walls->elementCount, 0);
    // The map from instance ids to elements must lose its entry as well, or it would still lead to
    // the element that was taken away.
    EXPECT_EQ(r->layers.instanceElementMap.Find(inst->id), nullptr);
    // The written id is kept as it is, even though no layer has it.
    EXPECT_EQ(inst->layer, 987654);
    Variable_BuiltIn_SetHooks({});
    BuiltinVariables_Free();
}

}  // namespace instance_commands_test
using namespace instance_commands_test;

namespace instance_commands_test {

// Clearing a room's lists takes every instance out without events; removing the managed ones
// leaves the others.
TEST_F(InstanceCommandsTest, ClearingAndRemovingManagedInstancesRunNoEvents)
{
    LogLifeEvents();
    const int32_t plain = d.Place(room, player);
    // The managed instance is the only enemy, so an empty enemy list later shows that it left its
    // object's list too.
    const int32_t managed = d.Place(room, enemy);
    const int32_t sleeper = d.Place(room, player);
    d.Start();
    CRoom* r = Room_Current();
    // It is made persistent as well, to show that persistence does not spare a managed instance.
    Instance_FindById(managed)->SetFlag(INSTANCE_FLAG_MANAGED | INSTANCE_FLAG_PERSISTENT, true);
    Instance_SetActivation(Instance_FindById(sleeper), false);
    // Moves the sleeper from the active to the deactivated list, which the separate clearing steps
    // below rely on.
    Run_FlushDeferredChanges();
    d.TakeLog();

    r->RemoveManagedInstances();
    EXPECT_EQ(Instance_FindById(managed), nullptr);
    EXPECT_NE(Instance_FindById(plain), nullptr);
    EXPECT_EQ(Object_FindByIndex(enemy)->instances.Count(), 0);

    r->ClearActiveInstances();
    EXPECT_EQ(r->Active().Count(), 0);
    EXPECT_EQ(Instance_FindById(plain), nullptr);
    // Clearing the active list must not touch the sleeper; it goes only with the deactivated list.
    EXPECT_EQ(r->deactivated.Count(), 1);
    r->ClearDeactivatedInstances();
    EXPECT_EQ(r->deactivated.Count(), 0);
    EXPECT_EQ(Instance_FindById(sleeper), nullptr);
    EXPECT_EQ(Object_FindByIndex(player)->instances.Count(), 0);
    // Destroy and CleanUp are logged for both objects, so an empty log proves that none of the
    // three removals ran them.
    EXPECT_TRUE(d.TakeLog().empty());
}

}  // namespace instance_commands_test
using namespace instance_commands_test;
