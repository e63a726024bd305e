// Member look-up on structs of 8 and 64 members: by variable id (QZObjectBase::GetVarRef, the hot
// path of compiled code) and by name (QZObjectBase::FindMemberByName, name -> id -> cell), next to
// std::unordered_map<std::string, RValue> (by name) and std::unordered_map<int32_t, RValue*>
// (by id) holding the same members; the map by name takes the same C text as the object, looked up
// through a transparent hash so that no key string is built per look-up. Each iteration looks up every member once in a shuffled order
// and adds up the members' values. The sum is kept as the bits of the doubles in an integer: the
// object's look-up has a slow path that calls out, and a double sum would then be kept in memory
// across the loop (no vector register survives a call), which times a store-to-load chain rather
// than the look-up; an integer sum stays in a register on both sides.
// At exit the ratio (standard map time / object time) of each pair, best runs, is printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/object.h"
#include "core/variable_names.h"

namespace {

struct Members {
    std::vector<std::string> names;  // in a shuffled look-up order
    std::vector<int32_t> ids;        // same order
};

Members MakeMembers(int count)
{
    Members m;
    for (int i = 0; i < count; ++i) {
        m.names.push_back("bench_member_" + std::to_string(count) + "_" + std::to_string(i));
        m.ids.push_back(Code_Variable_FindOrAdd(nullptr, m.names.back().c_str()));
    }
    std::vector<size_t> order(static_cast<size_t>(count));
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    Members shuffled;
    for (size_t i : order) {
        shuffled.names.push_back(m.names[i]);
        shuffled.ids.push_back(m.ids[i]);
    }
    return shuffled;
}

QZObjectBase* MakeStruct(const Members& m)
{
    QZObjectBase* obj = QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false);
    for (size_t i = 0; i < m.names.size(); ++i) obj->AddReal(m.names[i].c_str(), static_cast<double>(i), 7);
    return obj;
}

RValue Real(double x)
{
    RValue v;
    v.real = x;
    v.flags = 7;
    v.kind = KIND_REAL;
    return v;
}

// Nanoseconds per look-up of the best run of each (look-up kind and size, side), for the ratios.
struct Ratios {
    std::map<std::string, std::map<bool, double>> ns;  // key -> {object side?, ns/op}
    ~Ratios()
    {
        if (ns.empty()) return;
        std::printf("\nstandard map time / object time (higher is better for the object):\n");
        for (auto& [key, sides] : ns) {
            if (sides.size() != 2) continue;
            std::printf("  %-10s object %6.2f ns/op  std %6.2f ns/op  ratio %.2fx\n", key.c_str(), sides[true], sides[false],
                        sides[false] / sides[true]);
        }
    }
} g_ratios;

using Clock = std::chrono::steady_clock;

// Hashes std::string and C text alike, so that find() takes the text as it is.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

void Record(benchmark::State& state, const char* kind, bool objectSide, size_t opsPerIteration, Clock::time_point start)
{
    const double ops = static_cast<double>(state.iterations()) * static_cast<double>(opsPerIteration);
    state.SetItemsProcessed(static_cast<int64_t>(ops));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    auto& sides = g_ratios.ns[std::string(kind) + "/" + std::to_string(state.range(0))];
    const double nsPerOp = seconds * 1e9 / ops;
    if (!sides.count(objectSide) || nsPerOp < sides[objectSide]) sides[objectSide] = nsPerOp;
}

void BM_Object_GetVarRef(benchmark::State& state)
{
    const Members m = MakeMembers(static_cast<int>(state.range(0)));
    QZObjectBase* obj = MakeStruct(m);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (int32_t id : m.ids) sum += std::bit_cast<uint64_t>(obj->GetVarRef(id)->real);
        benchmark::DoNotOptimize(sum);
    }
    Record(state, "id", true, m.ids.size(), start);
    obj->Destroy(false);
}

void BM_StdUnorderedMapInt_Find(benchmark::State& state)
{
    const Members m = MakeMembers(static_cast<int>(state.range(0)));
    std::vector<RValue> cells(m.ids.size());
    std::unordered_map<int32_t, RValue*> map;
    for (size_t i = 0; i < m.ids.size(); ++i) {
        cells[i] = Real(static_cast<double>(i));
        map.emplace(m.ids[i], &cells[i]);
    }
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (int32_t id : m.ids) sum += std::bit_cast<uint64_t>(map.find(id)->second->real);
        benchmark::DoNotOptimize(sum);
    }
    Record(state, "id", false, m.ids.size(), start);
}

void BM_Object_FindMemberByName(benchmark::State& state)
{
    const Members m = MakeMembers(static_cast<int>(state.range(0)));
    QZObjectBase* obj = MakeStruct(m);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const std::string& name : m.names) sum += std::bit_cast<uint64_t>(obj->FindMemberByName(name.c_str())->real);
        benchmark::DoNotOptimize(sum);
    }
    Record(state, "name", true, m.names.size(), start);
    obj->Destroy(false);
}

void BM_StdUnorderedMapString_Find(benchmark::State& state)
{
    const Members m = MakeMembers(static_cast<int>(state.range(0)));
    std::unordered_map<std::string, RValue, TextHash, std::equal_to<>> map;
    for (size_t i = 0; i < m.names.size(); ++i) map.emplace(m.names[i], Real(static_cast<double>(i)));
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        uint64_t sum = 0;
        // Look-ups by C text, as scripts hand names over, as the object side takes them.
        for (const std::string& name : m.names)
            sum += std::bit_cast<uint64_t>(map.find(std::string_view(name.c_str()))->second.real);
        benchmark::DoNotOptimize(sum);
    }
    Record(state, "name", false, m.names.size(), start);
}

}  // namespace

BENCHMARK(BM_Object_GetVarRef)->Arg(8)->Arg(64);
BENCHMARK(BM_StdUnorderedMapInt_Find)->Arg(8)->Arg(64);
BENCHMARK(BM_Object_FindMemberByName)->Arg(8)->Arg(64);
BENCHMARK(BM_StdUnorderedMapString_Find)->Arg(8)->Arg(64);
