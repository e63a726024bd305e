// A current room with a physics world for physics tests.
#include "support/physics_room.h"
#include "support/sprite_fixture.h"

#include <memory>

#include "core/gc.h"
#include "fx/physics_world.h"
#include "gfx/sprite.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/physics/instance_physics.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/world_hooks.h"

// Builds a current room around a new physics world, fills it with objects and instances for a
// test, and takes it all down again. The constructor empties the shared sprite, event and object
// tables first; AddObject then defines a type, and AddInstance needs that object's index. The
// destructor works backwards from the recorded instances.
PhysicsRoom::PhysicsRoom(float scale, int32_t updateSpeed) : world(new CPhysicsWorld(scale, updateSpeed))
{
    World_InstallHooks();
    TestSprite_ResetWithBox(16, 16, 8, 8);
    Event_ClearHandlers();
    Object_Init();
    Room_SetCurrentRoom(&room, 0);
    room.physicsWorld = world;
}

PhysicsRoom::~PhysicsRoom()
{
    // Bodies are released while the world that holds them still exists, and objects are looked up
    // before Object_FreeAll empties their table. Dropping each root here lets the full collection
    // below reclaim the instances.
    for (CInstance* inst : instances_) {
        Physics_ReleaseInstanceBody(inst);
        if (CObject* o = Object_FindByIndex(inst->objectIndex)) CObject::RemoveInstance(o, inst);
        Instance_Remove(inst);
        GC_RemoveRoot(inst);
    }
    room.Active().Clear();
    delete room.physicsWorld;
    room.physicsWorld = nullptr;
    Room_SetCurrentRoom(nullptr, -1);
    Event_ClearHandlers();
    Object_FreeAll();
    GC_FullCollect();
    Sprite_ClearTable();
    CPhysicsFixture::DeleteAll();
}

CObject* PhysicsRoom::AddObject(const char* name, int32_t shape, std::vector<float> xyPairs, float density)
{
    CObject* o = Object_Add(name, -1);
    o->physics = true;
    o->physics_shape = shape;
    o->physics_density = density;
    // Takes x and y in pairs; an odd last value is dropped, so 5 numbers give 2 points.
    for (size_t i = 0; i + 1 < xyPairs.size(); i += 2) o->physics_points.push_back({xyPairs[i], xyPairs[i + 1]});
    o->physics_point_count = static_cast<int32_t>(o->physics_points.size());
    return o;
}

CInstance* PhysicsRoom::AddInstance(CObject* object, float x, float y, bool withSprite)
{
    auto* inst = new CInstance(CInstance::NextId(), object->index);
    GC_AddRoot(inst);
    instances_.push_back(inst);
    CObject::AddInstance(object, inst);
    Instance_Insert(inst);
    inst->InitPosition(x, y);
    inst->SetSpriteIndex(withSprite ? 0 : -1);
    room.Active().Add(inst);
    return inst;
}
