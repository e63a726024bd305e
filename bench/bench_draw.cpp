// Drawing on the offscreen device at 960 x 720.
//   sprite frame: a game written by our writer with 10,000 instances of an object whose 16 x 16
//     sprite each draws by default, run one whole tick per iteration (step, the draw stage over the
//     layers into the application surface, its blit into the window, the frame's end), with a
//     one-pixel read-back so the rasteriser's work is inside the time. Printed at exit: the frame
//     time, sprites per millisecond and the ratio to the hand-written GL floor of bench_gpu (quads
//     per millisecond, measured in the same run; goal at least 0.7), and the ratio to bench_gpu's floor
//     with a clear and a blit, which does the same full-size work a frame adds.
//   lines and rectangles: 5,000 draw_line and 5,000 filled draw_rectangle per frame through the
//     shape drawers and the batch, with the same read-back; shapes per millisecond and the ratio to
//     the same floor.
// Run with --benchmark_filter='Floor|Draw_' to get the floor in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

#include "bench_display.h"
#include "bench_floor.h"
#include "bench_game.h"
#include "bench_raw_gl.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/variable_names.h"
#include "gfx/display.h"
#include "gfx/draw_shapes.h"
#include "gfx/draw_state.h"
#include "gfx/gpu_texture.h"
#include "gfx/texture_table.h"
#include "gfx/view_state.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/error.h"
#include "shell/game_file.h"
#include "shell/run.h"
#include "world/events/events.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"

namespace {

constexpr int kWidth = 960, kHeight = 720;
constexpr int kSprites = 10000;
constexpr int kShapes = 5000;  // of each kind

struct Results {
    double frameMs = 0, spritesPerMs = 0, shapesPerMs = 0;
    ~Results()
    {
        const double floor = BenchFloor_QuadsPerMs();
        if (spritesPerMs > 0) {
            std::printf("\n  sprite frame: %d sprites, %.2f ms a frame, %.0f sprites/ms", kSprites, frameMs, spritesPerMs);
            if (floor > 0) std::printf(", floor %.0f quads/ms, ratio %.2f (goal >= 0.7)", floor, spritesPerMs / floor);
            std::printf("\n");
            if (const double fair = BenchFloor_ClearBlitQuadsPerMs(); fair > 0)
                std::printf("  sprite frame against the floor with a clear and a blit: %.0f quads/ms, ratio %.2f\n", fair,
                            spritesPerMs / fair);
        }
        if (shapesPerMs > 0) {
            std::printf("  lines and rectangles: %.0f shapes/ms", shapesPerMs);
            if (floor > 0) std::printf(", ratio %.2f of the floor's quads/ms", shapesPerMs / floor);
            std::printf("\n");
        }
    }
} g_results;

void BM_Draw_SpriteFrame(benchmark::State& state)
{
    Run_ResetWorldUnpaced();
    BenchDisplay display(kWidth, kHeight);
    if (!display.ok) {
        state.SkipWithError("no offscreen device");
        return;
    }
    std::vector<uint8_t> image = Bench_SpriteGame(BenchQuads(kSprites, kWidth, kHeight, 11), kWidth, kHeight);
    if (!Bench_StartDrawnGame(state, image)) return;
    uint32_t pixel;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Run_Tick();
        Graphics::ReadTextureRegion(GR_FrameTexture, 0, 0, 1, 1, &pixel);
        seconds += BenchSeconds(start);
    }
    const double frames = static_cast<double>(state.iterations());
    g_results.frameMs = seconds * 1000 / frames;
    g_results.spritesPerMs = kSprites / g_results.frameMs;
    state.counters["sprites_per_ms"] = g_results.spritesPerMs;
    Bench_UnloadGame();
}
BENCHMARK(BM_Draw_SpriteFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Draw_LinesAndRectangles(benchmark::State& state)
{
    Run_ResetWorldUnpaced();
    BenchDisplay display(kWidth, kHeight);
    if (!display.ok) {
        state.SkipWithError("no offscreen device");
        return;
    }
    struct Shape {
        float x1, y1, x2, y2;
    };
    std::vector<Shape> shapes(kShapes);
    uint32_t seed = 5;
    for (Shape& s : shapes) {
        seed = seed * 1664525u + 1013904223u;
        s.x1 = static_cast<float>(seed % (kWidth - 16)), s.y1 = static_cast<float>((seed >> 12) % (kHeight - 16));
        s.x2 = s.x1 + static_cast<float>(seed >> 28), s.y2 = s.y1 + 15;
    }
    uint32_t pixel;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        GR_StartFrame();
        GR_D3D_SetDeviceViewport(0, 0, kWidth, kHeight);
        GR_SetupView(0, 0, kWidth, kHeight, 0);
        GR_Draw_SetColour(0x40C0FF);
        for (const Shape& s : shapes) GR_Draw_Line(s.x1, s.y1, s.x2, s.y2);
        for (const Shape& s : shapes) GR_Draw_Rectangle(s.x1, s.y1, s.x2, s.y2, false);
        GR_EndFrame(false);
        Graphics::ReadTextureRegion(GR_FrameTexture, 0, 0, 1, 1, &pixel);
        seconds += BenchSeconds(start);
    }
    g_results.shapesPerMs = 2.0 * kShapes * static_cast<double>(state.iterations()) / (seconds * 1000);
    state.counters["shapes_per_ms"] = g_results.shapesPerMs;
    GR_DrawState_Reset();
}
BENCHMARK(BM_Draw_LinesAndRectangles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
