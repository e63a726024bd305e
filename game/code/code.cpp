// Variable access, calls and frames of the compiled game code.
#include "game/code/code.h"

#include <utility>

#include "core/array.h"
#include "core/hash_map.h"
#include "core/value_convert.h"
#include "core/variable_names.h"
#include "script/builtin_variables.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/variables.h"
#include "world/instances/instance.h"
#include "world/instances/instance_list.h"
#include "world/instances/instance_table.h"
#include "world/instances/instance_variables.h"
#include "world/instances/object_table.h"
#include "world/rooms/world_state.h"

namespace game {

namespace {

constexpr int32_t kBuiltinVariableLimit = 10000;

bool IsGlobalBuiltin(const QZObjectBase* obj, int32_t id) { return !obj && id >= 0 && id < kBuiltinVariableLimit; }

void ReportUnset(QZObjectBase* obj, int32_t id, int32_t arrayIndex)
{
    const char* target = obj ? Variable_TargetName(obj, obj, -1) : "global";
    Error_Report("Variable %s.%s(%d, %d) not set before reading it.", target, Code_Variable_GetName(obj ? obj : g_pGlobalObject, id),
                 arrayIndex == ARRAY_INDEX_WHOLE ? -1 : arrayIndex, id);
}

// An instance's own cells through the compiled code's hints (CodeLinkVariable::hint): each holds
// for its group of objects either a position in the instance's cell block (below the block's
// capacity) or, from kEntryHint on, the entry of its variable map where the cell was found last
// (instances of one object make their variables in the same order, so their maps agree). A hint
// is only ever a guess: the id found there is compared before the cell is taken.
constexpr int32_t kEntryHint = 32;
static_assert(CellBlock::kCapacity <= kEntryHint);

// The hint of the instance's group of objects.
inline int32_t& ObjectHint(int32_t* hints, const QZObjectBase* obj)
{
    return hints[2 + (reinterpret_cast<const CInstance*>(obj)->objectIndex & (CodeLinkVariable::kObjectHints - 1))];
}

// The cell of the map entry at the hint (from kEntryHint on) when it holds the variable, else null.
inline RValue* CellAtEntry(const HashMap* map, int32_t id, int32_t hint)
{
    const uint32_t e = static_cast<uint32_t>(hint) - kEntryHint;
    if (e < static_cast<uint32_t>(map->capacity) && map->entries[e].key == id && map->entries[e].hash > 0)
        return static_cast<RValue*>(map->entries[e].value);
    return nullptr;
}

// The cell at the hint when it holds the variable, else null. The instance has a variable map and
// no slot array (its own cells are its map's).
inline RValue* CellAtHint(QZObjectBase* obj, int32_t id, int32_t hint)
{
    const size_t h = static_cast<uint32_t>(hint);
    if (h < CellBlock::kCapacity) [[likely]] {
        CellBlock* block = CellBlock::Of(obj->varMap);
        return block->ids[h] == id ? &block->cells[h] : nullptr;
    }
    return CellAtEntry(obj->varMap, id, hint);
}

// The object's own cell by its map (null: none), kept as the hint: an instance's block position,
// else the map entry.
[[gnu::noinline]] RValue* FindAndHint(QZObjectBase* obj, int32_t id, int32_t& hint)
{
    HashMap* map = obj->varMap;
    const HashMap::Entry* e = map->Find(id);
    if (!e) return nullptr;
    RValue* cell = static_cast<RValue*>(e->value);
    const CellBlock* block = obj->Block();
    hint = block && block->Holds(cell) ? static_cast<int32_t>(cell - block->cells) : kEntryHint + static_cast<int32_t>(e - map->entries);
    return cell;
}

// The own cell of an instance variable (not a built-in) through its hint, or null when the
// instance has none or keeps its cells otherwise (a slot array).
inline RValue* HintedCell(QZObjectBase* obj, int32_t id, int32_t* hints)
{
    if (obj->slots || !obj->varMap) return nullptr;
    int32_t& hint = ObjectHint(hints, obj);
    if (RValue* cell = CellAtHint(obj, id, hint)) [[likely]]
        return cell;
    return FindAndHint(obj, id, hint);
}

// The global object's existing cell of the variable (variable_detail::GlobalCell), its map entry
// kept in the global hint.
inline RValue* HintedGlobalCell(int32_t id, int32_t* hints)
{
    QZObjectBase* global = g_pGlobalObject;
    if (!global || global->slotCount == 0 || id < 0) return nullptr;
    if (!hints || global->slots || !global->varMap) return variable_detail::OwnCell(global, id);
    int32_t& hint = hints[2 + CodeLinkVariable::kObjectHints];
    if (RValue* cell = CellAtEntry(global->varMap, id, hint)) [[likely]]
        return cell;
    return FindAndHint(global, id, hint);
}

// Element `index` of the array in the cell when a read copies it as it is (a set element that is
// neither an array nor an object), copied into out (undefined) with what the element read of
// Array_IndexAccess does around the copy. False, out untouched, otherwise.
inline bool CopyPlainElement(const RValue* cell, int32_t index, RValue* out)
{
    if (!cell || RValue_GetKind(cell) != KIND_ARRAY || !cell->arr || index < 0) return false;
    RefDynamicArrayOfRValue* a = cell->arr;
    if (index >= a->length) return false;
    const RValue* element = &a->items[index];
    if (!variable_detail::CopiedAsItIs(element) || RValue_GetKind(element) == KIND_UNSET) return false;
    Array_SetOwnerIfNone(a, g_pCurrentSelf);
    RValue_Copy(out, element);
    g_pLastElementContainer = nullptr;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Variables

bool Var::Read(int32_t arrayIndex, RValue* out) const
{
    out->i64 = 0, out->flags = 0, out->kind = KIND_UNSET;
    if (id() < 0) return false;
    if (IsGlobalBuiltin(obj_, id())) return Variable_BuiltIn_Get(reinterpret_cast<CInstance*>(g_pCurrentSelf), id(), arrayIndex, out);
    if (obj_) return Variable_GetSlotHinted(obj_, id(), arrayIndex, out, hint());
    return Variable_Global_GetValue(id(), arrayIndex, out, false, false);
}

void Var::Write(int32_t arrayIndex, const Value& v) const
{
    if (id() < 0) return;
    RValue* value = const_cast<RValue*>(v.p());
    if (IsGlobalBuiltin(obj_, id())) {
        Variable_BuiltIn_Set(reinterpret_cast<CInstance*>(g_pCurrentSelf), id(), arrayIndex, value);
    } else if (Variable_BuiltinSetter(obj_, id())) {
        // An instance built-in: what Variable_SetSlot does for it, with the row's setter called straight.
        if (Variable_WriteAllowed(obj_, id(), value))
            Variable_InstanceBuiltinSet(reinterpret_cast<CInstance*>(obj_), id(), arrayIndex, value);
    } else if (obj_) {
        Variable_SetSlot(obj_, id(), arrayIndex, value);
    } else {
        Variable_Global_SetValue(id(), arrayIndex, value);
    }
}

// Kinds whose whole read copies the cell's 16 bytes and nothing more: bit (kind & 31) set. Not
// strings (a copy takes a reference), arrays and objects (CopyHeldReference), nor unset (31, Slow).
constexpr uint32_t kPlainCopyKinds = ~((1u << KIND_STRING) | (1u << KIND_ARRAY) | (1u << KIND_OBJECT) | (1u << (KIND_UNSET & 31)));

const CodeLinkVariable Var::kNoVariable{"", -1};

namespace {

// A real read from a float field, written whole into out.
inline void SetReal(RValue* out, double x)
{
    out->real = x, out->flags = 0, out->kind = KIND_REAL;
}

// The own cell of an instance variable at the hint of its group of objects (HintedCell without
// the look-up when the hint misses), or null. No call: the fast paths take it with no frame.
inline RValue* CellAtObjectHint(QZObjectBase* obj, int32_t id, int32_t* hints)
{
    if (obj->slots || !obj->varMap) return nullptr;
    return CellAtHint(obj, id, ObjectHint(hints, obj));
}

// The global object's cell of a variable at its hinted map entry (HintedGlobalCell without the
// look-up when the hint misses), or null. No call, as CellAtObjectHint.
inline RValue* GlobalCellAtHint(int32_t id, int32_t* hints)
{
    QZObjectBase* global = g_pGlobalObject;
    if (!global || global->slotCount == 0 || global->slots || !global->varMap) return nullptr;
    return CellAtEntry(global->varMap, id, hints[2 + CodeLinkVariable::kObjectHints]);
}

}  // namespace

// The reads that most of the game's accesses are, done here with no further call: a plain own
// cell of an instance at its hint, an instance built-in whose row reads a float field or an edge
// of a current bounding box (as its getter reads it), and a plain cell of the global object at
// its hinted map entry (what Slow copies first for a global). The rest goes to GetRest. Kept out
// of line: every variable access of the game's code calls it, and in line it would make that code
// half as large again. No value of its own lives here (nothing to release when a call unwinds), so
// it keeps to registers and hands the rest on with a jump.
void Var::Get(RValue* out, QZObjectBase* obj, const CodeLinkVariable* link)
{
    const int32_t id = link->id;
    if (obj && variable_detail::IsInstance(obj)) [[likely]] {
        if (id >= g_VariableAccess.builtinSplit) {
            if (const RValue* cell = CellAtObjectHint(obj, id, link->hint)) [[likely]] {
                if ((kPlainCopyKinds >> (cell->kind & 31)) & 1) [[likely]] {
                    *out = *cell;
                    return;
                }
                return GetOwnRest(out, obj, link, cell);
            }
        } else if (id >= 0) {
            if (const BuiltinVariable* rows = g_VariableAccess.rows) [[likely]] {
                const CInstance* inst = reinterpret_cast<const CInstance*>(obj);
                if (float CInstance::*const field = rows[id].floatField) return SetReal(out, inst->*field);
                // A box edge of a current box; a stale one goes to the getter, which brings it up to date.
                if (float CInstance::*const edge = rows[id].boxField; edge && inst->BoundingBoxCurrent()) return SetReal(out, inst->*edge);
                return GetBuiltin(out, obj, link);
            }
        }
    } else if (!obj && id >= kBuiltinVariableLimit) {
        if (const RValue* cell = GlobalCellAtHint(id, link->hint); cell && ((kPlainCopyKinds >> (cell->kind & 31)) & 1)) {
            *out = *cell;
            return;
        }
    }
    GetRest(out, obj, link);
}

// An instance built-in read whole: its row's getter called straight, as Fetch calls it, into the
// caller's value.
[[gnu::noinline]] void Var::GetBuiltin(RValue* out, QZObjectBase* obj, const CodeLinkVariable* link)
{
    out->i64 = 0, out->flags = 0, out->kind = KIND_UNSET;
    if (const BuiltinVariableGetter getter = g_VariableAccess.rows[link->id].getter) getter(reinterpret_cast<CInstance*>(obj), ARRAY_INDEX_WHOLE, out);
    if (RValue_GetKind(out) == KIND_UNSET) [[unlikely]]
        Var(obj, *link).ReportUnsetRead(out);
}

// The rest of a whole read: an own cell of an instance found through its hint, then Slow: globals
// and the full path. Each path fills all of out before a call that could throw.
[[gnu::noinline]] void Var::GetRest(RValue* out, QZObjectBase* obj, const CodeLinkVariable* link)
{
    const int32_t id = link->id;
    if (obj && id >= g_VariableAccess.builtinSplit && variable_detail::IsInstance(obj)) {
        if (const RValue* cell = HintedCell(obj, id, link->hint)) [[likely]] {
            if ((kPlainCopyKinds >> (cell->kind & 31)) & 1) {
                *out = *cell;
                return;
            }
            return GetOwnRest(out, obj, link, cell);
        }
    }
    out->i64 = 0, out->flags = 0, out->kind = KIND_UNDEFINED;
    Var(obj, *link).Slow(out);
}

// An instance's own cell that a whole read does not copy as it is: a string copied (a reference
// taken), an array or an object by CopyHeldReference, the rest (unset, a property) by Slow.
[[gnu::noinline]] void Var::GetOwnRest(RValue* out, QZObjectBase* obj, const CodeLinkVariable* link, const RValue* cell)
{
    out->i64 = 0, out->flags = 0, out->kind = KIND_UNDEFINED;
    if (RValue_GetKind(cell) == KIND_STRING) {
        RValue_Copy(out, cell);
        return;
    }
    if (CopyHeldReference(cell, out)) return;
    Var(obj, *link).Slow(out);
}

// An own cell that holds an array or an object other than a property, read whole: what the
// runtime's whole read (Array_IndexAccess) does with it, the array given the current self as its
// owner when it has none. A method value (what the game's code invokes) is the common case. False,
// out untouched, for a property, which goes the full way to its getter.
[[gnu::noinline]] bool Var::CopyHeldReference(const RValue* cell, RValue* out)
{
    const uint32_t kind = RValue_GetKind(cell);
    if (kind == KIND_ARRAY) {
        if (cell->arr) Array_SetOwnerIfNone(cell->arr, g_pCurrentSelf);
    } else if (kind != KIND_OBJECT || Object_IsProperty(cell->obj)) {
        return false;
    }
    RValue_Copy(out, cell);
    return true;
}

// A whole read of a global, or by the full rule: an own cell that a whole read copies as it is is
// copied (the script layer's rule), the rest goes to Fetch, which reports an unset cell.
[[gnu::noinline]] void Var::Slow(RValue* out) const
{
    // A plain global cell, as Fetch reads it, through the variable's hint.
    if (!obj_ && id() >= kBuiltinVariableLimit) {
        if (const RValue* cell = HintedGlobalCell(id(), hint()); cell && variable_detail::CopiedAsItIs(cell) && RValue_GetKind(cell) != KIND_UNSET) {
            RValue_Copy(out, cell);
            return;
        }
    }
    if (const RValue* cell = Variable_PlainOwnCell(obj_, id(), hint()); cell && RValue_GetKind(cell) != KIND_UNSET) {
        RValue_Copy(out, cell);
        return;
    }
    Fetch(out);
}

// The rest of a whole read: an instance built-in through its getter and a plain global cell with
// no further call (each what the runtime's path does first for it), else the runtime's path.
[[gnu::noinline]] void Var::Fetch(RValue* out) const
{
    if (Variable_BuiltinGetter(obj_, id())) {
        Variable_InstanceBuiltinGet(reinterpret_cast<CInstance*>(obj_), id(), ARRAY_INDEX_WHOLE, out);
    } else if (const RValue* cell = !obj_ && id() >= kBuiltinVariableLimit ? Variable_Global_PlainCell(id()) : nullptr) {
        RValue_Copy(out, cell);
        return;
    } else {
        Read(ARRAY_INDEX_WHOLE, out);
    }
    if (RValue_GetKind(out) == KIND_UNSET) ReportUnsetRead(out);
}

// A whole read that found no value: reported, and undefined.
[[gnu::noinline]] void Var::ReportUnsetRead(RValue* out) const
{
    if (id() >= 0) ReportUnset(obj_, id(), ARRAY_INDEX_WHOLE);
    out->i64 = 0, out->flags = 0, out->kind = KIND_UNDEFINED;
}

bool Var::is(const Text& t) const
{
    if (obj_ && variable_detail::IsInstance(obj_) && id() >= g_VariableAccess.builtinSplit) {
        if (const RValue* cell = CellAtObjectHint(obj_, id(), hint()); cell && cell->kind == KIND_STRING) return SameTextAsConstant(cell, &t.raw());
    }
    return get() == t;
}

bool Var::exists() const
{
    RValue out;
    Read(ARRAY_INDEX_WHOLE, &out);
    const bool set = RValue_GetKind(&out) != KIND_UNSET;
    RValue_Destroy(&out);
    return set;
}

// An own cell of an instance (through the hint) or of a struct that holds a value is taken as the
// whole read takes it (Read, by Variable_GetSlotHinted); the rest goes that way.
bool Var::tryGet(Value& out) const
{
    Value v;
    if (QZObjectBase* const obj = obj_; obj && id() >= 0) {
        const bool instance = variable_detail::IsInstance(obj);
        if (!instance || id() >= g_VariableAccess.builtinSplit) {
            const RValue* cell = instance && hint() ? HintedCell(obj, id(), hint()) : nullptr;
            if (!cell && !instance) {
                cell = variable_detail::OwnCell(obj, id());
                if (!cell) {
                    // A member that neither the struct nor its prototypes hold, with no bytecode
                    // running (whose method object the read would also look in): nothing to read.
                    bool elsewhere = g_pRunningBytecode != nullptr;
                    for (const QZObjectBase* link = obj->prototype; link && !elsewhere; link = link->prototype)
                        elsewhere = variable_detail::OwnCell(const_cast<QZObjectBase*>(link), id()) != nullptr;
                    if (!elsewhere) return false;
                }
            }
            if (cell && RValue_GetKind(cell) != KIND_UNSET &&
                (variable_detail::CopiedAsItIs(cell) ? (RValue_Copy(v.p(), cell), true) : CopyHeldReference(cell, v.p()))) {
                out = std::move(v);
                return true;
            }
        }
    }
    Read(ARRAY_INDEX_WHOLE, v.p());
    if (RValue_GetKind(v.p()) == KIND_UNSET) return false;
    out = std::move(v);
    return true;
}

// The common write with no further call and no frame: a value of a kind that holds no reference
// into a plain own cell of an instance at its hint that holds none either
// (what RValue_Assign does with such a pair), no rollback game running. The rest goes to SetRest.
void Var::Set(QZObjectBase* obj, const CodeLinkVariable* link, const Value& v)
{
    const int32_t id = link->id;
    if (obj && variable_detail::IsInstance(obj) && id >= g_VariableAccess.builtinSplit && !g_bRollbackRunning) [[likely]] {
        if (RValue* cell = CellAtObjectHint(obj, id, link->hint)) [[likely]] {
            if (!RValue_NeedsRelease(cell) && !RValue_NeedsRelease(v.p())) [[likely]] {
                *cell = *v.p();
                return;
            }
        }
    }
    SetRest(obj, link, v);
}

// A real added to a real in a plain own cell of an instance at its hint, no rollback game
// running: the sum written in place, as get() + v written back leaves it (the cell's flags with
// it). A real added to an instance built-in that reads a float field (x += 1) goes to AddToField.
// The rest: get() + v (or -), then the write.
void Var::Add(QZObjectBase* obj, const CodeLinkVariable* link, const Value& v, bool subtract)
{
    const int32_t id = link->id;
    if (obj && variable_detail::IsInstance(obj) && v.IsReal()) [[likely]] {
        if (id >= g_VariableAccess.builtinSplit) {
            if (RValue* cell = g_bRollbackRunning ? nullptr : CellAtObjectHint(obj, id, link->hint); cell && cell->kind == KIND_REAL) [[likely]] {
                if (subtract) cell->real -= v.raw().real;
                else cell->real += v.raw().real;
                return;
            }
        } else if (id >= 0 && g_VariableAccess.rows && g_VariableAccess.rows[id].floatField) {
            AddToField(obj, id, v.raw().real, subtract);
            return;
        }
    }
    AddRest(obj, link, v, subtract);
}

// The sum made in a real cell is copied out as it lies, as Get copies a real; the rest goes to
// AddGetRest.
void Var::AddGet(RValue* out, QZObjectBase* obj, const CodeLinkVariable* link, const Value& v, bool subtract)
{
    const int32_t id = link->id;
    if (obj && variable_detail::IsInstance(obj) && v.IsReal() && id >= g_VariableAccess.builtinSplit && !g_bRollbackRunning) [[likely]] {
        if (RValue* cell = CellAtObjectHint(obj, id, link->hint); cell && cell->kind == KIND_REAL) [[likely]] {
            if (subtract) cell->real -= v.raw().real;
            else cell->real += v.raw().real;
            *out = *cell;
            return;
        }
    }
    AddGetRest(out, obj, link, v, subtract);
}

// Add and then Get, with out undefined in between in case either throws.
[[gnu::noinline]] void Var::AddGetRest(RValue* out, QZObjectBase* obj, const CodeLinkVariable* link, const Value& v, bool subtract)
{
    out->i64 = 0, out->flags = 0, out->kind = KIND_UNDEFINED;
    Add(obj, link, v, subtract);
    Get(out, obj, link);
}

// The field's real and v summed, then what Set does with the sum (the row's setter). The sum is a
// plain real, which holds nothing to release afterwards.
[[gnu::noinline]] void Var::AddToField(QZObjectBase* obj, int32_t id, double v, bool subtract)
{
    const double now = reinterpret_cast<const CInstance*>(obj)->*g_VariableAccess.rows[id].floatField;
    RValue sum;
    SetReal(&sum, subtract ? now - v : now + v);
    if (Variable_WriteAllowed(obj, id, &sum)) Variable_InstanceBuiltinSet(reinterpret_cast<CInstance*>(obj), id, ARRAY_INDEX_WHOLE, &sum);
}

[[gnu::noinline]] void Var::AddRest(QZObjectBase* obj, const CodeLinkVariable* link, const Value& v, bool subtract)
{
    const Var var(obj, *link);
    Set(obj, link, subtract ? var.get() - v : var.get() + v);
}

// The rest of a write: a plain own cell of an instance found through its hint is written with no
// further call (what Variable_SetPlainOwn does with it), and an instance built-in goes to its
// row's setter; the rest goes to SetSlow.
[[gnu::noinline]] void Var::SetRest(QZObjectBase* obj, const CodeLinkVariable* link, const Value& v)
{
    const int32_t id = link->id;
    if (obj && variable_detail::IsInstance(obj)) [[likely]] {
        if (id >= g_VariableAccess.builtinSplit) {
            if (!g_bRollbackRunning && variable_detail::CopiedAsItIs(v.p())) [[likely]] {
                if (RValue* cell = HintedCell(obj, id, link->hint); cell && variable_detail::CopiedAsItIs(cell)) [[likely]] {
                    RValue_Assign(cell, v.p());
                    return;
                }
            }
        } else if (id >= 0 && g_VariableAccess.rows) {
            // An instance built-in: what Write does for it.
            RValue* value = const_cast<RValue*>(v.p());
            if (Variable_WriteAllowed(obj, id, value)) Variable_InstanceBuiltinSet(reinterpret_cast<CInstance*>(obj), id, ARRAY_INDEX_WHOLE, value);
            return;
        }
    }
    Var(obj, *link).SetSlow(v);
}

[[gnu::noinline]] void Var::SetSlow(const Value& v) const
{
    if (!Variable_SetPlainOwn(obj_, id(), v.p(), hint())) Write(ARRAY_INDEX_WHOLE, v);
}

// A plain element (a kind a copy takes as it is) of an instance's own array at its hint or of a global array at its hinted map entry, read with no further call and
// no frame (what CopyPlainElement does with it); the rest goes to GetElementRest.
void Var::GetElement(RValue* out, QZObjectBase* obj, const CodeLinkVariable* link, int32_t index)
{
    const int32_t id = link->id;
    const RValue* cell = nullptr;
    if (obj) {
        if (variable_detail::IsInstance(obj) && id >= g_VariableAccess.builtinSplit) cell = CellAtObjectHint(obj, id, link->hint);
    } else if (id >= kBuiltinVariableLimit) {
        cell = GlobalCellAtHint(id, link->hint);
    } else if (const BuiltinVariable* rows = g_VariableAccess.rows;
               rows && id >= g_VariableAccess.builtinSplit && id < BUILTIN_VARIABLE_MAX && rows[id].getter) {
        return GetBuiltinElement(out, id, index);
    }
    if (cell && RValue_GetKind(cell) == KIND_ARRAY && cell->arr && index >= 0) [[likely]] {
        RefDynamicArrayOfRValue* a = cell->arr;
        if (index < a->length) {
            const RValue* element = &a->items[index];
            if ((kPlainCopyKinds >> (element->kind & 31)) & 1) [[likely]] {
                Array_SetOwnerIfNone(a, g_pCurrentSelf);
                g_pLastElementContainer = nullptr;
                *out = *element;
                return;
            }
        }
    }
    GetElementRest(out, obj, link, index);
}

[[gnu::noinline]] void Var::GetElementRest(RValue* out, QZObjectBase* obj, const CodeLinkVariable* link, int32_t index)
{
    out->i64 = 0, out->flags = 0, out->kind = KIND_UNDEFINED;
    const int32_t id = link->id;
    // A plain element of an instance's own array or of a global one, through the variable's hint.
    if (obj) {
        if (id >= g_VariableAccess.builtinSplit && variable_detail::IsInstance(obj) && CopyPlainElement(HintedCell(obj, id, link->hint), index, out))
            return;
    } else if (id >= kBuiltinVariableLimit) {
        if (CopyPlainElement(HintedGlobalCell(id, link->hint), index, out)) return;
    }
    Var(obj, *link).Read(index, out);
    if (RValue_GetKind(out) == KIND_UNSET) ReportUnsetElement(obj, id, index, out);
}

// A global built-in's element (view_camera[0]): what Read does for it (Variable_BuiltIn_Get), the
// row's getter called straight. Rows past the table's last have no getter: GetElement sends only
// ids below BUILTIN_VARIABLE_MAX whose row has one.
[[gnu::noinline]] void Var::GetBuiltinElement(RValue* out, int32_t id, int32_t index)
{
    out->i64 = 0, out->flags = 0, out->kind = KIND_UNSET;
    g_VariableAccess.rows[id].getter(reinterpret_cast<CInstance*>(g_pCurrentSelf), index, out);
    if (RValue_GetKind(out) == KIND_UNSET) [[unlikely]]
        ReportUnsetElement(nullptr, id, index, out);
}

// The index error the read flagged, else the unset variable, is reported.
[[gnu::noinline]] void Var::ReportUnsetElement(QZObjectBase* obj, int32_t id, int32_t index, RValue* out)
{
    if (g_ArrayIndexError.flag) {
        Array_ReportIndexError(-1, id, index);
        Array_ClearIndexError();
    } else if (id >= 0) {
        ReportUnset(obj, id, index);
    }
    out->i64 = 0, out->flags = 0, out->kind = KIND_UNDEFINED;
}

Elem& Elem::operator=(const Value& v)
{
    var_.Write(index_, v);
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Code

// With real offsets the two writes come to one: each sets the place through its built-in's
// setter, the sum of the place and the offset as the float the place holds, and the second finds
// the first's x. Anything else makes the two writes.
void Code::moveBy(const Value& dx, const Value& dy) const
{
    CInstance* inst = self;
    if (inst && variable_detail::IsInstance(reinterpret_cast<const QZObjectBase*>(inst)) && dx.BothReal(dy) && !g_bRollbackRunning &&
        g_VariableAccess.rows) [[likely]] {
        inst->SetPosition(static_cast<float>(static_cast<double>(inst->x) + dx.raw().real),
                          static_cast<float>(static_cast<double>(inst->y) + dy.raw().real));
        return;
    }
    (*this)[v_x] += dx;
    (*this)[v_y] += dy;
}

Code::Target Code::at(const Value& target) const
{
    if (target.isObject()) return Target(target.object());
    // An instance reference (what instance_create_depth and the collision functions give).
    if (target.kind() == KIND_REF) return Target(reinterpret_cast<QZObjectBase*>(Instance_FindByObjectOrId(target.i())));
    // A member of undefined is read through the runtime's integer conversion, which reports it.
    if (target.isUndefined()) {
        target.i();
        return Target(nullptr);
    }
    if (!target.isNumber()) {
        Error_Report("Unable to find instance for a target of kind %s", RValue_KindName(target.p()));
        return Target(nullptr);
    }
    const int32_t n = target.i();
    if (n == -1) return Target(reinterpret_cast<QZObjectBase*>(self));
    if (n == -2) return Target(reinterpret_cast<QZObjectBase*>(other));
    if (n == -5) return Target(g_pGlobalObject);
    return Target(reinterpret_cast<QZObjectBase*>(Instance_FindByObjectOrId(n)));
}

Value Code::CallBuiltin(const CodeLinkFunction& fn, int argc, Value* args) const
{
    static_assert(sizeof(Value) == sizeof(RValue));
    // The result is written where the caller receives it: copying it out of a record the built-in
    // has just written field by field would wait for those writes. What Code_Function_Call does
    // for a row that exists, on a result that starts undefined; an index that names no row goes
    // there for its report.
    Value result;
    const BuiltinFunction* row = Code_Function_Row(fn.index);
    if (row && row->routine) [[likely]] {
        CurrentBuiltinScope scope(row->name);
        row->routine(*result.p(), self, other, argc, reinterpret_cast<RValue*>(args));
    } else {
        Code_Function_Call(fn.index, *result.p(), self, other, argc, reinterpret_cast<RValue*>(args));
    }
    return result;
}

// A script exception that leaves the callee releases the result with its Value.
Value Code::CallScript(ScriptFunction fn, int argc, RValue** args) const
{
    Value result;
    fn(self, other, *result.p(), argc, args);
    return result;
}

Value Code::CallMethod(const Value& callee, int argc, RValue** args) const
{
    Value result;
    Method_Call(self, other, *result.p(), argc, callee.raw(), args);
    return result;
}

Value Code::method(ScriptFunction fn) const
{
    Value v;
    Method_Create(v.p(), fn, self);
    return v;
}

Value Code::Constructor(ScriptFunction fn)
{
    Value v;
    Method_FromFunction(*v.p(), fn, nullptr);
    v.object()->flags |= OBJFLAG_CONSTRUCTOR;
    return v;
}

// What the iterator's start makes of a plain number (script/with.cpp, BeginNumber) and what the
// world's targets give for it (world/instances/with_targets.cpp) where that is at most one
// instance: noone, global and the other specifiers that name nobody visit none; an instance id its
// instance when it is active; an object its one instance when it is active, as long as no
// instance is changing object or waiting for activation (those lists add to an object's). The
// iterator's list, walked once, is then not needed.
bool Code::SoleWithTarget(const Value& target, CInstance*& sole)
{
    if (!target.IsReal()) return false;
    const int32_t n = Real_TruncInt32(target.raw().real);
    sole = nullptr;
    if (n == -4 || n == -5 || n == -7) return true;
    if (n < 0) return false;
    if (n >= INSTANCE_ID_FIRST) {
        CInstance* inst = Instance_FindById(n);
        if (inst && inst->IsActive()) sole = inst;
        return true;
    }
    const InstanceTableState& table = g_World.instanceTable;
    if (table.objectChange.Count() != 0 || table.activation.Count() != 0) return false;
    const CObject* object = Object_FindByIndexInPlace(n);
    if (!object) return true;
    const InstanceList& list = object->descendant_instances;
    const int count = list.Count();
    if (count > 1) return false;
    if (count == 1) {
        CInstance* inst = list.At(0);
        if (inst->IsActive()) sole = inst;
    }
    return true;
}

Code::WithScope::WithScope(const Code& code, const Value& target) : self(code.self), other(code.other)
{
    count = WithIterator_Begin(&it, &self, &other, target.p());
}

// ---------------------------------------------------------------------------------------------
// Frames

Script::Script(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args, const char* name)
    : Code(self, other), frame_(self, name), result_(result), argc_(argc), args_(args)
{
    RValue_Destroy(&result_);
    result_.i64 = 0, result_.flags = 0, result_.kind = KIND_UNDEFINED;
}

RValue& Script::ret(const Value& v)
{
    RValue_Assign(&result_, v.p());
    return result_;
}

}  // namespace game
