// Variable access through instance specifiers and target values: self, other, all, objects and
// instance ids resolved to instances, with the reports of failed reads and writes, and the rollback
// guard on writes to managed instances.
#include "world/instances/instance_variables.h"

#include "core/array.h"
#include "core/object.h"
#include "core/value_convert.h"
#include "core/variable_names.h"
#include "script/calls.h"
#include "script/error.h"
#include "script/rollback_state.h"
#include "script/variables.h"
#include "world/instances/instance.h"
#include "world/instances/instance_iterator.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"

namespace {

// Resolves a specifier or a target value to instances and reads or writes one variable on them.
// The by-value functions act directly on a struct or instance and turn other targets into a
// specifier for the by-specifier functions. Those pick the first live instance for a read and walk
// the matching live ones for a write, and the slot functions do the access itself. Reads share
// g_bVariableNoInstance and g_ArrayIndexError, which decide the message of a failed read, so the
// flag is cleared before a lookup starts. Object lookups also cover instances still waiting in the
// deferred lists.
constexpr uint32_t kInstanceFlagRollbackManaged = 0x200000;

bool IsInstance(const QZObjectBase* obj) { return obj->objectKind == OBJKIND_INSTANCE; }
CInstance* AsInstance(QZObjectBase* obj) { return static_cast<CInstance*>(obj); }
bool IsLive(const CInstance* inst) { return inst->IsActive(); }
// Used for lookups by id, where IsLive would be too strict: a deactivated instance passes this
// test but not IsLive.
bool IsGone(const CInstance* inst) { return (inst->instanceFlags & INSTANCE_FLAGS_GONE) != 0; }

// References count as numbers, so a stored instance reference can be a target. For other kinds the
// callers return false before any conversion is tried.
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
    // The second argument passed to fn tells where the entry came from: false for the object's own
    // list, true for a deferred one. Variable_SetOnTarget relies on it to decide whether a
    // non-live entry counts as found.
    for (CInstance* inst : object->descendant_instances)
        if (!fn(inst, false)) return;
    const InstanceList* deferred[2] = {&Instance_ObjectChangeList(), &Instance_ActivationList()};
    for (int k = 0; k < (withActivation ? 2 : 1); ++k) {
        for (CInstance* inst : *deferred[k]) {
            // The deferred lists mix instances of all objects, so each entry is matched by its
            // present object, and entries without one are skipped.
            if (!inst->object || !inst->object->IsOrInheritsFrom(object)) continue;
            if (!fn(inst, true)) return;
        }
    }
}

// A live instance in a deferred list is returned only when the object's own list has no live one,
// because the walk visits that list first. An unknown object index gives null, just like an object
// without live instances.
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
        // The variable id is printed twice, so specifier 7, id 20 and array index 5 on a length of
        // 3 end the message with "[5] out of range [3] - 7.20(20,5)".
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
        // A bare -1 would not say which instance was meant, so the message shows the id of the
        // running instance instead. When a struct is running there is no id to show and -1 stays.
        if (shown == -1 && g_pRunningBytecodeSelf && IsInstance(g_pRunningBytecodeSelf)) shown = AsInstance(g_pRunningBytecodeSelf)->id;
        Error_Report("Variable Get %d (%d, %d)", shown, id, arrayIndex);
    });
}

// Cell write with array-element assignment, the object as GC context.
void WriteCell(QZObjectBase* obj, int32_t id, int32_t arrayIndex, RValue* value)
{
    // The scope lasts until the function returns, so it covers both the fetch of the variable's
    // cell and the assignment into it.
    GCContextScope context(obj);
    Array_SetValue(obj->GetOrAddVarRef(id), value, obj, arrayIndex);
}

}  // namespace

// The rollback layer's guard on managed instances; true when the write may go ahead.
bool Instance_RollbackAllowsWrite(CInstance* inst, int32_t id, const RValue* value)
{
    // The guard applies only while rollback runs and only to instances whose object carries the
    // managed flag; other writes pass at once.
    if (!g_bRollbackRunning || !inst->object || !(inst->object->flags & OBJECT_FLAG_MANAGED)) return true;
    // While the depth is above zero every write to a managed instance is refused, whatever the
    // value. The reason text is optional and prints as nothing when null.
    if (g_RollbackReadOnlyDepth > 0) {
        Error_Report("Writing to variable '%s' in managed object '%s' which is read-only. %s", Code_Variable_GetName(inst, id),
                     inst->object->name, g_pRollbackReadOnlyReason ? g_pRollbackReadOnlyReason : "");
        return false;
    }
    if (RValue_GetKind(value) == KIND_REF) {
        // The low 32 bits of a reference are the instance id: 0x7FF80000000186A0 gives 0x186A0,
        // which is 100000. A reference whose id is not in the table has no target to check and is
        // let through.
        CInstance* target = Instance_FindById(static_cast<int32_t>(value->i64 & 0xFFFFFFFF));
        if (target && !(target->instanceFlags & kInstanceFlagRollbackManaged)) {
            Error_Report("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
                         target->object ? target->object->name : "<undefined>", Code_Variable_GetName(inst, id), inst->object->name);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// By specifier

bool Variable_GetFromTarget(int32_t specifier, int32_t id, int32_t arrayIndex, RValue* out, bool create, bool flag)
{
    // Cleared first, since a flag left over from an earlier lookup would make ReportGetFailure
    // blame a missing instance for another kind of failure.
    g_bVariableNoInstance = false;
    bool ok = false;
    if (specifier == -4) {
        // Reading from nobody succeeds and gives undefined. The old value is released before its
        // fields are overwritten, otherwise whatever it held would be lost.
        RValue_Destroy(out);
        out->i64 = 0;
        out->flags = 0;
        out->kind = KIND_UNDEFINED;
        return true;
    }
    if (specifier == -3) {
        // Without a current room the read fails silently, while a room without live instances sets
        // the flag and is reported below.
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
    // Specifiers that no branch handles, such as -1 and -2, arrive here with ok still false and
    // are reported. Callers that mean self or other must resolve them beforehand.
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
    // Every kind of miss ends here: no current room, an unknown or gone id, an object without live
    // instances, and the negative specifiers other than -3, including -4 and -5, which
    // Variable_GetFromTarget does answer.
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
            // Each live instance is written, and the returned value is that of the last write, so
            // an earlier failure does not show in it.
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
        // A gone instance fails without a message, whereas an id missing from the table is
        // reported above.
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
                // A deferred entry that is not live receives no write, but it counts as found and
                // so keeps the report below from being raised.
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
        // A missing or gone instance is skipped without a report and the call still returns true.
        // Only negative specifiers other than -3 give false.
        if (inst && !IsGone(inst)) WriteCell(inst, id, arrayIndex, value);
        return true;
    }
    if (specifier < 0) return false;
    if (CObject* object = Object_FindByIndex(specifier)) {
        // Passing false leaves out the activation list, so this walk covers the object's own list
        // and the pending object changes, unlike the one in Variable_SetOnTarget.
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
        // The direct path does not go through Variable_GetFromTarget, which would otherwise clear
        // the flag.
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
        // An instance goes back through the lookup by its id, so a deactivated self can still be
        // read but a removed one is a miss. With no self or other given, the specifier stays -1 or
        // -2 and ends as a reported miss.
        if (named) specifier = AsInstance(named)->id;
    }
    return Variable_GetFromTargetReport(specifier, id, arrayIndex, out);
}

bool Variable_SetOnValue(const RValue* target, int32_t id, int32_t arrayIndex, RValue* value)
{
    if (QZObjectBase* obj = ObjectOf(target)) return Variable_SetSlot(obj, id, arrayIndex, value);
    if (!IsNumberTarget(RValue_GetKind(target))) return false;
    // Self and other are not resolved on this path: a target of -1 or -2 makes
    // Variable_SetOnTarget return false without a report.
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
    // Numbers below INSTANCE_ID_FIRST are tried as an object index first; larger ones go straight
    // to the id lookup at the end.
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
            // The pending activations and object changes, when there are any, may hold an earlier one.
            if (Instance_ActivationList().Count() == 0 && Instance_ObjectChangeList().Count() == 0) return first;
            // Pending activations win over pending object changes, the reverse of the order in
            // ForEachObjectEntry, and both win over the instance found in the object's own list.
            for (CInstance* inst : Instance_ActivationList())
                if (IsLive(inst) && inst->object && inst->object->IsOrInheritsFrom(object)) return inst;
            for (CInstance* inst : Instance_ObjectChangeList())
                if (IsLive(inst) && inst->object && inst->object->IsOrInheritsFrom(object)) return inst;
            return first;
        }
    }
    // No flags are tested here, so the instance is returned even when it is deactivated or gone.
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
            // The script prefix is cut before the struct test, so both can apply: "mvl_Script_Vec"
            // gives "Vec", while "mvl_Script____struct___5" becomes "___struct___5" and gives
            // "struct".
            if (std::strncmp(name, "mvl_Script_", 11) == 0) name += 11;
            if (std::strncmp(name, "___struct___", 12) == 0) return "struct";
            return name;
        }
    }
    // Reached when the specifier leads to no object, or to one that is not an instance, accessor
    // or method and has no class name.
    g_bVariableNoInstance = true;
    return "<unknown_object>";
}
