// Built-in variables as compiled code reaches them, each next to the plain C++ form of the same
// work:
//   - reading `x` by its row (Variable_BuiltIn_Get) against reading the instance field;
//   - writing `x` by its row (Variable_BuiltIn_Set) against calling CInstance::SetPosition;
//   - writing `speed` by its row (which recomputes hspeed and vspeed) against CInstance::SetSpeed.
// At exit the ratio (table time / C++ time) of each pair is printed.
#include <benchmark/benchmark.h>

#include "ratio_report.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "core/gc.h"
#include "core/rvalue.h"
#include "world/instances/builtin_variables.h"
#include "world/instances/instance.h"

namespace {

// Times three jobs on one shared instance, each once through the variable table and once in plain
// C++. F() builds the instance and looks up the rows of x and speed on its first call, and later
// calls reuse them, so finding a variable by name stays outside the timed loops. Each benchmark
// reads the clock just before its loop and hands it to Record. The two halves of a pair must pass
// the same key and opposite oursSide values.
RatioReport g_ratios{"built-in variable table time / C++ time", "table", "C++"};

using Clock = RatioReport::Clock;

void Record(benchmark::State& state, const char* key, bool oursSide, Clock::time_point start)
{
    g_ratios.Record(state, key, oursSide, start);
}

// The table has to be initialised before names are looked up in it. The instance stays a GC root
// until the destructor runs, which for the static in F() is at program exit.
struct Fixture {
    CInstance* inst;
    int32_t x, speed;
    Fixture()
    {
        BuiltinVariables_Init();
        inst = new CInstance(CInstance::NextId(), 0);
        GC_AddRoot(inst);
        x = Variable_BuiltIn_Find("x");
        speed = Variable_BuiltIn_Find("speed");
    }
    ~Fixture()
    {
        GC_RemoveRoot(inst);
        BuiltinVariables_Free();
    }
};

Fixture& F()
{
    static Fixture f;
    return f;
}

void BM_BuiltinRead_Table(benchmark::State& state)
{
    Fixture& f = F();
    RValue out;
    RValue_InitUnset(&out);
    const auto start = Clock::now();
    for (auto _ : state) {
        Variable_BuiltIn_Get(f.inst, f.x, ARRAY_INDEX_WHOLE, &out);
        benchmark::DoNotOptimize(out.real);
    }
    Record(state, "read x", true, start);
}
BENCHMARK(BM_BuiltinRead_Table);

void BM_BuiltinRead_Field(benchmark::State& state)
{
    Fixture& f = F();
    // The pointer itself is volatile, so it is loaded anew on each pass and the compiler cannot
    // move the field read out of the loop.
    CInstance* volatile inst = f.inst;
    const auto start = Clock::now();
    for (auto _ : state) {
        double v = inst->x;
        benchmark::DoNotOptimize(v);
    }
    Record(state, "read x", false, start);
}
BENCHMARK(BM_BuiltinRead_Field);

void BM_BuiltinWriteX_Table(benchmark::State& state)
{
    Fixture& f = F();
    RValue v;
    v.kind = KIND_REAL;
    v.flags = 0;
    double n = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        v.real = n;
        n += 1;
        Variable_BuiltIn_Set(f.inst, f.x, ARRAY_INDEX_WHOLE, &v);
    }
    Record(state, "write x", true, start);
}
BENCHMARK(BM_BuiltinWriteX_Table);

void BM_BuiltinWriteX_Setter(benchmark::State& state)
{
    Fixture& f = F();
    CInstance* volatile inst = f.inst;
    double n = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        // The current y is passed back in, so only x gets a new value, as in the table write.
        inst->SetPosition(static_cast<float>(n), inst->y);
        n += 1;
    }
    Record(state, "write x", false, start);
}
BENCHMARK(BM_BuiltinWriteX_Setter);

void BM_BuiltinWriteSpeed_Table(benchmark::State& state)
{
    Fixture& f = F();
    RValue v;
    v.kind = KIND_REAL;
    v.flags = 0;
    double n = 1;
    const auto start = Clock::now();
    for (auto _ : state) {
        v.real = n;
        // The speed runs from 1 to 101 and then returns to 1, because 100 still steps on to 101.
        // The setter benchmark steps the same way.
        n = n > 100 ? 1 : n + 1;
        Variable_BuiltIn_Set(f.inst, f.speed, ARRAY_INDEX_WHOLE, &v);
    }
    Record(state, "speed", true, start);
}
BENCHMARK(BM_BuiltinWriteSpeed_Table);

void BM_BuiltinWriteSpeed_Setter(benchmark::State& state)
{
    Fixture& f = F();
    CInstance* volatile inst = f.inst;
    double n = 1;
    const auto start = Clock::now();
    for (auto _ : state) {
        inst->SetSpeed(static_cast<float>(n));
        n = n > 100 ? 1 : n + 1;
    }
    Record(state, "speed", false, start);
}
BENCHMARK(BM_BuiltinWriteSpeed_Setter);

}  // namespace
