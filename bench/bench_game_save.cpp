// The saved game over a room of 5,000 instances (each with two variables of its own), built as a
// game data file by our writer and started on the null back ends:
// 1. game_save's snapshot written into a growing buffer, against copying the same number of bytes
//    with memcpy;
// 2. the snapshot read back and applied (the room and its instances rebuilt), against the same
//    memcpy.
// At exit the milliseconds per operation, MB/s over the snapshot's bytes and the ratios are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "bench_game.h"
#include "core/gc.h"
#include "core/ref_string.h"
#include "data/buffer.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/writer.h"
#include "shell/game_file.h"
#include "shell/game_save.h"
#include "shell/run.h"
#include "world/instances/instance.h"
#include "world/rooms/room.h"

namespace {

constexpr int kInstances = 5000;
using Clock = std::chrono::steady_clock;

struct Results {
    double saveMs = 0, loadMs = 0, copyMs = 0;
    double bytes = 0;
    ~Results()
    {
        if (saveMs <= 0 || loadMs <= 0 || copyMs <= 0) return;
        const double mb = bytes / 1e6;
        std::printf("\nSaved game of a room with %d instances (%.0f bytes):\n", kInstances, bytes);
        std::printf("  game_save %.2f ms (%.0f MB/s)  game_load %.2f ms (%.0f MB/s)  memcpy %.3f ms (%.0f MB/s)\n", saveMs,
                    mb / (saveMs / 1e3), loadMs, mb / (loadMs / 1e3), copyMs, mb / (copyMs / 1e3));
        std::printf("  ratio save/memcpy %.0fx  load/memcpy %.0fx\n", saveMs / copyMs, loadMs / copyMs);
    }
} g_results;

void Keep(double& best, double ms)
{
    if (best == 0 || ms < best) best = ms;
}

std::vector<uint8_t> BuildGame()
{
    gamedata::Writer w;
    gamedata::Gen8 header;
    header.roomOrder = {0};
    gamedata::WriteGen8(w, header);
    gamedata::ObjectRecord object;
    object.name = "o_crowd";
    gamedata::WriteObjt(w, header.version, {object});
    gamedata::RoomRecord big;
    big.name = "r_crowd";
    big.width = 1600;
    big.height = 1600;
    gamedata::RoomLayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    for (int i = 0; i < kInstances; ++i) {
        gamedata::RoomInstanceRecord placed;
        placed.id = 100001 + i;
        placed.x = (i % 100) * 16;
        placed.y = (i / 100) * 16;
        big.instances.push_back(placed);
        layer.instances.push_back(placed.id);
    }
    big.layers = {layer};
    gamedata::WriteRoom(w, {std::optional<gamedata::RoomRecord>(big)});
    return w.Bytes();
}

class Game : public BenchGame {
public:
    explicit Game(std::vector<uint8_t>& image) : BenchGame(image)
    {
        if (!BenchGame::Ok()) return;
        Start();
        // Two variables of each instance's own: a number and a text.
        for (CInstance* inst : Room_Current()->Active()) {
            RValue_AssignReal(inst->GetOrAddMemberByName("hp"), inst->id % 97);
            RValue* name = inst->GetOrAddMemberByName("tag");
            RValue_Destroy(name);
            RValue_InitString(name, "crowd");
        }
    }
    bool Ok() const { return BenchGame::Ok() && Room_Current() && Room_Current()->Active().Count() == kInstances; }
};

void BM_GameSave(benchmark::State& state)
{
    std::vector<uint8_t> image = BuildGame();
    Game game(image);
    if (!game.Ok()) {
        state.SkipWithError("game data refused");
        return;
    }
    for (auto _ : state) {
        IBuffer buffer(131072, BUFFER_GROW, 1);
        const auto start = Clock::now();
        GameSave_Write(&buffer);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(ms / 1e3);
        Keep(g_results.saveMs, ms);
        g_results.bytes = buffer.usedSize;

        // The baseline: the same bytes copied once.
        std::vector<uint8_t> copy(static_cast<size_t>(buffer.usedSize));
        const auto copyStart = Clock::now();
        std::memcpy(copy.data(), buffer.data, copy.size());
        benchmark::DoNotOptimize(copy.data());
        Keep(g_results.copyMs, std::chrono::duration<double, std::milli>(Clock::now() - copyStart).count());
    }
    state.counters["bytes"] = g_results.bytes;
}
BENCHMARK(BM_GameSave)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GameLoad(benchmark::State& state)
{
    std::vector<uint8_t> image = BuildGame();
    Game game(image);
    if (!game.Ok()) {
        state.SkipWithError("game data refused");
        return;
    }
    IBuffer snapshot(131072, BUFFER_GROW, 1);
    GameSave_Write(&snapshot);
    for (auto _ : state) {
        snapshot.Seek(0, 0);
        const auto start = Clock::now();
        const bool ok = GameLoad_Apply(&snapshot);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(ms / 1e3);
        Keep(g_results.loadMs, ms);
        if (!ok || Room_Current()->Active().Count() != kInstances) {
            state.SkipWithError("the snapshot did not load");
            break;
        }
        GC_Collect(-1);
    }
}
BENCHMARK(BM_GameLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
