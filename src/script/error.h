#pragma once
// Runtime errors, script exceptions and the script call stack.
//
// Every runtime error of the script runtime and of the built-ins goes through Error_Report. Once
// the game data's variable names are loaded (Error_SetVariableNamesLoaded) the report becomes the
// native exception QZMVLException carrying an exception struct with the message, the full report
// text, the failing script, a line and the call stack. Compiled code never catches it: it travels
// up to the frame loop, the event dispatcher or a start-up or shutdown stage, which hand it to
// Exception_ReportUnhandled.
#include <cstdint>

#include "core/object.h"  // BuiltinRoutine, CInstance
#include "core/rvalue.h"

struct VMExecContext;

// ---------------------------------------------------------------------------------------------
// Error state

// Cleared when a code entry starts; set by VM_Error and by Error_Report while reports are
// silenced. Built-ins and the event dispatcher read it.
extern bool g_bScriptError;
// Set once the handler installed with exception_unhandled_handler has been called; from then on
// reports only set g_bScriptError.
extern bool g_bUnhandledHandlerCalled;
// The function value set with exception_unhandled_handler (undefined when none).
extern RValue g_ExceptionUnhandledHandler;
// The value being thrown and the flag set while it is thrown (shared with the "@@throw@@" built-in).
extern RValue g_PendingException;
extern bool g_bExceptionPending;

// From the reading of the game data's variables chunk on, reports are raised as QZMVLException;
// before it they are shown directly.
void Error_SetVariableNamesLoaded(bool loaded);
bool Error_VariableNamesLoaded();

// ---------------------------------------------------------------------------------------------
// Reports

// Formats into 1024 bytes (cut to 1023 characters) and hands the text to the runtime error report
// (abort on, no-throw off). Raises QZMVLException once the variable names are loaded; otherwise
// returns after showing the error, and the caller continues with its failure result.
void Error_Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports the native exception being handled (call it in a block that catches std::exception)
// through Error_Report:
// std::bad_alloc as "Memory allocation failed: out of memory", another standard exception as
// "Unexpected failure: <what>", anything else as "Unexpected failure". Raises QZMVLException as
// Error_Report does; otherwise returns after showing the error.
void Error_ReportNativeException();
// For a native exception that reached the frame loop or a start-up stage (call it in a block that
// catches std::exception): the report above, through the unhandled-exception report when it raised
// the script exception; then the process ends with exit code 1 (or the handler's result).
[[noreturn]] void Error_EndOnNativeException();
// Reports a failure another thread recorded (Thread_TakeFailure) through Error_Report; nothing when
// none waits. The main loop calls it every tick.
void Error_ReportThreadFailure();
// The same for a text that is already formatted (never used as a format). The value code's reports
// (core/report_hook.h) arrive here once Error_InstallReportHook has run.
void Error_ReportMessage(const char* text);
// Makes Error_ReportMessage the value code's report hook; start-up runs it before any script code.
void Error_InstallReportHook();
// The interpreter's fatal error: stops the context when reports are silenced, otherwise reports
// and ends the process with exit code -1.
void VM_Error(VMExecContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---------------------------------------------------------------------------------------------
// The script call stack

// One record per running compiled function, innermost first. A negative line means "no line".
struct StackTraceRecord {
    StackTraceRecord* previous;
    const char* name;
    int32_t line;
};

// The variable that holds the innermost record. The compiled game hands the address of its own at
// load; until then (and after null is passed) the runner's own variable is used.
void StackTrace_SetHeadAddress(StackTraceRecord** head);
StackTraceRecord* StackTrace_Head();
// The variable StackTrace_SetHeadAddress chose (never null): pushes and pops are inline, as every
// call from bytecode and every compiled function makes one of each.
extern StackTraceRecord** g_pStackTraceHead;
inline void StackTrace_Push(StackTraceRecord* record, const char* name, int32_t line = 0)
{
    record->previous = *g_pStackTraceHead;
    record->name = name;
    record->line = line;
    *g_pStackTraceHead = record;
}
// Sets the head back to the record's previous record.
inline void StackTrace_Pop(StackTraceRecord* record) { *g_pStackTraceHead = record->previous; }
int32_t StackTrace_Count();

// A compiled function's record, pushed for the function's scope and popped on every exit,
// exceptions included. Store the line of the statement about to run in `record.line`.
class StackTraceScope {
public:
    explicit StackTraceScope(const char* name) { StackTrace_Push(&record, name, 0); }
    ~StackTraceScope() { StackTrace_Pop(&record); }
    StackTraceScope(const StackTraceScope&) = delete;
    StackTraceScope& operator=(const StackTraceScope&) = delete;

    StackTraceRecord record;
};

// ---------------------------------------------------------------------------------------------
// Script exceptions

// The native exception: carries one script value (normally the exception struct).
class QZMVLException {
public:
    explicit QZMVLException(const RValue& value);
    QZMVLException(const QZMVLException& other);
    QZMVLException& operator=(const QZMVLException& other);
    ~QZMVLException();

    const RValue& Value() const { return value_; }

private:
    RValue value_;
};

// Builds the exception struct into result (raw storage): a plain struct of class name
// "QZMVLException" whose prototype is a fresh "[[QZMVLException]]" object with a "toString" member,
// and members "message", "longMessage", "script", "line" (real) and "stacktrace" (array of
// strings). Frees the stack texts (memory-manager blocks; the table itself is the caller's).
void QZMVLException_Create(RValue* result, CInstance* self, CInstance* other, const char* message, const char* longMessage,
                           const char* script, int32_t line, char** stackTexts, int32_t count);
// Whether v is a struct of class name "QZMVLException".
bool QZMVLException_IsStruct(const RValue* v);

// Stores a copy of the value as the pending exception and unwinds.
void Exception_Throw(const RValue* value);
// Resumes the innermost interpreter try handler when there is one; otherwise clears the pending
// flag and throws QZMVLException (for an exception struct) or reports
// "Unable to find a handler for exception %s\n" (any other value).
void Exception_Unwind();
// Whether a running bytecode frame has a try handler with a catch or finally position.
bool VM_HasTryHandler();
// Calls the unhandled-exception handler or shows the framed report, then ends the process with the
// handler's result or 1.
[[noreturn]] void Exception_ReportUnhandled(const QZMVLException& exception);

// ---------------------------------------------------------------------------------------------
// Seams filled by other parts of the runtime

// The interpreter's side of unwinding: resume the innermost try handler and return true, or false
// when no running bytecode context has one. Unset: no interpreter contexts (compiled code).
using InterpreterUnwindFn = bool (*)();
using InterpreterHasTryFn = bool (*)();
// Stops a context (instruction position to its code size, frame count 0).
using InterpreterStopFn = void (*)(VMExecContext* context);
void Exception_SetInterpreterHooks(InterpreterUnwindFn unwind, InterpreterHasTryFn hasTry, InterpreterStopFn stop);

// Calls the unhandled-exception handler (the global object as self and other, one argument) into
// result; false when the handler is not callable. The default calls method values directly and
// function numbers (built-in rows, script ids) through Method_Call.
using UnhandledHandlerCallFn = bool (*)(RValue* result, const RValue* handler, RValue* exception);
void Exception_SetHandlerCall(UnhandledHandlerCallFn call);

// The script text of a value (a new string value into raw storage). The default covers numbers,
// strings, booleans, undefined, null and structs (through their toString).
using ValueToStringFn = void (*)(RValue* result, const RValue* value);
void Exception_SetToString(ValueToStringFn toString);
void Exception_ValueToString(RValue* result, const RValue* value);

// Ends the process with an exit code. Tests install a hook that throws to observe the code; when
// a hook returns, the process ends all the same. Null restores the real exit.
using ProcessExitFn = void (*)(int code);
void Process_SetExitHook(ProcessExitFn hook);
[[noreturn]] void Process_Exit(int code);

// ---------------------------------------------------------------------------------------------
// Built-ins

// debug_get_callstack ([depth]): the call stack as texts "name:line+1" (or the bare name), innermost
// first, followed by the real 0. Depth 100 by default; a negative depth counts as 0.
void F_DebugGetCallstack(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
