// What the ds kinds share: the state record, precision and comparison, the collector proxy,
// nested destruction through marks and the shutdown of every structure.
#include "data/ds.h"

#include <algorithm>
#include <cmath>

#include "core/memory_manager.h"
#include "core/value_compare.h"
#include "core/value_convert.h"
#include "data/async_events.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "data/http_request.h"
#include "script/error.h"

DsState g_DS;

void DS_SetPrecision(double precision) { g_DS.precision = std::fabs(precision); }

int DS_CompareSlow(const RValue* a, const RValue* b) { return RValue_Compare(a, b, g_DS.precision, false); }

// ---- collector proxy -----------------------------------------------------------------------------

DS_GCProxy::DS_GCProxy(int32_t kind, void* owner) : QZObjectBase(0, KIND_UNSET), dsKind(kind), container(owner)
{
    RegisterWithCollector();
    objectKind = OBJKIND_CONTAINER;
    GC_AddRoot(this);
}

namespace {
// Queues the container's values from position `from` on, a slice at a time when it is large (the
// collector continues at the slice's end in a later worklist entry, perhaps a later step).
template <class Container>
void MarkSlice(DS_GCProxy* proxy, const void* container, uint32_t from)
{
    const auto* c = static_cast<const Container*>(container);
    c->MarkValues(from, GC_MarkSliceEnd(proxy, GC_PART_ELEMENTS, from, c->MarkLength()));
}
}  // namespace

bool DS_GCProxy::Mark(uint32_t* markBits, int bitCount)
{
    uint32_t from = 0;
    if (!GC_MarkContinues(GC_PART_ELEMENTS, &from) && !QZObjectBase::Mark(markBits, bitCount)) return false;
    switch (container ? dsKind : -1) {
        case DS_KIND_MAP: {
            // Maps may be filled by other threads under the lock.
            DsMutexLock lock;
            MarkSlice<CDS_Map>(this, container, from);
            break;
        }
        case DS_KIND_LIST: MarkSlice<CDS_List>(this, container, from); break;
        case DS_KIND_STACK: MarkSlice<CDS_Stack>(this, container, from); break;
        case DS_KIND_QUEUE: MarkSlice<CDS_Queue>(this, container, from); break;
        case DS_KIND_GRID: MarkSlice<CDS_Grid>(this, container, from); break;
        case DS_KIND_PRIORITY: MarkSlice<CDS_Priority>(this, container, from); break;
        default: GC_MarkSliceEnd(this, GC_PART_ELEMENTS, from, 0); break;  // detached: nothing left
    }
    return true;
}

void DS_GCProxy::Free(bool keepSmallMap)
{
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

void DS_GCProxy::FreeToList(bool keepSmallMap, GCReleaseList* releaseList)
{
    ReleaseVariables(keepSmallMap, releaseList);
    delete this;
}

void DsProxySlot::Detach()
{
    if (!proxy_) return;
    proxy_->dsKind = -1;
    proxy_->container = nullptr;
    GC_RemoveRoot(proxy_);
    proxy_ = nullptr;
}

void DS_Store(DsProxySlot& proxy, DsKind kind, void* container, RValue* slot, const RValue* value)
{
    if (!DS_IsCollectable(value)) {
        RValue_Assign(slot, value);
        return;
    }
    proxy.Ensure(kind, container);
    GCContextScope context(proxy.get());
    RValue_Assign(slot, value);
}

bool DS_ResizeValues(RValue*& items, int64_t newCount)
{
    if (newCount <= 0) {
        MemoryManager_Free(items);
        items = nullptr;
        return true;
    }
    const uint64_t bytes = static_cast<uint64_t>(newCount) * sizeof(RValue);
    void* block = newCount > INT32_MAX ? nullptr : MemoryManager_Realloc(items, bytes, __FILE__, __LINE__);
    if (!block) {
        Error_Report("Memory allocation failed: Attempting to allocate %llu bytes\n", static_cast<unsigned long long>(bytes));
        return false;
    }
    items = static_cast<RValue*>(block);  // what lies beyond the old size comes zero-filled
    return true;
}

bool DS_AssignValues(RValue*& items, int32_t capacity, const RValue* source, int32_t sourceCapacity, bool sourceHasProxy,
                     DsProxySlot& proxy, DsKind kind, void* container)
{
    if (sourceCapacity > capacity && !DS_ResizeValues(items, sourceCapacity)) return false;
    for (int32_t i = sourceCapacity; i < capacity; ++i) RValue_Destroy(&items[i]);
    if (sourceCapacity < capacity) DS_ResizeValues(items, sourceCapacity);
    if (sourceHasProxy) proxy.Ensure(kind, container);
    for (int32_t i = 0; i < sourceCapacity; ++i) DS_Store(proxy, kind, container, &items[i], &source[i]);
    return true;
}

// ---- nested destruction --------------------------------------------------------------------------

namespace {

// Leaves the queue empty and the destruction ended, also when a destructor throws.
struct DestroyDrain {
    DestroyDrain() { g_DS.destroying = true; }
    ~DestroyDrain()
    {
        g_DS.destroying = false;
        g_DS.destroyQueue.clear();
    }
    DestroyDrain(const DestroyDrain&) = delete;
    DestroyDrain& operator=(const DestroyDrain&) = delete;
};

}  // namespace

void DS_DestroyMarked(const RValue* v)
{
    if (!(v->kind & DS_MARKS)) return;
    DsMutexLock lock;
    std::vector<DsState::MarkedStructure>& queue = g_DS.destroyQueue;
    queue.push_back({(v->kind & KIND_MARK_DS_MAP) != 0, RValue_ToInt32(v)});
    if (g_DS.destroying) return;
    const DestroyDrain drain;
    while (!queue.empty()) {
        const DsState::MarkedStructure next = queue.back();
        queue.pop_back();
        // Whatever the structure's marks name is queued while it is destroyed; reversed, the first
        // of them comes out next, as a recursive walk would reach it.
        const size_t below = queue.size();
        if (next.map) {
            const CDS_Map* m = g_DS.maps.Find(next.index);
            if (m && !m->busy) DS_DestroyMap(next.index);
        } else {
            const CDS_List* l = g_DS.lists.Find(next.index);
            if (l && !l->busy) DS_DestroyList(next.index);
        }
        std::reverse(queue.begin() + static_cast<ptrdiff_t>(below), queue.end());
    }
}

void DS_DestroyMap(int32_t index)
{
    DsMutexLock lock;
    // The slot is freed first, so that no mark reaches the map while it is being destroyed.
    delete g_DS.maps.Take(index);
}

void DS_DestroyList(int32_t index)
{
    DsMutexLock lock;
    delete g_DS.lists.Take(index);
}

// ---- shutdown ------------------------------------------------------------------------------------

namespace {

template <class T>
void DeleteAll(DsTable<T>& table)
{
    for (int32_t i = 0; i < table.Length(); ++i) delete table.Take(i);
}

}  // namespace

void DS_ClearAll()
{
    // Running HTTP transfers write into their header maps: they stop first, outside the lock.
    Http_StopAll();
    {
        DsMutexLock lock;
        for (int32_t i = 0; i < g_DS.maps.Length(); ++i) DS_DestroyMap(i);
        for (int32_t i = 0; i < g_DS.lists.Length(); ++i) DS_DestroyList(i);
        DeleteAll(g_DS.stacks);
        DeleteAll(g_DS.queues);
        DeleteAll(g_DS.grids);
        DeleteAll(g_DS.priorities);
        g_DS.asyncLoad = -1;
    }
    Async_ClearQueue();  // the queued events' maps are gone ("HttpMutex" is taken before "DsMutex")
}

void DS_Reset()
{
    DS_ClearAll();
    DsMutexLock lock;
    g_DS.maps.Reset();
    g_DS.lists.Reset();
    g_DS.stacks.Reset();
    g_DS.queues.Reset();
    g_DS.grids.Reset();
    g_DS.priorities.Reset();
    g_DS.precision = DS_DEFAULT_PRECISION;
    g_DS.gridNormalMode = true;
}

// ---- debugger access -----------------------------------------------------------------------------

int32_t DsPool_CountUsed(DsKind kind, int32_t* highestIndex, int32_t* length)
{
    DsMutexLock lock;
    auto count = [&](const auto& table) {
        *length = table.Length();
        return table.CountUsed(highestIndex);
    };
    switch (kind) {
        case DS_KIND_MAP: return count(g_DS.maps);
        case DS_KIND_LIST: return count(g_DS.lists);
        case DS_KIND_STACK: return count(g_DS.stacks);
        case DS_KIND_QUEUE: return count(g_DS.queues);
        case DS_KIND_GRID: return count(g_DS.grids);
        case DS_KIND_PRIORITY: return count(g_DS.priorities);
    }
    *highestIndex = -1;
    *length = 0;
    return 0;
}

CDS_Grid* const* DS_GetGridArray(int32_t* length)
{
    *length = g_DS.grids.Length();
    return g_DS.grids.Slots();
}
CDS_Priority* const* DS_GetPriorityArray(int32_t* length)
{
    *length = g_DS.priorities.Length();
    return g_DS.priorities.Slots();
}
CDS_Queue* const* DS_GetQueueArray(int32_t* length)
{
    *length = g_DS.queues.Length();
    return g_DS.queues.Slots();
}
CDS_Stack* const* DS_GetStackArray(int32_t* length)
{
    *length = g_DS.stacks.Length();
    return g_DS.stacks.Slots();
}
