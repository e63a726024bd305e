// Image saving of one 960 x 720 frame (a game screen: flat areas, gradients, a noisy band):
//   PNG: our writer's encoder (PNG_EncodeRgba, libpng's write with row pointers) against libpng's
//     own simplified write of the same pixels to memory (png_image_write_to_memory), the floor of
//     any PNG writer built on libpng;
//   GIF frame: one frame added to an open GIF (colour cube, and the learned palette sampling every
//     30th pixel) and the GIF written out (giflib's LZW), in milliseconds per frame.
// Ratios and milliseconds printed at exit.
#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "data/buffer_table.h"
#include "gfx/gif_encoder.h"
#include "gfx/image_save.h"

namespace {

constexpr int kWidth = 960, kHeight = 720;

const std::vector<uint8_t>& Frame()
{
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(static_cast<size_t>(kWidth) * kHeight * 4);
        uint32_t noise = 12345;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* q = &p[(static_cast<size_t>(y) * kWidth + x) * 4];
                noise = noise * 1664525u + 1013904223u;
                if (y < 240) q[0] = 40, q[1] = 80, q[2] = static_cast<uint8_t>(120 + y / 4);  // sky gradient
                else if (y < 480) q[0] = static_cast<uint8_t>(x / 4), q[1] = static_cast<uint8_t>(y - 240), q[2] = 60;
                else q[0] = static_cast<uint8_t>(noise >> 24), q[1] = static_cast<uint8_t>(100 + (noise >> 28)), q[2] = 30;
                q[3] = 255;
            }
        return p;
    }();
    return pixels;
}

struct Results {
    double ours = 0, libpng = 0, gifCube = 0, gifLearned = 0;  // ms per frame
    ~Results()
    {
        if (ours > 0 && libpng > 0)
            std::printf("\n  PNG 960x720: ours %.2f ms/frame, libpng simplified %.2f ms/frame, ratio %.2f\n", ours, libpng, ours / libpng);
        if (gifCube > 0) std::printf("  GIF frame 960x720: colour cube %.2f ms/frame\n", gifCube);
        if (gifLearned > 0) std::printf("  GIF frame 960x720: learned palette %.2f ms/frame\n", gifLearned);
    }
} g_results;

template <class F>
double MillisPerFrame(benchmark::State& state, F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) f();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    state.counters["ms/frame"] = ms;
    return ms;
}

void BM_Png_Ours(benchmark::State& state)
{
    std::string out;
    g_results.ours = MillisPerFrame(state, [&] {
        PNG_EncodeRgba(Frame().data(), kWidth, kHeight, &out);
        benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK(BM_Png_Ours)->Unit(benchmark::kMillisecond);

void BM_Png_LibpngSimplified(benchmark::State& state)
{
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 5);
    g_results.libpng = MillisPerFrame(state, [&] {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kWidth;
        image.height = kHeight;
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = out.size();
        png_image_write_to_memory(&image, out.data(), &size, 0, Frame().data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK(BM_Png_LibpngSimplified)->Unit(benchmark::kMillisecond);

void GifFrame(benchmark::State& state, int32_t sampling, double* result)
{
    *result = MillisPerFrame(state, [&] {
        const int32_t gif = GIF_Open(kWidth, kHeight, nullptr);
        GIF_AddFrame(gif, Frame().data(), kWidth, kHeight, 0, 0, 4, sampling);
        const int32_t buffer = GIF_Finish(gif);
        Buffer_Free(buffer);
    });
}
void BM_GifFrame_Cube(benchmark::State& state) { GifFrame(state, 0, &g_results.gifCube); }
void BM_GifFrame_Learned(benchmark::State& state) { GifFrame(state, 30, &g_results.gifLearned); }
BENCHMARK(BM_GifFrame_Cube)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifFrame_Learned)->Unit(benchmark::kMillisecond);

}  // namespace
