// Keyframe search over a store of 10,000 keyframes (frames 0, 1, 2, ... of length 0.5, so that
// half the positions fall into a gap) against a linear scan of the same array: the keyframe under a
// position (GetKeyframeIndexAt) and the index range a step of the head covers (FindKeysInRange, a
// range of 3 frames). Positions come from a fixed random sequence. Printed at exit: the ratio scan
// time / search time of each (the search is to be at least 20 times faster).
// Also the evaluation of a sampled Bezier channel (4 points, 16 iterations: 97 samples) at random
// positions, with its time per evaluation (to stay under 50 ns).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/keyframe_store.h"
#include "ratio_report.h"

namespace {

RatioReport g_ratios{"linear scan time / keyframe search time", "scan", "search"};

constexpr int32_t kKeyframes = 10000;

CKeyFrameStore<CGraphicTrackKey>* BigStore()
{
    static CKeyFrameStore<CGraphicTrackKey>* store = [] {
        auto* s = new CKeyFrameStore<CGraphicTrackKey>();
        GC_AddRoot(s);
        for (int32_t i = 0; i < kKeyframes; ++i) {
            KeyChannelMap* map = KeyChannelMap_New();
            auto* key = new CGraphicTrackKey();
            key->channel = 0;
            KeyChannelMap_Put(map, key);
            // Appended last: the insertion scan is the only linear part, paid once here.
            s->AddKeyframe(static_cast<float>(i), 0.5f, false, map);
        }
        return s;
    }();
    return store;
}

const std::vector<float>& Positions()
{
    static const std::vector<float> positions = [] {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> at(0, static_cast<float>(kKeyframes));
        std::vector<float> p(4096);
        for (float& x : p) x = at(rng);
        return p;
    }();
    return positions;
}

int32_t ScanIndexAt(const IKeyframeStore& s, float position)
{
    for (int32_t i = 0; i < s.count; ++i)
        if (s.keys[i]->frame <= position && position < s.SpanEnd(i)) return i;
    return -1;
}

// The forward range [from, to): the first keyframe still lasting at `from`, the last starting
// before `to`.
bool ScanRange(const IKeyframeStore& s, float from, float to, int32_t* first, int32_t* last)
{
    *first = *last = -1;
    for (int32_t i = 0; i < s.count; ++i) {
        const KeyframeBase* k = s.keys[i];
        if (k->frame + k->length > from && k->frame < to) {
            if (*first < 0) *first = i;
            *last = i;
        }
    }
    return *first >= 0;
}

void BM_KeyframeAt(benchmark::State& state, bool search)
{
    const IKeyframeStore& s = *BigStore();
    const std::vector<float>& positions = Positions();
    size_t n = 0;
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) {
        const float position = positions[n++ & 4095];
        benchmark::DoNotOptimize(search ? s.GetKeyframeIndexAt(position, kKeyframes) : ScanIndexAt(s, position));
    }
    g_ratios.Record(state, "keyframe at a position", !search, start);
}
BENCHMARK_CAPTURE(BM_KeyframeAt, search, true);
BENCHMARK_CAPTURE(BM_KeyframeAt, scan, false);

void BM_KeysInRange(benchmark::State& state, bool search)
{
    const IKeyframeStore& s = *BigStore();
    const std::vector<float>& positions = Positions();
    size_t n = 0;
    int32_t first = -1, last = -1;
    const auto start = RatioReport::Clock::now();
    for (auto _ : state) {
        const float from = positions[n++ & 4095];
        const bool found =
            search ? s.FindKeysInRange(from, from + 3, &first, &last, 1, false, kKeyframes) : ScanRange(s, from, from + 3, &first, &last);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(first + last);
    }
    g_ratios.Record(state, "keys in a range", !search, start);
}
BENCHMARK_CAPTURE(BM_KeysInRange, search, true);
BENCHMARK_CAPTURE(BM_KeysInRange, scan, false);

void BM_BezierChannelEvaluate(benchmark::State& state)
{
    static CAnimCurveChannel* channel = [] {
        auto* c = new CAnimCurveChannel();
        GC_AddRoot(c);
        c->type = ANIMCURVE_BEZIER;
        c->iterations = 16;
        const float points[][6] = {
            {0, 0, 0, 0, 0.1f, 2}, {0.3f, 5, -0.1f, 1, 0.1f, -1}, {0.7f, 2, -0.1f, 0, 0.1f, 0}, {1, 8, -0.1f, -2, 0, 0}};
        for (const auto& p : points) {
            auto* point = new CCurvePoint();
            point->posx = p[0], point->value = p[1];
            point->inHandleX = p[2], point->inHandleY = p[3], point->outHandleX = p[4], point->outHandleY = p[5];
            c->points.push_back(point);
            GC_WriteBarrier(c, point);
        }
        c->Evaluate(0);  // sampled once, before timing
        return c;
    }();
    const std::vector<float>& positions = Positions();
    size_t n = 0;
    for (auto _ : state) benchmark::DoNotOptimize(channel->Evaluate(positions[n++ & 4095] / kKeyframes));
    state.counters["samples"] = static_cast<double>(channel->samples.size());
}
BENCHMARK(BM_BezierChannelEvaluate);

}  // namespace
