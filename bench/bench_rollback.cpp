// Rollback game states:
// 1. Saving and loading the state of a room of 500 managed instances with 10 variables each, against
//    copying the same number of bytes with memcpy (the least a save or load can cost).
// 2. The state checksum of 64 KB, against a plain byte sum of the same buffer.
// At exit the µs per operation and the ratios are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "bench_game.h"
#include "core/object.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/writer.h"
#include "net/rollback_core.h"
#include "world/instances/instance.h"
#include "world/rollback/rollback.h"
#include "world/rooms/room.h"

namespace {

constexpr int kInstances = 500;
constexpr int kVariables = 10;
constexpr int kChecksumBytes = 64 * 1024;
using Clock = std::chrono::steady_clock;

// The global's destructor does the printing, so the report appears at normal process exit, after
// the benchmarks have run. Zero means "not measured": a run filtered to part of the benchmarks
// leaves some fields at zero, and the tests in the destructor then skip that comparison instead of
// dividing by zero.
struct Results {
    double saveUs = 0, loadUs = 0, copyUs = 0, checksumUs = 0, sumUs = 0;
    size_t stateBytes = 0;
    ~Results()
    {
        if (saveUs > 0 && loadUs > 0 && copyUs > 0)
            std::printf("\nRollback state of %d managed instances x %d variables (%zu bytes) vs memcpy of the same bytes:\n"
                        "  save %.1f us  load %.1f us  memcpy %.2f us  ratios %.0fx / %.0fx\n",
                        kInstances, kVariables, stateBytes, saveUs, loadUs, copyUs, saveUs / copyUs, loadUs / copyUs);
        if (checksumUs > 0 && sumUs > 0)
            std::printf("\nRollback checksum of 64 KB vs a plain byte sum: %.2f us vs %.2f us, ratio %.1fx\n", checksumUs, sumUs,
                        checksumUs / sumUs);
    }
} g_results;

// Keeps the smallest sample, since interruptions only make a run slower. Zero stands for "no
// sample yet": samples of 12, 9 and 11 us leave 9.
void Keep(double& best, double us)
{
    if (best == 0 || us < best) best = us;
}

// The room order holds just room 0, the one room written below. The object record is at index 0 as
// well, which the placed records rely on by leaving their object field at its default.
std::vector<uint8_t> BuildGame()
{
    gamedata::Writer w;
    gamedata::Gen8 header;
    header.roomOrder = {0};
    gamedata::WriteGen8(w, header);
    gamedata::ObjectRecord object;
    object.name = "o_unit";
    object.managed = true;
    gamedata::WriteObjt(w, header.version, {object});
    gamedata::RoomRecord room;
    room.name = "r_units";
    for (int i = 0; i < kInstances; ++i) {
        gamedata::RoomInstanceRecord placed;
        placed.id = 100001 + i;
        // Lays the instances out in 10 rows of 50, 8 pixels apart: i = 73 lands at x = 23 * 8 =
        // 184, y = 1 * 8 = 8.
        placed.x = static_cast<float>(i % 50) * 8;
        placed.y = static_cast<float>(i / 50) * 8;
        room.instances.push_back(placed);
    }
    gamedata::WriteRoom(w, {std::optional<gamedata::RoomRecord>(room)});
    return w.Bytes();
}

void BM_RollbackSaveLoad(benchmark::State& state)
{
    std::vector<uint8_t> image = BuildGame();
    BenchGame game(image);
    if (!game.Ok()) {
        state.SkipWithError("game data refused");
        return;
    }
    game.Start();
    // Without the full room the save would cover fewer instances than the report's text claims, so
    // the run stops here.
    if (!Room_Current() || Room_Current()->Active().Count() != kInstances) {
        state.SkipWithError("the room did not create its instances");
        return;
    }
    // Gives each instance the variables v0 to v9 with the values 0 to 13.5, 5,000 reals in total.
    // This happens once, before any timing, so adding variables is not part of the save or load
    // cost.
    for (CInstance* inst : Room_Current()->Active())
        for (int v = 0; v < kVariables; ++v) inst->AddReal(("v" + std::to_string(v)).c_str(), v * 1.5, RVALUE_FLAGS_MEMBER);
    // Both buffers live outside the loop, so an iteration doesn't have to start from fresh
    // vectors.
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ids;
    for (auto _ : state) {
        auto start = Clock::now();
        Rollback_SaveState(&bytes, &ids);
        const double save = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        start = Clock::now();
        // No Update runs between the two calls, so each load takes the state that was saved a
        // moment before.
        Rollback_LoadState(bytes.data(), static_cast<int32_t>(bytes.size()), ids.data(), static_cast<int32_t>(ids.size()));
        const double load = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        // The library expects seconds and gets the sum of both halves: 300 us of saving and 200 us
        // of loading count as 0.0005 s. The separate figures reach the output through g_results
        // and the counters.
        state.SetIterationTime((save + load) / 1e6);
        Keep(g_results.saveUs, save);
        Keep(g_results.loadUs, load);
    }
    // The memcpy baseline below takes its buffer size from this field.
    g_results.stateBytes = bytes.size();
    state.counters["save_us"] = g_results.saveUs;
    state.counters["load_us"] = g_results.loadUs;
}
BENCHMARK(BM_RollbackSaveLoad)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RollbackSaveLoadMemcpyBaseline(benchmark::State& state)
{
    // Benchmarks normally run in registration order, so the size of a real state is known by now.
    // The 200,000 bytes apply when the save benchmark was filtered out or stopped early.
    const size_t n = g_results.stateBytes ? g_results.stateBytes : 200000;
    // Filling both vectors touches their memory before the clock starts, which keeps first-use
    // page faults out of the copy time.
    std::vector<uint8_t> from(n, 1), to(n);
    for (auto _ : state) {
        const auto start = Clock::now();
        std::memcpy(to.data(), from.data(), n);
        benchmark::ClobberMemory();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        state.SetIterationTime(us / 1e6);
        Keep(g_results.copyUs, us);
    }
}
BENCHMARK(BM_RollbackSaveLoadMemcpyBaseline)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RollbackChecksum(benchmark::State& state)
{
    std::vector<uint8_t> bytes(kChecksumBytes);
    // Since 31 is odd, the bytes run through all 256 values before repeating, the same way on
    // every run: index 9 gives 279, stored as 23.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31);
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(Rollback_Checksum(bytes.data(), kChecksumBytes));
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        state.SetIterationTime(us / 1e6);
        Keep(g_results.checksumUs, us);
    }
}
BENCHMARK(BM_RollbackChecksum)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RollbackChecksumSumBaseline(benchmark::State& state)
{
    std::vector<uint8_t> bytes(kChecksumBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 31);
    for (auto _ : state) {
        const auto start = Clock::now();
        // The 0u makes the accumulator an unsigned int. The largest possible sum, 65,536 * 255 =
        // 16,711,680, fits without wrapping.
        benchmark::DoNotOptimize(std::accumulate(bytes.begin(), bytes.end(), 0u));
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        state.SetIterationTime(us / 1e6);
        Keep(g_results.sumUs, us);
    }
}
BENCHMARK(BM_RollbackChecksumSumBaseline)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
