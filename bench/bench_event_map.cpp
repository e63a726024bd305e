// The objects' handler maps (EventMap: open addressing with Robin Hood probing, 64-bit event keys)
// against std::unordered_map<int64_t, CEvent*> on the same work: 1,000 objects, each with 4 to 24
// handlers drawn from the usual event kinds (create, destroy, alarms, steps, collisions, keys,
// other, draw), and per object and frame the look-ups a frame's passes make: begin step, step, end
// step, the 12 alarms, draw, draw GUI and 4 collisions, most of them absent. At exit the ratio
// (std::unordered_map time / EventMap time) is printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

#include "world/instances/object_table.h"

namespace {

constexpr int kObjects = 1000;

struct Scene {
    std::vector<std::vector<EventKey>> handlers;  // per object
    std::vector<EventKey> probes;                 // per frame, asked of every object
};

const Scene& TheScene()
{
    static const Scene scene = [] {
        Scene s;
        std::mt19937 rng(5);
        const int32_t types[] = {0, 1, 2, 3, 4, 5, 7, 8};
        for (int o = 0; o < kObjects; ++o) {
            std::vector<EventKey> keys;
            const int n = 4 + static_cast<int>(rng() % 21);
            for (int k = 0; k < n; ++k) {
                const int32_t type = types[rng() % 8];
                const int32_t subtype = type == 4   ? static_cast<int32_t>(rng() % kObjects)
                                        : type == 8 ? (rng() % 4 ? 0 : 64)
                                                    : static_cast<int32_t>(rng() % 13);
                keys.push_back(Event_Key(type, subtype));
            }
            s.handlers.push_back(keys);
        }
        for (int32_t st : {1, 0, 2}) s.probes.push_back(Event_Key(3, st));
        for (int32_t a = 0; a < 12; ++a) s.probes.push_back(Event_Key(2, a));
        s.probes.push_back(Event_Key(8, 0));
        s.probes.push_back(Event_Key(8, 64));
        for (int32_t c : {3, 70, 400, 901}) s.probes.push_back(Event_Key(4, c));
        return s;
    }();
    return scene;
}

struct Best {
    double eventMap = 0, stdMap = 0;
    ~Best()
    {
        if (eventMap > 0 && stdMap > 0)
            std::printf("\nstd::unordered_map time / EventMap time per frame of look-ups, best runs: %.1f ns vs %.1f ns, ratio %.2fx\n",
                        stdMap, eventMap, stdMap / eventMap);
    }
} best;

void Record(double& slot, double seconds, int64_t iterations)
{
    const double ns = seconds * 1e9 / static_cast<double>(iterations);
    if (slot == 0 || ns < slot) slot = ns;
}

CEvent* Value(EventKey key) { return reinterpret_cast<CEvent*>(static_cast<uintptr_t>(key | 1)); }

void BM_EventMap(benchmark::State& state)
{
    const Scene& s = TheScene();
    std::vector<EventMap> maps(kObjects);
    for (int o = 0; o < kObjects; ++o) {
        maps[o].capacity = 8;
        for (EventKey k : s.handlers[o]) maps[o].Insert(k, Value(k));
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int64_t found = 0;
        for (const EventMap& m : maps)
            for (EventKey k : s.probes) found += m.Find(k) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    Record(best.eventMap, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), state.iterations());
    for (EventMap& m : maps) m.Free();
}

void BM_StdUnorderedMap(benchmark::State& state)
{
    const Scene& s = TheScene();
    std::vector<std::unordered_map<int64_t, CEvent*>> maps(kObjects);
    for (int o = 0; o < kObjects; ++o)
        for (EventKey k : s.handlers[o]) maps[o][k] = Value(k);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int64_t found = 0;
        for (const auto& m : maps)
            for (EventKey k : s.probes) found += m.find(k) != m.end();
        benchmark::DoNotOptimize(found);
    }
    Record(best.stdMap, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), state.iterations());
}

BENCHMARK(BM_EventMap);
BENCHMARK(BM_StdUnorderedMap);

}  // namespace
