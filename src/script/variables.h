#pragma once
// Variable access by id on an object and on the global object. Access through instance specifiers
// and target values (self, other, all, objects, instance ids) is the world's
// (world/instances/instance_variables.h). Every array index argument may be ARRAY_INDEX_WHOLE (the whole
// variable).
//
// Failures go through the runtime error report, which raises QZMVLException once the game's
// variable names are loaded; when it returns, the operations return as documented.
#include <cstdint>

#include "core/array.h"  // g_pGlobalObject
#include "core/object.h"
#include "core/rvalue.h"
#include "script/rollback_state.h"

class CInstance;
class QZObjectBase;
struct BuiltinVariable;
class IBuffer;

// Built-in variables (ids below 10000) are served by the built-in variable table. Ids below the
// split count are instance variables, read and written through these calls when the object is an
// instance. Until a table is installed no id is an instance built-in.
using BuiltinVariableGetFn = bool (*)(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out);
using BuiltinVariableSetFn = bool (*)(CInstance* self, int32_t id, int32_t arrayIndex, RValue* value);
void Variable_SetBuiltinAccess(int32_t splitCount, BuiltinVariableGetFn get, BuiltinVariableSetFn set);
// Asked before every write to an instance's variable (null: every write goes ahead); false drops the
// write (the guard reports why). The world installs the rollback layer's guard.
using InstanceWriteGuard = bool (*)(CInstance* inst, int32_t id, const RValue* value);
void Variable_SetInstanceWriteGuard(InstanceWriteGuard guard);

// Set by the checked reads when no instance matched; read by their error reports.
extern bool g_bVariableNoInstance;

// What the access paths consult, in one record: the instance built-ins' split count and routines
// (Variable_SetBuiltinAccess) and the write guard (Variable_SetInstanceWriteGuard). Read by the
// inline short paths below. `rows` is the built-in variable table's rows while its own routines are
// the installed ones (null otherwise): for an instance and an id below the split those routines
// call the row's getter or setter, which Variable_InstanceBuiltinGet and Set (builtin_variables.h)
// then call straight.
struct VariableAccess {
    int32_t builtinSplit = 0;
    BuiltinVariableGetFn get = nullptr;
    BuiltinVariableSetFn set = nullptr;
    InstanceWriteGuard writeGuard = nullptr;
    const BuiltinVariable* rows = nullptr;
};
extern VariableAccess g_VariableAccess;

namespace variable_detail {
inline bool IsInstance(const QZObjectBase* obj) { return obj->objectKind == OBJKIND_INSTANCE; }
// The object's own cell for an id (its slot array first, then its map, as FindOwnVarRef looks it
// up), or null; never creates.
inline RValue* OwnCell(QZObjectBase* obj, int32_t id)
{
    if (obj->slots && static_cast<uint32_t>(id) < obj->slotCapacity) return &obj->slots[id];
    if (!obj->varMap) return nullptr;
    const HashMap::Entry* e = obj->varMap->Find(id);
    return e ? static_cast<RValue*>(e->value) : nullptr;
}
// OwnCell through a hint: the two positions in the object's cell block where the variable was
// found last are tried first (instances of one object make their variables in the same order, so
// their blocks agree), and a cell found in the block by the map becomes the latest hint.
inline RValue* HintedOwnCell(QZObjectBase* obj, int32_t id, int32_t* hint)
{
    const CellBlock* block = obj->Block();
    if (!block || obj->slots) return OwnCell(obj, id);
    for (int k = 0; k < 2; ++k) {
        const uint32_t h = static_cast<uint32_t>(hint[k]);
        if (h < CellBlock::kCapacity && block->ids[h] == id) [[likely]]
            return const_cast<RValue*>(&block->cells[h]);
    }
    RValue* cell = OwnCell(obj, id);
    if (cell && block->Holds(cell)) {
        hint[1] = hint[0];
        hint[0] = static_cast<int32_t>(cell - block->cells);
    }
    return cell;
}
// The global object's existing cell of the variable, or null (none, or no global object yet).
inline RValue* GlobalCell(int32_t id)
{
    QZObjectBase* global = g_pGlobalObject;
    return global && global->slotCount != 0 && id >= 0 ? OwnCell(global, id) : nullptr;
}
// A kind that a whole-value access copies as it is: neither an array nor an object (which may be
// a property).
inline bool CopiedAsItIs(const RValue* v)
{
    const uint32_t kind = RValue_GetKind(v);
    return kind != KIND_ARRAY && kind != KIND_OBJECT;
}
}  // namespace variable_detail

// ---- object level ----
bool Variable_GetSlot(QZObjectBase* obj, int32_t id, int32_t arrayIndex, RValue* out, bool create, bool flag);
// The object's own cell of the variable when a whole-value read copies it as it is (what
// Variable_GetSlot does first for such a cell): not a built-in of an instance, and holding neither an
// array nor an object. Null when the read takes the full path.
// `hint` (a per-name pair of positions, see HintedOwnCell) may be null.
inline const RValue* Variable_PlainOwnCell(QZObjectBase* obj, int32_t id, int32_t* hint = nullptr)
{
    if (!obj || id < 0 || (id < g_VariableAccess.builtinSplit && variable_detail::IsInstance(obj) && g_VariableAccess.get)) return nullptr;
    const RValue* cell = hint ? variable_detail::HintedOwnCell(obj, id, hint) : variable_detail::OwnCell(obj, id);
    return cell && variable_detail::CopiedAsItIs(cell) ? cell : nullptr;
}
// Variable_GetSlot(obj, id, arrayIndex, out, false, false), with the object's own cell found
// through `hint` (see HintedOwnCell; null: none).
bool Variable_GetSlotHinted(QZObjectBase* obj, int32_t id, int32_t arrayIndex, RValue* out, int32_t* hint);
bool Variable_SetSlot(QZObjectBase* obj, int32_t id, int32_t arrayIndex, RValue* value);
// The interpreter's short paths. The access routine of a built-in variable of the object: the
// installed getter (setter) when the object is an instance and the id one of the instance
// built-ins, else null (the id is served by the object's own cells). The interpreter calls it
// directly, as Variable_GetSlot and Variable_SetSlot do.
inline BuiltinVariableGetFn Variable_BuiltinGetter(const QZObjectBase* obj, int32_t id)
{
    return obj && id >= 0 && id < g_VariableAccess.builtinSplit && variable_detail::IsInstance(obj) ? g_VariableAccess.get : nullptr;
}
inline BuiltinVariableSetFn Variable_BuiltinSetter(const QZObjectBase* obj, int32_t id)
{
    return obj && id >= 0 && id < g_VariableAccess.builtinSplit && variable_detail::IsInstance(obj) ? g_VariableAccess.set : nullptr;
}
// Whether a write of the value to the object's variable goes ahead (asks the write guard for an
// instance); a refused write is dropped as Variable_SetSlot drops it.
// The guard is asked only while a rollback game runs: outside one it lets every write through.
inline bool Variable_WriteAllowed(QZObjectBase* obj, int32_t id, const RValue* value)
{
    return !g_bRollbackRunning || !g_VariableAccess.writeGuard || !variable_detail::IsInstance(obj) ||
           g_VariableAccess.writeGuard(reinterpret_cast<CInstance*>(obj), id, value);
}
// A whole-value write that Variable_SetSlot would make by a plain assignment: to an existing own
// cell, not an instance built-in, no rollback game running, and neither the old nor the new value
// an array or an object. False (nothing written) when the write takes Variable_SetSlot's path.
inline bool Variable_SetPlainOwn(QZObjectBase* obj, int32_t id, const RValue* value, int32_t* hint = nullptr)
{
    if (!obj || id < 0 || g_bRollbackRunning || !variable_detail::CopiedAsItIs(value)) return false;
    if (id < g_VariableAccess.builtinSplit && variable_detail::IsInstance(obj) && g_VariableAccess.set) return false;
    RValue* cell = hint ? variable_detail::HintedOwnCell(obj, id, hint) : variable_detail::OwnCell(obj, id);
    if (!cell || !variable_detail::CopiedAsItIs(cell)) return false;
    RValue_Assign(cell, value);
    return true;
}

// Stores a value in cell `index` of the object's slot array (array-like objects), growing it.
bool QZObjectBase_PutIndexed(QZObjectBase* obj, int32_t index, const RValue* value);

// ---- globals ----
// The global-variable flag table: one byte per id from 100000 (10000 entries).
void Variable_Global_Init();
bool Variable_Global_IsSet(int32_t id);
void Variable_Global_SetFlag(int32_t id, bool set);
// The table's length, and giving it another (kept flags stay, new ones are 0): the saved globals.
int32_t Variable_Global_FlagCount();
void Variable_Global_ResizeFlags(int32_t count);
bool Variable_Global_GetValue(int32_t id, int32_t arrayIndex, RValue* out, bool create, bool flag);
// The global object's existing cell of the variable when a whole-value read copies it as it is
// (what Variable_Global_GetValue does with such a cell): set, holding neither an array nor an
// object. Null when the read takes the full path.
inline const RValue* Variable_Global_PlainCell(int32_t id)
{
    const RValue* cell = variable_detail::GlobalCell(id);
    return cell && variable_detail::CopiedAsItIs(cell) && RValue_GetKind(cell) != KIND_UNSET ? cell : nullptr;
}
void Variable_Global_SetValue(int32_t id, int32_t arrayIndex, RValue* value);
// Variable_Global_GetValue(id, index, out, false, false) when it copies an element as it is: the
// global's existing cell holds an array with a set element `index` that is neither an array nor an
// object. False, with out untouched, when the read takes the full path.
bool Variable_Global_GetPlainElement(int32_t id, int32_t index, RValue* out);
// Frees the flag table (shutdown).
void Variable_Free();
