// The object model's properties: the default define and delete hooks, the element hooks of
// "Arguments" and "Array" objects, and get, has, can-put and put through the prototype chain.
#include <cstring>

#include "core/gc.h"
#include "core/ref_string.h"
#include "core/value_format.h"
#include "core/variable_names.h"
#include "script/error.h"
#include "script/object_model.h"
#include "script/value_holder.h"
#include "script/variables.h"

namespace {

// Element names past this are kept as ordinary member names rather than growing a backing object
// to billions of cells.
constexpr int64_t kMaxElementIndex = (1 << 24) - 1;

// The empty name passes, because the loop meets no character to refuse. "12" passes too, while
// "-1" and "1.5" fail on their first non-digit and are treated as ordinary member names.
bool IsAllDigit(const char* name)
{
    for (const char* p = name; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// The number of an all-digit name (the empty name reads as 0); -1 past kMaxElementIndex.
int64_t ElementIndex(const char* name)
{
    int64_t n = 0;
    for (const char* p = name; *p; ++p) {
        n = n * 10 + (*p - '0');
        // The limit is tested after each digit, so n is at most 16777215 before the next
        // multiplication and a name of any length cannot overflow it. "16777215" is the last name
        // that gives an index; "16777216" gives -1.
        if (n > kMaxElementIndex) return -1;
    }
    return n;
}

// Classes are told apart by the text of the name, not by its pointer. An object without a class
// name matches nothing.
bool HasClass(const QZObjectBase* obj, const char* name) { return obj->className && std::strcmp(obj->className, name) == 0; }
bool IsArrayLike(const QZObjectBase* obj) { return HasClass(obj, "Array") || HasClass(obj, "Arguments"); }

// A member that holds undefined counts as missing here, just like an unset one. Define, can-put
// and put use this test; JS_HasProperty looks for unset alone, so there an undefined member still
// exists.
bool IsMissing(const RValue* v)
{
    const uint32_t kind = RValue_GetKind(v);
    return kind == KIND_UNDEFINED || kind == KIND_UNSET;
}

// Overwrites without releasing anything, so v must be raw storage, a borrowed copy, or a cell
// whose value was already destroyed.
void SetUnset(RValue* v)
{
    v->i64 = 0;
    v->flags = 0;
    v->kind = KIND_UNSET;
}

void SetBool(RValue* out, bool b)
{
    RValue_FromBool(out, b);
    out->flags = 0;
}

// The backing cell of an element, or null outside the backing object's cells.
RValue* BackingCell(QZObjectBase* obj, int64_t index)
{
    QZObjectBase* backing = Object_Backing(obj);
    // The -1 that ElementIndex gives for a name past the limit is caught by the index test, so
    // callers can pass its result on unchecked.
    if (!backing || !backing->slots || index < 0 || index >= backing->slotCount) return nullptr;
    return &backing->slots[index];
}

// An object without a hook of its own uses the nearest one up its chain. Null therefore means that
// no prototype above obj has a hook either.
GetOwnPropertyHook GetOwnHookOf(QZObjectBase* obj)
{
    for (QZObjectBase* o = obj; o; o = o->prototype)
        if (o->getOwnPropertyHook) return o->getOwnPropertyHook;
    return nullptr;
}

// Unlike the get-own search this never gives null: a chain without a define hook falls back to the
// default one, so Define can call the result directly.
DefineOwnPropertyHook DefineHookOf(QZObjectBase* obj)
{
    for (QZObjectBase* o = obj; o; o = o->prototype)
        if (o->defineOwnPropertyHook) return o->defineOwnPropertyHook;
    return Object_DefineOwnProperty;
}

// The flags argument replaces the flags that came with the value, and the change is made on a
// local copy, so the caller's value keeps its own.
int Define(QZObjectBase* obj, const char* name, const RValue* value, uint32_t flags, bool strict)
{
    RValue desc = *value;  // borrowed: the hook copies it
    desc.flags = flags;
    return DefineHookOf(obj)(obj, name, &desc, strict);
}

// Stores a counted copy of desc (value and flags) in a cell; the copy is made before the old value
// goes, since desc may be held only by the cell.
void StoreCell(RValue* cell, const RValue* desc, uint32_t flags)
{
    RValue copy;
    RValue_Copy(&copy, desc);
    RValue_Destroy(cell);
    *cell = copy;
    // The bytewise assignment above also brought the copy's flags along, so the wanted ones are
    // set last.
    cell->flags = flags;
}

// The name looked up on obj's own hook, then on its prototype chain.
void Lookup(QZObjectBase* obj, RValue* out, const char* name)
{
    Object_GetOwnPropertyInherited(obj, out, name);
    if (RValue_GetKind(out) == KIND_UNSET && obj->prototype) JS_GetProperty(obj->prototype, out, name);
}

bool AccessorHasFunction(const RValue* accessor, int cellIndex)
{
    // An accessor object keeps its getter in cell 0 and its setter in cell 1; a cell that is
    // absent, unset or undefined means that there is no such function.
    const RValue* cell = accessor->obj->FindOwnVarRef(cellIndex);
    return cell && !IsMissing(cell);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Default hooks

int Object_DefineOwnProperty(QZObjectBase* obj, const char* name, RValue* desc, bool strict)
{
    // The hook's results are 1 for a definition that holds, 0 for a refused one, and 2 for one
    // refused in strict mode.
    const int refused = strict ? 2 : 0;
    GCContextScope context(obj);
    RValue current;
    Object_GetOwnPropertyInherited(obj, &current, name);
    if (IsMissing(&current)) {
        if (!(obj->flags & OBJFLAG_EXTENSIBLE)) return refused;
        StoreCell(obj->GetOrAddVarRef(Code_Variable_FindOrAdd(obj, name)), desc, desc->flags);
        return 1;
    }
    // An unset descriptor asks for nothing, and one that matches in both value and flags changes
    // nothing, so both succeed before the permission checks below.
    if (RValue_GetKind(desc) == KIND_UNSET || (JS_SameValue(&current, desc) && current.flags == desc->flags)) return 1;

    const uint32_t was = current.flags;
    uint32_t flags = desc->flags;
    // A member that is not configurable can't be made configurable again. The enumerable test
    // fires when the new flags set the bit and the old ones lack it.
    if (!(was & RVALUE_FLAG_CONFIGURABLE)) {
        if (flags & RVALUE_FLAG_CONFIGURABLE) return refused;
        if ((flags & RVALUE_FLAG_ENUMERABLE) && ((flags ^ was) & RVALUE_FLAG_ENUMERABLE)) return refused;
    }
    const bool wasAccessor = Accessor_Is(&current);
    const bool isAccessor = Accessor_Is(desc);
    if (wasAccessor != isAccessor) {
        if (!(was & RVALUE_FLAG_CONFIGURABLE)) return refused;
        // When a member changes between data and accessor, the two lowest flag bits survive only
        // where the old flags had them, and higher bits come from the descriptor. Old flags 6 and
        // new flags 7 give 7 & ~1 = 6.
        flags &= was | ~3u;
    } else if (wasAccessor) {
        Error_Report("these are both accessors i guess??");
    } else if (!(was & (RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE))) {
        // A data member that is neither configurable nor writable accepts only a descriptor that
        // repeats its value and doesn't ask for the writable flag.
        if ((flags & RVALUE_FLAG_WRITABLE) || !JS_SameValue(&current, desc)) return refused;
    }
    const int32_t id = Code_Variable_FindMember(name);
    // A negative id means the name isn't in the member name table yet, so the member is added by
    // name; otherwise the cell is reached through the id.
    if (id < 0) {
        obj->AddRValue(name, desc, flags);
    } else {
        StoreCell(obj->GetOrAddVarRef(id), desc, flags);
    }
    return 1;
}

void Object_DeleteProperty(QZObjectBase* obj, RValue* out, const char* name, bool strict)
{
    if (IsAllDigit(name) && IsArrayLike(obj)) {
        RValue* cell = BackingCell(obj, ElementIndex(name));
        if (cell) {
            // Deleting an element leaves undefined in its cell and keeps the backing object's
            // size, so later elements keep their indices. The result is false only when the index
            // has no cell.
            RValue_Destroy(cell);
            RValue_InitUndefined(cell);
        }
        SetBool(out, cell != nullptr);
        return;
    }
    const int32_t id = Code_Variable_FindMember(name);
    RValue* cell = id < 0 ? nullptr : obj->FindOwnVarRef(id);
    // Deleting a member that isn't there succeeds, as in ECMAScript.
    if (!cell || RValue_GetKind(cell) == KIND_UNSET) {
        SetBool(out, true);
        return;
    }
    if (!(cell->flags & RVALUE_FLAG_CONFIGURABLE)) {
        SetBool(out, false);
        if (strict) Error_Report("Trying to delete a non-configurable variable in a strict mode script.");
        return;
    }
    RValue_Destroy(cell);
    // The cell stays in the member table and is only marked unset, which the lookups in this file
    // read as absent.
    SetUnset(cell);
    SetBool(out, true);
}

void Arguments_GetOwnProperty(QZObjectBase* obj, RValue* out, const char* name)
{
    if (IsAllDigit(name)) {
        if (const RValue* cell = BackingCell(obj, ElementIndex(name))) {
            *out = *cell;
            return;
        }
    }
    // Reached by names such as "length" and by digit names that have no backing cell.
    Object_GetOwnProperty(obj, out, name);
}

void Arguments_Put(QZObjectBase* obj, const RValue* value, const char* name)
{
    if (IsAllDigit(name)) {
        // Elements past the backing object's cells are not stored: the arguments of a call are fixed.
        if (RValue* cell = BackingCell(obj, ElementIndex(name))) {
            // The cell belongs to the backing object, so that object, not obj, is the collector
            // context for the store.
            GCContextScope context(Object_Backing(obj));
            StoreCell(cell, value, value->flags);
        }
        return;
    }
    Define(obj, name, value, value->flags, false);
}

void Array_PutByName(QZObjectBase* obj, const RValue* value, const char* name)
{
    // -1 stands both for a name that isn't a number and for one past the limit; either ends up as
    // an ordinary member through Define. The limit also makes the narrowing to int32 below
    // lossless.
    const int64_t index = IsAllDigit(name) ? ElementIndex(name) : -1;
    QZObjectBase* backing = Object_Backing(obj);
    if (index >= 0 && backing) {
        QZObjectBase_PutIndexed(backing, static_cast<int32_t>(index), value);
        return;
    }
    Define(obj, name, value, value->flags, false);
}

// ---------------------------------------------------------------------------------------------
// Generic operations

void Object_GetOwnPropertyInherited(QZObjectBase* obj, RValue* out, const char* name)
{
    // Set before the hook search, so that out is defined even when the chain has no hook.
    SetUnset(out);
    if (GetOwnPropertyHook hook = GetOwnHookOf(obj)) hook(obj, out, name);
}

void JS_GetProperty(QZObjectBase* obj, RValue* out, const char* name)
{
    SetUnset(out);
    for (QZObjectBase* o = obj; o; o = o->prototype) {
        GetOwnPropertyHook hook = GetOwnHookOf(o);
        // The search for a hook already looked at every prototype above o, so going further up
        // could not find one.
        if (!hook) break;
        // The hook may come from further up the chain, but it runs on o, so each object is asked
        // for its own members.
        hook(o, out, name);
        if (RValue_GetKind(out) != KIND_UNSET) return;
    }
    SetUnset(out);
}

int JS_GetValue(QZObjectBase* obj, RValue* out, const char* name)
{
    RValue found;
    JS_GetProperty(obj, &found, name);
    if (Accessor_Is(&found)) {
        RValue_InitUndefined(out);
        if (!AccessorHasFunction(&found, 0)) return OBJ_DONE;
        // The getter runs with the object the read started on as self, even when the accessor was
        // found on a prototype. Its status is passed on, so a script exception reaches the caller.
        return Accessor_CallGetter(obj, out, &found);
    }
    // The lookup gave a borrowed copy; this makes the counted one that the caller owns. A name
    // that was not found comes out as unset.
    RValue_Copy(out, &found);
    return OBJ_DONE;
}

bool JS_HasProperty(QZObjectBase* obj, const char* name)
{
    RValue found;
    Lookup(obj, &found, name);
    return RValue_GetKind(&found) != KIND_UNSET;
}

// The object's own member decides first, then an inherited data member, and only then whether obj
// is extensible. A read-only member on a prototype therefore blocks a put on the object below it.
bool JS_CanPut(QZObjectBase* obj, const char* name)
{
    RValue own;
    Object_GetOwnPropertyInherited(obj, &own, name);
    if (IsMissing(&own)) {
        if (obj->prototype) {
            RValue inherited;
            Lookup(obj->prototype, &inherited, name);
            if (!IsMissing(&inherited) && !Accessor_Is(&inherited)) return (inherited.flags & RVALUE_FLAG_WRITABLE) != 0;
        }
        return (obj->flags & OBJFLAG_EXTENSIBLE) != 0;
    }
    if (Accessor_Is(&own)) return AccessorHasFunction(&own, 1);
    return (own.flags & RVALUE_FLAG_WRITABLE) != 0;
}

int JS_PutValue(QZObjectBase* obj, const RValue* value, const char* name, bool strict)
{
    if (!JS_CanPut(obj, name)) {
        if (strict) Error_Report("NoMessage");
        // A refused put is not a failure for the caller: the status is still done, and only strict
        // mode reports it.
        return OBJ_DONE;
    }
    RValue own;
    Object_GetOwnPropertyInherited(obj, &own, name);
    if (IsMissing(&own) || Accessor_Is(&own)) {
        RValue found;
        Lookup(obj, &found, name);
        // A setter found on the object or up its chain takes the value instead of a new member
        // being made, with obj as self.
        if (Accessor_Is(&found)) return Accessor_CallSetter(obj, value, &found);
        Define(obj, name, value, RVALUE_FLAGS_MEMBER, strict);
        return OBJ_DONE;
    }
    RValue desc = *value;
    // An existing member keeps its own flags; those that came with the value are dropped.
    desc.flags = own.flags;
    if (HasClass(obj, "Array")) Array_PutByName(obj, &desc, name);
    else if (HasClass(obj, "Arguments")) Arguments_Put(obj, &desc, name);
    else Define(obj, name, &desc, own.flags, strict);
    return OBJ_DONE;
}

bool JS_GetElement(const RValue* objValue, const RValue* key, RValue* out)
{
    if (objValue->kind != KIND_OBJECT || !objValue->obj) return false;
    QZObjectBase* obj = objValue->obj;
    if (HasClass(obj, "Array")) {
        RValue_InitUndefined(out);
        ValueHolder index;
        JS_ToInt32(index.p(), key);
        // The converted index is read as a real. A negative one such as -1 finds no cell, so out
        // stays undefined and the call still returns true, as it does past the end.
        const double i = index.v.real;
        if (const RValue* cell = i >= 0 ? BackingCell(obj, static_cast<int64_t>(i)) : nullptr) RValue_Copy(out, cell);
        return true;
    }
    ValueHolder text;
    if (RValue_GetKind(key) == KIND_STRING) RValue_Copy(text.p(), key);
    else JS_ToString(text.p(), key);
    // Only the object's own table is searched, not its prototypes. When the member is missing, out
    // is left unwritten, so the caller may use it only after a true result.
    const int32_t id = Code_Variable_FindMember(RValue_GetCString(text.p()));
    const RValue* cell = id < 0 ? nullptr : obj->FindOwnVarRef(id);
    if (!cell || RValue_GetKind(cell) == KIND_UNSET) return false;
    RValue_Copy(out, cell);
    return true;
}

bool JS_SameValue(const RValue* a, const RValue* b)
{
    const uint32_t kind = RValue_GetKind(a);
    // Kinds must match before values are looked at, so an int32 3 and a real 3.0 are not the same.
    // Strings compare by text, objects by identity.
    if (kind != RValue_GetKind(b) || kind > KIND_REF) return false;
    switch (kind) {
        case KIND_REAL: return a->real == b->real;
        case KIND_INT32:
        case KIND_REF: return static_cast<double>(a->i32) == static_cast<double>(b->i32);
        case KIND_INT64: return static_cast<double>(a->i64) == static_cast<double>(b->i64);
        case KIND_STRING: return std::strcmp(RValue_GetCString(a), RValue_GetCString(b)) == 0;
        case KIND_UNDEFINED:
        case KIND_NULL: return true;
        case KIND_OBJECT: return a->obj == b->obj;
        default: return false;
    }
}

void Struct_ForEachJsonMember(QZObjectBase* obj, JsonMemberFn fn, void* user)
{
    for (QZObjectBase* o = obj; o; o = o->prototype) {
        // An object without a member table adds nothing, but the prototypes above it are still
        // visited.
        if (!o->varMap) continue;
        for (const auto& e : *o->varMap) {
            const RValue* cell = static_cast<const RValue*>(e.value);
            if (RValue_GetKind(cell) == KIND_UNSET || Value_FunctionObject(cell)) continue;
            fn(Code_Variable_GetName(o, e.key), cell, user);
        }
    }
}
