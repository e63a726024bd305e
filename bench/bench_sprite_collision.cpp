// Precise collision of two 64 x 64 sprites against the bounding-box test alone. Both sprites carry
// a disc mask (an ellipse filling the frame); the placements overlap by half a frame, so the precise
// test samples pixels of the overlap until it finds one set in both masks. Cases: discs that meet
// (the scan stops early), discs whose boxes overlap only at the corners (the whole overlap is
// scanned without a hit), scaled and turned placements (the mapping with trigonometry). The box
// test is the closed overlap of the two boxes. Printed at exit: tests per second of each and the
// ratio (precise time / box time).
#include <benchmark/benchmark.h>

#include <vector>

#include "gfx/sprite.h"
#include "ratio_report.h"

namespace {

RatioReport g_ratios{"precise sprite test time / box test time", "precise", "box", [](const RatioReport& r) {
                         for (const char* key : {"meeting", "corner miss", "scaled turned"}) {
                             const double p = r.Get(key, true), b = r.Get(key, false);
                             if (p > 0 && b > 0) std::printf("  %-14s %12.0f precise tests/s  %14.0f box tests/s\n", key, 1e9 / p, 1e9 / b);
                         }
                     }};

std::unique_ptr<CSprite> Disc()
{
    std::vector<uint8_t> opaque(64 * 64 * 4, 255);
    auto s = std::make_unique<CSprite>();
    s->SetFromPixels(opaque.data(), 64, 64, 1, true, true, false, 32, 32, true);
    s->transparent = true;
    s->SetCollisionMask(true, 1, 0, 0, 0, 0, 2, 0);
    return s;
}

struct Pair {
    SpritePlacement a, b;
};

Pair Case(const std::string& key, const CSprite* s)
{
    if (key == "meeting") return {{s, 0, {-32, -32, 32, 32}, 0, 0, 1, 1, 0}, {s, 0, {0, 0, 64, 64}, 32, 32, 1, 1, 0}};
    if (key == "corner miss") return {{s, 0, {-32, -32, 32, 32}, 0, 0, 1, 1, 0}, {s, 0, {14, 14, 78, 78}, 46, 46, 1, 1, 0}};
    return {{s, 0, {-40, -40, 40, 40}, 0, 0, 1.2f, 1.2f, 30}, {s, 0, {0, 0, 70, 70}, 35, 35, 1.1f, 1.1f, 45}};
}

bool BoxOverlap(const SpriteRect& a, const SpriteRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void Run(benchmark::State& state, const std::string& key, bool precise)
{
    static std::unique_ptr<CSprite> sprite = Disc();
    Pair p = Case(key, sprite.get());
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(&p);
        const bool hit = precise ? CSprite::CollideSprite(p.a, p.b) : BoxOverlap(p.a.box, p.b.box);
        benchmark::DoNotOptimize(hit);
    }
    g_ratios.Record(state, key, precise, start);
}

void BM_SpritePrecise_Meeting(benchmark::State& s) { Run(s, "meeting", true); }
void BM_SpriteBox_Meeting(benchmark::State& s) { Run(s, "meeting", false); }
void BM_SpritePrecise_CornerMiss(benchmark::State& s) { Run(s, "corner miss", true); }
void BM_SpriteBox_CornerMiss(benchmark::State& s) { Run(s, "corner miss", false); }
void BM_SpritePrecise_ScaledTurned(benchmark::State& s) { Run(s, "scaled turned", true); }
void BM_SpriteBox_ScaledTurned(benchmark::State& s) { Run(s, "scaled turned", false); }

BENCHMARK(BM_SpritePrecise_Meeting);
BENCHMARK(BM_SpriteBox_Meeting);
BENCHMARK(BM_SpritePrecise_CornerMiss);
BENCHMARK(BM_SpriteBox_CornerMiss);
BENCHMARK(BM_SpritePrecise_ScaledTurned);
BENCHMARK(BM_SpriteBox_ScaledTurned);

}  // namespace
