// The channel cache of real and colour tracks: evaluation at heads before, inside and past the
// keys, colour packing, curves, integration, and rebuilding only after a change.
#include <gtest/gtest.h>

#include "anim/anim_curve.h"
#include "anim/sequence.h"
#include "anim/sequence_track.h"

namespace parameter_cache_test {

// A real track that counts its row builds.
class CountingRealTrack : public CSequenceRealTrack {
public:
    // Counts calls for single rows, so one evaluation may add more than 1.
    int builds = 0;
    void GetChannelCache(int32_t row, float length) override
    {
        ++builds;
        // Passes the work on, so the values are those of a plain real track.
        CSequenceRealTrack::GetChannelCache(row, length);
    }
};

struct RealKey {
    float frame, length, value;
    // -1 means no curve, and the key then gives its plain value.
    int32_t curveIndex = -1;
};

// The track type is a parameter so that the same keys can go into a plain or a counting track.
template <class Track>
Track* RealTrack(int32_t interpolation, std::initializer_list<RealKey> keys)
{
    auto* t = new Track();
    // 1 ramps between keys and 0 steps from one to the next.
    t->interpolation = interpolation;
    for (const RealKey& k : keys) {
        KeyChannelMap* map = KeyChannelMap_New();
        auto* key = new CRealTrackKey();
        key->channel = 0;
        key->value = k.value;
        key->curve.curveIndex = k.curveIndex;
        KeyChannelMap_Put(map, key);
        EXPECT_TRUE(t->keyframes->AddKeyframe(k.frame, k.length, false, map));
    }
    return t;
}

CSequenceColorTrack* ColourTrack(std::initializer_list<std::pair<float, uint32_t>> keys, float length)
{
    auto* t = new CSequenceColorTrack();
    t->interpolation = 1;
    for (auto [frame, colour] : keys) {
        KeyChannelMap* map = KeyChannelMap_New();
        auto* key = new CColorTrackKey();
        key->channel = 0;
        // The cast keeps the bit pattern: a colour with its top alpha bit set does not fit a
        // positive int32_t.
        key->colour = static_cast<int32_t>(colour);
        KeyChannelMap_Put(map, key);
        EXPECT_TRUE(t->keyframes->AddKeyframe(frame, length, false, map));
    }
    return t;
}

class ParameterCache : public ::testing::Test {
protected:
    void TearDown() override
    {
        Sequence_Shutdown();
        GC_FullCollect();
    }
};

TEST_F(ParameterCache, RealAndColourRowsEvaluateAcrossTheKeys)
{
    // Each key holds its value over its length and ramps only in the last frame before the next
    // key. That is why head 5 gives 0 and not 50, and why two keys make four points. Heads before
    // the first key or past the end take the nearest value.
    auto* real = RealTrack<CSequenceRealTrack>(1, {{0, 10, 0}, {10, 10, 100}});
    struct Case {
        float head, want;
    } cases[] = {{5, 0}, {10, 100}, {25, 100}, {-3, 0}, {15, 100}};
    for (const Case& c : cases) {
        // -1 is none of the wanted values, so an output that was never written shows up.
        float v = -1;
        ASSERT_TRUE(real->EvaluateChannel(0, c.head, 20, &v)) << c.head;
        EXPECT_FLOAT_EQ(v, c.want) << "head " << c.head;
    }
    ASSERT_EQ(real->cacheRows[0].points.size(), 4u);

    // Alpha and red bytes 0 then 255: the rows ramp over the frame before the second key.
    auto* colour = ColourTrack({{0, 0x00000000u}, {10, 0xFF0000FFu}}, 10);
    float red = -1;
    // Row 1 carries red, scaled from 0-255 to 0-1. The ramp runs from frame 9 to 10, so 9.5 lies
    // halfway and gives 0.5.
    ASSERT_TRUE(colour->EvaluateCachedChannel(1, 9.5f, 20, &red));
    EXPECT_FLOAT_EQ(red, 0.5f);
    uint32_t packed = 0;
    ASSERT_TRUE(colour->EvaluateChannel(15, 20, &packed));
    EXPECT_EQ(packed, 0xFF0000FFu);

    // Interpolation 0: a red byte 0x80 packs back into bits 0-7.
    auto* half = ColourTrack({{0, 0xFF000080u}, {10, 0xFF0000FFu}}, 10);
    // Set before the first evaluation, so that the rows are built with it. Byte 128 passes through
    // a fraction and must come back as exactly 128.
    half->interpolation = 0;
    ASSERT_TRUE(half->EvaluateChannel(4, 20, &packed));
    EXPECT_EQ(packed, 0xFF000080u);

    // A disabled or keyless track gives nothing and leaves the output alone.
    float untouched = 7;
    auto* empty = new CSequenceRealTrack();
    EXPECT_FALSE(empty->EvaluateChannel(0, 1, 10, &untouched));
    // This track gave values a moment ago, so the tag has to win over rows that are already built.
    real->AddTag(new TagDisable());
    EXPECT_FALSE(real->EvaluateChannel(0, 5, 20, &untouched));
    EXPECT_EQ(untouched, 7);
}

TEST_F(ParameterCache, CurveKeysSampleTheirCurveOverTheKeyLength)
{
    CAnimCurve* curve = AnimCurve_Create();
    auto* channel = new CAnimCurveChannel();
    // The points (0, 0) and (1, 1) make the curve return its own position, so the result shows
    // directly where it was sampled.
    for (float x : {0.0f, 1.0f}) {
        auto* p = new CCurvePoint();
        p->posx = x;
        p->value = x;
        channel->points.push_back(p);
    }
    curve->channels.push_back(channel);
    // Head 25 is (25 - 20) / 10 = 0.5 of the way through the key. The key's own value is 0, so 0.5
    // can only come from the curve.
    auto* t = RealTrack<CSequenceRealTrack>(1, {{20, 10, 0, curve->index}});
    float v = -1;
    ASSERT_TRUE(t->EvaluateChannel(0, 25, 40, &v));
    EXPECT_FLOAT_EQ(v, 0.5f);
    // The cached points are in frames of the sequence, not in the curve's own 0-1 range.
    EXPECT_FLOAT_EQ(t->cacheRows[0].points.front().x, 20);
    EXPECT_FLOAT_EQ(t->cacheRows[0].points.back().x, 30);
}

TEST_F(ParameterCache, IntegratesStepsAndRamps)
{
    // Constant 2 over 5 frames gives 10. Keys of length 1 leave no flat part, so the linear ramp
    // from 0 to 10 over 10 frames has the area 10 * 10 / 2 = 50, while steps stay at 0 until frame
    // 10. Beyond the last point its value is held: 10 * 2 = 20.
    struct Case {
        const char* name;
        int32_t interpolation;
        std::initializer_list<RealKey> keys;
        float from, to, want;
    } cases[] = {
        {"constant 2", 1, {{0, 20, 2}}, 10, 15, 10},
        {"ramp, linear", 1, {{0, 1, 0}, {10, 1, 10}}, 0, 10, 50},
        {"ramp, steps", 0, {{0, 1, 0}, {10, 1, 10}}, 0, 10, 0},
        {"empty range", 1, {{0, 20, 2}}, 5, 5, 0},
        {"past the last point", 1, {{0, 1, 0}, {10, 1, 10}}, 10, 12, 20},
    };
    for (const Case& c : cases) {
        auto* t = RealTrack<CSequenceRealTrack>(c.interpolation, c.keys);
        float v = 0;
        // Integration only reads rows that exist and never builds them, so the evaluation below
        // has to come first.
        EXPECT_FALSE(t->IntegrateChannel(0, c.from, c.to, &v)) << c.name << ": nothing built yet";
        ASSERT_TRUE(t->EvaluateChannel(0, 0, 20, &v));
        ASSERT_TRUE(t->IntegrateChannel(0, c.from, c.to, &v)) << c.name;
        EXPECT_FLOAT_EQ(v, c.want) << c.name;
    }
}

TEST_F(ParameterCache, RebuildsOnlyAfterTheKeysChange)
{
    auto* t = RealTrack<CountingRealTrack>(1, {{0, 10, 0}, {10, 10, 100}});
    float v = 0;
    ASSERT_TRUE(t->EvaluateChannel(0, 5, 20, &v));
    EXPECT_FALSE(t->EvaluateChannel(1, 5, 20, &v)) << "plain keys of channel 0 give channel 1 no points";
    // Read after both channels have been asked for, so that any build for channel 1 is not blamed
    // on the next call.
    const int first = t->builds;
    ASSERT_TRUE(t->EvaluateChannel(0, 6, 20, &v));
    EXPECT_EQ(t->builds, first) << "an unchanged evaluation rebuilds nothing";

    auto* key = static_cast<CRealTrackKey*>(t->keyframes->At(1)->FirstKeyBase());
    key->value = 50;
    // Writing the value directly moves no stamp. Without this mark the rows would count as current
    // and head 12 would still give 100.
    t->keyframes->At(1)->MarkChanged();  // as the key's property setter marks its keyframe
    ASSERT_TRUE(t->EvaluateChannel(0, 12, 20, &v));
    EXPECT_FLOAT_EQ(v, 50);
    // Only a rise is checked, because the number of rows in a rebuild is no concern of this test.
    EXPECT_GT(t->builds, first);
}

}  // namespace parameter_cache_test
