// The integer-keyed HashMap against std::unordered_map<int32_t, void*> on the same work:
// 1M inserts, 1M look-ups of present keys and 1M look-ups of absent keys, in a random order, on
// maps of 16 and 64 keys (an object's variables), 1024 keys (a large struct or resource table) and
// 1M keys. Two key sets: dense variable ids from 100000 and uniformly random keys.
// Inserts start from a fixed heap state: the heap is trimmed and the same inserts run once untimed
// before the timed runs, so that a ratio does not depend on what the benchmarks before it left.
// At exit the ratio (std::unordered_map time / HashMap time) of each workload is printed.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/hash_map.h"

namespace {

constexpr int32_t kOps = 1'000'000;  // operations per benchmark iteration

struct KeySet {
    std::vector<int32_t> present;  // the map's keys, in insertion order
    std::vector<int32_t> hits;     // kOps present keys in a random order
    std::vector<int32_t> misses;   // kOps absent keys in a random order
};

// `size` keys: dense variable ids from 100000, or uniformly random 32-bit keys.
KeySet MakeKeys(int32_t size, bool dense)
{
    KeySet s;
    std::mt19937 rng(7);
    const size_t total = static_cast<size_t>(size) + kOps;
    if (dense) {
        for (size_t i = 0; i < total; ++i) s.present.push_back(100000 + static_cast<int32_t>(i));
    } else {
        std::vector<int32_t> all;
        while (all.size() < total) {
            for (size_t i = all.size(); i < total + 4096; ++i) all.push_back(static_cast<int32_t>(rng()));
            std::sort(all.begin(), all.end());
            all.erase(std::unique(all.begin(), all.end()), all.end());
        }
        all.resize(total);
        std::shuffle(all.begin(), all.end(), rng);
        s.present = all;
    }
    s.misses.assign(s.present.begin() + size, s.present.end());
    s.present.resize(static_cast<size_t>(size));
    if (size == kOps) {
        s.hits = s.present;
        std::shuffle(s.hits.begin(), s.hits.end(), rng);
    } else {
        for (int32_t i = 0; i < kOps; ++i) s.hits.push_back(s.present[rng() % static_cast<uint32_t>(size)]);
    }
    std::shuffle(s.misses.begin(), s.misses.end(), rng);
    return s;
}

const KeySet& Keys(int32_t size, bool dense)
{
    static std::map<std::pair<int32_t, bool>, KeySet> cache;
    auto it = cache.find({size, dense});
    if (it == cache.end()) it = cache.emplace(std::make_pair(size, dense), MakeKeys(size, dense)).first;
    return it->second;
}

void* ValueOf(int32_t key) { return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(key)) * 16 + 16); }

// Thin adaptors so one benchmark body serves both maps.
struct Ours {
    static constexpr const char* name = "HashMap";
    HashMap map{8};
    Ours() { map.Init(); }
    ~Ours() { map.Free(); }
    void Insert(int32_t k, void* v) { map.Insert(k, v); }
    void* Find(int32_t k) const
    {
        const HashMap::Entry* e = map.Find(k);
        return e ? e->value : nullptr;
    }
};
struct Std {
    static constexpr const char* name = "std::unordered_map";
    std::unordered_map<int32_t, void*> map;
    void Insert(int32_t k, void* v) { map[k] = v; }
    void* Find(int32_t k) const
    {
        auto it = map.find(k);
        return it == map.end() ? nullptr : it->second;
    }
};

// Best nanoseconds per operation over all runs of each (workload, map), for the ratios at exit.
// Run with --benchmark_repetitions and --benchmark_enable_random_interleaving on a busy machine.
struct Ratios {
    std::map<std::string, std::map<std::string, double>> ns;
    ~Ratios()
    {
        if (ns.empty()) return;
        std::printf("\nstd::unordered_map time / HashMap time, best runs (higher is better for HashMap):\n");
        for (auto& [work, byMap] : ns) {
            if (!byMap.count(Ours::name) || !byMap.count(Std::name)) continue;
            std::printf("  %-26s HashMap %7.2f ns/op  std %7.2f ns/op  ratio %.2fx\n", work.c_str(), byMap[Ours::name], byMap[Std::name],
                        byMap[Std::name] / byMap[Ours::name]);
        }
    }
} ratios;

enum Work { kInsert, kHit, kMiss };
const char* const kWorkNames[] = {"insert", "hit", "miss"};

// range(0): map size; range(1): dense keys; range(2): the work. Every iteration does kOps
// operations: inserts build kOps / size maps of `size` keys each.
template <class Map>
void BM_Map(benchmark::State& state)
{
    const int32_t size = static_cast<int32_t>(state.range(0));
    const bool dense = state.range(1) != 0;
    const Work work = static_cast<Work>(state.range(2));
    const KeySet& keys = Keys(size, dense);
    Map filled;
    if (work != kInsert)
        for (int32_t k : keys.present) filled.Insert(k, ValueOf(k));
    const std::vector<int32_t>& probes = work == kMiss ? keys.misses : keys.hits;
    auto insertAll = [&] {
        for (int32_t built = 0; built < kOps; built += size) {
            Map m;
            for (int32_t k : keys.present) m.Insert(k, ValueOf(k));
            benchmark::DoNotOptimize(m.Find(keys.present[0]));
        }
    };
    if (work == kInsert) {
        malloc_trim(0);
        insertAll();
    }

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (work == kInsert) {
            insertAll();
        } else {
            uintptr_t sum = 0;
            for (int32_t k : probes) sum += reinterpret_cast<uintptr_t>(filled.Find(k));
            benchmark::DoNotOptimize(sum);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double ops = static_cast<double>(state.iterations()) * kOps;
    state.SetItemsProcessed(static_cast<int64_t>(ops));
    const std::string workload = std::string(kWorkNames[work]) + " size " + std::to_string(size) + (dense ? " dense" : " random");
    state.SetLabel(std::string(Map::name) + ": " + workload);
    double& best = ratios.ns[workload][Map::name];
    const double nsPerOp = seconds * 1e9 / ops;
    if (best == 0 || nsPerOp < best) best = nsPerOp;
}

void Args(benchmark::internal::Benchmark* b)
{
    for (int size : {16, 64, 1024, kOps})
        for (int dense : {1, 0})
            for (int work : {kInsert, kHit, kMiss}) b->Args({size, dense, work});
    b->ArgNames({"size", "dense", "work"})->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(BM_Map, Ours)->Apply(Args);
BENCHMARK_TEMPLATE(BM_Map, Std)->Apply(Args);

}  // namespace
