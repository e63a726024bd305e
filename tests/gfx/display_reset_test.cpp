// Display reset on the null window and the offscreen device: a pending window size, entering and
// leaving fullscreen, surfaces freed by the reset, the MSAA level against the device's support,
// and the monitor and mouse queries with no display.
#include <gtest/gtest.h>

#include "gfx/display.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_texture.h"
#include "gfx/surface.h"
#include "gfx/view_state.h"
#include "platform/window/window.h"
#include "support/display_fixture.h"

namespace display_reset_test {

class DisplayResetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Window_Init(WindowBackendKind::kNull), WindowBackendKind::kNull);
        WindowCreateParams p;
        p.width = 40;
        p.height = 30;
        ASSERT_TRUE(Window_Create(p));
        display = std::make_unique<DisplayFixture>(GRDeviceBackend::kNull, 40, 30);
        ASSERT_TRUE(display->Ok());
    }
    void TearDown() override
    {
        display.reset();
        Window_Shutdown();
    }
    std::unique_ptr<DisplayFixture> display;
};

TEST_F(DisplayResetTest, APendingSizeBecomesTheBackBufferTheFrameAndTheRenderSize)
{
    const int32_t s = GR_Surface_Create(8, 8, -1, TEXFMT_RGBA8);
    ASSERT_GE(s, 0);
    GR_SetPendingWindowSize(64, 48);
    GR_ApplyWindowSize();  // the countdown's frames: the window takes the size at once
    EXPECT_EQ(Window_GetClientSize().width, 64);
    ASSERT_TRUE(GR_ResetDisplay());
    EXPECT_EQ(GR_GetBackBufferWidth(), 64);
    EXPECT_EQ(GR_GetBackBufferHeight(), 48);
    EXPECT_EQ(GR_GetWindowWidth(), 64);
    EXPECT_EQ(GR_FrameTexture->width, 64);
    EXPECT_EQ(GR_RenderSize.width, 64);
    int32_t viewport[4];
    GR_D3D_GetViewPort(viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_FALSE(GR_Surface_Exists(s)) << "a display reset frees every surface";

    // The next reset without a request keeps the size.
    ASSERT_TRUE(GR_ResetDisplay());
    EXPECT_EQ(GR_GetBackBufferWidth(), 64);
}

TEST_F(DisplayResetTest, FullscreenTakesTheMonitorAndLeavingReturnsToTheSavedSize)
{
    GR_SetSavedWindowedSize(40, 30);
    GR_SetFullscreenRequested(true);
    Window_SetClientSize(100, 80, false);  // the null window's monitor is its own size
    ASSERT_TRUE(GR_ResetDisplay());
    EXPECT_TRUE(Window_IsFullscreen());
    EXPECT_EQ(GR_GetBackBufferWidth(), 100);
    EXPECT_EQ(GR_GetDisplayWidth(), 100);
    GR_SetFullscreenRequested(false);
    ASSERT_TRUE(GR_ResetDisplay());
    EXPECT_FALSE(Window_IsFullscreen());
    EXPECT_EQ(GR_GetBackBufferWidth(), 40);
    EXPECT_EQ(Window_GetClientSize().height, 30);
}

TEST_F(DisplayResetTest, MsaaLevelsNeedSupportForColourAndDepth)
{
    const int32_t mask = GR_Display_MSAAMask();
    ASSERT_NE(mask & 4, 0);  // the null device offers up to 8 samples
    GR_D3D_SetMSAALevel(4);
    EXPECT_EQ(GR_Display_MSAALevel(), 4);
    GR_D3D_SetMSAALevel(16);
    EXPECT_EQ(GR_Display_MSAALevel(), 0);
    GR_D3D_SetVSync(true);
    EXPECT_TRUE(g_DisplayTiming.vsync);
}

TEST_F(DisplayResetTest, QueriesWithoutADisplayAnswerTheOffscreenSize)
{
    int32_t w = 0, h = 0;
    GR_GetMonitorSize(&w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    Window_Shutdown();
    GR_GetMonitorSize(&w, &h);
    EXPECT_GT(w, 0);
    EXPECT_EQ(GR_GetMouseScreenX(), 0);
}

}  // namespace display_reset_test
