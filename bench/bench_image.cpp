// Image decoding of texture pages.
//   PNG page: a 2048 x 2048 RGBA page (sprite-like content: flat runs, gradients, noise) decoded by
//     our reader (PNG_LoadFromMemory), against libpng's own simplified read of the same file into
//     RGBA (png_image_finish_read), the floor of any PNG reader built on libpng.
//   fioq page: the same pixels as a "fioq" texture decoded by our QOI-style decoder; compared with
//     the PNG floor (the format exists to load faster than PNG).
//   16 pages: sixteen 1024 x 1024 PNG pages decoded as decode jobs on the job manager's workers
//     (as the texture load manager submits them), against the same pages decoded one after another
//     on the calling thread.
// Throughput is MB/s of RGBA pixels out. Ratios printed at exit.
#include <benchmark/benchmark.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "core/job_manager.h"
#include "gfx/image_decode.h"
#include "imagecodec/image_writers.h"

namespace {

constexpr int kPage = 2048, kSmallPage = 1024, kPages = 16;

std::vector<uint8_t> PagePixels(int side, uint32_t seed)
{
    std::vector<uint8_t> p(static_cast<size_t>(side) * side * 4);
    uint32_t noise = seed * 2654435761u + 1;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            uint8_t* q = &p[(static_cast<size_t>(y) * side + x) * 4];
            const int cell = ((x >> 6) + (y >> 6) * 7 + static_cast<int>(seed)) % 4;
            noise = noise * 1664525u + 1013904223u;
            switch (cell) {
                case 0: q[0] = q[1] = q[2] = q[3] = 0; break;  // empty page space
                case 1: q[0] = 200, q[1] = 40, q[2] = 40, q[3] = 255; break;
                case 2: q[0] = static_cast<uint8_t>(x), q[1] = static_cast<uint8_t>(y), q[2] = 90, q[3] = 255; break;
                default: q[0] = static_cast<uint8_t>(noise >> 24), q[1] = static_cast<uint8_t>(noise >> 16), q[2] = 30, q[3] = 255;
            }
        }
    return p;
}

const std::vector<uint8_t>& PngPage()
{
    static const std::vector<uint8_t> file = imagecodec::EncodePngRgba(kPage, kPage, PagePixels(kPage, 1));
    return file;
}

struct Results {
    double ours = 0, libpng = 0, fioq = 0, workers = 0, serial = 0;
    ~Results()
    {
        if (ours > 0 && libpng > 0)
            std::printf("\n  PNG page: ours %.0f MB/s, libpng simplified %.0f MB/s, ratio %.2f\n", ours, libpng, ours / libpng);
        if (fioq > 0 && libpng > 0) std::printf("  fioq page: %.0f MB/s, %.2f x the libpng floor\n", fioq, fioq / libpng);
        if (workers > 0 && serial > 0)
            std::printf("  16 pages: workers %.0f MB/s, one after another %.0f MB/s, speed-up %.2f\n", workers, serial, workers / serial);
    }
} g_results;

double MBps(benchmark::State& state, double seconds, double bytesPerIteration)
{
    const double mb = bytesPerIteration * static_cast<double>(state.iterations()) / 1e6;
    state.counters["MB/s"] = mb / seconds;
    return mb / seconds;
}

template <class F>
double Timed(benchmark::State& state, F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr double kPageBytes = double{kPage} * kPage * 4;

void BM_PngPage_Ours(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PngPage();
    const double s = Timed(state, [&] {
        PixelBlock b = PNG_LoadFromMemory(file.data(), file.size(), false);
        benchmark::DoNotOptimize(b.pixels.get());
    });
    g_results.ours = MBps(state, s, kPageBytes);
}
BENCHMARK(BM_PngPage_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngPage_LibpngSimplified(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PngPage();
    std::vector<uint8_t> out(static_cast<size_t>(kPageBytes));
    const double s = Timed(state, [&] {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        image.format = PNG_FORMAT_RGBA;
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    });
    g_results.libpng = MBps(state, s, kPageBytes);
}
BENCHMARK(BM_PngPage_LibpngSimplified)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FioqPage(benchmark::State& state)
{
    static const std::vector<uint8_t> file = imagecodec::EncodeFioq(kPage, kPage, PagePixels(kPage, 1));
    const double s = Timed(state, [&] {
        PixelBlock b = QOI_Decode(file.data(), file.size());
        benchmark::DoNotOptimize(b.pixels.get());
    });
    g_results.fioq = MBps(state, s, kPageBytes);
}
BENCHMARK(BM_FioqPage)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::vector<std::vector<uint8_t>>& SmallPages()
{
    static const std::vector<std::vector<uint8_t>> pages = [] {
        std::vector<std::vector<uint8_t>> v;
        for (int i = 0; i < kPages; ++i) v.push_back(imagecodec::EncodePngRgba(kSmallPage, kSmallPage, PagePixels(kSmallPage, i)));
        return v;
    }();
    return pages;
}

constexpr double kPagesBytes = double{kPages} * kSmallPage * kSmallPage * 4;

std::atomic<int> g_decoded{0};
void OnDecoded(PixelBlock pixels, uint64_t) { g_decoded.fetch_add(pixels ? 1 : 1000, std::memory_order_release); }

void BM_SixteenPages_Workers(benchmark::State& state)
{
    const auto& pages = SmallPages();
    JobManager jobs;
    jobs.Init();
    jobs.Start();
    JobManager* previous = g_pJobManager;
    g_pJobManager = &jobs;
    const double s = Timed(state, [&] {
        g_decoded.store(0);
        for (const auto& page : pages) Image_DecodeAsync(page.data(), page.size(), OnDecoded, 0, -1, false);
        while (g_decoded.load(std::memory_order_acquire) < kPages) std::this_thread::yield();
    });
    state.counters["workers"] = jobs.workerCount;
    g_pJobManager = previous;
    jobs.Shutdown();
    g_results.workers = MBps(state, s, kPagesBytes);
}
BENCHMARK(BM_SixteenPages_Workers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SixteenPages_OneAfterAnother(benchmark::State& state)
{
    const auto& pages = SmallPages();
    const double s = Timed(state, [&] {
        for (const auto& page : pages) {
            PixelBlock b = Image_Decode(page.data(), page.size(), false);
            benchmark::DoNotOptimize(b.pixels.get());
        }
    });
    g_results.serial = MBps(state, s, kPagesBytes);
}
BENCHMARK(BM_SixteenPages_OneAfterAnother)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
