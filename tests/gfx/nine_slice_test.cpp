// Nine-slice settings objects (members, conversions and messages) and nine-slice drawing read back
// from the offscreen GPU: stretched, repeated, mirrored, single and hidden regions, mirrored sizes,
// narrow sizes and the cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gc.h"
#include "gfx/draw_state.h"
#include "gfx/nine_slice.h"
#include "gfx/sprite.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/display_fixture.h"
#include "support/error_capture.h"

namespace nine_slice_test {

// Reads a member through the object's prototype accessor as a script would.
RValue Get(CNineSliceData* n, const char* name, int index = ARRAY_INDEX_WHOLE)
{
    RValue out;
    RValue_InitUnset(&out);
    out.kind = KIND_UNDEFINED;
    RValue* cell = n->prototype->FindMemberByName(name);
    EXPECT_NE(cell, nullptr);
    Property_GetGetter(cell->obj)(n, &out, index);
    return out;
}
// The text form of a result, which the caller hands over.
std::string Text(RValue r)
{
    Value w;
    RValue_Destroy(&w.v);
    w.v = r;
    return Test_Text(w);
}
int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
void Set(CNineSliceData* n, const char* name, const RValue& v, int index = ARRAY_INDEX_WHOLE)
{
    RValue* cell = n->prototype->FindMemberByName(name);
    ASSERT_NE(cell, nullptr);
    Property_GetSetter(cell->obj)(n, &v, index);
}

TEST(NineSliceObject, MembersConvertAndCheckAsScriptsSeeThem)
{
    auto* n = new CNineSliceData();
    EXPECT_EQ(n->objectKind, OBJKIND_NINESLICE);
    EXPECT_EQ(Get(n, "left").real, 0);
    EXPECT_EQ(Get(n, "enabled").real, 0);
    EXPECT_EQ(Text(Get(n, "tilemode")), "[ 0,0,0,0,0 ]");
    n->changed = false;
    Set(n, "right", Value::Real(7.9).v);
    EXPECT_EQ(n->right, 7);
    EXPECT_TRUE(n->changed);
    n->changed = false;
    Set(n, "enabled", Value::Real(0.4).v);
    EXPECT_FALSE(n->enabled);
    Set(n, "enabled", Value::Real(0.6).v);
    EXPECT_TRUE(n->enabled);
    EXPECT_FALSE(n->changed);  // enabling does not touch the geometry
    {
        ConsoleCapture debug(OutputConsole);
        Set(n, "tilemode", Test_Reals({0, 1, 7, -1, 2}).v);
        EXPECT_EQ(Text(Get(n, "tilemode")), "[ 0,1,0,0,2 ]");
        EXPECT_EQ(Count(debug.text(), "Invalid mode ("), 2);
    }
    Set(n, "tilemode", Value::Real(9).v, 3);
    EXPECT_EQ(n->tileModes[3], 9);
    ErrorScope errors(false);
    Set(n, "tilemode", Test_Reals({1, 1, 1}).v);
    std::string shown = errors.Take();
    EXPECT_EQ(n->tileModes[0], 0);  // kept
    EXPECT_NE(shown.find("Array passed to tilemode property is too small - should have 5 elements"), std::string::npos);
    Get(n, "tilemode", 5);
    shown = errors.Take();
    EXPECT_NE(shown.find("trying to access index 5 from an array with 5 elements"), std::string::npos);
    Get(n, "left", 0);
    shown = errors.Take();
    EXPECT_NE(shown.find("trying to index a property which is not an array"), std::string::npos);
    GC_AddRoot(n);  // the collector frees it once it is no root
    GC_RemoveRoot(n);
    GC_FullCollect();  // the arrays the test made
}

constexpr uint32_t R = 0xFF0000FF, G = 0xFF00FF00, Y = 0xFF00FFFF, B = 0xFFFF0000, K = 0xFF000000;

class NineSliceDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
        display.BeginFrame();
        GR_Clear(K, 1.0f, 0, 7);
        // A 6 x 2 frame: columns R R G Y B B; borders of 2 left and right.
        const uint32_t row[6] = {R, R, G, Y, B, B};
        std::vector<uint32_t> px;
        for (int y = 0; y < 2; ++y) px.insert(px.end(), row, row + 6);
        sprite.SetFromPixels(reinterpret_cast<const uint8_t*>(px.data()), 6, 2, 1, false, false, false, 0, 0, true);
        slice = new CNineSliceData();
        slice->left = slice->right = 2;
        slice->enabled = true;
        sprite.SetNineSlice(slice);
    }
    void TearDown() override
    {
        sprite.Clear();
        GR_DrawState_Reset();
    }
    // Columns 0..15 of row 1 after drawing, as letters.
    std::string Row(int y = 1)
    {
        VertexBuilder_Flush();
        std::string s;
        for (int x = 0; x < 16; ++x) {
            const uint32_t p = display.FramePixel(x, y);
            s += p == R ? 'R' : p == G ? 'G' : p == Y ? 'Y' : p == B ? 'B' : p == K ? '.' : '?';
        }
        return s;
    }
    static void Clear()
    {
        VertexBuilder_Flush();  // draws still in the batch belong before the clear
        GR_Clear(K, 1.0f, 0, 7);
    }
    void Modes(int32_t centre) { slice->tileModes[4] = centre, slice->changed = true; }

    DisplayFixture display{GRDeviceBackend::kOffscreen, 16, 4};
    CSprite sprite;
    CNineSliceData* slice = nullptr;
};

TEST_F(NineSliceDraw, CentreModesAcrossTwiceTheWidth)
{
    struct Case {
        int32_t mode;
        const char* row;
    };
    const Case cases[] = {
        {0, "RRGGGGYYYYBB...."},  // stretched
        {1, "RRGYGYGYGYBB...."},  // repeated
        {2, "RRGYYGGYYGBB...."},  // mirrored: every second tile flipped
        {3, "RRGY......BB...."},  // one tile
        {4, "RR........BB...."},  // not drawn
        {9, "RRGY......BB...."},  // any other value draws like one tile
    };
    for (const Case& c : cases) {
        Clear();
        Modes(c.mode);
        sprite.Draw(0, 0, 0, 2, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(Row(), c.row) << "mode " << c.mode;
    }
}

TEST_F(NineSliceDraw, NarrowAndMirroredSizes)
{
    sprite.DrawStretched(0, 0, 0, 1, 2, 0xFFFFFF, 1);  // narrower than the left border: cropped, not squeezed
    EXPECT_EQ(Row(), "R...............");
    Clear();
    sprite.DrawStretched(0, 0, 0, 3, 2, 0xFFFFFF, 1);  // the right column shows its first W - left pixels
    EXPECT_EQ(Row(), "RRB.............");
    slice->left = 1;  // between left and left + right: the right column shows its first pixel
    slice->changed = true;
    Clear();
    sprite.DrawStretched(0, 0, 0, 2, 2, 0xFFFFFF, 1);
    EXPECT_EQ(Row(), "RB..............");
    slice->left = 2;
    // A negative width mirrors the grid around the drawing position.
    Clear();
    sprite.Draw(0, 12, 0, -2, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Row(), "BBYYYYGGGGRR....");
    // Repeated and mirrored tiles across 2.5 tiles: the last one cut to its first half.
    Modes(1);
    Clear();
    sprite.DrawStretched(0, 0, 0, 9, 2, 0xFFFFFF, 1);
    EXPECT_EQ(Row(), "RRGYGYGBB.......");
}

TEST_F(NineSliceDraw, TheCacheIsKeptUntilSizeOrSettingsChange)
{
    Modes(1);
    sprite.Draw(0, 0, 0, 2, 1, 0, 0xFFFFFF, 1);
    const int32_t built = slice->CachedVertexCount();
    EXPECT_EQ(built, 6 * 6);  // two corners and four centre tiles
    EXPECT_FALSE(slice->changed);
    slice->cache.positions[0] += 0;  // the same key replays the cache
    sprite.Draw(0, 4, 0, 2, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(slice->CachedVertexCount(), built);
    sprite.Draw(0, 0, 0, 3, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(slice->cache.width, 18);
    Modes(2);
    EXPECT_TRUE(slice->changed);
    Clear();
    sprite.Draw(0, 0, 0, 2, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Row(), "RRGYYGGYYGBB....");
}

}  // namespace nine_slice_test
