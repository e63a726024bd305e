// The diagnostics' cost. A profiler marker (push and pop while profiling is active) against two
// bare clock reads, the least any timed marker pays; and what the diagnostics add to an idle frame
// (profiler off, overlay hidden, no asynchronous event): the profiler's frame begin and end, the
// stage markers that find profiling off, the timing markers of the frame loop and the renderer,
// the overlay's per-frame measure and the asynchronous stage over an empty list. Goals: the marker
// under 100 ns, the idle frame's share under 2 µs.
#include <benchmark/benchmark.h>

#include "core/clock.h"
#include "data/async_events.h"
#include "gfx/debug_overlay.h"
#include "ratio_report.h"
#include "script/profiler.h"

namespace {

RatioReport g_report("Profiler marker (push + pop, active) against two clock reads", "marker", "clocks");

void BM_ProfilerPushPop(benchmark::State& state)
{
    Timer_Init();
    Profiler::Start("", 0, true);
    Profiler::SetEnabled(true);
    Profiler::BeginFrame();
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) {
        Profiler::Push(PROFILE_CATEGORY_RUNNER, PROFILE_HANDLE_STEP);
        Profiler::Pop();
    }
    g_report.Record(state, "push+pop", true, start);
    Profiler::EndFrame();
    Profiler::Shutdown();
}
BENCHMARK(BM_ProfilerPushPop);

void BM_TwoClockReads(benchmark::State& state)
{
    Timer_Init();
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Timer_GetTime());
        benchmark::DoNotOptimize(Timer_GetTime());
    }
    g_report.Record(state, "push+pop", false, start);
}
BENCHMARK(BM_TwoClockReads);

// One idle frame's diagnostics, in the order a tick meets them (no GPU device: the overlay's
// measure runs, nothing is drawn).
void BM_IdleFrameDiagnostics(benchmark::State& state)
{
    Timer_Init();
    Profiler::Start("", 0, true);  // started, not enabled: the debugger never asked
    DebugOverlay_Reset();
    for (auto _ : state) {
        Profiler::BeginFrame();
        Timing_BeginMarker(kTimingWaitColour, "TimingWait");
        {
            ProfilerScope sync(PROFILE_ROOM_SPEED_SYNC);
        }
        Timing_EndMarker();
        Timing_BeginFrame();
        Timing_BeginMarker(kTimingCollectorColour, "Garbage Collector");
        Timing_EndMarker();
        Timing_BeginMarker(kTimingInputColour, "IO&Qozo");
        Timing_EndMarker();
        Timing_BeginMarker(kTimingUpdateColour, "Update");
        for (ProfilerMarker m : {PROFILE_HANDLE_STEP, PROFILE_HANDLE_ALARM, PROFILE_HANDLE_MOUSE, PROFILE_HANDLE_INSTANCE_MOVEMENT,
                                 PROFILE_HANDLE_OTHER, PROFILE_HANDLE_COLLISION, PROFILE_UPDATE_ACTIVE_LISTS}) {
            ProfilerScope stage(m);
        }
        Http_DispatchResults();
        Timing_EndMarker();
        Timing_BeginMarker(kTimingDrawColour, "Draw");
        {
            ProfilerScope draw(PROFILE_DRAW_ROOM);
        }
        Timing_EndMarker();
        Timing_BeginMarker(kTimingScrollColour, "Scroll");
        Timing_EndMarker();
        Timing_BeginMarker(kTimingCollectorColour, "Garbage Collector");
        Timing_EndMarker();
        DebugOverlay_Draw();
        Profiler::EndFrame();
        benchmark::ClobberMemory();
    }
    Profiler::Shutdown();
    DebugOverlay_Reset();
}
BENCHMARK(BM_IdleFrameDiagnostics);

}  // namespace
