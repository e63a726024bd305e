// The renderer on the offscreen device at 960 x 720.
//   textured quads: 20,000 quads of 16 x 16 pixels from one 256 x 256 texture page, blended, drawn
//     through the texture table and the vertex batch (GR_TexturePageEntry_Draw per quad) in one
//     frame per iteration (its start and end included, not presented), against
//     a minimal hand-written GL loop on its own context that uploads the same quads in one buffer
//     and draws them with one call (the floor of this back end). Each iteration ends with a
//     one-pixel read-back, so the rasteriser's work is inside the time. Printed at exit: quads per
//     millisecond of both and the ratio (batch / floor; goal at least 0.8).
//   floor with clear and blit: the same loop for 10,000 quads (the sprite frame's count) that also
//     clears its target first and then copies it into a second target of the window's size with a
//     full-size textured quad, as a frame drawn into an application surface does; the fair peer of
//     the sprite frame in bench_draw.
//   empty frame: start, clear, copy to the back buffer and present with nothing drawn (pacing off),
//     with the same one-pixel read-back; compared with the 16.7 ms budget of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_display.h"
#include "bench_floor.h"
#include "bench_raw_gl.h"
#include "core/console.h"
#include "gfx/display.h"
#include "gfx/gpu_texture.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "platform/gpu/gl/gl_api.h"

namespace {
double g_floorQuadsPerMs = 0;  // plain values: readable by other suites' reports at exit
double g_floorClearBlitQuadsPerMs = 0;
}  // namespace

double BenchFloor_QuadsPerMs() { return g_floorQuadsPerMs; }
double BenchFloor_ClearBlitQuadsPerMs() { return g_floorClearBlitQuadsPerMs; }

namespace {

constexpr int kWidth = 960, kHeight = 720;
constexpr int kQuads = 20000;
constexpr int kClearBlitQuads = 10000;
constexpr int kPage = 256;

std::vector<uint8_t> PagePixels()
{
    std::vector<uint8_t> p(kPage * kPage * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = static_cast<uint8_t>(i >> 4);
        p[i + 1] = static_cast<uint8_t>(i >> 10);
        p[i + 2] = 0x80;
        p[i + 3] = 0xC0;
    }
    return p;
}

struct Results {
    double batchQuadsPerMs = 0, floorQuadsPerMs = 0, emptyFrameMs = 0;
    ~Results()
    {
        if (batchQuadsPerMs > 0 && floorQuadsPerMs > 0)
            std::printf("\n  textured quads: batch %.0f quads/ms, hand-written GL floor %.0f quads/ms, ratio %.2f (goal >= 0.8)\n",
                        batchQuadsPerMs, floorQuadsPerMs, batchQuadsPerMs / floorQuadsPerMs);
        if (emptyFrameMs > 0)
            std::printf("  empty frame: %.3f ms, %.1f%% of a 60 Hz frame budget (16.67 ms)\n", emptyFrameMs,
                        emptyFrameMs / (1000.0 / 60) * 100);
    }
} g_results;

void BM_Batch_TexturedQuads(benchmark::State& state)
{
    BenchDisplay display(kWidth, kHeight);
    if (!display.ok) {
        state.SkipWithError("no offscreen device");
        return;
    }
    const std::vector<uint8_t> pixels = PagePixels();
    const int32_t id = GR_Texture_Create(kPage, kPage, pixels.data(), static_cast<uint32_t>(pixels.size()));
    const std::vector<BenchQuad> quads = BenchQuads(kQuads, kWidth, kHeight, 7);
    std::vector<TexturePageEntry> entries(quads.size());
    for (size_t i = 0; i < quads.size(); ++i)
        entries[i] = {quads[i].px, quads[i].py, 16, 16, 0, 0, 16, 16, 16, 16, static_cast<int16_t>(id)};
    uint32_t pixel;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        GR_StartFrame();
        GR_D3D_SetDeviceViewport(0, 0, kWidth, kHeight);
        GR_SetupView(0, 0, kWidth, kHeight, 0);
        for (size_t i = 0; i < quads.size(); ++i) GR_TexturePageEntry_Draw(&entries[i], 0, 0, quads[i].x, quads[i].y, 1, 1, 0, 0xFFFFFF, 1);
        GR_EndFrame(false);  // one frame per iteration, not presented, not paced
        Graphics::ReadTextureRegion(GR_FrameTexture, 0, 0, 1, 1, &pixel);
        seconds += BenchSeconds(start);
    }
    g_results.batchQuadsPerMs = static_cast<double>(kQuads) * static_cast<double>(state.iterations()) / (seconds * 1000);
    state.counters["quads_per_ms"] = g_results.batchQuadsPerMs;
}
BENCHMARK(BM_Batch_TexturedQuads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The floor: its own surfaceless context, one buffer upload and one draw of the same quads. With
// `clearAndBlit`, the first `count` quads between a clear of the target and its copy by one quad
// into a second target.
void FloorLoop(benchmark::State& state, int count, bool clearAndBlit)
{
    RawGl raw(kWidth, kHeight);
    if (!raw.Ok()) {
        state.SkipWithError("no surfaceless GL context");
        return;
    }
    const GlApi& gl = raw.Gl();
    GLuint target = 0, fbo = 0;
    raw.MakeTarget(&target, &fbo);
    const std::vector<uint8_t> pixels = PagePixels();
    const GLuint texture = raw.MakePage(pixels.data());
    std::vector<VertexTextured> vertices;
    RawGl::AppendQuads(BenchQuads(count, kWidth, kHeight, 7), &vertices);
    const auto quadVertices = static_cast<GLsizei>(vertices.size());
    // The blit: the whole target as one quad, after the quads in the same buffer.
    GLuint window = 0, windowFbo = 0;
    if (clearAndBlit) {
        const float w = kWidth, h = kHeight;
        const VertexTextured tl{0, 1, 0xFFFFFFFF, 0, 0, 0}, tr{1, 1, 0xFFFFFFFF, w, 0, 0};
        const VertexTextured br{1, 0, 0xFFFFFFFF, w, h, 0}, bl{0, 0, 0xFFFFFFFF, 0, h, 0};
        for (const VertexTextured& v : {tl, tr, br, br, bl, tl}) vertices.push_back(v);
        raw.MakeTarget(&window, &windowFbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        gl.BindTexture(GL_TEXTURE_2D, texture);
    }
    const float black[4] = {0, 0, 0, 1};
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (clearAndBlit) gl.ClearBufferfv(GL_COLOR, 0, black);
        raw.Upload(vertices);
        raw.Draw(0, quadVertices);
        if (clearAndBlit) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, windowFbo);
            gl.BindTexture(GL_TEXTURE_2D, target);
            gl.Disable(GL_BLEND);
            raw.Draw(quadVertices, 6);
            benchmark::DoNotOptimize(raw.ReadOnePixel());
            gl.Enable(GL_BLEND);
            gl.BindTexture(GL_TEXTURE_2D, texture);
            gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
        } else {
            benchmark::DoNotOptimize(raw.ReadOnePixel());
        }
        seconds += BenchSeconds(start);
    }
    const double quadsPerMs = static_cast<double>(count) * static_cast<double>(state.iterations()) / (seconds * 1000);
    state.counters["quads_per_ms"] = quadsPerMs;
    if (clearAndBlit) {
        g_floorClearBlitQuadsPerMs = quadsPerMs;
    } else {
        g_results.floorQuadsPerMs = quadsPerMs;
        g_floorQuadsPerMs = quadsPerMs;
    }
}
void BM_Floor_HandWrittenGl(benchmark::State& state) { FloorLoop(state, kQuads, false); }
BENCHMARK(BM_Floor_HandWrittenGl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Floor_HandWrittenGlClearBlit(benchmark::State& state) { FloorLoop(state, kClearBlitQuads, true); }
BENCHMARK(BM_Floor_HandWrittenGlClearBlit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_EmptyFrame(benchmark::State& state)
{
    BenchDisplay display(kWidth, kHeight);
    if (!display.ok) {
        state.SkipWithError("no offscreen device");
        return;
    }
    uint32_t pixel;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        GR_StartFrame();
        GR_Clear(0xFF000000, 1, 0, 7);
        GR_EndFrame(true);
        GR_Display_ReadBackBuffer(0, 0, 1, 1, &pixel);
        seconds += BenchSeconds(start);
    }
    g_results.emptyFrameMs = seconds * 1000 / static_cast<double>(state.iterations());
    state.counters["frame_ms"] = g_results.emptyFrameMs;
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
