// One Update of a room full of the stage hazards: five ball emitters each on a square track of
// four direction markers (160 px a side) with 200 balls rolling round the tracks, 50 blinking rows
// of three tiles and 60 rising flyers climbing, hovering and sinking, with the character on a floor
// between the tracks and the rows, inside the view and out of harm's way, where it lives (below
// the view the fall rule would kill it, and the room's restart would freeze the world). Between
// Updates, outside the timing, the balls the emitters add beyond 200 are removed and the flyers
// that end are made again. Goal: under 1 ms an Update. At exit the time per Update and per
// instance are printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_instances.h"
#include "bench_orvandel.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "shell/run.h"
#include "world/views/camera_manager.h"

using namespace game;

namespace {

constexpr int32_t kBall = 157, kMarker = 121, kEmitter = 22, kRow = 46, kFlyer = 136;
constexpr int kTracks = 5, kBalls = 200, kRows = 50, kFlyers = 60;
constexpr float kSide = 160, kTrackGap = 240, kTrackTop = 40;
constexpr float kFloor = 224, kWidth = 1280, kHeight = 480;

struct Results {
    double ns = 0, instances = 0;
    ~Results()
    {
        if (ns == 0) return;
        std::printf("\nStage hazards Update (%d balls on %d tracks, %d blinking rows, %d rising flyers; %.0f instances): %.1f us (goal "
                    "1000 us), %.0f ns an instance\n",
                    kBalls, kTracks, kRows, kFlyers, instances, ns / 1000, ns / instances);
    }
} g_results;

const Code kCode(nullptr, nullptr);

float TrackLeft(int track) { return 40 + kTrackGap * static_cast<float>(track); }

// The corners of each track, clockwise on the screen from the top left, with the way out of each;
// the emitter sits on the top-left corner.
void PlaceTracks(BenchOrvandel& orv)
{
    for (int t = 0; t < kTracks; ++t) {
        const float x = TrackLeft(t), y = kTrackTop;
        const struct {
            float x, y, angle;
        } corners[] = {{x, y, 0}, {x + kSide, y, 270}, {x + kSide, y + kSide, 180}, {x, y + kSide, 90}};
        for (const auto& c : corners) {
            orv.Place(kMarker, c.x, c.y);
            orv.Room().instances.back().angle = c.angle;
        }
        orv.Place(kEmitter, x, y);
    }
}

// Forty balls on each track, 16 px apart round it, each going the way of its side.
void FillTracks()
{
    constexpr int perTrack = kBalls / kTracks;
    for (int t = 0; t < kTracks; ++t)
        for (int k = 0; k < perTrack; ++k) {
            const float p = 16 * static_cast<float>(k), x = TrackLeft(t), y = kTrackTop;
            float bx = x, by = y, angle = 0;
            if (p < kSide) bx = x + p;
            else if (p < 2 * kSide) bx = x + kSide, by = y + p - kSide, angle = 270;
            else if (p < 3 * kSide) bx = x + 3 * kSide - p, by = y + kSide, angle = 180;
            else by = y + 4 * kSide - p, angle = 90;
            kCode.invoke(kCode.at(BenchCreate(bx, by, kBall))[v_init], angle);
        }
}

void PlaceRows(BenchOrvandel& orv)
{
    for (int i = 0; i < kRows; ++i) {
        orv.Place(kRow, 16 + 128 * static_cast<float>(i % 10), 260 + 32 * static_cast<float>(i / 10));
        orv.Room().instances.back().xscale = 3;
    }
}

// Removes the newest balls beyond 200 and brings the flyers back to 60, made below where they climb
// to with the drifts their spawner gives.
void TopUp()
{
    std::vector<double> balls;
    kCode.with(kBall, [&](Code& b) { balls.push_back(b[v_id].real()); });
    std::sort(balls.begin(), balls.end());
    for (size_t i = kBalls; i < balls.size(); ++i) kCode.call(fn_instance_destroy, balls[i]);
    for (int n = static_cast<int>(BenchCount(kFlyer)); n < kFlyers; ++n) {
        const double x = 40 + (n * 97) % static_cast<int>(kWidth - 80);
        const Value f = BenchCreate(x, 420, kFlyer);
        kCode.invoke(kCode.at(f)[v_init], n % 3 - 1, 420 - 256);
    }
}

void BM_StageHazardsUpdate(benchmark::State& state)
{
    BenchOrvandel orv;
    orv.StageRoom(static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight));
    g_CameraManager.SetFirstFreeHint(g_CameraManager.LastIndex());
    orv.PlaceStage(160, kFloor);
    PlaceTracks(orv);
    PlaceRows(orv);
    orv.Start();
    BenchOrvandel::PlayStage();
    FillTracks();
    Run_Update();
    TopUp();
    const BenchAlive alive(true);
    double ns = 0, instances = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Run_Update();
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        instances += BenchCount(kBall) + BenchCount(kRow) + BenchCount(kFlyer) + BenchCount(kEmitter) + BenchCount(kMarker);
        TopUp();
        state.ResumeTiming();
    }
    if (!alive.Check(state, static_cast<double>(state.iterations()))) return;
    g_results.ns = ns / static_cast<double>(state.iterations());
    g_results.instances = instances / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StageHazardsUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
