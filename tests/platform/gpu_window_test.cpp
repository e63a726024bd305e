// The GL back end on an SDL window's own context (SDL's offscreen video driver stands in for a
// display, unless there is one): the device is made on the window, a present blits the back
// buffer into the window and swaps it with the asked interval, and a picture drawn straight into
// the window's framebuffer comes out as the same drawing into a texture does (where the window can
// stand for a texture: a display's window keeps its picture over a present, the offscreen driver's
// does not).
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/gpu/gpu.h"
#include "platform/window/window.h"

namespace gpu_window_test {

// A device on a 64 x 48 SDL window of the offscreen video driver; skips where there is none.
class GpuWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a display, an offscreen device first: its display keeps the GL driver loaded for
        // the whole process, so the driver's own blocks stay reachable when SDL lets go of its
        // display. (With one, its context would stand in the way of the window's.)
        if (!std::getenv("DISPLAY")) {
            GpuDeviceParams offscreen;
            offscreen.backend = GpuBackendKind::kGlOffscreen;
            pin = Gpu_CreateDevice(offscreen, nullptr);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
        }
        if (Window_Init(WindowBackendKind::kSdl) != WindowBackendKind::kSdl) GTEST_SKIP() << "SDL's video driver does not start here";
        WindowCreateParams p;
        p.width = kWidth;
        p.height = kHeight;
        p.caption = "gpu";
        ASSERT_TRUE(Window_Create(p));
        params.backend = GpuBackendKind::kGlWindow;
        params.window = Window_GetNativeHandle();
        std::string why;
        device = Gpu_CreateDevice(params, &why);
        if (!device) GTEST_SKIP() << "no OpenGL context on the window: " << why;
    }
    void TearDown() override
    {
        device.reset();
        Window_Shutdown();
        unsetenv("SDL_VIDEODRIVER");
    }

    // A colour render target of the window's size that can be sampled, and a depth-stencil buffer.
    static GpuTexture2DDesc ColourDesc()
    {
        GpuTexture2DDesc c;
        c.width = kWidth;
        c.height = kHeight;
        c.bindFlags = GPU_BIND_RENDER_TARGET | GPU_BIND_SHADER_RESOURCE;
        return c;
    }
    static GpuTexture2DDesc DepthDesc()
    {
        GpuTexture2DDesc z = ColourDesc();
        z.format = GpuFormat::kD24UnormS8Uint;
        z.bindFlags = GPU_BIND_DEPTH_STENCIL;
        return z;
    }

    static constexpr int kWidth = 64, kHeight = 48;
    std::unique_ptr<GpuDevice> pin, device;
    GpuDeviceParams params;

    // A swap chain of the test's size over the window.
    uint32_t MakeSwapChain(GpuPtr<GpuSwapChain>* chain)
    {
        GpuSwapChainDesc desc;
        desc.window = params.window;
        desc.width = kWidth;
        desc.height = kHeight;
        return device->CreateSwapChain(desc, chain);
    }
};

TEST_F(GpuWindow, TheWindowsContextDrawsAndPresents)
{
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
}

constexpr const char* kColourVs = R"(#version 330 core
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec4 in_Colour;
out vec4 v_Colour;
void main() { gl_Position = vec4(in_Position, 1.0); v_Colour = in_Colour; }
)";
constexpr const char* kColourPs = R"(#version 330 core
in vec4 v_Colour;
layout(location = 0) out vec4 o_Colour;
void main() { o_Colour = v_Colour; }
)";
struct Vertex {
    float x, y, z;
    uint32_t colour;
};

// The colour shaders, their input layout and a depth test that keeps the nearer.
struct ColourProgram {
    explicit ColourProgram(GpuDevice& device)
    {
        std::string log;
        EXPECT_EQ(device.CreateVertexShader(kColourVs, &vs, &log), GPU_OK) << log;
        EXPECT_EQ(device.CreatePixelShader(kColourPs, &ps, &log), GPU_OK) << log;
        const GpuInputElement elements[] = {{"POSITION", 0, GpuFormat::kR32G32B32Float, 0}, {"COLOR", 0, GpuFormat::kR8G8B8A8Unorm, 12}};
        EXPECT_EQ(device.CreateInputLayout(elements, 2, *vs, &layout), GPU_OK);
        GpuDepthStencilDesc ds;
        ds.depthFunc = GpuComparison::kLess;
        EXPECT_EQ(device.CreateDepthStencilState(ds, &depthState), GPU_OK);
    }
    void Bind(GpuContext& ctx) const
    {
        ctx.OMSetDepthStencilState(depthState.get(), 0);
        ctx.IASetInputLayout(layout.get());
        ctx.VSSetShader(vs.get());
        ctx.PSSetShader(ps.get());
    }
    GpuPtr<GpuVertexShader> vs;
    GpuPtr<GpuPixelShader> ps;
    GpuPtr<GpuInputLayout> layout;
    GpuPtr<GpuDepthStencilState> depthState;
};

// One picture with everything that counts rows: a sub-viewport, a scissor rectangle, a culled
// face, a depth test and a copy from a texture, drawn into `colour` and `depth`; read back whole.
std::vector<uint32_t> DrawPicture(GpuDevice& device, GpuTexture2D& colour, GpuTexture2D& depth)
{
    GpuContext& ctx = device.Context();
    GpuPtr<GpuRenderTargetView> rtv;
    GpuPtr<GpuDepthStencilView> dsv;
    GpuPtr<GpuRasterizerState> raster;
    GpuPtr<GpuBuffer> buffer;
    EXPECT_EQ(device.CreateRenderTargetView(colour, &rtv), GPU_OK);
    EXPECT_EQ(device.CreateDepthStencilView(depth, &dsv), GPU_OK);
    const ColourProgram program(device);
    GpuRasterizerDesc r;
    r.cull = GpuCull::kFront;  // clockwise with y down is the front face
    r.scissor = true;
    EXPECT_EQ(device.CreateRasterizerState(r, &raster), GPU_OK);
    // A quad in the viewport's upper half (near) and one over all of it behind (far), both
    // counter-clockwise, a clockwise triangle (culled) and a counter-clockwise one at the top left.
    const uint32_t red = 0xFF0000FF, green = 0xFF00FF00, blue = 0xFFFF0000, white = 0xFFFFFFFF;
    const std::vector<Vertex> v = {{-1, 1, 0.2f, red},   {-1, 0, 0.2f, red},    {1, 1, 0.2f, red},     {1, 0, 0.2f, red},
                                   {-1, 1, 0.8f, green}, {-1, -1, 0.8f, green}, {1, 1, 0.8f, green},   {1, -1, 0.8f, green},
                                   {-1, 1, 0.5f, white}, {1, 1, 0.5f, white},   {-1, -1, 0.5f, white}, {-1, 1, 0.1f, blue},
                                   {-1, 0, 0.1f, blue},  {0, 1, 0.1f, blue}};
    GpuBufferDesc b;
    b.byteWidth = static_cast<uint32_t>(v.size() * sizeof(Vertex));
    EXPECT_EQ(device.CreateBuffer(b, v.data(), &buffer), GPU_OK);
    GpuRenderTargetView* views[1] = {rtv.get()};
    ctx.OMSetRenderTargets(1, views, dsv.get());
    const float black[4] = {0, 0, 0, 1};
    ctx.ClearRenderTargetView(rtv.get(), black);
    ctx.ClearDepthStencilView(dsv.get(), true, true, 1.0f, 0);
    ctx.RSSetState(raster.get());
    program.Bind(ctx);
    ctx.RSSetScissorRect(GpuRect{4, 2, 60, 40});
    ctx.IASetVertexBuffer(buffer.get(), sizeof(Vertex), 0);
    ctx.RSSetViewport(GpuViewport{8, 6, 40, 30, 0, 1});
    ctx.IASetPrimitiveTopology(GpuTopology::kTriangleStrip);
    ctx.Draw(4, 0);
    ctx.Draw(4, 4);
    ctx.IASetPrimitiveTopology(GpuTopology::kTriangleList);
    ctx.Draw(3, 8);
    ctx.RSSetViewport(GpuViewport{0, 0, 64, 48, 0, 1});
    ctx.Draw(3, 11);
    // A 64 x 48 texture with a yellow top row, copied over the whole picture, then copied back out.
    GpuTexture2DDesc t;
    t.width = 64;
    t.height = 48;
    t.bindFlags = GPU_BIND_RENDER_TARGET | GPU_BIND_SHADER_RESOURCE;
    std::vector<uint32_t> image(64 * 48, 0);
    for (int x = 0; x < 64; ++x) image[x] = 0xFF00FFFF;
    const GpuSubresourceData data{image.data(), 64 * 4};
    GpuPtr<GpuTexture2D> picture, back;
    EXPECT_EQ(device.CreateTexture2D(t, &data, &picture), GPU_OK);
    EXPECT_EQ(device.CreateTexture2D(t, nullptr, &back), GPU_OK);
    std::vector<uint32_t> px(64 * 48 * 3);
    EXPECT_TRUE(ctx.ReadTexture(colour, GpuRect{0, 0, 64, 48}, px.data(), 64 * 4));
    ctx.CopyTexture(colour, *picture);
    EXPECT_TRUE(ctx.ReadTexture(colour, GpuRect{0, 0, 64, 48}, px.data() + 64 * 48, 64 * 4));
    ctx.CopyTexture(*back, colour);
    EXPECT_TRUE(ctx.ReadTexture(*back, GpuRect{0, 0, 64, 48}, px.data() + 2 * 64 * 48, 64 * 4));
    ctx.OMSetRenderTargets(0, nullptr, nullptr);
    return px;
}

TEST_F(GpuWindow, APictureDrawnIntoTheWindowIsTheOneATextureHolds)
{
    if (!device->CanTargetWindow()) GTEST_SKIP() << "the window's framebuffer cannot stand for a texture here";
    GpuTexture2DDesc c = ColourDesc(), z = DepthDesc();
    GpuPtr<GpuTexture2D> colour, depth, windowColour, windowDepth;
    ASSERT_EQ(device->CreateTexture2D(c, nullptr, &colour), GPU_OK);
    ASSERT_EQ(device->CreateTexture2D(z, nullptr, &depth), GPU_OK);
    c.bindFlags = GPU_BIND_RENDER_TARGET | GPU_BIND_WINDOW;
    z.bindFlags = GPU_BIND_DEPTH_STENCIL | GPU_BIND_WINDOW;
    ASSERT_EQ(device->CreateTexture2D(c, nullptr, &windowColour), GPU_OK);
    ASSERT_EQ(device->CreateTexture2D(z, nullptr, &windowDepth), GPU_OK);
    c.sampleCount = 4;
    GpuPtr<GpuTexture2D> refused;
    EXPECT_EQ(device->CreateTexture2D(c, nullptr, &refused), GPU_E_INVALIDARG) << "the window is single-sampled";

    const std::vector<uint32_t> expected = DrawPicture(*device, *colour, *depth);
    ASSERT_EQ(expected[10 * kWidth + 20], 0xFF0000FFu) << "the near quad in the viewport's upper half";
    ASSERT_EQ(expected[22 * kWidth + 12], 0xFF00FF00u) << "the far quad in its lower half, the clockwise triangle culled";
    ASSERT_EQ(expected[1 * kWidth + 5], 0xFF000000u) << "outside the scissor rectangle";
    ASSERT_EQ(expected[3 * kWidth + 5], 0xFFFF0000u) << "the counter-clockwise triangle";
    const std::vector<uint32_t> drawn = DrawPicture(*device, *windowColour, *windowDepth);
    for (size_t i = 0; i < expected.size(); ++i) {
        // The window may have no alpha channel: it reads as opaque.
        ASSERT_EQ(drawn[i] | 0xFF000000u, expected[i] | 0xFF000000u)
            << "picture " << i / (kWidth * kHeight) << " pixel " << i % (kWidth * kHeight);
    }

    // Presented, the window keeps its picture (a texture would).
    GpuPtr<GpuSwapChain> chain;
    ASSERT_EQ(MakeSwapChain(&chain), GPU_OK);
    EXPECT_EQ(chain->PresentTexture(*windowColour, 0), GPU_OK);
    uint32_t pixel = 0;
    ASSERT_TRUE(device->Context().ReadTexture(*windowColour, GpuRect{0, 0, 1, 1}, &pixel, 4));
    EXPECT_EQ(pixel | 0xFF000000u, 0xFF00FFFFu);
}

// Draws depth-tested quads of one colour into the bound targets (in clip space, y up, none culled).
struct QuadPainter {
    explicit QuadPainter(GpuDevice& device) : device(device), program(device)
    {
        GpuRasterizerDesc r;
        r.cull = GpuCull::kNone;
        EXPECT_EQ(device.CreateRasterizerState(r, &raster), GPU_OK);
    }
    // `untested`: drawn with the depth test off (nothing tested, nothing written).
    void Quad(float x0, float y0, float x1, float y1, float z, uint32_t colour, bool untested = false)
    {
        const Vertex v[4] = {{x0, y1, z, colour}, {x0, y0, z, colour}, {x1, y1, z, colour}, {x1, y0, z, colour}};
        GpuBufferDesc b;
        b.byteWidth = sizeof v;
        GpuPtr<GpuBuffer> buffer;
        ASSERT_EQ(device.CreateBuffer(b, v, &buffer), GPU_OK);
        GpuContext& ctx = device.Context();
        program.Bind(ctx);
        if (untested) {
            if (!off) {
                GpuDepthStencilDesc d;
                d.depthEnable = false;
                EXPECT_EQ(device.CreateDepthStencilState(d, &off), GPU_OK);
            }
            ctx.OMSetDepthStencilState(off.get(), 0);
        }
        ctx.RSSetState(raster.get());
        ctx.IASetVertexBuffer(buffer.get(), sizeof(Vertex), 0);
        ctx.IASetPrimitiveTopology(GpuTopology::kTriangleStrip);
        ctx.Draw(4, 0);
        buffers.push_back(std::move(buffer));  // kept until the draws are done
    }
    GpuDevice& device;
    const ColourProgram program;
    GpuPtr<GpuRasterizerState> raster;
    GpuPtr<GpuDepthStencilState> off;
    std::vector<GpuPtr<GpuBuffer>> buffers;
};

// A colour texture and a depth texture of the given descriptions, with their views.
struct TargetPair {
    TargetPair(GpuDevice& device, const GpuTexture2DDesc& c, const GpuTexture2DDesc& z)
    {
        EXPECT_EQ(device.CreateTexture2D(c, nullptr, &colour), GPU_OK);
        EXPECT_EQ(device.CreateTexture2D(z, nullptr, &depth), GPU_OK);
        EXPECT_EQ(device.CreateRenderTargetView(*colour, &rtv), GPU_OK);
        EXPECT_EQ(device.CreateDepthStencilView(*depth, &dsv), GPU_OK);
    }
    GpuPtr<GpuTexture2D> colour, depth;
    GpuPtr<GpuRenderTargetView> rtv;
    GpuPtr<GpuDepthStencilView> dsv;
};

// The window's depth is kept beside its picture: draws with and without the depth test mixed, the
// depth written before a present still tested after it, give the pixels a pair of textures holds.
TEST_F(GpuWindow, TheWindowsDepthOutlivesAPresent)
{
    if (!device->CanTargetWindow()) GTEST_SKIP() << "the window's framebuffer cannot stand for a texture here";
    GpuPtr<GpuSwapChain> chain;
    ASSERT_EQ(MakeSwapChain(&chain), GPU_OK);
    GpuContext& ctx = device->Context();
    QuadPainter paint(*device);
    const uint32_t red = 0xFF0000FF, green = 0xFF00FF00, blue = 0xFFFF0000, white = 0xFFFFFFFF;
    const auto run = [&](bool window) {
        GpuTexture2DDesc c = ColourDesc(), z = DepthDesc();
        if (window) {
            c.bindFlags = GPU_BIND_RENDER_TARGET | GPU_BIND_WINDOW;
            z.bindFlags = GPU_BIND_DEPTH_STENCIL | GPU_BIND_WINDOW;
        }
        TargetPair targets(*device, c, z);
        GpuPtr<GpuTexture2D>& colour = targets.colour;
        GpuPtr<GpuRenderTargetView>& rtv = targets.rtv;
        GpuPtr<GpuDepthStencilView>& dsv = targets.dsv;
        GpuRenderTargetView* views[1] = {rtv.get()};
        ctx.OMSetRenderTargets(1, views, dsv.get());
        ctx.RSSetViewport(GpuViewport{0, 0, kWidth, kHeight, 0, 1});
        const float black[4] = {0, 0, 0, 1};
        ctx.ClearRenderTargetView(rtv.get(), black);
        ctx.ClearDepthStencilView(dsv.get(), true, true, 1.0f, 0);
        paint.Quad(-1, -1, 1, 1, 0.9f, green, true);  // writes no depth
        paint.Quad(-1, 0, 1, 1, 0.5f, red);           // the upper half at 0.5
        if (window) {
            EXPECT_EQ(chain->PresentTexture(*colour, 0), GPU_OK);
        }
        paint.Quad(-1, -1, 0, 1, 0.9f, blue, true);  // the left half, untested
        paint.Quad(-1, -1, 1, 1, 0.7f, white);       // behind the red's depth, before the clear's
        std::vector<uint32_t> px(kWidth * kHeight);
        EXPECT_TRUE(ctx.ReadTexture(*colour, GpuRect{0, 0, kWidth, kHeight}, px.data(), kWidth * 4));
        ctx.OMSetRenderTargets(0, nullptr, nullptr);
        return px;
    };
    const std::vector<uint32_t> plain = run(false), window = run(true);
    ASSERT_EQ(plain[5 * kWidth + 5], blue);
    ASSERT_EQ(plain[5 * kWidth + 50], red);
    ASSERT_EQ(plain[40 * kWidth + 5], white);
    for (size_t i = 0; i < plain.size(); ++i) ASSERT_EQ(window[i] | 0xFF000000u, plain[i]) << "pixel " << i;
}

// The window lent to a texture and its depth buffer: the same pixels and depths come out of the pair
// as without the loan, whether the loan starts with a clear or with draws over what the pair held;
// a copy of the texture over the window finds its picture there and keeps it when the texture is
// drawn into again, and a clear of the window for itself first gives the pair back what was drawn
// into it.
TEST_F(GpuWindow, ATextureLentTheWindowKeepsItsPixelsAndDepths)
{
    if (!device->CanTargetWindow()) GTEST_SKIP() << "the window's framebuffer cannot stand for a texture here";
    GpuTexture2DDesc c = ColourDesc(), z = DepthDesc();
    GpuPtr<GpuTexture2D> windowColour;
    GpuTexture2DDesc wc = c;
    wc.bindFlags = GPU_BIND_RENDER_TARGET | GPU_BIND_WINDOW;
    ASSERT_EQ(device->CreateTexture2D(wc, nullptr, &windowColour), GPU_OK);
    GpuPtr<GpuRenderTargetView> windowView;
    ASSERT_EQ(device->CreateRenderTargetView(*windowColour, &windowView), GPU_OK);
    GpuContext& ctx = device->Context();
    QuadPainter paint(*device);
    const uint32_t red = 0xFF0000FF, green = 0xFF00FF00, blue = 0xFFFF0000;
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};

    const auto run = [&](bool lend, bool clearFirst, std::vector<uint32_t>* shown) {
        TargetPair targets(*device, c, z);
        GpuPtr<GpuTexture2D>&colour = targets.colour, &depth = targets.depth;
        GpuPtr<GpuRenderTargetView>& rtv = targets.rtv;
        GpuPtr<GpuDepthStencilView>& dsv = targets.dsv;
        GpuRenderTargetView* pair[1] = {rtv.get()};
        GpuRenderTargetView* window[1] = {windowView.get()};
        // Before any loan: a near red quad over the upper half.
        ctx.OMSetRenderTargets(1, pair, dsv.get());
        ctx.RSSetViewport(GpuViewport{0, 0, kWidth, kHeight, 0, 1});
        ctx.ClearRenderTargetView(rtv.get(), black);
        ctx.ClearDepthStencilView(dsv.get(), true, true, 1.0f, 0);
        paint.Quad(-1, 0, 1, 1, 0.2f, red);
        ctx.OMSetRenderTargets(1, window, nullptr);
        if (lend) {
            EXPECT_TRUE(ctx.LendWindow(*colour, depth.get()));
        }
        // A far green quad over everything (hidden under the red one), into the pair again; with
        // `clearFirst` the pair is cleared first and the green covers all.
        ctx.OMSetRenderTargets(1, pair, dsv.get());
        if (clearFirst) {
            ctx.ClearRenderTargetView(rtv.get(), white);
            ctx.ClearDepthStencilView(dsv.get(), true, true, 1.0f, 0);
        }
        paint.Quad(-1, -1, 1, 1, 0.8f, green);
        ctx.CopyTexture(*windowColour, *colour);
        // A nearest white quad at the top left into the pair after the copy: not in the window.
        paint.Quad(-1, 0.5f, -0.5f, 1, 0.1f, 0xFFFFFFFF);
        shown->assign(kWidth * kHeight, 0);
        EXPECT_TRUE(ctx.ReadTexture(*windowColour, GpuRect{0, 0, kWidth, kHeight}, shown->data(), kWidth * 4));
        // The window cleared for itself, then a blue quad between the two over the lower three
        // quarters into the pair: it shows only where the depth the pair kept is the green's.
        ctx.OMSetRenderTargets(1, window, nullptr);
        ctx.ClearRenderTargetView(windowView.get(), black);
        ctx.OMSetRenderTargets(1, pair, dsv.get());
        paint.Quad(-1, -1, 1, 0.5f, 0.5f, blue);
        std::vector<uint32_t> px(kWidth * kHeight);
        EXPECT_TRUE(ctx.ReadTexture(*colour, GpuRect{0, 0, kWidth, kHeight}, px.data(), kWidth * 4));
        ctx.OMSetRenderTargets(0, nullptr, nullptr);
        return px;
    };
    for (bool clearFirst : {false, true}) {
        std::vector<uint32_t> shownPlain, shownLent;
        const std::vector<uint32_t> plain = run(false, clearFirst, &shownPlain);
        const std::vector<uint32_t> lent = run(true, clearFirst, &shownLent);
        ASSERT_EQ(plain[5 * kWidth + 40], clearFirst ? green : red) << "above the blue";
        ASSERT_EQ(plain[20 * kWidth + 40], clearFirst ? blue : red) << "the blue under the red, over the green";
        ASSERT_EQ(plain[40 * kWidth + 40], blue) << "the blue over the green";
        ASSERT_EQ(plain[5 * kWidth + 5], 0xFFFFFFFFu) << "the white drawn after the copy";
        ASSERT_EQ(shownPlain[5 * kWidth + 5] | 0xFF000000u, clearFirst ? green : red) << "the window has no white";
        for (size_t i = 0; i < plain.size(); ++i) {
            ASSERT_EQ(lent[i], plain[i]) << "clear first " << clearFirst << ", pixel " << i;
            ASSERT_EQ(shownLent[i] | 0xFF000000u, shownPlain[i] | 0xFF000000u)
                << "in the window: clear first " << clearFirst << ", pixel " << i;
        }
    }
}

}  // namespace gpu_window_test
