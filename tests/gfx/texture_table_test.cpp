// The texture table's rows and drawing family on the null device: the quads each member emits
// (corners, texture coordinates, colours), clipping parts to page entries, rotation thresholds,
// tiling, and what freeing a row keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/draw_state.h"
#include "gfx/gpu_device.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "support/display_fixture.h"

namespace texture_table_test {

// Draws through the texture table on the null device, whose call record keeps the vertices of each
// draw, and checks corners, texture coordinates and colours without any pixels. SetUp makes one
// opaque white 64 x 32 texture, id. A test draws and then calls Drawn, which flushes the batch and
// returns only what was recorded since its last call, so draws not yet collected would mix into
// the next result. A quad arrives as two triangles, six vertices.
class TextureTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.Ok());
        record = display.Record();
        std::vector<uint8_t> pixels(64 * 32 * 4, 0xFF);
        id = GR_Texture_Create(64, 32, pixels.data(), static_cast<uint32_t>(pixels.size()));
        ASSERT_GE(id, 0);
    }

    // The vertices of the draws since the last call.
    std::vector<VertexTextured> Drawn()
    {
        // Quads wait in the vertex builder until a flush, so without this the record would not
        // hold them yet.
        VertexBuilder_Flush();
        std::vector<VertexTextured> out;
        for (size_t i = seen; i < record->draws.size(); ++i) {
            const GpuDrawRecord& d = record->draws[i];
            // Draws with another vertex layout are left out, but seen still moves past them below.
            if (d.stride != sizeof(VertexTextured)) continue;
            const size_t n = d.vertices.size() / sizeof(VertexTextured);
            const size_t at = out.size();
            out.resize(at + n);
            std::memcpy(&out[at], d.vertices.data(), n * sizeof(VertexTextured));
        }
        seen = record->draws.size();
        return out;
    }

    DisplayFixture display{GRDeviceBackend::kNull, 256, 256};  // the quads drawn lie in the view
    std::shared_ptr<const GpuCallRecord> record;
    size_t seen = 0;
    int32_t id = -1;
};

TEST_F(TextureTableTest, WholeTexturesAndPartsBecomeQuadsAboutTheirPivot)
{
    // The pivot (32, 16) lands on (100, 50) and the scale is 2 x 1: left 100 - 64 = 36, right 36 +
    // 128 = 164, top 50 - 16 = 34, bottom 34 + 32 = 66.
    ASSERT_TRUE(GR_Texture_Draw(id, 32, 16, 100, 50, 2, 1, 0, 0x00FF00, 0.5f));
    std::vector<VertexTextured> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 36) << "top-left: 100 - 32 x 2";
    EXPECT_FLOAT_EQ(v[0].y, 34);
    EXPECT_FLOAT_EQ(v[2].x, 164) << "bottom-right";
    EXPECT_FLOAT_EQ(v[2].y, 66);
    EXPECT_FLOAT_EQ(v[2].u, 1);
    EXPECT_EQ(v[0].colour, 0x7F00FF00u) << "alpha 0.5 truncated to 127";

    // Rotation below 0.001 is ignored by the plain members, not by the general ones.
    ASSERT_TRUE(GR_Texture_Draw(id, 0, 0, 0, 0, 1, 1, 0.0009f, 0xFFFFFF, 1));
    v = Drawn();
    EXPECT_FLOAT_EQ(v[1].y, 0);
    // At 0.0009 radians the top-right corner, 64 pixels from the pivot, moves by about 0.06 of a
    // pixel: small, but not the exact 0 the plain member gives.
    ASSERT_TRUE(GR_Texture_DrawGeneral(id, 0, 0, 64, 32, 0, 0, 1, 1, 0.0009f, 0xFF, 0xFF00, 0xFF0000, 0xFFFFFF, 1));
    v = Drawn();
    EXPECT_NE(v[1].y, 0.0f) << "top-right moves with the rotation";
    EXPECT_EQ(v[1].colour, 0xFF00FF00u) << "each corner its own colour";

    // The part starts at (16, 8) and is 8 x 4, so its left u is 16 / 64 = 0.25 and its bottom v is
    // (8 + 4) / 32 = 0.375.
    ASSERT_TRUE(GR_Texture_DrawPart(id, 16, 8, 8, 4, 10, 10, 1, 1, 0, 0xFFFFFF, 1));
    v = Drawn();
    EXPECT_FLOAT_EQ(v[0].u, 0.25f);
    EXPECT_FLOAT_EQ(v[2].v, 0.375f);
    EXPECT_FALSE(GR_Texture_Draw(99, 0, 0, 0, 0, 1, 1, 0, 0, 1)) << "no such texture";
}

TEST_F(TextureTableTest, PageEntriesDrawTheirRectangleWithOffsetsAndClipParts)
{
    // A 16 x 16 image trimmed to 10 x 12 stored at (8, 4) of the page, 16 pixels in from its left.
    TexturePageEntry e{8, 4, 10, 12, 16, 2, 0, 12, 32, 16, static_cast<int16_t>(id)};
    ASSERT_TRUE(GR_TexturePageEntry_Draw(&e, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(e.cropWidth, 1) << "a crop width of 0 draws 1 wide and is kept as 1";
    std::vector<VertexTextured> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 16) << "moved by the x offset";
    EXPECT_FLOAT_EQ(v[1].x, 17);
    EXPECT_FLOAT_EQ(v[0].u, 8.0f / 64);
    // The texture range still spans the stored 10 pixels, 8 to 18, although the quad is drawn 1
    // wide.
    EXPECT_FLOAT_EQ(v[2].u, 18.0f / 64);

    // A part from left 10, inside the trimmed border: it starts at the entry's left edge, moved 6
    // pixels (times the scale) right and 6 narrower.
    e.cropWidth = 10;
    ASSERT_TRUE(GR_TexturePageEntry_DrawPart(&e, 10, 2, 10, 4, 100, 100, 2, 1, 0, 0xFFFFFF, 1));
    v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 112) << "100 + 6 x 2";
    EXPECT_FLOAT_EQ(v[1].x, 120) << "the width 10 - 6, scaled";
    EXPECT_FLOAT_EQ(v[0].u, 8.0f / 64) << "from the stored rectangle's left";
    EXPECT_FLOAT_EQ(v[2].x, 112) << "part order: top-left, top-right, bottom-left";
    // The stored image covers columns 16 to 26 of the entry, so a part from column 40 misses it
    // entirely.
    ASSERT_TRUE(GR_TexturePageEntry_DrawPart(&e, 40, 0, 5, 5, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_TRUE(Drawn().empty()) << "nothing left after clipping, yet a success";
}

TEST_F(TextureTableTest, QuadsPastTheViewAreCutToItOrDroppedUnlessTurnedOrShaded)
{
    // The view is the 256 x 256 frame; the texture is 64 x 32.
    const auto within = [](const std::vector<VertexTextured>& v) {
        // Points exactly on the view's edge count as inside, since a cut corner lands there.
        for (const VertexTextured& p : v)
            if (p.x < 0 || p.x > 256 || p.y < 0 || p.y > 256) return false;
        return true;
    };
    // Placed at (-16, 240), the 64 x 32 quad would span x from -16 to 48 and y from 240 to 272, so
    // 16 pixels go at the left and 16 at the bottom.
    ASSERT_TRUE(GR_Texture_Draw(id, 0, 0, -16, 240, 1, 1, 0, 0xFFFFFF, 1));
    std::vector<VertexTextured> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_TRUE(within(v)) << "cut at the left and bottom edges";
    EXPECT_NEAR(v[0].x, 0, 0.01);
    EXPECT_NEAR(v[0].u, 0.25, 1e-4) << "the left 16 of 64 texels are cut off";
    EXPECT_NEAR(v[2].y, 256, 0.01);
    EXPECT_NEAR(v[2].v, 0.5, 1e-4) << "the bottom 16 of 32 rows are cut off";
    EXPECT_FLOAT_EQ(v[2].u, 1) << "an uncut edge keeps its exact coordinate";

    // At scale 8 the quad is 512 x 256: the right side is cut in half, while the bottom falls
    // exactly on the view's edge and must not be cut.
    ASSERT_TRUE(GR_Texture_Draw(id, 0, 0, 0, 0, 8, 8, 0, 0xFFFFFF, 1));
    v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[2].x, 256, 0.01);
    EXPECT_NEAR(v[2].u, 0.5, 1e-4) << "256 of 512 pixels";
    EXPECT_FLOAT_EQ(v[0].x, 0) << "edges on the view's edges are left as they are";
    EXPECT_FLOAT_EQ(v[2].y, 256);
    EXPECT_FLOAT_EQ(v[2].v, 1);

    ASSERT_TRUE(GR_Texture_Draw(id, 0, 0, 300, 10, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_TRUE(Drawn().empty()) << "wholly outside: nothing to draw, yet a success";

    ASSERT_TRUE(GR_Texture_Draw(id, 0, 0, -16, 10, 1, 1, 0.5f, 0xFFFFFF, 1));
    EXPECT_FALSE(within(Drawn())) << "a turned quad is left to the device";
    // Cutting such a quad would move its corners, and their colours would have to be blended anew
    // to keep the same shading.
    ASSERT_TRUE(GR_Texture_DrawGeneral(id, 0, 0, 64, 32, -16, 10, 1, 1, 0, 0xFF, 0xFF00, 0xFF0000, 0xFFFFFF, 1));
    EXPECT_FALSE(within(Drawn())) << "so is one whose corners differ in colour";
}

TEST_F(TextureTableTest, TilesCoverTheAreaFromTheFirstWholeTileBeforeIt)
{
    std::vector<uint8_t> pixels(32 * 8 * 4, 0xFF);
    const int32_t narrow = GR_Texture_Create(32, 8, pixels.data(), static_cast<uint32_t>(pixels.size()));
    // Tiles are 32 wide and one must start at x = 40. Stepping back gives 8 and then -24, which
    // still reaches into the area from 0 to 100; stepping on gives 72, and 104 is past the end.
    // The first column stays at -24, so tiles are not cut to the view.
    ASSERT_TRUE(GR_Texture_DrawTiled(narrow, 0, 0, 40, 0, 1, 1, true, false, 0, 0, 100, 8, 0xFFFFFF, 1));
    const std::vector<VertexTextured> v = Drawn();
    ASSERT_EQ(v.size(), 24u) << "four tiles of two triangles";
    std::vector<float> columns;
    // Every sixth vertex is the first corner of a tile.
    for (size_t i = 0; i < v.size(); i += 6) columns.push_back(v[i].x);
    EXPECT_EQ(columns, (std::vector<float>{-24, 8, 40, 72}));
}

TEST_F(TextureTableTest, FreeingKeepsDataFileRowsAndNeverAFallbackItBorrowed)
{
    const int32_t page = GR_Texture_CreateFromGameData(nullptr, 0, true);
    GR_Texture_SetGameDataInfo(page, 0, 0, 0, 16, 16);
    GR_Texture_Free(page);
    TextureEntry* row = GR_Texture_Find(page);
    ASSERT_NE(row, nullptr) << "a data-file row keeps its index";
    EXPECT_EQ(row->texture, nullptr);

    // A row drawn with another's texture in its place gives it back untouched when freed.
    TextureEntry* own = GR_Texture_Find(id);
    row->texture = own->texture;
    // Both rows now point at one texture. The flag tells the free to drop only this row's pointer;
    // without it the texture would be released while row id still uses it.
    row->borrowed = true;
    GR_Texture_Free(page);
    ASSERT_NE(GR_Texture_Find(id), nullptr);
    EXPECT_NE(GR_Texture_Find(id)->texture, nullptr);
    EXPECT_EQ(GR_Texture_GetD3D(page), nullptr);

    GR_Texture_Free(id);
    EXPECT_EQ(GR_Texture_Find(id), nullptr) << "a run-time row is free for reuse";
    // Unlike surface ids, the index of a freed run-time row is handed out again at once.
    EXPECT_EQ(GR_Texture_AllocSlot(), id);
}

}  // namespace texture_table_test
