// Objects and instances for runtime tests.
#include "support/fake_world.h"

#include "core/gc.h"
#include "script/code_link.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/world_hooks.h"

// Sets up an empty object table and a current room, then tracks the instances added so the
// destructor can take them down.
FakeWorld::FakeWorld()
{
    World_InstallHooks();
    Object_Init();
    Instance_FreeAll();
    Room_SetCurrent(true);
}

FakeWorld::~FakeWorld()
{
    // Unrooted first, while the pointers are still valid; the final collection then finds no root
    // left from here.
    for (CInstance* inst : instances_) GC_RemoveRoot(inst);
    Instance_FreeAll();
    Object_FreeAll();
    Room_SetCurrent(false);
    GC_FullCollect();
}

CObject* FakeWorld::AddObject(const char* name, CObject* parent) { return Object_Add(name, parent ? parent->index : -1); }

CInstance* FakeWorld::AddInstance(CObject* object, bool inRoom)
{
    // The variable count is read now, so load the game's names beforehand.
    auto* inst = new CInstance(CInstance::NextId(), object ? object->index : -1, static_cast<uint32_t>(g_VariableInstanceCount));
    GC_AddRoot(inst);
    instances_.push_back(inst);
    Instance_Insert(inst);
    if (object) CObject::AddInstance(object, inst);
    if (inRoom) Room_ActiveInstances().Add(inst);
    return inst;
}
