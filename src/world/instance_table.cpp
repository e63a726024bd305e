// Instances by id, the room's active list and the deferred object-change and activation lists.
#include "world/instance_table.h"

#include "core/chained_hash.h"
#include "world/instance.h"

namespace {

ChainedHash<CInstance> g_byId;
bool g_roomCurrent = false;
InstanceList g_active;
InstanceList g_objectChange;
InstanceList g_activation;

}  // namespace

void Instance_Insert(CInstance* inst)
{
    // The buckets are made on the first insert, so no start-up call is needed.
    if (!g_byId.buckets) g_byId.Init(1024);
    g_byId.Insert(inst->id, inst);
}

void Instance_Remove(CInstance* inst)
{
    ChainedHash<CInstance>::Node* n = g_byId.Find(inst->id);
    // The entry goes only if it still holds this very instance; another instance found under the
    // same id stays findable.
    if (n && n->value == inst) g_byId.Unlink(n);
}

CInstance* Instance_FindById(int32_t id) { return id < 0 ? nullptr : g_byId.FindValue(id); }

// Clearing the three lists drops their pointers without deleting the instances, and the
// room-current flag keeps its value.
void Instance_FreeAll()
{
    g_byId.Free();
    g_active.Clear();
    g_objectChange.Clear();
    g_activation.Clear();
}

bool Room_IsCurrent() { return g_roomCurrent; }
void Room_SetCurrent(bool current) { g_roomCurrent = current; }
InstanceList& Room_ActiveInstances() { return g_active; }
InstanceList& Instance_ObjectChangeList() { return g_objectChange; }
InstanceList& Instance_ActivationList() { return g_activation; }
