// Starting and taking down the display for the renderer's tests.
#include "support/display_fixture.h"

#include "gfx/gpu_device.h"
#include "gfx/gpu_texture.h"
#include "gfx/render_state.h"
#include "gfx/state_manager.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"

// Starts the display from a reset state on the chosen back end and, on destruction, takes down the
// device, textures and render state. Ok() tells whether the start worked; after it, BeginFrame
// opens a frame and the pixel readers fetch the frame texture.
DisplayFixture::DisplayFixture(GRDeviceBackend backend, int32_t w, int32_t h, uint32_t flags) : width(w), height(h)
{
    Display_Reset();
    GR_SetDeviceBackend(backend);
    const GpuBackendKind kind = backend == GRDeviceBackend::kNull ? GpuBackendKind::kNull : GpuBackendKind::kGlOffscreen;
    // A device of another kind than the one asked for counts as a failed start.
    ok_ = GR_D3D_Init(nullptr, w, h, flags) && GR_Device() && GR_Device()->Kind() == kind;
}

DisplayFixture::~DisplayFixture()
{
    GR_Shutdown();
    GR_Texture_FreeAll();
    Graphics::Reset();
    VertexBuilder_Reset();
    g_StateManager.Reset();
    RenderStateManager::Reset();
    Display_Reset();
}

std::shared_ptr<const GpuCallRecord> DisplayFixture::Record() const { return GR_Device() ? GR_Device()->Record() : nullptr; }

void DisplayFixture::BeginFrame()
{
    GR_StartFrame();
    GR_D3D_SetDeviceViewport(0, 0, width, height);
    GR_SetupView(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
}

std::vector<uint32_t> DisplayFixture::FramePixels()
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    // A failed read gives an empty vector, which FramePixel turns into 0, the same value as an
    // all-zero pixel.
    if (!Graphics::ReadTextureRegion(GR_FrameTexture, 0, 0, width, height, pixels.data())) pixels.clear();
    return pixels;
}

uint32_t DisplayFixture::FramePixel(int32_t x, int32_t y)
{
    const std::vector<uint32_t> p = FramePixels();
    // At width 32, pixel (3, 2) is word 2 * 32 + 3 = 67.
    return p.empty() ? 0 : p[static_cast<size_t>(y) * width + x];
}
