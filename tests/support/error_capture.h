#pragma once
// Test helpers for the runtime error report: a scope that observes reports (raised as script
// exceptions, or shown on the release console), and an exit hook that turns the end of the process
// into a C++ exception carrying the exit code.
#include <gtest/gtest.h>

#include <string>

#include "core/console.h"
#include "core/report_hook.h"
#include "script/error.h"
#include "script/error_report.h"
#include "support/console_capture.h"

// Thrown by the exit hook of ErrorScope instead of ending the process.
struct ProcessExitCalled {
    int code;
};

// While it lives: a clean error state, the release console captured, reports raised as
// QZMVLException when `raising` (as once the game data's variable names are loaded) and shown
// otherwise, and Process_Exit throwing ProcessExitCalled.
class ErrorScope {
public:
    explicit ErrorScope(bool raising) : release_(ReleaseConsole), previousHook_(Report_SetHook(Error_ReportMessage))
    {
        Reset();
        Error_SetVariableNamesLoaded(raising);
        Process_SetExitHook([](int code) { throw ProcessExitCalled{code}; });
    }
    ~ErrorScope()
    {
        Reset();
        Error_SetVariableNamesLoaded(false);
        Process_SetExitHook(nullptr);
        Report_SetHook(previousHook_);
    }
    ErrorScope(const ErrorScope&) = delete;
    ErrorScope& operator=(const ErrorScope&) = delete;

    // What the release console received.
    const std::string& shown() const { return release_.text(); }
    // The shown text, then a clean state so that the next report shows again.
    std::string Take()
    {
        std::string text = release_.text();
        release_.Clear();
        Error_ResetState();
        g_bScriptError = false;
        return text;
    }

    // The "message" member of a raised exception struct.
    static std::string Message(const QZMVLException& e) { return Member(e, "message"); }
    static std::string Member(const QZMVLException& e, const char* name)
    {
        const RValue& v = e.Value();
        if (RValue_GetKind(&v) != KIND_OBJECT || !v.obj) return "<not a struct>";
        const RValue* m = v.obj->FindMemberByName(name);
        return m ? RValue_GetCString(m) : "<missing>";
    }

private:
    static void Reset()
    {
        Error_ResetState();
        g_bScriptError = false;
        g_bUnhandledHandlerCalled = false;
        RValue_Destroy(&g_ExceptionUnhandledHandler);
        g_ExceptionUnhandledHandler.i64 = 0;
        g_ExceptionUnhandledHandler.flags = 0;
        g_ExceptionUnhandledHandler.kind = KIND_UNDEFINED;
        g_bExceptionPending = false;
    }

    ConsoleCapture release_;
    ReportHook previousHook_;
};

// Runs f with reports raised; the message of the exception it raised, or "" when it raised none.
template <class F>
std::string RaisedMessage(F&& f)
{
    try {
        f();
    } catch (const QZMVLException& e) {
        return ErrorScope::Message(e);
    }
    return "";
}
