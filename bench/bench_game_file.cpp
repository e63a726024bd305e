// Loading a generated 64 MB game data file (about 430,000 code entries and variables with their
// occurrence chains, 860,000 strings) through both passes of the reader, in MB/s, against a plain
// pass over the same image that sums every 32-bit word: the ratio (load time / word-scan time)
// says how many memory passes the load costs. The image is read once; the loader does not copy it.
// BM_GameFileLoad starts from an image already in memory; BM_GameFileLoadFromFile loads the file
// as start-up does (GameFile_Open reads it into its one image, then both passes), warm (the file
// in the system's cache) and cold (its cached pages dropped before every load). The benchmark
// program runs with the runner's allocator set-up, so these are the executable's figures.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/variable_names.h"
#include "gamedata/samples.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "shell/game_file.h"

namespace {

constexpr size_t kImageBytes = size_t{64} << 20;

double g_imageMb = 0;  // set when the image is made: the report at exit must not make it

const std::vector<uint8_t>& Pristine()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b = gamedata::LargeGame(kImageBytes);
        g_imageMb = static_cast<double>(b.size()) / 1e6;
        return b;
    }();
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

// The large game written to a file beside the working folder (a real disk, so that a cold load
// reads it from there), removed at exit.
struct LargeGameFile {
    std::string path = "orv_bench_large_game.win";
    LargeGameFile()
    {
        const std::vector<uint8_t>& bytes = Pristine();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fflush(f);
        fsync(fileno(f));  // clean pages, which the cold load can drop
        std::fclose(f);
    }
    ~LargeGameFile() { std::remove(path.c_str()); }
};

void DropFromCache(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

double g_fileSeconds[2] = {0, 0};   // warm, cold
double g_freshSeconds[2] = {0, 0};  // warm, cold, each load in a new process

void BM_GameFileLoadFromFile(benchmark::State& state)
{
    static const LargeGameFile file;
    const bool cold = state.range(0) != 0;
    DummyConsole quiet;
    tagIConsole* savedDebug = DebugConsole;
    tagIConsole* savedRelease = ReleaseConsole;
    DebugConsole = ReleaseConsole = &quiet;
    GameFileLoadHooks hooks;
    hooks.registerBuiltins = &RegisterSampleBuiltins;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (cold) DropFromCache(file.path);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = GameFile_Open(file.path.c_str(), hooks) && GameFile_ReadFirstPass() && LoadGameData();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) state.SkipWithError(GameFile_Error().c_str());
        state.PauseTiming();
        Unload();
        state.ResumeTiming();
    }
    g_fileSeconds[cold] = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Pristine().size()));
    state.SetLabel(cold ? "cold" : "warm");
    DebugConsole = savedDebug;
    ReleaseConsole = savedRelease;
}
BENCHMARK(BM_GameFileLoadFromFile)->Arg(0)->Arg(1)->ArgNames({"cold"})->Unit(benchmark::kMillisecond)->UseRealTime();

// The same load in a process of its own, as the executable makes it once at start-up: the
// benchmark program started again for each load (child_process.h), so that all its memory is new
// to it (a load repeated in one process reuses the pages of the previous one, which a running game
// never does). The child reports its load time, the time of each step (open and read, first pass,
// second pass), its page faults, its peak resident memory and how much of its memory lies in 2 MB
// pages through a pipe; starting the child and waiting for it are outside the figure.
struct FreshLoad {
    double seconds = -1;  // the whole load; negative when it failed
    double step[3] = {};  // GameFile_Open, GameFile_ReadFirstPass, LoadGameData
    double faults = 0;    // minor page faults taken by the load
    double peakMb = 0;    // the child's peak resident memory after the load
    double hugeMb = 0;    // of its memory, what lies in 2 MB pages after the load
};

// Kilobytes of the line of /proc/self/<file> that `format` reads (0 without it).
double ProcKb(const char* file, const char* format)
{
    std::FILE* f = std::fopen((std::string("/proc/self/") + file).c_str(), "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, format, &kb) == 1) break;
    std::fclose(f);
    return kb;
}

// The child's side: "<file path> <pipe descriptor>".
int LoadInThisProcess(const std::vector<std::string>& args)
{
    if (args.size() != 2) return 2;
    const int out = std::atoi(args[1].c_str());
    DummyConsole quiet;
    DebugConsole = ReleaseConsole = &quiet;
    GameFileLoadHooks hooks;
    hooks.registerBuiltins = &RegisterSampleBuiltins;
    FreshLoad r;
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = GameFile_Open(args[0].c_str(), hooks);
    const auto t1 = std::chrono::steady_clock::now();
    ok = ok && GameFile_ReadFirstPass();
    const auto t2 = std::chrono::steady_clock::now();
    ok = ok && LoadGameData();
    const auto t3 = std::chrono::steady_clock::now();
    getrusage(RUSAGE_SELF, &after);
    if (ok) {
        r.seconds = std::chrono::duration<double>(t3 - t0).count();
        r.step[0] = std::chrono::duration<double>(t1 - t0).count();
        r.step[1] = std::chrono::duration<double>(t2 - t1).count();
        r.step[2] = std::chrono::duration<double>(t3 - t2).count();
        r.faults = static_cast<double>(after.ru_minflt - before.ru_minflt);
        r.peakMb = ProcKb("status", "VmHWM: %lf kB") / 1024.0;  // of this program image (ru_maxrss spans the exec)
        r.hugeMb = ProcKb("smaps_rollup", "AnonHugePages: %lf kB") / 1024.0;
    }
    const bool sent = write(out, &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    close(out);
    return sent ? 0 : 1;
}
const BenchChildEntryRow g_loadChild("game-file-load", &LoadInThisProcess);

void BM_GameFileLoadFromFileFreshProcess(benchmark::State& state)
{
    static const LargeGameFile file;
    const bool cold = state.range(0) != 0;
    double total = 0;
    FreshLoad sum;
    for (auto _ : state) {
        if (cold) DropFromCache(file.path);
        std::string report;
        FreshLoad r;
        const bool got = BenchChild_Collect(BenchChild_Start("game-file-load", {file.path}), &report) && report.size() == sizeof r;
        if (got) std::memcpy(&r, report.data(), sizeof r);
        if (!got || r.seconds < 0) {
            state.SkipWithError("the child's load failed");
            break;
        }
        state.SetIterationTime(r.seconds);
        total += r.seconds;
        for (int i = 0; i < 3; ++i) sum.step[i] += r.step[i];
        sum.faults += r.faults;
        sum.peakMb += r.peakMb;
        sum.hugeMb += r.hugeMb;
    }
    if (state.iterations() > 0) {
        const double n = static_cast<double>(state.iterations());
        g_freshSeconds[cold] = total / n;
        state.counters["open_ms"] = sum.step[0] / n * 1e3;
        state.counters["pass1_ms"] = sum.step[1] / n * 1e3;
        state.counters["pass2_ms"] = sum.step[2] / n * 1e3;
        state.counters["faults"] = sum.faults / n;
        state.counters["peak_mb"] = sum.peakMb / n;
        state.counters["huge_mb"] = sum.hugeMb / n;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Pristine().size()));
    state.SetLabel(cold ? "cold" : "warm");
}
BENCHMARK(BM_GameFileLoadFromFileFreshProcess)->Arg(0)->Arg(1)->ArgNames({"cold"})->Unit(benchmark::kMillisecond)->UseManualTime();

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
        const double mb = g_imageMb;
        if (g_loadSeconds > 0 && g_scanSeconds > 0)
            std::printf("game file load: %.0f MB/s; load time / word-scan time = %.1f\n", mb / g_loadSeconds,
                        g_loadSeconds / g_scanSeconds);
        for (int cold = 0; cold < 2; ++cold)
            if (g_fileSeconds[cold] > 0 && g_scanSeconds > 0)
                std::printf("game file load from the file, %s: %.0f MB/s (goal 500); load time / word-scan time = %.1f\n",
                            cold ? "cold" : "warm", mb / g_fileSeconds[cold], g_fileSeconds[cold] / g_scanSeconds);
        for (int cold = 0; cold < 2; ++cold)
            if (g_freshSeconds[cold] > 0)
                std::printf("game file load from the file in a new process, %s: %.0f MB/s (goal 500)\n", cold ? "cold" : "warm",
                            mb / g_freshSeconds[cold]);
    }
} g_report;

}  // namespace
