// One Update of a crowd of enemies under fire: 200 awake fan-shot turrets (o_enemy01) in view,
// 400 enemy shots (o_blt_e00) flying through it and 50 player shots (o_blt_p00) standing on
// turrets, which take the hits (guarding or open, with health enough never to die). The shots that
// left or were used up are freed by the rest of the frame and made again between Updates, outside
// the timing. Goal: under 1 ms an Update. At exit the time per Update and per actor are printed.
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

constexpr int32_t kGame = 150, kInput = 120, kTurret = 50, kEnemyShot = 114, kPlayerShot = 116;
constexpr int kTurrets = 200, kEnemyShots = 400, kPlayerShots = 50;

struct Results {
    double ns = 0;
    ~Results()
    {
        if (ns == 0) return;
        const int actors = kTurrets + kEnemyShots + kPlayerShots;
        std::printf("\nEnemy crowd Update (%d turrets, %d enemy shots, %d player shots): %.1f us (goal 1000 us), %.0f ns an actor\n",
                    kTurrets, kEnemyShots, kPlayerShots, ns / 1000, ns / actors);
    }
} g_results;

const Code kCode(nullptr, nullptr);

// Turret k of the 20 x 10 grid that fills the view.
double TurretX(int k) { return 8 + 16 * (k % 20); }
double TurretY(int k) { return 40 + 20 * (k / 20); }

// Brings both kinds of shot back to their counts: enemy shots spread over the view in all
// directions, player shots standing on turrets.
void TopUp()
{
    for (int n = static_cast<int>(BenchCount(kEnemyShot)); n < kEnemyShots; ++n) {
        const Value s = BenchCreate(10 + (n * 37) % 300, 10 + (n * 53) % 220, kEnemyShot);
        kCode.invoke(kCode.at(s)[v_init], n % 2 ? 1 : -1, 3, (n * 29) % 360);
    }
    for (int n = static_cast<int>(BenchCount(kPlayerShot)); n < kPlayerShots; ++n) {
        const int k = (n * 7) % kTurrets;
        const Code::Target s = kCode.at(BenchCreate(TurretX(k), TurretY(k) - 10, kPlayerShot));
        s[v_speed] = 0;
    }
}

void BM_EnemyCrowdUpdate(benchmark::State& state)
{
    BenchOrvandel orv;
    orv.StageRoom(960, 720);
    orv.Place(kGame, 0, 0);
    orv.Place(kInput, 0, 0);
    for (int k = 0; k < kTurrets; ++k) orv.Place(kTurret, static_cast<float>(TurretX(k)), static_cast<float>(TurretY(k)));
    orv.Start();
    global(v_play) = 1;
    // The first Update wakes them all (guarding); their guards then end at different steps, and
    // their health lasts the whole run.
    Run_Update();
    int k = 0;
    kCode.with(kTurret, [&](Code& t) {
        t[v_hp] = 1e9;
        t[v_anim_time] = k++ % 80;
    });
    TopUp();
    const BenchAlive alive(false);
    double ns = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Run_Update();
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        // The rest of the frame frees what the Update destroyed, as every frame does.
        Run_DrawStage();
        Run_CollectStage();
        TopUp();
        state.ResumeTiming();
    }
    if (!alive.Check(state, static_cast<double>(state.iterations()))) return;
    g_results.ns = ns / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EnemyCrowdUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
