// Start-up to the first frame, and shutdown, of the runner on a one-room game written by our
// writer: the steps of the program's main line (command line, module list, start-up sequence, one
// tick), then the end of the run (game end, finish, shutdown list, window layer). Goal: start-up
// below 50 ms. The first tick runs unpaced: its wait for the frame period is not start-up work.
// The window is the one the runner picks (the null window where there is no display).
// first_startup_ms is the first start in the benchmark program, as a fresh executable meets it
// when this benchmark runs first (--benchmark_filter=Startup): the graphics driver and the audio
// libraries load and initialise only then. startup_ms and shutdown_ms are the means of the later
// runs (a restart in a running program).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "gamedata/samples.h"
#include "platform/window/window.h"
#include "shell/command_line.h"
#include "shell/run.h"
#include "shell/startup.h"

namespace {

using Clock = std::chrono::steady_clock;

struct StartupGame {
    std::string path = "orv_bench_startup.win";
    StartupGame()
    {
        const std::vector<uint8_t> bytes = gamedata::OneRoomGame();
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    ~StartupGame() { std::remove(path.c_str()); }
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_StartupToFirstFrameAndShutdown(benchmark::State& state)
{
    static const StartupGame game;
    DummyConsole quiet;
    tagIConsole* saved[] = {DebugConsole, ReleaseConsole, ErrorConsole};
    DebugConsole = ReleaseConsole = ErrorConsole = &quiet;
    const MemoryManagerTextFn savedOutput = MemoryManager_SetOutput([](const char*) {});  // the statistics at game start
    double startMs = 0, endMs = 0;
    static double firstMs = -1;  // the program's first start: drivers and libraries load only then
    int later = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        g_RunnerSettings = RunnerSettings{};
        Runner_ParseCommandLine(("-game " + CommandLine_Quote(game.path)).c_str());
        Runner_InitModules();
        const bool started = Runner_Init() == RunnerInitResult::kStarted;
        Run_SetFrameLimiting(false);
        Window_SnapshotTouchPointers();
        Run_Tick();
        const Clock::time_point t1 = Clock::now();
        if (!started) state.SkipWithError("the game did not start");
        Run_SetRunning(false);  // as the main loop ends
        Run_EndGame();
        Runner_FinishLoop();
        Runner_Shutdown();
        Runner_PrepareRestart();
        Runner_ResetForRestart();
        Window_Shutdown();
        const Clock::time_point t2 = Clock::now();
        if (firstMs < 0) {
            firstMs = Ms(t1 - t0);
            continue;
        }
        startMs += Ms(t1 - t0);
        endMs += Ms(t2 - t1);
        ++later;
    }
    const double n = later > 0 ? later : 1;
    state.counters["startup_ms"] = startMs / n;
    state.counters["startup_to_goal"] = startMs / n / 50.0;  // below 1 meets the 50 ms goal
    state.counters["shutdown_ms"] = endMs / n;
    state.counters["first_startup_ms"] = firstMs;
    DebugConsole = saved[0];
    ReleaseConsole = saved[1];
    ErrorConsole = saved[2];
    MemoryManager_SetOutput(savedOutput);
}
BENCHMARK(BM_StartupToFirstFrameAndShutdown)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
