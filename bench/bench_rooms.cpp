// Rooms of the runner, built as a game data file by our writer and loaded on the null back ends:
// 1. Starting a room of 5,000 placed instances spread over 20 instance layers (the switch from an
//    empty room into it), against allocating and constructing 5,000 plain C++ objects and pushing
//    them onto 20 std::vectors.
// 2. One Update over those 5,000 instances in which every one changes depth in its Step event (so
//    it lands on the deferred layer-move list and the flush moves it to the next layer), against
//    the same Update with a Step event that changes nothing.
// At exit the µs per operation, the ns per instance and the ratios are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "audio/audio.h"
#include "bench_game.h"
#include "core/clock.h"
#include "core/gc.h"
#include "core/variable_names.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/writer.h"
#include "gfx/display.h"
#include "input/io.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/error.h"
#include "shell/game_file.h"
#include "shell/run.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/layers/layer.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"

namespace {

constexpr int kInstances = 5000;
constexpr int kLayers = 20;
constexpr int kLayerStep = 100;  // layer k sits at depth k * kLayerStep
constexpr int kEmptyRoom = 0, kBigRoom = 1;

using Clock = std::chrono::steady_clock;

struct Results {
    double startUs = 0, plainUs = 0;  // best per room start / per plain build
    double endUs = 0;                 // best per room end of the big room
    double moveUs = 0, stillUs = 0;   // best per Update
    ~Results()
    {
        if (startUs > 0 && plainUs > 0) {
            std::printf("\nRoom start (%d placed instances on %d layers) vs new + construct %d plain objects into %d std::vectors:\n",
                        kInstances, kLayers, kInstances, kLayers);
            std::printf("  room start %.1f us (%.1f ns per instance)  plain %.1f us (%.1f ns per object)  ratio %.1fx\n", startUs,
                        startUs * 1000 / kInstances, plainUs, plainUs * 1000 / kInstances, startUs / plainUs);
            std::printf("  room end %.1f us (%.1f ns per instance, Room End events, Clean Up and freeing)\n", endUs,
                        endUs * 1000 / kInstances);
        }
        if (moveUs > 0 && stillUs > 0) {
            std::printf("\nRun_Update with %d depth changes (layer moves in the flush) vs the same Update without:\n", kInstances);
            std::printf("  with moves %.1f us (%.1f ns per instance)  without %.1f us (%.1f ns per instance)  ratio %.1fx\n", moveUs,
                        moveUs * 1000 / kInstances, stillUs, stillUs * 1000 / kInstances, moveUs / stillUs);
        }
    }
} g_results;

void Keep(double& best, double us)
{
    if (best == 0 || us < best) best = us;
}

// The game: room 0 empty, room 1 with kInstances placed instances of one object, spread round-robin
// over kLayers instance layers.
std::vector<uint8_t> BuildGame()
{
    gamedata::Writer w;
    gamedata::Gen8 header;
    header.roomOrder = {kEmptyRoom, kBigRoom};
    gamedata::WriteGen8(w, header);
    gamedata::ObjectRecord object;
    object.name = "o_crowd";
    gamedata::WriteObjt(w, header.version, {object});

    gamedata::RoomRecord empty;
    empty.name = "r_empty";
    gamedata::RoomRecord big;
    big.name = "r_crowd";
    big.width = 1600;
    big.height = 1600;
    for (int k = 0; k < kLayers; ++k) {
        gamedata::RoomLayerRecord layer;
        layer.name = "Instances" + std::to_string(k);
        layer.id = k + 1;
        layer.depth = k * kLayerStep;
        big.layers.push_back(std::move(layer));
    }
    for (int i = 0; i < kInstances; ++i) {
        gamedata::RoomInstanceRecord placed;
        placed.id = 100001 + i;
        placed.x = (i % 100) * 16;
        placed.y = (i / 100) * 16;
        big.instances.push_back(placed);
        big.layers[static_cast<size_t>(i % kLayers)].instances.push_back(placed.id);
    }
    gamedata::WriteRoom(w, {std::optional<gamedata::RoomRecord>(empty), std::optional<gamedata::RoomRecord>(big)});
    return w.Bytes();
}

// Loads the game image and starts it in the empty room; the destructor takes everything down.
using Game = BenchGame;

void BM_RoomStart(benchmark::State& state)
{
    std::vector<uint8_t> image = BuildGame();
    Game game(image);
    if (!game.Ok()) {
        state.SkipWithError("game data refused");
        return;
    }
    game.Start();
    for (auto _ : state) {
        const auto start = Clock::now();
        SwitchRoom(kBigRoom);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        state.SetIterationTime(us / 1e6);
        Keep(g_results.startUs, us);
        if (!Room_Current() || Room_Current()->Active().Count() != kInstances) {
            state.SkipWithError("the room did not create its instances");
            break;
        }
        const auto end = Clock::now();
        SwitchRoom(kEmptyRoom);  // ends the room, its instances go (reported, not part of the start)
        Keep(g_results.endUs, std::chrono::duration<double, std::micro>(Clock::now() - end).count());
        GC_Collect(-1);
    }
    state.counters["ns_per_instance"] = g_results.startUs * 1000 / kInstances;
}
BENCHMARK(BM_RoomStart)->UseManualTime()->Unit(benchmark::kMicrosecond);

// What a room start could at least cost: one heap object per instance, constructed with a handful
// of fields, and a pointer to it pushed onto one of 20 lists.
struct PlainInstance {
    int32_t id, object, layer;
    float x, y, depth, xscale = 1, yscale = 1, angle = 0, alpha = 1;
    uint32_t blend = 0xFFFFFF;
    PlainInstance(int32_t i, int32_t l, float px, float py) : id(i), object(0), layer(l), x(px), y(py), depth(float(l) * 100) {}
};

void BM_RoomStartPlainBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::vector<PlainInstance*>> layers(kLayers);
        const auto start = Clock::now();
        for (int i = 0; i < kInstances; ++i) {
            const int l = i % kLayers;
            layers[static_cast<size_t>(l)].push_back(new PlainInstance(100001 + i, l, float(i % 100) * 16, float(i / 100) * 16));
        }
        benchmark::DoNotOptimize(layers.data());
        benchmark::ClobberMemory();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        state.SetIterationTime(us / 1e6);
        Keep(g_results.plainUs, us);
        for (auto& l : layers)
            for (PlainInstance* p : l) delete p;
    }
    state.counters["ns_per_object"] = g_results.plainUs * 1000 / kInstances;
}
BENCHMARK(BM_RoomStartPlainBaseline)->UseManualTime()->Unit(benchmark::kMicrosecond);

bool g_moveDepth = false;

// Step event: with g_moveDepth, moves the instance one layer further (wrapping round), which puts
// it on the deferred layer-move list; otherwise does nothing.
void StepMove(CInstance* self, CInstance*)
{
    if (!g_moveDepth) return;
    const int layer = static_cast<int>(self->depth) / kLayerStep;
    self->SetDepth(static_cast<float>(((layer + 1) % kLayers) * kLayerStep));
}

void UpdateCase(benchmark::State& state, bool move, double& best)
{
    std::vector<uint8_t> image = BuildGame();
    Game game(image);
    if (!game.Ok()) {
        state.SkipWithError("game data refused");
        return;
    }
    const int32_t object = Object_FindByName("o_crowd");
    Event_SetHandler(object, EV_STEP, EV_STEP_NORMAL, StepMove);
    game.Start();
    SwitchRoom(kBigRoom);
    if (!Room_Current() || Room_Current()->Active().Count() != kInstances) {
        state.SkipWithError("the room did not create its instances");
        return;
    }
    g_moveDepth = move;
    for (auto _ : state) {
        const auto start = Clock::now();
        Run_Update();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        state.SetIterationTime(us / 1e6);
        Keep(best, us);
    }
    g_moveDepth = false;
    // The flush put the instance on a layer of its new depth (a dynamic layer: authored layers are
    // not joined by depth).
    CInstance* first = Instance_FindById(100001);
    const layersys::CLayer* layer = first ? layersys::CLayerManager::GetLayerFromID(&Room_Current()->layers, first->layer) : nullptr;
    if (move && (!layer || static_cast<float>(layer->depth) != first->depth))
        state.SkipWithError("the flush did not move the instance to a layer of its new depth");
    state.counters["ns_per_instance"] = best * 1000 / kInstances;
}

void BM_UpdateDepthChanges(benchmark::State& state) { UpdateCase(state, true, g_results.moveUs); }
void BM_UpdateNoDepthChanges(benchmark::State& state) { UpdateCase(state, false, g_results.stillUs); }
BENCHMARK(BM_UpdateDepthChanges)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateNoDepthChanges)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
