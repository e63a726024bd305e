// Runtime error reports, script exceptions and the call stack.
#include "script/error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/ref_string.h"
#include "core/report_hook.h"
#include "script/builtins.h"
#include "script/error_report.h"
#include "support/error_capture.h"

namespace error_test {

// Drives runtime errors from the report to the end of the process. Error_Report shows its text and
// returns while an ErrorScope is made with false, and raises a QZMVLException when it is made with
// true; Exception_Throw raises script values, and Exception_ReportUnhandled turns whatever is left
// over into an exit code. StackTraceScope objects form the call stack that reports and exceptions
// describe. Flags and hooks are global, so each test that installs a hook through a setter puts it
// back before it ends.
const std::string kHashes(92, '#');

// Exception structs, call-stack arrays and handler functions are left to the collector.
class CollectAtEnd : public ::testing::Environment {
public:
    void TearDown() override { GC_FullCollect(); }
};
// Registration happens during static initialization, before the tests run, and the framework takes
// ownership of the object; the pointer exists only to give the call a place to run.
const auto* const g_collect = ::testing::AddGlobalTestEnvironment(new CollectAtEnd);

// Flattens a script array for comparison. An element that is not a string becomes its real value
// in angle brackets, so a terminating zero reads "<0.000000>"; a value that is not an array, or
// has no storage, gives an empty vector.
std::vector<std::string> Strings(const RValue& array)
{
    std::vector<std::string> out;
    if (RValue_GetKind(&array) != KIND_ARRAY || !array.arr) return out;
    for (int32_t i = 0; i < array.arr->length; ++i) {
        const RValue& e = array.arr->items[i];
        out.push_back(RValue_GetKind(&e) == KIND_STRING ? RValue_GetCString(&e) : "<" + std::to_string(e.real) + ">");
    }
    return out;
}

// Reports a message and hands back the exception it raises, which needs an ErrorScope made with
// true. If nothing is raised the test is marked as failed and an exception holding undefined is
// returned, so callers must check the value before they follow its object pointer.
QZMVLException Raise(const char* message)
{
    try {
        // Passing the message as an argument keeps percent signs in it from being read as a
        // format.
        Error_Report("%s", message);
    } catch (const QZMVLException& e) {
        return e;
    }
    ADD_FAILURE() << "nothing was raised";
    RValue undefined{{0.0}, 0, KIND_UNDEFINED};
    return QZMVLException(undefined);
}

// ---------------------------------------------------------------------------------------------
// Reports

TEST(ErrorReport, BeforeTheGameDataIsLoadedTheErrorIsShownAndTheCallerContinues)
{
    ErrorScope errors(false);
    // The hook is a plain function pointer, so its lambda cannot capture; the counter is static
    // for that reason and set to zero again for repeated runs.
    static int aborts = 0;
    aborts = 0;
    Error_SetAbortHook([] { ++aborts; });
    Error_Report("bad value %d", 7);
    Error_SetAbortHook(nullptr);

    // No context provider is installed, so the header uses its defaults; the action index is
    // printed plus one, which makes index 0 "action number 1".
    const std::string longText = "ERROR in\naction number 1\nof <Unknown Event>\nfor object <undefined>:\n\n\nbad value 7\n";
    EXPECT_EQ(errors.shown(), "ERROR!!! :: " + longText + "\n");
    EXPECT_EQ(Error_GetLastText(), longText);
    EXPECT_TRUE(Error_Occurred());
    EXPECT_TRUE(Error_IsFatal());
    EXPECT_EQ(aborts, 1);

    Error_Report("second");  // a fatal error is being handled: nothing more is shown
    EXPECT_EQ(errors.shown(), "ERROR!!! :: " + longText + "\n");
}

TEST(ErrorReport, OnceTheGameDataIsLoadedTheErrorIsRaisedWithTheExceptionStruct)
{
    ErrorScope errors(true);
    StackTraceScope outer("mvl_Script_outer");
    outer.record.line = 12;
    StackTraceScope inner("mvl_Script_jump");
    inner.record.line = 4;
    StackTraceScope unlined("native_frame");
    // A line of -1 marks a record without a line number, so the stack trace below prints only its
    // name.
    unlined.record.line = -1;

    QZMVLException e = Raise("it broke");
    // This is a reference into e, which therefore has to stay alive for the rest of the test.
    const RValue& v = e.Value();
    ASSERT_TRUE(QZMVLException_IsStruct(&v));
    QZObjectBase* obj = v.obj;
    ASSERT_NE(obj->prototype, nullptr);
    EXPECT_STREQ(obj->prototype->className, "[[QZMVLException]]");
    const RValue* toString = obj->prototype->FindMemberByName("toString");
    ASSERT_NE(toString, nullptr);
    EXPECT_EQ(toString->obj->objectKind, OBJKIND_METHOD);
    EXPECT_EQ(toString->flags, 6u);

    EXPECT_EQ(ErrorScope::Member(e, "message"), "it broke");
    EXPECT_EQ(ErrorScope::Member(e, "longMessage"),
              "ERROR in\naction number 1\nof <Unknown Event>\nfor object <undefined>:\n\n\nit broke\n");
    // The script member is the name of the innermost record, not of the outermost caller.
    EXPECT_EQ(ErrorScope::Member(e, "script"), "native_frame");
    const RValue* line = obj->FindMemberByName("line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(RValue_GetKind(line), static_cast<uint32_t>(KIND_REAL));
    // The innermost record holds -1, but the member reads 0.
    EXPECT_EQ(line->real, 0);
    const RValue* stack = obj->FindMemberByName("stacktrace");
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(Strings(*stack), (std::vector<std::string>{"native_frame", "mvl_Script_jump (line 4)", "mvl_Script_outer (line 12)"}));
    EXPECT_EQ(errors.shown(), "") << "a raised error is not shown";
}

TEST(ErrorReport, WithoutACallStackTheScriptIsUnknown)
{
    ErrorScope errors(true);
    QZMVLException e = Raise("x");
    // No StackTraceScope is alive here, so the name falls back to a fixed word and the trace is an
    // empty array.
    EXPECT_EQ(ErrorScope::Member(e, "script"), "unknown");
    EXPECT_TRUE(Strings(*e.Value().obj->FindMemberByName("stacktrace")).empty());
}

TEST(ErrorReport, MessagesAreCutTo1023Characters)
{
    ErrorScope errors(true);
    const std::string longMessage(3000, 'm');
    // Both entry points are tried, because one formats its arguments and the other takes finished
    // text, and both must keep to the same limit.
    EXPECT_EQ(RaisedMessage([&] { Error_Report("%s", longMessage.c_str()); }), std::string(1023, 'm'));
    EXPECT_EQ(RaisedMessage([&] { Error_ReportMessage(longMessage.c_str()); }), std::string(1023, 'm'));
}

TEST(ErrorReport, TheValueCodesReportsRouteHereOnceInstalled)
{
    ErrorScope errors(true);
    // Clearing the hook first returns the one in place, which is restored at the end, and leaves
    // Error_InstallReportHook as the only source of the routing.
    ReportHook previous = Report_SetHook(nullptr);
    Error_InstallReportHook();
    // The lone percent sign comes in as an argument and must survive: text that is already
    // formatted may not be used as a format a second time on its way through the hook.
    EXPECT_EQ(RaisedMessage([] { Report_Error("value code says %s", "100%"); }), "value code says 100%");
    Report_SetHook(previous);
}

TEST(ErrorReport, SilencedReportsOnlySetTheirFlag)
{
    {
        ErrorScope errors(true);
        g_bUnhandledHandlerCalled = true;
        // RaisedMessage gives an empty string when nothing is raised, so this proves that
        // Error_Report returned even though the scope would otherwise make it raise.
        EXPECT_EQ(RaisedMessage([] { Error_Report("after the handler"); }), "");
        EXPECT_TRUE(g_bScriptError);
        EXPECT_EQ(errors.shown(), "");
    }
    {
        ErrorScope errors(true);
        Error_SetSuppressed(true);
        EXPECT_EQ(RaisedMessage([] { Error_Report("during a watch"); }), "");
        EXPECT_TRUE(Error_EvaluationFailed());
        Error_SetSuppressed(false);
    }
}

// The event type selects the header: 8 gives the ordinary one with the action index plus one, -2
// the room creation code, 100000 the time line with the subtype as its step, and -1 a shader,
// where stage 1 means fragment.
TEST(ErrorReport, HeaderNamesTheRunningEvent)
{
    // The provider cannot capture, so it copies this static, which the loop refills before each
    // report is built.
    static RuntimeErrorContext context;
    Error_SetContextProvider([](RuntimeErrorContext* ctx) { *ctx = context; });
    struct Case {
        RuntimeErrorContext ctx;
        std::string expected;
    };
    // Every name is filled in whatever the event type, so a header that picks the wrong one shows
    // up in the comparison.
    auto make = [](int type, int subtype, int action) {
        RuntimeErrorContext c;
        c.eventType = type;
        c.eventSubtype = subtype;
        c.actionIndex = action;
        c.eventName = "Draw Event";
        c.objectName = "o_player";
        c.roomName = "r_stage0";
        c.timelineName = "tl_intro";
        c.shaderName = "sh_glow";
        return c;
    };
    RuntimeErrorContext fragment = make(-1, 0, 0);
    fragment.shaderStage = 1;
    const Case cases[] = {
        {make(8, 0, 2), "ERROR in\naction number 3\nof Draw Event\nfor object o_player:\n\n\nmsg\n"},
        {make(-2, 0, 0), "FATAL ERROR in Room Creation Code for room r_stage0\n\n\nmsg\n\n"},
        {make(100000, 7, 0), "ERROR in\naction number 1\nat time step7\nof time line tl_intro:\n\n\nmsg\n"},
        {make(-1, 0, 0), "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nmsg\n\n"},
        {fragment, "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nmsg\n\n"},
    };
    for (const Case& c : cases) {
        context = c.ctx;
        // The caller owns the returned buffer and must release it with MemoryManager_Free.
        char* text = Error_BuildReportText("msg");
        EXPECT_EQ(text, c.expected);
        MemoryManager_Free(text);
    }
    Error_SetContextProvider(nullptr);
}

TEST(ErrorReport, DisplayTailAsksTheDialogUnlessHeadless)
{
    static std::vector<std::pair<std::string, bool>> dialogs;
    static bool answerAbort = false;
    static int aborts = 0;
    // The dialog receives the text and whether Ignore may be offered; returning true means that
    // Abort was chosen.
    Error_SetDialog([](const char* text, bool offerIgnore) {
        dialogs.emplace_back(text, offerIgnore);
        return answerAbort;
    });
    Error_SetAbortHook([] { ++aborts; });
    struct Case {
        // The abort field is the second argument of Error_ShowErrorText, while answer is what the
        // dialog would return, which counts only when the dialog is asked: the headless row with
        // answer true does not end the game.
        bool headless, display, abort, answer, allFatal;
        size_t dialogsShown;
        bool offered;
        bool aborted;
    };
    const Case cases[] = {
        {false, true, true, false, false, 1, false, true},   // aborting: no Ignore offered
        {false, true, false, false, false, 1, true, false},  // Ignore chosen
        {false, true, false, true, false, 1, true, true},    // Abort chosen
        {true, true, false, true, false, 0, false, false},   // headless: no dialog
        {true, true, false, false, true, 0, false, true},    // every error fatal
        {false, false, true, false, false, 0, false, true},  // display off, still ends the game
    };
    for (const Case& c : cases) {
        // Each case gets its own scope, so shown() holds the text of that case alone.
        ErrorScope errors(false);
        dialogs.clear();
        aborts = 0;
        answerAbort = c.answer;
        Error_SetHeadless(c.headless);
        Error_SetDisplay(c.display);
        Error_SetAllErrorsFatal(c.allFatal);
        Error_ShowErrorText("shown text", c.abort);
        // This must stop the test on a mismatch, because dialogs[0] is read next.
        ASSERT_EQ(dialogs.size(), c.dialogsShown);
        if (c.dialogsShown) {
            // Only the dialog gets the laid-out text; the console output and the stored last text
            // keep the original.
            EXPECT_EQ(dialogs[0].first, Error_DialogText("shown text"));
            EXPECT_EQ(dialogs[0].second, c.offered);
        }
        EXPECT_EQ(aborts, c.aborted ? 1 : 0);
        EXPECT_EQ(Error_IsFatal(), c.aborted);
        EXPECT_EQ(errors.shown(), "ERROR!!! :: shown text\n");
        EXPECT_STREQ(Error_GetLastText(), "shown text");
    }
    Error_SetHeadless(false);
    Error_SetDisplay(true);
    Error_SetAllErrorsFatal(false);
    Error_SetDialog(nullptr);
    Error_SetAbortHook(nullptr);
}

// The dialog's layout: a rule of underscores, tabs as seven blanks, CR LF, LF CR and doubled line
// breaks each one line end, the last partial line without one.
TEST(ErrorReport, DialogTextLayout)
{
    const std::string head = "\r\n" + std::string(43, '_') + "\r\n";
    // Break characters are consumed in pairs: in "p\n\n\nq" the first two make one line end and
    // the third makes another, so two come out, while "first\n\nsecond" keeps just one.
    const std::pair<const char*, std::string> cases[] = {
        {"", head},
        {"one", head + "one"},
        {"a\tb\n", head + "a       b\r\n"},
        {"first\n\nsecond", head + "first\r\nsecond"},
        {"x\r\ny\n\rz", head + "x\r\ny\r\nz"},
        {"p\n\n\nq", head + "p\r\n\r\nq"},
        {"end\r", head + "end\r\n"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Error_DialogText(text), expected) << text;
}

// ---------------------------------------------------------------------------------------------
// Call stack

TEST(CallStack, DebugGetCallstackListsRecordsInnermostFirstThenZero)
{
    // This list prints the stored line plus one, so 4 becomes ":5" and 0 becomes ":1", unlike the
    // exception's stack trace, which prints the stored number. A line of -1 adds no suffix. The
    // optional argument limits the number of records: 10 is more than exist and lists them all,
    // and -3 lists none, leaving only the final zero.
    StackTraceScope a("mvl_Script_a");
    a.record.line = 0;
    StackTraceScope b("mvl_Script_b");
    b.record.line = -1;
    StackTraceScope c("mvl_Script_jump");
    c.record.line = 4;

    struct Case {
        std::vector<RValue> args;
        std::vector<std::string> expected;
    };
    RValue one, minus, ten;
    RValue_FromReal(&one, 1);
    RValue_FromReal(&minus, -3);
    RValue_FromReal(&ten, 10);
    const Case cases[] = {
        {{}, {"mvl_Script_jump:5", "mvl_Script_b", "mvl_Script_a:1", "<0.000000>"}},
        {{one}, {"mvl_Script_jump:5", "<0.000000>"}},
        {{ten}, {"mvl_Script_jump:5", "mvl_Script_b", "mvl_Script_a:1", "<0.000000>"}},
        {{minus}, {"<0.000000>"}},
    };
    for (const Case& k : cases) {
        RValue result{{0.0}, 0, KIND_UNDEFINED};
        // The routine takes its arguments as non-const, so the constant case table is copied
        // first.
        std::vector<RValue> args = k.args;
        F_DebugGetCallstack(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        EXPECT_EQ(Strings(result), k.expected);
        EXPECT_EQ(result.arr->items[result.arr->length - 1].kind, static_cast<uint32_t>(KIND_REAL));
        RValue_Destroy(&result);
    }
}

TEST(CallStack, RecordsArePoppedWhenAnExceptionUnwindsAndTheGameMayOwnTheHead)
{
    ErrorScope errors(true);
    EXPECT_EQ(StackTrace_Head(), nullptr);
    // The scopes live inside the lambda, so their destructors run while the exception passes
    // through and must unlink both records.
    EXPECT_NE(RaisedMessage([] {
                  StackTraceScope f("mvl_Script_f");
                  StackTraceScope g("mvl_Script_g");
                  Error_Report("deep");
              }),
              "");
    EXPECT_EQ(StackTrace_Head(), nullptr);

    StackTraceRecord* gameHead = nullptr;
    // From here on the list head lives in this local variable, as it would in a variable owned by
    // the game. The address has to be withdrawn before the variable goes out of scope.
    StackTrace_SetHeadAddress(&gameHead);
    {
        StackTraceScope f("mvl_Script_f");
        EXPECT_EQ(gameHead, &f.record);
        EXPECT_EQ(StackTrace_Count(), 1);
    }
    EXPECT_EQ(gameHead, nullptr);
    StackTrace_SetHeadAddress(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Throwing and unwinding

TEST(Exceptions, ThrowingAnExceptionStructRaisesItUnchanged)
{
    ErrorScope errors(true);
    QZMVLException original = Raise("first");
    try {
        Exception_Throw(&original.Value());
        ADD_FAILURE() << "nothing was raised";
    } catch (const QZMVLException& e) {
        // The same object must come out: a struct that is already an exception is not wrapped in a
        // second one.
        EXPECT_EQ(e.Value().obj, original.Value().obj);
    }
    // The C++ exception carries the value here, so the pending flag stays off; it is left on only
    // when the interpreter takes the throw.
    EXPECT_FALSE(g_bExceptionPending);
}

TEST(Exceptions, OtherValuesThatNothingCatchesBecomeReports)
{
    ErrorScope errors(true);
    RValue five;
    RValue_FromReal(&five, 5);
    EXPECT_EQ(RaisedMessage([&] { Exception_Throw(&five); }), "Unable to find a handler for exception 5\n");
    RValue half;
    RValue_FromReal(&half, 0.5);
    EXPECT_EQ(RaisedMessage([&] { Exception_Throw(&half); }), "Unable to find a handler for exception 0.5\n");

    QZObjectBase* err = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    Object_InitPlain(err, "Error");
    err->AddString("callstack", "at somewhere", RVALUE_FLAGS_MEMBER);
    // A toString member that is not callable must not be called; the report still has to be
    // produced.
    err->AddString("toString", "not a function", RVALUE_FLAGS_MEMBER);
    RValue v{{0.0}, 0, KIND_OBJECT};
    v.obj = err;
    const std::string m = RaisedMessage([&] { Exception_Throw(&v); });
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(m.rfind("Unable to find a handler for exception ", 0), 0u) << m;
    // The last 14 characters are the 12 of the callstack member between two line breaks, which
    // shows that its text is appended after the value.
    EXPECT_EQ(m.substr(m.size() - 14), "\nat somewhere\n");

    // This inner scope changes the mode for the rest of the test, so the throw comes back to its
    // caller instead of raising.
    ErrorScope shown(false);  // before the game data is loaded the report returns
    Exception_Throw(&five);
    EXPECT_NE(shown.shown().find("Unable to find a handler for exception 5\n"), std::string::npos);
}

TEST(Exceptions, AnInterpreterHandlerTakesTheThrowFirst)
{
    ErrorScope errors(true);
    static int resumed = 0;
    resumed = 0;
    // The first hook accepts a throw by returning true, which it does only on its first call; the
    // second answers VM_HasTryHandler.
    Exception_SetInterpreterHooks([] { return ++resumed == 1; }, [] { return true; }, nullptr);
    RValue five;
    RValue_FromReal(&five, 5);
    EXPECT_EQ(RaisedMessage([&] { Exception_Throw(&five); }), "");
    EXPECT_TRUE(g_bExceptionPending) << "the interpreter's catch clears it";
    EXPECT_TRUE(VM_HasTryHandler());
    Exception_SetInterpreterHooks(nullptr, nullptr, nullptr);
    EXPECT_FALSE(VM_HasTryHandler());
}

// ---------------------------------------------------------------------------------------------
// Unhandled exceptions

int ExitCodeOf(const QZMVLException& e)
{
    try {
        Exception_ReportUnhandled(e);
    } catch (const ProcessExitCalled& exit) {
        return exit.code;
    }
}

TEST(Unhandled, ShowsTheFramedReportAndExitsWith1)
{
    ErrorScope errors(true);
    StackTraceScope s("mvl_Script_cam_set_pos");
    s.record.line = 9;
    QZMVLException e = Raise("lost the camera");
    // Empties the captured output, so that the comparison below sees only what the unhandled
    // report writes.
    errors.Take();
    EXPECT_EQ(ExitCodeOf(e), 1);
    const std::string longText = "ERROR in\naction number 1\nof <Unknown Event>\nfor object <undefined>:\n\n\nlost the camera\n";
    // The long text stands between two rules of 92 hashes, followed by the stack lines with the
    // stored line number.
    EXPECT_EQ(errors.shown(), "ERROR!!! :: " + kHashes + "\n" + longText + kHashes + "\nmvl_Script_cam_set_pos (line 9)\n\n");
}

TEST(Unhandled, AnyOtherValueIsShownAsItsText)
{
    ErrorScope errors(true);
    RValue s;
    RValue_InitString(&s, "boom");
    s.flags = 0;
    QZMVLException e(s);
    // The original string is released before the report is made, so the exception must hold a
    // reference or copy of its own.
    RValue_Destroy(&s);
    EXPECT_EQ(ExitCodeOf(e), 1);
    EXPECT_EQ(errors.shown(), "ERROR!!! :: boom\n\n");
}

RValue g_handlerArg;
// Stores the argument, so that the test can look at it after the handler has returned, and answers
// 3. The argument is copied only when exactly one is passed, so a call with another count fails
// the later comparison.
void HandlerReturning3(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc == 1) RValue_Copy(&g_handlerArg, &args[0]);
    RValue_AssignReal(&result, 3);
}

TEST(Unhandled, TheHandlersResultIsTheExitCodeAndLaterReportsAreSilent)
{
    ErrorScope errors(true);
    QZMVLException e = Raise("to the handler");
    auto* fn = new CScriptRef(0);
    // A script reference with a native routine stands for a script function, so no interpreter is
    // needed to call it.
    fn->nativeRoutine = HandlerReturning3;
    g_ExceptionUnhandledHandler.obj = fn;
    g_ExceptionUnhandledHandler.kind = KIND_OBJECT;
    RValue_InitUnset(&g_handlerArg);

    EXPECT_EQ(ExitCodeOf(e), 3);
    EXPECT_EQ(g_handlerArg.obj, e.Value().obj) << "the handler receives the exception value";
    EXPECT_TRUE(g_bUnhandledHandlerCalled);
    EXPECT_EQ(errors.shown(), "");

    // Once the handler has run, a further report neither raises nor prints; it only sets
    // g_bScriptError.
    EXPECT_EQ(RaisedMessage([] { Error_Report("during shutdown"); }), "");
    EXPECT_EQ(errors.shown(), "");
    EXPECT_TRUE(g_bScriptError);
}

TEST(Unhandled, AFunctionNumberIsACallableHandler)
{
    ErrorScope errors(true);
    QZMVLException e = Raise("to the built-in");
    Code_Function_Clear();
    // This takes the row before the handler's, so the number must select the right entry and not
    // simply the first one.
    Code_Function_Add("other_builtin", nullptr, 0, false);
    const int32_t row = Code_Function_Add("exit_with_3", HandlerReturning3, 1, false);
    RValue_FromReal(&g_ExceptionUnhandledHandler, row);
    RValue_InitUnset(&g_handlerArg);

    EXPECT_EQ(ExitCodeOf(e), 3);
    EXPECT_EQ(g_handlerArg.obj, e.Value().obj);
    EXPECT_EQ(errors.shown(), "");

    // A number that names no function is no handler: the framed report is shown.
    errors.Take();
    // The successful call above left this flag on, and while it is on, reports are silenced, so
    // the second attempt needs it cleared.
    g_bUnhandledHandlerCalled = false;
    // The table was cleared and holds just two functions, so 7 lies past its end.
    RValue_FromReal(&g_ExceptionUnhandledHandler, 7);
    EXPECT_EQ(ExitCodeOf(e), 1);
    EXPECT_EQ(errors.shown().rfind("ERROR!!! :: " + kHashes, 0), 0u) << errors.shown();
    Code_Function_Clear();
}

// Fails through the normal report path, so under a scope made with true an exception leaves the
// handler before it can set a result.
void HandlerThatFails(RValue&, CInstance*, CInstance*, int, RValue*) { Error_Report("handler broke"); }

TEST(Unhandled, AHandlerThatFailsFallsBackToTheFramedReport)
{
    ErrorScope errors(true);
    QZMVLException e = Raise("original");
    auto* fn = new CScriptRef(0);
    fn->nativeRoutine = HandlerThatFails;
    g_ExceptionUnhandledHandler.obj = fn;
    g_ExceptionUnhandledHandler.kind = KIND_OBJECT;
    EXPECT_EQ(ExitCodeOf(e), 1);
    // The text shown must contain the message of the first exception, not only that of the
    // handler's own failure.
    EXPECT_NE(errors.shown().find("original"), std::string::npos);
}

TEST(UnhandledDeathTest, TheProcessReallyEndsWithTheExitCode)
{
    // This style runs the test binary again for the child, which starts with fresh globals. No
    // ErrorScope is made, so the exit is real, and the setting changed inside the statement does
    // not reach the parent process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Error_SetVariableNamesLoaded(true);
            try {
                Error_Report("fatal");
            } catch (const QZMVLException& e) {
                Exception_ReportUnhandled(e);
            }
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(VMError, EndsTheProcessWithMinus1OrStopsTheContextWhenSilenced)
{
    {
        ErrorScope errors(false);
        // Starts at a value other than -1, so a VM_Error that simply returned would fail the
        // check.
        int code = 0;
        try {
            VM_Error(nullptr, "stack underflow %d", 3);
        } catch (const ProcessExitCalled& exit) {
            code = exit.code;
        }
        EXPECT_EQ(code, -1);
        EXPECT_TRUE(g_bScriptError);
        EXPECT_NE(errors.shown().find("stack underflow 3"), std::string::npos);
    }
    {
        ErrorScope errors(false);
        static VMExecContext* stopped = nullptr;
        Exception_SetInterpreterHooks(nullptr, nullptr, [](VMExecContext* ctx) { stopped = ctx; });
        // With reports silenced, VM_Error must not end the process; it passes the context to the
        // third interpreter hook and returns.
        g_bUnhandledHandlerCalled = true;
        // The pointer only serves as a recognisable value: it does not point to a real context, so
        // nothing on this path may read through it.
        auto* ctx = reinterpret_cast<VMExecContext*>(&errors);
        VM_Error(ctx, "ignored");
        EXPECT_EQ(stopped, ctx);
        EXPECT_EQ(errors.shown(), "");
        Exception_SetInterpreterHooks(nullptr, nullptr, nullptr);
    }
}

}  // namespace error_test
