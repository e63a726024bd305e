// The GL back end on an SDL window's own context (SDL's offscreen video driver stands in for a
// display): the device is made on the window, and a present blits the back buffer into the window
// and swaps it with the asked interval.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gpu/gpu.h"
#include "platform/window/window.h"

namespace gpu_window_test {

TEST(GpuWindow, TheWindowsContextDrawsAndPresents)
{
    // An offscreen device first: its display keeps the GL driver loaded for the whole process, so
    // the driver's own blocks stay reachable when SDL lets go of its display.
    GpuDeviceParams offscreen;
    offscreen.backend = GpuBackendKind::kGlOffscreen;
    std::unique_ptr<GpuDevice> pin = Gpu_CreateDevice(offscreen, nullptr);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (Window_Init(WindowBackendKind::kSdl) != WindowBackendKind::kSdl) {
        unsetenv("SDL_VIDEODRIVER");
        GTEST_SKIP() << "SDL's offscreen video driver does not start here";
    }
    WindowCreateParams p;
    p.width = 64;
    p.height = 48;
    p.caption = "gpu";
    ASSERT_TRUE(Window_Create(p));
    GpuDeviceParams params;
    params.backend = GpuBackendKind::kGlWindow;
    params.window = Window_GetNativeHandle();
    std::string why;
    std::unique_ptr<GpuDevice> device = Gpu_CreateDevice(params, &why);
    if (!device) {
        Window_Shutdown();
        unsetenv("SDL_VIDEODRIVER");
        GTEST_SKIP() << "no OpenGL context on the window: " << why;
    }
    EXPECT_EQ(device->Kind(), GpuBackendKind::kGlWindow);
    {
        GpuSwapChainDesc desc;
        desc.window = params.window;
        desc.width = 64;
        desc.height = 48;
        GpuPtr<GpuSwapChain> chain;
        ASSERT_EQ(device->CreateSwapChain(desc, &chain), GPU_OK);
        GpuPtr<GpuRenderTargetView> view;
        ASSERT_EQ(device->CreateRenderTargetView(*chain->GetBuffer(), &view), GPU_OK);
        const float red[4] = {1, 0, 0, 1};
        device->Context().ClearRenderTargetView(view.get(), red);
        EXPECT_EQ(chain->Present(1), GPU_OK);
        EXPECT_EQ(chain->WaitForVerticalBlank(), GPU_E_UNSUPPORTED) << "the swap interval paces a window";
        uint8_t pixel[4];
        ASSERT_TRUE(device->Context().ReadTexture(*chain->GetBuffer(), GpuRect{5, 5, 6, 6}, pixel, 4));
        EXPECT_EQ(pixel[2], 255) << "blue-first back buffer: red is the third byte";
        EXPECT_EQ(chain->ResizeBuffers(2, 32, 16, GpuFormat::kB8G8R8A8Unorm), GPU_OK);
        EXPECT_EQ(chain->GetBuffer()->Desc().width, 32);
    }
    device.reset();
    Window_Shutdown();
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace gpu_window_test
