// Copy and release of script values, compared with copying a std::string of the same text.
#include <benchmark/benchmark.h>

#include <string>

#include "core/ref_string.h"
#include "core/rvalue.h"

namespace {

RValue MakeString(const char* text)
{
    RValue v;
    v.i64 = 0;
    v.flags = 0;
    v.kind = KIND_UNDEFINED;
    RValue_SetString(&v, text);
    return v;
}

// Short (fits the small-string buffer) and long texts, so the comparison covers both std::string paths.
const char* Text(int64_t which) { return which == 0 ? "player_x" : "a text long enough to need a heap block in std::string"; }

void BM_RValue_CopyDestroy_Real(benchmark::State& state)
{
    RValue src;
    src.flags = 0;
    RValue_FromReal(&src, 3.25);
    for (auto _ : state) {
        RValue dst;
        RValue_Copy(&dst, &src);
        benchmark::DoNotOptimize(dst);
        RValue_Destroy(&dst);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RValue_CopyDestroy_Real);

void BM_RValue_Assign_Real(benchmark::State& state)
{
    RValue a, b, dst;
    a.flags = b.flags = dst.flags = 0;
    RValue_FromReal(&a, 1.0);
    RValue_FromReal(&b, 2.0);
    RValue_FromReal(&dst, 0.0);
    for (auto _ : state) {
        RValue_Assign(&dst, &a);
        benchmark::DoNotOptimize(dst);
        RValue_Assign(&dst, &b);
        benchmark::DoNotOptimize(dst);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_RValue_Assign_Real);

void BM_RValue_CopyDestroy_String(benchmark::State& state)
{
    RValue src = MakeString(Text(state.range(0)));
    for (auto _ : state) {
        RValue dst;
        RValue_Copy(&dst, &src);
        benchmark::DoNotOptimize(dst);
        RValue_Destroy(&dst);
        benchmark::ClobberMemory();
    }
    RValue_Destroy(&src);
}
BENCHMARK(BM_RValue_CopyDestroy_String)->Arg(0)->Arg(1);

// Each assignment releases the string dst held and shares the other one.
void BM_RValue_Assign_String(benchmark::State& state)
{
    RValue a = MakeString(Text(state.range(0)));
    RValue b = MakeString(Text(state.range(0)));
    RValue dst = MakeString("");
    for (auto _ : state) {
        RValue_Assign(&dst, &a);
        benchmark::DoNotOptimize(dst);
        RValue_Assign(&dst, &b);
        benchmark::DoNotOptimize(dst);
    }
    state.SetItemsProcessed(state.iterations() * 2);
    RValue_Destroy(&a);
    RValue_Destroy(&b);
    RValue_Destroy(&dst);
}
BENCHMARK(BM_RValue_Assign_String)->Arg(0)->Arg(1);

// Comparison: a std::string copy-constructed and destroyed.
void BM_StdString_CopyDestroy(benchmark::State& state)
{
    const std::string src = Text(state.range(0));
    for (auto _ : state) {
        std::string dst(src);
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_StdString_CopyDestroy)->Arg(0)->Arg(1);

// Comparison: std::string copy assignment (reuses dst's block once it is large enough).
void BM_StdString_Assign(benchmark::State& state)
{
    const std::string a = Text(state.range(0));
    const std::string b = Text(state.range(0));
    std::string dst;
    for (auto _ : state) {
        dst = a;
        benchmark::DoNotOptimize(dst);
        dst = b;
        benchmark::DoNotOptimize(dst);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_StdString_Assign)->Arg(0)->Arg(1);

// A string literal made and released the way compiled code does for every use.
void BM_RValue_ConstStringLiteral(benchmark::State& state)
{
    for (auto _ : state) {
        RValue v;
        v.flags = 0;
        RValue_SetConstString(&v, "player_x");
        benchmark::DoNotOptimize(v);
        RValue_Destroy(&v);
    }
}
BENCHMARK(BM_RValue_ConstStringLiteral);

}  // namespace
