// Loading a generated 64 MB game data file (about 430,000 code entries and variables with their
// occurrence chains, 860,000 strings) through both passes of the reader, in MB/s, against a plain
// pass over the same image that sums every 32-bit word: the ratio (load time / word-scan time)
// says how many memory passes the load costs. The image is read once; the loader does not copy it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/variable_names.h"
#include "gamedata/samples.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "shell/game_file.h"

namespace {

constexpr size_t kImageBytes = size_t{64} << 20;

const std::vector<uint8_t>& Pristine()
{
    static const bool pools = (MemoryManager_Init(), true);  // as start-up does before the load
    (void)pools;
    static const std::vector<uint8_t> bytes = gamedata::LargeGame(kImageBytes);
    return bytes;
}

void RegisterSampleBuiltins()
{
    Code_Function_Clear();
    for (int i = 0; i < gamedata::kSampleBuiltinCount; ++i) Code_Function_Add(gamedata::kSampleBuiltins[i], &Builtin_NoOp, -1, false);
}

void Unload()
{
    GameFile_Free();
    Script_Free();
    Code_Function_Clear();
    Code_Variable_Free();
}

uint32_t WordScan(const std::vector<uint8_t>& bytes)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        uint32_t w;
        __builtin_memcpy(&w, bytes.data() + i, 4);
        sum += w;
    }
    return sum;
}

double g_loadSeconds = 0, g_scanSeconds = 0;

void BM_GameFileLoad(benchmark::State& state)
{
    DummyConsole quiet;
    tagIConsole* saved = DebugConsole;
    DebugConsole = &quiet;
    const std::vector<uint8_t>& pristine = Pristine();
    std::vector<uint8_t> image;
    GameFileLoadHooks hooks;
    hooks.registerBuiltins = &RegisterSampleBuiltins;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        image = pristine;  // the chains patch the image: every load starts from the written file
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        GameFile_OpenImage(image, hooks);
        const bool ok = GameFile_ReadFirstPass() && LoadGameData();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) state.SkipWithError(GameFile_Error().c_str());
        state.PauseTiming();
        Unload();
        state.ResumeTiming();
    }
    g_loadSeconds = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pristine.size()));
    DebugConsole = saved;
}
BENCHMARK(BM_GameFileLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WordScan(benchmark::State& state)
{
    const std::vector<uint8_t>& pristine = Pristine();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(WordScan(pristine));
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    g_scanSeconds = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pristine.size()));
}
BENCHMARK(BM_WordScan)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Report {
    ~Report()
    {
        if (g_loadSeconds > 0 && g_scanSeconds > 0)
            std::printf("game file load: %.0f MB/s; load time / word-scan time = %.1f\n",
                        static_cast<double>(Pristine().size()) / g_loadSeconds / 1e6, g_loadSeconds / g_scanSeconds);
    }
} g_report;

}  // namespace
