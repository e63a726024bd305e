#include "script/with.h"

#include <vector>

#include "core/array.h"
#include "core/hash_map.h"
#include "core/memory_manager.h"
#include "core/value_convert.h"
#include "script/error.h"
#include "world/instance.h"
#include "world/instance_table.h"
#include "world/object_table.h"

namespace {

constexpr const char* kTag = "Files\\Code\\VM_Exec";

// The with-list in append order. An instance appended again leaves a hole at its old place; holes
// are skipped when the list is read.
struct WithList {
    std::vector<CInstance*> order;
    PtrHashMap position{16};  // instance -> 1 + its index in `order`

    WithList() { position.Init(); }
    ~WithList() { position.Free(); }

    bool Append(CInstance* inst)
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
    void Clear()
    {
        order.clear();
        position.Clear();
    }
};

// Lives for the process: never destroyed after the memory manager.
WithList& TheWithList()
{
    static WithList* list = new WithList;
    return *list;
}

// A list of `count` entries: null, then all but the last of `items`; self becomes the last.
int32_t FillList(WithIterator* it, CInstance** self, const std::vector<CInstance*>& items)
{
    const size_t count = items.size();
    if (count == 0) return 0;
    it->list = static_cast<CInstance**>(MemoryManager_Alloc(sizeof(CInstance*) * count, kTag, __LINE__, false));
    it->list[0] = nullptr;
    for (size_t i = 1; i < count; ++i) it->list[i] = items[i - 1];
    it->cursor = it->list + count;
    *self = items[count - 1];
    return static_cast<int32_t>(count);
}

// A list holding only the null entry: the body runs once, as the current self.
int32_t SingleEntry(WithIterator* it)
{
    it->list = static_cast<CInstance**>(MemoryManager_Alloc(sizeof(CInstance*), kTag, __LINE__, false));
    it->list[0] = nullptr;
    it->cursor = it->list + 1;
    return 1;
}

int32_t CollectRoom(WithIterator* it, CInstance** self)
{
    std::vector<CInstance*> items;
    if (Room_IsCurrent())
        for (CInstance* inst : Room_ActiveInstances())
            if (inst->IsActive()) items.push_back(inst);
    return FillList(it, self, items);
}

int32_t CollectObject(WithIterator* it, CInstance** self, int32_t objectIndex)
{
    CObject* object = Object_FindByIndex(objectIndex);
    if (!object) return 0;
    WithList& list = TheWithList();
    list.Clear();
    for (CInstance* inst : object->descendant_instances)
        if (inst->IsActive()) list.Append(inst);
    for (const InstanceList* deferred : {&Instance_ObjectChangeList(), &Instance_ActivationList()})
        for (CInstance* inst : *deferred)
            if (inst->IsActive() && inst->object && inst->object->IsOrInheritsFrom(object)) list.Append(inst);
    std::vector<CInstance*> items;
    for (CInstance* inst : list.order)
        if (inst) items.push_back(inst);
    list.Clear();
    return FillList(it, self, items);
}

int32_t BeginNumber(WithIterator* it, CInstance** self, int32_t n)
{
    switch (n) {
        case -1:
        case -6: return SingleEntry(it);
        case -2: *self = it->savedOther; return SingleEntry(it);
        case -3: return CollectRoom(it, self);
        case -4:
        case -5:
        case -7: return -1;
        default: break;
    }
    if (n < 0) return 0;
    if (n < INSTANCE_ID_FIRST) return CollectObject(it, self, n);
    CInstance* inst = Instance_FindById(n);
    if (!inst || !inst->IsActive()) return 0;
    *self = inst;
    return SingleEntry(it);
}

}  // namespace

WithIterator::~WithIterator() { WithIterator_Free(this); }

int32_t WithIterator_Begin(WithIterator* it, CInstance** self, CInstance** other, const RValue* target)
{
    it->savedSelf = *self;
    it->savedOther = *other;
    it->list = nullptr;
    it->cursor = nullptr;
    int32_t result = 0;
    switch (RValue_GetKind(target)) {
        case KIND_OBJECT:
            // A value of kind object without an object names nothing.
            if (!target->obj) break;
            *self = reinterpret_cast<CInstance*>(target->obj);
            result = SingleEntry(it);
            break;
        case KIND_UNDEFINED: result = -1; break;
        case KIND_REAL:
        case KIND_STRING:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_BOOL:
        case KIND_REF: result = BeginNumber(it, self, RValue_ToInt32(target)); break;
        default:
            // Self stays as it was when the report returns.
            Error_Report("invalid with reference");
            break;
    }
    if (result > 0) *other = it->savedSelf;
    return result;
}

bool WithIterator_Next(WithIterator* it, CInstance** self)
{
    if (!it->list || it->cursor <= it->list) return false;
    --it->cursor;
    CInstance* next = *it->cursor;
    if (!next) return false;
    *self = next;
    return true;
}

void WithIterator_End(WithIterator* it, CInstance** self, CInstance** other)
{
    WithIterator_Free(it);
    *self = it->savedSelf;
    *other = it->savedOther;
}

void WithIterator_Free(WithIterator* it)
{
    MemoryManager_Free(it->list);
    it->list = nullptr;
    it->cursor = nullptr;
}

void WithList_Append(CInstance* inst) { TheWithList().Append(inst); }
bool WithList_AppendTest(CInstance* inst) { return TheWithList().Append(inst); }
