// Variable access on an object (slots, prototypes, built-in instance variables) and on the global
// object, with the global-variable flag table.
#include "script/variables.h"

#include <algorithm>
#include <cstring>

#include "core/array.h"
#include "core/memory_manager.h"
#include "core/object.h"
#include "core/value_convert.h"
#include "core/variable_names.h"
#include "script/builtin_variables.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error.h"

// Resolves variable ids to cells on an object or on the global object, then reads or writes them.
// Object access turns away null objects and negative ids, passes instance built-ins to the
// routines installed in g_VariableAccess, and otherwise uses a cell from the slot array or map;
// reads also walk the prototype chain. Array_IndexAccess and Array_SetValue handle what is not a
// plain copy, so such reads publish the accessed object in g_pArrayAccessContainer and writes open
// a GC context for the owner. Global access involves neither built-in routines nor the write
// guard. The global flag table is independent of the values: writing a global leaves its flag
// alone.
bool g_bVariableNoInstance = false;
VariableAccess g_VariableAccess;

namespace {

constexpr int32_t kBuiltinIdLimit = 10000;
constexpr int32_t kGlobalFlagCount = 10000;

// Null until Variable_Global_Init or Variable_Global_ResizeFlags allocates it; the pointer and
// g_globalFlagCount are changed together, and the accessors test both.
uint8_t* g_globalFlags = nullptr;
int32_t g_globalFlagCount = 0;

using variable_detail::CopiedAsItIs;
using variable_detail::IsInstance;
using variable_detail::OwnCell;

CInstance* AsInstance(QZObjectBase* obj) { return reinterpret_cast<CInstance*>(obj); }

// Sets the accessed object for a scope, restoring the previous one on every exit.
class AccessedObjectScope {
public:
    explicit AccessedObjectScope(QZObjectBase* obj) : previous_(g_pArrayAccessContainer) { g_pArrayAccessContainer = obj; }
    ~AccessedObjectScope() { g_pArrayAccessContainer = previous_; }
    AccessedObjectScope(const AccessedObjectScope&) = delete;
    AccessedObjectScope& operator=(const AccessedObjectScope&) = delete;
    // Leaves previous_ alone, so the destructor still restores what was current before the scope,
    // however often the object is switched.
    void Set(QZObjectBase* obj) { g_pArrayAccessContainer = obj; }

private:
    QZObjectBase* previous_;
};

}  // namespace

void Variable_SetBuiltinAccess(int32_t splitCount, BuiltinVariableGetFn get, BuiltinVariableSetFn set)
{
    g_VariableAccess.builtinSplit = splitCount;
    g_VariableAccess.get = get;
    g_VariableAccess.set = set;
    // The rows belong to one particular pair of routines. Left in place, they would let the direct
    // calls bypass the routines just installed, so whoever wants rows must set them after this
    // call.
    g_VariableAccess.rows = nullptr;
}

void Variable_SetInstanceWriteGuard(InstanceWriteGuard guard) { g_VariableAccess.writeGuard = guard; }

// ---------------------------------------------------------------------------------------------
// Object level

namespace {

// Variable_GetSlot once the object is known to be one and the id no instance built-in; `cell` is
// the object's own cell of the id (null: none).
[[gnu::always_inline]] inline bool GetFromCell(QZObjectBase* obj, int32_t id, RValue* cell, int32_t arrayIndex, RValue* out, bool create,
                                               bool flag)
{
    // Copied as it is: what the whole-value access below does with it.
    if (cell && arrayIndex == ARRAY_INDEX_WHOLE && CopiedAsItIs(cell)) {
        RValue_Copy(out, cell);
        return true;
    }
    AccessedObjectScope accessed(obj);
    if (!cell) {
        // Reached only when the object has no own cell; an own cell that is unset still hides an
        // inherited one. The running code's method object stands in only for a missing prototype,
        // and is not tried after a prototype chain that ends without a match.
        QZObjectBase* link = obj->prototype;
        if (!link && g_pRunningBytecode) link = g_pRunningBytecode->GetMethodObject();
        for (; link && !cell; link = link->prototype) {
            cell = OwnCell(link, id);
            if (cell) accessed.Set(link);
        }
    }
    if (!cell) {
        if (!create) return false;
        // The new array goes on the object itself, never on a prototype, and only when the whole
        // chain lacks the variable. The barrier reports the reference because it was stored
        // straight into the cell.
        cell = obj->GetOrAddVarRef(id);
        RValue_SetNewArray(cell, nullptr);
        GC_WriteBarrier(obj, cell->arr);
    }
    // A native property found on a prototype serves the object the look-up started from: a shared
    // prototype of a built-in struct type holds unbound properties for all its objects.
    return Array_IndexAccess(out, cell, obj, arrayIndex, create, flag);
}

// Variable_GetSlot, the object's own cell found through `hint` when one is given.
[[gnu::always_inline]] inline bool GetSlot(QZObjectBase* obj, int32_t id, int32_t arrayIndex, RValue* out, bool create, bool flag,
                                           int32_t* hint)
{
    // Done before any check, so out must hold a valid value on entry, must not be the cell being
    // read, and is unset whenever the look-up returns false early.
    RValue_Destroy(out);
    RValue_InitUnset(out);
    if (!obj || id < 0) return false;  // a negative id names no variable (an unresolved one among them)
    // The getter is null for objects that are not instances, so an id below the split is an
    // ordinary cell on them.
    if (Variable_BuiltinGetter(obj, id)) return Variable_InstanceBuiltinGet(AsInstance(obj), id, arrayIndex, out);
    RValue* cell = hint ? variable_detail::HintedOwnCell(obj, id, hint) : OwnCell(obj, id);
    return GetFromCell(obj, id, cell, arrayIndex, out, create, flag);
}

}  // namespace

bool Variable_GetSlot(QZObjectBase* obj, int32_t id, int32_t arrayIndex, RValue* out, bool create, bool flag)
{
    return GetSlot(obj, id, arrayIndex, out, create, flag, nullptr);
}

bool Variable_GetSlotHinted(QZObjectBase* obj, int32_t id, int32_t arrayIndex, RValue* out, int32_t* hint)
{
    return GetSlot(obj, id, arrayIndex, out, false, false, hint);
}

bool Variable_SetSlot(QZObjectBase* obj, int32_t id, int32_t arrayIndex, RValue* value)
{
    if (!obj || id < 0) return false;  // never a cell shared by every unresolved name
    // A refused write counts as handled, hence true. Asking here, ahead of the setter, covers
    // built-ins and ordinary cells alike.
    if (!Variable_WriteAllowed(obj, id, value)) return true;
    if (Variable_BuiltinSetter(obj, id)) return Variable_InstanceBuiltinSet(AsInstance(obj), id, arrayIndex, value);
    GCContextScope context(obj);
    RValue* cell = OwnCell(obj, id);
    // Only the immediate prototype is searched, and only a property found there takes the write,
    // with obj still passed as the object it serves. Any other inherited value is left alone and
    // shadowed by a new own cell.
    if (!cell && obj->prototype) {
        RValue* inherited = OwnCell(obj->prototype, id);
        if (inherited && inherited->kind == KIND_OBJECT && Object_IsProperty(inherited->obj)) cell = inherited;
    }
    if (!cell) cell = obj->GetOrAddVarRef(id);
    Array_SetValue(cell, value, obj, arrayIndex);
    return true;
}

// The value must not lie in this object's own slots: growing may move the array, and the target
// cell is released before the copy is taken.
bool QZObjectBase_PutIndexed(QZObjectBase* obj, int32_t index, const RValue* value)
{
    if (index < 0) return false;
    GCContextScope context(obj);
    const uint32_t i = static_cast<uint32_t>(index);
    if (i >= obj->slotCapacity) {
        // Grows by half, or to just fit when that is too little: from capacity 10, index 12 gives
        // 15 and index 40 gives 41. A capacity of 0 with index 0 gives 1.
        uint32_t capacity = obj->slotCapacity * 3 / 2;
        if (capacity <= i) capacity = i + 1;
        // Without a slot array no cell exists yet: every cell of the new array starts unset.
        const uint32_t kept = obj->slots ? obj->slotCapacity : 0;
        obj->slots = static_cast<RValue*>(MemoryManager_Realloc(obj->slots, sizeof(RValue) * capacity, "Files\\Code\\Code_Main", __LINE__));
        for (uint32_t k = kept; k < capacity; ++k) {
            RValue_InitUnset(&obj->slots[k]);
            obj->slots[k].flags = 0;
        }
        obj->slotCapacity = capacity;
    }
    RValue* cell;
    if (obj->slots) {
        if (i >= obj->slotCount) {
            // Cells skipped over read as undefined rather than unset.
            for (uint32_t k = obj->slotCount; k < i; ++k) {
                if (obj->slots[k].kind != KIND_UNSET) continue;
                obj->slots[k].i64 = 0;
                obj->slots[k].kind = KIND_UNDEFINED;
            }
            obj->slotCount = i + 1;
        }
        cell = &obj->slots[i];
    } else {
        // Taken when the capacity already covers the index though no slot array exists; the growth
        // step was skipped then.
        cell = obj->GetOwnVarRef(index);
    }
    RValue_Destroy(cell);
    RValue_Copy(cell, value);
    cell->flags = RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Globals

void Variable_Global_Init()
{
    // Frees an earlier table first, so a repeated call starts over with a new one.
    MemoryManager_Free(g_globalFlags);
    g_globalFlags = static_cast<uint8_t*>(MemoryManager_Alloc(kGlobalFlagCount, "Files\\Variable\\Variable_Global", __LINE__, true));
    g_globalFlagCount = kGlobalFlagCount;
}

bool Variable_Global_IsSet(int32_t id)
{
    // Id 100005 is entry 5, while 99999 gives -1 and reads as not set.
    const int32_t i = id - VARIABLE_ID_FIRST;
    return g_globalFlags && i >= 0 && i < g_globalFlagCount && g_globalFlags[i] != 0;
}

void Variable_Global_SetFlag(int32_t id, bool set)
{
    const int32_t i = id - VARIABLE_ID_FIRST;
    if (g_globalFlags && i >= 0 && i < g_globalFlagCount) g_globalFlags[i] = set ? 1 : 0;
}

int32_t Variable_Global_FlagCount() { return g_globalFlags ? g_globalFlagCount : 0; }

void Variable_Global_ResizeFlags(int32_t count)
{
    if (count < 0) count = 0;
    // The extra byte keeps the request non-empty for a count of 0. The old table is freed only
    // after its flags are copied; shrinking from 10000 to 200 keeps the first 200.
    auto* flags =
        static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(count) + 1, "Files\\Variable\\Variable_Global", __LINE__, true));
    const int32_t kept = std::min(count, Variable_Global_FlagCount());
    if (kept > 0) std::memcpy(flags, g_globalFlags, static_cast<size_t>(kept));
    MemoryManager_Free(g_globalFlags);
    g_globalFlags = flags;
    g_globalFlagCount = count;
}

bool Variable_Global_GetValue(int32_t id, int32_t arrayIndex, RValue* out, bool create, bool flag)
{
    QZObjectBase* global = g_pGlobalObject;
    // Returns without touching out, unlike Variable_GetSlot, which resets it first.
    if (!global || global->slotCount == 0) return false;
    RValue* cell = global->GetOrAddVarRef(id);
    // Here create also replaces an existing value that is not an array, whereas the object-level
    // read creates only when no cell is found.
    if (create && RValue_GetKind(cell) != KIND_ARRAY) {
        RValue_SetNewArray(cell, nullptr);
        GC_WriteBarrier(global, cell->arr);
    }
    {
        AccessedObjectScope accessed(global);
        Array_IndexAccess(out, cell, global, arrayIndex, create, flag);
    }
    // An unset result may still name a built-in function: ids below FUNCTION_ID_SCRIPT with a row
    // are wrapped in a function object. It is not stored in the cell, so each such read makes
    // another one. Without a match out stays unset, and the call still returns true.
    if (RValue_GetKind(out) == KIND_UNSET) {
        int32_t function = -1;
        const char* routineName = nullptr;
        BuiltinRoutine routine = nullptr;
        if (Code_Function_Find(Code_Variable_GetName(global, id), &function) && function < FUNCTION_ID_SCRIPT &&
            Code_Function_GetRow(function, &routineName, &routine, nullptr)) {
            auto* fn = new CScriptRef(static_cast<uint32_t>(g_VariableInstanceCount));
            fn->nativeRoutine = routine;
            out->obj = fn;
            out->flags = 0;
            out->kind = KIND_OBJECT;
        }
    }
    return true;
}

bool Variable_Global_GetPlainElement(int32_t id, int32_t index, RValue* out)
{
    // GlobalCell never creates a cell, so a failed attempt leaves the global object as it was.
    RValue* cell = index >= 0 ? variable_detail::GlobalCell(id) : nullptr;
    if (!cell || RValue_GetKind(cell) != KIND_ARRAY || !cell->arr) return false;
    RefDynamicArrayOfRValue* a = cell->arr;
    if (index >= a->length) return false;
    const RValue* element = &a->items[index];
    if (!CopiedAsItIs(element) || RValue_GetKind(element) == KIND_UNSET) return false;
    // What the element read of Array_IndexAccess does around the copy.
    Array_SetOwnerIfNone(a, g_pCurrentSelf);
    // Released only after every check has passed, which is what keeps out untouched on false.
    RValue_Destroy(out);
    RValue_Copy(out, element);
    g_pLastElementContainer = nullptr;
    return true;
}

void Variable_Global_SetValue(int32_t id, int32_t arrayIndex, RValue* value)
{
    QZObjectBase* global = g_pGlobalObject;
    if (!global || global->slotCount == 0) return;
    GCContextScope context(global);
    RValue* cell = global->GetOrAddVarRef(id);
    // Both are read before Array_SetValue, which may change the cell. A variable set for the first
    // time gets the member flags; an existing one keeps its own.
    const bool wasUnset = RValue_GetKind(cell) == KIND_UNSET;
    const uint32_t flags = cell->flags;
    Array_SetValue(cell, value, global, arrayIndex);
    cell->flags = wasUnset ? RVALUE_FLAGS_MEMBER : flags;
}

void Variable_Free()
{
    // Afterwards flag queries answer false and the count is 0, until a new table is allocated.
    MemoryManager_Free(g_globalFlags);
    g_globalFlags = nullptr;
    g_globalFlagCount = 0;
}
