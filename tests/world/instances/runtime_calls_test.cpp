// Running code entries, compiled frames, built-in calls by index, method values and statics.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/ref_string.h"
#include "core/scratch_pool.h"
#include "core/value_convert.h"
#include "core/variable_names.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/event_handler.h"
#include "script/variables.h"
#include "support/error_capture.h"
#include "support/fake_game.h"
#include "support/fake_world.h"
#include "support/value_fixtures.h"
#include "world/events/events.h"
#include "world/instances/instance.h"

using namespace fake_game;

namespace runtime_calls_test {

// Loads the fake game before each test and unloads it afterwards, so code entries, scripts and
// cached statics made by one test do not carry over to the next. The helpers fetch compiled
// functions from the link table and read variables back as reals.
class CallsTest : public ::testing::Test {
protected:
    void SetUp() override { Load(); }
    void TearDown() override { Unload(); }

    // Lets a plain struct stand in as self for functions that take a CInstance. The callee may
    // then use only the QZObjectBase part, since no instance fields exist behind the pointer.
    static CInstance* AsSelf(QZObjectBase* o) { return reinterpret_cast<CInstance*>(o); }
    static ScriptFunction Fn(Entry e) { return CodeLink_Get()->entries[e].script; }
    // The struct is rooted before the local Value goes out of scope, so the returned pointer stays
    // usable. The caller must pair it with GC_RemoveRoot.
    static QZObjectBase* NewStruct()
    {
        Value v;
        Struct_Create(v.v);
        GC_AddRoot(v->obj);
        return v->obj;
    }
    // Reads the whole variable rather than an array element. A failed read marks the test as
    // failed but does not stop it, so a number is still returned.
    static double ReadReal(QZObjectBase* obj, int32_t id)
    {
        Value out;
        EXPECT_TRUE(Variable_GetSlot(obj, id, ARRAY_INDEX_WHOLE, out.p(), false, false));
        return RValue_ToReal(out.p());
    }
};

TEST_F(CallsTest, CodeExecuteRunsEveryKindOfEntry)
{
    FakeWorld world;
    CInstance* player = world.AddInstance(world.AddObject("o_player"));
    Value result;

    // The second argument of Code_Create selects the kind of entry: 0 runs compiled code, 2 holds
    // a constant.
    CCode* event = Code_Get(Code_Create(kPlayerCreate, 0));
    EXPECT_TRUE(Code_Execute(player, player, event, result.v, 0));
    EXPECT_EQ(ReadReal(player, varHp.id), 100.0);

    // A script entry runs with no arguments.
    CCode* script = Code_Get(Code_Create(kScrDouble, 0));
    EXPECT_TRUE(Code_Execute(player, player, script, result.v, 0));
    EXPECT_EQ(result->kind, KIND_REAL);
    EXPECT_EQ(result->real, 0.0);

    // A constant entry copies its value: a string gains a holder.
    CCode* constant = Code_Get(Code_Create(kScrDouble, 2));
    RValue_SetString(&constant->constant, "constant text");
    RefString* record = constant->constant.str;
    EXPECT_TRUE(Code_ExecuteReport(player, player, constant, result.v, 0));
    EXPECT_EQ(result.Text(), "constant text");
    // Two holders: the constant itself and the result. A count of 1 would mean the result shares
    // the text without holding it.
    EXPECT_EQ(record->count.load(), 2);

    // Switched off, nothing runs.
    g_bCodeExecutionOff = true;
    Value untouched = Value::Real(-1);
    EXPECT_TRUE(Code_ExecuteOrError(player, player, script, untouched.v, 0));
    g_bCodeExecutionOff = false;
    EXPECT_EQ(untouched->real, -1.0);
}

// A handler keeps the compiled event function of its code entry and runs it directly; it must do
// what running the entry does: the same effect and result, nothing while execution is off, the
// script error flag cleared, a native exception reported and the run failed. Each case runs the
// handler with the kept function and again through its entry alone.
int g_eventRuns = 0;
void CountingEvent(CInstance*, CInstance*) { ++g_eventRuns; }
// Counts before it throws, so a failed run still shows as one run. The exception is a standard C++
// one, not a QZMVLException, which is the case the handler must catch and report.
void FailingEvent(CInstance*, CInstance*)
{
    ++g_eventRuns;
    throw std::bad_alloc();
}

TEST_F(CallsTest, HandlersRunTheirCompiledFunctionAsTheirEntryWould)
{
    FakeWorld world;
    CInstance* player = world.AddInstance(world.AddObject("o_player"));
    // These entries live on the test's stack and are only pointed at by the handlers' code, so
    // they have to outlive every handler made in the loop below.
    CodeLinkEntry counting{"mvl_Object_o_counting_Step_0", nullptr, CountingEvent, nullptr};
    CodeLinkEntry failing{"mvl_Object_o_failing_Step_0", nullptr, FailingEvent, nullptr};
    struct Case {
        const char* name;
        CodeLinkEntry* entry;  // null: the link's own entry
        bool executionOff;
        bool expectedOk;
        int expectedRuns;
        bool reports;
    };
    // "switched off" expects success with zero runs, because skipping is no error. "link entry"
    // also expects zero, since the game's own function runs there and does not touch the counter;
    // its effect is seen in the player's variable instead.
    const Case cases[] = {
        {"runs", &counting, false, true, 1, false},
        {"switched off", &counting, true, true, 0, false},
        {"native exception", &failing, false, false, 1, true},
        {"link entry", nullptr, false, true, 0, false},
    };
    for (const Case& c : cases) {
        for (bool kept : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (kept ? " (kept function)" : " (through the entry)"));
            ErrorScope errors(false);
            CEvent handler;
            handler.code = new CCode(kPlayerCreate, 0);  // owned by the handler
            // The entry is replaced before Code_CompiledEventOf is asked, so the kept function
            // comes from the test's entry and not from the game's.
            if (c.entry) handler.code->linkEntry = c.entry;
            // Without a kept function, Event_Execute has to find the function through the code's
            // entry.
            handler.compiled = kept ? Code_CompiledEventOf(handler.code) : nullptr;
            ASSERT_EQ(handler.compiled != nullptr, kept);
            Value zero = Value::Real(0);
            // Reset on each round, because the link's own entry writes 100 and that value would
            // otherwise hide a later round that did nothing.
            ASSERT_TRUE(Variable_SetSlot(player, varHp.id, ARRAY_INDEX_WHOLE, zero.p()));
            g_eventRuns = 0;
            // Raised beforehand so that clearing it can be observed: it must end up false when
            // code ran and stay true when execution was off.
            g_bScriptError = true;
            g_bCodeExecutionOff = c.executionOff;
            const bool ok = Event_Execute(&handler, player, player);
            // Turned back on before any check, so that the checks and the next round never run
            // with code switched off.
            g_bCodeExecutionOff = false;
            EXPECT_EQ(ok, c.expectedOk);
            EXPECT_EQ(g_eventRuns, c.expectedRuns);
            EXPECT_EQ(g_bScriptError, c.executionOff);  // cleared whenever the code runs
            // Only the link's own entry writes the variable; with a replaced entry it keeps the 0
            // set above.
            EXPECT_EQ(ReadReal(player, varHp.id), c.entry ? 0.0 : 100.0);
            EXPECT_EQ(!errors.shown().empty(), c.reports) << errors.shown();
        }
    }
    // Scripts, constants and entries without a compiled function keep no function.
    CCode script(kScrDouble, 0), constant(kPlayerCreate, 2);
    CodeLinkEntry none{"mvl_Object_o_none_Step_0", nullptr, nullptr, nullptr};
    CCode empty(kPlayerCreate, 0);
    empty.linkEntry = &none;
    EXPECT_EQ(Code_CompiledEventOf(&script), nullptr);
    EXPECT_EQ(Code_CompiledEventOf(&constant), nullptr);
    EXPECT_EQ(Code_CompiledEventOf(&empty), nullptr);
    EXPECT_EQ(Code_CompiledEventOf(nullptr), nullptr);
}

TEST_F(CallsTest, ScriptPerformByIndexOrId)
{
    Value a = Value::Real(21);
    // Holds one argument, 21, which the script doubles to 42. The same holder serves each
    // successful call below.
    ScriptArguments args{1, a.p()};
    Value result;
    RValue* before = g_pArguments;
    // A script can be named by its id, 100000 plus its index, or by the bare index; both must
    // reach the same script.
    EXPECT_TRUE(Script_Perform(100000 + kScriptScrDouble, nullptr, nullptr, 1, result.v, &args));
    EXPECT_EQ(result->real, 42.0);
    EXPECT_TRUE(Script_Perform(kScriptScrDouble, nullptr, nullptr, 1, result.v, &args));
    EXPECT_EQ(result->real, 42.0);
    // Script_Perform may point the global at its own arguments while it runs, but must put the
    // caller's back.
    EXPECT_EQ(g_pArguments, before);
    // An argument count above what the holder has is cut to it.
    EXPECT_TRUE(Script_Perform(kScriptScrDouble, nullptr, nullptr, 5, result.v, &args));
    EXPECT_EQ(result->real, 42.0);
    // kScriptCount is the first index past the last script. Both forms return false and throw
    // nothing, unlike Method_Call with a bad number.
    EXPECT_FALSE(Script_Perform(kScriptCount, nullptr, nullptr, 0, result.v, nullptr));
    EXPECT_FALSE(Script_Perform(100000 + kScriptCount, nullptr, nullptr, 0, result.v, nullptr));
}

TEST_F(CallsTest, BuiltinByIndexBorrowsItsArguments)
{
    Value text = Value::Str("7");
    Value three = Value::Real(3);
    RValue* args[2] = {text.p(), three.p()};
    // The result starts out holding a string, so the call also has to replace an old value that
    // owns memory.
    Value result = Value::Str("old result");
    const char* nameBefore = g_pCurrentBuiltinName;
    Code_Function_CallByIndex(nullptr, nullptr, result.v, 2, fnFakeAdd.index, args);
    EXPECT_EQ(result->kind, KIND_REAL);
    // The text "7" is converted to a number before adding: 7 + 3 = 10.
    EXPECT_EQ(result->real, 10.0);
    EXPECT_EQ(text->str->count.load(), 1);  // no holder was added or dropped
    EXPECT_EQ(g_pCurrentBuiltinName, nameBefore);

    // The result may be an argument too: its value stays valid until the routine has read it.
    Value seven = Value::Str("7");
    RValue* self[1] = {seven.p()};
    Code_Function_CallByIndex(nullptr, nullptr, seven.v, 1, fnFakeAdd.index, self);
    EXPECT_EQ(seven->kind, KIND_REAL);
    EXPECT_EQ(seven->real, 7.0);

    // An index that did not resolve is reported, never called.
    const std::string message = CaughtMessage([&] { Code_Function_CallByIndex(nullptr, nullptr, result.v, 2, fnMissing.index, args); });
    EXPECT_EQ(message, "attempting to call invalid built-in function index -1");
    // The previous result, 10, is gone: this call empties the result even when it fails, while
    // Method_Call leaves it alone on a bad callee.
    EXPECT_EQ(result->kind, KIND_UNDEFINED);
}

TEST_F(CallsTest, CompiledScriptCallsAScriptAndABuiltin)
{
    Value five = Value::Real(5);
    RValue* args[1] = {five.p()};
    Value result;
    Fn(kScrCalls)(nullptr, nullptr, result.v, 1, args);
    EXPECT_EQ(result->real, 16.0);  // 5 * 2 + (5 + 1)
}

TEST_F(CallsTest, FramesAreRestoredWhenAnExceptionUnwinds)
{
    FakeWorld world;
    CInstance* self = world.AddInstance(world.AddObject("o_self"));
    QZObjectBase* selfBefore = g_pCurrentSelf;
    StackTraceRecord* headBefore = StackTrace_Head();
    EXPECT_EQ(headBefore, stackTraceHead);  // the game's own variable holds the head
    // Declared outside the try because the exception and its trace array are not available after
    // the catch ends.
    std::vector<std::string> trace;
    try {
        Value result;
        Fn(kScrNested)(self, self, result.v, 0, nullptr);
        // Reached only if the nested call returns normally; without it, a missing exception would
        // be noticed only through the empty trace.
        ADD_FAILURE() << "no exception";
    } catch (const QZMVLException& e) {
        EXPECT_EQ(MessageOf(e), "scr_fails went wrong");
        RValue* st = e.Value().obj->FindMemberByName("stacktrace");
        ASSERT_NE(st, nullptr);
        ASSERT_EQ(st->kind, KIND_ARRAY);
        for (int i = 0; i < st->arr->length; ++i) trace.push_back(RValue_GetCString(&st->arr->items[i]));
    }
    EXPECT_EQ(trace, (std::vector<std::string>{"mvl_Script_scr_fails (line 7)", "mvl_Script_scr_nested (line 3)"}));
    // The throw skips the normal end of both functions, so the records and the current self must
    // be restored during unwinding. Otherwise later code would see frames that have already ended.
    EXPECT_EQ(StackTrace_Head(), headBefore);
    EXPECT_EQ(g_pCurrentSelf, selfBefore);
}

std::string g_handlerSaw;
// Stands in for a handler set by the game. It takes the message from its single argument and
// returns 3, which the report must use as the exit code. The old result is destroyed before it is
// overwritten so that nothing it held leaks.
RValue& ExitWith3(CInstance*, CInstance*, RValue& result, int argc, RValue** args)
{
    g_handlerSaw = argc == 1 ? MessageOf(QZMVLException(*args[0])) : "<no argument>";
    RValue_Destroy(&result);
    RValue_FromReal(&result, 3);
    return result;
}

TEST_F(CallsTest, AnErrorEscapingAnEventReachesTheUnhandledReport)
{
    FakeWorld world;
    CInstance* player = world.AddInstance(world.AddObject("o_player"));
    CCode* step = Code_Get(Code_Create(kPlayerStep, 0));
    const std::string hashes(92, '#');
    const std::string longText = "ERROR in\naction number 1\nof <Unknown Event>\nfor object <undefined>:\n\n\nscr_fails went wrong\n";
    // The round without a handler has to come first, because nothing in the loop clears the global
    // handler once it is set.
    for (bool withHandler : {false, true}) {
        SCOPED_TRACE(withHandler ? "with a handler" : "without a handler");
        ErrorScope errors(true);
        g_handlerSaw.clear();
        if (withHandler) Method_FromFunction(g_ExceptionUnhandledHandler, &ExitWith3, nullptr);
        // Neither 1 nor 3, so a report that returns without exiting is told apart from both
        // expected outcomes.
        int code = -100;
        // The frame loop's part: run the event and hand what escapes it to the unhandled report.
        try {
            Value result;
            Code_Execute(player, player, step, result.v, 0);
            ADD_FAILURE() << "nothing escaped the event";
        } catch (const QZMVLException& e) {
            EXPECT_EQ(StackTrace_Head(), nullptr) << "every compiled frame popped its record";
            EXPECT_EQ(ErrorScope::Member(e, "script"), "mvl_Script_scr_fails");
            // The exit arrives here as an exception carrying the code, so the test process goes
            // on. The try is nested because the report needs the caught exception while it is
            // still alive.
            try {
                Exception_ReportUnhandled(e);
            } catch (const ProcessExitCalled& exit) {
                code = exit.code;
            }
        }
        if (withHandler) {
            EXPECT_EQ(code, 3);
            EXPECT_EQ(g_handlerSaw, "scr_fails went wrong");
            // A handler replaces the built-in report entirely: no text may be shown.
            EXPECT_EQ(errors.shown(), "");
        } else {
            EXPECT_EQ(code, 1);
            EXPECT_EQ(errors.shown(), "ERROR!!! :: " + hashes + "\n" + longText + hashes +
                                          "\nmvl_Script_scr_fails (line 7)\nmvl_Script_scr_nested (line 3)\n"
                                          "mvl_Object_o_player_Step_0 (line 2)\n\n");
        }
    }
}

TEST_F(CallsTest, MethodValuesOfCompiledFunctions)
{
    QZObjectBase* bound = NewStruct();
    QZObjectBase* caller = NewStruct();
    Value method;
    // Given only the function pointer, the call has to find the script it belongs to, and from
    // that the constructor flag and the static struct.
    Method_FromFunction(method.v, Fn(kPoint), bound);
    ASSERT_EQ(method->kind, KIND_OBJECT);
    auto* ref = static_cast<CScriptRef*>(method->obj);
    EXPECT_EQ(ref->objectKind, OBJKIND_METHOD);
    EXPECT_NE(ref->flags & OBJFLAG_CONSTRUCTOR, 0u);
    // The method must share the script's one static struct; a second copy would split the statics
    // between the methods.
    EXPECT_EQ(ref->staticObject, Script_GetStatic(100000 + kScriptPoint));
    EXPECT_STREQ(ref->staticObject->className, "mvl_Script_Point");

    // The bound self wins over the caller's self.
    Value x = Value::Real(8);
    RValue* args[1] = {x.p()};
    Value result;
    // The caller is passed as self and other, but the 8 must land in the bound struct and leave no
    // variable on the caller.
    Method_Call(AsSelf(caller), AsSelf(caller), result.v, 1, method.v, args);
    EXPECT_EQ(ReadReal(bound, varPx.id), 8.0);
    EXPECT_EQ(caller->FindOwnVarRef(varPx.id), nullptr);

    // Unbound, and not a constructor.
    Value plain;
    Method_Create(plain.p(), Fn(kScrDouble), nullptr);
    EXPECT_EQ(static_cast<CScriptRef*>(plain->obj)->flags & OBJFLAG_CONSTRUCTOR, 0u);
    // x still holds 8, so the doubled result is 16.
    Method_Call(nullptr, nullptr, result.v, 1, plain.v, args);
    EXPECT_EQ(result->real, 16.0);
    // A function that is no script has no static struct.
    Value loose;
    Method_FromFunction(loose.v, Fn(kGlobalInit), nullptr);
    EXPECT_EQ(static_cast<CScriptRef*>(loose->obj)->staticObject, nullptr);
    GC_RemoveRoot(bound);
    GC_RemoveRoot(caller);
}

TEST_F(CallsTest, MethodCallWithFunctionNumbersAndBadCallees)
{
    Value two = Value::Real(2);
    RValue* args[2] = {two.p(), two.p()};
    Value result;
    // Numbers below 100000 name a built-in row and those from 100000 up a script. The built-in
    // gives 2 + 2 and the script 2 * 2, one passed as a real, the other as an int64.
    Method_Call(nullptr, nullptr, result.v, 2, Value::Real(fnFakeAdd.index).v, args);
    EXPECT_EQ(result->real, 4.0);
    Method_Call(nullptr, nullptr, result.v, 1, Value::Int64(100000 + kScriptScrDouble).v, args);
    EXPECT_EQ(result->real, 4.0);

    // The messages fix the fake game's sizes: 6 scripts, so 100006 is one past the last id, and 3
    // built-ins, so 3 is one past the last row. Adding either to the fake game changes these
    // texts.
    const struct {
        Value callee;
        const char* message;
    } bad[] = {
        {Value::Real(100000 + kScriptCount), "attempting to call invalid function with script index 100006"},
        {Value::Real(-2), "attempting to call invalid function with script index -2"},
        {Value::Real(Code_Function_Count()), "attempting to call invalid function with script index 3"},
        {Value::Str("fake_add"), "argument is not a method, unable to call"},
        {Value::Undefined(), "argument is not a method, unable to call"},
    };
    for (const auto& c : bad) {
        // Set again for each case, so every bad callee is checked separately for leaving the
        // result untouched.
        result = Value::Real(-7);
        EXPECT_EQ(CaughtMessage([&] { Method_Call(nullptr, nullptr, result.v, 0, c.callee.v, nullptr); }), c.message);
        EXPECT_EQ(result->real, -7.0);  // left as it was
    }
    // A struct value is not a method either.
    QZObjectBase* s = NewStruct();
    Value structValue = Value::Of(KIND_OBJECT, 0);
    structValue->obj = s;
    EXPECT_EQ(CaughtMessage([&] { Method_Call(nullptr, nullptr, result.v, 0, structValue.v, nullptr); }),
              "argument is not a method, unable to call");
    // The object pointer was put in by hand, so the value is marked undefined before it is
    // destroyed; it then no longer refers to the struct, whose root is removed next.
    structValue->kind = KIND_UNDEFINED;
    GC_RemoveRoot(s);
}

TEST_F(CallsTest, UnsetGlobalNamedLikeABuiltinIsCallable)
{
    // An unset global named like a built-in reads as a method value of that built-in.
    const int32_t id = Code_Variable_FindOrAdd(nullptr, "fake_self_id");
    Value method;
    // The read succeeds although no one has assigned the global, since the built-in's name
    // supplies the value.
    ASSERT_TRUE(Variable_Global_GetValue(id, ARRAY_INDEX_WHOLE, method.p(), false, false));
    ASSERT_TRUE(RValue_IsCallable(method.p()));
    FakeWorld world;
    CInstance* inst = world.AddInstance(world.AddObject("o_any"));
    Value result;
    Method_Call(inst, inst, result.v, 0, method.v, nullptr);
    // The built-in returns the id of its self, so this also shows that the method made from the
    // name is unbound and takes the caller's self.
    EXPECT_EQ(result->real, static_cast<double>(inst->id));
}

TEST_F(CallsTest, IsCallable)
{
    Value method;
    Method_FromFunction(method.v, Fn(kScrDouble), nullptr);
    QZObjectBase* s = NewStruct();
    Value structValue = Value::Of(KIND_OBJECT, 0);
    structValue->obj = s;
    // With 3 built-in rows, 0 and 2 are callable and 3 is not. A bool counts as a number, so true
    // means row 1, whereas the string "0" is not converted.
    const struct {
        const char* what;
        Value v;
        bool callable;
    } cases[] = {
        {"built-in row", Value::Real(0), true},
        {"last row", Value::Int32(Code_Function_Count() - 1), true},
        {"past the rows", Value::Real(Code_Function_Count()), false},
        {"script id", Value::Int64(100000 + kScriptPoint), true},
        {"missing script id", Value::Real(100000 + kScriptCount), false},
        {"negative", Value::Real(-1), false},
        {"bool true", Value::Bool(true), true},
        {"string", Value::Str("0"), false},
        {"method", method, true},
        {"undefined", Value::Undefined(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(RValue_IsCallable(c.v.p()), c.callable) << c.what;
    EXPECT_FALSE(RValue_IsCallable(structValue.p()));
    structValue->kind = KIND_UNDEFINED;
    GC_RemoveRoot(s);
}

TEST_F(CallsTest, MethodReaderTakesScriptIds)
{
    // Every callable number is a method for the argument reader: a script id too.
    Value id = Value::Real(100000 + kScriptScrDouble);
    RValue* m = Arg_GetMethod(1, id.p(), 0, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->obj->objectKind, OBJKIND_METHOD);
    // The id is resolved to the script's compiled function when it is read, so the method can be
    // called like any other.
    EXPECT_EQ(static_cast<CScriptRef*>(m->obj)->compiledFunction, Fn(kScrDouble));
    Value four = Value::Real(4);
    RValue* args[1] = {four.p()};
    Value result;
    Method_Call(nullptr, nullptr, result.v, 1, *m, args);
    EXPECT_EQ(result->real, 8.0);

    Value missing = Value::Real(100000 + kScriptCount);
    EXPECT_EQ(CaughtMessage([&] { Arg_GetMethod(1, missing.p(), 0, nullptr, nullptr); }),
              " :: argument 0 is neither a method or a function");
    // Done after the last use of m, because values from the scratch pool are not kept beyond the
    // frame.
    ScratchPool_ResetFrame();
}

TEST_F(CallsTest, StaticsAreMadeOnceAndCached)
{
    // Unlike Script_Perform, this lookup needs the full id; a bare index finds nothing.
    EXPECT_EQ(Script_GetStatic(kScriptPoint), nullptr);
    QZObjectBase* st = Script_GetStatic(100000 + kScriptPoint);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(Script_GetStatic(100000 + kScriptPoint), st);
    // The name depends on who makes the struct: made by this lookup it is "[[Method]]", while
    // creating the method value first, as in MethodValuesOfCompiledFunctions, gives
    // "mvl_Script_Point".
    EXPECT_STREQ(st->className, "[[Method]]");
    // Without a script record, a code entry of that index gives its method object.
    CCode* code = Code_Get(Code_Create(kPlayerCreate, 0));
    EXPECT_EQ(Script_GetStatic(100000 + kPlayerCreate), code->GetMethodObject());
    EXPECT_EQ(Script_GetStatic(100000 + 500), nullptr);
    // Misses are cached too: an entry made afterwards is not looked at.
    Code_Create(500, 0);
    EXPECT_EQ(Script_GetStatic(100000 + 500), nullptr);
}

TEST_F(CallsTest, NewObjects)
{
    Value s, r;
    Struct_Create(s.v);
    ScriptRef_Create(r.v);
    EXPECT_EQ(s->obj->objectKind, OBJKIND_STRUCT);
    EXPECT_EQ(s->obj->defaultCellKind, KIND_UNSET);
    // The slot table is sized from the number of instance variables known when the struct is made,
    // so the check compares with the global instead of a fixed number.
    EXPECT_EQ(s->obj->slotCount, static_cast<uint32_t>(g_VariableInstanceCount));
    EXPECT_EQ(r->obj->objectKind, OBJKIND_METHOD);
    QZObjectBase* locals = VM_CreateLocals(3);
    EXPECT_STREQ(locals->className, "Locals");
    EXPECT_EQ(locals->poolPrev, nullptr);
}

}  // namespace runtime_calls_test
