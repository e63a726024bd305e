// Runtime errors, script exceptions and the script call stack.
#include "script/error.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "core/array.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/report_hook.h"
#include "core/thread.h"
#include "core/value_convert.h"
#include "core/value_format.h"
#include "script/arguments.h"
#include "script/calls.h"
#include "script/error_report.h"

// Carries failures from scripts and native code to a report, a script handler or the end of the
// process. Error_Report formats a message and Error_ReportMessage decides whether it is dropped,
// noted as a failed evaluation or shown. A thrown script value waits in g_PendingException while
// Exception_Unwind offers it to the interpreter, and otherwise leaves as a C++ exception or a
// report. Exception_ReportUnhandled deals with what nobody caught and ends in Process_Exit. The
// interpreter, handler call, text conversion and exit step are reached through replaceable
// function pointers, and the state lives in globals used without locking.
bool g_bScriptError = false;
// Once this is set, Error_Report, Error_ReportMessage and VM_Error show nothing more and only
// record the failure.
bool g_bUnhandledHandlerCalled = false;
RValue g_ExceptionUnhandledHandler{{0.0}, 0, KIND_UNDEFINED};
// Keeps its value after unwinding: Exception_Unwind clears only the flag, and the next throw
// releases the old value.
RValue g_PendingException{{0.0}, 0, KIND_UNDEFINED};
bool g_bExceptionPending = false;

namespace {

const char* const kTag = "Files\\Code\\Code_Main";
const char kHashLine[] = "############################################################################################";
// sizeof counts the closing zero byte, hence 93 for 92 characters.
static_assert(sizeof kHashLine == 93, "the report frame is 92 characters wide");

bool g_variableNamesLoaded = false;

// The call stack's head until StackTrace_SetHeadAddress names another; a null address returns to
// this one.
StackTraceRecord* g_ownHead = nullptr;

// All three stay null until Exception_SetInterpreterHooks is called, so they are tested before
// each use.
InterpreterUnwindFn g_interpreterUnwind = nullptr;
InterpreterHasTryFn g_interpreterHasTry = nullptr;
InterpreterStopFn g_interpreterStop = nullptr;

// Declared ahead because the pointers below start out with these defaults.
bool DefaultHandlerCall(RValue* result, const RValue* handler, RValue* exception);
void DefaultToString(RValue* result, const RValue* value);

UnhandledHandlerCallFn g_handlerCall = DefaultHandlerCall;
ValueToStringFn g_toString = DefaultToString;
ProcessExitFn g_exitHook = nullptr;

// Generic selves travel as CInstance* through the built-in signature whatever object they are.
CInstance* AsSelf(QZObjectBase* obj) { return reinterpret_cast<CInstance*>(obj); }
QZObjectBase* AsObject(CInstance* self) { return reinterpret_cast<QZObjectBase*>(self); }

// A method value's compiled function or native routine is called directly, so that a handler that
// sets no result leaves the preset 1; a function number (a built-in row or a script id) is called
// as Method_Call calls it.
bool DefaultHandlerCall(RValue* result, const RValue* handler, RValue* exception)
{
    // A false answer tells Exception_ReportUnhandled that no handler ran, and it prints the framed
    // report instead.
    if (!RValue_IsCallable(handler)) return false;
    if (RValue_GetKind(handler) != KIND_OBJECT) {
        RValue* args[1] = {exception};
        Method_Call(AsSelf(g_pGlobalObject), AsSelf(g_pGlobalObject), *result, 1, *handler, args);
        return true;
    }
    auto* fn = static_cast<CScriptRef*>(handler->obj);
    // A method bound to an object runs with that object as self, any other with the global object.
    QZObjectBase* self = fn->boundSelf.kind == KIND_OBJECT && fn->boundSelf.obj ? fn->boundSelf.obj : g_pGlobalObject;
    // The first routine that is set wins. Compiled and pointer routines take an array of pointers
    // to arguments, while a native routine takes the argument cells themselves, so exception is
    // passed directly there.
    if (fn->compiledFunction) {
        RValue* args[1] = {exception};
        fn->compiledFunction(AsSelf(self), AsSelf(g_pGlobalObject), *result, 1, args);
        return true;
    }
    if (fn->nativeRoutine) {
        fn->nativeRoutine(*result, AsSelf(self), AsSelf(g_pGlobalObject), 1, exception);
        return true;
    }
    if (fn->pointerRoutine) {
        RValue* args[1] = {exception};
        fn->pointerRoutine(AsSelf(self), AsSelf(g_pGlobalObject), *result, 1, args);
        return true;
    }
    return false;
}

void NumberText(RValue* result, double x)
{
    if (std::isnan(x)) {
        RValue_InitString(result, "NaN");
    } else if (std::isinf(x)) {
        RValue_InitString(result, x > 0 ? "Infinity" : "-Infinity");
    } else if (x == 0.0) {
        // Negative zero also equals 0.0, so it is written without a sign.
        RValue_InitString(result, "0");
    } else {
        char text[256];
        Number_ToShortestText(text, x, sizeof text);
        RValue_InitString(result, text);
    }
}

void DefaultToString(RValue* result, const RValue* value)
{
    // The old content of result is overwritten, not released, so callers must pass a cell that
    // owns nothing.
    result->flags = 0;
    switch (RValue_GetKind(value)) {
        case KIND_REAL: NumberText(result, value->real); return;
        case KIND_INT32:
        case KIND_REF: NumberText(result, value->i32); return;
        case KIND_INT64: NumberText(result, static_cast<double>(value->i64)); return;
        case KIND_STRING: RValue_InitString(result, RValue_GetCString(value)); return;
        case KIND_UNDEFINED: RValue_InitString(result, "undefined"); return;
        case KIND_NULL: RValue_InitString(result, "null"); return;
        case KIND_BOOL: RValue_InitString(result, value->real != 0.0 ? "true" : "false"); return;
        case KIND_OBJECT: {
            RValue text;
            RValue_InitUnset(&text);
            if (value->obj) Object_CallToString(value->obj, &text);
            // A string from the object's own toString is handed over by plain assignment. Its
            // reference now belongs to result, so text must not be destroyed on this path.
            if (RValue_GetKind(&text) == KIND_STRING) {
                *result = text;
                result->flags = 0;
                return;
            }
            // Anything other than a string is dropped, and the general text conversion is used.
            // Its block belongs to this code and is freed once result has been made from it.
            RValue_Destroy(&text);
            char* block = RValue_ToNewText(value);
            RValue_InitString(result, block);
            MemoryManager_Free(block);
            return;
        }
        default: RValue_InitString(result, "[[unknown]]"); return;
    }
}

// The prototype's "toString": the standard text of a struct.
void ExceptionToString(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    // Here result is a live cell of the caller, so its old value is released before the new text
    // goes in.
    RValue_Destroy(&result);
    Struct_DefaultToString(&result, AsObject(self));
}

// Called for each new exception, so exceptions do not share a prototype and a script changing one
// leaves the others alone.
QZObjectBase* NewExceptionPrototype()
{
    QZObjectBase* proto = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    Object_InitPlain(proto, "[[QZMVLException]]");
    auto* toString = new CScriptRef(0);
    Object_InitPlain(toString, "Function");
    toString->nativeRoutine = ExceptionToString;
    toString->name = "toString";
    toString->AddReal("length", 0, 0);
    proto->AddObject("toString", toString, RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);
    return proto;
}

}  // namespace

// Points to the head rather than holding it, so readers see each push and pop made by whoever owns
// that head.
StackTraceRecord** g_pStackTraceHead = &g_ownHead;

// ---------------------------------------------------------------------------------------------
// Error state and reports

void Error_SetVariableNamesLoaded(bool loaded) { g_variableNamesLoaded = loaded; }
bool Error_VariableNamesLoaded() { return g_variableNamesLoaded; }

void Error_ReportMessage(const char* text)
{
    if (g_bUnhandledHandlerCalled) {
        g_bScriptError = true;
        return;
    }
    // While errors are suppressed, nothing is shown and the failure is only recorded for the code
    // that asked for the suppression.
    if (Error_IsSuppressed()) {
        Error_SetEvaluationFailed(true);
        return;
    }
    char message[1024];
    // Longer text is cut to 1023 bytes, and a null text becomes an empty message.
    std::snprintf(message, sizeof message, "%s", text ? text : "");
    Error_ReportRuntimeError(message, true, false);
}

void Error_InstallReportHook() { Report_SetHook(Error_ReportMessage); }

void Error_Report(const char* format, ...)
{
    if (g_bUnhandledHandlerCalled) {
        g_bScriptError = true;
        return;
    }
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format ? format : "", args);
    va_end(args);
    // The text is already formatted and goes on as plain data through "%s", so percent signs that
    // came in with an argument are not read as format codes.
    Error_ReportMessage(message);
}

void Error_ReportNativeException()
{
    char message[512];
    try {
        // Throws the current exception again to sort it by type. This must be called from inside a
        // catch block: with no exception in flight, a bare throw ends the program through
        // std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        std::snprintf(message, sizeof message, "Memory allocation failed: out of memory");
    } catch (const std::exception& e) {
        // e.what() belongs to the exception object, so its text is copied before the handler ends.
        std::snprintf(message, sizeof message, "Unexpected failure: %s", e.what());
    } catch (...) {
        std::snprintf(message, sizeof message, "Unexpected failure");
    }
    Error_ReportMessage(message);
}

// The report may itself raise a script exception. That one goes to Exception_ReportUnhandled,
// which ends the process itself; otherwise the exit code is 1.
void Error_EndOnNativeException()
{
    try {
        Error_ReportNativeException();
    } catch (const QZMVLException& e) {
        Exception_ReportUnhandled(e);
    }
    Process_Exit(1);
}

void Error_ReportThreadFailure()
{
    std::string text;
    if (Thread_TakeFailure(&text)) Error_ReportMessage(text.c_str());
}

// The fatal counterpart of Error_Report. The error flag is set before anything else, so it holds
// on each way out.
void VM_Error(VMExecContext* context, const char* format, ...)
{
    g_bScriptError = true;
    if (g_bUnhandledHandlerCalled || Error_IsSuppressed()) {
        if (Error_IsSuppressed()) Error_SetEvaluationFailed(true);
        // A silenced error must still halt the bytecode, so the interpreter is asked to stop this
        // context before control returns to the caller.
        if (context && g_interpreterStop) g_interpreterStop(context);
        return;
    }
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format ? format : "", args);
    va_end(args);
    Error_ReportRuntimeError(message, true, false);
    // Reached only if the report returns normally; a report that raises leaves through the
    // exception instead.
    Process_Exit(-1);
}

// ---------------------------------------------------------------------------------------------
// Call stack

void StackTrace_SetHeadAddress(StackTraceRecord** head) { g_pStackTraceHead = head ? head : &g_ownHead; }
StackTraceRecord* StackTrace_Head() { return *g_pStackTraceHead; }

int32_t StackTrace_Count()
{
    // Walks from the innermost call outward through previous, so the cost grows with the depth of
    // the stack.
    int32_t n = 0;
    for (StackTraceRecord* r = *g_pStackTraceHead; r; r = r->previous) ++n;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Exceptions

QZMVLException::QZMVLException(const RValue& value) { RValue_Copy(&value_, &value); }
// C++ may copy an exception object while it is thrown or caught, so each copy takes its own hold
// on the value and the destructor releases it.
QZMVLException::QZMVLException(const QZMVLException& other) { RValue_Copy(&value_, &other.value_); }
QZMVLException& QZMVLException::operator=(const QZMVLException& other)
{
    // value_ already holds something here, so it is assigned, whereas the constructors copy into a
    // raw cell.
    RValue_Assign(&value_, &other.value_);
    return *this;
}
QZMVLException::~QZMVLException() { RValue_Destroy(&value_); }

// Builds the struct that scripts catch. Null texts become empty strings. The strings in stackTexts
// are taken over and freed here, but the array holding them stays with the caller. result is
// overwritten without a release, so it must own nothing.
void QZMVLException_Create(RValue* result, CInstance*, CInstance*, const char* message, const char* longMessage, const char* script,
                           int32_t line, char** stackTexts, int32_t count)
{
    QZObjectBase* proto = NewExceptionPrototype();
    QZObjectBase* obj = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    Object_InitPlain(obj, "QZMVLException");
    obj->prototype = proto;
    // The prototype is stored by a direct write to the field, so the collector has to be told of
    // the new link from obj to proto.
    GC_WriteBarrier(obj, proto);

    obj->AddString("message", message ? message : "", RVALUE_FLAGS_MEMBER);
    obj->AddString("longMessage", longMessage ? longMessage : "", RVALUE_FLAGS_MEMBER);
    obj->AddString("script", script ? script : "", RVALUE_FLAGS_MEMBER);
    obj->AddReal("line", line, RVALUE_FLAGS_MEMBER);

    RValue stack;
    RValue_InitUnset(&stack);  // the new array releases what the cell held: nothing
    stack.flags = 0;
    RValue_SetNewArray(&stack, obj);
    RefDynamicArrayOfRValue* a = stack.arr;
    if (count > 0) {
        a->Resize(count);  // sized by its last element first
        for (int32_t i = count - 1; i >= 0; --i) {
            RValue_InitString(&a->items[i], stackTexts && stackTexts[i] ? stackTexts[i] : "");
            a->items[i].flags = 0;
            if (stackTexts) MemoryManager_Free(stackTexts[i]);
        }
    }
    obj->AddRValue("stacktrace", &stack, RVALUE_FLAGS_MEMBER);
    RValue_Destroy(&stack);

    result->obj = obj;
    result->flags = 0;
    result->kind = KIND_OBJECT;
}

bool QZMVLException_IsStruct(const RValue* v)
{
    // Recognised by class name alone, which is the name QZMVLException_Create gives its structs.
    return RValue_GetKind(v) == KIND_OBJECT && v->obj && v->obj->className && std::strcmp(v->obj->className, "QZMVLException") == 0;
}

void Exception_Throw(const RValue* value)
{
    RValue copy;
    RValue_Copy(&copy, value);  // the value may live inside the pending one
    RValue_Destroy(&g_PendingException);
    // A plain assignment moves the reference from the local into the global, so copy is not
    // destroyed afterwards.
    g_PendingException = copy;
    g_bExceptionPending = true;
    Exception_Unwind();
}

void Exception_Unwind()
{
    // The interpreter gets the first chance. If it takes the value, the pending flag is left set
    // for it and this returns normally.
    if (g_interpreterUnwind && g_interpreterUnwind()) return;
    g_bExceptionPending = false;
    // Only exception structs travel on as C++ exceptions. Any other thrown value, such as a number
    // or a string, is turned into text and reported below.
    if (QZMVLException_IsStruct(&g_PendingException)) throw QZMVLException(g_PendingException);

    RValue text;
    Exception_ValueToString(&text, &g_PendingException);
    const RValue* pending = &g_PendingException;
    QZObjectBase* obj = RValue_GetKind(pending) == KIND_OBJECT ? pending->obj : nullptr;
    if (obj && obj->HasMember("callstack")) {
        RValue callstack;
        Exception_ValueToString(&callstack, obj->FindMemberByName("callstack"));
        // Error_Report may raise and leave this function early. Plain copies let both cells be
        // released beforehand, and the guards free the copies on either way out.
        char* a = String_Duplicate(RValue_GetCString(&text));
        char* b = String_Duplicate(RValue_GetCString(&callstack));
        RValue_Destroy(&text);
        RValue_Destroy(&callstack);
        struct Free {
            char* p;
            ~Free() { MemoryManager_Free(p); }
        } fa{a}, fb{b};  // freed when the report raises too
        Error_Report("Unable to find a handler for exception %s\n%s\n", a ? a : "", b ? b : "");
        return;
    }
    char* a = String_Duplicate(RValue_GetCString(&text));
    RValue_Destroy(&text);
    struct Free {
        char* p;
        ~Free() { MemoryManager_Free(p); }
    } fa{a};
    Error_Report("Unable to find a handler for exception %s\n", a ? a : "");
}

bool VM_HasTryHandler() { return g_interpreterHasTry && g_interpreterHasTry(); }

// Tries the script's handler first and the framed report second, then ends the process, so it does
// not return.
void Exception_ReportUnhandled(const QZMVLException& exception)
{
    int code = 1;
    bool handled = false;
    RValue value;
    RValue_Copy(&value, &exception.Value());
    {
        RValue result;
        // The preset 1 becomes the exit code when the handler sets no result.
        RValue_FromReal(&result, 1.0);
        result.flags = 0;
        try {
            handled = g_handlerCall(&result, &g_ExceptionUnhandledHandler, &value);
            if (handled) {
                // Set only after the handler has returned, so an error inside the handler is still
                // raised and reaches the catch below.
                g_bUnhandledHandlerCalled = true;
                code = RValue_ToInt32(&result);
            }
        } catch (const QZMVLException&) {
            // The handler itself failed: fall back to the framed report of the original exception.
            g_bUnhandledHandlerCalled = true;
            handled = false;
        }
        RValue_Destroy(&result);
    }
    if (!handled) {
        TErrStreamConsole text;
        if (!QZMVLException_IsStruct(&value)) {
            RValue s;
            Exception_ValueToString(&s, &value);
            text.Output("%s\n", RValue_GetCString(&s));
            RValue_Destroy(&s);
        } else {
            QZObjectBase* obj = value.obj;
            const RValue* longMessage = obj->FindMemberByName("longMessage");
            text.Output("%s\n", kHashLine);
            // Printed without an added line break, so the closing frame starts on its own line
            // only if longMessage ends with one.
            text.Output("%s", longMessage ? RValue_GetCString(longMessage) : "");
            text.Output("%s\n", kHashLine);
            const RValue* stack = obj->FindMemberByName("stacktrace");
            // Scripts can change the members of the struct, so a stacktrace that is missing or no
            // longer an array is skipped.
            if (stack && RValue_GetKind(stack) == KIND_ARRAY && stack->arr) {
                for (int32_t i = 0; i < stack->arr->length; ++i) {
                    RValue s;
                    Exception_ValueToString(&s, &stack->arr->items[i]);
                    text.Output("%s\n", RValue_GetCString(&s));
                    RValue_Destroy(&s);
                }
            }
        }
        Error_ShowErrorText(text.Text(), true);
        code = 1;
    }
    RValue_Destroy(&value);
    Process_Exit(code);
}

// Replaces all three hooks at once. A null one switches its step off, and without unwind every
// throw leaves the interpreter.
void Exception_SetInterpreterHooks(InterpreterUnwindFn unwind, InterpreterHasTryFn hasTry, InterpreterStopFn stop)
{
    g_interpreterUnwind = unwind;
    g_interpreterHasTry = hasTry;
    g_interpreterStop = stop;
}

// Null brings the default back, so g_handlerCall and g_toString can be called without a test.
void Exception_SetHandlerCall(UnhandledHandlerCallFn call) { g_handlerCall = call ? call : DefaultHandlerCall; }
void Exception_SetToString(ValueToStringFn toString) { g_toString = toString ? toString : DefaultToString; }
void Exception_ValueToString(RValue* result, const RValue* value) { g_toString(result, value); }

void Process_SetExitHook(ProcessExitFn hook) { g_exitHook = hook; }

void Process_Exit(int code)
{
    if (g_exitHook) g_exitHook(code);
    // std::_Exit runs no atexit handlers or static destructors and need not flush streams, so
    // buffered output is written out here. The hook comes first, so what it prints is flushed too.
    std::fflush(nullptr);
    std::_Exit(code);
}

// ---------------------------------------------------------------------------------------------
// debug_get_callstack

void F_DebugGetCallstack(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Without an argument at most 100 calls are listed, and a negative depth counts as 0.
    int32_t depth = argc > 0 ? Arg_GetInt32(argc, args, 0) : 100;
    if (depth < 0) depth = 0;
    const int32_t count = StackTrace_Count();
    const int32_t n = count < depth ? count : depth;

    RValue_SetNewArray(&result, g_pCurrentSelf);
    RefDynamicArrayOfRValue* a = result.arr;
    // With three calls on the stack and the default depth, the array has four elements.
    a->Resize(n + 1);  // the last element stays the real 0
    StackTraceRecord* r = StackTrace_Head();
    for (int32_t i = 0; i < n && r; ++i, r = r->previous) {
        const char* name = r->name ? r->name : "";
        // A negative line means none is known, so the name stands alone.
        if (r->line < 0) {
            RValue_InitString(&a->items[i], name);
        } else {
            char text[1024];
            // Lines are stored from 0 and shown from 1: a stored 11 prints as name:12. Widening
            // before the addition keeps the largest 32-bit line from overflowing.
            std::snprintf(text, sizeof text, "%s:%lld", name, static_cast<long long>(r->line) + 1);
            RValue_InitString(&a->items[i], text);
        }
        a->items[i].flags = 0;
    }
}
