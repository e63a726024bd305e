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

int32_t CollectRoom(WithIterator* it, CInstance** self)
{
    if (!Room_IsCurrent()) return 0;
    const InstanceList& active = Room_ActiveInstances();
    CInstance** list = WithIterator_Reserve(it, static_cast<size_t>(active.Count()));
    size_t n = 0;
    for (CInstance* inst : active)
        if (inst->IsActive()) list[++n] = inst;
    return WithIterator_Close(it, self, n);
}

bool BelongsTo(const CInstance* inst, const CObject* object) { return inst->IsActive() && inst->object && inst->object->IsOrInheritsFrom(object); }

int32_t CollectObject(WithIterator* it, CInstance** self, int32_t objectIndex)
{
    CObject* object = Object_FindByIndex(objectIndex);
    if (!object) return 0;
    const auto deferred = {&Instance_ObjectChangeList(), &Instance_ActivationList()};
    bool anyDeferred = false;
    // Both lists are empty outside the few steps that change objects or activate instances.
    if (Instance_ObjectChangeList().Count() != 0 || Instance_ActivationList().Count() != 0)
        for (const InstanceList* d : deferred)
            for (const CInstance* inst : *d) anyDeferred = anyDeferred || BelongsTo(inst, object);
    if (!anyDeferred) {
        // The object's own list names each instance once: it is the visiting list as it stands.
        const int count = object->descendant_instances.Count();
        if (count == 0) return 0;  // what an empty list closes to, without taking one
        CInstance** list = WithIterator_Reserve(it, static_cast<size_t>(count));
        size_t n = 0;
        for (CInstance* inst : object->descendant_instances)
            if (inst->IsActive()) list[++n] = inst;
        return WithIterator_Close(it, self, n);
    }
    WithList& list = TheWithList();
    list.Clear();
    for (CInstance* inst : object->descendant_instances)
        if (inst->IsActive()) list.Append(inst);
    for (const InstanceList* d : deferred)
        for (CInstance* inst : *d)
            if (BelongsTo(inst, object)) list.Append(inst);
    std::vector<CInstance*> items;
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
