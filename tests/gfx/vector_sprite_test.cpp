// Vector sprites: the reader (versions, gradient ramps, masks from runs, malformed blocks) and
// drawing from the data file with fills and the anti-aliasing fringe, clip layers and tiling, read
// back from the GPU.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/game_file_cursor.h"
#include "gamedata/shdr.h"
#include "gamedata/sprt.h"
#include "gamedata/vector.h"
#include "gamedata/writer.h"
#include "gfx/draw_state.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/sprite.h"
#include "gfx/sprite_chunk.h"
#include "gfx/texture_table.h"
#include "gfx/vector_sprite.h"
#include "gfx/vertex_builder.h"
#include "support/display_fixture.h"
#include "support/shader_chunk.h"

namespace vector_sprite_test {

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
    // Stop ratios far outside 0..255 (any word of a damaged block) blend without overflowing.
    VectorFillStyle wide;
    wide.stops = {{-454761244, 0xFF000000}, {1887007801, 0xFFFFFFFF}};
    // t = (100 + 454761244) x 256 / 2341769045 = 49: each channel 255 x 49 / 256 = 48 (alpha
    // 48 + 206).
    EXPECT_EQ(VectorGradient_Lookup(wide, 100), 0xFE303030u);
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

// One shape item of one solid square (twips).
VecItem Square(float x0, float y0, float x1, float y1, uint32_t colour)
{
    VecItem item;
    VecGroup g;
    g.fills = {VecFill{1, colour}};
    g.subshapes = {VecSquare(x0, y0, x1, y1, 0)};
    item.groups = {g};
    return item;
}

// A 16 x 16 vector sprite of one frame with these items and placements, loaded as from a file.
std::unique_ptr<CSprite> Load(std::vector<VecItem> items, std::vector<VecPlacement> placements, int32_t ox = 0, int32_t oy = 0)
{
    VectorSprite v;
    v.items = std::move(items);
    v.bounds = {0, 320, 0, 320};
    VecFrame f;
    f.bounds = v.bounds;
    f.placements = std::move(placements);
    v.frames = {f};
    const std::vector<uint8_t> block = VectorBlock(v);
    auto s = std::make_unique<CSprite>();
    if (!s->LoadVectorData(block.data(), block.size(), ox, oy)) return nullptr;
    s->kind = SPRITE_KIND_VECTOR;
    return s;
}

uint32_t Rgb(DisplayFixture& d, int32_t x, int32_t y) { return d.FramePixel(x, y) & 0xFFFFFF; }

TEST(VectorData, ClipLayersMaskThePlacementsUpToTheirDepth)
{
    DisplayFixture display{GRDeviceBackend::kOffscreen, 32, 32};
    if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
    // Item 0 the clip shape (left half, red: it must never show), item 1 a white square over the
    // whole sprite, item 2 a blue square at the bottom right.
    const std::vector<VecItem> items = {Square(0, 0, 160, 320, 0xFF0000FF), Square(0, 0, 320, 320, 0xFFFFFFFF),
                                        Square(200, 200, 300, 300, 0xFFFF0000)};
    // The clip (clip depth 5) masks the placements of depths 3 and 4; before depth 6 it closes.
    const auto s = Load(items, {VecPlacement{0, 1, 5}, VecPlacement{1, 3}, VecPlacement{1, 4}, VecPlacement{2, 6}});
    ASSERT_TRUE(s);
    display.BeginFrame();
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    const uint32_t before = RenderStateManager::GetRenderState(RS_COLOUR_WRITE);
    s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    VertexBuilder_Flush();
    // Inside the clip the white square draws twice (depths 3 and 4), the second over the first.
    EXPECT_EQ(Rgb(display, 4, 4), 0xFEFEFEu);
    EXPECT_EQ(Rgb(display, 12, 4), 0u) << "outside the clip nothing draws, and the clip shape leaves no colour";
    EXPECT_EQ(Rgb(display, 12, 12), 0xFD0000u) << "the placement after the clip closed draws unclipped";
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_STENCIL_ENABLE), 0u);
    EXPECT_EQ(RenderStateManager::GetRenderState(RS_COLOUR_WRITE), before);
    // Closing the clip lowered the stencil again: a second draw clips the same way, now red.
    s->Draw(0, 0, 0, 1, 1, 0, 0x0000FF, 1);
    VertexBuilder_Flush();
    EXPECT_EQ(Rgb(display, 4, 4), 0x0000FEu);
    EXPECT_EQ(Rgb(display, 12, 4), 0u);

    // A clip still open after the last placement is closed at the end; with a placement outside
    // any clip the stencil is off again.
    const auto open = Load(items, {VecPlacement{2, 1}, VecPlacement{0, 2, 9}, VecPlacement{1, 3}});
    ASSERT_TRUE(open);
    for (uint32_t tint : {0xFFFFFFu, 0x00FF00u}) {
        GR_Clear(0xFF000000, 1.0f, 0, 7);
        open->Draw(0, 0, 0, 1, 1, 0, tint, 1);
        VertexBuilder_Flush();
        EXPECT_EQ(Rgb(display, 4, 4), tint & 0xFDFDFD) << std::hex << tint;
        EXPECT_EQ(Rgb(display, 12, 4), 0u);
        EXPECT_EQ(Rgb(display, 12, 12), tint == 0xFFFFFFu ? 0xFD0000u : 0u);
    }
    GR_DrawState_Reset();
}

TEST(VectorData, TiledDrawingCoversTheAreaAndMirrorsFromTheFarEdge)
{
    DisplayFixture display{GRDeviceBackend::kOffscreen, 32, 32};
    if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
    // Red over the left half of each 16-pixel tile.
    struct Case {
        int32_t origin;
        float xs;
        std::vector<int32_t> red, black;  // columns on row 4
    };
    const Case cases[] = {
        {0, 1, {0, 7, 16, 23}, {8, 15, 24, 31}},
        {0, -1, {8, 15, 24, 31}, {0, 7, 16, 23}},
        // Mirrored with origin 4: the offset is taken from the right edge (12), so the copy drawn
        // at x = 0 shows its pixels 0..3 at columns 3..0, and the area's right end is covered.
        {4, -1, {0, 3, 12, 19, 28, 31}, {4, 11, 20, 27}},
    };
    for (const Case& c : cases) {
        const auto s = Load({Square(0, 0, 160, 320, 0xFF0000FF)}, {VecPlacement{}}, c.origin, 0);
        ASSERT_TRUE(s);
        display.BeginFrame();
        GR_Clear(0xFF000000, 1.0f, 0, 7);
        s->DrawTiled(0, 0, 0, c.xs, 1, true, true, 0, 0, 32, 32, 0xFFFFFF, 1);
        VertexBuilder_Flush();
        for (int32_t x : c.red) EXPECT_EQ(Rgb(display, x, 4), 0x0000FDu) << c.origin << " " << c.xs << " column " << x;
        for (int32_t x : c.black) EXPECT_EQ(Rgb(display, x, 4), 0u) << c.origin << " " << c.xs << " column " << x;
        EXPECT_EQ(Rgb(display, c.red[0], 28), 0x0000FDu) << "rows repeat too";
    }
    // Without vertical tiling one row is drawn; a zero scale draws nothing.
    const auto s = Load({Square(0, 0, 160, 320, 0xFF0000FF)}, {VecPlacement{}});
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    s->DrawTiled(0, 0, 0, 1, 1, true, false, 0, 0, 32, 32, 0xFFFFFF, 1);
    s->DrawTiled(0, 0, 16, 0, 1, true, true, 0, 0, 32, 32, 0xFFFFFF, 1);
    VertexBuilder_Flush();
    EXPECT_EQ(Rgb(display, 20, 4), 0x0000FDu);
    EXPECT_EQ(Rgb(display, 4, 20), 0u);
    GR_DrawState_Reset();
}

// A script shader that shows only what it samples at the vertex's texture coordinates.
gamedata::ShaderRecord SamplingShader()
{
    gamedata::ShaderRecord s;
    s.name = "sh_sample";
    s.vertex.code =
        "#version 330 core\n"
        "layout(std140, row_major, binding = 0) uniform VertexBuffer { mat4 mv_Matrices[5]; };\n"
        "layout(location = 0) in vec3 in_Position;\n"
        "layout(location = 1) in vec4 in_Colour;\n"
        "layout(location = 2) in vec2 in_TexCoord;\n"
        "out vec2 v_TexCoord;\n"
        "void main() { gl_Position = vec4(in_Position, 1.0) * mv_Matrices[4]; v_TexCoord = in_TexCoord; }\n";
    s.vertex.buffers = {{"VertexBuffer", 0, 320}};
    s.vertex.uniforms = {{"mv_Matrices", 0, 0, 320, 3, 4, 4, 5}};
    s.vertex.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
    s.pixel.code =
        "#version 330 core\n"
        "layout(binding = 0) uniform sampler2D mv_BaseTexture;\n"
        "in vec2 v_TexCoord;\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(texture(mv_BaseTexture, v_TexCoord).rgb, 1.0); }\n";
    s.pixel.samplers = {{"mv_BaseTexture", 0}};
    return s;
}

TEST(VectorData, UnderAScriptShaderSolidFillsSampleTheFirstFrameAtItsCorner)
{
    DisplayFixture display{GRDeviceBackend::kOffscreen, 32, 32};
    if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
    ShaderChunk shaders;
    ASSERT_TRUE(shaders.Load({SamplingShader()}));
    ASSERT_TRUE(Shader_IsLinked(0)) << (Shader_GetError(0) ? Shader_GetError(0) : "");
    // A 4 x 4 page, blue but for green texels from (2, 1) on; the sprite's first frame starts there.
    std::vector<uint32_t> page(16, 0xFFFF0000);
    for (int y = 1; y < 4; ++y)
        for (int x = 2; x < 4; ++x) page[static_cast<size_t>(y * 4 + x)] = 0xFF00FF00;
    const int32_t texture = GR_Texture_Create(4, 4, reinterpret_cast<const uint8_t*>(page.data()), 64);
    ASSERT_GE(texture, 0);
    const auto s = Load({Square(40, 40, 280, 280, 0xFF0000FF)}, {VecPlacement{}});
    ASSERT_TRUE(s);
    auto entry = std::make_unique<::TexturePageEntry>(::TexturePageEntry{2, 1, 2, 3, 0, 0, 2, 3, 2, 3, static_cast<int16_t>(texture)});
    s->entries.push_back(entry.get());
    s->ownedEntries.push_back(std::move(entry));
    GR_SetTextureInterpolation(false);
    display.BeginFrame();
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    Shader_SetCurrent(0);
    Shader_Commit();
    s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    VertexBuilder_Flush();
    EXPECT_EQ(Rgb(display, 8, 8), 0x00FF00u);
    // Without the shader the fill keeps its own colour.
    Shader_SetCurrent(-1);
    Shader_Commit();
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    s->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    VertexBuilder_Flush();
    EXPECT_EQ(Rgb(display, 8, 8), 0x0000FDu);
    Shader_Reset();
    GR_DrawState_Reset();
}

}  // namespace vector_sprite_test
