// The instances a with statement visits for a number target: self, other, every live instance of
// the room, an object's instances (each once, through the with-list), or one instance by id.
#include "world/instances/with_targets.h"

#include <vector>

#include "core/hash_map.h"
#include "script/with.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/rooms/world_state.h"

namespace {

WithList& TheWithList() { return g_World.withList.value; }

// The instances gathered for one with statement. Only a staging place: the iterator copies them
// before any code runs, so one buffer serves every statement and keeps its storage.
std::vector<CInstance*>& Gathered()
{
    static std::vector<CInstance*> items;
    items.clear();
    return items;
}

int32_t CollectRoom(WithIterator* it, CInstance** self)
{
    std::vector<CInstance*>& items = Gathered();
    if (Room_IsCurrent())
        for (CInstance* inst : Room_ActiveInstances())
            if (inst->IsActive()) items.push_back(inst);
    return WithIterator_Fill(it, self, items);
}

int32_t CollectObject(WithIterator* it, CInstance** self, int32_t objectIndex)
{
    CObject* object = Object_FindByIndex(objectIndex);
    if (!object) return 0;
    std::vector<CInstance*>& items = Gathered();
    const InstanceList& changed = Instance_ObjectChangeList();
    const InstanceList& activated = Instance_ActivationList();
    if (changed.Count() == 0 && activated.Count() == 0) {
        // Nothing deferred: the descendant list holds each instance once already.
        for (CInstance* inst : object->descendant_instances)
            if (inst->IsActive()) items.push_back(inst);
        return WithIterator_Fill(it, self, items);
    }
    WithList& list = TheWithList();
    list.Clear();
    for (CInstance* inst : object->descendant_instances)
        if (inst->IsActive()) list.Append(inst);
    for (const InstanceList* deferred : {&changed, &activated})
        for (CInstance* inst : *deferred)
            if (inst->IsActive() && inst->object && inst->object->IsOrInheritsFrom(object)) list.Append(inst);
    for (CInstance* inst : list.order)
        if (inst) items.push_back(inst);
    list.Clear();
    return WithIterator_Fill(it, self, items);
}

}  // namespace

bool WithList::Append(CInstance* inst)
{
    bool was = false;
    if (const PtrHashMap::Entry* e = position.Find(inst)) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(e->value) - 1;
        if (at < order.size() && order[at] == inst) {
            order[at] = nullptr;
            was = true;
        }
    }
    order.push_back(inst);
    position.Insert(inst, reinterpret_cast<void*>(static_cast<uintptr_t>(order.size())));
    return was;
}

int32_t WithTargets_Begin(WithIterator* it, CInstance** self, int32_t n)
{
    if (n == -3) return CollectRoom(it, self);
    if (n < 0) return 0;
    if (n < INSTANCE_ID_FIRST) return CollectObject(it, self, n);
    CInstance* inst = Instance_FindById(n);
    if (!inst || !inst->IsActive()) return 0;
    *self = inst;
    return WithIterator_Single(it);
}

void WithList_Append(CInstance* inst) { TheWithList().Append(inst); }
bool WithList_AppendTest(CInstance* inst) { return TheWithList().Append(inst); }
