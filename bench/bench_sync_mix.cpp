// Mixing one 16 KB half of a sync group: 32 tracks added into it with MixTrack (a gain ramped
// across the half, every sum clamped), against the same loop with one fixed gain and no clamp (the
// floor of adding 32 tracks). The goal: under 0.3 ms a half on one core, at most 1.5 times the floor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "audio/ogg_stream.h"
#include "audio/ogg_sync_group.h"
#include "ratio_report.h"

namespace {

constexpr int kTracks = 32;
constexpr uint32_t kSamples = OGG_HALF_BYTES / 2;
const char* const kKey = "32 tracks, one half";

RatioReport g_ratios{"Sync-group half mix / plain sum", "MixTrack", "plain", [](const RatioReport& r) {
                         const double ns = r.Get(kKey, true);
                         if (ns > 0) std::printf("  MixTrack: %.3f ms a half (goal 0.3 ms)\n", ns / 1e6);
                     }};

// Decoded tracks: quiet enough that most sums stay in range, a few clamp.
const std::vector<std::vector<int16_t>>& Tracks()
{
    static const std::vector<std::vector<int16_t>> tracks = [] {
        std::vector<std::vector<int16_t>> t(kTracks, std::vector<int16_t>(kSamples));
        uint32_t noise = 7;
        for (auto& track : t)
            for (int16_t& s : track) {
                noise = noise * 1664525u + 1013904223u;
                s = static_cast<int16_t>(static_cast<int32_t>(noise >> 16) - 32768) / 8;
            }
        return t;
    }();
    return tracks;
}

void BM_SyncMixTrack(benchmark::State& state)
{
    std::vector<int16_t> half(kSamples);
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) {
        std::fill(half.begin(), half.end(), 0);
        for (int t = 0; t < kTracks; ++t) OggSyncGroup::MixTrack(half.data(), Tracks()[t].data(), OGG_HALF_BYTES, 1.0f, 0.5f);
        benchmark::DoNotOptimize(half.data());
        benchmark::ClobberMemory();
    }
    g_ratios.Record(state, kKey, true, start);
}
BENCHMARK(BM_SyncMixTrack)->Unit(benchmark::kMicrosecond);

__attribute__((noinline)) void PlainSum(int16_t* target, const int16_t* source, uint32_t bytes, float gain)
{
    for (uint32_t i = 0, n = bytes / 2; i < n; ++i)
        target[i] = static_cast<int16_t>(static_cast<int32_t>(gain * static_cast<float>(source[i]) + static_cast<float>(target[i])));
}

void BM_SyncPlainSum(benchmark::State& state)
{
    std::vector<int16_t> half(kSamples);
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) {
        std::fill(half.begin(), half.end(), 0);
        for (int t = 0; t < kTracks; ++t) PlainSum(half.data(), Tracks()[t].data(), OGG_HALF_BYTES, 0.75f);
        benchmark::DoNotOptimize(half.data());
        benchmark::ClobberMemory();
    }
    g_ratios.Record(state, kKey, false, start);
}
BENCHMARK(BM_SyncPlainSum)->Unit(benchmark::kMicrosecond);

}  // namespace
