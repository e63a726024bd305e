// Core built-ins as compiled code calls them (by index, through Code_Function_CallByIndex), each
// next to the same work in plain C++:
//   - string_replace_all and string_split on a 10 KB text against std::string find/replace and a
//     std::string split into a vector;
//   - array_sort of 100,000 reals against std::sort of the doubles (both copy the unsorted data in
//     every iteration);
//   - point_direction and lengthdir_x through the built-in call against the plain C++ call of the
//     same routine.
// At exit the ratio (built-in time / C++ time) of each pair is printed.
#include <benchmark/benchmark.h>

#include "ratio_report.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/math_registration.h"
#include "script/maths.h"
#include "script/random.h"

namespace {

// Measures five built-ins, called by their table row, against C++ versions of the same work. Each
// built-in benchmark asks Row for the index, builds its arguments as RValues with an array of
// pointers to them, and only then starts the clock. The C++ side prepares the same input in native
// types. Record files each time under a key that both halves of a pair share, and the last
// clean-up comes after it, outside the measured time.
RatioReport g_ratios{"built-in time / C++ time", "built-in", "C++"};

using Clock = RatioReport::Clock;

void Record(benchmark::State& state, const char* key, bool oursSide, Clock::time_point start)
{
    g_ratios.Record(state, key, oursSide, start);
}

// The maths family registered once; the row of a name.
int32_t Row(const char* name)
{
    // The lambda runs once, on the first call of Row. Clearing and registering on every lookup
    // would rebuild the table under rows already handed out.
    static const bool registered = [] {
        Code_Function_Clear();
        Math_RegisterFunctions();
        return true;
    }();
    (void)registered;
    // Stays -1 if the lookup writes nothing, so an unknown name is not mistaken for row 0.
    int32_t id = -1;
    Code_Function_Find(name, &id);
    return id;
}

// About 10 KB of words, "fox" among them.
std::string TenKilobyteText()
{
    static const char* const kWords[] = {"the", "quick", "brown", "fox", "jumps", "over", "a", "lazy", "dog", "\xC3\xA9t\xC3\xA9"};
    std::string text;
    // One round of the ten words is 38 bytes plus 10 spaces, 48 in all. After 213 rounds the text
    // has 10,224 bytes, and "the ", "quick " and "brown " bring it to exactly 10,240, where the
    // loop ends. That makes 2,133 words, 213 of them "fox", and a trailing space.
    for (size_t k = 0; text.size() < 10240; ++k) {
        text += kWords[k % 10];
        text += ' ';
    }
    return text;
}

// The caller owns the string made here and has to release it with RValue_Destroy, as the string
// benchmarks do for their arguments.
RValue StringValue(const std::string& s)
{
    RValue v{};
    RValue_InitString(&v, s.c_str());
    return v;
}

void BM_Builtin_StringReplaceAll(benchmark::State& state)
{
    const int32_t row = Row("string_replace_all");
    RValue args[3] = {StringValue(TenKilobyteText()), StringValue("fox"), StringValue("cat")};
    RValue* pointers[3] = {&args[0], &args[1], &args[2]};
    RValue result{};
    // Marked undefined, so it holds no string when the first call receives it. The same value then
    // serves every iteration and is destroyed once after the loop.
    result.kind = KIND_UNDEFINED;
    const auto start = Clock::now();
    for (auto _ : state) {
        Code_Function_CallByIndex(nullptr, nullptr, result, 3, row, pointers);
        benchmark::DoNotOptimize(result.str);
    }
    Record(state, "string_replace_all", true, start);
    RValue_Destroy(&result);
    for (RValue& v : args) RValue_Destroy(&v);
}
BENCHMARK(BM_Builtin_StringReplaceAll);

void BM_Cpp_StringReplaceAll(benchmark::State& state)
{
    const std::string text = TenKilobyteText();
    const auto start = Clock::now();
    for (auto _ : state) {
        std::string out;
        size_t copied = 0;
        // copied marks the end of the text already handled. For "a fox b", at is 2, so "a " and
        // "cat" are appended and copied becomes 5, where the next search starts.
        for (size_t at = text.find("fox"); at != std::string::npos; at = text.find("fox", copied)) {
            out.append(text, copied, at - copied);
            out.append("cat");
            copied = at + 3;
        }
        // Adds what follows the last match. With no match copied is still 0 and the whole text is
        // taken over.
        out.append(text, copied, std::string::npos);
        benchmark::DoNotOptimize(out.data());
    }
    Record(state, "string_replace_all", false, start);
}
BENCHMARK(BM_Cpp_StringReplaceAll);

void BM_Builtin_StringSplit(benchmark::State& state)
{
    const int32_t row = Row("string_split");
    RValue args[2] = {StringValue(TenKilobyteText()), StringValue(" ")};
    RValue* pointers[2] = {&args[0], &args[1]};
    RValue result{};
    result.kind = KIND_UNDEFINED;
    const auto start = Clock::now();
    for (auto _ : state) {
        Code_Function_CallByIndex(nullptr, nullptr, result, 2, row, pointers);
        benchmark::DoNotOptimize(result.arr);
        result.arr->Resize(0);  // the pieces are released now, as a script dropping the array would
    }
    Record(state, "string_split", true, start);
    RValue_Destroy(&result);
    for (RValue& v : args) RValue_Destroy(&v);
    // Collects after the time is recorded, so this run's garbage is not counted in its own figure.
    GC_FullCollect();
}
BENCHMARK(BM_Builtin_StringSplit);

void BM_Cpp_StringSplit(benchmark::State& state)
{
    const std::string text = TenKilobyteText();
    const auto start = Clock::now();
    for (auto _ : state) {
        std::vector<std::string> pieces;
        size_t from = 0;
        for (size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', from)) {
            pieces.emplace_back(text, from, at - from);
            from = at + 1;
        }
        // The text ends in a space, so this last piece is empty: 2,133 separators give 2,134
        // pieces.
        pieces.emplace_back(text, from, std::string::npos);
        benchmark::DoNotOptimize(pieces.data());
    }
    Record(state, "string_split", false, start);
}
BENCHMARK(BM_Cpp_StringSplit);

constexpr int kSortCount = 100000;

std::vector<double> UnsortedReals()
{
    // The seed is set again on each call, so both sort benchmarks get the same values in the same
    // order.
    Random_SetSeed(1);
    std::vector<double> xs(kSortCount);
    for (double& x : xs) x = Random_NextReal(1000.0);
    return xs;
}

void BM_Builtin_ArraySort(benchmark::State& state)
{
    const int32_t row = Row("array_sort");
    const std::vector<double> xs = UnsortedReals();
    RValue array{};
    RValue_SetNewArray(&array, nullptr);
    array.arr->Resize(kSortCount);
    RValue ascending;
    RValue_FromBool(&ascending, true);
    ascending.flags = 0;
    RValue* pointers[2] = {&array, &ascending};
    RValue result{};
    result.kind = KIND_UNDEFINED;
    const auto start = Clock::now();
    for (auto _ : state) {
        // The sort works in place, so without this refill later iterations would sort data already
        // in order. Only the real field is written; kind and flags stay as Resize and the sort
        // left them.
        for (int k = 0; k < kSortCount; ++k) array.arr->items[k].real = xs[static_cast<size_t>(k)];
        Code_Function_CallByIndex(nullptr, nullptr, result, 2, row, pointers);
        benchmark::DoNotOptimize(array.arr->items);
    }
    Record(state, "array_sort", true, start);
    RValue_Destroy(&array);
    GC_FullCollect();
}
BENCHMARK(BM_Builtin_ArraySort)->Unit(benchmark::kMillisecond);

void BM_Cpp_StdSort(benchmark::State& state)
{
    const std::vector<double> xs = UnsortedReals();
    std::vector<double> work(xs.size());
    const auto start = Clock::now();
    for (auto _ : state) {
        std::copy(xs.begin(), xs.end(), work.begin());
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
    }
    Record(state, "array_sort", false, start);
}
BENCHMARK(BM_Cpp_StdSort)->Unit(benchmark::kMillisecond);

// point_direction (four reals) and lengthdir_x (two reals) by index against the direct calls.
template <int N>
void CallMaths(benchmark::State& state, const char* name, const double (&values)[N])
{
    const int32_t row = Row(name);
    RValue args[N];
    RValue* pointers[N];
    // N comes from the length of the braced list at the call, 4 for point_direction and 2 for
    // lengthdir_x, and is also the argument count given to the built-in.
    for (int k = 0; k < N; ++k) {
        RValue_FromReal(&args[k], values[k]);
        args[k].flags = 0;
        pointers[k] = &args[k];
    }
    RValue result{};
    result.kind = KIND_UNDEFINED;
    const auto start = Clock::now();
    for (auto _ : state) {
        // Makes the compiler assume the arguments may have changed on each pass, so nothing
        // derived from them can be kept between calls.
        benchmark::DoNotOptimize(args);
        Code_Function_CallByIndex(nullptr, nullptr, result, N, row, pointers);
        benchmark::DoNotOptimize(result.real);
    }
    Record(state, name, true, start);
}

void BM_Builtin_PointDirection(benchmark::State& state) { CallMaths(state, "point_direction", {3.0, 4.0, 10.5, -2.25}); }
BENCHMARK(BM_Builtin_PointDirection);

void BM_Cpp_PointDirection(benchmark::State& state)
{
    float x1 = 3, y1 = 4, x2 = 10.5f, y2 = -2.25f;
    const auto start = Clock::now();
    for (auto _ : state) {
        // Hiding x1 and x2 is enough to keep the result from being computed at compile time; y1
        // and y2 stay known constants.
        benchmark::DoNotOptimize(x1);
        benchmark::DoNotOptimize(x2);
        float r = direct::point_direction(x1, y1, x2, y2);
        benchmark::DoNotOptimize(r);
    }
    Record(state, "point_direction", false, start);
}
BENCHMARK(BM_Cpp_PointDirection);

void BM_Builtin_LengthdirX(benchmark::State& state) { CallMaths(state, "lengthdir_x", {12.0, 33.3}); }
BENCHMARK(BM_Builtin_LengthdirX);

void BM_Cpp_LengthdirX(benchmark::State& state)
{
    float length = 12, direction = 33.3f;
    const auto start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(direction);
        float r = direct::lengthdir_x(length, direction);
        benchmark::DoNotOptimize(r);
    }
    Record(state, "lengthdir_x", false, start);
}
BENCHMARK(BM_Cpp_LengthdirX);

}  // namespace
