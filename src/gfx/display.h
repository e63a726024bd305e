#pragma once
// The display: the GPU device and swap chain of the game window, and the frame. Start-up opens
// them once (GR_D3D_Init); each tick opens a frame (GR_StartFrame binds GR_FrameTexture, the
// window-size texture everything is drawn into), closes it and presents it (GR_EndFrame copies the
// frame texture onto the swap chain's back buffer, paces against the display's vertical blank and
// presents). A device found lost at present is rebuilt at once: every device object is released
// and made again, textures and shaders upload again on their next use.
//
// Which device: the OpenGL context of the SDL window when the window has one, else the offscreen
// EGL device (no display needed; frames are rendered and can be read back), else the null device.
//
// Main thread only, inside the tick.
#include <cstdint>
#include <string>

#include "gfx/render_state.h"

// Timing state shared by the tick and the display.
struct DisplayTiming {
    int32_t timingMethod = 1;           // 1 vertical-blank counting (display_set_timing_method), 0 sleep
    bool vsync = false;                 // the display's vsync flag (display_reset)
    bool vblankAbandoned = false;       // vertical-blank timing given up, sleep timing from then on
    float refreshRate = 60.0f;          // Hz of the pacing, 60 until measured
    int32_t swapInterval = 0;           // the tick's vsync count: vertical blanks per presented frame
    int32_t targetFrameRate = 60;       // the game speed the tick paces to
    int32_t displayResetCountdown = 0;  // the tick's; at 1 the frame is neither paced nor presented
};
extern DisplayTiming g_DisplayTiming;

// Where the device comes from.
enum class GRDeviceBackend : int32_t {
    kNull = 0,       // the recording null device (tests)
    kWindow = 1,     // the SDL window's OpenGL context
    kOffscreen = 2,  // OpenGL without a display
};
// The back end GR_D3D_Init asks for first (kWindow: falls back to kOffscreen, then kNull).
void GR_SetDeviceBackend(GRDeviceBackend backend);
GRDeviceBackend GR_GetDeviceBackend();
// The folder where the GL back ends keep linked shader programs between runs, so that a later
// start need not compile the shaders it has met before ("": none kept, the default; a setting that
// outlives Display_Reset).
void GR_SetProgramCacheFolder(const std::string& folder);

// Display flags (the header's info flags): bit 0 fullscreen, 1 vsync, 3 texture interpolation,
// 4 keep aspect ratio, 14 show the window once.
constexpr uint32_t GR_DISPLAY_FULLSCREEN = 0x1;
constexpr uint32_t GR_DISPLAY_VSYNC = 0x2;
constexpr uint32_t GR_DISPLAY_INTERPOLATE = 0x8;
constexpr uint32_t GR_DISPLAY_KEEP_ASPECT = 0x10;

// Starts the device for the window (the window back end's own handle, or null) with the header's
// window size and display flags; false when no device could be made. A device already running is
// shut down first.
bool GR_D3D_Init(void* window, int32_t width, int32_t height, uint32_t flags);
// Releases everything (the shutdown list); safe to call twice.
void GR_Shutdown();
bool GR_IsDeviceReady();
// Older games (data before version 2) tie depth writing to the depth test.
void GR_Display_SetVersion2Game(bool version2);
// The routine that spends the pacing's spare time on pending work (returns the microseconds left);
// null: none.
using GRPendingWork = int64_t (*)(int64_t micros);
void GR_SetPendingWorkHook(GRPendingWork hook);

// Sizes: the window client size the display keeps, the back buffer, the desktop (display_get_*).
int32_t GR_GetWindowWidth();
int32_t GR_GetWindowHeight();
int32_t GR_GetBackBufferWidth();
int32_t GR_GetBackBufferHeight();
int32_t GR_GetDisplayWidth();
int32_t GR_GetDisplayHeight();
int32_t Display_GetClientWidth();
int32_t Display_GetClientHeight();
bool GR_Display_TextureInterpolation();
// The display keeps the game's aspect ratio (the application surface is letterboxed).
bool GR_Display_KeepAspect();
int32_t GR_Display_MSAALevel();
// The device's own description, "" without one.
const char* GR_Display_DeviceDescription();

// Flushes the batch, then clears the bound render target to a colour (red in the low byte, alpha
// on top), depth to 1 and stencil to 0.
void GR_Draw_Clear(uint32_t colour);
// display_reset's settings, applied at the next display reset.
void GR_D3D_SetMSAALevel(int32_t level);
void GR_D3D_SetVSync(bool on);

// The frame: false without a device. GR_EndFrame presents when `present` is set, else only paces.
bool GR_StartFrame();
bool GR_EndFrame(bool present);
bool GR_D3D_BeginFrame();
void GR_D3D_EndFrame();
bool GR_D3D_Present();
// Waits out the frame budget against the vertical blank; true when it made no vertical-blank wait.
bool GR_D3D_FramePacing();
void GR_D3D_CopyFrameToBackBuffer();
// Releases every device object and makes the device, swap chain, default textures and shaders again.
void GR_D3D_HandleDeviceLost();

// Sets the device viewport and an equal scissor rectangle (pixels from the top-left).
void GR_D3D_SetDeviceViewport(int32_t x, int32_t y, int32_t width, int32_t height);
// The viewport record: sets it and the device viewport (flushing the batch); nothing without a
// device. Surfaces save and restore it around their targets.
void GR_D3D_SetViewPort(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_GetViewPort(int32_t out[4]);
// The default view of a rectangle: look-at from above its centre, orthographic projection, the
// culling rectangle.
void GR_SetupView(float x, float y, float width, float height, float angle);

// Display reset (the tick's countdown reaching 1): every surface is freed, then the window and
// swap chain follow the requests below: a pending window size (a window built-in or the user's
// resize), entering or leaving fullscreen (back to the saved windowed size), or the same size (the
// window keeps its place). The frame texture and the render size follow the back buffer; every
// render state is sent again. False only without a device.
bool GR_ResetDisplay();
bool GR_D3D_ResetDisplay();
// While the countdown runs: a pending size is applied to a windowed window at once.
void GR_ApplyWindowSize();
// What the window built-ins ask of the next reset (-1, -1: none).
void GR_SetPendingWindowSize(int32_t width, int32_t height);
void GR_SetSavedWindowedSize(int32_t width, int32_t height);
void GR_SetRememberedWindowedSize(int32_t width, int32_t height);
void GR_SetKeepWindowPosition(bool keep);
void GR_SetFullscreenRequested(bool on);
bool GR_GetFullscreenRequested();
// display_reset: the MSAA level of new surfaces (0 unless the level shares a bit with what the
// device supports for both colour and depth), and the vsync flag.
void GR_D3D_SetMSAALevel(int32_t level);
void GR_D3D_SetVSync(bool on);
int32_t GR_Display_MSAAMask();
// The monitor the window is on (with no display: the offscreen size), and the mouse on the
// desktop; moving it only while the window is active.
void GR_GetMonitorSize(int32_t* width, int32_t* height);
int32_t GR_GetMouseScreenX();
int32_t GR_GetMouseScreenY();
void GR_SetMouseScreenPos(int32_t x, int32_t y);

// draw_enable_drawevent (initially true): whether the room is drawn and frames are presented.
bool GR_GetDrawEventEnabled();
void GR_SetDrawEventEnabled(bool on);

// Reads a rectangle of the picture last presented as RGBA words (red in the low byte), rows top
// first: the back buffer, or the frame texture where the present showed it in place of the back
// buffer (until the next frame draws into it).
bool GR_Display_ReadBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out);

// How long the last present took (µs, the pacing wait left out; 0 for a frame not presented).
int64_t GR_GetPresentTime();

// Counters of the frame (tests).
struct DisplayCounters {
    int64_t framesStarted = 0;
    int64_t framesEnded = 0;
    int64_t framesPresented = 0;
    int64_t windowSizeApplied = 0;
    int64_t displayResets = 0;
    int64_t devicesMade = 0;
    int64_t devicesLost = 0;
    int64_t vblankWaits = 0;
};
const DisplayCounters& Display_GetCounters();
// Back to the start state: the device shut down, timing defaults, counters zero, draw events on;
// the draw state, matrices, lights, game shaders and surfaces of the drawing as at start.
void Display_Reset();
