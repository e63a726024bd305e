// Shapes and the draw state: what the null device is asked to draw (vertex counts, kinds, merged
// lines, the far-edge rule of rectangles), the circle precision and alpha rules, the user-built
// primitive, and the pixels of an outline rectangle on the offscreen GPU.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/draw_shapes.h"
#include "gfx/draw_state.h"
#include "gfx/gpu_device.h"
#include "gfx/render_state.h"
#include "gfx/vertex_builder.h"
#include "support/display_fixture.h"

namespace draw_shapes_test {

class DrawShapes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.Ok());
        display.BeginFrame();
        // A staging array with room for every merge below.
        std::memset(VertexBuilder_AllocVerts(PR_POINTLIST, nullptr, VERTEX_FORMAT_FULL, 1024), 0, 1024 * VERTEX_FORMAT_FULL);
        VertexBuilder_Flush();
        record = display.Record();
        base = record->draws.size();
    }
    void TearDown() override
    {
        GR_DrawState_Reset();
        GR_DrawShapes_Reset();
    }
    // The draws made since the last call.
    std::vector<GpuDrawRecord> Take()
    {
        VertexBuilder_Flush();
        std::vector<GpuDrawRecord> out(record->draws.begin() + static_cast<std::ptrdiff_t>(base), record->draws.end());
        base = record->draws.size();
        return out;
    }
    // Position of vertex i of a draw (16-byte vertices put it first, 24-byte ones at byte 12).
    static std::pair<float, float> At(const GpuDrawRecord& d, uint32_t i)
    {
        float xy[2];
        std::memcpy(xy, d.vertices.data() + i * d.stride + (d.stride == VERTEX_FORMAT_TEXTURED ? 12 : 0), sizeof xy);
        return {xy[0], xy[1]};
    }

    DisplayFixture display{GRDeviceBackend::kNull};
    std::shared_ptr<const GpuCallRecord> record;
    size_t base = 0;
};

TEST_F(DrawShapes, VertexCountsAndKindsOfEveryShape)
{
    GR_Draw_SetCirclePrecision(24);
    struct Case {
        const char* name;
        void (*draw)();
        std::vector<std::pair<GpuTopology, uint32_t>> draws;
    };
    const Case cases[] = {
        {"filled rectangle: a fan of five (three triangles)",
         [] { GR_Draw_Rectangle(0, 0, 10, 10, false); },
         {{GpuTopology::kTriangleList, 9}}},
        {"outline rectangle: a strip of five, then the four corners",
         [] { GR_Draw_Rectangle(0, 0, 10, 10, true); },
         {{GpuTopology::kLineStrip, 5}, {GpuTopology::kPointList, 4}}},
        {"two lines merge into one draw", [] { GR_Draw_Line(0, 0, 5, 5), GR_Draw_Line(1, 1, 2, 2); }, {{GpuTopology::kLineList, 4}}},
        {"filled circle: a triangle list of 3n", [] { GR_Draw_Circle(10, 10, 5, false); }, {{GpuTopology::kTriangleList, 72}}},
        {"outline circle: a strip of n + 1", [] { GR_Draw_Circle(10, 10, 5, true); }, {{GpuTopology::kLineStrip, 25}}},
        {"filled circles merge",
         [] { GR_Draw_Circle(10, 10, 5, false), GR_Draw_Circle(20, 10, 5, false); },
         {{GpuTopology::kTriangleList, 144}}},
        {"rounded rectangle: a fan of n + 6",
         [] { GR_Draw_RoundRect(0, 0, 30, 20, 10, 10, false); },
         {{GpuTopology::kTriangleList, 3 * (24 + 6 - 2)}}},
        {"rounded outline: a strip of n + 6", [] { GR_Draw_RoundRect(0, 0, 30, 20, 10, 10, true); }, {{GpuTopology::kLineStrip, 30}}},
        {"thick line: a fan of four", [] { GR_Draw_LineWidth(0, 0, 10, 0, 4); }, {{GpuTopology::kTriangleList, 6}}},
        {"zero-length thick line and arrow draw nothing", [] { GR_Draw_LineWidth(3, 3, 3, 3, 4), GR_Draw_Arrow(3, 3, 3, 3, 4); }, {}},
        {"arrow: the shaft, then the head",
         [] { GR_Draw_Arrow(0, 0, 10, 0, 4); },
         {{GpuTopology::kLineList, 2}, {GpuTopology::kTriangleList, 3}}},
        {"triangle outline: a strip of four", [] { GR_Draw_Triangle(0, 0, 5, 0, 0, 5, true); }, {{GpuTopology::kLineStrip, 4}}},
    };
    for (const Case& c : cases) {
        c.draw();
        const std::vector<GpuDrawRecord> draws = Take();
        ASSERT_EQ(draws.size(), c.draws.size()) << c.name;
        for (size_t i = 0; i < draws.size(); ++i) {
            EXPECT_EQ(draws[i].topology, c.draws[i].first) << c.name << " draw " << i;
            EXPECT_EQ(draws[i].vertexCount, c.draws[i].second) << c.name << " draw " << i;
        }
    }
}

TEST_F(DrawShapes, RectanglesMoveTheirFarEdgesOutSoTheyCoverTheirLastPixel)
{
    struct Case {
        float x1, x2;
        float left, right;
    } cases[] = {
        {0, 10, 0, 11.01f},   // 11 is whole: 0.01 further
        {10, 0, 1, 10.01f},   // swapped after the move
        {0, 9.5f, 0, 10.5f},  // not whole: no extra
    };
    for (const Case& c : cases) {
        GR_Draw_Rectangle(c.x1, 0, c.x2, 10, true);
        const std::vector<GpuDrawRecord> draws = Take();
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_FLOAT_EQ(At(draws[0], 0).first, c.left) << c.x1 << ".." << c.x2;
        EXPECT_FLOAT_EQ(At(draws[0], 1).first, c.right) << c.x1 << ".." << c.x2;
        EXPECT_FLOAT_EQ(At(draws[0], 2).second, 11.01f);
    }
    // Lines and points move by one pixel; the ends of the line keep their order.
    GR_Draw_Line(2, 3, 4, 5);
    const std::vector<GpuDrawRecord> line = Take();
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(At(line[0], 0), std::make_pair(3.0f, 4.0f));
    EXPECT_EQ(At(line[0], 1), std::make_pair(5.0f, 6.0f));
}

TEST_F(DrawShapes, CirclePrecisionAndAlphaFollowTheirRules)
{
    const std::pair<int32_t, int32_t> precisions[] = {{30, 28}, {2, 4}, {100, 64}, {24, 24}, {-5, 4}, {7, 4}};
    for (auto [asked, stored] : precisions) {
        GR_Draw_SetCirclePrecision(asked);
        EXPECT_EQ(GR_Draw_GetCirclePrecision(), stored) << asked;
    }
    GR_Draw_SetCirclePrecision(8);
    EXPECT_FLOAT_EQ(GR_Draw_CircleCos()[2], std::cos(3.1415927f / 2));
    EXPECT_FLOAT_EQ(GR_Draw_CircleSin()[8], std::sin(2 * 3.1415927f));
    GR_Draw_SetAlpha(0.5f);
    EXPECT_EQ(GR_Draw_GetAlphaByte(), 127u);
    EXPECT_FLOAT_EQ(GR_Draw_GetAlpha(), 127.0f / 255.0f);
    GR_Draw_SetColour(0x123456);
    EXPECT_EQ(GR_Draw_GetColourWord(), 0x7F123456u);
    EXPECT_EQ(GR_Draw_GetColour(), 0x123456u);
    GR_Draw_SetAlpha(7);
    EXPECT_EQ(GR_Draw_GetColourWord(), 0xFF123456u) << "alpha is clamped to 1";
    GR_Draw_SetAlpha(-1);
    EXPECT_EQ(GR_Draw_GetAlphaByte(), 0u);
}

TEST_F(DrawShapes, TheUserBuiltPrimitiveDrawsWhatItsKindMakesAndStays)
{
    GR_Draw_PrimitiveBegin(4, -1);  // triangle list
    for (int i = 0; i < 7; ++i) GR_Draw_Vertex(static_cast<float>(i), 0);
    GR_Draw_PrimitiveEnd();
    GR_Draw_PrimitiveEnd();  // again: drawn again
    std::vector<GpuDrawRecord> draws = Take();
    ASSERT_EQ(draws.size(), 1u) << "two ends of one triangle list merge";
    EXPECT_EQ(draws[0].vertexCount, 14u) << "the seventh vertex is sent too";
    EXPECT_EQ(At(draws[0], 6).first, 6.0f) << "no shape offset";
    GR_Draw_PrimitiveBegin(4, -1);
    GR_Draw_Vertex(0, 0), GR_Draw_Vertex(1, 1);
    GR_Draw_PrimitiveEnd();
    EXPECT_TRUE(Take().empty()) << "two vertices make no triangle";
    GR_Draw_PrimitiveBegin(3, -1);
    for (int i = 0; i < 1200; ++i) GR_Draw_Vertex(0, 0);
    EXPECT_EQ(GR_Draw_PrimitiveVertexCount(), 1001);
    GR_Draw_PrimitiveEnd();
    draws = Take();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertexCount, 1001u);
}

// Pixels: an outline rectangle covers its corners and leaves its inside.
TEST(DrawShapesPixels, AnOutlineRectangleCoversItsFourCornersAndNotItsInside)
{
    DisplayFixture display{GRDeviceBackend::kOffscreen, 16, 16};
    if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
    display.BeginFrame();
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_Rectangle(2, 3, 9, 12, true);
    GR_Draw_SetColour(0x0000FF);
    GR_Draw_Rectangle(12, 0, 15, 1, false);
    VertexBuilder_Flush();
    const std::vector<uint32_t> px = display.FramePixels();
    ASSERT_EQ(px.size(), 256u);
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y * 16 + x)]; };
    // The far edges (x2 + 1.01, y2 + 1.01) land in the column and row past the box, and the corner
    // points close the frame there; the near edges lie on pixel boundaries, where the rasterizer
    // takes the pixel before.
    for (auto [x, y] : {std::pair{10, 13}, {10, 2}, {1, 13}, {10, 7}, {5, 13}}) EXPECT_EQ(at(x, y), 0xFFFFFFFFu) << x << ", " << y;
    EXPECT_EQ(at(5, 7), 0xFF000000u) << "inside";
    EXPECT_EQ(at(11, 14), 0xFF000000u) << "past the frame";
    EXPECT_EQ(at(12, 0), 0xFF0000FFu);
    EXPECT_EQ(at(15, 1), 0xFF0000FFu) << "a filled box covers its last pixel";
    GR_DrawState_Reset();
}

}  // namespace draw_shapes_test
