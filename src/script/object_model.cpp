// The object model's shared prototypes, plain and function objects, accessor and arguments
// objects, and how a function object is called.
#include "script/object_model.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/gc.h"
#include "core/value_convert.h"
#include "core/value_format.h"
#include "core/variable_names.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/member_id.h"
#include "script/value_holder.h"

namespace {

// The object model's own state: the struct prototype, and which "Object" prototype has had its
// "toString" added (the value code may have made the shared one before the object model started).
struct ObjectModelState {
    // Created on first demand by Struct_GetPrototype and registered as a collector root, then
    // reused.
    QZObjectBase* structPrototype = nullptr;
    // Each record pairs a prototype with the variable-table epoch its toString was keyed under; a
    // change in either makes SharedPrototype_KeepToString do its work again.
    SharedPrototype objectMembers;
    SharedPrototype structMembers;
};
ObjectModelState g_model;

// Padding of a bytecode call never makes more argument cells than this, whatever "length" says.
constexpr int kMaxPaddedArguments = 65536;

CachedMemberId g_lengthId("length");
CachedMemberId g_cppBuiltinId("[[Call_Cpp_Builtin]]");

// These casts do not adjust the address, so they hold only as long as both types describe an
// object from the same starting address.
CInstance* Inst(QZObjectBase* o) { return reinterpret_cast<CInstance*>(o); }
QZObjectBase* Obj(CInstance* i) { return reinterpret_cast<QZObjectBase*>(i); }

void SetDefaultHooks(QZObjectBase* o)
{
    o->getOwnPropertyHook = Object_GetOwnProperty;
    o->deletePropertyHook = Object_DeleteProperty;
    o->defineOwnPropertyHook = Object_DefineOwnProperty;
}

void InitPlain(QZObjectBase* o, const char* className)
{
    // The class name is stored as a pointer, so it must outlive the object; callers here pass
    // literals. The hooks are reset too, so an object with its own hook has to set it after this
    // call.
    o->flags |= OBJFLAG_EXTENSIBLE;
    o->className = className;
    SetDefaultHooks(o);
}

void SetPrototype(QZObjectBase* o, QZObjectBase* proto)
{
    o->prototype = proto;
    // The collector has to be told of the new reference from o to proto.
    if (proto) GC_WriteBarrier(o, proto);
}

void StructToStringRoutine(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    // The old result is released before a new value is written over it; ConstructPlainObject
    // follows the same rule.
    RValue_Destroy(&result);
    Struct_DefaultToString(&result, Obj(self));
}

void ConstructPlainObject(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_Destroy(&result);
    JS_CreateObject(&result);
}

void AddToString(QZObjectBase* proto, BuiltinRoutine routine)
{
    // Making the function asks for the method prototype, which can lead back into the prototype
    // getters. Their records must already be in place by then.
    CScriptRef* fn = JS_CreateFunction(routine, 0, false);
    fn->name = "toString";
    proto->AddObject("toString", fn, RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);
}

// A member's own cell, then the prototypes' (never created), or null.
const RValue* InheritedCell(QZObjectBase* obj, int32_t id)
{
    // A negative id means the name has no member id, so no object can hold the member.
    if (id < 0) return nullptr;
    // The nearest object wins, so an own member hides one of the same name further up. The walk
    // relies on the prototype chain ending in null.
    for (QZObjectBase* o = obj; o; o = o->prototype)
        if (const RValue* cell = o->FindOwnVarRef(id)) return cell;
    return nullptr;
}

// Compiled functions, native routines and pointer routines; bytecode goes through the interpreter.
void CallRoutine(QZObjectBase* self, QZObjectBase* other, RValue* result, CScriptRef* fn, int argc, RValue* args)
{
    constexpr int kOnStack = 16;
    RValue* local[kOnStack];
    std::vector<RValue*> spill;
    RValue** table = local;
    // Compiled and pointer routines take a table of pointers to the arguments, while native
    // routines take the argument array itself. Up to 16 pointers fit on the stack and more go to
    // the vector. They point at the caller's own cells, not at copies.
    if (fn->compiledFunction || fn->pointerRoutine) {
        if (argc > kOnStack) {
            spill.resize(static_cast<size_t>(argc));
            table = spill.data();
        }
        for (int i = 0; i < argc; ++i) table[i] = &args[i];
    }
    // The compiled form wins over the native one, and that over the pointer routine. If none is
    // set, result keeps what the caller put there.
    if (fn->compiledFunction) {
        fn->compiledFunction(Inst(self), Inst(other), *result, argc, table);
        return;
    }
    GCContextScope context(self);
    if (fn->nativeRoutine) fn->nativeRoutine(*result, Inst(self), Inst(other), argc, args);
    else if (fn->pointerRoutine) fn->pointerRoutine(Inst(self), Inst(other), *result, argc, table);
}

// Exceptions travel through a global flag, not through the routines' return values, so this has to
// be read right after the call.
int Status() { return g_bExceptionPending ? OBJ_UNWINDING : OBJ_DONE; }

// One accessor call: the function in a cell of the accessor object, with self as self and other.
int CallAccessor(QZObjectBase* self, RValue* result, const RValue* accessor, int cellIndex, const RValue* value)
{
    const RValue* cell = accessor->obj->FindOwnVarRef(cellIndex);
    // Accessor_Create marks a filled cell with KIND_ACCESSOR. An empty cell, or one without a
    // function object, makes the call do nothing and report success.
    CScriptRef* fn = cell && RValue_GetKind(cell) == KIND_ACCESSOR && QZObjectBase_IsScriptRef(cell->obj)
                         ? static_cast<CScriptRef*>(cell->obj)
                         : nullptr;
    if (!fn) return OBJ_DONE;
    ValueHolder argument;
    const int argc = value ? 1 : 0;
    // The setter receives a copy, held until the call returns, so the caller's value is not the
    // cell the function works on.
    if (value) RValue_Copy(argument.p(), value);
    if (fn->script) {
        Code_CallBytecodeFunction(Inst(self), Inst(self), *result, fn, argc, argument.p());
    } else if (fn->nativeRoutine || fn->compiledFunction || fn->pointerRoutine) {
        CallRoutine(self, self, result, fn, argc, argument.p());
    } else if (const RValue* cpp = InheritedCell(fn, g_cppBuiltinId.Find()); cpp && RValue_GetKind(cpp) == KIND_PTR && cpp->ptr) {
        GCContextScope context(self);
        // The last parameter serves both directions: a setter reads the new value from it and a
        // getter writes its answer into it.
        reinterpret_cast<AccessorCppRoutine>(cpp->ptr)(self, nullptr, value ? argument.p() : result);
    }
    return Status();
}

// ---- the object model behind the value code's seams ----

bool CallNoArguments(QZObjectBase* self, const RValue* callee)
{
    CScriptRef* fn = Value_FunctionObject(callee);
    if (!fn) return false;
    ValueHolder result;
    // True means that something callable was found, even if the call raised an exception; that
    // stays in the pending flag. The returned value is dropped.
    FunctionObject_Call(self, self, result.p(), fn, 0, nullptr);
    return true;
}

bool CallForText(QZObjectBase* self, QZObjectBase* fn, RValue* result)
{
    if (!QZObjectBase_IsScriptRef(fn)) return false;
    FunctionObject_Call(self, self, result, static_cast<CScriptRef*>(fn), 0, nullptr);
    return true;
}

double ObjectNumber(QZObjectBase* obj)
{
    RValue v;
    RValue_InitObject(&v, obj);
    ValueHolder n;
    if (JS_ToNumber(n.p(), &v, false) != OBJ_DONE) return std::nan("");
    // Hexadecimal text can come back as an int64, so both number kinds are accepted. A failed or
    // unwound conversion gives NaN.
    if (RValue_GetKind(n.p()) == KIND_INT64) return static_cast<double>(n.v.i64);
    return RValue_GetKind(n.p()) == KIND_REAL ? n.v.real : std::nan("");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Start-up

void ObjectModel_Init()
{
    // From here on the value code reaches property removal, calls, text and number conversion
    // through these pointers, so this must run before it needs them for objects.
    g_PlainObjectHooks.remove = Object_DeleteProperty;
    g_PlainObjectHooks.defineOwn = Object_DefineOwnProperty;
    g_pObjectCallHook = CallNoArguments;
    g_ValueTextHooks.callFunction = CallForText;
    Object_SetToNumberHook(ObjectNumber);
}

// ---------------------------------------------------------------------------------------------
// Prototypes

void SharedPrototype_KeepToString(SharedPrototype* kept, QZObjectBase* prototype, BuiltinRoutine toString)
{
    const uint32_t epoch = Code_Variable_TablesEpoch();
    // The prototype getters call this on every request, so the usual case ends here: same object,
    // and variable tables unchanged since the member was keyed.
    if (kept->object == prototype && kept->tablesEpoch == epoch) return;
    // Recorded first: making the function object asks for the method prototype, which may be this one.
    *kept = {prototype, epoch};
    // The function object the member held before is kept (its own member keyed anew), so that a new
    // game leaves nothing behind for the collector.
    CScriptRef* function = nullptr;
    if (prototype->varMap) {
        // The old function is recognised by its native routine and not looked up by name. This
        // must come before the release below, which empties the map being searched.
        for (const auto& e : *prototype->varMap)
            if (CScriptRef* f = Value_FunctionObject(static_cast<const RValue*>(e.value)); f && f->nativeRoutine == toString) function = f;
        prototype->ReleaseVariables(true, nullptr);
    }
    if (!function) {
        // First use of this prototype, or its toString was replaced by another function: there is
        // nothing to reuse.
        AddToString(prototype, toString);
        return;
    }
    // The prototype link is saved across ReleaseVariables and put back afterwards. The function's
    // "length" was released as well and is added again under its current key.
    QZObjectBase* functionPrototype = function->prototype;
    function->ReleaseVariables(true, nullptr);
    function->prototype = functionPrototype;
    function->AddReal("length", 0, 0);
    prototype->AddObject("toString", function, RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);
}

QZObjectBase* Object_CreatePrototypes()
{
    QZObjectBase* p = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    InitPlain(p, "Object");
    // Rooted before AddToString creates further objects, so that the collector can already reach
    // it.
    GC_AddRoot(p);
    AddToString(p, StructToStringRoutine);
    return p;
}

QZObjectBase* JS_ObjectPrototype()
{
    // The value code may have made the shared one already, without the object model's members.
    if (!g_pObjectPrototype) g_pObjectPrototype = Object_CreatePrototypes();
    // Repeated on each call because the prototype may have been created by the value code, without
    // these hooks.
    SetDefaultHooks(g_pObjectPrototype);
    SharedPrototype_KeepToString(&g_model.objectMembers, g_pObjectPrototype, StructToStringRoutine);
    return g_pObjectPrototype;
}

QZObjectBase* Struct_GetPrototype()
{
    if (!g_model.structPrototype) {
        QZObjectBase* p = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
        InitPlain(p, "[[Object]]");
        GC_AddRoot(p);
        // Stored before toString is added. If making the function object asks for this prototype
        // again, the nested call finds it instead of building a second one.
        g_model.structPrototype = p;
    }
    SharedPrototype_KeepToString(&g_model.structMembers, g_model.structPrototype, StructToStringRoutine);
    return g_model.structPrototype;
}

// ---------------------------------------------------------------------------------------------
// Plain and function objects

void JS_CreateObject(RValue* result)
{
    // The prototype comes first, because fetching it may create objects of its own; the new object
    // is then made and linked without a gap.
    QZObjectBase* proto = JS_ObjectPrototype();
    Struct_Create(*result);
    QZObjectBase* o = result->obj;
    SetPrototype(o, proto);
    InitPlain(o, "Object");
}

CScriptRef* JS_CreateFunction(BuiltinRoutine routine, int length, bool isConstructor)
{
    // No collector root is added for the new function here, so the caller has to attach it to
    // something reachable, as AddToString does with the prototype.
    auto* fn = new CScriptRef(0);
    SetPrototype(fn, MethodPrototype_Get());
    InitPlain(fn, "Function");
    fn->nativeRoutine = routine;
    fn->hasInstanceHook = Function_HasInstance;
    // Only constructors get this hook, and it yields a new plain object whatever the arguments
    // are.
    if (isConstructor) fn->constructHook = ConstructPlainObject;
    fn->AddReal("length", length, 0);
    return fn;
}

void Struct_InitPlainObject(QZObjectBase* obj)
{
    InitPlain(obj, "Object");
    // Structs are linked to the "[[Object]]" prototype, while JS_CreateObject links its objects to
    // the shared "Object" one; the class name is the same for both.
    SetPrototype(obj, Struct_GetPrototype());
}

// ---------------------------------------------------------------------------------------------
// Calls

int FunctionObject_Call(QZObjectBase* self, QZObjectBase* other, RValue* result, CScriptRef* fn, int argc, RValue* args)
{
    // A bound self replaces the caller's self, but other is passed through unchanged.
    if (fn->boundSelf.kind == KIND_OBJECT) self = fn->boundSelf.obj;
    if (argc < 0 || !args) argc = 0;
    // The previous result is released before the call, so result must be an initialised cell and
    // must not be one of the arguments. A routine that writes nothing returns undefined.
    RValue_Destroy(result);
    RValue_InitUndefined(result);
    if (!fn->script) {
        CallRoutine(self, other, result, fn, argc, args);
        return Status();
    }
    // Bytecode: missing arguments up to the declared length are undefined (borrowed copies of the
    // given ones, no counts change).
    std::vector<RValue> padded;
    const RValue* length = InheritedCell(fn, g_lengthId.Find());
    // Arguments are added but not cut: a call with more than the declared length goes through as
    // given. Routines without bytecode have already returned above and see the original count.
    if (length && RValue_GetKind(length) == KIND_REAL && length->real > argc) {
        // The limit is applied before the cast, since a huge or infinite length would not fit an
        // int.
        const int n = length->real >= kMaxPaddedArguments ? kMaxPaddedArguments : static_cast<int>(length->real);
        padded.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            // With a length of 3 and one argument, the callee sees that argument followed by two
            // undefined values, and argc becomes 3. The vector must live until the call returns
            // because args points into it.
            if (i < argc) padded[static_cast<size_t>(i)] = args[i];
            else RValue_InitUndefined(&padded[static_cast<size_t>(i)]);
        }
        args = padded.data();
        argc = n;
    }
    Code_CallBytecodeFunction(Inst(self), Inst(other), *result, fn, argc, args);
    return Status();
}

int Method_TryCall(QZObjectBase* self, RValue* result, const RValue* value, int argc, RValue* args)
{
    return Value_CallWithSelf(self, self, result, value, argc, args);
}

int Value_CallWithSelf(QZObjectBase* self, QZObjectBase* other, RValue* result, const RValue* value, int argc, RValue* args)
{
    CScriptRef* fn = Value_FunctionObject(value);
    // OBJ_FAILED means that the value is not a function; nothing was called and result is
    // untouched. An exception inside the call gives OBJ_UNWINDING instead.
    if (!fn) return OBJ_FAILED;
    return FunctionObject_Call(self, other, result, fn, argc, args);
}

bool JS_IsCallable(const RValue* value)
{
    const uint32_t kind = RValue_GetKind(value);
    if (kind == KIND_OBJECT) return QZObjectBase_IsScriptRef(value->obj);
    // Primitives and unset cells are simply not callable. Other kinds are reported, which
    // JS_ObjectToPrimitive relies on for its message.
    if (!Kind_IsPrimitive(kind) && kind != KIND_UNSET) Error_Report("unhandled type for JS_IsCallable %d", static_cast<int>(kind));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Accessor objects

QZObjectBase* Accessor_Create(QZObjectBase* getter, QZObjectBase* setter)
{
    QZObjectBase* a = QZObjectBase_Allocate(2, KIND_UNSET, OBJKIND_ACCESSOR, false);
    QZObjectBase* functions[2] = {getter, setter};
    for (int i = 0; i < 2; ++i) {
        // A missing getter or setter leaves its cell empty. Reading then gives undefined, and
        // writing has no effect.
        if (!functions[i]) continue;
        // Cell 0 is the getter and cell 1 the setter; Accessor_CallGetter and Accessor_CallSetter
        // use the same numbers.
        RValue* cell = a->GetOrAddVarRef(i);
        cell->obj = functions[i];
        cell->flags = 0;
        cell->kind = KIND_ACCESSOR;
        // The cell was filled field by field, so the collector has to be told of the reference
        // here.
        GC_WriteBarrier(a, functions[i]);
    }
    return a;
}

bool Accessor_Is(const RValue* v) { return RValue_GetKind(v) == KIND_OBJECT && v->obj && v->obj->objectKind == OBJKIND_ACCESSOR; }

int Accessor_CallGetter(QZObjectBase* self, RValue* result, const RValue* accessor)
{
    // For a value that is not an accessor, result is left as it was, and the status still says
    // done.
    if (!Accessor_Is(accessor)) return OBJ_DONE;
    RValue_Destroy(result);
    RValue_InitUndefined(result);
    return CallAccessor(self, result, accessor, 0, nullptr);
}

int Accessor_CallSetter(QZObjectBase* self, const RValue* value, const RValue* accessor)
{
    if (!Accessor_Is(accessor)) return OBJ_DONE;
    // Whatever the setter returns is released with this holder.
    ValueHolder ignored;
    return CallAccessor(self, ignored.p(), accessor, 1, value);
}

// ---------------------------------------------------------------------------------------------
// Arguments objects and instanceof

void Arguments_Create(RValue* result, CScriptRef* fn, int n, const RValue* values, bool strict)
{
    if (n < 0 || !values) n = 0;
    JS_CreateObject(result);
    QZObjectBase* args = result->obj;
    GCContextScope context(args);
    args->flags |= OBJFLAG_EXTENSIBLE;
    // Must follow JS_CreateObject, which installs the default hook that this one replaces.
    args->getOwnPropertyHook = Arguments_GetOwnProperty;
    args->className = "Arguments";
    args->AddReal("length", n, RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);

    int declared = 0;
    RValue length;
    JS_GetProperty(fn, &length, "length");
    if (RValue_GetKind(&length) == KIND_REAL && length.real > 0)
        declared = length.real >= kMaxPaddedArguments ? kMaxPaddedArguments : static_cast<int>(length.real);
    // "length" counts the values passed, but the backing also has room for declared parameters. A
    // function with three parameters called with one value gets length 1 and three slots, the last
    // two undefined.
    const int count = std::max(declared, n);
    QZObjectBase* backing = QZObjectBase_Allocate(static_cast<uint32_t>(count), KIND_UNDEFINED, OBJKIND_STRUCT, true);
    // Cell 1 is where Object_Backing looks for the backing object, so the two must agree on the
    // index.
    RValue* cell = args->GetOrAddVarRef(1);
    RValue_Destroy(cell);
    RValue_InitObject(cell, backing);
    GC_WriteBarrier(args, backing);
    for (int i = n - 1; i >= 0; --i) {
        GCContextScope element(backing);
        RValue* slot = &backing->slots[i];
        RValue_Destroy(slot);
        RValue_Copy(slot, &values[i]);
        // The member flags replace whatever flags came with the passed value.
        slot->flags = RVALUE_FLAGS_MEMBER;
    }
    // Strict code gets no "callee" member.
    if (!strict) {
        RValue callee;
        RValue_InitObject(&callee, fn);
        callee.flags = RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
        Object_DefineOwnProperty(args, "callee", &callee, false);
    }
}

QZObjectBase* Object_Backing(QZObjectBase* obj)
{
    // A null object, a missing cell and a cell that holds no object all give null, so callers need
    // a single check.
    const RValue* cell = obj ? obj->FindOwnVarRef(1) : nullptr;
    return cell && RValue_GetKind(cell) == KIND_OBJECT ? cell->obj : nullptr;
}

int Function_HasInstance(CScriptRef* fn, const RValue* value)
{
    // Answers 0 for no, 1 for yes and 2 when the function has no prototype object to compare with.
    // A value that is not an object is settled first, so it gives 0 even for such a function.
    if (RValue_GetKind(value) != KIND_OBJECT || !value->obj) return 0;
    // The prototype objects that `new` gives are the function's cell 0 when it holds an object,
    // else its static struct (what "@@NewMVLObject@@" makes the prototype of what it builds).
    QZObjectBase* proto = nullptr;
    if (const RValue* cell = fn->FindOwnVarRef(0); cell && RValue_GetKind(cell) == KIND_OBJECT) proto = cell->obj;
    if (!proto) proto = fn->staticObject;
    if (!proto) return 2;
    // The walk starts at the value's prototype, so the prototype object itself is not found to be
    // an instance on its own account. Objects are compared by identity.
    for (QZObjectBase* p = value->obj->prototype; p; p = p->prototype)
        if (p == proto) return 1;
    return 0;
}
