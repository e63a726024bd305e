// The input recorder's per-step work with the keyboard and all ten mouse devices (flags 7, 3932
// bytes a step): appending the step copy's block to a recording (IO_RecordFrame) and applying the
// next block of a loaded one over the step copy (IO_PlaybackFrame), against the least work any
// recorder of that block must do: copying 3932 bytes into a growing store. Goal: below 10 us each.
// Every 8192 steps (32 MB) the recording is saved and started again (or the played one loaded again),
// outside the timed part. At exit the three times and the ratios are printed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console.h"
#include "data/buffer_table.h"
#include "data/file_paths.h"
#include "input/input_recorder.h"
#include "input/io.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kFlags = IO_RECORD_KEYBOARD | IO_RECORD_MOUSE | IO_RECORD_MICE;
constexpr int kChunk = 8192;
constexpr size_t kBlockBytes = 4 * (10 * 21 + 773);

struct Times {
    double record = 0, play = 0, least = 0;
    ~Times()
    {
        if (record <= 0 || play <= 0 || least <= 0) return;
        std::printf(
            "\ninput recorder, keyboard and ten mice: record %.1f ns/step, play %.1f ns/step (goal below 10000); least work "
            "%.1f ns/step; ratios %.2fx and %.2fx\n",
            record, play, least, record / least, play / least);
    }
} g_times;

DummyConsole g_quiet;

// A save area of its own, the input state fresh, the debug lines silenced.
struct Scene {
    fs::path root;
    tagIConsole* debug = DebugConsole;
    Scene()
    {
        root = fs::temp_directory_path() / ("orv_bench_recorder_" + std::to_string(getpid()));
        fs::create_directories(root / "bundle");
        setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
        LoadSave_SetGame((root / "bundle" / "data.win").c_str(), "bench");
        DebugConsole = &g_quiet;
        IO_ResetState();
        IO_Init();
        IO_Update();
        for (int32_t k = 60; k < 90; k += 3) IO_OnKeyDown(k, false);
        for (int32_t d = 1; d < kIOMouseDevices; ++d) IO_OnTouch(d, true, d * 10, d * 20);
        IO_OnMouseDown(1, 5, 5);
        IO_Update();
    }
    ~Scene()
    {
        IO_ResetState();
        Buffer_FreeAll();
        DebugConsole = debug;
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Runs one step per iteration and `restart` (untimed) after every kChunk steps; ns per timed step.
template <class Step, class Restart>
double TimeInChunks(benchmark::State& state, Step step, Restart restart)
{
    Clock::duration timed{};
    int64_t steps = 0;
    int inChunk = 0;
    Clock::time_point start = Clock::now();
    for (auto _ : state) {
        step();
        if (++inChunk < kChunk) continue;
        timed += Clock::now() - start;
        steps += inChunk;
        inChunk = 0;
        state.PauseTiming();
        restart();
        state.ResumeTiming();
        start = Clock::now();
    }
    timed += Clock::now() - start;
    steps += inChunk;
    return std::chrono::duration<double>(timed).count() * 1e9 / static_cast<double>(steps);
}

void BM_RecordStep(benchmark::State& state)
{
    Scene scene;
    IO_StartRecording(kFlags);
    g_times.record = TimeInChunks(state, IO_RecordFrame, [] {
        IO_SaveRecording("bench.rec");
        IO_StartRecording(kFlags);
    });
    if (IO_RecordedFrames() != static_cast<int32_t>(state.iterations() % kChunk)) state.SkipWithError("steps were not recorded");
}
BENCHMARK(BM_RecordStep);

void BM_PlayStep(benchmark::State& state)
{
    Scene scene;
    IO_StartRecording(kFlags);
    for (int i = 0; i < kChunk; ++i) IO_RecordFrame();
    IO_SaveRecording("bench.rec");
    IO_PlayInputRecording("bench.rec");
    bool ended = true;
    g_times.play = TimeInChunks(state, IO_PlaybackFrame, [&ended] {
        IO_PlaybackFrame();  // the end of the recording
        ended = ended && !IO_IsPlayingBack();
        IO_PlayInputRecording("bench.rec");
    });
    if (!ended || !IO_KeyDown(60) || !IO_ButtonDown(1, 9)) state.SkipWithError("the played tables are not the recorded ones");
}
BENCHMARK(BM_PlayStep);

void BM_LeastRecordWork(benchmark::State& state)
{
    static uint8_t block[kBlockBytes];
    std::vector<uint8_t> store;
    store.reserve(kChunk * kBlockBytes);
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        block[0] ^= 1;
        if (store.size() == kChunk * kBlockBytes) store.clear();
        store.insert(store.end(), block, block + kBlockBytes);
        benchmark::DoNotOptimize(store.data());
        benchmark::ClobberMemory();
    }
    g_times.least = std::chrono::duration<double>(Clock::now() - start).count() * 1e9 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LeastRecordWork);

}  // namespace
