// The variable, struct and static built-ins by name, and variable_clone.
#include "script/struct_builtins.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/hash_map.h"
#include "core/ref_string.h"
#include "core/variable_names.h"
#include "script/arguments.h"
#include "script/builtin_variables.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/error.h"
#include "script/instance_targets.h"
#include "script/method_builtins.h"
#include "script/object_model.h"
#include "script/value_holder.h"
#include "script/variables.h"

namespace {

// Gives scripts access to the members of structs, instances and the global object, and makes deep
// copies of values. A per-object routine usually finds its object through Target, turns the member
// name into an id, and then reads or writes through the slot functions or the object's own cell.
// Routines that only look a member up do not register new names, while setters do. Missing objects
// and members mostly end as undefined or false rather than as errors. The deep copy runs through
// one Cloner per call, whose source-to-copy map keeps shared and cyclic references intact. The two
// register functions at the end bind script names to these routines.
constexpr int32_t kDefaultCloneDepth = 128;

QZObjectBase* Obj(CInstance* i) { return reinterpret_cast<QZObjectBase*>(i); }

const RValue kUndefined{{0.0}, 0, KIND_UNDEFINED};
// An index past argc yields the shared undefined constant, so a setter called without its value
// argument stores undefined instead of reading beyond args. Callers cast the const away to fit the
// setter signatures, but nothing may write through this pointer, since it can be the constant
// itself.
const RValue* ArgOr(int argc, RValue* args, int i) { return i < argc ? &args[i] : &kUndefined; }

bool IsStructValue(int argc, const RValue* args) { return argc > 0 && RValue_GetKind(&args[0]) == KIND_OBJECT; }

// The object a per-object built-in works on, or null.
QZObjectBase* Target(CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 1) return nullptr;
    if (IsStructValue(argc, args)) return args[0].obj;
    // Only the first instance is taken, so a specifier that matches several instances reads or
    // changes one of them.
    return InstanceTargets_First(Obj(self), Obj(other), Arg_GetInt32(argc, args, 0));
}

// The object's own cell of an id (its slot array's when it has one), or null; never creates.
RValue* OwnCell(QZObjectBase* obj, int32_t id)
{
    // With a slotCapacity of 16, ids 0 to 15 resolve here, while 16 and negative ids fall through
    // to the lookup by id.
    if (obj->slots && id >= 0 && static_cast<uint32_t>(id) < obj->slotCapacity) return &obj->slots[id];
    return obj->FindOwnVarRef(id);
}

// The member name argument (the second): a text's own characters at once, anything else through
// the typed reader (which converts or reports it).
const char* NameArg(int argc, RValue* args)
{
    if (argc > 1 && RValue_GetKind(&args[1]) == KIND_STRING && args[1].str && args[1].str->text) return args[1].str->text;
    return Arg_GetString(argc, args, 1);
}

// The second character is read only after the first matched, so empty text stops at its
// terminator. "@@x" is internal, "@x" is not.
bool IsInternalName(const char* name) { return name[0] == '@' && name[1] == '@'; }

void CheckInternalName(const char* name)
{
    if (IsInternalName(name)) Error_Report("illegal to use internal names (names that start with @@)");
}

// The exists test on one object.
bool MemberExists(QZObjectBase* obj, int32_t id)
{
    if (obj->objectKind == OBJKIND_INSTANCE) {
        // Instances are asked through the slot reader, so variables without an own cell can count
        // too. A value that comes back unset still means the member does not exist.
        ValueHolder v;
        return Variable_GetSlot(obj, id, ARRAY_INDEX_WHOLE, v.p(), false, false) && RValue_GetKind(v.p()) != KIND_UNSET;
    }
    // Other objects are searched along the prototype chain, so a static member counts as existing.
    // Finding a cell is enough here; its value is not looked at. The walk ends only because the
    // chain has no cycle, a rule that F_StaticSet keeps.
    for (QZObjectBase* o = obj; o; o = o->prototype)
        if (OwnCell(o, id)) return true;
    return false;
}

struct ExistsVisit {
    int32_t id;
};
// Fits MemberExists to the visitor signature. The user pointer must be an ExistsVisit that lives
// until the walk returns.
bool VisitExists(QZObjectBase* obj, void* user) { return MemberExists(obj, static_cast<ExistsVisit*>(user)->id); }

// ---- variable_struct_* and struct_* ----

void ReadMember(RValue& result, QZObjectBase* obj, int32_t id)
{
    // Starting from unset lets one check at the end handle every miss: a null object, a negative
    // id, a read that stores nothing and a member that is itself unset all come out as undefined.
    RValue_InitUnset(&result);
    result.flags = 0;
    if (obj && id >= 0) Variable_GetSlot(obj, id, ARRAY_INDEX_WHOLE, &result, false, false);
    if (RValue_GetKind(&result) == KIND_UNSET) RValue_InitUndefined(&result);
}

void F_StructGetFromHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    QZObjectBase* obj = Target(self, other, argc, args);
    const int32_t id = Arg_GetInt32(argc, args, 1);
    // The id is used as passed in, with no name lookup, which is what separates this from the
    // getter by name. A missing object or a negative id gives undefined.
    ReadMember(result, obj, obj ? id : -1);
}

void F_StructSetFromHash(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    QZObjectBase* obj = Target(self, other, argc, args);
    const int32_t id = Arg_GetInt32(argc, args, 1);
    // Without a target the write is dropped silently, though the id argument has already been read
    // and converted.
    if (obj) Variable_SetSlot(obj, id, ARRAY_INDEX_WHOLE, const_cast<RValue*>(ArgOr(argc, args, 2)));
}

// variable_struct_set_pre (the new value) and variable_struct_set_post (the value before the write).
template <bool kPost>
void F_StructSetPrePost(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const char* name = Arg_GetString(argc, args, 1);
    CheckInternalName(name);
    QZObjectBase* obj = Target(self, other, argc, args);
    if (!obj) return;
    // Registers the name if it is new, so from here on the id is usable for a first write. The
    // target test comes earlier, so a call without a target registers nothing.
    const int32_t id = Code_Variable_FindOrAdd(obj, name);
    RValue* value = const_cast<RValue*>(ArgOr(argc, args, 2));
    ValueHolder old;
    // Ids below the split and writes to the global object must go through the slot functions. Any
    // other id is written straight into the object's own cell, so a member of the same name on the
    // prototype is neither returned as the old value nor changed.
    if (obj != g_pGlobalObject && id >= Variable_BuiltIn_SplitCount()) {
        RValue* cell = OwnCell(obj, id);
        if (!cell) cell = obj->GetOwnVarRef(id);
        // The old value has to be taken before the store below overwrites the cell.
        if (kPost) RValue_Copy(old.p(), cell);
        GCContextScope context(obj);
        Array_SetValue(cell, value, obj, ARRAY_INDEX_WHOLE);
    } else {
        if (kPost) Variable_GetSlot(obj, id, ARRAY_INDEX_WHOLE, old.p(), false, false);
        Variable_SetSlot(obj, id, ARRAY_INDEX_WHOLE, value);
    }
    if (kPost) {
        // The old value is moved, not copied: result takes over the bits, and the holder is reset
        // to undefined so that its destructor does not release what result now owns. Changing a
        // member from 5 to 8 returns 5 here, while the pre form returns 8.
        result = old.v;
        RValue_InitUndefined(old.p());
    } else {
        RValue_Copy(&result, value);
    }
}

void F_VariableCloneBuiltin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The range of a depth given by the script is not checked here, because Variable_Clone clamps
    // it.
    int32_t depth = argc > 1 ? Arg_GetInt32(argc, args, 1) : kDefaultCloneDepth;
    Variable_Clone(&result, ArgOr(argc, args, 0), depth);
}

void F_VariableGetHash(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // An unknown name is registered rather than refused, so the id can be passed to
    // struct_set_from_hash before any object has the member. Every int32_t fits a double exactly,
    // so the id survives the trip through a real.
    RValue_FromReal(&result, Code_Variable_FindOrAdd(nullptr, Arg_GetString(argc, args, 0)));
}

void F_StructForeach(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (!IsStructValue(argc, args)) {
        Error_Report("struct_foreach :: argument 0 should be of type struct");
        return;
    }
    const RValue* method = Arg_GetMethod(argc, args, 1, self, other);
    QZObjectBase* s = args[0].obj;
    if (!method || !s || !s->varMap) return;
    ValueHolder callee;
    // The callee is held by value for the whole walk, so the calls do not depend on the argument
    // storage it was read from.
    RValue_Copy(callee.p(), method);
    // The members as they are when the walk starts; one removed by the callback is skipped.
    std::vector<int32_t> ids;
    // Only the keys are collected, because a callback may add or remove members and so change the
    // map in the middle of an iteration. Members added during the walk are therefore not visited.
    for (const auto& e : *s->varMap) ids.push_back(e.key);
    for (int32_t id : ids) {
        const RValue* cell = s->FindOwnVarRef(id);
        if (!cell) continue;
        ValueHolder name, result;
        RValue_SetString(name.p(), Code_Variable_GetName(s, id));
        RValue value = *cell;  // the member's value itself, lent to the callback
        RValue* callArgs[2] = {name.p(), &value};
        // The callback receives the name and then the value. Its return value is dropped after
        // each call, so it cannot end the walk early.
        Method_Call(self, other, result.v, 2, callee.v, callArgs);
    }
}

void F_StaticGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A struct value without a prototype returns with result as the caller left it. Instances fail
    // this test and go on to the numeric path.
    if (IsStructValue(argc, args) && args[0].obj && args[0].obj->objectKind != OBJKIND_INSTANCE) {
        if (QZObjectBase* proto = args[0].obj->prototype) RValue_InitObject(&result, proto);
        return;
    }
    const int32_t n = Arg_GetInt32(argc, args, 0);
    if (n < 0) return;
    // Accepts a script index with or without the offset: 7 and FUNCTION_ID_SCRIPT + 7 both look up
    // FUNCTION_ID_SCRIPT + 7.
    if (QZObjectBase* statics = Script_GetStatic(n >= FUNCTION_ID_SCRIPT ? n : n + FUNCTION_ID_SCRIPT)) RValue_InitObject(&result, statics);
}

void F_StaticSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    QZObjectBase* s = Arg_GetStruct(argc, args, 0);
    QZObjectBase* statics = Arg_GetStruct(argc, args, 1);
    if (!s || !statics) return;
    // Lookups walk the prototype chain to its end: it must never come back to the struct.
    for (const QZObjectBase* p = statics; p; p = p->prototype) {
        // The walk starts at statics itself, so a struct set as its own static is refused just
        // like a longer loop. If A already has B as prototype, making A the static struct of B
        // would give B, A, B and is stopped at the second step.
        if (p == s) {
            Error_Report("static_set :: a struct cannot be its own static struct");
            return;
        }
    }
    s->prototype = statics;
    // The collector has to be told about a reference stored directly into an object, as on each
    // prototype assignment in this code.
    GC_WriteBarrier(s, statics);
}

// ---- variable_global_* ----

void F_VariableGlobalExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromBool(&result, false);
    const int32_t id = Code_Variable_FindMember(Arg_GetString(argc, args, 0));
    if (id < 0 || !g_pGlobalObject) return;
    ValueHolder v;
    // Only the number is replaced, with 1 or 0. The bool kind set at the top stays, and the early
    // return above leaves the answer false.
    result.real = Variable_GetSlot(g_pGlobalObject, id, ARRAY_INDEX_WHOLE, v.p(), false, false) && RValue_GetKind(v.p()) != KIND_UNSET;
}

void F_VariableGlobalGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* name = Arg_GetString(argc, args, 0);
    const int32_t builtin = Variable_BuiltIn_Find(name);
    // Built-ins below the split are not read from the global object: the call returns and leaves
    // result as it was.
    if (builtin >= 0 && builtin < Variable_BuiltIn_SplitCount()) return;
    // A built-in at or above the split keeps its built-in id, and any other name goes through the
    // plain lookup. If that gives a negative id, ReadMember answers undefined.
    ReadMember(result, g_pGlobalObject, builtin >= 0 ? builtin : Code_Variable_Find(name));
}

void F_VariableGlobalSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* name = Arg_GetString(argc, args, 0);
    RValue* value = const_cast<RValue*>(ArgOr(argc, args, 1));
    const int32_t builtin = Variable_BuiltIn_Find(name);
    // Three cases: an ordinary name is registered on demand and set as a global, a built-in at or
    // above the split is written through its slot, and a built-in below the split is ignored
    // without a report.
    if (builtin < 0) {
        Variable_Global_SetValue(Code_Variable_FindOrAdd(g_pGlobalObject, name), ARRAY_INDEX_WHOLE, value);
    } else if (builtin >= Variable_BuiltIn_SplitCount() && g_pGlobalObject) {
        Variable_SetSlot(g_pGlobalObject, builtin, ARRAY_INDEX_WHOLE, value);
    }
}

// ---- variable_clone ----

class Cloner {
public:
    Cloner() { copies_.Init(); }
    ~Cloner() { copies_.Free(); }
    // Init and Free run once per Cloner. Copying is barred so that no two Cloners end up
    // responsible for one table.
    Cloner(const Cloner&) = delete;
    Cloner& operator=(const Cloner&) = delete;

    // out is raw storage; left untouched for kinds that do not copy.
    void Clone(RValue* out, const RValue* v, int32_t depth)
    {
        switch (RValue_GetKind(v)) {
            case KIND_REAL:
            case KIND_PTR:
            case KIND_INT32:
            case KIND_INT64:
            case KIND_BOOL:
            case KIND_REF:
            case KIND_STRING:
            case KIND_UNDEFINED: RValue_Copy(out, v); return;
            case KIND_UNSET: Error_Report("STRING argument is unset"); return;
            case KIND_ARRAY: CloneArray(out, v, depth); return;
            case KIND_OBJECT: CloneObject(out, v, depth); return;
            default: return;
        }
    }

private:
    // Arrays and structs share one table for the whole call, so identity survives between siblings
    // as well as in cycles: if two members refer to one array, both copies refer to one new array.
    QZObjectBase* Known(const QZObjectBase* source) const
    {
        const PtrHashMap::Entry* e = copies_.Find(const_cast<QZObjectBase*>(source));
        return e ? static_cast<QZObjectBase*>(e->value) : nullptr;
    }

    void CloneArray(RValue* out, const RValue* v, int32_t depth)
    {
        RefDynamicArrayOfRValue* src = v->arr;
        // At depth 0 the array is shared instead of copied. Cloning [[1]] with depth 1 copies the
        // outer array, then reaches the inner one at depth 0, so original and copy hold the same
        // inner array.
        if (!src || depth <= 0) {
            RValue_Copy(out, v);
            return;
        }
        if (QZObjectBase* known = Known(src)) {
            RValue copy = *v;
            copy.arr = static_cast<RefDynamicArrayOfRValue*>(known);
            RValue_Copy(out, &copy);
            return;
        }
        RefDynamicArrayOfRValue* a = Array_New();
        a->arrayOwner = g_pCurrentSelf;
        out->arr = a;
        out->flags = v->flags;
        out->kind = KIND_ARRAY;
        // Must come before the elements are cloned. An array that contains itself then finds its
        // own copy through Known, as long as depth remains, instead of being copied again at each
        // level.
        copies_.Insert(src, a);
        a->Resize(src->length);
        for (int32_t i = src->length - 1; i >= 0; --i) {
            // The length is read anew in each round. If a source of 5 elements shrinks to 2 while
            // index 4 is cloned, indexes 3 and 2 are skipped and the walk goes on at 1.
            if (i >= src->length) continue;  // a getter shrank the source
            RValue element;
            // Clone leaves its output untouched for some kinds, so the element must already be a
            // valid value for the store and the destroy below.
            RValue_InitUnset(&element);
            element.flags = 0;
            Clone(&element, &src->items[i], depth - 1);
            if (i < a->length) Array_SetElement(a, &element, nullptr, i);
            RValue_Destroy(&element);
        }
    }

    void CloneObject(RValue* out, const RValue* v, int32_t depth)
    {
        QZObjectBase* src = v->obj;
        // Only plain structs are copied. Instances and other kinds of object are shared at any
        // depth, and so is a struct reached at depth 0.
        if (!src || src->objectKind != OBJKIND_STRUCT || depth <= 0) {
            RValue_Copy(out, v);
            return;
        }
        if (QZObjectBase* known = Known(src)) {
            RValue_InitObject(out, known);
            return;
        }
        Struct_Create(*out);
        QZObjectBase* copy = out->obj;
        Struct_InitPlainObject(copy);
        copy->className = src->className;
        // The static struct is shared, not cloned, so static members stay common to the original
        // and the copy.
        copy->prototype = src->prototype;
        if (copy->prototype) GC_WriteBarrier(copy, copy->prototype);
        // Registered before the members are visited, for the same reason as with arrays: a member
        // that leads back to the source struct must find this copy.
        copies_.Insert(src, copy);
        if (!src->varMap) return;
        std::vector<int32_t> ids;
        // The keys are taken first so that a change to the source's map during the copy cannot
        // disturb the iteration. Each cell is then looked up again by id.
        for (const auto& e : *src->varMap) ids.push_back(e.key);
        for (int32_t id : ids) {
            const RValue* cell = src->FindOwnVarRef(id);
            // Unset cells are names read but never given a value: no member to copy.
            if (!cell || RValue_GetKind(cell) == KIND_UNSET) continue;
            ValueHolder member;
            if (const CScriptRef* m = Value_FunctionObject(cell)) {
                // A method bound to the source struct gets a twin bound to the copy, so calling it
                // on the copy works on the copy's members. A method bound to anything else is
                // shared as it is.
                if (m->boundSelf.kind == KIND_OBJECT && m->boundSelf.obj == src) RValue_InitObject(member.p(), Rebound(m, copy));
                else RValue_Copy(member.p(), cell);
            } else {
                RValue_InitUnset(member.p());
                Clone(member.p(), cell, depth - 1);
            }
            Variable_SetSlot(copy, id, ARRAY_INDEX_WHOLE, member.p());
        }
    }

    // A copy of a method value bound to another self.
    static CScriptRef* Rebound(const CScriptRef* m, QZObjectBase* self)
    {
        // The fields are carried over one by one, so a field added to CScriptRef has to be added
        // here as well, or rebound methods will lack it.
        auto* c = new CScriptRef(m->slotCount);
        // Before the write barriers: the collector's own flags they set must stay.
        c->flags = m->flags & (OBJFLAG_EXTENSIBLE | OBJFLAG_CONSTRUCTOR);
        c->script = m->script;
        c->compiledFunction = m->compiledFunction;
        c->nativeRoutine = m->nativeRoutine;
        c->pointerRoutine = m->pointerRoutine;
        RValue_Copy(&c->scopeValue, &m->scopeValue);
        c->staticObject = m->staticObject;
        if (c->staticObject) GC_WriteBarrier(c, c->staticObject);
        c->hasInstanceHook = m->hasInstanceHook;
        c->constructHook = m->constructHook;
        c->name = m->name;
        c->className = m->className;
        c->prototype = m->prototype;
        if (c->prototype) GC_WriteBarrier(c, c->prototype);
        c->getOwnPropertyHook = m->getOwnPropertyHook;
        c->deletePropertyHook = m->deletePropertyHook;
        c->defineOwnPropertyHook = m->defineOwnPropertyHook;
        // The bound self is deliberately not among the fields copied above; this call sets it to
        // the new struct.
        Method_Bind(c, self);
        return c;
    }

    PtrHashMap copies_{8};  // source array or struct -> its copy
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared routines of the struct and instance forms

void F_VariableStructExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // False from the start, so each early return below means that the member does not exist.
    RValue_FromBool(&result, false);
    const char* name = NameArg(argc, args);
    if (IsStructValue(argc, args)) {
        QZObjectBase* obj = args[0].obj;
        const int32_t id = Code_Variable_FindMember(name);
        if (obj && id >= 0) result.real = MemberExists(obj, id) ? 1.0 : 0.0;
        return;
    }
    if (argc < 1) return;
    const int32_t specifier = Arg_GetInt32(argc, args, 0);
    ExistsVisit visit{Code_Variable_FindMember(name)};
    if (visit.id < 0) return;
    // True as soon as one live target has the member, unlike the getter and setter, which look at
    // the first instance only. The name was resolved once beforehand, so an unknown name skips the
    // walk.
    result.real = InstanceTargets_AnyLive(Obj(self), Obj(other), specifier, VisitExists, &visit) ? 1.0 : 0.0;
}

void F_VariableStructGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    QZObjectBase* obj = Target(self, other, argc, args);
    const char* name = NameArg(argc, args);
    // The lookup does not register the name, so reading a member that was never written leaves the
    // name table alone and gives undefined.
    ReadMember(result, obj, obj ? Code_Variable_FindMember(name) : -1);
}

void F_VariableStructSet(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const char* name = Arg_GetString(argc, args, 1);
    CheckInternalName(name);
    QZObjectBase* obj = Target(self, other, argc, args);
    if (!obj) return;
    // Reached only with a target, so a failed call does not register the name. Writing a name the
    // object lacks adds the member.
    Variable_SetSlot(obj, Code_Variable_FindOrAdd(obj, name), ARRAY_INDEX_WHOLE, const_cast<RValue*>(ArgOr(argc, args, 2)));
}

void F_VariableStructGetNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    QZObjectBase* obj = Target(self, other, argc, args);
    // The array is created before the target is tested, so a missing object gives an empty array
    // rather than undefined.
    RValue_SetNewArray(&result, g_pCurrentSelf);
    if (!obj || !obj->varMap) return;
    RefDynamicArrayOfRValue* a = result.arr;
    a->Resize(obj->varMap->count);
    int32_t j = 0;
    // Lists the object's own map only, without the prototype chain. The length check keeps the
    // writes inside the array even if it is smaller than the map.
    for (const auto& e : *obj->varMap) {
        if (j >= a->length) break;
        RValue_InitString(&a->items[j], Code_Variable_GetName(obj, e.key));
        a->items[j++].flags = 0;
    }
}

void F_VariableStructNamesCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    QZObjectBase* obj = Target(self, other, argc, args);
    // Tells a missing object (-1) from an object that has no members yet (0).
    RValue_FromReal(&result, !obj ? -1 : obj->varMap ? obj->varMap->count : 0);
}

void F_VariableStructRemove(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    QZObjectBase* obj = Target(self, other, argc, args);
    const char* name = Arg_GetString(argc, args, 1);
    int32_t id = Code_Variable_FindMember(name);
    if (!obj || id < 0 || !obj->varMap) return;
    if (!obj->varMap->Find(id)) {
        // A name that is also a built-in variable may be stored under its plain id.
        const int32_t plain = Code_Variable_Find(name);
        if (plain >= 0) id = plain;
    }
    // The cell must be fetched while the map entry still exists, since it could not be found by id
    // afterwards. The entry goes next, then the value is destroyed and reset to undefined, and
    // only then is the cell handed back, so it returns holding no reference.
    RValue* cell = obj->FindOwnVarRef(id);
    if (!cell) return;
    GC_BeforeMove(obj);
    obj->varMap->Remove(id);
    RValue_Destroy(cell);
    RValue_InitUndefined(cell);
    obj->ReleaseOwnCell(cell);
}

void Variable_Clone(RValue* result, const RValue* value, int32_t depth)
{
    Cloner cloner;
    // A negative depth becomes 0, which shares a top-level array or struct instead of copying it.
    cloner.Clone(result, value, std::clamp(depth, 0, VARIABLE_CLONE_MAX_DEPTH));
}

// ---------------------------------------------------------------------------------------------
// Registration

void Variable_RegisterGlobalBuiltins()
{
    Code_Function_Add("variable_global_exists", F_VariableGlobalExists, 1, false);
    Code_Function_Add("variable_global_get", F_VariableGlobalGet, 1, false);
    Code_Function_Add("variable_global_set", F_VariableGlobalSet, 2, false);
}

void Struct_RegisterBuiltins()
{
    Code_Function_Add("variable_struct_exists", F_VariableStructExists, 2, false);
    Code_Function_Add("variable_struct_get", F_VariableStructGet, 2, false);
    Code_Function_Add("variable_struct_set", F_VariableStructSet, 3, false);
    Code_Function_Add("variable_struct_set_pre", F_StructSetPrePost<false>, 3, false);
    Code_Function_Add("variable_struct_set_post", F_StructSetPrePost<true>, 3, false);
    Code_Function_Add("variable_struct_get_names", F_VariableStructGetNames, 1, false);
    Code_Function_Add("variable_struct_names_count", F_VariableStructNamesCount, 1, false);
    Code_Function_Add("variable_struct_remove", F_VariableStructRemove, 2, false);
    // Registered with -1 instead of a fixed argument count, because the depth argument is
    // optional.
    Code_Function_Add("variable_clone", F_VariableCloneBuiltin, -1, false);
    Code_Function_Add("variable_get_hash", F_VariableGetHash, 1, false);
    // The struct_* names below reuse the variable_struct_* routines wherever both exist, so a
    // change to one routine changes both script names.
    Code_Function_Add("struct_exists", F_VariableStructExists, 2, false);
    Code_Function_Add("struct_get", F_VariableStructGet, 2, false);
    Code_Function_Add("struct_get_from_hash", F_StructGetFromHash, 2, false);
    Code_Function_Add("struct_set", F_VariableStructSet, 3, false);
    Code_Function_Add("struct_set_from_hash", F_StructSetFromHash, 3, false);
    Code_Function_Add("struct_get_names", F_VariableStructGetNames, 1, false);
    Code_Function_Add("struct_names_count", F_VariableStructNamesCount, 1, false);
    Code_Function_Add("struct_remove", F_VariableStructRemove, 2, false);
    Code_Function_Add("struct_foreach", F_StructForeach, 2, false);
    Code_Function_Add("static_get", F_StaticGet, 1, false);
    Code_Function_Add("static_set", F_StaticSet, 2, false);
}
