#pragma once
// The debug overlay drawn over every frame, its timing markers, and the drawing calls that other
// diagnostic displays use.
//
// Every frame (whatever is shown) the overlay measures the frame rate that `fps_real` reports.
// What it draws is chosen by DebugOverlayFlags: DEBUG_OVERLAY_FPS (show_debug_overlay, "-debug")
// draws the line "%dfps\t\t(%d)(%d)" (the frame rate, the frame's texture-stage bindings and its
// vertex-batch submissions) and one coloured bar per timing marker of the frame against a budget
// of 66,666.664 µs across the width; DEBUG_OVERLAY_BANNER the banner with the runner's version,
// the game's name and version and a "CLOSE" text; DEBUG_OVERLAY_TOGGLES the "FPS" and "AUDIO"
// toggle texts. The banner opens after a hidden sequence of 7 taps (left-button releases) in a
// 10 x 10 grid of screen cells, the toggles after 8 more while the banner shows.
//
// Drawing calls for other displays: bracket them with DebugOverlay_BeginDraw and
// DebugOverlay_EndDraw, which save and restore the render states and matrices, switch depth test,
// culling, lighting and fog off and blending on, project the display in pixels (y downwards) and
// bind the font. Text uses the built-in font (gfx/debug_font.h): characters below 137 other than the
// blank are drawn, each advancing 6 pixels, a tab to the next multiple of 64.
//
// Main thread only; everything draws into the bound render target (the frame, at the renderer's
// frame end).
#include <cstdint>

// Flag values of DebugOverlayFlags.
enum DebugOverlayFlag : int32_t {
    DEBUG_OVERLAY_BANNER = 0x1,
    DEBUG_OVERLAY_FPS = 0x2,
    DEBUG_OVERLAY_TOGGLES = 0x8,
    DEBUG_OVERLAY_AUDIO = 0x10,
    DEBUG_OVERLAY_AUDIO_SECOND = 0x20,
    DEBUG_OVERLAY_TEXTURE_GROUPS = 0x80,
};
extern int32_t DebugOverlayFlags;

// ---- timing markers --------------------------------------------------------------------------------
// Colours (vertex colour words) of the markers the frame loop and the renderer open.
constexpr uint32_t kTimingTotalColour = 0xFF000080;
constexpr uint32_t kTimingWaitColour = 0xFF804040;
constexpr uint32_t kTimingInputColour = 0xFF00FF00;
constexpr uint32_t kTimingUpdateColour = 0xFF0000FF;
constexpr uint32_t kTimingDrawColour = 0xFF00FFFF;
constexpr uint32_t kTimingScrollColour = 0xFF008080;
constexpr uint32_t kTimingCollectorColour = 0xFFFF0000;
constexpr uint32_t kTimingTextColour = 0x00FFFF00;

constexpr int32_t kTimingMaxMarkers = 1024;  // per frame; later markers (and their ends) are ignored
constexpr float kTimingBudgetMicros = 66666.664f;

struct TimingMarker {
    int64_t start = 0, end = 0;  // µs
    uint32_t colour = 0;
    const char* name = nullptr;  // a text that lives for the run
};

// At the renderer's frame begin: a new timing frame, the "Total" marker opened.
void Timing_BeginFrame();
// Starts the timing frame when none is started; records and opens a marker (up to 1024).
void Timing_BeginMarker(uint32_t colour, const char* name);
// Closes the innermost open marker.
void Timing_EndMarker();
int32_t Timing_MarkerCount();
const TimingMarker* Timing_Markers();

// Scoped marker.
class TimingScope {
public:
    TimingScope(uint32_t colour, const char* name) { Timing_BeginMarker(colour, name); }
    ~TimingScope() { Timing_EndMarker(); }
    TimingScope(const TimingScope&) = delete;
    TimingScope& operator=(const TimingScope&) = delete;
};

// ---- the overlay -----------------------------------------------------------------------------------
// When the renderer is made: the budget, no markers, the font texture made when missing.
void DebugOverlay_Init();
// At the renderer's frame end: the frame rate, the taps, then what the flags ask for.
void DebugOverlay_Draw();
// When the renderer goes: the font texture is freed (made again by the next init or drawing).
void DebugOverlay_ReleaseFont();
// `fps_real`: 1,000,000 / the last frame's time (0 before the first frame).
double DebugOverlay_FpsReal();
// Frame-rate statistics, kept once more than 100 frames were drawn (present time included).
struct DebugOverlayStats {
    int64_t framesDrawn = 0;
    double minFps = 0, maxFps = 0, averageFps = 0;
};
const DebugOverlayStats& DebugOverlay_Stats();

// What the layers above tell the overlay each frame.
struct DebugOverlayPointer {
    bool released = false;  // the left mouse button (device 0) was released this frame
    float x = 0, y = 0;     // the pointer, in the overlay's pixels
};
using DebugOverlayPointerFn = DebugOverlayPointer (*)(int32_t width, int32_t height);
struct DebugOverlayBanner {
    bool hasGame = false;  // the game data has a header
    const char* gameName = "";
    int32_t major = 0, minor = 0;
    bool marker = false;  // the object table's marker bit: '*' after the version
};
using DebugOverlayBannerFn = DebugOverlayBanner (*)();
struct DebugOverlaySources {
    DebugOverlayPointerFn pointer = nullptr;  // unset: no taps
    DebugOverlayBannerFn banner = nullptr;    // unset: no game line
    bool (*debuggerHolds)() = nullptr;        // true: the timing bars are skipped
    void (*frameDone)() = nullptr;            // per-frame statistics of other parts
    void (*audioDisplay)() = nullptr;         // flags 0x10 and 0x20
    void (*textureGroupDisplay)() = nullptr;  // flag 0x80
};
// Each installer reads the sources, sets its own fields and writes them back.
const DebugOverlaySources& DebugOverlay_GetSources();
void DebugOverlay_SetSources(const DebugOverlaySources& sources);

// The taps: one position counter serves both sequences. A tap outside the 10 x 10 grid neither
// advances nor resets it; a tap within the next record's tolerance advances it, any other resets it.
// True when the sequence completed with this tap.
struct DebugOverlayTap {
    uint8_t column, row, tolerance, unused;
};
bool DebugOverlay_DetectTaps(const DebugOverlayTap* sequence, int32_t length, float x, float y, int32_t width, int32_t height);
// The two sequences (7 and 8 records).
const DebugOverlayTap* DebugOverlay_BannerTaps();
const DebugOverlayTap* DebugOverlay_ToggleTaps();
constexpr int32_t kDebugOverlayBannerTaps = 7, kDebugOverlayToggleTaps = 8;

// ---- drawing calls -----------------------------------------------------------------------------------
void DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();
// A rectangle as a 4-vertex triangle strip.
void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour);
// Text drawn four times in the outline colour at (x +- 1, y +- 1), then in the text colour; its
// width + 2.
int32_t DebugOverlay_DrawText(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Text at (x, y); its width.
int32_t DebugOverlay_DrawTextPlain(float x, float y, uint32_t colour, const char* format, ...) __attribute__((format(printf, 4, 5)));
// Text whose left edge is (width + 1 - text width) / 2.
void DebugOverlay_DrawCentred(float y, float width, uint32_t colour, const char* format, ...) __attribute__((format(printf, 4, 5)));
// The advances of at most `length` characters.
int32_t DebugOverlay_TextWidth(const char* text, int32_t length);

// Back to the start state (tests): flags 0, no markers, statistics and taps cleared, sources kept.
void DebugOverlay_Reset();
