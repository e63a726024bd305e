// One Update of a stage's worth of the walkers, flyers, crawlers and pop-up turrets: 100 of them
// awake across a four-screen room (1280 x 240, walls at the screen edges, a floor along the bottom)
// with the character standing in the first screen (unhurt), so that the near turrets fire their
// fans and the near flyers swoop; among them the standing hazards (beams, sources with their
// waves, the placed hazard) and, made again between Updates outside the timing, the flying shots
// (side shots, lobs, bombs and the drop-flyers) in view. Goal: under 1 ms an Update. At exit the
// time per Update and per actor are printed.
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

constexpr int32_t kSolid = 66;
constexpr int32_t kWalker = 71, kFlyer = 48, kCrawler = 56, kTurret = 67;
constexpr int32_t kBeam = 32, kSource = 6, kHazard = 54;
constexpr int32_t kSideShot = 1, kLob = 3, kBomb = 29, kDropFlyer = 52, kEnemyShot = 28;
constexpr int kEach = 25, kHazards = 20;
constexpr float kFloor = 224, kWidth = 1280;
// The flying shots kept in view: side shots, lobs, bombs, drop-flyers.
constexpr int kFlying[] = {20, 10, 10, 5};
constexpr int32_t kFlyingObjects[] = {kSideShot, kLob, kBomb, kDropFlyer};

const Text kWait{"wait"};

struct Results {
    double ns = 0, actors = 0;
    ~Results()
    {
        if (ns == 0) return;
        std::printf(
            "\nStage enemies Update (%d walkers, flyers, crawlers and turrets each, %.0f actors with their shots): %.1f us "
            "(goal 1000 us), %.0f ns an actor\n",
            kEach, actors, ns / 1000, ns / actors);
    }
} g_results;

const Code kCode(nullptr, nullptr);

// Brings each kind of flying shot back to its count, spread over the view.
void TopUp()
{
    for (int kind = 0; kind < 4; ++kind) {
        for (int n = static_cast<int>(BenchCount(kFlyingObjects[kind])); n < kFlying[kind]; ++n) {
            const double x = 20 + (n * 67 + kind * 31) % 280, y = 30 + (n * 41 + kind * 17) % 150;
            const Code::Target s = kCode.at(BenchCreate(x, y, kFlyingObjects[kind]));
            if (kind == 1 || kind == 2) kCode.invoke(s[v_init], n % 2 ? 1.5 : -1.5, -3);
            else kCode.invoke(s[v_init], n % 2 ? 1 : -1);
        }
    }
}

// Wakes every enemy, as the camera would on its way through the room.
void WakeAll()
{
    for (int32_t object : {kWalker, kFlyer, kCrawler, kTurret})
        kCode.with(object, [object](Code& e) {
            e[v_met] = 1;
            e[v_visible] = true;
            e[v_miss] = 0;
            if (object == kFlyer) e[v_xspd] = e[v_image_xscale] * 1.5;
            if (object == kCrawler && e[v_anim] == kWait) e.invoke(e[v_idle], true);
        });
}

void BM_StageEnemiesUpdate(benchmark::State& state)
{
    BenchOrvandel orv;
    orv.StageRoom(static_cast<int32_t>(kWidth), 240);
    g_CameraManager.SetFirstFreeHint(g_CameraManager.LastIndex());
    orv.PlaceStage(160, kFloor);
    for (float x = 0; x <= kWidth; x += 320)
        for (float y = 200; y < kFloor; y += 8) orv.Place(kSolid, x == kWidth ? x - 16 : x, y);
    for (int i = 0; i < kEach; ++i) {
        const float x = 24 + 51 * static_cast<float>(i);
        orv.Place(kWalker, x, kFloor);
        orv.Place(kCrawler, x + 12, kFloor);
        orv.Place(kTurret, x + 24, kFloor);
        orv.Place(kFlyer, x + 36, 60 + 8 * static_cast<float>(i % 8));
    }
    for (int i = 0; i < kHazards; ++i) {
        const float x = 40 + 64 * static_cast<float>(i);
        orv.Place(i % 3 == 0 ? kBeam : i % 3 == 1 ? kSource : kHazard, x, 160);
    }
    orv.Start();
    BenchOrvandel::PlayStage();
    Run_Update();
    WakeAll();
    TopUp();
    const BenchAlive alive(true);
    double ns = 0, actors = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Run_Update();
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        actors += 4 * kEach + BenchCount(kEnemyShot);
        TopUp();
        state.ResumeTiming();
    }
    if (!alive.Check(state, static_cast<double>(state.iterations()))) return;
    g_results.ns = ns / static_cast<double>(state.iterations());
    g_results.actors = actors / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StageEnemiesUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
