#pragma once
// The data structures scripts reach by number: maps, lists, stacks, queues, grids and priority
// queues ("ds"). A script never holds a structure, only its index in the table of its kind; this
// header is what the six kinds share.
//
// - Tables: one per kind, indices independent between kinds. Creation takes the lowest free index
//   of its kind (so a destroyed index is handed out again), else appends; tables grow by 16 slots
//   (or by half their size when that is more, so that filling a large table is not quadratic) and
//   never shrink. Reserving the index and storing the structure are one step.
// - Lock: "DsMutex", one process-wide recursive lock (data/ds_lock.h). It guards the map table and every map
//   operation, the list table's creation, clear and destruction, ds_exists and DS_ClearAll. The
//   other ds operations run on the main thread only.
// - Values are stored by copy. A structure that receives a collectable value (array, struct or
//   method, accessor) gets a collector proxy (`DS_GCProxy`, a root) that marks everything the
//   structure holds; clearing or destroying the structure detaches it and the collector frees it.
// - Nested marks: a value stored in a map or list may carry the map mark (bit 31) or the list mark
//   (bit 30) of its kind word, saying that it is the index of a map or list the container owns.
//   Clearing or destroying the owner destroys what its marks name. A structure being cleared or
//   destroyed is never destroyed again through a mark, so marks that loop back are harmless. The
//   nested structures are destroyed one at a time from a queue, in the order a depth-first walk
//   meets them, so that a chain of any length needs no native stack per level.
// - Precision: the epsilon every container passes to the value comparison; default 1e-8, never
//   negative.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/mutex.h"
#include "data/ds_lock.h"
#include "core/object.h"
#include "core/rvalue.h"

class CDS_Map;
class CDS_List;
class CDS_Stack;
class CDS_Queue;
class CDS_Grid;
class CDS_Priority;

enum DsKind : int32_t {
    DS_KIND_MAP = 1,
    DS_KIND_LIST = 2,
    DS_KIND_STACK = 3,
    DS_KIND_QUEUE = 4,
    DS_KIND_GRID = 5,
    DS_KIND_PRIORITY = 6,
};

constexpr double DS_DEFAULT_PRECISION = 0.00000001;
// The report of every ds built-in given an index that names no structure.
constexpr const char* DS_ERROR_NO_STRUCTURE = "Data structure with index does not exist.";

// ---- index tables ------------------------------------------------------------------------------
template <class T>
class DsTable {
public:
    // One more than the highest index ever handed out.
    int32_t Length() const { return static_cast<int32_t>(slots_.size()); }
    bool InRange(int32_t index) const { return index >= 0 && index < Length(); }
    // The structure at index, or null (outside the table, or a freed slot).
    T* Find(int32_t index) const { return InRange(index) ? slots_[static_cast<size_t>(index)] : nullptr; }
    // Stores the structure at the lowest free index, or a new one, and returns the index. The
    // search starts at the lowest slot that may be free, so that filling a table is not quadratic.
    int32_t Insert(T* structure)
    {
        for (size_t i = firstFree_; i < slots_.size(); ++i) {
            if (!slots_[i]) {
                slots_[i] = structure;
                firstFree_ = i + 1;
                return static_cast<int32_t>(i);
            }
        }
        if (slots_.size() == slots_.capacity()) slots_.reserve(slots_.size() + std::max<size_t>(16, slots_.size() / 2));
        slots_.push_back(structure);
        firstFree_ = slots_.size();
        return Length() - 1;
    }
    // Frees the slot and gives back what it held (null for a free slot or an index outside).
    T* Take(int32_t index)
    {
        T* s = Find(index);
        if (s) {
            slots_[static_cast<size_t>(index)] = nullptr;
            if (static_cast<size_t>(index) < firstFree_) firstFree_ = static_cast<size_t>(index);
        }
        return s;
    }
    // The live structures; *highest the highest live index (-1 when none).
    int32_t CountUsed(int32_t* highest) const
    {
        int32_t used = 0;
        *highest = -1;
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i]) {
                ++used;
                *highest = static_cast<int32_t>(i);
            }
        }
        return used;
    }
    T* const* Slots() const { return slots_.data(); }
    // Forgets every slot (the structures are the caller's).
    void Reset()
    {
        std::vector<T*>().swap(slots_);
        firstFree_ = 0;
    }

private:
    std::vector<T*> slots_;
    size_t firstFree_ = 0;  // no slot below it is free
};

// The whole state of the data structures: one record, one reset.
struct DsState {
    DsTable<CDS_Map> maps;
    DsTable<CDS_List> lists;
    DsTable<CDS_Stack> stacks;
    DsTable<CDS_Queue> queues;
    DsTable<CDS_Grid> grids;
    DsTable<CDS_Priority> priorities;
    double precision = DS_DEFAULT_PRECISION;
    // Normal mode: ds_grid_set and ds_grid_get report bad coordinates; release mode is silent.
    bool gridNormalMode = true;
    // `async_load`: the map of the asynchronous event being dispatched, -1 outside one.
    int32_t asyncLoad = -1;
    DsLock mutex;  // "DsMutex"
    // Nested destruction (DS_DestroyMarked): the maps and lists that marks named, waiting to be
    // destroyed, and whether a destruction further out is working through them.
    struct MarkedStructure {
        bool map;
        int32_t index;
    };
    std::vector<MarkedStructure> destroyQueue;
    bool destroying = false;
};
extern DsState g_DS;

// Scoped hold of "DsMutex".
class DsMutexLock {
public:
    DsMutexLock() { g_DS.mutex.Lock(); }
    ~DsMutexLock() { g_DS.mutex.Unlock(); }
    DsMutexLock(const DsMutexLock&) = delete;
    DsMutexLock& operator=(const DsMutexLock&) = delete;
};

// ds_set_precision: the absolute value.
void DS_SetPrecision(double precision);
inline double DS_Precision() { return g_DS.precision; }
// The ds comparison: the value comparison with the ds precision, no conversion reports. Two reals
// (the common case of keys, priorities and sorted cells) are compared here directly.
int DS_CompareSlow(const RValue* a, const RValue* b);
inline int DS_Compare(const RValue* a, const RValue* b)
{
    if (RValue_GetKind(a) == KIND_REAL && RValue_GetKind(b) == KIND_REAL) {
        if (a->real == b->real) return 0;
        const double d = a->real - b->real;
        if (d <= g_DS.precision && d >= -g_DS.precision) return 0;
        if (d < 0) return -1;
        if (d > 0) return 1;
    }
    return DS_CompareSlow(a, b);  // other kinds, and NaN
}
inline bool DS_Equal(const RValue* a, const RValue* b) { return DS_Compare(a, b) == 0; }

// Shutdown: every map and list destroyed with their marked children, then every stack, queue,
// grid and priority queue; async_load back to -1; the asynchronous events waiting lose their maps
// and are dropped. Indices stay handed out (the tables keep their length).
void DS_ClearAll();
// DS_ClearAll, then empty tables, the default precision and normal grid mode (tests, a new game).
void DS_Reset();

// Debugger counters: live structures of a kind, the highest live index and the table length.
int32_t DsPool_CountUsed(DsKind kind, int32_t* highestIndex, int32_t* length);
// The table slots of a kind and their count (null slots are free).
CDS_Grid* const* DS_GetGridArray(int32_t* length);
CDS_Priority* const* DS_GetPriorityArray(int32_t* length);
CDS_Queue* const* DS_GetQueueArray(int32_t* length);
CDS_Stack* const* DS_GetStackArray(int32_t* length);

// ---- values --------------------------------------------------------------------------------------
constexpr uint32_t DS_MARKS = KIND_MARK_DS_MAP | KIND_MARK_DS_LIST;

// Whether storing the value needs the container's collector proxy: arrays, structs and methods,
// accessors.
inline bool DS_IsCollectable(const RValue* v)
{
    const uint32_t k = RValue_GetKind(v);
    return k == KIND_ARRAY || k == KIND_OBJECT || k == KIND_ACCESSOR;
}
// A copy of a stored value as scripts see it: the top byte of the kind word (the marks) cleared.
inline void DS_CopyOut(RValue* out, const RValue* stored)
{
    RValue_Assign(out, stored);
    out->kind &= KIND_MASK;
}
// Makes a value undefined (payload 0), releasing what it held.
inline void DS_SetUndefined(RValue* v)
{
    RValue_Destroy(v);
    v->i64 = 0;
    v->flags = 0;
    v->kind = KIND_UNDEFINED;
}
// Makes a value the real 0 without releasing it (its contents have moved elsewhere).
inline void DS_SetZeroRaw(RValue* v)
{
    v->i64 = 0;
    v->flags = 0;
    v->kind = KIND_REAL;
}

// Resizes a block of values to newCount slots (the caller has released any slots
// that a shrink drops); new slots are the real 0. When memory runs out it reports "Memory
// allocation failed: Attempting to allocate %llu bytes\n", leaves the block as it was and returns
// false.
bool DS_ResizeValues(RValue*& items, int64_t newCount);

// Destroys the map or list that a marked value names (map mark first), unless that structure is
// gone or is being cleared or destroyed already, with what its own marks name. Called while a
// nested structure is being destroyed, it queues the structure for the outermost call to destroy
// next. Unmarked values are left alone. Callers then release the value itself.
void DS_DestroyMarked(const RValue* v);
// Under "DsMutex": frees the slot, then destroys the map (or list) it held, nested destruction
// included; nothing for a free slot or an index outside the table.
void DS_DestroyMap(int32_t index);
void DS_DestroyList(int32_t index);

// ---- collector proxy -----------------------------------------------------------------------------
// The collector object of one container: a root while attached, marking every value the container
// holds. Object kind 7 (GC container).
class DS_GCProxy : public QZObjectBase {
public:
    int32_t dsKind;   // the container's kind; -1 once detached
    void* container;  // null once detached

    DS_GCProxy(int32_t kind, void* owner);
    bool Mark(uint32_t* markBits, int bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeToList(bool keepSmallMap, GCReleaseList* releaseList) override;
};

// The proxy slot every container carries.
class DsProxySlot {
public:
    DS_GCProxy* get() const { return proxy_; }
    // Makes the proxy when there is none.
    void Ensure(DsKind kind, void* container)
    {
        if (!proxy_) proxy_ = new DS_GCProxy(kind, container);
    }
    // Makes the proxy when the value is collectable and there is none.
    void EnsureFor(const RValue* v, DsKind kind, void* container)
    {
        if (DS_IsCollectable(v)) Ensure(kind, container);
    }
    // Forgets the container and leaves the root set; the collector frees the proxy later.
    void Detach();
    // Before values change places within the container (insert, delete, sort, shuffle, resize):
    // a container being marked a slice at a time has the rest of its values queued first, since a
    // value moved from the part not yet marked into the part already marked would be missed.
    void BeforeMove() const { GC_BeforeMove(proxy_); }

private:
    DS_GCProxy* proxy_ = nullptr;
};

// Stores a copy of value into slot (its old value released) as every container write does: the
// proxy made first for a collectable value, and the proxy pushed as the collector's context around
// the copy so that the write barrier sees the container.
void DS_Store(DsProxySlot& proxy, DsKind kind, void* container, RValue* slot, const RValue* value);

// Makes a block of `capacity` values a copy of a source block of `sourceCapacity` (the slots a
// shrink drops released first; marks kept), storing through the container's proxy, made first
// when the source has one. False, changing nothing, when memory runs out.
bool DS_AssignValues(RValue*& items, int32_t capacity, const RValue* source, int32_t sourceCapacity, bool sourceHasProxy,
                     DsProxySlot& proxy, DsKind kind, void* container);
