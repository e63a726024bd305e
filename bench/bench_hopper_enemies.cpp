// One Update of a stage's worth of the hoppers, heavy jumpers, gunners, bomb throwers, walking
// bombs, ring-shot flyers, bobbing flyers and rising shells: 100 of them awake across a
// four-screen room (1280 x 240, a floor along the bottom) with the character standing in the first
// screen (out of reach of harm), so that the near ones shoot, throw, arm and burst, with their
// shots, bombs, blasts and freed tops. Those that end (burst, fallen past the edge, armed and
// blown) are made again and woken between Updates, outside the timing. Goal: under 1 ms an
// Update. At exit the time per Update and per actor are printed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "bench_instances.h"
#include "bench_orvandel.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "shell/run.h"
#include "world/views/camera_manager.h"

using namespace game;

namespace {

constexpr int32_t kEnemy = 24, kEnemyShot = 28;
// The walking bombs' freed tops stay in the air until shot down: at most this many are kept.
constexpr int32_t kTop = 82;
constexpr int kTops = 15;
constexpr float kFloor = 224, kWidth = 1280;

// Each kind: its object, how many stay awake, the state it wakes into ("" for those made awake)
// and the height it is made at.
struct Kind {
    int32_t object;
    int count;
    const char* state;
    float y;
};
constexpr Kind kKinds[] = {
    {55, 15, "stand", kFloor},  {61, 10, "stand", kFloor},  {70, 15, "guard", kFloor}, {134, 15, "guard", kFloor},
    {106, 15, "walk", kFloor},  {155, 10, "", 80},          {94, 10, "", 120},         {143, 10, "", kFloor},
};

struct Results {
    double ns = 0, actors = 0;
    ~Results()
    {
        if (ns == 0) return;
        std::printf("\nHopper-family enemies Update (100 enemies, %.0f actors with their shots): %.1f us (goal 1000 us), %.0f ns an actor\n",
                    actors, ns / 1000, ns / actors);
    }
} g_results;

const Code kCode(nullptr, nullptr);

// Wakes a sleeping placed enemy as the camera would, into its first awake state.
void Wake(const Kind& kind)
{
    if (!*kind.state) return;
    const Text state{kind.state};
    kCode.with(kind.object, [&](Code& e) {
        if (e[v_met]) return;
        e[v_met] = 1;
        e[v_visible] = true;
        e[v_miss] = 0;
        if (kind.object == 106) {
            e[v_act_time] = e[v_shot_tm];
            e[v_xspd] = e[v_walk_spd] * e[v_image_xscale];
        }
        e.run(mvl_Script_anim_switch, state);
    });
}

// Brings each kind back to its count, spread over the room, and wakes the new ones.
void TopUp()
{
    for (const Kind& kind : kKinds) {
        for (int n = static_cast<int>(BenchCount(kind.object)); n < kind.count; ++n) {
            const double x = 40 + (n * 83 + kind.object * 7) % static_cast<int>(kWidth - 80);
            BenchCreate(x, kind.y, kind.object);
        }
        Wake(kind);
    }
    int tops = 0;
    kCode.with(kTop, [&](Code& t) {
        if (++tops > kTops) t.call(fn_instance_destroy);
    });
}

void BM_HopperEnemiesUpdate(benchmark::State& state)
{
    BenchOrvandel orv;
    orv.StageRoom(static_cast<int32_t>(kWidth), 240);
    g_CameraManager.SetFirstFreeHint(g_CameraManager.LastIndex());
    orv.PlaceStage(160, kFloor);
    orv.Start();
    BenchOrvandel::PlayStage();
    Run_Update();
    TopUp();
    const BenchAlive alive(true);
    double ns = 0, actors = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Run_Update();
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        actors += BenchCount(kEnemy) + BenchCount(kEnemyShot);
        TopUp();
        state.ResumeTiming();
    }
    if (!alive.Check(state, static_cast<double>(state.iterations()))) return;
    g_results.ns = ns / static_cast<double>(state.iterations());
    g_results.actors = actors / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HopperEnemiesUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
