// Frame pacing of the main loop: 600 ticks of an empty room at room speed 60, on the null GPU device
// (whose display blanks are emulated at 60 Hz).
// Compares the measured frame interval with the ideal period of 1,000,000 / 60 µs (16.667 ms) and
// prints the ratio, with the 99th percentile and the processor time per frame (as a share of one
// core). Goal: median within 0.2 ms of the period, under 2% of one core. Four timings (mode 0..3):
//   vblank      - timing method 1 (the default): 60 on 60 Hz matches, the present waits for blanks
//   sleep       - timing method 0: the tick sleeps, precise form with the default 10 ms margin
//   sleep_1ms   - the same with a scheduler resolution of 1 ms (margin lowered to 1 ms)
//   sleep_0ms   - the same with a sleep margin of 0 (-sleepmargin 0): no spin at all
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <vector>

#include "core/clock.h"
#include "core/console.h"
#include "gfx/display.h"
#include "shell/run.h"
#include "world/events.h"
#include "world/instance_table.h"
#include "world/object_table.h"
#include "world/room.h"

namespace {

constexpr int kFrames = 600;
constexpr double kIdealMs = 1000.0 / 60.0;

double ProcessCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void BM_Pacing_EmptyRoom60(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    DummyConsole quiet;
    tagIConsole* release = ReleaseConsole;
    ReleaseConsole = &quiet;
    Timer_Init();
    Run_ResetWorldUnpaced();
    GR_SetDeviceBackend(GRDeviceBackend::kNull);
    GR_D3D_Init(nullptr, 640, 480, 0);
    Run_SetFrameLimiting(true);  // paced
    g_DisplayTiming.timingMethod = mode == 0 ? 1 : 0;
    if (mode == 2) Win32_SetSchedulerResolution(1);
    const int32_t margin = Timer_GetSleepMargin();
    if (mode == 3) Timer_SetSleepMargin(0);
    RoomTemplate room;
    room.name = "r_empty";
    room.speed = 60;
    Room_AddTemplate(room);
    Run_Start();

    std::vector<double> intervals;
    double cpuMs = 0, wallMs = 0;
    for (auto _ : state) {
        intervals.clear();
        Run_Tick();  // settle into the rhythm
        int64_t last = Timer_GetTime();
        const double cpu0 = ProcessCpuMs();
        const int64_t wall0 = last;
        for (int i = 0; i < kFrames; ++i) {
            Run_Tick();
            const int64_t now = Timer_GetTime();
            intervals.push_back(static_cast<double>(now - last) / 1000.0);
            last = now;
        }
        cpuMs = ProcessCpuMs() - cpu0;
        wallMs = static_cast<double>(last - wall0) / 1000.0;
    }
    std::sort(intervals.begin(), intervals.end());
    const double median = intervals[intervals.size() / 2];
    const double p99 = intervals[std::min(intervals.size() - 1, intervals.size() * 99 / 100)];
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = p99;
    state.counters["ideal_ms"] = kIdealMs;
    state.counters["median/ideal"] = median / kIdealMs;
    state.counters["cpu_ms_per_frame"] = cpuMs / kFrames;
    state.counters["cpu_pct_of_core"] = 100.0 * cpuMs / wallMs;

    if (mode == 2) Win32_SetSchedulerResolution(0);
    Timer_SetSleepMargin(margin);
    Run_Reset();
    Room_Init();
    Object_FreeAll();
    Display_Reset();
    ReleaseConsole = release;
}
BENCHMARK(BM_Pacing_EmptyRoom60)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->ArgNames({"mode"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The work of one unpaced tick of the same empty room (frame limiting off): what a paced frame
// spends besides waiting. Compared with nothing; the time per tick is the figure.
void BM_Tick_EmptyRoomUnpaced(benchmark::State& state)
{
    DummyConsole quiet;
    tagIConsole* release = ReleaseConsole;
    ReleaseConsole = &quiet;
    Run_ResetWorldUnpaced();
    GR_SetDeviceBackend(GRDeviceBackend::kNull);
    GR_D3D_Init(nullptr, 640, 480, 0);
    RoomTemplate room;
    room.name = "r_empty";
    Room_AddTemplate(room);
    Run_Start();
    for (auto _ : state) Run_Tick();
    Run_Reset();
    Room_Init();
    Object_FreeAll();
    Display_Reset();
    ReleaseConsole = release;
}
BENCHMARK(BM_Tick_EmptyRoomUnpaced)->Unit(benchmark::kMicrosecond);

}  // namespace
