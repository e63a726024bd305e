// The internal "@@" built-ins through which compiled code reaches the object model (struct and
// array literals, new, typeof, instanceof, delete, try records), the test hooks, the
// exception_unhandled_handler built-in, and error objects.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/array.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/ref_string.h"
#include "core/value_convert.h"
#include "core/variable_names.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/instance_targets.h"
#include "script/method_builtins.h"
#include "script/object_model.h"
#include "script/value_holder.h"

namespace {

// Implements the operations compiled code calls by name: literals, construction, type tests,
// exception steps and error objects. Object_RegisterInternalBuiltins puts the routines into the
// function table, and calls arrive through those rows. Construction by script number goes through
// ConstructorGlobal, which takes its method from Method_FromNumber. The try routines pass control
// to the hooks in g_tryHooks and share g_bExceptionPending, which F_FinishCatch clears and
// F_FinishFinally tests.
constexpr size_t kScriptPrefixLength = 11;  // "mvl_Script_"

// Null until ObjectModel_SetInterpreterTryHooks is called. The table is not copied, so it must
// outlive its use here; users test both the table and the hook they need.
const InterpreterTryHooks* g_tryHooks = nullptr;

QZObjectBase* Obj(CInstance* i) { return reinterpret_cast<QZObjectBase*>(i); }
CInstance* Inst(QZObjectBase* o) { return reinterpret_cast<CInstance*>(o); }

// False for an argument that was not passed, so a missing argument and an unset one are told
// apart.
bool IsUnset(int argc, const RValue* args, int i) { return i < argc && RValue_GetKind(&args[i]) == KIND_UNSET; }

// The global variable that names a script's constructor: its compiled name without the prefix.
// Made (an unbound method value of the script) when the global object has none.
bool ConstructorGlobal(int32_t scriptId, RValue* out)
{
    QZObjectBase* global = g_pGlobalObject;
    // Script_Exists takes the full id, Script_Get the index without FUNCTION_ID_SCRIPT.
    CScript* s = Script_Exists(scriptId) ? Script_Get(scriptId - FUNCTION_ID_SCRIPT) : nullptr;
    if (!global || !s || !s->name) return false;
    // A name longer than 11 characters loses its first 11, so mvl_Script_Foo becomes Foo; a
    // shorter one is used whole.
    const char* name = std::strlen(s->name) > kScriptPrefixLength ? s->name + kScriptPrefixLength : s->name;
    RValue* cell = global->GetOrAddVarRef(Code_Variable_FindOrAdd(global, name));
    // A global that already holds something is used as it stands; the method is made just for an
    // unset cell, so later constructions by the same id find the same value.
    if (RValue_GetKind(cell) == KIND_UNSET) {
        ValueHolder method;
        if (!Method_FromNumber(method.p(), scriptId)) return false;
        GCContextScope context(global);
        RValue_Assign(cell, method.p());
        cell->flags = RVALUE_FLAGS_MEMBER;
    }
    RValue_Copy(out, cell);
    return true;
}

// ---- literals and new ----

void F_NewMVLObject(RValue& result, CInstance*, CInstance* other, int argc, RValue* args)
{
    // The new object goes into result before the constructor is looked up, so the error returns
    // below leave an empty object there.
    JS_CreateObject(&result);
    QZObjectBase* obj = result.obj;
    ValueHolder c;
    if (argc > 0) {
        if (RValue_GetKind(&args[0]) == KIND_UNSET) {
            JS_ThrowReferenceError("Trying to find a constructor which does not exist");
            return;
        }
        if (RValue_GetKind(&args[0]) != KIND_OBJECT) {
            const int32_t n = RValue_ToInt32(&args[0]);
            // A script number is replaced by the value of its constructor global. When there is
            // none, or the number lies below the script range, the argument itself is kept for the
            // function check below.
            if (n < FUNCTION_ID_SCRIPT || !ConstructorGlobal(n, c.p())) RValue_Copy(c.p(), &args[0]);
        } else {
            RValue_Copy(c.p(), &args[0]);
        }
    }
    CScriptRef* f = Value_FunctionObject(c.p());
    if (!f) {
        Error_Report("Trying to construct something that isn't a function");
        return;
    }
    // The function's static object becomes the prototype, which is how objects made by one
    // constructor share its statics.
    obj->prototype = f->staticObject;
    if (obj->prototype) GC_WriteBarrier(obj, obj->prototype);
    GCContextScope context(obj);
    // The function's bound self is rebound to what it constructs (its kind is kept, so an unbound
    // function stays unbound).
    f->boundSelf.obj = obj;
    if (f->boundSelf.kind == KIND_OBJECT) GC_WriteBarrier(f, obj);
    if (f->script) {
        obj->className = f->script->name;
        if (obj->prototype) obj->prototype->className = f->script->name;
    }
    std::vector<RValue*> table;
    // args[0] is the constructor, so its own arguments start at 1.
    for (int i = 1; i < argc; ++i) table.push_back(&args[i]);
    if (!(f->flags & OBJFLAG_CONSTRUCTOR)) Error_Report("target function for 'new' must be a constructor");
    // What the constructor returns lands in scratch and is dropped; the value of the expression
    // stays the object in result.
    ValueHolder scratch;
    Method_Call(Inst(obj), other, scratch.v, static_cast<int>(table.size()), c.v, table.data());
}

void F_NewMVLArray(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    RefDynamicArrayOfRValue* a = Array_New();
    // This count belongs to result, which is filled by hand below.
    ++a->refCount;
    result.arr = a;
    result.flags = 0;
    result.kind = KIND_ARRAY;
    CurrentSelfScope noOwner(nullptr);
    GCContextScope context(Obj(self));
    // Going from the last index down, the first store already reaches the final length and the
    // others fall inside it. Without arguments the array stays empty.
    for (int i = argc - 1; i >= 0; --i) Array_SetElement(a, &args[i], Obj(self), i);
}

void F_NewObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    JS_CreateObject(&result);
    QZObjectBase* obj = result.obj;
    GCContextScope context(obj);
    // Pairs of (name, value); a last name without a value is ignored.
    for (int i = 0; i + 1 < argc; i += 2) {
        const char* name = RValue_GetKind(&args[i]) == KIND_STRING ? RValue_GetCString(&args[i]) : Arg_GetString(argc, args, i);
        RValue* cell = obj->GetOrAddVarRef(Code_Variable_FindOrAdd(obj, name));
        // The old content is released before the copy, so a name given twice keeps the later
        // value. With three arguments just the first pair is stored.
        RValue_Destroy(cell);
        RValue_Copy(cell, &args[i + 1]);
        cell->flags = RVALUE_FLAGS_MEMBER;
    }
}

QZObjectBase* FunctionArg(int argc, const RValue* args, int i)
{
    // A missing or non-object argument becomes null; whether an object can be called is not
    // checked here.
    return i < argc && RValue_GetKind(&args[i]) == KIND_OBJECT ? args[i].obj : nullptr;
}

void F_NewProperty(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The two functions are handed over in reverse: the second script argument is the first
    // parameter of Accessor_Create.
    RValue_InitObject(&result, Accessor_Create(FunctionArg(argc, args, 1), FunctionArg(argc, args, 0)));
}

void F_New(RValue& result, CInstance*, CInstance* other, int argc, RValue* args)
{
    if (argc > 0 && RValue_GetKind(&args[0]) == KIND_OBJECT) {
        CScriptRef* f = Value_FunctionObject(&args[0]);
        if (!f) {
            Error_Report("Trying to construct something that isn't a function");
        } else if (!f->constructHook) {
            Error_Report("Trying to construct something that does not have a constructor");
        } else {
            GCContextScope context(f);
            // The function itself is passed as self, and args + 1 with argc - 1 leaves it out of
            // the arguments.
            f->constructHook(result, Inst(f), other, argc - 1, args + 1);
        }
        return;
    }
    if (IsUnset(argc, args, 0)) {
        JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    Error_Report("Trying to construct something which isn't an object");
}

void F_CopyStatic(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    int32_t index = argc > 0 ? RValue_ToInt32(&args[0]) : -1;
    // Accepts both a full script id and a plain index; a missing argument becomes -1.
    if (index >= FUNCTION_ID_SCRIPT) index -= FUNCTION_ID_SCRIPT;
    CScript* s = Script_Get(index);
    if (!s || !s->code || !s->code->methodObject || !self || !Obj(self)->prototype) return;
    QZObjectBase* proto = Obj(self)->prototype;
    // Links the prototype of self to the static object of the given script, so lookups go on from
    // the child's statics to the parent's. NewScriptMethod stores methodObject, and while it is
    // null this call does nothing.
    proto->prototype = s->code->methodObject;
    GC_WriteBarrier(proto, proto->prototype);
}

// ---- self, other, global ----

void F_This(RValue& result, CInstance* self, CInstance*, int, RValue*) { RValue_InitObject(&result, Obj(self)); }
void F_Other(RValue& result, CInstance*, CInstance* other, int, RValue*) { RValue_InitObject(&result, Obj(other)); }
void F_Global(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitObject(&result, g_pGlobalObject); }
void F_Null(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The payload is cleared along with the kind, so no old bits of result remain.
    result.i64 = 0;
    result.kind = KIND_NULL;
}
// Unlike F_Null this gives a value of object kind whose pointer is null, so code testing for an
// object must test the pointer too.
void F_NullObject(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_InitObject(&result, nullptr); }

void F_GetInstance(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const int32_t target = argc > 0 ? RValue_ToInt32(&args[0]) : -4;
    // When no instance matches, result is a null object and no error is raised.
    RValue_InitObject(&result, InstanceTargets_First(Obj(self), Obj(other), target));
}

// ---- try, throw, catch and finally ----

void F_TryHook(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (!g_tryHooks || !g_tryHooks->push) return;
    // An offset that is not passed goes to the hook as -1.
    const int32_t catchOffset = argc > 0 ? RValue_ToInt32(&args[0]) : -1;
    const int32_t finallyOffset = argc > 1 ? RValue_ToInt32(&args[1]) : -1;
    g_tryHooks->push(Obj(self), Obj(other), catchOffset, finallyOffset);
}

void F_TryUnhook(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (g_tryHooks && g_tryHooks->pop) g_tryHooks->pop();
}

void F_Throw(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue undefined;
    RValue_InitUndefined(&undefined);
    // A throw without an argument throws undefined.
    Exception_Throw(argc > 0 ? &args[0] : &undefined);
}

void F_FinishCatch(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Clearing the flag marks the exception as handled; otherwise F_FinishFinally would raise it
    // again at the end of the finally block.
    g_bExceptionPending = false;
    if (g_tryHooks && g_tryHooks->finishCatch) g_tryHooks->finishCatch();
}

void F_FinishFinally(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // With nothing pending, execution simply runs on after the finally block. Otherwise the
    // exception that was interrupted to run the block continues to unwind.
    if (!g_bExceptionPending) return;
    RValue_Copy(&result, &g_PendingException);
    Exception_Unwind();
}

// ---- test hooks ----

void F_Print(RValue&, CInstance*, CInstance*, int argc, RValue* args) { DebugConsole->Output("%s\n", Arg_GetString(argc, args, 0)); }
void F_Fail(RValue&, CInstance*, CInstance*, int argc, RValue* args) { Error_ReportMessage(Arg_GetString(argc, args, 0)); }

// ---- typeof, instanceof, delete ----

void F_Typeof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Kept for a kind without a case below, such as an array. A missing argument counts as
    // undefined.
    const char* name = "[[unknown]]";
    switch (argc > 0 ? RValue_GetKind(&args[0]) : KIND_UNDEFINED) {
        case KIND_REAL:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_REF: name = "number"; break;
        case KIND_STRING: name = "string"; break;
        case KIND_UNDEFINED:
        case KIND_UNSET: name = "undefined"; break;
        case KIND_OBJECT: name = JS_IsCallable(&args[0]) ? "function" : "object"; break;
        case KIND_NULL: name = "object"; break;
        case KIND_BOOL: name = "boolean"; break;
        default: break;
    }
    RValue_SetConstString(&result, name);
}

void F_Instanceof(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The operands arrive reversed: args[1] is the value under test and args[0] the function.
    if (IsUnset(argc, args, 1)) {
        JS_ThrowReferenceError("lhs of instanceof does not exist");
        return;
    }
    if (IsUnset(argc, args, 0)) {
        JS_ThrowReferenceError("rhs of instanceof does not exist");
        return;
    }
    // The answer is false from here on, so the error paths and a null function object leave a
    // valid boolean.
    RValue_FromBool(&result, false);
    if (argc < 1 || RValue_GetKind(&args[0]) != KIND_OBJECT) {
        Error_Report("Trying to look for instances of something which isn't an object");
        return;
    }
    if (!args[0].obj) return;
    CScriptRef* fn = Value_FunctionObject(&args[0]);
    if (!fn) {
        Error_Report("Trying to find instances of something which isn't a function (2)");
        return;
    }
    if (!fn->hasInstanceHook) {
        Error_Report("Trying to find instances of something which isn't a function (1)");
        return;
    }
    RValue undefined;
    RValue_InitUndefined(&undefined);
    // The hook answers 1 for an instance and 2 when the tested value is no object; another answer
    // leaves false. A missing value is tested as undefined.
    switch (fn->hasInstanceHook(fn, argc > 1 ? &args[1] : &undefined)) {
        case 2: Error_Report("Left-hand side of instanceof is not an object"); break;
        // A boolean keeps its value in the real field, so the kind set above stays right.
        case 1: result.real = 1.0; break;
        default: break;
    }
}

// The argument is the caller's value lent to the built-in: it is cleared, never released, so that
// the caller's own reference stays intact.
void F_Delete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // A caller that still needs the value must hold its own copy, since args[0] reads as undefined
    // afterwards.
    if (argc > 0) RValue_InitUndefined(&args[0]);
}

// ---- exception_unhandled_handler ----

bool IsFunctionNumberKind(uint32_t kind) { return kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL; }

void F_ExceptionUnhandledHandler(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ValueHolder handler;
    if (argc > 0) RValue_Copy(handler.p(), &args[0]);
    const uint32_t kind = RValue_GetKind(handler.p());
    if (IsFunctionNumberKind(kind)) {
        const int32_t index = RValue_ToInt32(handler.p());
        // Two ranges are valid: a built-in row from 0 up to the row count, or an existing script
        // from FUNCTION_ID_SCRIPT upwards. Numbers between them are refused.
        const bool valid = (index >= 0 && index < Code_Function_Count()) || (index >= FUNCTION_ID_SCRIPT && Script_Exists(index));
        if (valid) {
            // Method_FromNumber treats its output as raw storage, so the number held so far is
            // released first.
            handler.Reset();
            Method_FromNumber(handler.p(), index);
        } else {
            Error_Report("attempting to call invalid function with script index %d", index);
        }
    } else if (kind != KIND_UNDEFINED && !JS_IsCallable(handler.p())) {
        Error_Report("argument needs to be callable");
    }
    RValue* current = &g_ExceptionUnhandledHandler;
    // The old root is dropped before the new one is added, so setting the same handler again still
    // ends with one root. Undefined as argument removes the handler.
    if (RValue_GetKind(current) == KIND_OBJECT && current->obj) GC_RemoveRoot(current->obj);
    if (RValue_GetKind(handler.p()) == KIND_OBJECT && handler.v.obj) GC_AddRoot(handler.v.obj);
    // The caller gets the previous handler, which has to be copied before the global is destroyed.
    RValue_Copy(&result, current);
    RValue_Destroy(current);
    *current = handler.v;
    // The global took over the value bit by bit without a new count, so the holder is blanked to
    // keep its destructor from releasing it.
    RValue_InitUndefined(handler.p());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Error objects

void JS_CreateError(const char* name, QZObjectBase* prototype, RValue* result, int argc, const RValue* args)
{
    JS_CreateObject(result);
    QZObjectBase* error = result->obj;
    GCContextScope context(error);
    error->prototype = prototype;
    if (prototype) GC_WriteBarrier(error, prototype);
    error->flags |= OBJFLAG_EXTENSIBLE;
    error->className = "Error";
    ValueHolder message;
    // The first argument is turned into text whatever its kind; without one the message is empty.
    if (argc > 0) JS_ToString(message.p(), &args[0]);
    error->AddString("message", argc > 0 ? RValue_GetCString(message.p()) : "", RVALUE_FLAGS_MEMBER);
    error->AddString("name", name ? name : "", RVALUE_FLAGS_MEMBER);
    error->AddString("callstack", "", RVALUE_FLAGS_MEMBER);
    ValueHolder holder;
    JS_CreateObject(holder.p());
    // A separate object gets a constructor member that points back to the error, and the error
    // holds that object as member 0. The two refer to each other, so freeing them is left to the
    // collector.
    holder.v.obj->AddObject("constructor", error, RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);
    RValue* cell = error->GetOrAddVarRef(0);
    RValue_Destroy(cell);
    RValue_InitObject(cell, holder.v.obj);
    cell->flags = RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;
    // The cell was written directly, so the collector has to be told of the new reference by hand.
    GC_WriteBarrier(error, holder.v.obj);
}

void JS_ThrowReferenceError(const char* message)
{
    // Builds an error named ReferenceError without a prototype and throws it. The callers here
    // return right after it, leaving result as it was at that point.
    ValueHolder text, error;
    RValue_SetString(text.p(), message);
    JS_CreateError("ReferenceError", nullptr, error.p(), 1, text.p());
    Exception_Throw(error.p());
}

int Error_ReportAndZero(const char* format, int a, int b, int c)
{
    char message[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format may use at most three values, all of type int, as the compiler's check is
    // switched off here. Text beyond 1023 characters is cut off, and a null format gives an empty
    // message.
    std::snprintf(message, sizeof message, format ? format : "", a, b, c);
#pragma GCC diagnostic pop
    Error_ReportMessage(message);
    // The constant 0 lets a caller use the report as the value of an expression.
    return 0;
}

void ObjectModel_SetInterpreterTryHooks(const InterpreterTryHooks* hooks) { g_tryHooks = hooks; }

void Object_RegisterInternalBuiltins()
{
    // Some routines stand under several names: F_Fail has four and F_Global two.
    // Method_GetFunctionIndex compares routines, not names, so a method made from one of these
    // rows gets the number of the highest row with that routine.
    Code_Function_Add("@@NewMVLObject@@", F_NewMVLObject, 0, true);
    Code_Function_Add("@@NewMVLArray@@", F_NewMVLArray, 0, true);
    Code_Function_Add("@@This@@", F_This, 0, true);
    Code_Function_Add("@@Global@@", F_Global, 0, true);
    Code_Function_Add("@@try_hook@@", F_TryHook, 2, true);
    Code_Function_Add("@@try_unhook@@", F_TryUnhook, 0, true);
    Code_Function_Add("@@throw@@", F_Throw, 1, true);
    Code_Function_Add("@@finish_catch@@", F_FinishCatch, 0, true);
    Code_Function_Add("@@finish_finally@@", F_FinishFinally, 0, true);
    Code_Function_Add("$PRINT", F_Print, 1, true);
    Code_Function_Add("$FAIL", F_Fail, 1, true);
    Code_Function_Add("$ERROR", F_Fail, 1, true);
    Code_Function_Add("ERROR", F_Fail, 1, true);
    Code_Function_Add("testFailed", F_Fail, 1, true);
    Code_Function_Add("@@typeof@@", F_Typeof, 1, true);
    Code_Function_Add("@@new@@", F_New, 1, true);
    Code_Function_Add("@@delete@@", F_Delete, 1, true);
    Code_Function_Add("exception_unhandled_handler", F_ExceptionUnhandledHandler, 1, true);
    Code_Function_Add("@@instanceof@@", F_Instanceof, 2, true);
    Code_Function_Add("@@Null@@", F_Null, 0, true);
    Code_Function_Add("@@NullObject@@", F_NullObject, 0, true);
    Code_Function_Add("@@Other@@", F_Other, 0, true);
    Code_Function_Add("@@GetInstance@@", F_GetInstance, 1, true);
    Code_Function_Add("@@GlobalScope@@", F_Global, 0, true);
    Code_Function_Add("@@NewObject@@", F_NewObject, 0, true);
    Code_Function_Add("@@NewProperty@@", F_NewProperty, 0, true);
    Code_Function_Add("@@CopyStatic@@", F_CopyStatic, 1, true);
}
