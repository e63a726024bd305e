// Vector sprites: the reader (versions, gradient ramps, masks from runs, malformed blocks) and
// drawing from the data file with fills and the anti-aliasing fringe, read back from the GPU.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/game_file_cursor.h"
#include "gamedata/sprt.h"
#include "gamedata/vector.h"
#include "gamedata/writer.h"
#include "gfx/draw_state.h"
#include "gfx/sprite.h"
#include "gfx/sprite_chunk.h"
#include "gfx/texture_table.h"
#include "gfx/vector_sprite.h"
#include "gfx/vertex_builder.h"
#include "support/display_fixture.h"

namespace {

using namespace gamedata;

// A 16 x 16 pixel square (twips 0..320 scaled into 2..14 by the placement) in red.
VectorSprite RedSquare(int32_t version = 6)
{
    VectorSprite v;
    v.version = version;
    VecItem item;
    VecGroup g;
    g.fills = {VecFill{1, 0xFF0000FF}};
    g.subshapes = {VecSquare(40, 40, 280, 280, 0)};
    item.groups = {g};
    v.items = {item};
    v.bounds = {0, 320, 0, 320};
    VecFrame f;
    f.bounds = v.bounds;
    f.placements = {VecPlacement{}};
    v.frames = {f};
    return v;
}

TEST(VectorData, ReaderVersionsRampsAndMasks)
{
    VectorSprite v = RedSquare(4);  // version 4: no fringe counts
    VecFill grad{2, 0, 0};
    grad.stops = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
    v.items[0].groups[0].fills.push_back(grad);
    v.maskWidth = 10, v.maskHeight = 2;
    std::vector<uint8_t> bits(20, 0);
    for (int x = 3; x < 9; ++x) bits[static_cast<size_t>(x)] = 1;  // six set pixels: one run byte 0x85
    bits[12] = 1;
    v.masks = {bits};
    const std::vector<uint8_t> block = VectorBlock(v);
    VectorData d;
    std::string why;
    ASSERT_TRUE(VectorData_Read(block.data(), block.size(), &d, &why)) << why;
    EXPECT_EQ(d.version, 4);
    ASSERT_EQ(d.items.size(), 1u);
    const VectorSubshape& s = d.items[0].groups[0].subshapes[0];
    EXPECT_TRUE(s.aaEdges.empty());
    EXPECT_EQ(s.triangles.size(), 6u);
    EXPECT_EQ(d.xmax, 16.0f);  // twips to pixels
    const VectorFillStyle& g = d.items[0].groups[0].fills[1];
    EXPECT_GE(g.texture, 0);  // a ramp was made
    EXPECT_EQ(VectorGradient_Lookup(g, 0), 0xFF000000u);
    EXPECT_EQ(VectorGradient_Lookup(g, 300), 0xFFFFFFFFu);  // clamped to 255
    ASSERT_EQ(d.masks.size(), 1u);
    EXPECT_EQ(d.masks[0][0], 0x1F);  // pixels 3..7 of row 0
    EXPECT_EQ(d.masks[0][1], 0x80);  // pixel 8
    EXPECT_EQ(d.masks[0][2], 0x20);  // pixel 2 of row 1 (runs carry over the row end)
    // Equal stop ratios give the earlier colour.
    VectorFillStyle same;
    same.stops = {{10, 0xFF0000FF}, {10, 0xFF00FF00}};
    EXPECT_EQ(VectorGradient_Lookup(same, 10), 0xFF0000FFu);
    // Every prefix of the block is refused cleanly.
    for (size_t n = 0; n < block.size(); n += 4) {
        VectorData cut;
        EXPECT_FALSE(VectorData_Read(block.data(), n, &cut, nullptr)) << n;
    }
    GR_Texture_ClearTable();
}

TEST(VectorData, SpritesFromTheDataFileDrawWithFillsAndFringe)
{
    DisplayFixture display{GRDeviceBackend::kOffscreen, 32, 32};
    if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
    SpriteRecord r;
    r.name = "vec";
    r.kind = 1;
    r.vectorBlock = VectorBlock(RedSquare());
    Writer w;
    WriteSprites(w, {r});
    std::vector<uint8_t> bytes = w.Bytes();
    GameFileImage image(bytes.data(), bytes.size());
    GameFileChunk c;
    GameFileChunkWalk walk(image);
    ASSERT_TRUE(walk.Next(c));
    ASSERT_TRUE(Sprite_LoadChunk(GameFileCursor(image, c), true));
    const CSprite* s = Sprite_Get(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, SPRITE_KIND_VECTOR);
    EXPECT_EQ(s->frames, 1);
    display.BeginFrame();
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);  // the square covers pixels 2..13
    VertexBuilder_Flush();
    // The fill is the colour times the draw colour, (255 x 255) >> 8 = 254 in every channel, alpha
    // included, blended over black.
    const uint32_t inside = display.FramePixel(8, 8);
    EXPECT_EQ(inside & 0xFFFFFF, 0x0000FDu) << std::hex << inside;
    EXPECT_EQ(display.FramePixel(1, 8) & 0xFFFFFF, 0u) << "no fringe without anti-aliasing";
    // With anti-aliasing the fringe reaches about one pixel out, fading to nothing.
    GR_Draw_EnableVectorAA(true);
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    VertexBuilder_Flush();
    const uint32_t edge = display.FramePixel(1, 8);
    const uint32_t red = edge & 0xFF;
    EXPECT_GT(red, 0u) << std::hex << edge;
    EXPECT_LT(red, 255u) << std::hex << edge;
    EXPECT_EQ(display.FramePixel(8, 8) & 0xFFFFFF, 0x0000FDu);
    EXPECT_EQ(display.FramePixel(20, 8) & 0xFFFFFF, 0u);
    // Scaled by 2 and tinted by the draw colour (green keeps nothing of a red fill).
    GR_Draw_EnableVectorAA(false);
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    s->Draw(0, 0, 0, 2, 2, 0, 0x00FF00, 1);
    VertexBuilder_Flush();
    EXPECT_EQ(display.FramePixel(20, 20) & 0xFFFFFF, 0u);
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    s->Draw(0, 0, 0, 2, 2, 0, 0xFFFFFF, 1);
    VertexBuilder_Flush();
    EXPECT_EQ(display.FramePixel(20, 20) & 0xFFFFFF, 0x0000FDu);  // the square now covers 4..27
    EXPECT_EQ(display.FramePixel(29, 20) & 0xFFFFFF, 0u);
    Sprite_ClearTable();
    GR_DrawState_Reset();
}

}  // namespace
