// The display device and frame: start-up and shutdown, the frame texture and its copy to the back
// buffer, pacing against the vertical blank, present, device loss and rebuild.
#include "gfx/display.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/console.h"
#include "core/matrix.h"
#include "core/object.h"
#include "gfx/debug_overlay.h"
#include "gfx/draw_shapes.h"
#include "gfx/draw_state.h"
#include "gfx/draw_surface.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_texture_internal.h"
#include "gfx/lights.h"
#include "gfx/shader.h"
#include "gfx/state_manager.h"
#include "gfx/surface.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "gfx/view_state.h"
#include "platform/window/window.h"

// Shared timing settings. The pacing and present code reads targetFrameRate, swapInterval,
// timingMethod and displayResetCountdown from here, and writes back vsync, refreshRate and
// vblankAbandoned.
DisplayTiming g_DisplayTiming;
// Non-owning view of the device for the rest of the renderer. The objects belong to g_display;
// CreateDevice fills the pointers, DestroyDevice clears them, and generation rises by one with
// each device made.
GRDevice g_GRDevice;

namespace {

// One slot stays free to tell a full ring from an empty one, so at most 59 wait durations are
// held.
constexpr int kWaitRing = 60;

// Owns the device and what hangs on it. The device is declared first, so on destruction it goes
// last, after the back buffer view and the swap chain made from it.
struct DisplayState {
    std::unique_ptr<GpuDevice> device;
    GpuPtr<GpuSwapChain> swapChain;
    GpuPtr<GpuRenderTargetView> backBufferView;
    GRDeviceBackend wanted = GRDeviceBackend::kWindow;
    std::string programCacheFolder;  // where the GL back ends keep linked programs ("": nowhere)
    void* window = nullptr;
    uint32_t flags = 0;
    std::string description;
    // Sizes.
    int32_t displayWidth = 0, displayHeight = 0;
    int32_t swapWidth = 640, swapHeight = 480;
    int32_t windowWidth = 640, windowHeight = 480;
    bool fullscreenRequested = false, fullscreenActive = false;
    bool resizing = false;
    bool firstPresent = true;
    bool framePresented = false;  // the last present showed the frame texture, not the back buffer
    // Settings from the flags.
    bool vsync = true;
    bool textureInterpolation = false;
    bool keepAspect = false;
    uint32_t msaaMask = 0;
    int32_t msaaLevel = 0;
    bool deviceReady = false;
    bool lossReported = false;
    int32_t frameOpen = 0;
    bool drawEvent = true;
    // Pacing.
    int64_t lastEnd = -1;
    // Microseconds the frames run ahead of the target rate (positive) or behind it (negative). The
    // next pacing wait is lengthened or shortened by it.
    int64_t carry = 0;
    // Durations of the latest vertical-blank waits; slowWaits counts those in the ring that took
    // over 1.1 refresh periods.
    int64_t waits[kWaitRing] = {};
    int32_t waitWrite = 0, waitOldest = 0, slowWaits = 0;
    bool sleepFallback = false;
    bool fallbackReported = false;  // the fall-back was announced and no vertical-blank wait has worked since
    int32_t monitor = -1;
    // The part of the last present spent in GR_D3D_FramePacing. GR_EndFrame subtracts it so that
    // presentTime holds the cost of presenting alone.
    int64_t pacingWaitTime = 0;
    int64_t presentTime = 0;
    float compositionRate = 60.0f, pacingRate = 60.0f;
    // Called with the microseconds left to sleep; what it returns is slept instead, so it can
    // spend idle time on work.
    GRPendingWork pendingWork = nullptr;
    // The one-pixel white texture of the shape drawers.
    int32_t whiteTextureId = -1;
    int32_t viewport[4] = {};  // the viewport record of GR_D3D_SetViewPort
    // Display reset: the window size asked for (-1: none), the windowed size to return to when
    // fullscreen ends, the last windowed size, and whether the next reset keeps the window's place.
    int32_t pendingWidth = -1, pendingHeight = -1;
    int32_t savedWidth = -1, savedHeight = -1;
    int32_t rememberedWidth = 640, rememberedHeight = 480;
    bool keepPosition = false;
    DisplayCounters counters;
};
DisplayState g_display;

// The return after the switch serves a value outside the enumeration, which gets the null back
// end.
GpuBackendKind KindOf(GRDeviceBackend b)
{
    switch (b) {
        case GRDeviceBackend::kNull: return GpuBackendKind::kNull;
        case GRDeviceBackend::kWindow: return GpuBackendKind::kGlWindow;
        case GRDeviceBackend::kOffscreen: return GpuBackendKind::kGlOffscreen;
    }
    return GpuBackendKind::kNull;
}

// Only the indices and the count are cleared. Old durations stay in the array but are not read,
// since a slot is written again before it becomes the oldest entry. The three must be zeroed
// together, or slowWaits would count waits no longer in the ring.
void EmptyWaitRing() { g_display.waitWrite = g_display.waitOldest = g_display.slowWaits = 0; }

// The pacing falls back to sleeping. A display reset or another monitor tries the vertical blank
// again; failing the same way it is not announced again.
void SetFallback(const char* message)
{
    if (!g_display.fallbackReported) OutputConsole->Output("%s", message);
    g_display.fallbackReported = true;
    // From the next present on, GR_D3D_Present skips GR_D3D_FramePacing and passes an interval of
    // 1 or 0 according to the vsync setting.
    g_display.sleepFallback = true;
    g_DisplayTiming.vblankAbandoned = true;
    EmptyWaitRing();
}

// Makes the device: the wanted back end first, then the ones that need less (a window needs a
// display; the offscreen device needs the software rasteriser).
bool CreateDevice()
{
    DisplayState& d = g_display;
    // A loss of the new device must be reported again; GR_D3D_ReportHResult stays quiet about
    // losses while this is set.
    d.lossReported = false;
    // With kWindow wanted the order is window, offscreen, null. With kOffscreen wanted that back
    // end is tried twice before the null one.
    GRDeviceBackend order[3] = {d.wanted, GRDeviceBackend::kOffscreen, GRDeviceBackend::kNull};
    std::string why;
    for (GRDeviceBackend b : order) {
        if (b == GRDeviceBackend::kWindow && !d.window) continue;
        GpuDeviceParams params;
        params.backend = KindOf(b);
        params.window = d.window;
        params.programCacheFolder = d.programCacheFolder;
        d.device = Gpu_CreateDevice(params, &why);
        if (d.device) break;
        DebugConsole->Output("Graphics: %s\n", why.c_str());
    }
    if (!d.device) {
        GR_D3D_ReportHResult(GPU_E_FAIL, "", __LINE__, __FILE__);
        return false;
    }
    // One line names the device really made, and whether it draws in software.
    d.description = d.device->Description();
    // Only the first device is announced; one made again after a loss, or after a shutdown without
    // Display_Reset, adds no second line.
    if (d.counters.devicesMade == 0) {
        const char* software = d.device->DriverType() == GpuDriverType::kSoftware ? ", software" : "";
        switch (d.device->Kind()) {
            case GpuBackendKind::kGlWindow: ReleaseConsole->Output("Graphics: %s%s, in the window\n", d.description.c_str(), software); break;
            case GpuBackendKind::kGlOffscreen: ReleaseConsole->Output("Graphics: %s%s, offscreen\n", d.description.c_str(), software); break;
            case GpuBackendKind::kNull: ReleaseConsole->Output("Graphics: none, nothing is drawn\n"); break;
        }
    }
    ++d.counters.devicesMade;
    g_GRDevice.device = d.device.get();
    // The context is part of the device, so this pointer is valid only as long as d.device holds
    // it.
    g_GRDevice.context = &d.device->Context();
    g_GRDevice.featureLevel = d.device->FeatureLevel();
    ++g_GRDevice.generation;
    return true;
}

void ReleaseBackBuffer()
{
    // The view and its published pointer go together, so that g_GRDevice never points to a freed
    // view.
    g_display.backBufferView.reset();
    g_GRDevice.backBufferView = nullptr;
}

// Creates the swap chain, or resizes the existing one; binds and clears its back buffer.
void CreateSwapChain(void* window, int32_t width, int32_t height, uint32_t flags)
{
    DisplayState& d = g_display;
    GpuDevice* device = d.device.get();
    GpuContext* ctx = GR_Context();
    if (!device) return;
    d.window = window;
    d.flags = flags;
    // A minimised window can ask for a size of 0; buffers are made at least 1 x 1.
    d.swapWidth = g_GRDevice.backBufferWidth = std::max(width, 1);
    d.swapHeight = g_GRDevice.backBufferHeight = std::max(height, 1);
    d.framePresented = false;  // the new back buffer is cleared below
    if (d.swapChain) {
        OutputConsole->Output("Resizing swap chain...\n");
        d.resizing = true;
        // The target is unbound and its view released before the resize, so that nothing refers to
        // the buffers being replaced.
        ctx->OMSetRenderTargets(0, nullptr, nullptr);
        ReleaseBackBuffer();
        uint32_t result = d.swapChain->ResizeBuffers(2, d.swapWidth, d.swapHeight, GpuFormat::kB8G8R8A8Unorm);
        const uint32_t full = d.swapChain->SetFullscreenState(d.fullscreenRequested);
        // The request stays set although the switch did not happen, so the next call of this
        // function asks for fullscreen again.
        if (d.fullscreenRequested && full == GPU_E_NOT_AVAILABLE) {
            OutputConsole->Output("Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n");
            d.fullscreenActive = false;
        } else {
            d.fullscreenActive = d.fullscreenRequested;
        }
        // Sized once more after the fullscreen switch, so that the buffers end at the wanted size
        // whatever the switch did to them. A failed first resize is kept as the result instead.
        if (!Gpu_Failed(result)) result = d.swapChain->ResizeBuffers(2, d.swapWidth, d.swapHeight, GpuFormat::kB8G8R8A8Unorm);
        d.resizing = false;
        // Handling the loss destroys this device and runs this function again from
        // MakeDeviceObjects, this time creating a new chain. The local device and context pointers
        // are stale afterwards, so nothing may follow but the return.
        if (result == GPU_E_DEVICE_REMOVED) {
            GR_D3D_HandleDeviceLost();
            return;
        }
        if (!GR_REPORT(result, "g_SwapChain->ResizeBuffers")) return;
    } else {
        ctx->OMSetRenderTargets(0, nullptr, nullptr);
        ReleaseBackBuffer();
        // Pushes the unbinding and the release through to the device before a new chain is made
        // for the window.
        ctx->Flush();
        GpuSwapChainDesc desc;
        desc.window = window;
        desc.width = d.swapWidth;
        desc.height = d.swapHeight;
        desc.format = GpuFormat::kB8G8R8A8Unorm;
        desc.bufferCount = 1;
        desc.windowed = !d.fullscreenRequested;
        if (!GR_REPORT(device->CreateSwapChain(desc, &d.swapChain), "pDXGIFactory->CreateSwapChain")) return;
        // The desktop size is what GR_GetDisplayWidth and GR_GetDisplayHeight report, and the
        // first fallback of GR_GetMonitorSize.
        d.swapChain->DesktopSize(&d.displayWidth, &d.displayHeight);
        d.fullscreenActive = false;
        if (d.fullscreenRequested) {
            if (d.swapChain->SetFullscreenState(true) == GPU_E_NOT_AVAILABLE)
                OutputConsole->Output("Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n");
            else d.fullscreenActive = true;
        }
    }
    GpuTexture2D* buffer = d.swapChain->GetBuffer();
    if (!buffer || !GR_REPORT(device->CreateRenderTargetView(*buffer, &d.backBufferView), "GR_D3D_Device->CreateRenderTargetView")) return;
    g_GRDevice.backBufferView = d.backBufferView.get();
    // The real size is read from the buffer and may differ from the one asked for, which stays in
    // d.swapWidth and d.swapHeight.
    g_GRDevice.backBufferWidth = buffer->Desc().width;
    g_GRDevice.backBufferHeight = buffer->Desc().height;
    GpuRenderTargetView* views[1] = {d.backBufferView.get()};
    ctx->OMSetRenderTargets(1, views, nullptr);
    g_GRDevice.viewport = GpuViewport{0, 0, static_cast<float>(buffer->Desc().width), static_cast<float>(buffer->Desc().height), 0, 1};
    ctx->RSSetViewport(g_GRDevice.viewport);
    const float black[4] = {0, 0, 0, 1};
    ctx->ClearRenderTargetView(d.backBufferView.get(), black);
}

// Everything made on the device, in the order that leaves nothing bound to a released object.
void ReleaseDeviceObjects()
{
    DisplayState& d = g_display;
    // GR_D3D_Init also comes here when no device could be made, so a missing context has to be
    // accepted.
    if (GpuContext* ctx = GR_Context()) {
        ctx->OMSetRenderTargets(0, nullptr, nullptr);
        ctx->Flush();
    }
    d.swapChain.reset();
    ReleaseBackBuffer();
    Graphics::FreeDefaultTextures();
    GR_ReleaseVertexResources();
    D3DShader_ReleaseAll();
    Graphics::FlushAllTextures(true);
    g_StateManager.ReleaseAll();
}

// ReleaseDeviceObjects must run first, while the context still exists to unbind and flush.
// Clearing deviceReady makes GR_StartFrame and GR_EndFrame refuse until a new device is complete.
void DestroyDevice()
{
    g_display.device.reset();
    g_GRDevice.device = nullptr;
    g_GRDevice.context = nullptr;
    g_display.deviceReady = false;
}

// After a device was made: the swap chain, default textures, shaders and every state marked.
bool MakeDeviceObjects()
{
    DisplayState& d = g_display;
    CreateSwapChain(d.window, d.swapWidth, d.swapHeight, d.flags);
    // CreateSwapChain returns nothing, so a missing chain is the sign of its failure.
    if (!d.swapChain) return false;
    Graphics::SetMaxTextureSize();
    Graphics::RestoreDefaultTextures();
    GR_CreateBuiltinShaders();
    D3DShader_RecreateAll();
    // A new context knows none of the states set on the old one, so all of them are marked to be
    // sent again.
    g_StateManager.MarkDirty(~0u);
    // Set last: frames are refused until the chain, textures and shaders are all there.
    d.deviceReady = true;
    return true;
}

// The frame texture when it can be shown in place of the back buffer: the window itself, or
// single-sampled, of the back buffer's size and of a format that copies into it (so that showing it
// gives the pixels a copy would); null otherwise.
GpuTexture2D* FrameAsBackBuffer()
{
    const DisplayState& d = g_display;
    if (!d.device || !GR_FrameTexture || !d.swapChain || !GR_Context()) return nullptr;
    const D3DTextureResources* frame = GR_FrameTexture->resources.get();
    GpuTexture2D* back = d.swapChain->GetBuffer();
    if (!frame || !frame->texture || (frame->flags & TEXRES_MULTISAMPLED) || !back) return nullptr;
    const GpuTexture2DDesc& f = frame->texture->Desc();
    // A texture that is the window itself needs no size or format check, as nothing has to be
    // copied.
    if (f.bindFlags & GPU_BIND_WINDOW) return frame->texture.get();  // drawn where it is shown
    const GpuTexture2DDesc& b = back->Desc();
    // For a back buffer of 640 x 480, a frame of 640 x 480 in a copyable format qualifies; one of
    // 320 x 240 gives null, and GR_D3D_CopyFrameToBackBuffer then stretches it with a draw.
    return f.width == b.width && f.height == b.height && Gpu_CanCopy(b.format, f.format) ? frame->texture.get() : nullptr;
}

}  // namespace

// ---- settings and sizes -------------------------------------------------------------------------

void GR_SetDeviceBackend(GRDeviceBackend backend) { g_display.wanted = backend; }
void GR_SetProgramCacheFolder(const std::string& folder) { g_display.programCacheFolder = folder; }
GRDeviceBackend GR_GetDeviceBackend() { return g_display.wanted; }
void GR_Display_SetVersion2Game(bool version2) { g_StateManager.SetVersion2Game(version2); }
void GR_SetPendingWorkHook(GRPendingWork hook) { g_display.pendingWork = hook; }
int32_t GR_GetWindowWidth() { return g_display.windowWidth; }
int32_t GR_GetWindowHeight() { return g_display.windowHeight; }
// The buffer's own size, which can differ from the window size returned by GR_GetWindowWidth.
int32_t GR_GetBackBufferWidth() { return g_GRDevice.backBufferWidth; }
int32_t GR_GetBackBufferHeight() { return g_GRDevice.backBufferHeight; }
int32_t GR_GetDisplayWidth() { return g_display.displayWidth; }
int32_t GR_GetDisplayHeight() { return g_display.displayHeight; }
int32_t Display_GetClientWidth() { return g_display.windowWidth; }
int32_t Display_GetClientHeight() { return g_display.windowHeight; }
bool GR_Display_TextureInterpolation() { return g_display.textureInterpolation; }
bool GR_Display_KeepAspect() { return g_display.keepAspect; }
int32_t GR_Display_MSAALevel() { return g_display.msaaLevel; }
// The stored text outlives the device, so the device is checked to give an empty text after a
// shutdown.
const char* GR_Display_DeviceDescription() { return g_display.device ? g_display.description.c_str() : ""; }
bool GR_IsDeviceReady() { return g_display.deviceReady; }
bool GR_GetDrawEventEnabled() { return g_display.drawEvent; }
void GR_SetDrawEventEnabled(bool on) { g_display.drawEvent = on; }
const DisplayCounters& Display_GetCounters() { return g_display.counters; }

// Returns true on success, so that GR_REPORT can stand in a condition. Ordinary failures are
// printed each time, a lost device only once.
bool GR_D3D_ReportHResult(uint32_t result, const char* call, int32_t line, const char* file)
{
    if (!Gpu_Failed(result)) return true;
    const bool lost = result == GPU_E_DEVICE_REMOVED || result == GPU_E_DEVICE_RESET;
    // After a loss many calls fail for the same reason. Only the first is printed, until
    // CreateDevice clears the mark.
    if (lost && g_display.lossReported) return false;
    OutputConsole->Output("Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s", result, call ? call : "", line,
                          file ? file : "");
    if (lost) {
        // The device knows why it was removed; without one, the failing result is printed as the
        // reason.
        const uint32_t reason = g_display.device ? g_display.device->GetDeviceRemovedReason() : result;
        OutputConsole->Output("\nDevice lost - reason: 0x%x\n", reason);
        g_display.lossReported = true;
    } else {
        OutputConsole->Output("\n");
    }
    return false;
}

// ---- start-up and shutdown ----------------------------------------------------------------------

bool GR_D3D_Init(void* window, int32_t width, int32_t height, uint32_t flags)
{
    // A second call starts over; objects of the old device can't be carried to the new one.
    if (g_display.device) GR_Shutdown();
    DisplayState& d = g_display;
    // 1. The render size: the requested size within the window's client size.
    const WindowSize client = Window_GetClientSize();
    // A request for 1920 x 1080 in a client area of 1280 x 720 renders at 1280 x 720. An unknown
    // client size (0) leaves the request as it is.
    GR_RenderSize.width = client.width > 0 ? std::min(width, client.width) : width;
    GR_RenderSize.height = client.height > 0 ? std::min(height, client.height) : height;
    // 2. The display.
    d.window = window;
    d.flags = flags;
    d.fullscreenRequested = (flags & GR_DISPLAY_FULLSCREEN) != 0;
    d.windowWidth = d.swapWidth = std::max(width, 1);
    d.windowHeight = d.swapHeight = std::max(height, 1);
    // In fullscreen the window's actual size replaces the requested one for both the window and
    // the swap chain.
    if (d.fullscreenRequested && client.width > 0 && client.height > 0) {
        d.windowWidth = d.swapWidth = client.width;
        d.windowHeight = d.swapHeight = client.height;
    }
    d.msaaLevel = 0;
    d.vsync = (flags & GR_DISPLAY_VSYNC) != 0;
    g_DisplayTiming.vsync = d.vsync;
    // MakeDeviceObjects runs only when a device was made. The release below copes with either one
    // failing.
    if (!CreateDevice() || !MakeDeviceObjects()) {
        ReleaseDeviceObjects();
        DestroyDevice();
        return false;
    }
    d.textureInterpolation = (flags & GR_DISPLAY_INTERPOLATE) != 0;
    d.keepAspect = (flags & GR_DISPLAY_KEEP_ASPECT) != 0;
    d.msaaMask = 0;
    // Each sample count is a power of two and serves as its own bit in the mask. A count must work
    // for both colour and depth: colour at 2, 4 and 8 with depth at 2 and 4 gives 2 | 4 = 6.
    for (uint32_t samples : {2u, 4u, 8u, 16u}) {
        if (d.device->CheckMultisampleQualityLevels(GpuFormat::kR8G8B8A8Unorm, samples) > 0) d.msaaMask |= samples;
        if (d.device->CheckMultisampleQualityLevels(GpuFormat::kD24UnormS8Uint, samples) == 0) d.msaaMask &= ~samples;
    }
    // 3. - 8. Matrices, states, a clear and the default view.
    const Matrix4 identity = Matrix4::Identity();
    GR_Matrix_SetViewProjection(&identity, nullptr, nullptr);
    RenderStateManager::SetDefaults();
    GR_ResetRenderStates();
    GR_Clear(0, 1.0f, 0, 7);
    VertexBuilder_Flush();
    GR_D3D_SetViewPort(0, 0, g_GRDevice.backBufferWidth, g_GRDevice.backBufferHeight);
    GR_SetupView(0, 0, static_cast<float>(g_GRDevice.backBufferWidth), static_cast<float>(g_GRDevice.backBufferHeight), 0);
    // 10. The one-pixel white texture.
    if (d.whiteTextureId == -1 || !GR_Texture_Find(d.whiteTextureId)) {
        const uint8_t pixel[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        d.whiteTextureId = GR_Texture_Create(1, 1, pixel, 4);
    }
    // Comes last because it may make the font texture, which needs a finished device.
    DebugOverlay_Init();
    return true;
}

void GR_Shutdown()
{
    DisplayState& d = g_display;
    // Done before the device check, so that the id is dropped even when the device is already
    // gone.
    if (d.whiteTextureId != -1) GR_Texture_Free(d.whiteTextureId);
    d.whiteTextureId = -1;
    if (!d.device) return;
    // Queued vertices may refer to the textures and surfaces freed below, so they are drawn first.
    VertexBuilder_Flush();
    DebugOverlay_ReleaseFont();
    GR_Surface_FreeAll();
    ReleaseDeviceObjects();
    DestroyDevice();
    // A shutdown in the middle of a frame must not leave it open, or GR_D3D_BeginFrame would
    // refuse every frame of the next device.
    d.frameOpen = 0;
}

// ---- the frame ----------------------------------------------------------------------------------

int64_t GR_GetPresentTime() { return g_display.presentTime; }

bool GR_StartFrame()
{
    if (!g_display.deviceReady) return false;
    ++g_display.counters.framesStarted;
    GR_D3D_BeginFrame();
    return true;
}

bool GR_EndFrame(bool present)
{
    DisplayState& d = g_display;
    if (!d.deviceReady) return false;
    ++d.counters.framesEnded;
    GR_D3D_EndFrame();
    if (present) {
        ++d.counters.framesPresented;
        const int64_t start = Timer_GetTime();
        GR_D3D_Present();
        // With 16,000 µs for the whole call, of which 14,000 were spent waiting in the pacing, the
        // present time is 2,000.
        d.presentTime = Timer_GetTime() - start - d.pacingWaitTime;
    } else {
        // A frame that isn't shown is still paced, so that the loop keeps its rate.
        GR_D3D_FramePacing();
        d.presentTime = 0;
    }
    return true;
}

bool GR_D3D_BeginFrame()
{
    DisplayState& d = g_display;
    // Refuses to nest: a frame already open keeps its render target and timing markers.
    if (d.frameOpen || !d.device) return false;
    Graphics::RestoreTextureStages();
    Graphics::SetRenderTarget(0, GR_FrameTexture);
    d.frameOpen = 1;
    Timing_BeginFrame();
    return true;
}

void GR_D3D_EndFrame()
{
    DisplayState& d = g_display;
    if (!d.frameOpen) return;
    // The device can be lost while a frame is open. Drawing is then skipped, but the frame is
    // still closed below.
    if (d.device) {
        // The overlay is drawn before the flush so that its own vertices reach this frame.
        DebugOverlay_Draw();
        VertexBuilder_Flush();
        VertexBuilder_EndFrame();
    }
    d.frameOpen = 0;
}

// Shows the frame and returns true in every case, also after a lost device. The frame during which
// the device was lost is not shown again.
bool GR_D3D_Present()
{
    DisplayState& d = g_display;
    if (!d.swapChain) return true;
    d.firstPresent = false;  // the window is shown when it is made
    // The frame texture is shown as it is where it can stand for the back buffer; else it is drawn
    // into the back buffer first.
    GpuTexture2D* frame = FrameAsBackBuffer();
    // The frame's last queued vertices must be in the texture before it is shown; the copy does
    // this flush itself.
    if (frame) VertexBuilder_Flush();
    else GR_D3D_CopyFrameToBackBuffer();
    d.framePresented = frame != nullptr;
    d.pacingWaitTime = 0;
    // With the countdown at 1 a display reset is due, so neither the pacing nor the present runs.
    if (g_DisplayTiming.displayResetCountdown != 1) {
        uint32_t interval;
        if (g_DisplayTiming.timingMethod == 0 || d.sleepFallback) {
            interval = d.vsync ? 1 : 0;
        } else {
            // The frame's drawing goes to the device before the wait, so that a device that draws
            // on threads of its own (the software rasteriser) draws it during the wait, not after.
            if (GpuContext* ctx = GR_Context()) ctx->Flush();
            const int64_t start = Timer_GetTime();
            const bool noWait = GR_D3D_FramePacing();
            d.pacingWaitTime = Timer_GetTime() - start;
            // After a paced wait the interval is 1. When the pacing didn't wait, because the frame
            // was late or pacing is off, it is 0 for a swapInterval of 0 and 1 otherwise.
            interval = !noWait ? 1 : (g_DisplayTiming.swapInterval == 0 ? 0 : 1);
        }
        const uint32_t result = frame ? d.swapChain->PresentTexture(*frame, interval) : d.swapChain->Present(interval);
        if (result == GPU_E_DEVICE_REMOVED || result == GPU_E_DEVICE_RESET) {
            GR_D3D_ReportHResult(result, "g_SwapChain->Present", __LINE__, __FILE__);
            GR_D3D_HandleDeviceLost();
            // The chain was replaced by the rebuild, so the refresh-rate part below is left to the
            // next present.
            return true;
        }
        // A covered window is a normal state, not an error to report.
        if (result != GPU_STATUS_OCCLUDED) GR_REPORT(result, "g_SwapChain->Present");
    }
    // The refresh rate of the display that shows the window; a new display starts vertical-blank
    // timing afresh.
    if (d.swapChain) {
        const double rate = d.swapChain->RefreshRate();
        // An unknown rate (0) keeps the previous one, which starts at 60.
        if (rate > 0) d.compositionRate = d.pacingRate = static_cast<float>(rate);
        const int32_t monitor = d.swapChain->DisplayIndex();
        // The stored index starts at -1, so the first present on a real display also comes through
        // here.
        if (monitor != d.monitor) {
            d.monitor = monitor;
            d.sleepFallback = false;
            g_DisplayTiming.vblankAbandoned = false;
            EmptyWaitRing();
        }
        d.pacingRate = std::min(d.pacingRate, d.compositionRate);
        g_DisplayTiming.refreshRate = d.pacingRate;
    }
    return true;
}

// Holds the frame until its share of time is used up, by a coarse sleep followed by a wait for the
// vertical blank. Returns false when it waited or a display reset is due, true when the frame went
// straight through.
bool GR_D3D_FramePacing()
{
    DisplayState& d = g_display;
    const int64_t previousEnd = d.lastEnd;
    const int64_t now = Timer_GetTime();
    // The first call counts as starting now, so it can wait a full budget. previousEnd stays -1,
    // which keeps it out of the carry.
    if (d.lastEnd == -1) d.lastEnd = now;
    const int32_t speed = std::max(g_DisplayTiming.targetFrameRate, 1);
    // Whole microseconds per frame: 16,666 at 60 frames a second.
    const auto budget = static_cast<int64_t>(1000000 / speed);
    const float vblank = 1000000.0f / (d.pacingRate > 0 ? d.pacingRate : 60.0f);
    bool noWait = true;
    if (g_DisplayTiming.displayResetCountdown == 1) {
        noWait = false;
    } else if (g_DisplayTiming.swapInterval > 0 && now - d.lastEnd - d.carry < budget && d.swapChain) {
        // Sleeps until 1,500 µs before the frame is due and leaves the rest to the vertical blank.
        // At 60 frames a second, 5,000 µs after the last end and with no carry, this is 16,666 -
        // 1,500 - 5,000 = 10,166. The clamp keeps a late frame from giving a negative sleep.
        int64_t sleep = std::clamp<int64_t>(budget - 1500 - (now - d.lastEnd) + d.carry, 0, 1000000);
        if (d.pendingWork && sleep > 0) sleep = d.pendingWork(sleep);
        // The vertical-blank wait below does the fine part; one that sleeps does it all.
        if (sleep > 0 && !d.swapChain->VerticalBlankWaitSleeps()) Timer_Wait(sleep, false);
        const int64_t start = Timer_GetTime();
        const uint32_t waited = d.swapChain->WaitForVerticalBlank();
        if (Gpu_Failed(waited)) {
            SetFallback("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
        } else {
            ++d.counters.vblankWaits;
            d.fallbackReported = false;
            const int64_t duration = Timer_GetTime() - start;
            const int32_t next = (d.waitWrite + 1) % kWaitRing;
            // The ring is full: the oldest duration is dropped, and taken off the slow count if it
            // was a slow one, before its slot is needed.
            if (next == d.waitOldest) {
                if (static_cast<float>(d.waits[d.waitOldest]) > vblank * 1.1f) --d.slowWaits;
                d.waitOldest = (d.waitOldest + 1) % kWaitRing;
            }
            d.waits[d.waitWrite] = duration;
            // At 60 Hz a period is about 16,667 µs, so a wait above about 18,333 counts as slow.
            if (static_cast<float>(duration) > vblank * 1.1f) ++d.slowWaits;
            d.waitWrite = next;
            // Ten slow waits among those in the ring are enough to give up. SetFallback also
            // empties the ring, so the count starts again at 0.
            if (d.slowWaits >= 10) SetFallback("Vsync wait times out of bounds - reverting to sleep based timing\n");
        }
        // Set even when the vertical-blank wait failed, so GR_D3D_Present uses an interval of 1
        // for this frame.
        noWait = false;
    }
    // Taken after the wait, so that the next frame is measured from when this one was released.
    d.lastEnd = Timer_GetTime();
    if (previousEnd != -1) {
        const auto limit = static_cast<int64_t>(vblank);
        // With a budget of 16,666, a frame that took 18,000 lowers the carry by 1,334 and the next
        // sleep is that much shorter. The limit of one refresh period either way keeps a long
        // stall from being caught up over many frames.
        d.carry = std::clamp<int64_t>(d.carry + budget - (d.lastEnd - previousEnd), -limit, limit);
    }
    return noWait;
}

// Brings the frame texture into the back buffer, by a plain copy where size and format allow it
// and by a textured quad otherwise. The quad path borrows the render targets, matrices and states
// and must put them back before it returns.
void GR_D3D_CopyFrameToBackBuffer()
{
    DisplayState& d = g_display;
    if (!d.device || !GR_FrameTexture) return;
    // A single-sampled frame of the back buffer's size is copied as it is, with no draw.
    const D3DTextureResources* frame = GR_FrameTexture->resources.get();
    GpuTexture2D* back = d.swapChain ? d.swapChain->GetBuffer() : nullptr;
    if (frame && frame->texture && !(frame->flags & TEXRES_MULTISAMPLED) && back && GR_Context()) {
        const GpuTexture2DDesc& f = frame->texture->Desc();
        const GpuTexture2DDesc& b = back->Desc();
        if (f.width == b.width && f.height == b.height && Gpu_CanCopy(b.format, f.format)) {
            // Drawing still queued for the frame has to be in the texture before it is copied.
            VertexBuilder_Flush();
            GR_Context()->CopyTexture(*back, *frame->texture);
            return;
        }
    }
    Graphics::PushRenderTargets();
    for (int32_t slot = 0; slot < 4; ++slot) Graphics::SetRenderTarget(slot, nullptr);
    // Stored as view, projection, world, while the setter takes world, view, projection; hence the
    // indices 2, 0, 1 when they are restored below.
    const Matrix4 saved[3] = {GR_Matrix_Get(GR_MATRIX_VIEW), GR_Matrix_Get(GR_MATRIX_PROJECTION), GR_Matrix_Get(GR_MATRIX_WORLD)};
    const Matrix4 identity = Matrix4::Identity();
    GR_Matrix_SetViewProjection(&identity, &identity, &identity);
    // Switched off before the save, so RestoreState brings blending back as off and the line after
    // it switches it on. Blending is on after this path, whatever it was before.
    g_StateManager.SetRenderState(RS_BLEND_ENABLE, 0);
    g_StateManager.SaveState();
    g_StateManager.SetRenderState(RS_COLOUR_WRITE, 15);
    g_StateManager.SetRenderState(RS_ALPHA_TEST, 0);
    g_StateManager.SetRenderState(RS_CULL_MODE, 0);
    g_StateManager.SetRenderState(RS_DEPTH_TEST, 0);
    GR_D3D_SetDeviceViewport(0, 0, d.swapWidth, d.swapHeight);
    auto* v = static_cast<VertexTextured*>(VertexBuilder_AllocVerts(PR_TRIANGLESTRIP, GR_FrameTexture, VERTEX_FORMAT_TEXTURED, 4));
    // Texture coordinates, colour, then position. With identity matrices the corners from -1 to 1
    // cover the whole target. The texture's v runs down while y runs up, so v = 1 goes with y =
    // -1.
    v[0] = {0, 1, 0xFFFFFFFF, -1, -1, 0};
    v[1] = {0, 0, 0xFFFFFFFF, -1, 1, 0};
    v[2] = {1, 1, 0xFFFFFFFF, 1, -1, 0};
    v[3] = {1, 0, 0xFFFFFFFF, 1, 1, 0};
    // The quad must be drawn while its own matrices and states are in force, so this flush comes
    // before they are restored.
    VertexBuilder_Flush();
    GR_Matrix_SetViewProjection(&saved[2], &saved[0], &saved[1]);
    g_StateManager.RestoreState();
    g_StateManager.SetRenderState(RS_BLEND_ENABLE, 1);
    GR_D3D_SetDeviceViewport(0, 0, g_GRDevice.backBufferWidth, g_GRDevice.backBufferHeight);
    Graphics::PopRenderTargets();
}

// Throws away everything made on the lost device and builds it again with the stored window, size
// and flags. Surfaces are freed, not restored. If no device or chain can be made, deviceReady
// stays false and frames are refused.
void GR_D3D_HandleDeviceLost()
{
    DisplayState& d = g_display;
    ++d.counters.devicesLost;
    GR_Surface_FreeAll();
    ReleaseDeviceObjects();
    DestroyDevice();
    if (CreateDevice()) MakeDeviceObjects();
}

void GR_D3D_SetDeviceViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    GpuContext* ctx = GR_Context();
    // Vertices queued so far belong to the old viewport and are drawn before it changes.
    VertexBuilder_Flush();
    g_GRDevice.viewport =
        GpuViewport{static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height), 0, 1};
    // The viewport is recorded in g_GRDevice even when there is no context to set it on.
    if (!ctx) return;
    ctx->RSSetViewport(g_GRDevice.viewport);
    // The clip rectangle follows the viewport; it takes edges, so the size is added to the
    // position.
    ctx->RSSetScissorRect(GpuRect{x, y, x + width, y + height});
}

// Also keeps the record that GR_D3D_GetViewPort returns. GR_D3D_SetDeviceViewport leaves that
// record alone, so the copy to the back buffer doesn't disturb it.
void GR_D3D_SetViewPort(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!GR_Device()) return;
    VertexBuilder_Flush();
    int32_t* v = g_display.viewport;
    v[0] = x, v[1] = y, v[2] = width, v[3] = height;
    GR_D3D_SetDeviceViewport(x, y, width, height);
}

void GR_D3D_GetViewPort(int32_t out[4])
{
    for (int i = 0; i < 4; ++i) out[i] = g_display.viewport[i];
}

void GR_SetupView(float x, float y, float width, float height, float angle) { GR_SetViewProjection(x, y, width, height, angle); }

void GR_Draw_Clear(uint32_t colour)
{
    // Queued vertices were drawn before the clear; sent after it, they would show on top of the
    // cleared target.
    VertexBuilder_Flush();
    GR_Clear(colour, 1.0f, 0, 7);
}

// ---- display reset --------------------------------------------------------------------------------

void GR_SetPendingWindowSize(int32_t width, int32_t height)
{
    // A negative size means none is asked for. GR_ApplyWindowSize uses the size without clearing
    // it; GR_D3D_ResetDisplay clears it unless the display stays in fullscreen.
    g_display.pendingWidth = width;
    g_display.pendingHeight = height;
}

void GR_SetSavedWindowedSize(int32_t width, int32_t height)
{
    // A width of 0 or more makes the next windowed reset count as leaving fullscreen; that reset
    // sets it back to -1.
    g_display.savedWidth = width;
    g_display.savedHeight = height;
}

void GR_SetRememberedWindowedSize(int32_t width, int32_t height)
{
    g_display.rememberedWidth = width;
    g_display.rememberedHeight = height;
}

void GR_SetKeepWindowPosition(bool keep) { g_display.keepPosition = keep; }
void GR_SetFullscreenRequested(bool on) { g_display.fullscreenRequested = on; }
bool GR_GetFullscreenRequested() { return g_display.fullscreenRequested; }

void GR_ApplyWindowSize()
{
    DisplayState& d = g_display;
    ++d.counters.windowSizeApplied;
    // Fullscreen sizes are left to GR_D3D_ResetDisplay, as is the case where no size was asked
    // for.
    if (d.fullscreenRequested || d.fullscreenActive || d.pendingWidth < 0 || d.pendingHeight < 0) return;
    Window_SetClientSize(d.pendingWidth, d.pendingHeight, true);
    GR_SetRenderSize(d.pendingWidth, d.pendingHeight);
}

// Brings the window, the swap chain and the render size in line with the fullscreen request and
// the pending size. It first settles which size counts, then takes the windowed or fullscreen
// path, then resets the viewport. Returns false without a device.
bool GR_D3D_ResetDisplay()
{
    DisplayState& d = g_display;
    if (!d.device) return false;
    d.sleepFallback = false;
    // A size the user gave the window by hand counts as asked for.
    const WindowSize client = Window_GetClientSize();
    // An explicit pending size wins. With a recorded 640 x 480 and a client area dragged to 800 x
    // 600, the pending size becomes 800 x 600.
    if (d.pendingWidth < 0 && !d.fullscreenRequested && client.width > 0 && client.height > 0 &&
        (client.width != d.windowWidth || client.height != d.windowHeight)) {
        d.pendingWidth = client.width;
        d.pendingHeight = client.height;
    }
    const bool full = d.fullscreenRequested;
    bool styleChange = d.fullscreenActive, staying = full && d.fullscreenActive;
    if (!full && d.savedWidth >= 0) {  // leaving fullscreen
        // A size asked for in the meantime takes precedence over the saved windowed size.
        if (d.pendingWidth < 0) d.pendingWidth = d.savedWidth, d.pendingHeight = d.savedHeight;
        d.savedWidth = d.savedHeight = -1;
        styleChange = true;
        staying = false;
    }
    const bool pending = d.pendingWidth >= 0 && d.pendingHeight >= 0;
    int32_t bw = g_GRDevice.backBufferWidth, bh = g_GRDevice.backBufferHeight;
    // With no pending size there is nothing to change, which counts as the same size; the window
    // then keeps its place.
    const bool sameSize = staying || (pending ? d.pendingWidth == bw && d.pendingHeight == bh : true);
    if (sameSize) d.keepPosition = true;
    if (!full) {
        // The window style changes before the client size is set, so that the size applies to the
        // window with its new style.
        if (styleChange) Window_SetFullscreen(false);
        if (pending) {
            bw = d.pendingWidth, bh = d.pendingHeight;
            d.rememberedWidth = bw, d.rememberedHeight = bh;
        }
        const int32_t sw = pending ? d.pendingWidth : d.rememberedWidth, sh = pending ? d.pendingHeight : d.rememberedHeight;
        // Reached only with a pending size, so sw and sh are that size here.
        if (!sameSize) {
            d.windowWidth = bw = sw;
            d.windowHeight = bh = sh;
        }
        if (!d.keepPosition) OutputConsole->Output("Resizing window...\n");
        Window_SetClientSize(d.windowWidth, d.windowHeight, d.keepPosition);
        CreateSwapChain(d.window, bw, bh, d.flags);
    } else {
        if (!staying) {  // entering fullscreen
            Window_SetFullscreen(true);
            const WindowSize monitor = Window_GetMonitorSize();
            // An unknown monitor size keeps the back buffer's current one.
            if (monitor.width > 0 && monitor.height > 0) {
                bw = d.windowWidth = d.displayWidth = monitor.width;
                bh = d.windowHeight = d.displayHeight = monitor.height;
            }
            // A size asked for while entering fullscreen is kept as the windowed size rather than
            // applied now.
            if (pending) d.rememberedWidth = d.pendingWidth, d.rememberedHeight = d.pendingHeight;
        }
        if (!d.keepPosition) OutputConsole->Output("Resizing fullscreen window...\n");
        CreateSwapChain(d.window, bw, bh, d.flags);
    }
    // Holds for one reset only; the caller sets it again when needed.
    d.keepPosition = false;
    Graphics::ResizeScreenTexture();
    // Read after CreateSwapChain, which has stored the size the new buffers really have.
    GR_SetRenderSize(g_GRDevice.backBufferWidth, g_GRDevice.backBufferHeight);
    GR_D3D_SetViewPort(0, 0, g_GRDevice.backBufferWidth, g_GRDevice.backBufferHeight);
    GR_Clear(0, 1.0f, 0, 7);
    // While fullscreen goes on, the pending size is kept and becomes the window size when
    // fullscreen ends.
    if (!staying) d.pendingWidth = d.pendingHeight = -1;
    Window_FitToMonitors();  // a window left off every monitor comes back to the nearest
    return true;
}

bool GR_ResetDisplay()
{
    DisplayState& d = g_display;
    ++d.counters.displayResets;
    // Surfaces are freed even if the reset then fails for want of a device.
    GR_Surface_FreeAll();
    if (!GR_D3D_ResetDisplay()) return false;
    GR_Clear(0, 1.0f, 0, 7);
    // Version 2 games get their states restored; others start again from the renderer's defaults.
    if (g_StateManager.IsVersion2Game()) RenderStateManager::RestoreAll();
    else GR_ResetRenderStates();
    return true;
}

void GR_D3D_SetMSAALevel(int32_t level)
{
    // With a mask of 6, a level of 4 is kept and a level of 8 becomes 0, no multisampling.
    g_display.msaaLevel = level != 0 && (static_cast<uint32_t>(level) & g_display.msaaMask) != 0 ? level : 0;
}

void GR_D3D_SetVSync(bool on)
{
    // Kept in two places: GR_D3D_Present reads this one, g_DisplayTiming holds the shared copy.
    // Change both together.
    g_display.vsync = on;
    g_DisplayTiming.vsync = on;
}

int32_t GR_Display_MSAAMask() { return static_cast<int32_t>(g_display.msaaMask); }

void GR_GetMonitorSize(int32_t* width, int32_t* height)
{
    WindowSize monitor = Window_GetMonitorSize();
    // Falls back to the desktop size read from the swap chain, then to the back buffer's size.
    if (monitor.width <= 0 || monitor.height <= 0) monitor = {g_display.displayWidth, g_display.displayHeight};
    if (monitor.width <= 0 || monitor.height <= 0) monitor = {g_GRDevice.backBufferWidth, g_GRDevice.backBufferHeight};
    *width = monitor.width;
    *height = monitor.height;
}

// The window layer returns the position in a size record: width holds x and height holds y.
int32_t GR_GetMouseScreenX() { return Window_GetMouseScreenPosition().width; }
int32_t GR_GetMouseScreenY() { return Window_GetMouseScreenPosition().height; }

void GR_SetMouseScreenPos(int32_t x, int32_t y)
{
    // Without focus the request is dropped, so the pointer isn't moved while the user works in
    // another window.
    if (Window_HasFocus()) Window_SetMouseScreenPosition(x, y);
}

// Reads a rectangle into `out`, which must hold width * height words, in rows without padding.
// Returns false without a chain, for an empty rectangle or when the read fails.
bool GR_Display_ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out)
{
    DisplayState& d = g_display;
    if (!d.swapChain || !GR_Context() || width <= 0 || height <= 0) return false;
    VertexBuilder_Flush();
    // What the last present showed: the frame texture itself where it stood for the back buffer.
    GpuTexture2D* buffer = d.framePresented ? FrameAsBackBuffer() : nullptr;
    // Also used when the frame texture no longer qualifies, for instance after its size changed.
    if (!buffer) buffer = d.swapChain->GetBuffer();
    if (!buffer || !GR_Context()->ReadTexture(*buffer, GpuRect{x, y, x + width, y + height}, out, static_cast<uint32_t>(width) * 4))
        return false;
    // The word 0xFF112233 becomes 0xFF332211; alpha and green stay where they are.
    if (buffer->Desc().format == GpuFormat::kB8G8R8A8Unorm)  // blue first in memory: swap to red first
        for (int64_t i = 0; i < int64_t{width} * height; ++i)
            out[i] = (out[i] & 0xFF00FF00u) | (out[i] >> 16 & 0xFF) | (out[i] & 0xFF) << 16;
    return true;
}

void Display_Reset()
{
    // Runs before the state is overwritten: the assignment below would replace the device before
    // the swap chain, while the shutdown releases them in the right order.
    GR_Shutdown();
    Surface_Reset();
    // The wanted back end and the program cache folder are the only display settings carried over
    // a reset; everything else returns to its initial value.
    const GRDeviceBackend wanted = g_display.wanted;
    std::string programCacheFolder = std::move(g_display.programCacheFolder);
    g_display = DisplayState{};
    g_display.wanted = wanted;
    g_display.programCacheFolder = std::move(programCacheFolder);
    g_DisplayTiming = DisplayTiming{};
    // The drawing state that lives for a run starts again with the display.
    DrawSurface_FreeAll();
    Shader_Reset();
    GR_ViewState_Reset();
    GR_Lights_Reset();
    GR_DrawShapes_Reset();
    GR_DrawState_Reset();
}
