// Text on the offscreen device at 960 x 720.
//   text frame: 2,000 characters a frame (40 lines of 50) drawn with draw_text's routine in a
//     TrueType font (DejaVu Sans 12) whose glyphs are all cached after the first frame, with a
//     one-pixel read-back so the rasteriser's work is inside the time.
//   sprite frame: 2,000 draws of a 16 x 16 sprite a frame through the sprite drawer, framed the
//     same way: the floor the text is held to.
// Printed at exit: characters per millisecond, sprite quads per millisecond and their ratio (goal
// at least 1: a cached glyph costs no more than a sprite quad).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_display.h"
#include "core/console.h"
#include "gfx/display.h"
#include "gfx/draw_state.h"
#include "gfx/font.h"
#include "gfx/gpu_texture.h"
#include "gfx/sprite.h"
#include "gfx/text.h"
#include "gfx/texture_table.h"
#include "gfx/view_state.h"
#include "shell/run.h"

namespace {

constexpr int kWidth = 960, kHeight = 720;
constexpr int kLines = 40, kColumns = 50;
constexpr int kCharacters = kLines * kColumns;

struct Results {
    double charsPerMs = 0, quadsPerMs = 0;
    ~Results()
    {
        if (charsPerMs <= 0) return;
        std::printf("\n  text frame: %d characters, %.0f characters/ms", kCharacters, charsPerMs);
        if (quadsPerMs > 0) std::printf(", sprite frame %.0f quads/ms, ratio %.2f (goal >= 1)", quadsPerMs, charsPerMs / quadsPerMs);
        std::printf("\n");
    }
} g_results;

// The world is reset before the display opens; the text and font state go before it closes.
struct WorldReset {
    WorldReset() { Run_ResetWorldUnpaced(); }
};
struct Display : WorldReset, BenchDisplay {
    Display() : BenchDisplay(kWidth, kHeight) {}
    ~Display()
    {
        GR_Text_Shutdown();
        Font_Shutdown();
        Sprite_ClearTable();
    }
};

// One frame of `draw`, read back by one pixel; the seconds it took.
template <class Draw>
double Frame(Draw&& draw)
{
    uint32_t pixel;
    const auto start = std::chrono::steady_clock::now();
    GR_StartFrame();
    GR_D3D_SetDeviceViewport(0, 0, kWidth, kHeight);
    GR_SetupView(0, 0, kWidth, kHeight, 0);
    draw();
    GR_EndFrame(false);
    Graphics::ReadTextureRegion(GR_FrameTexture, 0, 0, 1, 1, &pixel);
    return BenchSeconds(start);
}

template <class Draw>
double Frames(benchmark::State& state, Draw&& draw)
{
    double seconds = 0;
    for (auto _ : state) seconds += Frame(draw);
    return seconds;
}

void BM_Text_TrueTypeFrame(benchmark::State& state)
{
    Display display;
    if (!display.ok) return state.SkipWithError("no offscreen device");
    Font_Init();
    const int32_t font = Font_Add("DejaVuSans", 12, false, false, 32, 127);
    if (font < 0) return state.SkipWithError("DejaVu Sans is not installed");
    GR_Text_SetFont(font);
    std::vector<std::string> lines;
    for (int l = 0; l < kLines; ++l) {
        std::string line;
        for (int c = 0; c < kColumns; ++c) line.push_back(static_cast<char>(33 + (l * kColumns + c) % 94));
        lines.push_back(line);
    }
    GR_Draw_SetColour(0xFFFFFF);
    auto draw = [&] {
        for (int l = 0; l < kLines; ++l) GR_Text_Draw(4, 4 + 17.0f * l, lines[static_cast<size_t>(l)].c_str(), -1, -1);
    };
    Frame(draw);  // not timed: the first frame fills the cache
    const double seconds = Frames(state, draw);
    g_results.charsPerMs = kCharacters * static_cast<double>(state.iterations()) / (seconds * 1000);
    state.counters["chars_per_ms"] = g_results.charsPerMs;
}
BENCHMARK(BM_Text_TrueTypeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_Text_SpriteFrame(benchmark::State& state)
{
    Display display;
    if (!display.ok) return state.SkipWithError("no offscreen device");
    auto sprite = std::make_unique<CSprite>();
    std::vector<uint8_t> rgba(16 * 16 * 4, 0xC0);
    sprite->SetFramesFromPixels(16, 16, 1, rgba.data());
    const CSprite* s = Sprite_Get(Sprite_Add(std::move(sprite)));
    std::vector<std::pair<float, float>> at(kCharacters);
    for (int i = 0; i < kCharacters; ++i) at[static_cast<size_t>(i)] = {4.0f + 9.0f * (i % kColumns), 4.0f + 17.0f * (i / kColumns)};
    const double seconds = Frames(state, [&] {
        for (const auto& [x, y] : at) s->Draw(0, x, y, 1, 1, 0, 0xFFFFFF, 1);
    });
    g_results.quadsPerMs = kCharacters * static_cast<double>(state.iterations()) / (seconds * 1000);
    state.counters["quads_per_ms"] = g_results.quadsPerMs;
}
BENCHMARK(BM_Text_SpriteFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
