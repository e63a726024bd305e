// The fixed and the per-sprite cost of a whole frame on the offscreen device at 960 x 720, each
// against the hand-written GL floor doing the same visible work on the same driver:
//   - an empty room's frame (Run_Tick: step, draw stage, application surface, present) against a
//     bare clear and present of a window-sized target;
//   - a room of 1,000 and one of 10,000 instances whose 16 x 16 sprite each draws by default,
//     against a clear, the same quads in one upload and one draw, and the present.
// Each iteration ends with a one-pixel read-back of the presented picture, so the rasteriser's
// work is inside the time. At exit the ratios (ours / floor, best runs) are printed with their goals.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench_display.h"
#include "bench_game.h"
#include "bench_raw_gl.h"
#include "gfx/display.h"
#include "ratio_table.h"

namespace {

constexpr int kWidth = 960, kHeight = 720;
constexpr uint32_t kSeed = 23;

RatioTable g_table("Frames at 960 x 720 on the offscreen device, ours / hand-written GL floor",
                   "  goals: the empty room within 1.2x, 1,000 sprites within 1.3x, 10,000 sprites within 1.1x");

const char* Work(int sprites)
{
    switch (sprites) {
        case 0: return "empty room frame";
        case 1000: return "1,000 sprites frame";
        default: return "10,000 sprites frame";
    }
}

void BM_Frame_Ours(benchmark::State& state)
{
    const int sprites = static_cast<int>(state.range(0));
    Run_ResetWorldUnpaced();
    BenchDisplay display(kWidth, kHeight);
    if (!display.ok) {
        state.SkipWithError("no offscreen device");
        return;
    }
    std::vector<uint8_t> image = Bench_SpriteGame(BenchQuads(sprites, kWidth, kHeight, kSeed), kWidth, kHeight);
    if (!Bench_StartDrawnGame(state, image)) return;
    uint32_t pixel = 0;
    g_table.Time(state, Work(sprites), true, 1, [&] {
        Run_Tick();
        GR_Display_ReadBackBuffer(0, 0, 1, 1, &pixel);
    });
    benchmark::DoNotOptimize(pixel);
    Bench_UnloadGame();
}

void BM_Frame_Floor(benchmark::State& state)
{
    const int sprites = static_cast<int>(state.range(0));
    RawGl raw(kWidth, kHeight);
    if (!raw.Ok()) {
        state.SkipWithError("no surfaceless GL context");
        return;
    }
    GLuint target = 0, framebuffer = 0;
    raw.MakeTarget(&target, &framebuffer);
    std::vector<uint8_t> page(256 * 256 * 4, 0xC0);
    raw.MakePage(page.data());
    std::vector<VertexTextured> vertices;
    RawGl::AppendQuads(BenchQuads(sprites, kWidth, kHeight, kSeed), &vertices);
    const float black[4] = {0, 0, 0, 1};
    const GlApi& gl = raw.Gl();
    uint32_t pixel = 0;
    g_table.Time(state, Work(sprites), false, 1, [&] {
        gl.ClearBufferfv(GL_COLOR, 0, black);
        if (!vertices.empty()) {
            raw.Upload(vertices);
            raw.Draw(0, static_cast<int>(vertices.size()));
        }
        gl.Flush();  // the offscreen device's present
        pixel = raw.ReadOnePixel();
    });
    benchmark::DoNotOptimize(pixel);
}

// Ours and the floor in turn, three times, so that a busy moment of the shared machine falls on
// one run of a side rather than on all of them (the table keeps each side's best).
void Pairs(benchmark::internal::Benchmark* b)
{
    for (int sprites : {0, 1000, 10000}) b->Arg(sprites);
}
BENCHMARK(BM_Frame_Floor)->Apply(Pairs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Frame_Ours)->Apply(Pairs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Frame_Floor)->Apply(Pairs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Frame_Ours)->Apply(Pairs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Frame_Floor)->Apply(Pairs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_Frame_Ours)->Apply(Pairs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
