// Running code entries and calling scripts, built-ins and method values.
#include "script/calls.h"

#include <exception>
#include <vector>

#include "core/hash_map.h"
#include "core/value_convert.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/method_builtins.h"
#include "script/object_model.h"

// Decides for a call whether a compiled function, a built-in row or the plugged-in bytecode
// interpreter does the work. Code_Execute runs one code entry, Script_Perform runs a script by
// number and publishes its arguments in two globals, and Method_Call takes a callable value and
// passes built-in numbers on to Code_Function_CallByIndex. Code_SetInterpreter has to run before
// bytecode can. Two caches, built on first use, lead from scripts to static structs and from
// compiled functions to scripts; Script_ClearStaticCache drops them.
RValue* g_pArguments = nullptr;
int32_t g_ArgumentCount = 0;
bool g_bCodeExecutionOff = false;
CCode* g_pRunningBytecode = nullptr;
QZObjectBase* g_pRunningBytecodeSelf = nullptr;

namespace {

BytecodeExecuteFn g_execute = nullptr;
BytecodeFunctionCallFn g_callFunction = nullptr;

// Script index -> static struct (null entries cache misses); compiled function -> script record.
HashMap* g_staticCache = nullptr;
PtrHashMap* g_functionScripts = nullptr;

// Saves the current arguments for a scope and restores them on every exit.
class ArgumentScope {
public:
    ArgumentScope() : values_(g_pArguments), count_(g_ArgumentCount) {}
    ~ArgumentScope()
    {
        g_pArguments = values_;
        g_ArgumentCount = count_;
    }
    ArgumentScope(const ArgumentScope&) = delete;
    ArgumentScope& operator=(const ArgumentScope&) = delete;

private:
    // Borrowed: the array belongs to the call that published it, so the scope puts the pointer
    // back and releases no value.
    RValue* values_;
    int32_t count_;
};

// Overwrites without releasing. Callers first destroy the old value or move it elsewhere;
// otherwise its reference would be lost.
void SetUndefined(RValue* v)
{
    v->i64 = 0;
    v->flags = 0;
    v->kind = KIND_UNDEFINED;
}

bool IsNumberKind(uint32_t kind) { return kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL; }

// The objectKind test is what makes the cast valid; a struct or any other value gives null.
CScriptRef* MethodOf(const RValue& v)
{
    if (RValue_GetKind(&v) != KIND_OBJECT || !v.obj || v.obj->objectKind != OBJKIND_METHOD) return nullptr;
    return static_cast<CScriptRef*>(v.obj);
}

// A function number names a built-in row or an existing script.
bool IsFunctionNumber(int32_t n)
{
    if (n < 0) return false;
    // With 2000 rows, 1999 is a built-in, while 2000 fails here and also the next test, as it lies
    // below SCRIPT_ID_FIRST.
    if (n < Code_Function_Count()) return true;
    return n >= SCRIPT_ID_FIRST && Script_Exists(n);
}

// Takes a null script as well, so the result of a script lookup can be passed in untested.
ScriptFunction CompiledFunctionOf(const CScript* s)
{
    const CodeLinkEntry* e = s ? s->GetLinkEntry() : nullptr;
    return e ? e->script : nullptr;
}

CScript* ScriptOfFunction(ScriptFunction fn)
{
    if (!g_functionScripts) {
        g_functionScripts = new PtrHashMap(8);
        g_functionScripts->Init();
    }
    void* key = reinterpret_cast<void*>(fn);
    if (const PtrHashMap::Entry* e = g_functionScripts->Find(key)) return static_cast<CScript*>(e->value);
    CScript* found = Script_FindByFunction(fn);
    // A function without a script is stored as null too, so the search is not repeated for it. A
    // script that gets this function later is seen after Script_ClearStaticCache.
    g_functionScripts->Insert(key, found);
    return found;
}

// Calls a method object that has no compiled function, with counted copies of the arguments.
void CallFunctionObject(CInstance* self, CInstance* other, RValue& result, CScriptRef* fn, int argc, RValue** args)
{
    // FunctionObject_Call takes the values in one row, while the callers here hold a table of
    // pointers to them.
    std::vector<RValue> copies(static_cast<size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) RValue_Copy(&copies[static_cast<size_t>(i)], args[i]);
    // Releases the copies on every exit from the call, exceptions included. It is declared after
    // the vector and so is destroyed before it, while the elements still exist.
    struct Release {
        std::vector<RValue>& values;
        ~Release()
        {
            for (RValue& v : values) {
                RValue_Destroy(&v);
                SetUndefined(&v);
            }
        }
    } release{copies};
    FunctionObject_Call(reinterpret_cast<QZObjectBase*>(self), reinterpret_cast<QZObjectBase*>(other), &result, fn, argc, copies.data());
}

}  // namespace

// While a pointer is null its route is off: Code_Execute passes over bytecode and still returns
// true, and Code_CallBytecodeFunction returns false.
void Code_SetInterpreter(BytecodeExecuteFn execute, BytecodeFunctionCallFn callFunction)
{
    g_execute = execute;
    g_callFunction = callFunction;
}

bool Code_CallBytecodeFunction(CInstance* self, CInstance* other, RValue& result, CScriptRef* fn, int argc, RValue* args)
{
    if (!g_callFunction) return false;
    g_callFunction(self, other, result, fn, argc, args);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Running code entries

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue& result, int flag)
{
    // Having nothing to run counts as success; the result and the script error flag keep their old
    // values.
    if (g_bCodeExecutionOff || !code) return true;
    g_bScriptError = false;
    if (code->kind == 1 || code->kind == 2) {
        // A native failure inside the code (memory that cannot be had, most often) becomes the
        // runtime's error report here, where the script call began, so that it travels on as any
        // runtime error does; when the report returns, the call fails.
        try {
            // A link entry takes precedence: the code words are not looked at when there is one,
            // even if its function pointer is null. A script entry started here gets no arguments,
            // and an event function has no result parameter, so the result stays as it was.
            if (const CodeLinkEntry* e = code->linkEntry) {
                if (code->isScript) {
                    if (e->script) e->script(self, other, result, 0, nullptr);
                } else if (e->event) {
                    e->event(self, other);
                }
            } else if (code->codeWords && g_execute) {
                g_execute(self, other, code, result, flag);
            }
        } catch (const std::exception&) {
            // Exceptions derived from std::exception end here; anything else thrown goes on to the
            // caller.
            Error_ReportNativeException();
            return false;
        }
    } else if (code->kind == 3) {
        // An entry of kind 3 runs nothing: its value is a stored constant, copied so that the
        // entry keeps its own.
        RValue_Destroy(&result);
        RValue_Copy(&result, &code->constant);
    }
    return true;
}

EventFunction Code_CompiledEventOf(const CCode* code)
{
    // A script entry is left out because its function has a different signature. Null tells the
    // caller to go through Code_Execute.
    if (!code || (code->kind != 1 && code->kind != 2) || !code->linkEntry || code->isScript) return nullptr;
    return code->linkEntry->event;
}

bool Code_ExecuteReport(CInstance* self, CInstance* other, CCode* code, RValue& result, int flag)
{
    return Code_Execute(self, other, code, result, flag);
}

bool Code_ExecuteOrError(CInstance* self, CInstance* other, CCode* code, RValue& result, int flag)
{
    return Code_Execute(self, other, code, result, flag);
}

bool Script_Perform(int32_t indexOrId, CInstance* self, CInstance* other, int argc, RValue& result, ScriptArguments* arguments)
{
    // Takes a plain index or a script id: 7 and SCRIPT_ID_FIRST + 7 both reach script 7.
    const int32_t index = indexOrId >= SCRIPT_ID_FIRST ? indexOrId - SCRIPT_ID_FIRST : indexOrId;
    CScript* s = Script_Get(index);
    if (!s) return false;
    // A holder never gives more values than it has.
    int32_t count = arguments ? argc : 0;
    if (arguments && count > arguments->count) count = arguments->count;
    // An argc of 5 with a holder of 3 values gives 3; a negative argc, or no holder, gives 0.
    if (count < 0) count = 0;
    RValue* values = arguments ? arguments->values : nullptr;

    if (CCode* code = s->GetCode()) {
        // True says that the script exists, not that something ran.
        if (code->linkEntry || !code->codeWords) return true;
        // Must come before the two globals are overwritten, so that a script called from within
        // another gives the outer one its arguments back.
        ArgumentScope saved;
        g_pArguments = values;
        g_ArgumentCount = count;
        // On the bytecode route the passed values are used up: they are released when the script
        // ends, also by an exception, and set undefined so that the holder keeps no stale
        // reference. The compiled route below does not release them here.
        struct Release {
            RValue* values;
            int32_t count;
            ~Release()
            {
                for (int32_t i = 0; i < count; ++i) {
                    RValue_Destroy(&values[i]);
                    SetUndefined(&values[i]);
                }
            }
        } release{values, count};
        Code_ExecuteOrError(self, other, code, result, 0);
        return true;
    }

    ScriptFunction fn = CompiledFunctionOf(s);
    if (!fn) return true;
    ArgumentScope saved;
    g_pArguments = values;
    g_ArgumentCount = count;
    // Compiled functions take a table of pointers. With 3 values it points at values[0] to
    // values[2], so a write to an argument reaches the holder's own value.
    std::vector<RValue*> table(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) table[static_cast<size_t>(i)] = &values[i];
    fn(self, other, result, count, table.data());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Built-ins

RValue& Code_Function_CallByIndex(CInstance* self, CInstance* other, RValue& result, int argc, int32_t index, RValue** args)
{
    // Built-in routines read their arguments as one row of values, while the callers pass a table
    // of pointers.
    CallArgumentCopies copies(argc);
    RValue* values = copies.data();
    // Borrowed copies: the caller keeps its references.
    for (int i = 0; i < argc; ++i) values[i] = *args[i];
    // The result starts undefined, but an old value that holds a reference is released only after
    // the call: the result may be one of the arguments (x = f(x)), whose borrowed copy must stay
    // valid meanwhile. (A plain old value is not copied aside: its kind tells that at no cost.)
    struct ReleaseAfter {
        RValue value;
        ~ReleaseAfter() { RValue_Destroy(&value); }
    } previous;
    previous.value.kind = KIND_UNDEFINED;
    // For x = f(x) with a counted value in x, its reference moves into previous and the result
    // becomes undefined. The release in Code_Function_Call then finds nothing to free, the routine
    // reads a valid argument, and previous lets go of the value afterwards.
    if (RValue_NeedsRelease(&result)) previous.value = result;
    SetUndefined(&result);
    Code_Function_Call(index, result, self, other, argc < 0 ? 0 : argc, values);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Methods

void Method_FromFunction(RValue& result, ScriptFunction fn, QZObjectBase* boundSelf)
{
    auto* ref = new CScriptRef(static_cast<uint32_t>(g_VariableInstanceCount));
    RValue_Destroy(&result);
    result.obj = ref;
    result.flags = 0;
    result.kind = KIND_OBJECT;
    // Without a bound self the method later runs with the self of whoever calls it.
    if (boundSelf) Method_Bind(ref, boundSelf);
    ref->compiledFunction = fn;
    CScript* s = ScriptOfFunction(fn);
    // A function that belongs to no script still gives a method that can be called; it just lacks
    // the constructor flag and the static struct.
    if (!s) return;
    if (s->IsConstructor()) ref->flags |= OBJFLAG_CONSTRUCTOR;
    // The static struct is made on first need and kept on the script, so methods made later from
    // the same function share it.
    if (!s->staticObject) {
        s->staticObject = MethodObject_Create();
        s->staticObject->className = s->name;
    }
    ref->staticObject = s->staticObject;
    // The collector has to be told of a reference stored into an existing object, or it could miss
    // that the static struct is in use.
    GC_WriteBarrier(ref, s->staticObject);
}

RValue& Method_Call(CInstance* self, CInstance* other, RValue& result, int argc, const RValue& callee, RValue** args)
{
    const uint32_t kind = RValue_GetKind(&callee);
    if (IsNumberKind(kind)) {
        const int32_t n = RValue_ToInt32(&callee);
        // Tested before the result is released, so a number that names no function leaves the
        // result as it was, as does a value that is not a method further down.
        if (!IsFunctionNumber(n)) {
            Error_Report("attempting to call invalid function with script index %d", n);
            Error_Report("argument is not a method, unable to call");
            return result;
        }
        // An unbound function number: the same call a method value made for it would make.
        RValue_Destroy(&result);
        SetUndefined(&result);
        if (n < Code_Function_Count()) return Code_Function_CallByIndex(self, other, result, argc, n, args);
        // Not tested for null: IsFunctionNumber has already required that the script exists.
        CScript* s = Script_Get(n - SCRIPT_ID_FIRST);
        if (ScriptFunction fn = CompiledFunctionOf(s)) {
            fn(self, other, result, argc, args);
        } else if (s->GetCode() && g_callFunction) {
            // The interpreter route needs a function object, so one is made for this call with
            // just the script filled in. A script with neither a compiled function nor code that
            // can be interpreted leaves the result undefined.
            auto* bytecodeFn = new CScriptRef(static_cast<uint32_t>(g_VariableInstanceCount));
            bytecodeFn->script = s;
            CallFunctionObject(self, other, result, bytecodeFn, argc, args);
        }
        return result;
    }
    CScriptRef* fn = MethodOf(callee);
    if (!fn) {
        Error_Report("argument is not a method, unable to call");
        return result;
    }
    RValue_Destroy(&result);
    SetUndefined(&result);
    // A bound method replaces the caller's self; other stays the caller's.
    if (fn->boundSelf.kind == KIND_OBJECT && fn->boundSelf.obj) self = reinterpret_cast<CInstance*>(fn->boundSelf.obj);
    if (fn->compiledFunction) {
        // The compiled function gets the caller's own argument table, so its writes to arguments
        // reach the caller. The route below works on copies.
        fn->compiledFunction(self, other, result, argc, args);
        return result;
    }
    CallFunctionObject(self, other, result, fn, argc, args);
    return result;
}

// Makes the same tests as Method_Call, so a value accepted here is not turned away there as long
// as the rows and scripts stay the same.
bool RValue_IsCallable(const RValue* value)
{
    const uint32_t kind = RValue_GetKind(value);
    if (kind == KIND_OBJECT) return MethodOf(*value) != nullptr;
    if (!IsNumberKind(kind)) return false;
    return IsFunctionNumber(RValue_ToInt32(value));
}

// ---------------------------------------------------------------------------------------------
// Statics

QZObjectBase* Script_GetStatic(int32_t id)
{
    if (id < SCRIPT_ID_FIRST) return nullptr;
    const int32_t index = id - SCRIPT_ID_FIRST;
    if (!g_staticCache) {
        g_staticCache = new HashMap(8);
        g_staticCache->Init();
    }
    if (const HashMap::Entry* e = g_staticCache->Find(index)) return static_cast<QZObjectBase*>(e->value);
    QZObjectBase* found = nullptr;
    if (CScript* s = Script_Get(index)) {
        if (!s->staticObject) s->staticObject = MethodObject_Create();
        found = s->staticObject;
    } else {
        // Without a script of that index, a code entry carrying the index may still own the static
        // struct; the first match in list order is taken.
        for (CCode* c = Code_ListHead(); c; c = c->next) {
            if (c->codeIndex == index) {
                found = c->GetMethodObject();
                break;
            }
        }
    }
    // Null is stored as well, which spares a second walk through the code list. A script or code
    // entry added later under this index stays unseen until Script_ClearStaticCache.
    g_staticCache->Insert(index, found);
    return found;
}

// Has to run when scripts or code entries are freed or replaced, because both caches hold plain
// pointers to what they found. Static structs already made stay on their scripts, and the caches
// are built again on next use.
void Script_ClearStaticCache()
{
    MethodCache_Clear();
    if (g_staticCache) {
        g_staticCache->Free();
        delete g_staticCache;
        g_staticCache = nullptr;
    }
    if (g_functionScripts) {
        g_functionScripts->Free();
        delete g_functionScripts;
        g_functionScripts = nullptr;
    }
}

// Overwrites the result without releasing it, unlike Method_FromFunction, so the caller must pass
// a value that holds no reference.
void Struct_Create(RValue& result)
{
    result.obj = QZObjectBase_Allocate(static_cast<uint32_t>(g_VariableInstanceCount), KIND_UNSET, OBJKIND_STRUCT, false);
    result.flags = 0;
    result.kind = KIND_OBJECT;
}

// The result is overwritten unreleased here too. The new object has nothing to run until the
// caller gives it a script or a compiled function.
void ScriptRef_Create(RValue& result)
{
    result.obj = new CScriptRef(static_cast<uint32_t>(g_VariableInstanceCount));
    result.flags = 0;
    result.kind = KIND_OBJECT;
}

QZObjectBase* VM_CreateLocals(int32_t slotCount)
{
    // The test keeps a negative count from turning into a huge unsigned one: -1 would ask for
    // 4294967295 slots, and gives 0 instead.
    QZObjectBase* o = QZObjectBase_Allocate(static_cast<uint32_t>(slotCount > 0 ? slotCount : 0), KIND_UNSET, OBJKIND_STRUCT, false);
    o->className = "Locals";
    o->poolPrev = nullptr;
    return o;
}
