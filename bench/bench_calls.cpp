// The runtime paths compiled game code takes on every call and variable access, each next to the
// plain C++ form of the same work:
//   - a built-in called by its resolved index (Code_Function_CallByIndex) against calling the same
//     routine through a function pointer (goal: under 20 ns per call);
//   - a compiled script calling a compiled script, both keeping their frames (ScriptFrame), against
//     two plain nested calls;
//   - a method value called through Method_Call against a std::function call;
//   - an instance variable read and write by id (Variable_GetSlot / Variable_SetSlot) and a global
//     read (Variable_Global_GetValue) against std::unordered_map<int32_t, RValue> look-ups.
// Real and string addition are measured by bench_value_ops.cpp.
// At exit the ratio (runtime time / C++ time) of each pair is printed.
#include <benchmark/benchmark.h>

#include "ratio_report.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "core/array.h"
#include "core/gc.h"
#include "core/object.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/variables.h"
#include "world/instances/instance.h"

namespace {

// ---------------------------------------------------------------------------------------------
// A two-script compiled game with one built-in, linked the way the real game is.

StackTraceRecord* g_stackHead = nullptr;
// The -1 ids, like the 0 index of g_fnAdd, are only starting values. The benchmarks read them
// after LoadGame has run the link steps.
CodeLinkVariable g_varScore{"bench_score", -1};
CodeLinkVariable g_varHp{"bench_hp", -1};
CodeLinkFunction g_fnAdd{"bench_add", 0};
// Both pointer tables end in nullptr. BenchLinkInit passes g_functions without a length, so the
// null entry has to stay last when names are added.
CodeLinkVariable* g_variables[] = {&g_varScore, &g_varHp, nullptr};
CodeLinkFunction* g_functions[] = {&g_fnAdd, nullptr};

// Destroys the old value before overwriting it, so a string or object reference held by v is
// released rather than lost.
void SetReal(RValue& v, double x)
{
    RValue_Destroy(&v);
    v.real = x;
    v.flags = 0;
    v.kind = KIND_REAL;
}

// Overwrites result without destroying it, so callers must pass one that holds nothing to release;
// both benchmarks start from a plain real. The arguments arrive as one contiguous array, unlike
// the pointer array given to Code_Function_CallByIndex. With 1.5 and 2.5 the sum is 4.
void BenchAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += args[i].kind == KIND_REAL ? args[i].real : RValue_ToReal(&args[i]);
    result.real = sum;
    result.kind = KIND_REAL;
}

// Doubles the first argument, or 0 if there is none, so 3 gives 6. The frame lives until the
// return, so setting it up and taking it down belong to the cost of each call.
RValue& bench_leaf(CInstance* self, CInstance*, RValue& result, int argc, RValue** args)
{
    ScriptFrame frame(self, "mvl_Script_bench_leaf");
    frame.Line(1);
    SetReal(result, (argc > 0 ? RValue_ToReal(args[0]) : 0.0) * 2);
    return result;
}

// Hands its own result and args straight on, so the leaf writes into the outermost caller's value,
// and both frames are alive while it runs.
RValue& bench_caller(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    ScriptFrame frame(self, "mvl_Script_bench_caller");
    frame.Line(1);
    return bench_leaf(self, other, result, argc, args);
}

// Positions matter: the leaf is entry 0 and the caller entry 1, the same numbers LoadGame gives to
// Script_Add. A new entry also needs such a call and a higher codeEntryCount.
CodeLinkEntry g_entries[] = {
    {"mvl_Script_bench_leaf", &bench_leaf, nullptr, nullptr},
    {"mvl_Script_bench_caller", &bench_caller, nullptr, nullptr},
};

// Fills the record with pointers to the namespace-level tables above, which last for the whole
// run, and with counts that have to be kept in step with them by hand.
bool BenchLinkInit(CodeLinkRecord* r)
{
    r->embeddedData = nullptr;
    r->embeddedSize = 0;
    r->globalCount = 2;
    r->instanceCount = 2;
    r->codeEntryCount = 2;
    r->variables = g_variables;
    r->functions = g_functions;
    r->entries = g_entries;
    r->stackTraceHead = &g_stackHead;
    return false;
}

// Loads the bench game once for the whole run.
void LoadGame()
{
    // Later calls return at once, so the benchmarks can run in any order or alone and share one
    // set of ids. Running the steps again would clear the function table and register everything a
    // second time.
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    Code_Function_Clear();
    // Forty no-op functions go in ahead of bench_add, so the call by index picks from 41 functions
    // rather than from a table of one.
    for (int i = 0; i < 40; ++i) Code_Function_Add(("bench_filler_" + std::to_string(i)).c_str(), &Builtin_NoOp, 0, false);
    Code_Function_Add("bench_add", &BenchAdd, -1, false);
    CodeLink_SetUp(&BenchLinkInit);
    CodeLink_LoadGlobalNames(false);
    QZObjectBase* global = QZObjectBase_Allocate(4, KIND_UNSET, OBJKIND_STRUCT, false);
    Object_InitPlain(global, "Object");
    // This root is not removed again, since the global object has to last as long as the loaded
    // game.
    GC_AddRoot(global);
    g_pGlobalObject = global;
    Variable_Global_Init();
    Script_Init();
    Script_Add("mvl_Script_bench_leaf", 0);
    Script_Add("mvl_Script_bench_caller", 1);
    // Comes after bench_add and both scripts have been added, so that the names in the link tables
    // have something to match.
    CodeLink_Resolve();
    Script_Prepare();
    Error_SetVariableNamesLoaded(true);
}

// A real owns no storage, so values made here can go out of scope without RValue_Destroy.
RValue Real(double x)
{
    RValue v;
    v.real = x;
    v.flags = 0;
    v.kind = KIND_REAL;
    return v;
}

// ---------------------------------------------------------------------------------------------
// Ratios

RatioReport g_ratios{"runtime time / C++ time (lower is better for the runtime)", "runtime", "C++", [](const RatioReport& r) {
                         const double builtin = r.Get("builtin call", true);
                         // A negative figure is taken as not measured, for instance when a filter
                         // left the benchmark out, and then no goal line is printed. The limit is
                         // strict: 19.9 ns meets the goal and 20 ns misses it.
                         if (builtin >= 0)
                             std::printf("  built-in call by index: %.2f ns, goal under 20 ns: %s\n", builtin,
                                         builtin < 20.0 ? "met" : "missed");
                     }};

using Clock = RatioReport::Clock;

void Record(benchmark::State& state, const char* key, bool oursSide, Clock::time_point start)
{
    g_ratios.Record(state, key, oursSide, start);
}

// ---------------------------------------------------------------------------------------------
// Built-in by index

void BM_Builtin_CallByIndex(benchmark::State& state)
{
    LoadGame();
    RValue a = Real(1.5), b = Real(2.5);
    RValue* args[2] = {&a, &b};
    RValue result = Real(0);
    // Read after LoadGame, because before linking it is still the starting 0, and read once, so
    // the loop times the call and not the fetch from g_fnAdd.
    const int32_t index = g_fnAdd.index;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        Code_Function_CallByIndex(nullptr, nullptr, result, 2, index, args);
        benchmark::DoNotOptimize(result);
    }
    Record(state, "builtin call", true, start);
}
BENCHMARK(BM_Builtin_CallByIndex);

// Baseline: the same routine through a function pointer, arguments already contiguous.
void BM_Builtin_DirectPointer(benchmark::State& state)
{
    RValue args[2] = {Real(1.5), Real(2.5)};
    RValue result = Real(0);
    BuiltinRoutine routine = &BenchAdd;
    benchmark::DoNotOptimize(routine);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        // Repeated inside the loop so that the compiler must assume the pointer has changed and
        // cannot replace the indirect call with an inlined addition.
        benchmark::DoNotOptimize(routine);
        routine(result, nullptr, nullptr, 2, args);
        benchmark::DoNotOptimize(result);
    }
    Record(state, "builtin call", false, start);
}
BENCHMARK(BM_Builtin_DirectPointer);

// ---------------------------------------------------------------------------------------------
// Script calling a script

void BM_Script_CallsScript(benchmark::State& state)
{
    LoadGame();
    QZObjectBase* self = QZObjectBase_Allocate(2, KIND_UNSET, OBJKIND_STRUCT, false);
    GC_AddRoot(self);
    RValue a = Real(3);
    RValue* args[1] = {&a};
    RValue result = Real(0);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        // self is a plain struct object viewed as an instance. The two scripts only pass it on, to
        // ScriptFrame and from caller to leaf; a script that read instance fields would need a
        // real CInstance.
        bench_caller(reinterpret_cast<CInstance*>(self), nullptr, result, 1, args);
        benchmark::DoNotOptimize(result);
    }
    Record(state, "script->script", true, start);
    GC_RemoveRoot(self);
}
BENCHMARK(BM_Script_CallsScript);

// noinline keeps this a real call, and the memory clobber gives the body an effect the compiler
// cannot drop or work out in advance.
__attribute__((noinline)) double PlainLeaf(double x)
{
    benchmark::ClobberMemory();
    return x * 2;
}
__attribute__((noinline)) double PlainCaller(double x) { return PlainLeaf(x); }

// Baseline: two nested plain calls.
void BM_Script_PlainNestedCalls(benchmark::State& state)
{
    double x = 3;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        double r = PlainCaller(x);
        benchmark::DoNotOptimize(r);
    }
    Record(state, "script->script", false, start);
}
BENCHMARK(BM_Script_PlainNestedCalls);

// ---------------------------------------------------------------------------------------------
// Method call

void BM_Method_Call(benchmark::State& state)
{
    LoadGame();
    QZObjectBase* self = QZObjectBase_Allocate(2, KIND_UNSET, OBJKIND_STRUCT, false);
    GC_AddRoot(self);
    RValue method;
    RValue_InitUnset(&method);
    // self is given to the method here, so the timed call can pass null for both instances.
    Method_FromFunction(method, &bench_leaf, self);
    GC_AddRoot(method.obj);
    RValue a = Real(3);
    RValue* args[1] = {&a};
    RValue result = Real(0);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        Method_Call(nullptr, nullptr, result, 1, method, args);
        benchmark::DoNotOptimize(result);
    }
    Record(state, "method call", true, start);
    GC_RemoveRoot(method.obj);
    GC_RemoveRoot(self);
}
BENCHMARK(BM_Method_Call);

// Baseline: a std::function bound to an object.
void BM_Method_StdFunction(benchmark::State& state)
{
    struct Obj {
        double factor = 2;
    } obj;
    // The factor is read through a captured reference, as the counterpart of a bound object; 3 * 2
    // gives 6, the same result as the leaf.
    std::function<double(double)> fn = [&obj](double x) { return x * obj.factor; };
    double x = 3;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        double r = fn(x);
        benchmark::DoNotOptimize(r);
    }
    Record(state, "method call", false, start);
}
BENCHMARK(BM_Method_StdFunction);

// ---------------------------------------------------------------------------------------------
// Variables

struct BenchInstance {
    CInstance* inst;
    BenchInstance()
    {
        // Has to come first, because the instance variable count and the id of bench_hp are used
        // below and depend on the loaded game.
        LoadGame();
        inst = new CInstance(CInstance::NextId(), -1, static_cast<uint32_t>(g_VariableInstanceCount));
        GC_AddRoot(inst);
        RValue v = Real(100);
        Variable_SetSlot(inst, g_varHp.id, ARRAY_INDEX_WHOLE, &v);
    }
    // Only drops the root and does not delete, which leaves the instance to the collector.
    ~BenchInstance() { GC_RemoveRoot(inst); }
};

void BM_Variable_InstanceRead(benchmark::State& state)
{
    BenchInstance b;
    RValue out;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        Variable_GetSlot(b.inst, g_varHp.id, ARRAY_INDEX_WHOLE, &out, false, false);
        benchmark::DoNotOptimize(out);
    }
    Record(state, "instance read", true, start);
}
BENCHMARK(BM_Variable_InstanceRead);

void BM_Variable_InstanceWrite(benchmark::State& state)
{
    BenchInstance b;
    RValue v = Real(1);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        v.real += 1;
        Variable_SetSlot(b.inst, g_varHp.id, ARRAY_INDEX_WHOLE, &v);
        benchmark::ClobberMemory();
    }
    Record(state, "instance write", true, start);
}
BENCHMARK(BM_Variable_InstanceWrite);

void BM_Variable_GlobalRead(benchmark::State& state)
{
    LoadGame();
    RValue v = Real(10);
    // Gives the global a value before the clock starts, so the loop reads a variable that is set.
    Variable_Global_SetValue(g_varScore.id, ARRAY_INDEX_WHOLE, &v);
    RValue out;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        Variable_Global_GetValue(g_varScore.id, ARRAY_INDEX_WHOLE, &out, false, false);
        benchmark::DoNotOptimize(out);
    }
    Record(state, "global read", true, start);
}
BENCHMARK(BM_Variable_GlobalRead);

// Baselines: the same reads and writes on a std::unordered_map keyed by the variable id, holding
// a few more members, as an object's variables would.
std::unordered_map<int32_t, RValue> MakeStdVariables(int32_t id)
{
    std::unordered_map<int32_t, RValue> map;
    // Eight other entries, with keys 100000 to 100007, make the map hold nine in all, as long as
    // id lies outside that range.
    for (int32_t i = 0; i < 8; ++i) map.emplace(100000 + i, Real(i));
    map[id] = Real(100);
    return map;
}

void BM_StdMap_Read(benchmark::State& state, const char* key)
{
    LoadGame();
    auto map = MakeStdVariables(g_varHp.id);
    int32_t id = g_varHp.id;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(id);
        // No check against end() is made, because MakeStdVariables has already inserted id. The
        // value is copied out, as the runtime side also reads into a separate out.
        RValue out = map.find(id)->second;
        benchmark::DoNotOptimize(out);
    }
    Record(state, key, false, start);
}
// One baseline is registered under two keys, because instance read and global read each need a C++
// time to be divided by.
BENCHMARK_CAPTURE(BM_StdMap_Read, instance, "instance read");
BENCHMARK_CAPTURE(BM_StdMap_Read, global, "global read");

void BM_StdMap_Write(benchmark::State& state)
{
    LoadGame();
    auto map = MakeStdVariables(g_varHp.id);
    int32_t id = g_varHp.id;
    RValue v = Real(1);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(id);
        v.real += 1;
        // The entry already exists, so this times a lookup and an assignment, not an insertion.
        map.find(id)->second = v;
        benchmark::ClobberMemory();
    }
    Record(state, "instance write", false, start);
}
BENCHMARK(BM_StdMap_Write);

}  // namespace
