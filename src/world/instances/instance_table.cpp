// Instances by id, the room's active list and the deferred object-change and activation lists.
#include "world/instances/instance_table.h"

#include "core/chained_hash.h"
#include "world/instances/instance.h"
#include "world/rooms/world_state.h"

// Keeps instances findable by id in a chained hash inside g_World.instanceTable, whose first
// insert creates the 1024 buckets, and hands out references to the active and deferred lists
// stored beside it.
void Instance_Insert(CInstance* inst)
{
    ChainedHash<CInstance>& byId = g_World.instanceTable.byId;
    if (!byId.buckets) byId.Init(1024);
    byId.Insert(inst->id, inst);
}

void Instance_Remove(CInstance* inst)
{
    ChainedHash<CInstance>& byId = g_World.instanceTable.byId;
    ChainedHash<CInstance>::Node* n = byId.Find(inst->id);
    // The node is unlinked only while it still holds this very instance, so removing one whose id
    // now maps to another leaves that other entry in place.
    if (n && n->value == inst) byId.Unlink(n);
}

// Negative ids are answered with null before the hash is touched.
CInstance* Instance_FindById(int32_t id) { return id < 0 ? nullptr : g_World.instanceTable.byId.FindValue(id); }

void Instance_FreeAll()
{
    InstanceTableState& t = g_World.instanceTable;
    t.byId.Free();
    t.active.Clear();
    t.objectChange.Clear();
    t.activation.Clear();
}

bool Room_IsCurrent() { return g_World.instanceTable.roomCurrent; }
void Room_SetCurrent(bool current) { g_World.instanceTable.roomCurrent = current; }
InstanceList& Room_ActiveInstances() { return g_World.instanceTable.active; }
InstanceList& Instance_ObjectChangeList() { return g_World.instanceTable.objectChange; }
InstanceList& Instance_ActivationList() { return g_World.instanceTable.activation; }
