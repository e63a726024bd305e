// Distance-field text on the offscreen GPU: a TrueType font drawn four times its size stays sharp
// through the data file's SDF shader ("__qz_sdf_shader"), where the same font's plain glyphs
// blur; and the glyph cache gives right text when one frame draws more glyphs than it has cells.
#include <gtest/gtest.h>

#include "gamedata/shdr.h"
#include "gfx/draw_state.h"
#include "gfx/font.h"
#include "gfx/font_internal.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/text.h"
#include "gfx/vertex_builder.h"
#include "support/console_capture.h"
#include "support/display_fixture.h"

namespace text_sdf_test {

constexpr int kSize = 128;

class SdfText : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
        gamedata::Writer w;
        gamedata::WriteShaders(w, {gamedata::DistanceFieldShader()});
        bytes = w.Bytes();
        image = std::make_unique<GameFileImage>(bytes.data(), bytes.size());
        GameFileChunk c;
        GameFileChunkWalk walk(*image);
        ASSERT_TRUE(walk.Next(c));
        ASSERT_TRUE(Shader_LoadChunk(GameFileCursor(*image, c))) << image->Error();
        ASSERT_TRUE(Shader_IsLinked(0)) << (Shader_GetError(0) ? Shader_GetError(0) : "");
        Font_Init();
        Font_FindSdfShader();
    }
    void TearDown() override
    {
        GR_Text_Shutdown();
        Font_Shutdown();
        Shader_Reset();
        GR_DrawState_Reset();
    }

    // Draws "H" at four times the size and counts, along the middle row of the left stem, the
    // pixels that are neither background nor full ink: the width of the blur at the stem's edges.
    int EdgePixels(int32_t font)
    {
        display.BeginFrame();
        GR_Clear(0xFF000000, 1.0f, 0, 7);
        GR_Text_SetFont(font);
        GR_Draw_SetColour(0xFFFFFF);
        GR_Text_DrawTransformed(8, 8, "H", -1, -1, 4, 4, 0);
        VertexBuilder_Flush();
        std::vector<uint32_t> px = display.FramePixels();
        const CFontMV* f = Font_Get(font);
        const int row = 8 + static_cast<int>(f->lineHeight * 4 * 0.6f);
        int partial = 0, ink = 0;
        for (int x = 0; x < kSize; ++x) {
            const int v = int(px[static_cast<size_t>(row * kSize + x)] & 0xFF);
            partial += v > 24 && v < 232;
            ink += v > 128;
        }
        std::string dump;
        for (int x = 0; x < 64; ++x) dump += std::to_string(px[static_cast<size_t>(row * kSize + x)] & 0xFF) + " ";
        EXPECT_GT(ink, 4) << "the stems are drawn: row " << row << ": " << dump;
        return partial;
    }

    DisplayFixture display{GRDeviceBackend::kOffscreen, kSize, kSize};
    ConsoleCapture release{ReleaseConsole};
    ConsoleCapture output{OutputConsole};
    std::vector<uint8_t> bytes;
    std::unique_ptr<GameFileImage> image;
};

TEST_F(SdfText, ScaledDistanceFieldGlyphsStaySharp)
{
    const int32_t plain = Font_Add("DejaVuSans", 12, false, false, 32, 127);
    const int32_t sdf = Font_Add("DejaVuSans", 12, false, false, 32, 127);
    ASSERT_GE(sdf, 0) << release.text();
    Font_Get(sdf)->SetSDF(true);
    GR_SetTextureInterpolation(true);
    const int blurred = EdgePixels(plain);
    const int sharp = EdgePixels(sdf);
    EXPECT_GE(blurred, 8) << "linear filtering of a 4x plain glyph spreads its two stems' edges";
    EXPECT_LE(sharp, 8) << "the distance field keeps each edge within about a pixel";
    EXPECT_LT(sharp, blurred);
    EXPECT_EQ(Shader_GetCurrent(), -1) << "the SDF shader is only current while its line draws";
}

// A cache of a few cells and a line of more distinct glyphs than cells: cells used in this frame
// are reused only after the batch that samples them is drawn, so the line matches the same line
// from a font whose cache holds every glyph.
TEST_F(SdfText, MoreGlyphsThanCellsInOneFrame)
{
    Font_SetCachePageSize(32);
    const int32_t small = Font_Add("DejaVuSans", 8, false, false, 32, 127);
    Font_SetCachePageSize(1024);
    const int32_t large = Font_Add("DejaVuSans", 8, false, false, 32, 127);
    ASSERT_GE(large, 0);
    const char* text = "ABCDEFGHIJKLM";
    display.BeginFrame();
    GR_Clear(0xFF000000, 1.0f, 0, 7);
    GR_Draw_SetColour(0xFFFFFF);
    GR_SetTextureInterpolation(false);
    GR_Text_SetFont(small);
    GR_Text_Draw(2, 10, text, -1, -1);
    GR_Text_SetFont(large);
    GR_Text_Draw(2, 60, text, -1, -1);
    VertexBuilder_Flush();
    ASSERT_LT(Font_Get(small)->cache.cellCount, 13) << "the small cache cannot hold the line";
    const std::vector<uint32_t> px = display.FramePixels();
    int differences = 0, ink = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < kSize; ++x) {
            differences += px[static_cast<size_t>(y * kSize + x)] != px[static_cast<size_t>((y + 50) * kSize + x)];
            ink += (px[static_cast<size_t>(y * kSize + x)] & 0xFF) != 0;
        }
    EXPECT_GT(ink, 50);
    EXPECT_EQ(differences, 0);
}

}  // namespace text_sdf_test
