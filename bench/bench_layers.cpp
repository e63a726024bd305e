// Layer element look-ups by id (the room's element map with its last-hit entry) against a walk over
// the room's layers and their element lists, on the same work: a room of 40 layers with 100
// elements each, and per frame 500 script-style look-ups (125 random elements, each asked 4 times
// in a row, as scripts do when they set several properties of one element). At exit the ratio
// (walk time / map time) is printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "world/layers/layer.h"

using namespace layersys;

namespace {

constexpr int kLayers = 40;
constexpr int kPerLayer = 100;

struct Room {
    CLayerSet set;
    std::vector<int32_t> probes;
    Room()
    {
        for (int l = 0; l < kLayers; ++l) {
            CLayer* layer = CLayerManager::AddLayer(&set, l * 10, nullptr);
            for (int e = 0; e < kPerLayer; ++e) CLayerManager::AddNewElement(&set, layer, CLayerManager::AllocSpriteElement(), false);
        }
        std::vector<int32_t> ids;
        for (CLayer* l = set.first; l; l = l->next)
            for (CLayerElement* e = l->firstElement; e; e = e->next) ids.push_back(e->id);
        std::mt19937 rng(11);
        for (int i = 0; i < 125; ++i) {
            const int32_t id = ids[rng() % ids.size()];
            for (int k = 0; k < 4; ++k) probes.push_back(id);
        }
    }
};

Room& TheRoom()
{
    static Room room;
    return room;
}

CLayerElement* Walk(CLayerSet* set, int32_t id)
{
    for (CLayer* l = set->first; l; l = l->next)
        for (CLayerElement* e = l->firstElement; e; e = e->next)
            if (e->id == id) return e;
    return nullptr;
}

struct Best {
    double map = 0, walk = 0;
    ~Best()
    {
        if (map > 0 && walk > 0)
            std::printf("\nlayer walk time / element map time per frame of look-ups, best runs: %.1f ns vs %.1f ns, ratio %.1fx\n", walk,
                        map, walk / map);
    }
} best;

void Record(double& slot, double seconds, int64_t iterations)
{
    const double ns = seconds * 1e9 / static_cast<double>(iterations);
    if (slot == 0 || ns < slot) slot = ns;
}

void BM_ElementMap(benchmark::State& state)
{
    Room& room = TheRoom();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t id : room.probes) sum += CLayerManager::GetElementFromID(&room.set, id)->kind;
        benchmark::DoNotOptimize(sum);
    }
    Record(best.map, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), state.iterations());
}
BENCHMARK(BM_ElementMap);

void BM_LayerWalk(benchmark::State& state)
{
    Room& room = TheRoom();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t id : room.probes) sum += Walk(&room.set, id)->kind;
        benchmark::DoNotOptimize(sum);
    }
    Record(best.walk, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), state.iterations());
}
BENCHMARK(BM_LayerWalk);

}  // namespace
