// Value arithmetic: real addition through RValue_AddAssign against plain double addition, and
// string addition (a new concatenated string) against std::string concatenation.
#include <benchmark/benchmark.h>

#include <string>

#include "core/ref_string.h"
#include "core/rvalue.h"
#include "core/value_ops.h"

namespace {

void BM_RValueAddAssign_Real(benchmark::State& state)
{
    RValue v;
    RValue w;
    v.flags = w.flags = 0;
    RValue_FromReal(&v, 0.0);
    RValue_FromReal(&w, 1.5);
    for (auto _ : state) {
        RValue_AddAssign(&v, &w);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_RValueAddAssign_Real);

// Baseline: the same addition on plain doubles.
void BM_DoubleAdd(benchmark::State& state)
{
    double v = 0.0;
    double w = 1.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(w);
        v += w;
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_DoubleAdd);

// r = a + b for two strings of state.range(0) bytes each; r is released every iteration.
void BM_RValueAdd_String(benchmark::State& state)
{
    const std::string text(static_cast<size_t>(state.range(0)), 'x');
    RValue a;
    RValue b;
    a.flags = b.flags = 0;
    RValue_InitString(&a, text.c_str());
    RValue_InitString(&b, text.c_str());
    for (auto _ : state) {
        RValue r;
        RValue_Add(&r, &a, &b);
        benchmark::DoNotOptimize(r.str->text);
        RValue_Destroy(&r);
    }
    RValue_Destroy(&a);
    RValue_Destroy(&b);
}
BENCHMARK(BM_RValueAdd_String)->Arg(8)->Arg(64)->Arg(1024);

// Baseline: std::string concatenation of the same texts.
void BM_StdStringConcat(benchmark::State& state)
{
    const std::string a(static_cast<size_t>(state.range(0)), 'x');
    const std::string b(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        std::string r = a + b;
        benchmark::DoNotOptimize(r.data());
    }
}
BENCHMARK(BM_StdStringConcat)->Arg(8)->Arg(64)->Arg(1024);

}  // namespace
