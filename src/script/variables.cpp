#include "script/variables.h"

#include <algorithm>
#include <cstring>

#include "core/array.h"
#include "core/memory_manager.h"
#include "core/object.h"
#include "core/value_convert.h"
#include "script/rollback_state.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error.h"
#include "core/variable_names.h"
#include "world/instance.h"
#include "world/instance_iterator.h"
#include "world/instance_table.h"
#include "world/object_table.h"

bool g_bVariableNoInstance = false;

namespace {

constexpr int32_t kBuiltinIdLimit = 10000;
constexpr int32_t kGlobalFlagCount = 10000;
constexpr uint32_t kInstanceFlagRollbackManaged = 0x200000;

int32_t g_builtinSplit = 0;
BuiltinVariableGetFn g_builtinGet = nullptr;
BuiltinVariableSetFn g_builtinSet = nullptr;

uint8_t* g_globalFlags = nullptr;
int32_t g_globalFlagCount = 0;

bool IsInstance(const QZObjectBase* obj) { return obj->objectKind == OBJKIND_INSTANCE; }
CInstance* AsInstance(QZObjectBase* obj) { return static_cast<CInstance*>(obj); }
bool IsLive(const CInstance* inst) { return inst->IsActive(); }
bool IsGone(const CInstance* inst) { return (inst->instanceFlags & INSTANCE_FLAGS_GONE) != 0; }

// The object's own cell for an id, or null; never creates.
RValue* OwnCell(QZObjectBase* obj, int32_t id)
{
    if (obj->slots && id >= 0 && static_cast<uint32_t>(id) < obj->slotCapacity) return &obj->slots[id];
    return obj->FindOwnVarRef(id);
}

// Sets the accessed object for a scope, restoring the previous one on every exit.
class AccessedObjectScope {
public:
    explicit AccessedObjectScope(QZObjectBase* obj) : previous_(g_pArrayAccessContainer) { g_pArrayAccessContainer = obj; }
    ~AccessedObjectScope() { g_pArrayAccessContainer = previous_; }
    AccessedObjectScope(const AccessedObjectScope&) = delete;
    AccessedObjectScope& operator=(const AccessedObjectScope&) = delete;
    void Set(QZObjectBase* obj) { g_pArrayAccessContainer = obj; }

private:
    QZObjectBase* previous_;
};

bool IsNumberTarget(uint32_t kind)
{
    return kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL || kind == KIND_REF;
}

// A struct or instance value's object, else null.
QZObjectBase* ObjectOf(const RValue* v) { return RValue_GetKind(v) == KIND_OBJECT ? v->obj : nullptr; }

// The instances of an object, in order: its instance list, then the entries of the object-change
// and activation lists whose object is the object or inherits from it. `fn(inst)` returns false to
// stop the walk.
template <class F>
void ForEachObjectEntry(CObject* object, bool withActivation, F&& fn)
{
    for (CInstance* inst : object->descendant_instances)
        if (!fn(inst, false)) return;
    const InstanceList* deferred[2] = {&Instance_ObjectChangeList(), &Instance_ActivationList()};
    for (int k = 0; k < (withActivation ? 2 : 1); ++k) {
        for (CInstance* inst : *deferred[k]) {
            if (!inst->object || !inst->object->IsOrInheritsFrom(object)) continue;
            if (!fn(inst, true)) return;
        }
    }
}

CInstance* FirstLiveOfObject(int32_t objectIndex)
{
    CObject* object = Object_FindByIndex(objectIndex);
    if (!object) return nullptr;
    CInstance* found = nullptr;
    ForEachObjectEntry(object, true, [&](CInstance* inst, bool) {
        if (!IsLive(inst)) return true;
        found = inst;
        return false;
    });
    return found;
}

CInstance* FirstLiveOfRoom()
{
    for (CInstance* inst : Room_ActiveInstances())
        if (IsLive(inst)) return inst;
    return nullptr;
}

// The report of a failed read, by preference: the array-index state, the no-instance flag, else
// the last message given.
template <class Last>
void ReportGetFailure(int32_t specifier, int32_t id, int32_t arrayIndex, Last&& last)
{
    if (g_ArrayIndexError.flag) {
        Error_Report("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_ArrayIndexError.index, g_ArrayIndexError.length, specifier,
                     id, id, arrayIndex);
    } else if (g_bVariableNoInstance) {
        Error_Report("Unable to find any instance for object index '%d' name '%s'", specifier, Object_GetName(specifier));
    } else {
        last();
    }
}

void ReportVariableGet(int32_t specifier, int32_t id, int32_t arrayIndex)
{
    ReportGetFailure(specifier, id, arrayIndex, [&] {
        int32_t shown = specifier;
        if (shown == -1 && g_pRunningBytecodeSelf && IsInstance(g_pRunningBytecodeSelf)) shown = AsInstance(g_pRunningBytecodeSelf)->id;
        Error_Report("Variable Get %d (%d, %d)", shown, id, arrayIndex);
    });
}

// Cell write with array-element assignment, the object as GC context.
void WriteCell(QZObjectBase* obj, int32_t id, int32_t arrayIndex, RValue* value)
{
    GCContextScope context(obj);
    Array_SetValue(obj->GetOrAddVarRef(id), value, obj, arrayIndex);
}

// The rollback layer's guard on managed instances; true when the write may go ahead.
bool RollbackAllowsWrite(CInstance* inst, int32_t id, const RValue* value)
{
    if (!g_bRollbackRunning || !inst->object || !(inst->object->flags & OBJECT_FLAG_MANAGED)) return true;
    if (g_RollbackReadOnlyDepth > 0) {
        Error_Report("Writing to variable '%s' in managed object '%s' which is read-only. %s", Code_Variable_GetName(inst, id),
                     inst->object->name, g_pRollbackReadOnlyReason ? g_pRollbackReadOnlyReason : "");
        return false;
    }
    if (RValue_GetKind(value) == KIND_REF) {
        CInstance* target = Instance_FindById(static_cast<int32_t>(value->i64 & 0xFFFFFFFF));
        if (target && !(target->instanceFlags & kInstanceFlagRollbackManaged)) {
            Error_Report("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
                         target->object ? target->object->name : "<undefined>", Code_Variable_GetName(inst, id), inst->object->name);
            return false;
        }
    }
    return true;
}

}  // namespace

void Variable_SetBuiltinAccess(int32_t splitCount, BuiltinVariableGetFn get, BuiltinVariableSetFn set)
{
    g_builtinSplit = splitCount;
    g_builtinGet = get;
    g_builtinSet = set;
}

// ---------------------------------------------------------------------------------------------
// Object level

bool Variable_GetSlot(QZObjectBase* obj, int32_t id, int32_t arrayIndex, RValue* out, bool create, bool flag)
{
    RValue_Destroy(out);
    RValue_InitUnset(out);
    if (!obj) return false;
    if (id < g_builtinSplit && id >= 0 && IsInstance(obj) && g_builtinGet) return g_builtinGet(AsInstance(obj), id, arrayIndex, out);

    RValue* cell = OwnCell(obj, id);
    AccessedObjectScope accessed(obj);
    if (!cell) {
        QZObjectBase* link = obj->prototype;
        if (!link && g_pRunningBytecode) link = g_pRunningBytecode->GetMethodObject();
        for (; link && !cell; link = link->prototype) {
            cell = OwnCell(link, id);
            if (cell) accessed.Set(link);
        }
    }
    if (!cell) {
        if (!create) return false;
        cell = obj->GetOrAddVarRef(id);
        RValue_SetNewArray(cell, nullptr);
        GC_WriteBarrier(obj, cell->arr);
    }
    return Array_IndexAccess(out, cell, g_pArrayAccessContainer, arrayIndex, create, flag);
}

bool Variable_SetSlot(QZObjectBase* obj, int32_t id, int32_t arrayIndex, RValue* value)
{
    if (!obj) return false;
    if (IsInstance(obj)) {
        CInstance* inst = AsInstance(obj);
        if (!RollbackAllowsWrite(inst, id, value)) return true;
        if (id >= 0 && id < g_builtinSplit && g_builtinSet) return g_builtinSet(inst, id, arrayIndex, value);
    }
    GCContextScope context(obj);
    RValue* cell = OwnCell(obj, id);
    if (!cell && obj->prototype) {
        RValue* inherited = OwnCell(obj->prototype, id);
        if (inherited && inherited->kind == KIND_OBJECT && Object_IsProperty(inherited->obj)) cell = inherited;
    }
    if (!cell) cell = obj->GetOrAddVarRef(id);
    Array_SetValue(cell, value, obj, arrayIndex);
    return true;
}

// ---------------------------------------------------------------------------------------------
// By specifier

bool Variable_GetFromTarget(int32_t specifier, int32_t id, int32_t arrayIndex, RValue* out, bool create, bool flag)
{
    g_bVariableNoInstance = false;
    bool ok = false;
    if (specifier == -4) {
        RValue_Destroy(out);
        out->i64 = 0;
        out->flags = 0;
        out->kind = KIND_UNDEFINED;
        return true;
    }
    if (specifier == -3) {
        if (!Room_IsCurrent()) return false;
        CInstance* inst = FirstLiveOfRoom();
        if (inst) ok = Variable_GetSlot(inst, id, arrayIndex, out, create, flag);
        else g_bVariableNoInstance = true;
    } else if (specifier == -5) {
        ok = Variable_GetSlot(g_pGlobalObject, id, arrayIndex, out, create, flag);
    } else if (specifier >= INSTANCE_ID_FIRST) {
        CInstance* inst = Instance_FindById(specifier);
        if (!inst || IsGone(inst)) return true;
        ok = Variable_GetSlot(inst, id, arrayIndex, out, create, flag);
    } else if (specifier >= 0) {
        CInstance* inst = FirstLiveOfObject(specifier);
        if (!inst) return true;
        ok = Variable_GetSlot(inst, id, arrayIndex, out, create, flag);
    }
    if (!ok) ReportVariableGet(specifier, id, arrayIndex);
    return ok;
}

bool Variable_TryGetFromTarget(int32_t specifier, int32_t id, int32_t arrayIndex, RValue* out, bool create, bool flag)
{
    g_bVariableNoInstance = false;
    CInstance* inst = nullptr;
    if (specifier == -3) {
        if (Room_IsCurrent()) inst = FirstLiveOfRoom();
    } else if (specifier >= INSTANCE_ID_FIRST) {
        inst = Instance_FindById(specifier);
        if (inst && IsGone(inst)) inst = nullptr;
    } else if (specifier >= 0) {
        inst = FirstLiveOfObject(specifier);
    }
    if (!inst) {
        g_bVariableNoInstance = true;
        return false;
    }
    return Variable_GetSlot(inst, id, arrayIndex, out, create, flag);
}

bool Variable_GetFromTargetReport(int32_t specifier, int32_t id, int32_t arrayIndex, RValue* out)
{
    const bool ok = Variable_TryGetFromTarget(specifier, id, arrayIndex, out, false, false);
    if (!ok) ReportVariableGet(specifier, id, arrayIndex);
    return ok;
}

bool Variable_SetOnTarget(int32_t specifier, int32_t id, int32_t arrayIndex, RValue* value)
{
    bool result = false;
    if (specifier == -3) {
        if (!Room_IsCurrent()) return false;
        bool any = false;
        for (CInstance* inst : Room_ActiveInstances()) {
            if (!IsLive(inst)) continue;
            any = true;
            result = Variable_SetSlot(inst, id, arrayIndex, value);
        }
        if (!any) Error_Report("Unable to find any instance for object index '%d'", specifier);
        return result;
    }
    if (specifier >= INSTANCE_ID_FIRST) {
        CInstance* inst = Instance_FindById(specifier);
        if (!inst) {
            Error_Report("Unable to find any instance for object index '%d'", specifier);
            return false;
        }
        if (IsGone(inst)) return false;
        return Variable_SetSlot(inst, id, arrayIndex, value);
    }
    if (specifier < 0) return false;
    CObject* object = Object_FindByIndex(specifier);
    bool found = false;
    if (object) {
        ForEachObjectEntry(object, true, [&](CInstance* inst, bool deferred) {
            if (IsLive(inst)) {
                found = true;
                result = Variable_SetSlot(inst, id, arrayIndex, value);
            } else if (deferred) {
                found = true;
            }
            return true;
        });
    }
    if (!found) Error_Report("Unable to find any instance for object index '%d' name '%s'", specifier, object ? object->name : "(null)");
    return result;
}

bool Variable_SetOnTargetAll(int32_t specifier, int32_t id, int32_t arrayIndex, RValue* value)
{
    if (specifier == -3) {
        if (Room_IsCurrent())
            for (CInstance* inst : Room_ActiveInstances())
                if (IsLive(inst)) WriteCell(inst, id, arrayIndex, value);
        return true;
    }
    if (specifier >= INSTANCE_ID_FIRST) {
        CInstance* inst = Instance_FindById(specifier);
        if (inst && !IsGone(inst)) WriteCell(inst, id, arrayIndex, value);
        return true;
    }
    if (specifier < 0) return false;
    if (CObject* object = Object_FindByIndex(specifier)) {
        ForEachObjectEntry(object, false, [&](CInstance* inst, bool) {
            if (IsLive(inst)) WriteCell(inst, id, arrayIndex, value);
            return true;
        });
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// By value

bool Variable_GetFromValue(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, bool create, bool flag)
{
    bool ok;
    int32_t specifier = 0;
    QZObjectBase* obj = ObjectOf(target);
    if (obj) {
        g_bVariableNoInstance = false;
        ok = Variable_GetSlot(obj, id, arrayIndex, out, create, flag);
    } else {
        specifier = RValue_ToInt32(target);
        ok = Variable_GetFromTarget(specifier, id, arrayIndex, out, create, flag);
    }
    if (!ok) {
        ReportGetFailure(specifier, id, arrayIndex, [&] {
            const void* shown = obj ? static_cast<const void*>(obj) : static_cast<const void*>(g_pRunningBytecodeSelf);
            Error_Report("Unable to get variable %s from object %p\n", Code_Variable_GetName(obj, id), shown);
        });
    }
    return ok;
}

bool Variable_GetFromValueSelfOther(const RValue* target, int32_t id, int32_t arrayIndex, RValue* out, QZObjectBase* self,
                                    QZObjectBase* other)
{
    if (QZObjectBase* obj = ObjectOf(target)) return Variable_GetSlot(obj, id, arrayIndex, out, false, false);
    if (!IsNumberTarget(RValue_GetKind(target))) return false;
    int32_t specifier = RValue_ToInt32(target);
    if (specifier == -1 || specifier == -2) {
        QZObjectBase* named = specifier == -1 ? self : other;
        // A struct standing as self or other has no id: read it directly.
        if (named && !IsInstance(named)) return Variable_GetSlot(named, id, arrayIndex, out, false, false);
        if (named) specifier = AsInstance(named)->id;
    }
    return Variable_GetFromTargetReport(specifier, id, arrayIndex, out);
}

bool Variable_SetOnValue(const RValue* target, int32_t id, int32_t arrayIndex, RValue* value)
{
    if (QZObjectBase* obj = ObjectOf(target)) return Variable_SetSlot(obj, id, arrayIndex, value);
    if (!IsNumberTarget(RValue_GetKind(target))) return false;
    return Variable_SetOnTarget(RValue_ToInt32(target), id, arrayIndex, value);
}

bool Variable_SetOnValueAll(const RValue* target, int32_t id, int32_t arrayIndex, RValue* value)
{
    if (QZObjectBase* obj = ObjectOf(target)) return Variable_SetSlot(obj, id, arrayIndex, value);
    return Variable_SetOnTargetAll(RValue_ToInt32(target), id, arrayIndex, value);
}

// ---------------------------------------------------------------------------------------------
// Instances

CInstance* Instance_FindByObjectOrId(int32_t n)
{
    CObject* object = nullptr;
    if (n < INSTANCE_ID_FIRST) {
        object = Object_FindByIndex(n);
        CInstance* first = nullptr;
        if (object)
            for (CInstance* inst : object->descendant_instances)
                if (IsLive(inst)) {
                    first = inst;
                    break;
                }
        if (first) {
            for (CInstance* inst : Instance_ActivationList())
                if (IsLive(inst) && inst->object && inst->object->IsOrInheritsFrom(object)) return inst;
            for (CInstance* inst : Instance_ObjectChangeList())
                if (IsLive(inst) && inst->object && inst->object->IsOrInheritsFrom(object)) return inst;
            return first;
        }
    }
    if (CInstance* inst = Instance_FindById(n)) return inst;
    Error_Report("Unable to find any instance for object index '%d' name '%s'", n, object ? object->name : "(null)");
    return nullptr;
}

const char* Variable_TargetName(QZObjectBase* self, QZObjectBase* other, int32_t specifier)
{
    QZObjectBase* obj = Instance_GetFirstOfSpecifier(self, other, specifier);
    if (obj) {
        if (IsInstance(obj)) {
            const CObject* object = AsInstance(obj)->object;
            if (object && object->name) return object->name;
            return "<unknown_object>";
        }
        if (obj->objectKind == OBJKIND_ACCESSOR) return "accessor";
        if (obj->objectKind == OBJKIND_METHOD) return "function";
        if (const char* name = obj->className) {
            if (std::strncmp(name, "mvl_Script_", 11) == 0) name += 11;
            if (std::strncmp(name, "___struct___", 12) == 0) return "struct";
            return name;
        }
    }
    g_bVariableNoInstance = true;
    return "<unknown_object>";
}

bool QZObjectBase_PutIndexed(QZObjectBase* obj, int32_t index, const RValue* value)
{
    if (index < 0) return false;
    GCContextScope context(obj);
    const uint32_t i = static_cast<uint32_t>(index);
    if (i >= obj->slotCapacity) {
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
    MemoryManager_Free(g_globalFlags);
    g_globalFlags = static_cast<uint8_t*>(MemoryManager_Alloc(kGlobalFlagCount, "Files\\Variable\\Variable_Global", __LINE__, true));
    g_globalFlagCount = kGlobalFlagCount;
}

bool Variable_Global_IsSet(int32_t id)
{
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
    if (!global || global->slotCount == 0) return false;
    RValue* cell = global->GetOrAddVarRef(id);
    if (create && RValue_GetKind(cell) != KIND_ARRAY) {
        RValue_SetNewArray(cell, nullptr);
        GC_WriteBarrier(global, cell->arr);
    }
    {
        AccessedObjectScope accessed(global);
        Array_IndexAccess(out, cell, global, arrayIndex, create, flag);
    }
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

void Variable_Global_SetValue(int32_t id, int32_t arrayIndex, RValue* value)
{
    QZObjectBase* global = g_pGlobalObject;
    if (!global || global->slotCount == 0) return;
    GCContextScope context(global);
    RValue* cell = global->GetOrAddVarRef(id);
    const bool wasUnset = RValue_GetKind(cell) == KIND_UNSET;
    const uint32_t flags = cell->flags;
    Array_SetValue(cell, value, global, arrayIndex);
    cell->flags = wasUnset ? RVALUE_FLAGS_MEMBER : flags;
}

void Variable_Free()
{
    MemoryManager_Free(g_globalFlags);
    g_globalFlags = nullptr;
    g_globalFlagCount = 0;
}
