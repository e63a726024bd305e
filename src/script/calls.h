#pragma once
// Running code entries and calling scripts, built-ins and method values.
//
// Every compiled function follows one protocol, which ScriptFrame carries out: on entry it saves
// the current self and sets it to its self argument and pushes its stack-trace record; on every
// exit, normal or by a QZMVLException unwinding through it, the record is popped and the current
// self restored. Script-like functions then fetch their static struct with Script_GetStatic.
#include <cstdint>
#include <exception>
#include <vector>

#include "core/object.h"
#include "core/rvalue.h"
#include "script/code_link.h"  // EventFunction
#include "script/error.h"

class CCode;
class CScriptRef;

// ---------------------------------------------------------------------------------------------
// Frames of compiled functions

class ScriptFrame {
public:
    ScriptFrame(CInstance* self, const char* name) : savedSelf_(g_pCurrentSelf), trace_(name)
    {
        g_pCurrentSelf = reinterpret_cast<QZObjectBase*>(self);
    }
    ~ScriptFrame() { g_pCurrentSelf = savedSelf_; }
    ScriptFrame(const ScriptFrame&) = delete;
    ScriptFrame& operator=(const ScriptFrame&) = delete;

    // The line of the statement about to run, as the compiled code numbers it.
    void Line(int32_t line) { trace_.record.line = line; }
    QZObjectBase* SavedSelf() const { return savedSelf_; }

private:
    QZObjectBase* savedSelf_;
    StackTraceScope trace_;
};

// Sets the current self back to the one saved by the frame.
inline void CurrentSelf_Restore(const ScriptFrame* frame) { g_pCurrentSelf = frame->SavedSelf(); }

// ---------------------------------------------------------------------------------------------
// Run state

// The arguments of the running bytecode script (the argument built-in variables read them); null
// and 0 outside scripts.
extern RValue* g_pArguments;
extern int32_t g_ArgumentCount;

// Set by the -oldexec switch: Code_Execute then runs nothing.
extern bool g_bCodeExecutionOff;

// The interpreter's state as variable access sees it: the bytecode entry running and its self;
// both null while no bytecode runs.
extern CCode* g_pRunningBytecode;
extern QZObjectBase* g_pRunningBytecodeSelf;

// The interpreter plugs in here: running a bytecode entry with the current arguments, and calling
// a bytecode function object. Unset: bytecode does not run.
using BytecodeExecuteFn = void (*)(CInstance* self, CInstance* other, CCode* code, RValue& result, int flag);
using BytecodeFunctionCallFn = void (*)(CInstance* self, CInstance* other, RValue& result, CScriptRef* fn, int argc, RValue* args);
void Code_SetInterpreter(BytecodeExecuteFn execute, BytecodeFunctionCallFn callFunction);
// Runs a bytecode function object through the interpreter; false (nothing run) without one.
bool Code_CallBytecodeFunction(CInstance* self, CInstance* other, RValue& result, CScriptRef* fn, int argc, RValue* args);

// ---------------------------------------------------------------------------------------------
// Running code entries

// Runs a code entry: compiled script entries with no arguments, events as (self, other), bytecode
// through the interpreter, kind-3 entries copy their constant into result. True: errors travel as
// QZMVLException. A native exception of the standard library (std::bad_alloc above all) that
// leaves the code is reported through Error_ReportNativeException; false when that report returns.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue& result, int flag);
bool Code_ExecuteReport(CInstance* self, CInstance* other, CCode* code, RValue& result, int flag);
bool Code_ExecuteOrError(CInstance* self, CInstance* other, CCode* code, RValue& result, int flag);
// The compiled event function that Code_Execute runs for the entry, when that is all it runs (a
// linked, non-script entry of kind 1 or 2 with an event function); else null. Handlers keep it so
// that running them reads one pointer.
EventFunction Code_CompiledEventOf(const CCode* code);
// Runs such a function exactly as Code_Execute runs its entry (switched off, the script error
// flag, native exceptions) and gives the same result. In line: the step dispatch runs it for every
// handler.
inline bool Code_ExecuteCompiledEvent(EventFunction fn, CInstance* self, CInstance* other)
{
    if (g_bCodeExecutionOff) return true;
    g_bScriptError = false;
    try {
        fn(self, other);
    } catch (const std::exception&) {
        Error_ReportNativeException();
        return false;
    }
    return true;
}

struct ScriptArguments {
    int32_t count;
    RValue* values;
};
// Runs a script by index or id with the given arguments (null: none). False for a script that does
// not exist. Bytecode arguments are released afterwards.
bool Script_Perform(int32_t indexOrId, CInstance* self, CInstance* other, int argc, RValue& result, ScriptArguments* arguments);

// ---------------------------------------------------------------------------------------------
// Built-ins, methods and statics

// Room for the copies of a call's arguments: on the stack for up to 16, on the heap beyond.
class CallArgumentCopies {
public:
    explicit CallArgumentCopies(int argc)
    {
        if (argc > kOnStack) {
            spill_.resize(static_cast<size_t>(argc));
            values_ = spill_.data();
        }
    }
    CallArgumentCopies(const CallArgumentCopies&) = delete;
    CallArgumentCopies& operator=(const CallArgumentCopies&) = delete;
    RValue* data() { return values_; }

private:
    static constexpr int kOnStack = 16;
    RValue local_[kOnStack];
    std::vector<RValue> spill_;
    RValue* values_ = local_;
};

// Calls built-in row `index` with borrowed copies of the arguments. The result is undefined when
// the routine starts; its old value is released after the call, so the result may also be passed as
// an argument. An index that did not resolve reports and leaves the result undefined.
RValue& Code_Function_CallByIndex(CInstance* self, CInstance* other, RValue& result, int argc, int32_t index, RValue** args);

// result becomes a method value of a compiled function, bound to `boundSelf` when not null.
void Method_FromFunction(RValue& result, ScriptFunction fn, QZObjectBase* boundSelf);
// The same, returning the value (compiled code's form).
inline RValue* Method_Create(RValue* v, ScriptFunction fn, CInstance* self)
{
    Method_FromFunction(*v, fn, reinterpret_cast<QZObjectBase*>(self));
    return v;
}

// Calls a callee: a method value, or a number naming a built-in row or a script id.
RValue& Method_Call(CInstance* self, CInstance* other, RValue& result, int argc, const RValue& callee, RValue** args);
bool RValue_IsCallable(const RValue* value);

// The static struct of a script id (null below 100000); cached, misses included.
QZObjectBase* Script_GetStatic(int32_t id);
// Forgets the cached statics and method look-ups (the script table changed).
void Script_ClearStaticCache();

// New objects into result (raw storage): a plain struct, an empty method object.
void Struct_Create(RValue& result);
void ScriptRef_Create(RValue& result);
// A locals object of the interpreter: class name "Locals", scope link cleared.
QZObjectBase* VM_CreateLocals(int32_t slotCount);
