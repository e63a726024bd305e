// Animation curves: the three samplings and evaluation, staleness, the script properties, the
// curve table, and the "ACRV" chunk read back from our writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/sequence.h"
#include "anim/sequence_state.h"
#include "gamedata/acrv.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/property_access.h"
#include "support/value_fixtures.h"

namespace anim_curve_test {

// Builds small curves by hand and checks what they evaluate to, how many samples they hold and
// when those are rebuilt. Brace lists of points go through one builder into channels, which the
// tests then sample directly, change through the script property helpers or attach to a curve;
// other tests fill the shared curve table by creation or from a written chunk. The table outlives
// a single test, so it is emptied before checks that count on its indices and again in the
// fixture's teardown. Nothing made here is deleted by hand.
struct P {
    float x, y;
    // Handles left out are zero, so {0.5f, 10} is a plain point; six numbers give the in handle
    // before the out handle.
    float inX = 0, inY = 0, outX = 0, outY = 0;
};

// The samples are not built here: a test gets them through Evaluate or by calling RebuildSamples
// itself. The channel and its points belong to the collector.
CAnimCurveChannel* Channel(int32_t type, int32_t iterations, const std::vector<P>& points)
{
    auto* c = new CAnimCurveChannel();
    c->type = type;
    c->iterations = iterations;
    for (const P& p : points) {
        auto* point = new CCurvePoint();
        point->posx = p.x, point->value = p.y;
        point->inHandleX = p.inX, point->inHandleY = p.inY, point->outHandleX = p.outX, point->outHandleY = p.outY;
        c->points.push_back(point);
    }
    return c;
}

// Without an index the property is read as a whole; with one, a single entry of an array property.
Value Get(QZObjectBase* o, const char* name, int index = ARRAY_INDEX_WHOLE) { return Prop_Get(o, name, index); }
void Set(QZObjectBase* o, const char* name, const Value& v, int index = ARRAY_INDEX_WHOLE) { Prop_Set(o, name, v, index); }
Value Object(QZObjectBase* o) { return Prop_Object(o); }

// Each test leaves what it made to the collector, which frees it when the test ends.
class AnimCurve : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The table goes first: its curves are collector roots, and a collection run before the
        // shutdown would keep them.
        Sequence_Shutdown();
        GC_FullCollect();
    }
};

TEST_F(AnimCurve, EvaluatesBetweenSamples)
{
    struct Case {
        const char* name;
        int32_t type;
        std::vector<P> points;
        float x, value;
    };
    const std::vector<P> line = {{0, 0}, {1, 10}};
    // Linear rows can be checked by hand: 0.75 lies halfway between (0.5, 10) and (1, 0), hence 5.
    // In the Bezier row the handles, taken as offsets, put the control points (0.25, 2.5) and
    // (0.75, 7.5) on the line y = 10x, so 0.5 gives 5. Two points at one place leave no width to
    // interpolate over, and the first one's value is expected.
    const Case cases[] = {
        {"between two points", ANIMCURVE_LINEAR, line, 0.25f, 2.5f},
        {"below 0 clamps", ANIMCURVE_LINEAR, line, -3, 0},
        {"above 1 clamps", ANIMCURVE_LINEAR, line, 7, 10},
        {"a later segment", ANIMCURVE_LINEAR, {{0, 0}, {0.5f, 10}, {1, 0}}, 0.75f, 5},
        {"two points at one place", ANIMCURVE_LINEAR, {{0.5f, 3}, {0.5f, 8}}, 0.9f, 3},
        {"an unknown type is linear", 7, line, 0.5f, 5},
        // Fewer than two samples: the one sample's value, or 0 (nothing is read past the list).
        {"one point", ANIMCURVE_LINEAR, {{0.3f, 4}}, 0.9f, 4},
        {"no point", ANIMCURVE_LINEAR, {}, 0.5f, 0},
        {"straight Bezier", ANIMCURVE_BEZIER, {{0, 0, 0, 0, 0.25f, 2.5f}, {1, 10, -0.25f, -2.5f}}, 0.5f, 5},
        {"flat Catmull-Rom", ANIMCURVE_CATMULLROM, {{0, 2}, {1, 2}}, 0.4f, 2},
    };
    for (const Case& c : cases) {
        // Names the row in a failure, since the rows share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(Channel(c.type, 16, c.points)->Evaluate(c.x), c.value, 1e-5);
    }
}

TEST_F(AnimCurve, BezierAndCatmullRomSampleCounts)
{
    CAnimCurveChannel* bezier = Channel(ANIMCURVE_BEZIER, 16, {{0, 1, 0, 0, 0.3f, 4}, {1, 9, -0.2f, 1}});
    bezier->RebuildSamples();
    // A Bezier segment gives twice the iterations, and the last point adds one: 2 * 16 + 1 = 33.
    ASSERT_EQ(bezier->samples.size(), 33u);
    EXPECT_EQ(bezier->samples.front().x, 0);
    EXPECT_EQ(bezier->samples.front().y, 1);
    EXPECT_EQ(bezier->samples.back().x, 1);
    EXPECT_EQ(bezier->samples.back().y, 9);

    // Values beyond a range of 1 are normalised; x never falls within a segment nor passes its end.
    CAnimCurveChannel* cr = Channel(ANIMCURVE_CATMULLROM, 4, {{0, 0}, {0.1f, 50}, {1, -20}});
    cr->RebuildSamples();
    // Catmull-Rom takes the iterations once per segment: 2 segments * 4 + 1 = 9.
    ASSERT_EQ(cr->samples.size(), 9u);
    const float ends[] = {0.1f, 1};
    // The closing sample, index 8, belongs to no segment and is checked after the loop. For the
    // others i / 4 picks the segment: i = 5 is in segment 1, which ends at x = 1.
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const size_t segment = i / 4;
        // The first sample of a segment is not compared with the one before it, so order is
        // checked within segments.
        if (i % 4) {
            EXPECT_GE(cr->samples[i].x, cr->samples[i - 1].x);
        }
        EXPECT_LE(cr->samples[i].x, ends[segment]);
    }
    // Samples 0, 4 and 8 fall on the points themselves, so they must give the points' values
    // exactly, even after normalising.
    EXPECT_EQ(cr->samples[0].y, 0);
    EXPECT_EQ(cr->samples[4].y, 50);
    EXPECT_EQ(cr->samples[8].x, 1);
    EXPECT_EQ(cr->samples[8].y, -20);
    // Within a range of 1 the values are taken as they are.
    CAnimCurveChannel* small = Channel(ANIMCURVE_CATMULLROM, 2, {{0, 0.25f}, {1, 0.75f}});
    EXPECT_NEAR(small->Evaluate(0.5f), 0.5f, 1e-6);

    CAnimCurveChannel* none = Channel(ANIMCURVE_CATMULLROM, 0, {{0, 0}, {1, 3}});
    none->RebuildSamples();
    EXPECT_EQ(none->samples.size(), 1u);  // iterations below 1: the last point alone
}

// Iterations below 1 sample no segment: the last point alone, however negative the count (twice a
// count below -2^30 once wrapped to a count of billions).
TEST_F(AnimCurve, IterationsBelowOneGiveTheLastPointAlone)
{
    // Doubled, -1073741825 is -2147483650, which wraps in 32 bits to 2147483646; INT32_MIN doubled
    // wraps to 0. Counts like these must be caught before the doubling.
    for (int32_t type : {ANIMCURVE_BEZIER, ANIMCURVE_CATMULLROM})
        for (int32_t iterations : {-1, -1073741825, INT32_MIN}) {
            SCOPED_TRACE(std::to_string(type) + " " + std::to_string(iterations));
            CAnimCurveChannel* c = Channel(type, iterations, {{0, 0}, {0.5f, 1}, {1, 3}});
            c->RebuildSamples();
            ASSERT_EQ(c->samples.size(), 1u);
            // With a single sample there is nothing to interpolate, so x = 0.25 reads the last
            // point's 3.
            EXPECT_EQ(c->Evaluate(0.25f), 3);
        }
    // The same from a script: the count written is the count read back.
    CAnimCurveChannel* c = Channel(ANIMCURVE_BEZIER, 16, {{0, 0}, {1, 3}});
    EXPECT_NEAR(c->Evaluate(0.5f), 1.5f, 1e-5);
    // Samples for 16 iterations exist by now, so the 3 below also shows that the write made them
    // stale.
    Set(c, "iterations", Value::Real(-1073741825));
    EXPECT_EQ(c->Evaluate(0.5f), 3);
    EXPECT_EQ(Get(c, "iterations")->real, -1073741825);
}

TEST_F(AnimCurve, TooFewPointsForACurveSaySo)
{
    // The capture must be in place before the calls, as the messages are printed while evaluating.
    ConsoleCapture debug(DebugConsole);
    // Unlike a linear channel, which gives its one point's value, a curve type with too few points
    // gives 0 and a message.
    EXPECT_EQ(Channel(ANIMCURVE_BEZIER, 16, {{0.5f, 3}})->Evaluate(0.5f), 0);
    EXPECT_EQ(Channel(ANIMCURVE_CATMULLROM, 16, {})->Evaluate(0.5f), 0);
    // Compared whole, so an extra or repeated message fails too.
    EXPECT_EQ(debug.text(),
              "Cannot evaluate bezier animation curve, a minimum of 2 points is required\n"
              "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required\n");
}

TEST_F(AnimCurve, ChangesBelowAChannelRebuildItsSamples)
{
    CAnimCurveChannel* c = Channel(ANIMCURVE_LINEAR, 16, {{0, 0}, {1, 10}});
    auto* curve = new CAnimCurve();
    curve->channels.push_back(c);
    EXPECT_EQ(c->Evaluate(0.5f), 5);
    curve->ChangedSince(0);  // the curve takes over what its channel saw
    // Read after ChangedSince, which is what brings the curve's stamp up to its channel's.
    const int32_t seen = curve->stamp;
    EXPECT_FALSE(curve->ChangedSince(seen));

    // A direct write to the field leaves no trace by itself; MarkChanged gives the point a new
    // stamp, which the curve finds through its channel.
    c->points[1]->value = 20;
    c->points[1]->MarkChanged();
    EXPECT_TRUE(curve->ChangedSince(seen));
    EXPECT_EQ(curve->stamp, c->points[1]->stamp);
    // Halfway to the new end value of 20; old samples would still give 5.
    EXPECT_EQ(c->Evaluate(0.5f), 10);

    // A script write of "iterations" or "type" makes the samples stale.
    Set(c, "type", Value::Real(ANIMCURVE_BEZIER));
    EXPECT_TRUE(c->samples.empty());
    // Called for its side effect, rebuilding the samples: 2 * 16 + 1 = 33 for the Bezier type.
    c->Evaluate(0.5f);
    EXPECT_EQ(c->samples.size(), 33u);
    Set(c, "iterations", Value::Real(2.9));
    // The fraction is dropped, not rounded, and 2 iterations then make 2 * 2 + 1 = 5 samples.
    EXPECT_EQ(c->iterations, 2);
    c->Evaluate(0.5f);
    EXPECT_EQ(c->samples.size(), 5u);
}

TEST_F(AnimCurve, ScriptProperties)
{
    // Take hands over the errors gathered so far and clears them, so each check below sees just
    // the latest ones.
    ErrorScope errors(false);
    CAnimCurveChannel* a = Channel(ANIMCURVE_LINEAR, 16, {{0, 0}, {1, 10}});
    auto* curve = new CAnimCurve();
    curve->channels.push_back(a);
    EXPECT_STREQ(curve->className, "AnimationCurve");
    EXPECT_STREQ(a->className, "AnimationCurveChannel");
    EXPECT_STREQ(a->points[0]->className, "CurvePoint");

    Set(curve, "name", Value::Str("ac_wave"));
    EXPECT_EQ(Test_Text(Get(curve, "name")), "ac_wave");
    EXPECT_EQ(Get(curve, "channels", 0)->obj, a);
    EXPECT_EQ(Get(curve, "channels")->arr->length, 1);
    EXPECT_EQ(Get(a->points[1], "value")->real, 10);
    Set(a->points[1], "posx", Value::Real(0.5));
    // The end point now sits at 0.5, so this x reads its full value 10.
    EXPECT_EQ(a->Evaluate(0.5f), 10);

    // The result is ignored; the error is what counts.
    Get(curve, "channels", 3);
    EXPECT_NE(errors.Take().find("Trying to access entry 3 in an array with 1 elements"), std::string::npos);
    Get(curve, "name", 0);
    EXPECT_NE(errors.Take().find("trying to index a property which is not an array"), std::string::npos);

    // "points" is written whole, and only with points.
    CCurvePoint* kept = a->points[0];
    Set(a, "points", Test_Array({Object(kept), Value::Real(4)}));
    EXPECT_NE(errors.Take().find("Entry 1 in array passed to points property is not a point"), std::string::npos);
    // One bad entry refuses the whole array: the valid point before it is not taken over either.
    EXPECT_EQ(a->points.size(), 2u);
    Set(a, "points", Test_Array({Object(kept)}), 0);
    EXPECT_NE(errors.Take().find("Can't currently set an individual element of the points property"), std::string::npos);
    Set(a, "points", Value::Real(3));  // not an array: ignored
    EXPECT_EQ(errors.Take(), "");
    Set(a, "points", Test_Array({Object(kept)}));
    ASSERT_EQ(a->points.size(), 1u);
    EXPECT_EQ(a->points[0], kept);
    // The evaluation above sampled two points; the one kept point at (0, 0) must now answer alone.
    EXPECT_EQ(a->Evaluate(0.9f), 0);

    Set(curve, "channels", Test_Array({Object(kept)}));
    EXPECT_NE(errors.Take().find("Entry 0 in array passed to channels property is not an animation curve channel"), std::string::npos);
    // A curve point is an object of the wrong class here, so the write is refused and the old
    // channel stays.
    EXPECT_EQ(curve->channels[0], a);
}

TEST_F(AnimCurve, TheTable)
{
    // Emptied first so that indices start at 0 and the growth of the capacity can be checked from
    // nothing.
    Sequence_Shutdown();
    ASSERT_EQ(g_Sequences.curves.Capacity(), 0);
    CAnimCurve* a = AnimCurve_Create();
    CAnimCurve* b = AnimCurve_Create();
    CAnimCurve* c = AnimCurve_Create();
    EXPECT_EQ((std::vector<int32_t>{a->index, b->index, c->index}), (std::vector<int32_t>{0, 1, 2}));
    // Three curves, four slots: the capacity runs ahead of the count.
    EXPECT_EQ(g_Sequences.curves.Capacity(), 4);
    EXPECT_TRUE(GC_IsRoot(b));
    b->name = "curve", c->name = "curve";
    // Two curves share the name, and the lower index is returned; the next check shows that case
    // matters.
    EXPECT_EQ(AnimCurve_FindByName("curve"), 1);
    EXPECT_EQ(AnimCurve_FindByName("Curve"), -1);
    EXPECT_STREQ(AnimCurve_GetName(2), "curve");
    EXPECT_EQ(AnimCurve_GetName(0), nullptr);
    // Index 4 is the first one past the capacity, -1 the first one below it.
    EXPECT_EQ(AnimCurve_Get(4), nullptr);
    EXPECT_EQ(AnimCurve_Get(-1), nullptr);

    AnimCurve_Destroy(b);
    AnimCurve_Destroy(b);  // already out: left alone
    EXPECT_EQ(g_Sequences.curves.count, 2);
    EXPECT_FALSE(AnimCurve_Exists(1));
    EXPECT_FALSE(AnimCurve_Contains(b));
    EXPECT_FALSE(GC_IsRoot(b));
    // With slot 1 empty the search passes over it and reaches the second curve of that name.
    EXPECT_EQ(AnimCurve_FindByName("curve"), 2);
    EXPECT_EQ(AnimCurve_Create()->index, 1);  // the freed slot comes first
    // A curve made with new alone does not enter the table; AnimCurve_Create is what puts it
    // there.
    auto* loose = new CAnimCurve();
    EXPECT_FALSE(AnimCurve_Contains(loose));
    Sequence_Shutdown();
    EXPECT_FALSE(GC_IsRoot(a));
}

// Reads the "ACRV" chunk of a writer-made file into the table.
std::string LoadCurves(const std::vector<std::optional<gamedata::AnimCurveRecord>>& curves, std::vector<uint8_t>& bytes)
{
    gamedata::Writer w;
    gamedata::WriteAcrv(w, curves);
    bytes = w.Bytes();
    GameFileImage image(bytes.data(), bytes.size());
    GameFileChunk chunk;
    // Leaves chunk at ACRV when the tag is found.
    for (GameFileChunkWalk walk(image); walk.Next(chunk);)
        if (chunk.tag == GameFile_Tag("ACRV")) break;
    Sequence_Shutdown();
    // The loader's result and the image's failure state must agree, whichever way the load went.
    EXPECT_EQ(AnimCurve_LoadChunk(GameFileCursor(image, chunk)), !image.Failed());
    return image.Error();
}

TEST_F(AnimCurve, TheChunkReadsBack)
{
    gamedata::AnimCurveRecord wave;
    wave.name = "ac_wave";
    wave.channels = {{"x", ANIMCURVE_BEZIER, 8, {{0, 1, 0.5f, 0.25f, -0.5f, 2}, {1, 3}}}, {"", ANIMCURVE_LINEAR, 16, {}}};
    std::vector<uint8_t> bytes;
    // The missing middle record keeps its place: two curves are counted, yet the last one stands
    // at index 2 and index 1 is empty.
    ASSERT_EQ(LoadCurves({wave, std::nullopt, gamedata::AnimCurveRecord{}}, bytes), "");
    EXPECT_EQ(g_Sequences.curves.count, 2);
    CAnimCurve* c = AnimCurve_Get(0);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->fromGameData);
    EXPECT_EQ(AnimCurve_FindByName("ac_wave"), 0);
    EXPECT_EQ(AnimCurve_Get(1), nullptr);
    EXPECT_EQ(AnimCurve_Get(2)->index, 2);
    ASSERT_EQ(c->channels.size(), 2u);
    const CAnimCurveChannel* x = c->channels[0];
    EXPECT_EQ(*x->name, "x");
    // An empty name in the record reads back as no name, not as an empty string.
    EXPECT_FALSE(c->channels[1]->name.has_value());
    EXPECT_EQ(x->type, ANIMCURVE_BEZIER);
    EXPECT_EQ(x->iterations, 8);
    ASSERT_EQ(x->points.size(), 2u);
    const CCurvePoint* p = x->points[0];
    EXPECT_EQ((std::vector<float>{p->posx, p->value, p->inHandleX, p->inHandleY, p->outHandleX, p->outHandleY}),
              (std::vector<float>{0, 1, 0.5f, 0.25f, -0.5f, 2}));
    EXPECT_EQ(c->channels[0]->Evaluate(1), 3);

    // Every record that runs past the file is a bad data file.
    wave.channels[0].points.resize(1);
    gamedata::Writer w;
    gamedata::WriteAcrv(w, {wave});
    bytes = w.Bytes();
    const uint32_t acrv = w.ChunkOffset("ACRV");
    // Cuts the file every 4 bytes from the start of the chunk's data, so the end falls in turn
    // inside the different fields.
    for (uint32_t cut = acrv + 8; cut < bytes.size(); cut += 4) {
        std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + cut);
        GameFileImage image(shorter.data(), shorter.size());
        // The cursor ends where the cut file ends, not where the chunk's own length would put it.
        GameFileCursor chunk(image, "ACRV", acrv + 8, shorter.size());
        Sequence_Shutdown();
        AnimCurve_LoadChunk(chunk);
        // Cuts 0, 4 and 8 bytes into the data must fail. Later cuts are not required to, but a
        // failure has to carry the message checked below.
        if (cut < acrv + 8 + 12) {
            EXPECT_TRUE(image.Failed()) << cut;
        }
        if (image.Failed()) {
            // rfind from position 0 matches at the start alone, so this is a prefix test; the
            // offset's digits are left open.
            EXPECT_EQ(image.Error().rfind("Bad data file: chunk ACRV offset 0x", 0), 0u) << image.Error();
        }
    }
    Sequence_Shutdown();
}

}  // namespace anim_curve_test
