// One frame (Update and Draw, null GPU) of a stage room: the game controller, the input
// controller, a stage controller, a player, 30 resting pickups and 200 effects (70 sparks, 70
// explosions, 60 pieces of debris), against the same frame with every one of those game instances
// replaced by an instance of an object without events and with the same sprite (the runner's own
// cost of the frame). Effects that ended are made again between frames, outside the timing. Goal:
// the game's frame under 0.3 ms. At exit the time per frame and per instance of each side and the
// ratio are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_instances.h"
#include "bench_orvandel.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "shell/run.h"
#include "world/views/camera_manager.h"
#include "world/instances/object_table.h"

using namespace game;

namespace {

constexpr int32_t kGame = 150, kInput = 120, kStage = 138, kGround = 185, kPlayer = 97;
constexpr int32_t kPickup = 23, kSpark = 131, kBlast = 149, kDebris = 162;
struct Kind {
    int32_t object, count;
};
constexpr Kind kEffects[] = {{kSpark, 70}, {kBlast, 70}, {kDebris, 60}};
constexpr int kPickups = 30;

struct Results {
    double gameNs = 0, bareNs = 0;
    int instances = 0;
    ~Results()
    {
        if (gameNs == 0 || bareNs == 0) return;
        std::printf(
            "\nStage frame (Update + Draw, null GPU), %d instances: game %.1f us (%.0f ns an instance, goal 300 us)  "
            "event-less instances %.1f us (%.0f ns an instance)  ratio %.2fx; the game's code %.0f ns an instance\n",
            instances, gameNs / 1000, gameNs / instances, bareNs / 1000, bareNs / instances, gameNs / bareNs,
            (gameNs - bareNs) / instances);
    }
} g_results;

// Brings each effect kind back to its count; sparks fly in all directions, debris is thrown up.
void TopUp(int32_t spark, int32_t blast, int32_t debris, bool game)
{
    const int32_t objects[] = {spark, blast, debris};
    for (int k = 0; k < 3; ++k) {
        int n = static_cast<int>(BenchCount(objects[k]));
        for (; n < kEffects[k].count; ++n) {
            const double x = 20 + (n * 37) % 280, y = 40 + (n * 53) % 160;
            const Code::Target e = Code(nullptr, nullptr).at(BenchCreate(x, y, objects[k]));
            if (!game) continue;
            if (k == 0) e[v_direction] = n * 45;
            if (k == 2) Code(nullptr, nullptr).invoke(e[v_init], 3, 60 + n);
        }
    }
}

void StageFrame(benchmark::State& state, bool game)
{
    BenchOrvandel orv;
    // View 0 as o_view sets it up in every room (o_view itself would leave its fonts to the exit).
    orv.StageRoom(960, 720);
    int32_t spark = kSpark, blast = kBlast, debris = kDebris, pickup = kPickup;
    if (!game) {
        // The same sprites on objects without events.
        auto bare = [](const char* name, int32_t like) {
            CObject* o = Object_Add(name, -1);
            o->sprite_index = Object_FindByIndex(like)->sprite_index;
            return o->index;
        };
        spark = bare("b_spark", kSpark), blast = bare("b_blast", kBlast), debris = bare("b_debris", kDebris);
        pickup = bare("b_pickup", kPickup);
    }
    orv.Place(kGame, 0, 0);
    orv.Place(kInput, 0, 0);
    if (game) orv.Place(kStage, 0, 0);
    for (int i = 0; i < 20; ++i) orv.Place(kGround, 16.0f * i, 208);
    if (game) orv.Place(kPlayer, 160, 207);
    for (int i = 0; i < kPickups; ++i) orv.Place(pickup, 8.0f + 10 * i, 207);
    orv.Start();
    if (game) {
        // The stage's arrival alarm would bring in a second character: the player stands already.
        const Code::Target stage = Code(nullptr, nullptr).at(kStage);
        stage[v_alarm][0] = -1;
    }
    TopUp(spark, blast, debris, game);
    const BenchAlive alive(game);
    double ns = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The frame as the main loop runs it: opened, the frame body, closed (not presented).
        GR_StartFrame();
        Run_Frame();
        GR_EndFrame(false);
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        TopUp(spark, blast, debris, game);
        state.ResumeTiming();
    }
    if (!alive.Check(state, static_cast<double>(state.iterations()))) return;
    const double perFrame = ns / static_cast<double>(state.iterations());
    (game ? g_results.gameNs : g_results.bareNs) = perFrame;
    g_results.instances = static_cast<int>(BenchCount(-3));
}

void BM_StageFrame(benchmark::State& state) { StageFrame(state, true); }
BENCHMARK(BM_StageFrame)->Unit(benchmark::kMicrosecond);

void BM_StageFrameEventless(benchmark::State& state) { StageFrame(state, false); }
BENCHMARK(BM_StageFrameEventless)->Unit(benchmark::kMicrosecond);

}  // namespace
