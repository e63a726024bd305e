// The spatial tree's search against a brute-force scan of every box with the same closed overlap
// test, on 100, 1,000 and 10,000 instances with 16 x 16 boxes spread at random over a 4096 x 4096
// room. Each query is a 16 x 16 box at a random place (what the collision pass asks for one
// instance); both sides count the boxes found. The scan is written without branches, so that the
// compiler can vectorise it. At exit the ratio (scan time / tree time) of each
// size is printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

#include "world/collision/spatial_tree.h"

namespace {

constexpr float kRoom = 4096;
constexpr float kSize = 16;
constexpr int kQueries = 4096;  // queries per benchmark iteration

alignas(8) char g_slots[10000];

struct Scene {
    std::vector<RTreeBox> boxes;
    std::vector<RTreeBox> queries;
};

Scene MakeScene(int count)
{
    Scene s;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> at(0, kRoom - kSize);
    for (int i = 0; i < count; ++i) {
        const float x = at(rng), y = at(rng);
        s.boxes.push_back({x, y, x + kSize, y + kSize});
    }
    for (int i = 0; i < kQueries; ++i) {
        const float x = at(rng), y = at(rng);
        s.queries.push_back({x, y, x + kSize, y + kSize});
    }
    return s;
}

// Best nanoseconds per query over all runs of each (size, side), for the ratios at exit.
struct Ratios {
    std::map<int, double> tree, scan;
    std::map<int, int64_t> hits, scanHits;
    ~Ratios()
    {
        if (tree.empty() || scan.empty()) return;
        std::printf("\nbrute-force scan time / spatial tree time per query, best runs (higher is better for the tree):\n");
        for (auto& [n, ns] : tree) {
            if (!scan.count(n)) continue;
            std::printf("  %6d instances  tree %9.1f ns/query  scan %9.1f ns/query  ratio %.2fx  (%.2f hits/query)\n", n, ns, scan[n],
                        scan[n] / ns, static_cast<double>(hits[n]) / kQueries);
            if (hits[n] != scanHits[n]) std::printf("  MISMATCH: the scan found %lld\n", static_cast<long long>(scanHits[n]));
        }
    }
} ratios;

void Record(std::map<int, double>& side, int n, double seconds, int64_t iterations)
{
    const double ns = seconds * 1e9 / (static_cast<double>(iterations) * kQueries);
    double& best = side[n];
    if (best == 0 || ns < best) best = ns;
}

void BM_TreeSearch(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const Scene scene = MakeScene(n);
    RTree tree;
    for (int i = 0; i < n; ++i) tree.Insert(scene.boxes[i], reinterpret_cast<CInstance*>(&g_slots[i]));
    int64_t found = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        found = 0;
        for (const RTreeBox& q : scene.queries) found += tree.Search(q, nullptr, nullptr);
        benchmark::DoNotOptimize(found);
    }
    Record(ratios.tree, n, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
           static_cast<int64_t>(state.iterations()));
    ratios.hits[n] = found;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kQueries);
    state.SetLabel("RTree");
}

void BM_ScanSearch(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const Scene scene = MakeScene(n);
    int64_t found = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        found = 0;
        for (const RTreeBox& q : scene.queries)
            for (const RTreeBox& b : scene.boxes) found += !((b.minX > q.maxX) | (q.minX > b.maxX) | (b.minY > q.maxY) | (q.minY > b.maxY));
        benchmark::DoNotOptimize(found);
    }
    Record(ratios.scan, n, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
           static_cast<int64_t>(state.iterations()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kQueries);
    ratios.scanHits[n] = found;
    state.SetLabel("brute-force scan");
}

BENCHMARK(BM_TreeSearch)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ScanSearch)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
