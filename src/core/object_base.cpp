// QZObjectBase: variable storage, marking, freeing and the per-kind recycle lists.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>

#include "core/array.h"
#include "core/clock.h"
#include "core/gc.h"
#include "core/memory_manager.h"
#include "core/object_renew.h"
#include "core/ref_string.h"
#include "core/scratch_pool.h"
#include "core/variable_names.h"

namespace {

// Stores the variables of script objects, marks what they refer to and recycles them when they
// end. A lookup goes through the variable map to a cell; a miss makes one with NewOwnCell, and
// ReleaseVariables or the destructor gives the cells back. Destroy takes an object out of the
// collector, runs its "dispose" member, frees its variables and puts recyclable kinds on
// g_recycle, from where QZObjectBase_Allocate renews them through ResetEnded. Map changes call
// GC_BeforeMove first, because a sliced marking remembers its place by position.
constexpr const char* kTag = "Files\\Object\\Object_Base";

// Free plain objects, one list per kind, linked through poolNext (poolPrev back).
QZObjectBase* g_recycle[OBJKIND_COUNT];

// Gates the "@@Dispose@@" lookup only; the "dispose" member that Destroy runs does not depend on
// it.
bool g_gameStarted = false;

// Destroy still touches objects of these kinds after Free has returned, so a kind may be listed
// here only if its Free does not delete the object.
bool IsRecycledKind(int32_t kind) { return kind == OBJKIND_STRUCT || kind == OBJKIND_ACCESSOR || kind == OBJKIND_PROPERTY; }

// A free pool cell uses its payload as a list link, so all three fields are written before the
// cell is handed out.
RValue* NewCell(uint32_t kind)
{
    RValue* cell = RValueCellPool_Alloc();
    cell->i64 = 0;
    cell->flags = 0;
    cell->kind = kind;
    return cell;
}

void SetUndefined(RValue* v)
{
    v->i64 = 0;
    v->kind = KIND_UNDEFINED;
}

// Grows (or creates) a slot array to n cells; new cells get `kind`.
RValue* GrowSlots(RValue* slots, uint32_t oldCount, uint32_t n, uint32_t kind)
{
    // With null slots the realloc acts as an allocation, so one path both creates and grows. Going
    // from 4 to 10 cells keeps cells 0 to 3 and sets up 4 to 9.
    RValue* grown = static_cast<RValue*>(MemoryManager_Realloc(slots, sizeof(RValue) * n, kTag, __LINE__));
    for (uint32_t i = oldCount; i < n; ++i) {
        grown[i].i64 = 0;
        grown[i].flags = 0;
        grown[i].kind = kind;
    }
    return grown;
}

}  // namespace

// CellBlock::Of casts the map's address straight to the block's, which holds only while the map is
// the first member.
static_assert(offsetof(CellBlock, map) == 0, "a cell block is found from its map");
// The 23 cells take 368 bytes, their ids 92 and the counter 4, together 464, which leaves 48 for
// the map. Each further cell costs at least 20 bytes.
static_assert(sizeof(CellBlock) <= 512, "a cell block fits the memory manager's 512-byte cells");

PlainObjectHooks g_PlainObjectHooks = {Object_GetOwnProperty, nullptr, nullptr};
QZObjectBase* g_pObjectPrototype = nullptr;
QZObjectBase* g_pMethodPrototype = nullptr;

// ---------------------------------------------------------------------------------------------
// Construction and the deleting destructor

QZObjectBase::QZObjectBase(uint32_t slotHint, uint32_t defaultKind)
    : slotCount(slotHint), slotCapacity(slotHint), createdEpoch(GC_CurrentEpoch()), defaultCellKind(defaultKind)
{
}

// Releases whatever is still attached, so it works both after Free has emptied the object and for
// a direct delete.
QZObjectBase::~QZObjectBase()
{
    // An object deleted without Destroy, or one that lived on the stack, leaves the collector's
    // table here: a later sweep would otherwise read the memory it occupied.
    if (gcIndex >= 0) {
        GC_ForgetObject(this);
        gcIndex = -1;
    }
    if (varMap) {
        for (auto& e : *varMap) {
            RValue* cell = static_cast<RValue*>(e.value);
            RValue_Destroy(cell);
            SetUndefined(cell);
            // Cells go back before the map is deleted, because ReleaseOwnCell finds the cell block
            // through varMap.
            ReleaseOwnCell(cell);
        }
        DeleteVarMap(nullptr);
    }
    if (slots) {
        for (uint32_t i = 0; i < slotCapacity; ++i) RValue_Destroy(&slots[i]);
        MemoryManager_Free(slots);
        slots = nullptr;
    }
    // A weak reference must never be left pointing at freed memory, whatever path deletes us.
    for (uint32_t i = 0; i < weakReferrerCount; ++i) weakReferrers[i]->target = nullptr;
    MemoryManager_Free(weakReferrers);
    weakReferrers = nullptr;
    weakReferrerCount = 0;
    prototype = nullptr;
}

void QZObjectBase::RegisterWithCollector()
{
    if (GC_IsOn()) GC_RegisterNew(this);
}

// ---------------------------------------------------------------------------------------------
// Variable lookup

void QZObjectBase::CreateVarMap()
{
    // Mark counts the map's buckets before the slot cells, so a new map shifts every slot
    // position: slots[3] moves from position 3 to 11 once 8 buckets stand in front of it. A sliced
    // marking must therefore finish first.
    GC_BeforeMove(this);
    if (objectKind == OBJKIND_INSTANCE) {
        auto* block = static_cast<CellBlock*>(MemoryManager_Alloc(sizeof(CellBlock), kTag, __LINE__, false));
        // The block comes unzeroed, so the map is constructed in place. The cells stay
        // uninitialised until NewOwnCell hands them out.
        new (&block->map) HashMap(OBJECT_VARMAP_INITIAL);
        // Filling with 0xFF bytes makes each 32-bit id -1, the mark of an unused cell.
        std::memset(block->ids, 0xFF, sizeof block->ids);
        block->used = 0;
        varMap = &block->map;
    } else {
        varMap = new HashMap(OBJECT_VARMAP_INITIAL);
    }
    varMap->Init();
}

void QZObjectBase::DeleteVarMap(GCReleaseList* deferTo)
{
    // Block() needs both varMap and objectKind, so it is read before the map goes. For the same
    // reason an object must not change to or from the instance kind while it has a map.
    CellBlock* block = Block();
    varMap->Free();
    // Only a map made with new may be deleted. An instance's map lies inside a memory manager
    // block, which goes back as a whole, or waits on the release list while deferred cells still
    // lie in it.
    if (!block) delete varMap;
    else if (deferTo) GCReleaseList_DeferFree(deferTo, block);
    else MemoryManager_Free(block);
    varMap = nullptr;
}

// Searches the own map, then the prototypes from the nearest outwards. A hit on a prototype
// returns that prototype's own cell, not a copy, so a write through it shows in other objects that
// find the variable there.
RValue* QZObjectBase::GetVarRefSlow(int id)
{
    if (!varMap) CreateVarMap();
    RValue* cell = nullptr;
    if (const HashMap::Entry* e = varMap->Find(id)) {
        cell = static_cast<RValue*>(e->value);
    } else {
        for (QZObjectBase* p = prototype; p; p = p->prototype) {
            if (!p->varMap) continue;
            if (const HashMap::Entry* pe = p->varMap->Find(id)) {
                cell = static_cast<RValue*>(pe->value);
                break;
            }
        }
        if (!cell) {
            cell = NewOwnCell(id);
            // An insert can rearrange the buckets that a sliced marking counts by position. The
            // cells themselves stay where they are.
            GC_BeforeMove(this);
            varMap->Insert(id, cell);
        }
    }
    if (cell->kind == KIND_OBJECT && Object_IsProperty(cell->obj)) [[unlikely]] {
        // A property reads through its getter into a cell that lives until the end of the frame.
        RValue* scratch = static_cast<RValue*>(ScratchPool_Alloc(sizeof(RValue)));
        scratch->i64 = 0;
        scratch->flags = 0;
        scratch->kind = KIND_UNSET;
        // The object the lookup started on is passed along, even when the property was found on a
        // prototype. The caller gets the scratch cell, so writing to the result does not change
        // the property.
        Array_IndexAccess(scratch, cell, this, ARRAY_INDEX_WHOLE, false, false);
        return scratch;
    }
    return cell;
}

// Ignores the prototype chain and runs no getter: a cell holding a Property comes back as it is.
RValue* QZObjectBase::GetOwnVarRef(int id)
{
    if (!varMap) CreateVarMap();
    if (const HashMap::Entry* e = varMap->Find(id)) return static_cast<RValue*>(e->value);
    RValue* cell = NewOwnCell(id);
    GC_BeforeMove(this);
    varMap->Insert(id, cell);
    return cell;
}

RValue* QZObjectBase::NewOwnCell(int id)
{
    CellBlock* block = Block();
    // Negative ids go to the pool because -1 means unused in ids. Since used never goes down, the
    // 24th cell an instance asks for comes from the pool even if earlier variables were removed.
    if (!block || id < 0 || block->used == CellBlock::kCapacity) return NewCell(defaultCellKind);
    const uint32_t slot = block->used++;
    block->ids[slot] = id;
    RValue* cell = &block->cells[slot];
    cell->i64 = 0;
    cell->flags = 0;
    cell->kind = defaultCellKind;
    return cell;
}

// Must run while varMap is still set. Without it Block() is null, and a cell inside the block
// would be handed to the pool as if it were a pool cell.
void QZObjectBase::ReleaseOwnCell(RValue* cell)
{
    CellBlock* block = Block();
    if (block && block->Holds(cell)) block->ids[cell - block->cells] = -1;
    else RValueCellPool_Free(cell);
}

RValue* QZObjectBase::GetOrAddVarRef(int id)
{
    // Ids outside the slot array use the map rather than indexing past its end.
    if (slots && id >= 0 && static_cast<uint32_t>(id) < slotCapacity) return &slots[id];
    return GetOwnVarRef(id);
}

// Looks in the map only; a variable kept in the slot array is not found here.
RValue* QZObjectBase::FindOwnVarRef(int id)
{
    if (!varMap) return nullptr;
    const HashMap::Entry* e = varMap->Find(id);
    return e ? static_cast<RValue*>(e->value) : nullptr;
}

RValue* QZObjectBase::GetOrAddMemberByName(const char* name) { return GetOrAddVarRef(Code_Variable_FindOrAdd(this, name)); }

// Goes through GetOrAddVarRef, so a name that has an id but is missing on this object gets a cell
// made for it. A non-null result therefore does not prove that the member exists; HasMember tells
// that.
RValue* QZObjectBase::FindMemberByName(const char* name)
{
    const int32_t id = Code_Variable_FindMember(name);
    return id < 0 ? nullptr : GetOrAddVarRef(id);
}

bool QZObjectBase::HasMember(const char* name)
{
    if (!varMap) return false;
    const int32_t id = Code_Variable_FindMember(name);
    if (id < 0) return false;
    const RValue* cell = FindOwnVarRef(id);
    // A mere lookup can leave behind a cell of the default kind, so an unset cell does not count
    // as a member.
    return cell && RValue_GetKind(cell) != KIND_UNSET;
}

// ---------------------------------------------------------------------------------------------
// Named member setters

void QZObjectBase::AddString(const char* name, const char* text, uint32_t memberFlags)
{
    if (!(flags & OBJFLAG_EXTENSIBLE)) return;
    RValue* cell = GetOrAddMemberByName(name);
    // The old value is released before the text is read, so the text must not belong to the string
    // this cell holds.
    RValue_Destroy(cell);
    RValue_InitString(cell, text);
    cell->flags = memberFlags;
}

void QZObjectBase::AddRValue(const char* name, const RValue* value, uint32_t memberFlags)
{
    if (!(flags & OBJFLAG_EXTENSIBLE)) return;
    RValue* cell = GetOrAddMemberByName(name);
    // Copy first: the value may live inside what the cell is about to release.
    RValue copy;
    {
        // The copy is made with this object on the collector's context stack; the braces pop it
        // again before the cell is overwritten.
        GCContextScope context(this);
        RValue_Copy(&copy, value);
    }
    RValue_Destroy(cell);
    *cell = copy;
    cell->flags = memberFlags;
}

// Stores a real, not an integer kind: 7 becomes 7.0. Every int fits a double exactly; AddInt64
// keeps an integer kind.
void QZObjectBase::AddInt(const char* name, int value, uint32_t memberFlags) { AddReal(name, value, memberFlags); }

void QZObjectBase::AddReal(const char* name, double value, uint32_t memberFlags)
{
    if (!(flags & OBJFLAG_EXTENSIBLE)) return;
    RValue* cell = GetOrAddMemberByName(name);
    RValue_Destroy(cell);
    cell->real = value;
    cell->kind = KIND_REAL;
    cell->flags = memberFlags;
}

void QZObjectBase::AddObject(const char* name, QZObjectBase* value, uint32_t memberFlags)
{
    if (!(flags & OBJFLAG_EXTENSIBLE)) return;
    RValue* cell = GetOrAddMemberByName(name);
    RValue_Destroy(cell);
    cell->obj = value;
    cell->kind = KIND_OBJECT;
    cell->flags = memberFlags;
    // Tells the collector about the new reference, which a pass over the younger generations could
    // otherwise miss when this object is older than the value.
    GC_WriteBarrier(this, value);
}

void QZObjectBase::AddPtr(const char* name, void* value, uint32_t memberFlags)
{
    if (!(flags & OBJFLAG_EXTENSIBLE)) return;
    RValue* cell = GetOrAddMemberByName(name);
    RValue_Destroy(cell);
    cell->ptr = value;
    cell->kind = KIND_PTR;
    cell->flags = memberFlags;
}

void QZObjectBase::AddInt64(const char* name, int64_t value, uint32_t memberFlags)
{
    if (!(flags & OBJFLAG_EXTENSIBLE)) return;
    RValue* cell = GetOrAddMemberByName(name);
    RValue_Destroy(cell);
    cell->i64 = value;
    cell->kind = KIND_INT64;
    cell->flags = memberFlags;
}

void QZObjectBase::AddBool(const char* name, int value, uint32_t memberFlags)
{
    if (!(flags & OBJFLAG_EXTENSIBLE)) return;
    RValue* cell = GetOrAddMemberByName(name);
    RValue_Destroy(cell);
    // Only the low byte is kept, and it is not reduced to 0 or 1: 1 is stored as 1.0, 2 as 2.0 and
    // 256 as 0.0.
    cell->real = static_cast<double>(static_cast<uint8_t>(value));
    cell->kind = KIND_BOOL;
    cell->flags = memberFlags;
}

// ---------------------------------------------------------------------------------------------
// Weak referrers

void QZObjectBase::AddOwnedObject(CWeakRef* weakRef)
{
    // Grows by one entry per call and does not look for duplicates. RemoveOwnedObject drops only
    // the first match, so a reference should be entered once.
    weakReferrers =
        static_cast<CWeakRef**>(MemoryManager_Realloc(weakReferrers, sizeof(CWeakRef*) * (weakReferrerCount + 1), kTag, __LINE__));
    weakReferrers[weakReferrerCount++] = weakRef;
    GC_WriteBarrier(this, weakRef);
}

void QZObjectBase::RemoveOwnedObject(CWeakRef* weakRef)
{
    for (uint32_t i = 0; i < weakReferrerCount; ++i) {
        if (weakReferrers[i] == weakRef) {
            // The last entry fills the gap, so order is not kept: removing a from a, b, c leaves
            // c, b. The array keeps its size, and the next add asks for that same size again.
            weakReferrers[i] = weakReferrers[--weakReferrerCount];
            return;
        }
    }
}

void QZObjectBase::DetachWeakRefs()
{
    // Writes the target directly instead of calling SetTarget, which would take entries out of
    // this array during the walk.
    for (uint32_t i = 0; i < weakReferrerCount; ++i) weakReferrers[i]->target = nullptr;
    MemoryManager_Free(weakReferrers);
    weakReferrers = nullptr;
    weakReferrerCount = 0;
}

// ---------------------------------------------------------------------------------------------
// Marking

// The members are marked as one sequence, a slice at a time when large: the member map's entries
// by position, then the slot cells. A continuation returns false, so that overrides do not queue
// their own references again.
bool QZObjectBase::Mark(uint32_t*, int)
{
    uint32_t from = 0;
    // On a continuation, from receives the position where the last slice stopped, and the one-time
    // work below is skipped.
    const bool continues = GC_MarkContinues(GC_PART_MEMBERS, &from);
    if (!continues) {
        if (!GC_MarkObject(this)) return false;
        GC_QueueMark(prototype, false);
        // A live target also marks the weak references that point at it, so the entries of this
        // array stay alive as long as the target does.
        for (uint32_t i = 0; i < weakReferrerCount; ++i) GC_QueueMark(weakReferrers[i], false);
    }
    const HashMap::Entry* entries = varMap ? varMap->entries : nullptr;
    const uint32_t mapLength = entries ? static_cast<uint32_t>(varMap->capacity) : 0;
    // Empty buckets count as positions too. With 8 buckets and 20 slot cells the length is 28, and
    // a slice from 6 to 12 covers buckets 6 and 7, then slots 0 to 3.
    const uint32_t length = mapLength + (slots ? slotCapacity : 0);
    const uint32_t end = GC_MarkSliceEnd(this, GC_PART_MEMBERS, from, length);
    for (uint32_t i = from; i < std::min(end, mapLength); ++i)
        if (entries[i].hash > 0) RValue_QueueMark(static_cast<const RValue*>(entries[i].value));
    for (uint32_t i = std::max(from, mapLength); i < end; ++i) RValue_QueueMark(&slots[i - mapLength]);
    return !continues;
}

void QZObjectBase::MarkThis(uint32_t* markBits, int bitCount)
{
    const uint32_t epoch = GC_CurrentEpoch();
    // An epoch already reached means the object is marked, so repeated calls in one pass do
    // nothing.
    if (markEpoch >= epoch) return;
    markEpoch = epoch;
    // One bit per collector index, 32 to a word: index 37 sets bit 5 of word 1. An index at or
    // above bitCount gets the epoch only.
    if (markBits && gcIndex >= 0 && gcIndex < bitCount) markBits[gcIndex >> 5] |= 1u << (gcIndex & 31);
}

void QZObjectBase::MarkChildren(uint32_t* markBits, int bitCount)
{
    // Goes one level deep: the objects found are marked but their own members are not visited, and
    // cells of other kinds, arrays included, are passed over.
    auto markCell = [&](const RValue* cell) {
        const uint32_t kind = RValue_GetKind(cell);
        if ((kind == KIND_OBJECT || kind == KIND_ACCESSOR) && cell->obj) cell->obj->MarkThis(markBits, bitCount);
    };
    if (prototype) prototype->MarkThis(markBits, bitCount);
    if (varMap)
        for (const auto& e : *varMap) markCell(static_cast<const RValue*>(e.value));
    if (slots)
        for (uint32_t i = 0; i < slotCapacity; ++i) markCell(&slots[i]);
}

// ---------------------------------------------------------------------------------------------
// Freeing

void QZObjectBase::Free(bool keepSmallMap)
{
    DetachWeakRefs();
    ReleaseVariables(keepSmallMap, nullptr);
}

// Unlike Free, this leaves the weak references pointing here until DetachWeakRefs is called
// separately or the destructor runs.
void QZObjectBase::FreeToList(bool keepSmallMap, GCReleaseList* releaseList) { ReleaseVariables(keepSmallMap, releaseList); }

void QZObjectBase::ReleaseVariables(bool keepSmallMap, GCReleaseList* releaseList)
{
    if (slots) {
        for (uint32_t i = 0; i < slotCapacity; ++i) {
            RValue_Destroy(&slots[i]);
            SetUndefined(&slots[i]);
        }
        MemoryManager_Free(slots);
        slots = nullptr;
        slotCount = slotCapacity = 0;
    }
    // Block cells are released with their block: after the main thread has released the strings
    // and arrays some of them hold when the collector thread frees the object.
    CellBlock* block = Block();
    // One deferred cell keeps the whole block waiting. An instance holding a real and a string
    // sends its block to the release list; one holding only reals has it freed at once.
    bool blockCellsDeferred = false;
    if (varMap) {
        for (auto& e : *varMap) {
            RValue* cell = static_cast<RValue*>(e.value);
            const bool inBlock = block && block->Holds(cell);
            const uint32_t kind = RValue_GetKind(cell);
            if (releaseList && (kind == KIND_STRING || kind == KIND_ARRAY)) {
                // String and array counts are only touched on the main thread.
                GCReleaseList_DeferCell(releaseList, cell, !inBlock);
                blockCellsDeferred |= inBlock;
                continue;
            }
            RValue_Destroy(cell);
            SetUndefined(cell);
            // A block cell needs no return of its own, since its memory goes with the block below.
            if (inBlock) continue;
            // The recycled-cell list belongs to the main thread, so a free with a release list
            // hands its pool cells over through that list.
            if (releaseList) GCReleaseList_ReturnCell(releaseList, cell);
            else RValueCellPool_Free(cell);
        }
        // A kept map saves the object's next life an allocation. One that has grown past 8 buckets
        // is deleted, so that idle recycled objects do not hold large tables.
        if (keepSmallMap && !block && varMap->capacity <= OBJECT_VARMAP_INITIAL) varMap->Clear();
        else DeleteVarMap(blockCellsDeferred ? releaseList : nullptr);
    }
    prototype = nullptr;
}

int32_t Object_DisposeMethodId()
{
    if (!g_gameStarted) return -1;
    // The id of "@@Dispose@@" is looked up once it exists and kept until the name tables reset.
    static int32_t s_id = -1;
    static uint32_t s_epoch = 0;
    // A failed lookup is repeated on the next call, because the name may get its id later. A
    // changed epoch means that the stored id may now belong to another name.
    if (s_id < 0 || s_epoch != Code_Variable_TablesEpoch()) {
        s_id = Code_Variable_Find("@@Dispose@@");
        s_epoch = Code_Variable_TablesEpoch();
    }
    return s_id;
}

RValue* QZObjectBase::GetDisposeMethod()
{
    const int32_t id = Object_DisposeMethodId();
    if (id < 0) return nullptr;
    // Searches this object's own storage only; a dispose method on the prototype is not found
    // here.
    RValue* cell = (slots && static_cast<uint32_t>(id) < slotCapacity) ? &slots[id] : FindOwnVarRef(id);
    return (cell && RValue_GetKind(cell) == KIND_OBJECT) ? cell : nullptr;
}

void QZObjectBase::Destroy(bool keepSmallMap)
{
    if (objectKind == OBJKIND_METHOD) {
        if (gcIndex != -1) GC_ReleaseIndex(gcIndex);
        // With the index cleared, the destructor does not try to leave the collector's table a
        // second time.
        gcIndex = -1;
        DetachWeakRefs();
        delete this;
        return;
    }
    if (gcIndex != -1) {
        GC_ReleaseIndex(gcIndex);
        gcIndex = -1;
        generation = 0;
    }
    // An exception raised by the "dispose" member is passed on once the object is freed, so that
    // it never leaves a half-destroyed object behind (the collector may be sweeping).
    std::exception_ptr disposeError;
    if (objectKind == OBJKIND_STRUCT && !slots) {
        // A plain struct's "dispose" member runs once, before its variables go.
        const int32_t id = Code_Variable_Find("dispose");
        // The nearest cell that is set decides. If it holds something other than an object, the
        // search ends and nothing is called, even if a prototype further on has a callable one.
        for (QZObjectBase* o = this; id >= 0 && o; o = o->prototype) {
            const RValue* cell = o->FindOwnVarRef(id);
            if (!cell || RValue_GetKind(cell) == KIND_UNSET) continue;
            if (cell->kind == KIND_OBJECT) {
                // The call gets a copy, because the script it runs may change or remove the member
                // and so the cell.
                const RValue callee = *cell;
                try {
                    Object_CallNoArgs(this, &callee);
                } catch (...) {
                    disposeError = std::current_exception();
                }
            }
            break;
        }
    }
    className = nullptr;
    prototype = nullptr;
    flags = OBJFLAG_EXTENSIBLE;
    // Read before Free, which may delete the object; from then on only locals are used unless the
    // kind is recycled.
    const int32_t kind = objectKind;
    Free(keepSmallMap);  // overrides of non-recycled kinds delete the object here
    if (IsRecycledKind(kind)) {
        poolNext = g_recycle[kind];
        if (poolNext) poolNext->poolPrev = this;
        poolPrev = nullptr;
        g_recycle[kind] = this;
    }
    if (disposeError) std::rethrow_exception(disposeError);
}

// ---------------------------------------------------------------------------------------------
// Allocation and the recycle lists

namespace {

// What an ended object (from the recycle list, or kept by its owner) needs to be new again, but
// for its registration: n cells of defaultKind, of the given kind, out of every list.
void ResetEnded(QZObjectBase* o, uint32_t n, uint32_t defaultKind, int32_t kind, bool allocateSlots)
{
    if (o->slotCapacity < n) {
        if (allocateSlots) o->slots = GrowSlots(o->slots, o->slots ? o->slotCapacity : 0, n, defaultKind);
        // Without slot allocation this only records the requested size, so slotCapacity can be
        // above 0 while slots is null. Code that walks the cells has to test slots first.
        o->slotCapacity = n;
    }
    o->slotCount = n;
    o->defaultCellKind = defaultKind;
    o->objectKind = kind;
    o->poolNext = o->poolPrev = o->prototype = nullptr;
    if (o->slots)
        for (uint32_t i = 0; i < n; ++i) o->slots[i].kind = defaultKind;
}

void RegisterNew(QZObjectBase* o)
{
    if (GC_IsOn()) GC_RegisterNew(o);
    // Set last, so that no flag from the object's earlier life survives.
    o->flags = OBJFLAG_EXTENSIBLE;
}

}  // namespace

QZObjectBase* QZObjectBase_Allocate(uint32_t n, uint32_t defaultKind, int32_t kind, bool allocateSlots)
{
    // A kind outside the table has no recycle list, so its objects are always made new.
    QZObjectBase* o = (kind >= 0 && kind < OBJKIND_COUNT) ? g_recycle[kind] : nullptr;
    if (o) {
        g_recycle[kind] = o->poolNext;
        if (o->poolNext) o->poolNext->poolPrev = nullptr;
        ResetEnded(o, n, defaultKind, kind, allocateSlots);
    } else {
        o = new QZObjectBase(n, defaultKind);
        o->objectKind = kind;
    }
    // Catches a recycled object whose capacity was recorded without an array. If it says 10 and 4
    // cells are wanted, ResetEnded sees no need to grow; 4 cells are made here and the capacity
    // drops to 4, so later walks stay inside the array.
    if (allocateSlots && !o->slots && n > 0) {
        // Every cell starts as the default kind (undefined cells included).
        o->slots = GrowSlots(nullptr, 0, n, defaultKind);
        o->slotCapacity = n;
    }
    RegisterNew(o);
    return o;
}

void QZObjectBase_Renew(QZObjectBase* o, uint32_t n, uint32_t defaultKind, int32_t kind)
{
    ResetEnded(o, n, defaultKind, kind, false);
    RegisterNew(o);
}

// The collector does not learn of this object. The index of -1 makes Destroy and the destructor
// skip the collector's table, and its lifetime is up to the caller.
void QZObjectBase_RenewUnregistered(QZObjectBase* o, uint32_t n, uint32_t defaultKind, int32_t kind)
{
    ResetEnded(o, n, defaultKind, kind, false);
    o->gcIndex = -1;
    o->generation = 0;
    o->flags = OBJFLAG_EXTENSIBLE;
}

void ObjectRecycle_SpliceFront(int32_t kind, QZObjectBase* head, QZObjectBase* tail)
{
    if (!head || kind < 0 || kind >= OBJKIND_COUNT) return;
    head->poolPrev = nullptr;
    // Only the two ends are joined, so the cost does not depend on the chain's length. The links
    // inside the chain must already be right, and tail must not be null.
    tail->poolNext = g_recycle[kind];
    if (tail->poolNext) tail->poolNext->poolPrev = tail;
    g_recycle[kind] = head;
}

QZObjectBase* ObjectRecycle_Head(int32_t kind) { return kind >= 0 && kind < OBJKIND_COUNT ? g_recycle[kind] : nullptr; }

void ObjectRecycle_SetHead(int32_t kind, QZObjectBase* head)
{
    // Replaces the pointer only; objects on the old list are neither deleted nor relinked.
    if (kind >= 0 && kind < OBJKIND_COUNT) g_recycle[kind] = head;
}

int64_t Run_TrimRecycleLists(int64_t wait)
{
    constexpr int kRecycleTimeCheckEvery = 8;
    const int64_t start = Timer_GetTime();
    int deleted = 0;
    for (int32_t kind = 0; kind < OBJKIND_COUNT; ++kind) {
        QZObjectBase* o = ObjectRecycle_Head(kind);
        while (o) {
            QZObjectBase* next = o->poolNext;
            delete o;
            o = next;
            // The clock is read once per 8 deletions, counted across all kinds, so the wait can be
            // overrun slightly. With a wait of 500, stopping at 520 returns 0, while emptying
            // every list by 300 returns 200.
            if (++deleted % kRecycleTimeCheckEvery == 0 && Timer_GetTime() - start > wait) {
                // The object before this one has just been deleted, so the new head must not link
                // back to it.
                if (o) o->poolPrev = nullptr;
                ObjectRecycle_SetHead(kind, o);
                return std::max<int64_t>(0, wait - (Timer_GetTime() - start));
            }
        }
        ObjectRecycle_SetHead(kind, nullptr);
    }
    return std::max<int64_t>(0, wait - (Timer_GetTime() - start));
}

int ObjectRecycle_Count(int32_t kind)
{
    int n = 0;
    if (kind >= 0 && kind < OBJKIND_COUNT)
        for (QZObjectBase* o = g_recycle[kind]; o; o = o->poolNext) ++n;
    return n;
}

void GC_FreeRecycledObjects()
{
    // Taking each head by reference moves the list on before its object is deleted, so the list
    // never starts with a dead object.
    for (QZObjectBase*& head : g_recycle) {
        while (QZObjectBase* o = head) {
            head = o->poolNext;
            delete o;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Plain objects, the shared "Object" prototype, calls and the game-started switch

void Object_GetOwnProperty(QZObjectBase* obj, RValue* out, const char* name)
{
    out->i64 = 0;
    out->flags = 0;
    out->kind = KIND_UNSET;
    if (!obj->varMap) return;
    // Looking a name up never adds it to the name tables.
    const int32_t id = Code_Variable_FindMember(name);
    if (id < 0) return;
    // No getter runs here: a Property comes back as the property object itself. Variables in the
    // slot array are not seen.
    if (const RValue* cell = obj->FindOwnVarRef(id)) *out = *cell;
}

void Object_InitPlain(QZObjectBase* obj, const char* name)
{
    obj->flags |= OBJFLAG_EXTENSIBLE;
    obj->className = name;
    // The hooks are copied as they stand now. An object set up before the object model fills in
    // its delete and define hooks keeps the null ones.
    obj->getOwnPropertyHook = g_PlainObjectHooks.getOwn;
    obj->deletePropertyHook = g_PlainObjectHooks.remove;
    obj->defineOwnPropertyHook = g_PlainObjectHooks.defineOwn;
}

QZObjectBase* Object_GetPrototype()
{
    if (!g_pObjectPrototype) {
        QZObjectBase* p = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
        Object_InitPlain(p, "Object");
        // Held by a global pointer: it must never be collected.
        GC_AddRoot(p);
        g_pObjectPrototype = p;
    }
    return g_pObjectPrototype;
}

ObjectCallHook g_pObjectCallHook = nullptr;

bool Object_CallNoArgs(QZObjectBase* self, const RValue* callee)
{
    // An installed hook takes over the whole call, including the test whether the value can be
    // called.
    if (g_pObjectCallHook) return g_pObjectCallHook(self, callee);
    if (callee->kind != KIND_OBJECT || !callee->obj || callee->obj->objectKind != OBJKIND_METHOD) return false;
    const CScriptRef* fn = static_cast<const CScriptRef*>(callee->obj);
    // A bound self replaces the one passed in, and also becomes the other argument and the context
    // object.
    if (fn->boundSelf.kind == KIND_OBJECT && fn->boundSelf.obj) self = fn->boundSelf.obj;
    CInstance* s = reinterpret_cast<CInstance*>(self);
    RValue result;
    result.i64 = 0;
    result.flags = 0;
    result.kind = KIND_UNDEFINED;
    bool called = true;
    GCContextScope context(self);
    // The first routine that is set wins. A method value with only a bytecode script has none of
    // the three, and the result is false.
    if (fn->nativeRoutine) fn->nativeRoutine(result, s, s, 0, nullptr);
    else if (fn->compiledFunction) fn->compiledFunction(s, s, result, 0, nullptr);
    else if (fn->pointerRoutine) fn->pointerRoutine(s, s, result, 0, nullptr);
    else called = false;
    // The result is not used, but it may hold a counted value such as a string, which must be
    // released.
    RValue_Destroy(&result);
    return called;
}

// Switching back to false makes Object_DisposeMethodId answer -1 again; the id it has stored is
// kept for the next start.
void Object_SetGameStarted(bool started) { g_gameStarted = started; }
bool Object_GameStarted() { return g_gameStarted; }
