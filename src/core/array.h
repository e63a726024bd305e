#pragma once
// Script arrays: RefDynamicArrayOfRValue, a collector-managed object holding a growable block of
// values, a reference count (the number of array values that hold it) and an owner (the self it
// was made or last copied for). Together they give arrays value semantics by copy-on-write: code
// running for another self than the owner copies a shared array before writing it.
//
// The count never frees the array; the collector does.
#include <cstdint>

#include "core/object.h"

struct RefDynamicArrayOfRValue : public QZObjectBase {
    int32_t refCount = 0;     // array values holding it
    uint32_t arrayFlags = 0;  // ARRAY_FLAG_IMMUTABLE
    RValue* items = nullptr;  // length x 16 bytes from the memory manager, null when empty
    QZObjectBase* arrayOwner = nullptr;
    int32_t length = 0;

    // An array of `length` real zeros, refCount 0, no owner; registered with the collector.
    explicit RefDynamicArrayOfRValue(int32_t length = 0);
    ~RefDynamicArrayOfRValue() override;  // releases every element and frees the block
    bool Mark(uint32_t* markBits, int bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeToList(bool keepSmallMap, GCReleaseList* releaseList) override;

    // Grows or shrinks the block to n elements; new elements are the real 0 (zero bytes).
    void Resize(int32_t n);
};

constexpr uint32_t ARRAY_FLAG_IMMUTABLE = 1;

// The copy-on-write switch (on by default; the game options may clear it at load).
extern bool g_bArrayCopyOnWrite;

// The array-index error state: set by an out-of-range element access, read and reported by the
// variable access code, cleared by the interpreter.
struct ArrayIndexError {
    int32_t flag;
    int32_t index;
    int32_t index2;
    int32_t length;
    int32_t extra;
};
extern ArrayIndexError g_ArrayIndexError;
void Array_SetIndexError(int32_t index, int32_t length);
inline void Array_ClearIndexError() { g_ArrayIndexError = {0, 0, 0, 0, 0}; }
// Reports the error state as "Variable Index [%d] out of range [%d] - %d.%d(%d,%d)".
void Array_ReportIndexError(int32_t specifier, int32_t variableId, int32_t arrayIndex);

// The object a variable access is reading or writing through (the container for write barriers
// of element paths), or null for the global object.
extern QZObjectBase* g_pArrayAccessContainer;
// The array whose element the last element access prepared for writing (multi-dimensional writes).
extern RefDynamicArrayOfRValue* g_pLastElementContainer;
// The object that receives values when nothing else does (the global object); null until load.
extern QZObjectBase* g_pGlobalObject;

// --- the small accessors compiled into scripts ---
void Array_IncRef(RefDynamicArrayOfRValue* a);
void Array_DecRef(RefDynamicArrayOfRValue* a);
inline void Array_SetOwnerIfNone(RefDynamicArrayOfRValue* a, QZObjectBase* owner)
{
    if (!a->arrayOwner) a->arrayOwner = owner;
}
inline int32_t Array_Length(const RefDynamicArrayOfRValue* a) { return a->length; }
inline RValue* Array_ElementPtr(RefDynamicArrayOfRValue* a, int32_t i) { return &a->items[i]; }
inline QZObjectBase* Array_AsObject(RefDynamicArrayOfRValue* a) { return a; }

// --- creation and copy-on-write ---
// A new array: refCount 1, no owner, empty.
RefDynamicArrayOfRValue* Array_New();
// A copy of src[start .. start+count) (count 0x7FFFFFFF: the whole array) owned by `owner`,
// refCount 1; src loses one count. Null for a null src.
RefDynamicArrayOfRValue* Array_CopyOnWrite(RefDynamicArrayOfRValue* src, QZObjectBase* owner, int32_t start, int32_t count);
// Makes holder = a fresh empty array value (refCount 1, owner given), after releasing holder.
void RValue_SetNewArray(RValue* holder, QZObjectBase* owner);

// --- element access ---
// Element i of the array in holder, made writable (created, copied or grown); null for i < 0.
RValue* Array_GetWriteSlot(RValue* holder, int32_t i);
// Element i of the array in an argument, or null (not an array, null array, out of range).
RValue* Array_GetReadSlot(RValue* arg, int32_t i);
// Read access for compiled code: element i, or v itself after a report for a non-array.
RValue* RValue_ElementAt(RValue* v, int32_t i);
// General element access of the runtime and the interpreter. True when it produced a value.
bool Array_IndexAccess(RValue* out, RValue* holder, QZObjectBase* self, int32_t i, bool forWrite, bool grow);
// holder[i] = src, or holder = src for ARRAY_INDEX_WHOLE. Returns the length after a negative
// index (the store is refused), else 0.
int32_t Array_SetValue(RValue* holder, const RValue* src, QZObjectBase* self, int32_t i);
// Store into an array the caller already made writable (immutable check, growth, index check).
int32_t Array_SetElement(RefDynamicArrayOfRValue* a, const RValue* src, QZObjectBase* self, int32_t i);
// Stores src into a value cell; a cell holding a native Property calls its setter with index i.
void RValue_AssignToCell(RValue* cell, const RValue* src, QZObjectBase* self, int32_t i);

// An owning array of pointers to memory-manager blocks.
struct cARRAY_MEMORY {
    int32_t length = 0;
    void** elements = nullptr;

    cARRAY_MEMORY() = default;
    cARRAY_MEMORY(const cARRAY_MEMORY&) = delete;
    cARRAY_MEMORY& operator=(const cARRAY_MEMORY&) = delete;
    ~cARRAY_MEMORY() { SetLength(0); }
    // n > 0: resize the table (new entries null). n = 0: free every live element and the table.
    void SetLength(int32_t n);
};
