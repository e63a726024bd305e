// Drawing through the real vertex batch on the offscreen device, read back as pixels: a filled
// quad, a textured quad from a texture page entry with scale, rotation, colour and alpha, every
// blend mode, the alpha test, lighting, a clear of part of the target, and the frame texture copied
// onto the back buffer at present. Exact values where the rules fix them; where the rasteriser
// rounds a blend, within 1.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "gfx/display.h"
#include "gfx/draw_state.h"
#include "gfx/gpu_texture.h"
#include "gfx/render_state.h"
#include "gfx/state_manager.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "support/display_fixture.h"
#include "support/png_fixture.h"

namespace display_pixels_test {

constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000;

uint32_t Channel(uint32_t c, int i) { return c >> (8 * i) & 0xFF; }

class DisplayPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
        display.BeginFrame();
        GR_SetTextureInterpolation(false);  // point sampling: texels land exactly
        GR_Clear(kBlack, 1.0f, 0, 7);
    }

    // A rectangle of 16-byte vertices (two triangles) in room pixels.
    static void Rect(float x0, float y0, float x1, float y1, uint32_t colour)
    {
        auto* v = static_cast<VertexColour*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, nullptr, VERTEX_FORMAT_COLOUR, 6));
        v[0] = {x0, y0, 0, colour}, v[1] = {x1, y0, 0, colour}, v[2] = {x1, y1, 0, colour};
        v[3] = {x1, y1, 0, colour}, v[4] = {x0, y1, 0, colour}, v[5] = {x0, y0, 0, colour};
    }

    DisplayFixture display{GRDeviceBackend::kOffscreen, 32, 32};
};

TEST_F(DisplayPixels, AFilledQuadCoversExactlyItsPixels)
{
    Rect(4, 8, 12, 16, kRed);
    const std::vector<uint32_t> px = display.FramePixels();
    ASSERT_EQ(px.size(), 32u * 32u);
    const auto at = [&](int x, int y) { return px[static_cast<size_t>(y * 32 + x)]; };
    EXPECT_EQ(at(4, 8), kRed) << "top-left pixel (its centre is inside)";
    EXPECT_EQ(at(11, 15), kRed) << "bottom-right pixel";
    EXPECT_EQ(at(12, 8), kBlack) << "right edge excluded";
    EXPECT_EQ(at(4, 16), kBlack) << "bottom edge excluded";
    EXPECT_EQ(at(3, 8), kBlack);
}

TEST_F(DisplayPixels, APageEntryDrawsScaledRotatedColouredAndFaded)
{
    // An 8 x 8 page: the left half blue; the right half red on rows 0-3 and green on rows 4-7. The
    // entry is the right half's top: 4 x 4 at (4, 0), rows 0-1 red and 2-3 green after a 2x crop.
    std::vector<uint32_t> page(64, kBlue);
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x) page[static_cast<size_t>(y * 8 + x)] = y < 2 ? kRed : kGreen;
    const std::vector<uint8_t> png = Test_EncodePng(8, 8, page);
    const int32_t id = GR_Texture_CreateFromGameData(png.data(), static_cast<uint32_t>(png.size()), true);
    TexturePageEntry entry{4, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(id)};

    // Scaled 2x at (8, 8), no rotation: 8 x 8 pixels, 4 rows red then 4 green.
    ASSERT_TRUE(GR_TexturePageEntry_Draw(&entry, 0, 0, 8, 8, 2, 2, 0, 0xFFFFFF, 1));
    EXPECT_EQ(display.FramePixel(8, 8), kRed);
    EXPECT_EQ(display.FramePixel(15, 11), kRed);
    EXPECT_EQ(display.FramePixel(15, 12), kGreen);
    EXPECT_EQ(display.FramePixel(16, 12), kBlack);

    // A quarter turn about (16, 24): the image's top row becomes its left column, growing upwards.
    GR_Clear(kBlack, 1.0f, 0, 7);
    ASSERT_TRUE(GR_TexturePageEntry_Draw(&entry, 0, 0, 16, 24, 2, 2, std::numbers::pi_v<float> / 2, 0xFFFFFF, 1));
    EXPECT_EQ(display.FramePixel(17, 20), kRed);
    EXPECT_EQ(display.FramePixel(22, 20), kGreen);
    EXPECT_EQ(display.FramePixel(17, 24), kBlack) << "nothing below the pivot";

    // Tinted yellow at half alpha over black: red stays red at half strength, green likewise.
    GR_Clear(kBlack, 1.0f, 0, 7);
    ASSERT_TRUE(GR_TexturePageEntry_Draw(&entry, 0, 0, 8, 8, 2, 2, 0, 0x00FFFF, 0.5f));
    const uint32_t red = display.FramePixel(9, 9), green = display.FramePixel(9, 14);
    EXPECT_NEAR(int(Channel(red, 0)), 127, 1);
    EXPECT_EQ(Channel(red, 1), 0u);
    EXPECT_EQ(Channel(green, 0), 0u);
    EXPECT_NEAR(int(Channel(green, 1)), 127, 1);
    EXPECT_EQ(Channel(green, 2), 0u) << "the tint has no blue";
}

TEST_F(DisplayPixels, QuadsReachingPastTheViewShowTheSameTexelsAtItsEdges)
{
    // An 8 x 8 page whose every texel differs: red from the column, green from the row.
    const auto texel = [](int x, int y) { return 0xFF000000u | static_cast<uint32_t>(10 + 30 * y) << 8 | static_cast<uint32_t>(10 + 30 * x); };
    std::vector<uint32_t> page(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) page[static_cast<size_t>(y * 8 + x)] = texel(x, y);
    const std::vector<uint8_t> png = Test_EncodePng(8, 8, page);
    const int32_t id = GR_Texture_CreateFromGameData(png.data(), static_cast<uint32_t>(png.size()), true);
    TexturePageEntry entry{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, static_cast<int16_t>(id)};
    struct Case {
        const char* name;
        float x, y, xScale, yScale, angle;
    };
    const Case cases[] = {
        {"past the top-left corner", -6, -4, 2, 2, 0},
        {"past the bottom-right corner", 26, 22, 2, 2, 0},
        {"mirrored past the left edge", 6, 3, -2, 3, 0},
        {"flipped past the top edge", 12, 5, 2, -2, 0},
        {"over the whole view", -40, -40, 12, 12, 0},
        {"a quarter turn past the top edge", 20, 6, 2, 2, std::numbers::pi_v<float> / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GR_Clear(kBlack, 1.0f, 0, 7);
        ASSERT_TRUE(GR_TexturePageEntry_Draw(&entry, 0, 0, c.x, c.y, c.xScale, c.yScale, c.angle, 0xFFFFFF, 1));
        const std::vector<uint32_t> px = display.FramePixels();
        int shown = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // The texel under the pixel's centre, taken back through the placement.
                const float dx = x + 0.5f - c.x, dy = y + 0.5f - c.y;
                const float cs = std::cos(c.angle), sn = std::sin(c.angle);
                const float tx = (dx * cs - dy * sn) / c.xScale, ty = (dx * sn + dy * cs) / c.yScale;
                const bool inside = tx >= 0 && tx < 8 && ty >= 0 && ty < 8;
                const uint32_t want = inside ? texel(static_cast<int>(tx), static_cast<int>(ty)) : kBlack;
                shown += inside;
                ASSERT_EQ(px[static_cast<size_t>(y * 32 + x)], want) << "pixel " << x << ", " << y;
            }
        }
        EXPECT_GT(shown, 0);
    }
}

TEST_F(DisplayPixels, EveryBlendModeCombinesAsItsFactorsSay)
{
    // Source (0.8, 0.2, 0.6) with alpha byte 127 over a grey of 0.4.
    const uint32_t source = 0x7F9933CC, dest = 0xFF666666;
    const double a = 127.0 / 255.0;
    struct Case {
        int mode;
        double (*blend)(double s, double d, double a);
    };
    const Case cases[] = {
        {0, [](double s, double d, double a) { return s * a + d * (1 - a); }},  // normal
        {1, [](double s, double d, double a) { return s * a + d; }},            // add
        {2, [](double s, double d, double a) { return s * a + d * (1 - s); }},  // max
        {3, [](double s, double d, double) { return d * (1 - s); }},            // subtract
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        GR_Clear(dest, 1.0f, 0, 7);
        GR_SetBlendMode(c.mode);
        Rect(0, 0, 32, 32, source);
        const uint32_t p = display.FramePixel(5, 5);
        for (int i = 0; i < 3; ++i) {
            const double s = Channel(source, i) / 255.0, d = Channel(dest, i) / 255.0;
            const double want = std::min(1.0, c.blend(s, d, a)) * 255.0;
            EXPECT_NEAR(double(Channel(p, i)), want, 1.0) << "channel " << i;
        }
    }
    GR_SetBlendMode(0);
    RenderStateManager::SetRenderState(RS_BLEND_ENABLE, 0);
    GR_Clear(dest, 1.0f, 0, 7);
    Rect(0, 0, 32, 32, source);
    EXPECT_EQ(display.FramePixel(5, 5), source) << "blending off writes the source as it is";
}

TEST_F(DisplayPixels, TheAlphaTestKeepsOnlyAlphaAboveTheReference)
{
    RenderStateManager::SetRenderState(RS_ALPHA_TEST, 1);
    RenderStateManager::SetRenderState(RS_ALPHA_REF, 128);
    RenderStateManager::SetRenderState(RS_BLEND_ENABLE, 0);
    Rect(0, 0, 16, 32, 0x80FFFFFF);   // alpha 128: at the reference, discarded
    Rect(16, 0, 32, 32, 0x81FFFFFF);  // 129: kept
    EXPECT_EQ(display.FramePixel(4, 4), kBlack);
    EXPECT_EQ(display.FramePixel(20, 4), 0x81FFFFFFu);
}

TEST_F(DisplayPixels, FogBlendsTowardsItsColourOnlyWhileItIsOn)
{
    // Depth 0 lies 16000 in front of the camera: fog from 0 to 32000 puts it half-way.
    RenderStateManager::SetRenderState(RS_BLEND_ENABLE, 0);
    RenderStateManager::SetRenderState(RS_FOG_COLOUR, 0xFF0000FF);
    RenderStateManager::SetRenderState(RS_FOG_START, RenderState_FromFloat(0));
    RenderStateManager::SetRenderState(RS_FOG_END, RenderState_FromFloat(32000));
    for (const bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        RenderStateManager::SetRenderState(RS_FOG_ENABLE, on ? 1 : 0);
        Rect(0, 0, 32, 32, kGreen);
        const uint32_t p = display.FramePixel(5, 5);
        if (on) {
            EXPECT_NEAR(int(Channel(p, 0)), 128, 1) << "half-way to red";
            EXPECT_NEAR(int(Channel(p, 1)), 128, 1);
        } else {
            EXPECT_EQ(p, kGreen);
        }
    }
}

TEST_F(DisplayPixels, LightingFromBehindLeavesTheAmbientColour)
{
    const auto quad = [](uint32_t colour) {
        auto* v = static_cast<VertexFull*>(VertexBuilder_AllocVerts(PR_TRIANGLESTRIP, nullptr, VERTEX_FORMAT_FULL, 4));
        // Normals face +z, away from the light that shines along +z.
        v[0] = {0, 0, 0, 0, 0, 1, colour, 0, 0}, v[1] = {32, 0, 0, 0, 0, 1, colour, 1, 0};
        v[2] = {0, 32, 0, 0, 0, 1, colour, 0, 1}, v[3] = {32, 32, 0, 0, 0, 1, colour, 1, 1};
    };
    RenderStateManager::SetRenderState(RS_BLEND_ENABLE, 0);
    g_StateManager.SetAmbient(0x404040);
    g_StateManager.SetDirectionalLight(0, 0, 0, 1, 0xFFFFFF);
    g_StateManager.EnableLight(0, true);
    GR_SetLighting(true);
    quad(0xFFFFFFFF);
    EXPECT_EQ(display.FramePixel(5, 5), 0xFF404040u);
    GR_SetLighting(false);
    quad(0xFFFFFFFF);
    EXPECT_EQ(display.FramePixel(5, 5), 0xFFFFFFFFu);
}

TEST_F(DisplayPixels, AClearOfPartOfTheTargetDrawsItAndLeavesTheRestAsItWas)
{
    Rect(0, 0, 32, 32, kGreen);
    GR_SetBlendMode(1);
    GR_D3D_SetDeviceViewport(8, 8, 8, 8);
    GR_Clear(kRed, 1.0f, 0, 7);
    GR_D3D_SetDeviceViewport(0, 0, 32, 32);
    EXPECT_EQ(display.FramePixel(8, 8), kRed) << "the same colour as a full clear";
    EXPECT_EQ(display.FramePixel(15, 15), kRed);
    EXPECT_EQ(display.FramePixel(16, 16), kGreen);
    EXPECT_EQ(display.FramePixel(7, 8), kGreen);
    // The add blend mode is still in force after the clear.
    Rect(0, 0, 32, 32, 0xFF000080);
    EXPECT_EQ(display.FramePixel(9, 9), 0xFF0000FFu) << "red plus half red saturates";
    EXPECT_EQ(display.FramePixel(1, 1), 0xFF00FF80u);
}

TEST_F(DisplayPixels, PresentCopiesTheFrameOntoTheBackBuffer)
{
    Rect(0, 0, 16, 16, kRed);
    Rect(16, 16, 32, 32, kBlue);
    const std::vector<uint32_t> frame = display.FramePixels();
    ASSERT_TRUE(GR_EndFrame(true));
    std::vector<uint32_t> back(32 * 32);
    ASSERT_TRUE(GR_Display_ReadBackBuffer(0, 0, 32, 32, back.data()));
    EXPECT_EQ(back, frame);
    EXPECT_EQ(back[0], kRed) << "the top-left stays the top-left";
    EXPECT_EQ(back[31 * 32 + 31], kBlue);
}

}  // namespace display_pixels_test
