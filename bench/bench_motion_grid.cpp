// mp_grid_path over a 256 x 256 grid with 20% of its cells blocked (a fixed pseudo-random pattern),
// from one corner to the other with diagonals, written into a path; against a plain breadth-first
// search over a std::vector<int> of the same cells with std::queue (no route written). At exit the
// microseconds per search and the ratio are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <queue>
#include <random>
#include <vector>

#include "world/motion/motion_grid.h"
#include "world/motion/path.h"

namespace {

constexpr int kSide = 256;
constexpr int kCell = 8;
using Clock = std::chrono::steady_clock;

// A side that never ran keeps its 0, so when a benchmark filter picks only one of the two, the
// destructor prints nothing at exit instead of a meaningless ratio.
struct Results {
    double gridUs = 0, plainUs = 0;
    ~Results()
    {
        if (gridUs <= 0 || plainUs <= 0) return;
        std::printf("\nmp_grid_path on %d x %d cells, 20%% blocked: %.0f us; plain BFS with std::queue: %.0f us; ratio %.2fx\n", kSide,
                    kSide, gridUs, plainUs, gridUs / plainUs);
    }
} g_results;

// Keeps the smallest time; 0 stands for "no run yet", so the first run is taken as it is.
void Keep(double& best, double us)
{
    if (best == 0 || us < best) best = us;
}

std::vector<int32_t> Blocked()
{
    std::vector<int32_t> cells(kSide * kSide, 0);
    // The fixed seed gives both benchmarks the same obstacles; -1 marks a blocked cell and 0 a
    // free one.
    std::mt19937 rng(7);
    for (int32_t& c : cells) c = rng() % 5 == 0 ? -1 : 0;
    cells.front() = cells.back() = 0;  // start and goal free
    return cells;
}

void BM_MpGridPath(benchmark::State& state)
{
    const int32_t g = MotionGrid_Create(0, 0, kSide, kSide, kCell, kCell);
    CGrid* grid = MotionGrid_Get(g);
    grid->cells = Blocked();
    const int32_t path = Path_Add();
    bool found = false;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Positions are in room units, not cells: the goal is 256 * 8 - 2 = 2046, which falls in
        // cell 2046 / 8 = 255, the last one.
        found = grid->FindPath(Path_Get(path), 1, 1, kSide * kCell - 2, kSide * kCell - 2, true);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        state.SetIterationTime(us / 1e6);
        Keep(g_results.gridUs, us);
    }
    state.counters["found"] = found;
    // Read before the paths are freed below.
    state.counters["route_points"] = Path_Get(path)->GetNumberOfPoints();
    MotionGrid_FreeAll();
    Path_FreeAll();
}
BENCHMARK(BM_MpGridPath)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PlainBreadthFirst(benchmark::State& state)
{
    const std::vector<int32_t> blocked = Blocked();
    for (auto _ : state) {
        const auto start = Clock::now();
        // The search writes its marks into the cells, so each run needs a fresh copy, and the
        // copying counts towards the time.
        std::vector<int32_t> cells = blocked;
        std::queue<int32_t> queue;
        // A visited cell holds its step count plus one: the start is 1, its neighbours 2. Blocked
        // and visited cells are thus both non-zero, and one test rejects either.
        cells[0] = 1;
        queue.push(0);
        while (!queue.empty()) {
            const int32_t c = queue.front();
            queue.pop();
            if (c == kSide * kSide - 1) break;
            const int32_t h = c / kSide, v = c % kSide;
            static const int kMoves[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
            for (const auto& m : kMoves) {
                const int32_t nh = h + m[0], nv = v + m[1];
                // The bounds come first because they guard the index; without the check on nv,
                // column 256 would wrap into the next row.
                if (nh < 0 || nv < 0 || nh >= kSide || nv >= kSide || cells[nh * kSide + nv] != 0) continue;
                // Marking on push, not on pop, queues each cell at most once.
                cells[nh * kSide + nv] = cells[c] + 1;
                queue.push(nh * kSide + nv);
            }
        }
        benchmark::DoNotOptimize(cells.data());
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        state.SetIterationTime(us / 1e6);
        Keep(g_results.plainUs, us);
    }
}
BENCHMARK(BM_PlainBreadthFirst)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
