// Every walk over script values, structs and data structures at 100,000 levels of nesting, as a
// careless or hostile script builds them: each case runs in a child process, on a thread with a
// stack of its own size, so that a walk that recursed once per level shows as a failed case (a
// signal, or the sanitizer's stack-overflow exit) rather than a dead test program. A walk either
// finishes with the right result (it keeps its own stack, or cuts the value in a form of its own as
// JSON and variable_clone do) or stops at the shared depth bound: with the script error a script's
// try/catch catches, or for the sequence walks with their console line.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "anim/sequence.h"
#include "anim/sequence_track.h"
#include "anim/track_eval.h"
#include "anim/track_walk.h"
#include "core/console.h"
#include "core/value_depth.h"
#include "data/ds.h"
#include "data/ds_builtins.h"
#include "data/file_builtins.h"
#include "data/json.h"
#include "script/error.h"
#include "script/struct_builtins.h"
#include "script/time_source.h"
#include "shell/rollback_frame.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/fake_game.h"
#include "support/script_runtime.h"
#include "world/rollback/rollback.h"
#include "world/views/debug_builtins.h"

namespace deep_values_test {

constexpr int kDepth = 100000;
// The stack each case runs on: half the runner's main thread's 8 MiB. A walk to the shared depth
// bound needs at most about 3 MiB with the sanitizers' larger frames (the text of nested structs,
// through their toString calls); 100,000 levels of any recursion need far more.
constexpr size_t kCaseStack = size_t{4} << 20;

const std::string kTextTooDeep = "Text of a value: values nested deeper than 1024 levels";
const std::string kStateTooDeep = "Rollback state: values nested deeper than 1024 levels";

// What a case ended with, as the parent sees it.
struct ChildOutcome {
    std::string text;  // what the case returned (or the exception that left it)
    std::string end;   // "" for a normal end, else how the child ended
};

struct CaseThread {
    const std::function<std::string()>* run;
    std::string text;
};

void* RunCase(void* arg)
{
    auto* c = static_cast<CaseThread*>(arg);
    try {
        c->text = (*c->run)();
    } catch (const QZMVLException& e) {
        c->text = "uncaught: " + fake_game::MessageOf(e);
    } catch (const std::exception& e) {
        c->text = std::string("native exception: ") + e.what();
    }
    return nullptr;
}

// Runs the case in a child process on a thread with kCaseStack bytes of stack; the child hands
// its text back through a pipe and ends without running any destructor.
ChildOutcome InChild(const std::function<std::string()>& run)
{
    int fds[2];
    if (pipe(fds) != 0) return {"", "no pipe"};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        CaseThread c{&run, {}};
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, kCaseStack);
        pthread_t thread;
        if (pthread_create(&thread, &attr, RunCase, &c) != 0) _exit(3);
        pthread_join(thread, nullptr);
        const char* p = c.text.data();
        for (size_t left = c.text.size(); left > 0;) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0) _exit(4);
            p += n;
            left -= static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(fds[1]);
    ChildOutcome o;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) o.text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) o.end = "ended by signal " + std::to_string(WTERMSIG(status));
    else if (WEXITSTATUS(status) != 0) o.end = "exited with " + std::to_string(WEXITSTATUS(status));
    return o;
}

class DeepValues : public ScriptRuntimeTest {
protected:
    void SetUp() override
    {
        ScriptRuntimeTest::SetUp();
        DS_RegisterFunctions();
        Json_RegisterBuiltins();
        TimeSource_RegisterBuiltins();
        Debug_RegisterBuiltins();
        Rollback_RegisterFunctions();
        DS_Reset();
    }
    void TearDown() override
    {
        DS_Reset();
        TimeSource_Reset();
        ScriptRuntimeTest::TearDown();
    }

    static Value Real(double x) { return Value::Real(x); }

    // a = innermost; repeat (kDepth) a = array_create(1, a)
    static Value ArrayChain(double innermost)
    {
        Value a = Real(innermost);
        const Value one = Real(1);
        for (int i = 0; i < kDepth; ++i) a = Call("array_create", {&one, &a});
        return a;
    }

    // s = {}; repeat (kDepth) s = { next: s }
    static Value StructChain()
    {
        Value s = NewStruct();
        const Value next = Value::Str("next");
        for (int i = 0; i < kDepth; ++i) {
            Value outer = NewStruct();
            Call("variable_struct_set", {&outer, &next, &s});
            s = outer;
        }
        return s;
    }

    // l = ds_list_create(); repeat (kDepth) { n = ds_list_create(); ds_list_add(n, l);
    // ds_list_mark_as_list(n, 0); l = n } (or the same with maps and ds_map_add_map, slower to make);
    // the outermost structure.
    static Value DsChain(bool maps)
    {
        Value inner = Call(maps ? "ds_map_create" : "ds_list_create");
        const Value key = Value::Str("next"), zero = Real(0);
        for (int i = 0; i < kDepth; ++i) {
            Value outer = Call(maps ? "ds_map_create" : "ds_list_create");
            if (maps) {
                Call("ds_map_add_map", {&outer, &key, &inner});
            } else {
                Call("ds_list_add", {&outer, &inner});
                Call("ds_list_mark_as_list", {&outer, &zero});
            }
            inner = outer;
        }
        return inner;
    }

    // A map whose "next" is a chain of lists.
    static Value MapOverListChain()
    {
        Value map = Call("ds_map_create"), lists = DsChain(false);
        const Value key = Value::Str("next");
        Call("ds_map_add_list", {&map, &key, &lists});
        return map;
    }

    // The JSON of n arrays nested around null.
    static std::string Nested(int n) { return std::string(static_cast<size_t>(n), '[') + "null" + std::string(static_cast<size_t>(n), ']'); }

    static std::string LiveStructures(DsKind kind)
    {
        int32_t highest = 0, length = 0;
        return std::to_string(DsPool_CountUsed(kind, &highest, &length));
    }

    static std::string Number(const Value& v) { return RValue_GetKind(&v.v) == KIND_REAL || RValue_GetKind(&v.v) == KIND_BOOL ? std::to_string(static_cast<int64_t>(v->real)) : "?"; }
};

void NoOp(RValue&, CInstance*, CInstance*, int, RValue*) {}

TEST_F(DeepValues, EveryWalkFinishesOrRaisesACatchableErrorAtAHundredThousandLevels)
{
    // The array chains are made once, before the children are forked: `same` equals `a`, `other`
    // differs from it at the bottom. (Releasing them needs no walk.)
    const Value a = ArrayChain(7), same = ArrayChain(7), other = ArrayChain(8);
    struct Case {
        const char* what;
        std::function<std::string()> run;
        std::string expected;
    };
    const Case cases[] = {
        {"string of nested arrays", [&] { return Raised("string", {&a}); }, kTextTooDeep},
        {"show_debug_message of nested arrays", [&] { return Raised("show_debug_message", {&a}); }, kTextTooDeep},
        {"string of nested structs", [] { Value s = StructChain(); return Raised("string", {&s}); }, kTextTooDeep},
        {"array_equals of equal chains",
         [&] { return Number(Call("array_equals", {&a, &same})); },
         "1"},
        {"array_equals of chains that differ at the bottom",
         [&] { return Number(Call("array_equals", {&a, &other})); },
         "0"},
        {"ds_map_destroy of a chain of maps",
         [] {
             Value top = DsChain(true);
             Call("ds_map_destroy", {&top});
             return LiveStructures(DS_KIND_MAP);
         },
         "0"},
        {"ds_list_destroy of a chain of lists",
         [] {
             Value top = DsChain(false);
             Call("ds_list_destroy", {&top});
             return LiveStructures(DS_KIND_LIST);
         },
         "0"},
        {"ds_map_clear of a map over a chain of lists",
         [] {
             Value top = MapOverListChain();
             Call("ds_map_clear", {&top});
             return LiveStructures(DS_KIND_MAP) + " map, " + LiveStructures(DS_KIND_LIST) + " lists";
         },
         "1 map, 0 lists"},
        {"json_encode of a map over a chain of lists",
         [] {
             Value top = MapOverListChain();
             const std::string text = Call("json_encode", {&top}).Text();
             return text == "{\"next\":" + Nested(JSON_MAX_WRITE_DEPTH) + "}" ? "cut at the write depth" : text.substr(0, 40);
         },
         "cut at the write depth"},
        {"json_stringify of nested arrays",
         [&] {
             const std::string text = Call("json_stringify", {&a}).Text();
             return text == Nested(JSON_MAX_WRITE_DEPTH + 1) ? "cut at the write depth" : text.substr(0, 40);
         },
         "cut at the write depth"},
        {"variable_clone of nested arrays",
         [&] {
             const Value deepest = Real(1e9);
             const Value copy = Call("variable_clone", {&a, &deepest});
             // Levels copied: the copy's arrays differ from the source's down to where they are shared.
             int copied = 0;
             for (const RValue *c = &copy.v, *s = &a.v; RValue_GetKind(c) == KIND_ARRAY && c->arr != s->arr; ++copied) {
                 c = &c->arr->items[0];
                 s = &s->arr->items[0];
             }
             return std::to_string(copied);
         },
         std::to_string(VARIABLE_CLONE_MAX_DEPTH)},
        {"time sources nested below each other",
         [] {
             Value parent = Real(TIMESOURCE_ID_GAME), first;
             const Value period = Real(1), frames = Real(TIMESOURCE_UNITS_FRAMES), callback = Test_Method(NoOp);
             std::string raised;
             int made = 0;
             for (; made < kDepth; ++made) {
                 raised = fake_game::CaughtMessage([&] { parent = Call("time_source_create", {&parent, &period, &frames, &callback}); });
                 if (!raised.empty()) break;
                 if (made == 0) first = parent;
             }
             TimeSource_UpdateAll(0, 16667);
             const Value tree = Value::Bool(true);
             Call("time_source_destroy", {&first, &tree});
             TimeSource_UpdateAll(0, 16667);
             return std::to_string(made) + " made, " + raised;
         },
         std::to_string(VALUE_MAX_DEPTH) + " made, time_source_create: time sources nested deeper than 1024 levels"},
        {"rollback_use_player_prefs of nested arrays", [&] { return Raised("rollback_use_player_prefs", {&a}); },
         kStateTooDeep},
        {"a rollback value of nested arrays read back",
         [] {
             // The writer's form of [[[...]]]: kind word 2, the anonymous marker, a count of 1.
             std::vector<uint8_t> bytes;
             for (int i = 0; i < kDepth; ++i) bytes.insert(bytes.end(), {2, 0, 0, 0, 3, 1, 0, 0, 0});
             bytes.insert(bytes.end(), {5, 0, 0, 0});
             RValue out{};
             return fake_game::CaughtMessage([&] { Rollback_DecodeValueBytes(bytes.data(), static_cast<int32_t>(bytes.size()), &out); });
         },
         kStateTooDeep},
        {"a track nested in tracks, evaluated and its keys walked",
         [] {
             ConsoleCapture output{OutputConsole};
             CSequence* s = SequenceManager::CreateSequence();
             s->length = 60;
             CSequenceBaseTrack* top = SequenceTrack_Create(TRACK_GROUP);
             CSequenceBaseTrack* t = top;
             for (int i = 0; i < kDepth; ++i) {
                 CSequenceBaseTrack* child = SequenceTrack_Create(TRACK_GROUP);
                 t->PushChildFront(child);
                 t = child;
             }
             s->PushTrackFront(top);
             CSequenceInstance* inst = SequenceManager::CreateInstance();
             inst->sequence = s->index;
             Matrix4 world = Matrix4::Identity();
             const SequenceElementView element;
             size_t keys = 0;
             SequenceTrackStack::Push(s);
             SequenceManager::EvaluateTrackList(element, s, inst, &inst->activeTracks, nullptr, world, nullptr, s->firstTrack, 1, 0, 1, false);
             SequenceTrack_WalkKeys(s, s->firstTrack, TRACK_INSTANCE, [&](CTrackKeyBase*) { ++keys; });
             SequenceTrackStack::Pop();
             return output.text() + std::to_string(inst->nodeCount) + " nodes";
         },
         "Sequence \"\" nests its tracks more than 1024 deep; the deeper tracks are left out\n" + std::to_string(kSequencePathLimit - 1) +
             " nodes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildOutcome o = InChild(c.run);
        EXPECT_EQ(o.end, "");
        EXPECT_EQ(o.text, c.expected);
    }
}

}  // namespace deep_values_test
