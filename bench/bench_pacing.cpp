// Frame pacing of the main loop: 600 ticks of an empty room at room speed 60, on the null GPU device
// (whose display blanks are emulated at 60 Hz).
// Compares each measured frame interval with the ideal period of 1,000,000 / 60 µs (16.667 ms):
// the median and 99th percentile of the frame error |interval - period|, the processor time of the
// whole process (every thread) as a share of one core, the main thread's wake-ups per frame and
// the wake-ups per second of every other thread (read from /proc/self/task; the busiest one is
// named on stderr). Goal: median error within 0.2 ms, under 2% of one core. Four timings (mode 0..3):
//   vblank      - timing method 1 (the default): 60 on 60 Hz matches, the present waits for blanks
//   sleep       - timing method 0: the tick sleeps, precise form with the default 10 ms margin
//   sleep_1ms   - the same with a scheduler resolution of 1 ms (margin lowered to 1 ms)
//   sleep_0ms   - the same with a sleep margin of 0 (-sleepmargin 0): no spin at all
#include <benchmark/benchmark.h>

#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/console.h"
#include "gfx/display.h"
#include "shell/run.h"
#include "world/events/events.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"

namespace {

constexpr int kFrames = 600;
constexpr double kIdealMs = 1000.0 / 60.0;

double ProcessCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Voluntary context switches (each one a sleep, so a wake-up) of every thread of the process, with
// the thread's name, keyed by thread id.
struct ThreadWakes {
    std::string name;
    long long wakes = 0;
};
std::map<pid_t, ThreadWakes> ReadThreadWakes()
{
    std::map<pid_t, ThreadWakes> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream status(entry.path() / "status");
        ThreadWakes t;
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0) t.name = line.substr(line.find_first_not_of(" \t", 5));
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) t.wakes = std::atoll(line.c_str() + 24);
        }
        out[static_cast<pid_t>(std::atoi(entry.path().filename().c_str()))] = t;
    }
    return out;
}

double Percentile(std::vector<double> v, int pct)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * static_cast<size_t>(pct) / 100)];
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

    std::vector<double> intervals, errors;
    double cpuMs = 0, wallMs = 0;
    std::map<pid_t, ThreadWakes> wakes0, wakes1;
    for (auto _ : state) {
        intervals.clear();
        errors.clear();
        Run_Tick();  // settle into the rhythm
        int64_t last = Timer_GetTime();
        const double cpu0 = ProcessCpuMs();
        const int64_t wall0 = last;
        wakes0 = ReadThreadWakes();
        for (int i = 0; i < kFrames; ++i) {
            Run_Tick();
            const int64_t now = Timer_GetTime();
            const double ms = static_cast<double>(now - last) / 1000.0;
            intervals.push_back(ms);
            errors.push_back(std::fabs(ms - kIdealMs));
            last = now;
        }
        cpuMs = ProcessCpuMs() - cpu0;
        wallMs = static_cast<double>(last - wall0) / 1000.0;
        wakes1 = ReadThreadWakes();
    }
    const pid_t self = gettid();
    double mainWakes = 0, otherWakes = 0, busiest = 0;
    std::string busiestName = "-";
    for (const auto& [tid, t] : wakes1) {
        const auto before = wakes0.find(tid);
        const double n = static_cast<double>(t.wakes - (before != wakes0.end() ? before->second.wakes : 0));
        if (tid == self) {
            mainWakes = n;
            continue;
        }
        otherWakes += n;
        if (n > busiest) {
            busiest = n;
            busiestName = t.name;
        }
    }
    const double seconds = wallMs / 1000.0;
    std::fprintf(stderr, "pacing mode %d: %zu threads; busiest other thread \"%s\" %.1f wake-ups/s\n", mode, wakes1.size(),
                 busiestName.c_str(), busiest / seconds);
    state.counters["median_ms"] = Percentile(intervals, 50);
    state.counters["err_median_ms"] = Percentile(errors, 50);
    state.counters["err_p99_ms"] = Percentile(errors, 99);
    state.counters["cpu_pct_of_core"] = 100.0 * cpuMs / wallMs;
    state.counters["main_wakes_per_frame"] = mainWakes / kFrames;
    state.counters["other_wakes_per_s"] = otherWakes / seconds;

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
