// Script arrays: element access with growth, copy-on-write and the array-index error state.
#include "core/array.h"

#include <cstring>

#include "core/memory_manager.h"
#include "core/report_hook.h"

// While false, the write paths modify a shared array in place, so every holder sees the change.
bool g_bArrayCopyOnWrite = true;
ArrayIndexError g_ArrayIndexError = {0, 0, 0, 0, 0};
QZObjectBase* g_pArrayAccessContainer = nullptr;
// Set to the array when Array_IndexAccess hands out an element for writing, and cleared when it
// reads one.
RefDynamicArrayOfRValue* g_pLastElementContainer = nullptr;
QZObjectBase* g_pGlobalObject = nullptr;

namespace {

constexpr const char* kTag = "Files\\Code\\Code_Main";
// As a count it means the source's full length; Array_CopyOnWrite replaces it before clamping.
constexpr int32_t kWholeLength = 0x7FFFFFFF;

bool IsArray(const RValue* v) { return RValue_GetKind(v) == KIND_ARRAY; }

// A native Property held directly by a value (kind word exactly 6).
QZObjectBase* HeldProperty(const RValue* v) { return (v->kind == KIND_OBJECT && Object_IsProperty(v->obj)) ? v->obj : nullptr; }

// Overwrites the payload without releasing it, so the caller must have destroyed the old value
// first.
void SetRealZero(RValue* v)
{
    v->real = 0.0;
    v->flags = 0;
    v->kind = KIND_REAL;
}

// Write barrier for an array stored into the object on top of the context stack.
void BarrierFromContext(QZObjectBase* stored)
{
    QZObjectBase* container = GC_TopContext();
    GC_WriteBarrier(container ? container : g_pGlobalObject, stored);
}

// Write barrier for an array stored into the object the variable access is working on.
void BarrierFromAccess(QZObjectBase* stored)
{
    GC_WriteBarrier(g_pArrayAccessContainer ? g_pArrayAccessContainer : g_pGlobalObject, stored);
}

// holder (already released) becomes an array value holding a new array.
RefDynamicArrayOfRValue* PutNewArray(RValue* holder, QZObjectBase* owner)
{
    // Array_New already counts one reference, and that one belongs to holder; no further increment
    // is needed.
    RefDynamicArrayOfRValue* a = Array_New();
    a->arrayOwner = owner;
    holder->arr = a;
    holder->kind = KIND_ARRAY;
    return a;
}

// Reads a Property through its getter: the target is its owner, else `self`.
void CallGetter(QZObjectBase* prop, QZObjectBase* self, RValue* out, int32_t i)
{
    PropertyGetter getter = Property_GetGetter(prop);
    if (!getter) {
        Report_Error("Unable to get property");
        return;
    }
    QZObjectBase* target = Property_GetOwner(prop);
    if (!target) target = self;
    if (!target) {
        Report_Error("Dynamically bound property called with NULL self");
        return;
    }
    // Resetting out to undefined first means that a getter which writes nothing leaves undefined
    // rather than a released value.
    RValue_Destroy(out);
    out->i64 = 0;
    out->flags = 0;
    out->kind = KIND_UNDEFINED;
    getter(target, out, i);
    const uint32_t kind = RValue_GetKind(out);
    // Only these kinds carry a collected object, so plain numbers and strings returned by the
    // getter need no barrier.
    if ((kind == KIND_ARRAY || kind == KIND_OBJECT || kind == KIND_ACCESSOR) && out->obj) BarrierFromContext(out->obj);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The array object

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue(int32_t n) : QZObjectBase(0, KIND_UNSET)
{
    objectKind = OBJKIND_ARRAY;
    if (n > 0) {
        items = static_cast<RValue*>(MemoryManager_Alloc(sizeof(RValue) * static_cast<size_t>(n), kTag, __LINE__, true));
        length = n;
    }
    RegisterWithCollector();
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue()
{
    for (int32_t i = 0; i < length; ++i) RValue_Destroy(&items[i]);
    MemoryManager_Free(items);
    items = nullptr;
    length = 0;
}

// Marking a long array may be spread over several slices. A continuation resumes at from and skips
// the base class marking; on a first visit the elements are queued only if the base class returns
// true.
bool RefDynamicArrayOfRValue::Mark(uint32_t* markBits, int bitCount)
{
    uint32_t from = 0;
    if (!GC_MarkContinues(GC_PART_ELEMENTS, &from) && !QZObjectBase::Mark(markBits, bitCount)) return false;
    const auto end = static_cast<int32_t>(GC_MarkSliceEnd(this, GC_PART_ELEMENTS, from, length > 0 ? static_cast<uint32_t>(length) : 0));
    // Queueing reads each element's object header; fetching a few elements ahead overlaps those
    // cache misses (an array of structs made at different times is scattered over the heap).
    constexpr int32_t kAhead = 8;
    for (int32_t i = static_cast<int32_t>(from); i < end; ++i) {
        // Looks ahead only inside this slice: with end 20, i = 11 prefetches element 19 and i = 12
        // prefetches nothing.
        if (i + kAhead < end) {
            const RValue& ahead = items[i + kAhead];
            if ((ahead.kind & KIND_MASK) == KIND_OBJECT || (ahead.kind & KIND_MASK) == KIND_ARRAY) __builtin_prefetch(ahead.ptr);
        }
        RValue_QueueMark(&items[i]);
    }
    return true;
}

void RefDynamicArrayOfRValue::Free(bool keepSmallMap)
{
    ReleaseVariables(keepSmallMap, nullptr);
    delete this;
}

// Without a release list this does the same as Free. With one, the object is parked instead of
// deleted, because the deferred cells and the array itself are dealt with later.
void RefDynamicArrayOfRValue::FreeToList(bool keepSmallMap, GCReleaseList* releaseList)
{
    if (!releaseList) {
        ReleaseVariables(keepSmallMap, nullptr);
        delete this;
        return;
    }
    // String and array counts change only on the main thread: those elements wait in the list,
    // and the array stays allocated until the collector thread deletes it one batch later.
    for (int32_t i = 0; i < length; ++i) {
        const uint32_t kind = RValue_GetKind(&items[i]);
        if (kind == KIND_STRING || kind == KIND_ARRAY) GCReleaseList_DeferCell(releaseList, &items[i], false);
    }
    ReleaseVariables(keepSmallMap, releaseList);
    GCReleaseList_ParkArray(releaseList, this);
}

// Growing from 3 to 5 keeps elements 0 to 2 and zeroes 3 and 4; shrinking to 1 destroys elements 1
// and 2 before the block is cut. The block may move, so element pointers taken earlier are invalid
// afterwards.
void RefDynamicArrayOfRValue::Resize(int32_t n)
{
    if (n < 0) n = 0;
    for (int32_t i = n; i < length; ++i) RValue_Destroy(&items[i]);
    if (n == 0) {
        MemoryManager_Free(items);
        items = nullptr;
    } else {
        items = static_cast<RValue*>(MemoryManager_Realloc(items, sizeof(RValue) * static_cast<size_t>(n), kTag, __LINE__));
        // New elements are the real 0.
        if (n > length) std::memset(static_cast<void*>(items + length), 0, sizeof(RValue) * static_cast<size_t>(n - length));
    }
    length = n;
}

// ---------------------------------------------------------------------------------------------
// Small accessors and the index error state

void Array_IncRef(RefDynamicArrayOfRValue* a) { ++a->refCount; }
void Array_DecRef(RefDynamicArrayOfRValue* a) { --a->refCount; }

void Array_SetIndexError(int32_t index, int32_t length) { g_ArrayIndexError = {1, index, 0, length, -1}; }

void Array_ReportIndexError(int32_t specifier, int32_t variableId, int32_t arrayIndex)
{
    Report_Error("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_ArrayIndexError.index, g_ArrayIndexError.length, specifier,
                 variableId, variableId, arrayIndex);
}

// ---------------------------------------------------------------------------------------------
// Creation and copy-on-write

RefDynamicArrayOfRValue* Array_New()
{
    RefDynamicArrayOfRValue* a = new RefDynamicArrayOfRValue(0);
    a->refCount = 1;
    return a;
}

// Returns a copy with one reference, meant to take the place of src in the caller's holder. Each
// caller must store the result there, since the holder's reference to src is given up here.
RefDynamicArrayOfRValue* Array_CopyOnWrite(RefDynamicArrayOfRValue* src, QZObjectBase* owner, int32_t start, int32_t count)
{
    if (!src) return nullptr;
    if (count == kWholeLength) count = src->length;
    // Keep the copied range inside the source.
    if (start < 0) start = 0;
    if (start > src->length) start = src->length;
    if (count < 0) count = 0;
    // start is already clamped, so the difference cannot be negative. Asking for 5 elements from
    // start 2 of a length 4 source gives a count of 2.
    if (count > src->length - start) count = src->length - start;
    RefDynamicArrayOfRValue* a = new RefDynamicArrayOfRValue(count);
    a->refCount = 1;
    a->arrayOwner = owner;
    {
        // With the new array on top of the context stack, a barrier that takes GC_TopContext as
        // its container names the copy while its elements are filled.
        GCContextScope context(a);
        for (int32_t i = 0; i < count; ++i) RValue_Copy(&a->items[i], &src->items[start + i]);
    }
    // The reference moves from src to the copy: a source shared by two holders drops from 2 to 1.
    --src->refCount;
    return a;
}

void RValue_SetNewArray(RValue* holder, QZObjectBase* owner)
{
    // PutNewArray overwrites the payload without looking at it, so the old value has to be
    // released first.
    RValue_Destroy(holder);
    BarrierFromContext(PutNewArray(holder, owner));
}

// ---------------------------------------------------------------------------------------------
// Element access

RValue* Array_GetWriteSlot(RValue* holder, int32_t i)
{
    // An array value with a null pointer is handled like a non-array: both get a new array owned
    // by the current self.
    RefDynamicArrayOfRValue* a = IsArray(holder) ? holder->arr : nullptr;
    if (!a) {
        RValue_Destroy(holder);
        a = PutNewArray(holder, g_pCurrentSelf);
        BarrierFromContext(a);
    } else if (g_bArrayCopyOnWrite && g_pCurrentSelf != a->arrayOwner && a->refCount != 1) {
        // Reached only for an array that has another owner and more than one reference. With a
        // single reference nobody else can see the write, so it happens in place.
        a = Array_CopyOnWrite(a, g_pCurrentSelf, 0, kWholeLength);
        holder->arr = a;
        BarrierFromContext(a);
    }
    if (a->arrayFlags & ARRAY_FLAG_IMMUTABLE) Report_Error("Unable to write to immutable array");
    // Callers have to expect null for a negative index.
    if (i < 0) return nullptr;
    // Writing past the end fills the gap with real 0: index 5 on length 3 grows the array to 6,
    // with elements 3 and 4 left at 0. The returned slot stays valid only until the next resize.
    if (i >= a->length) a->Resize(i + 1);
    return &a->items[i];
}

// Never grows or copies. An unset argument is reported as an error, while a non-array or an index
// out of range just gives null.
RValue* Array_GetReadSlot(RValue* arg, int32_t i)
{
    if (RValue_GetKind(arg) == KIND_UNSET) {
        Report_Error("ARRAY argument is unset");
        return nullptr;
    }
    if (!IsArray(arg) || !arg->arr || i < 0 || i >= arg->arr->length) return nullptr;
    return &arg->arr->items[i];
}

// The two failures differ: an index out of range gives null, while a value that is not an array
// gives v itself back.
RValue* RValue_ElementAt(RValue* v, int32_t i)
{
    if (IsArray(v) && v->arr) {
        RefDynamicArrayOfRValue* a = v->arr;
        Array_SetOwnerIfNone(a, g_pCurrentSelf);
        if (i >= 0 && i < a->length) return &a->items[i];
        Report_Error("index out of bounds request %d maximum size is %d", i, a->length);
        return nullptr;
    }
    Report_Error("trying to index variable that is not an array");
    return v;
}

// A read leaves the value in out; an element write leaves a KIND_PTR to the cell there.
// ARRAY_INDEX_WHOLE yields the holder's value whatever forWrite says. False is returned only after
// the index error state is set and out is real 0.
bool Array_IndexAccess(RValue* out, RValue* holder, QZObjectBase* self, int32_t i, bool forWrite, bool grow)
{
    if (!IsArray(holder)) {
        if (i != ARRAY_INDEX_WHOLE && forWrite) {
            // Writing an element of a non-array makes it an array.
            RValue_Destroy(holder);
            // Made without an owner, so the Array_SetOwnerIfNone call further down can claim it
            // for the current self before the copy-on-write test compares owners.
            BarrierFromAccess(PutNewArray(holder, nullptr));
        } else {
            QZObjectBase* prop = HeldProperty(holder);
            if (i != ARRAY_INDEX_WHOLE && !prop) Report_Error("trying to index a variable which is not an array");
            if (prop) {
                CallGetter(prop, self, out, i);
                return true;
            }
            // When out is the holder itself the value is already in place, and destroying it first
            // would lose what is to be copied.
            if (out != holder) {
                RValue_Destroy(out);
                RValue_Copy(out, holder);
            }
            return true;
        }
    }

    RefDynamicArrayOfRValue* a = holder->arr;
    if (i == ARRAY_INDEX_WHOLE) {
        if (a) Array_SetOwnerIfNone(a, g_pCurrentSelf);
        if (out != holder) {
            RValue_Destroy(out);
            RValue_Copy(out, holder);
        }
        return true;
    }

    if (a) Array_SetOwnerIfNone(a, g_pCurrentSelf);
    if (i >= 0 && a) {
        if (forWrite && grow) {
            // Copy before growing, so that a shared array's other holders never see the growth.
            if (g_bArrayCopyOnWrite && g_pCurrentSelf != a->arrayOwner) {
                a = Array_CopyOnWrite(a, g_pCurrentSelf, 0, kWholeLength);
                holder->arr = a;
                BarrierFromAccess(a);
            }
            // Without grow, an index at or past the end falls through to the index error below.
            if (i >= a->length) a->Resize(i + 1);
        }
        if (i < a->length) {
            RValue* element = &a->items[i];
            if (!forWrite) {
                // A Property stored as an element is read through its getter, so out receives the
                // computed value and not the Property object.
                if (QZObjectBase* prop = HeldProperty(element)) {
                    CallGetter(prop, self, out, i);
                } else if (out != element) {
                    RValue_Destroy(out);
                    RValue_Copy(out, element);
                }
                g_pLastElementContainer = nullptr;
                return true;
            }
            if (!IsArray(element)) {
                // An inner dimension of a multi-dimensional write.
                RValue_Destroy(element);
                // For a[2][5] = v, element 2 becomes an array here so that the next access can
                // apply index 5 to it. The container is known to be a, so the barrier names it
                // directly.
                GC_WriteBarrier(a, PutNewArray(element, nullptr));
            }
            RValue_Destroy(out);
            // This is a bare address into the items block and holds no reference; resizing the
            // array makes it stale, so it must be used before that.
            out->ptr = element;
            out->flags = 0;
            out->kind = KIND_PTR;
            g_pLastElementContainer = a;
            return true;
        }
    }
    // A null array is recorded with length 0, and Array_ReportIndexError later prints the index
    // and length saved here.
    Array_SetIndexError(i, a ? a->length : 0);
    RValue_Destroy(out);
    SetRealZero(out);
    return false;
}

int32_t Array_SetElement(RefDynamicArrayOfRValue* a, const RValue* src, QZObjectBase* self, int32_t i)
{
    Array_SetOwnerIfNone(a, g_pCurrentSelf);
    if (a->arrayFlags & ARRAY_FLAG_IMMUTABLE) Report_Error("Unable to write to immutable array");
    if (i >= a->length) {
        // A source inside the old block moves with it (a[j] = a[k] while a grows).
        const RValue* old = a->items;
        // For a[9] = a[2] on length 4, src lies in the old block at offset 2. Resize may move that
        // block, so the offset is kept and src is rebuilt from the new items pointer.
        const bool inside = old && src >= old && src < old + a->length;
        const ptrdiff_t at = inside ? src - old : 0;
        a->Resize(i + 1);
        if (inside) src = a->items + at;
    }
    if (i < 0) {
        Array_SetIndexError(i, a->length);
        return a->length;
    }
    // The array itself becomes the context while the value is stored, since it is the container of
    // the cell being written.
    GCContextScope context(a);
    RValue_AssignToCell(&a->items[i], src, self, i);
    return 0;
}

// Picks one of three stores: into the holder as a plain cell or Property, over a whole array, or
// into one element after the holder has been made an array that may be written.
int32_t Array_SetValue(RValue* holder, const RValue* src, QZObjectBase* self, int32_t i)
{
    if (src == holder) {
        // The holder is about to be released or rebuilt: store from a counted copy.
        RValue copy;
        RValue_Copy(&copy, src);
        // The copy has a different address from holder, so this recursion goes only one level
        // deep.
        const int32_t result = Array_SetValue(holder, &copy, self, i);
        RValue_Destroy(&copy);
        return result;
    }
    const bool isArray = IsArray(holder);
    if ((!isArray && i == ARRAY_INDEX_WHOLE) || HeldProperty(holder)) {
        // A held Property takes this path for any index, and the index is passed on to its setter.
        RValue_AssignToCell(holder, src, self, i);
        return 0;
    }
    if (isArray && i == ARRAY_INDEX_WHOLE) {
        // The array now gets a second holder. Giving it an owner first lets a later write by
        // another self notice the difference and copy.
        if (IsArray(src) && src->arr) Array_SetOwnerIfNone(src->arr, g_pCurrentSelf);
        RValue_Assign(holder, src);
        return 0;
    }
    if (!isArray) {
        RValue_Destroy(holder);
        // A null array pointer sends the code into the branch below that creates the array.
        holder->arr = nullptr;
        holder->kind = KIND_ARRAY;
    }
    RefDynamicArrayOfRValue* a = holder->arr;
    if (!a) {
        a = PutNewArray(holder, nullptr);
        BarrierFromContext(a);
    } else if (g_bArrayCopyOnWrite && g_pCurrentSelf != a->arrayOwner && a->refCount != 1) {
        a = Array_CopyOnWrite(a, g_pCurrentSelf, 0, kWholeLength);
        holder->arr = a;
        BarrierFromContext(a);
    }
    return Array_SetElement(a, src, self, i);
}

// A cell holding a Property is not replaced: its setter receives the value, with the Property's
// owner as target, or self when it is unbound. Any other cell is simply assigned.
void RValue_AssignToCell(RValue* cell, const RValue* src, QZObjectBase* self, int32_t i)
{
    if (QZObjectBase* prop = HeldProperty(cell)) {
        PropertySetter setter = Property_GetSetter(prop);
        if (!setter) {
            Report_Error("Unable to set property");
            return;
        }
        QZObjectBase* target = Property_GetOwner(prop);
        if (!target) target = self;
        if (!target) {
            Report_Error("Dynamically bound property called with NULL self");
            return;
        }
        setter(target, src, i);
        return;
    }
    RValue_Assign(cell, src);
}

// ---------------------------------------------------------------------------------------------
// cARRAY_MEMORY

void cARRAY_MEMORY::SetLength(int32_t n)
{
    if (n < 0) n = 0;
    // Entries dropped by shrinking are owned blocks: free them rather than lose them.
    for (int32_t i = n; i < length && elements; ++i) {
        // The array owns its entries, so a pointer read from an entry at or past n is dead after
        // this call.
        MemoryManager_Free(elements[i]);
        elements[i] = nullptr;
    }
    if (n == 0) {
        MemoryManager_Free(elements);
        elements = nullptr;
    } else {
        elements = static_cast<void**>(
            MemoryManager_Realloc(elements, sizeof(void*) * static_cast<size_t>(n), "Files\\Platform\\cARRAY_MEMORY", __LINE__));
        // Realloc leaves the added slots undefined. Setting them to null keeps each entry either
        // an owned block or null, which the freeing loop above relies on at the next shrink.
        for (int32_t i = length; i < n; ++i) elements[i] = nullptr;
    }
    length = n;
}
