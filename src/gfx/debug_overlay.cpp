// The debug overlay: timing markers, the frame rate, the taps, the bars, the banner and the drawing
// calls of the overlay's font.
#include "gfx/debug_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/clock.h"
#include "core/matrix.h"
#include "gfx/debug_font.h"
#include "gfx/display.h"
#include "gfx/embedded_image.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_texture.h"
#include "gfx/program_images.h"
#include "gfx/render_state.h"
#include "gfx/vertex_builder.h"
#include "gfx/view_state.h"

// Times each frame with nested markers, keeps frame-rate statistics and draws optional panels over
// the finished picture, chosen by the bits of this word. Timing_BeginFrame clears the markers and
// notes the renderer's counters; DebugOverlay_Draw closes the frame, updates the statistics,
// handles a pointer release, draws the panels and lets the next frame begin. Everything except
// this word lives in one state object reached through S(). Text and rectangles belong between
// DebugOverlay_BeginDraw and DebugOverlay_EndDraw, which switch to pixel coordinates and then
// restore the renderer's state.
int32_t DebugOverlayFlags = 0;

namespace {

constexpr int32_t kFontImage = 15;
// The overlay's view adds 16000 to the depth, which puts this value well inside the projection's
// range of 1 to 32000.
constexpr float kGlyphDepth = 0.7f;
// Counts the terminating zero, so a text holds at most 1023 characters. Format assumes this size,
// so every buffer passed to it must have it.
constexpr int32_t kTextMax = 1024;
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;
constexpr int32_t kVersionMajor = 2023, kVersionMinor = 4, kVersionRelease = 0;
constexpr const char* kVersionBuild = "r113";

// Seven taps for the banner: the four corners clockwise from the top left, back to the top left,
// the bottom right and the centre. Eight for the toggles: each corner twice, clockwise.
const DebugOverlayTap kBannerTaps[kDebugOverlayBannerTaps] = {
    {0, 0, 1, 0}, {9, 0, 1, 0}, {9, 9, 1, 0}, {0, 9, 1, 0}, {0, 0, 1, 0}, {9, 9, 1, 0}, {5, 5, 1, 0},
};
const DebugOverlayTap kToggleTaps[kDebugOverlayToggleTaps] = {
    {0, 0, 1, 0}, {0, 0, 1, 0}, {9, 0, 1, 0}, {9, 0, 1, 0}, {9, 9, 1, 0}, {9, 9, 1, 0}, {0, 9, 1, 0}, {0, 9, 1, 0},
};

// The overlay's whole state.
struct OverlayState {
    // timing
    std::vector<TimingMarker> markers;
    // An entry of -1 stands for a marker that was not recorded because the list was full.
    std::vector<int32_t> open;  // indices of the open markers, innermost last
    int64_t frameStart = 0;
    bool started = false;
    int64_t bindsAtStart = 0, submissionsAtStart = 0;
    int32_t frameBinds = 0, frameSubmissions = 0;
    // The time in microseconds that spans the full screen width in DrawBars.
    float budget = kTimingBudgetMicros;
    // statistics
    double fpsReal = 0;
    DebugOverlayStats stats;
    int32_t tapPosition = 0;
    DebugOverlaySources sources;
    // drawing
    D3DTexture* font = nullptr;
    int32_t width = 0, height = 0;
    // The viewport and the matrices below hold the caller's values between the outermost BeginDraw
    // and its EndDraw.
    int32_t viewport[4] = {0, 0, 0, 0};
    Matrix4 world, view, projection;
    // Nesting depth of BeginDraw calls; only the step from 0 to 1 and the step back touch the
    // renderer's state.
    int32_t drawDepth = 0;
};

// The object is built on first use, so calls made during static initialisation work as well.
OverlayState& S()
{
    static OverlayState state;
    return state;
}

void ResetMarkers(OverlayState& s)
{
    s.markers.clear();
    s.open.clear();
    // Clearing keeps the capacity, so this reserves once. As Timing_BeginMarker stops at the same
    // maximum, the list does not reallocate while a frame is being recorded.
    if (s.markers.capacity() == 0) s.markers.reserve(kTimingMaxMarkers);
}

// Counters the renderer keeps for the whole run: the overlay shows what the frame added.
int64_t BindCount() { return Graphics::TextureBindCount(); }
int64_t SubmissionCount() { return VertexBuilder_GetCounters().submissions; }

// Makes the glyph sheet on first use and keeps it. Without a device it returns null and tries
// again on a later call.
D3DTexture* FontTexture()
{
    OverlayState& s = S();
    if (s.font || !GR_Device()) return s.font;
    s.font = EmbeddedImage_CreateTexture(kFontImage);
    if (!s.font) {
        // The program image table is not registered (a renderer without the runner's start-up).
        int32_t w = 0, h = 0;
        const std::vector<uint8_t> rgba = ProgramImages_Pixels(kFontImage, &w, &h);
        s.font = Graphics::CreateTextureFromRGBA(rgba.data(), static_cast<uint32_t>(rgba.size()), w, h, nullptr, false);
    }
    return s.font;
}

// A longer text is cut off at the buffer size and still ends in a zero; a null format gives an
// empty text.
void Format(char* text, const char* format, va_list args) { std::vsnprintf(text, kTextMax, format ? format : "", args); }

// Glyphs of the text at (x, y); returns the width advanced.
int32_t Glyphs(float x, float y, uint32_t colour, const char* text)
{
    const DebugFontGlyph* table = DebugFont_Glyphs();
    D3DTexture* font = FontTexture();
    int32_t pen = 0;
    for (const char* p = text; *p; ++p) {
        // The cast keeps codes above 127 from becoming negative table indices where char is
        // signed.
        const auto code = static_cast<uint8_t>(*p);
        if (code == '\t') {
            // Tab stops lie every 64 pixels from the start of the text, and a tab always advances:
            // 30 goes to 64, and 64 goes to 128.
            pen = (pen / 64 + 1) * 64;
            continue;
        }
        const DebugFontGlyph& g = table[code];
        // Skipped characters still move the pen below, so the returned width does not depend on
        // the font being available.
        if (code != ' ' && code < 137 && font) {
            auto* v = static_cast<VertexTextured*>(VertexBuilder_AllocVerts(PR_TRIANGLELIST, font, VERTEX_FORMAT_TEXTURED, 6));
            if (v) {
                const float x0 = x + static_cast<float>(pen), y0 = y, x1 = x0 + g.width, y1 = y0 + g.height;
                // Texel positions divided by the sheet size of 256 x 128: a cell at x = 8 with
                // width 6 spans u from 0.03125 to 0.0546875.
                const float u0 = g.x / 256.0f, v0 = g.y / 128.0f, u1 = (g.x + g.width) / 256.0f, v1 = (g.y + g.height) / 128.0f;
                const VertexTextured corners[4] = {
                    {u0, v0, colour, x0, y0, kGlyphDepth},
                    {u1, v0, colour, x1, y0, kGlyphDepth},
                    {u1, v1, colour, x1, y1, kGlyphDepth},
                    {u0, v1, colour, x0, y1, kGlyphDepth},
                };
                // Two triangles share the diagonal from the top left to the bottom right corner. A
                // list, unlike a strip, leaves neighbouring glyphs unconnected.
                v[0] = corners[0], v[1] = corners[1], v[2] = corners[2];
                v[3] = corners[0], v[4] = corners[2], v[5] = corners[3];
            }
        }
        pen += g.width;
    }
    return pen;
}

void DrawBars(OverlayState& s)
{
    const float w = static_cast<float>(s.width);
    for (const TimingMarker& m : s.markers) {
        // With a budget of 16000 and a width of 800, a marker that starts 4000 microseconds into
        // the frame begins at x = 200. Markers are drawn in the order they were begun, so inner
        // ones cover the outer ones.
        const float x0 = static_cast<float>(m.start - s.frameStart) / s.budget * w;
        const float x1 = static_cast<float>(m.end - s.frameStart) / s.budget * w;
        DebugOverlay_FillRect(x0, 10, x1 - x0, 10, m.colour);
    }
    // Five ticks mark the quarters of the budget. The division is whole: a width of 1366 gives a
    // step of 341 and ticks at 0, 341, 682, 1023 and 1364.
    const int32_t quarter = s.width / 4;
    for (int32_t i = 0; i <= 4; ++i) DebugOverlay_FillRect(static_cast<float>(i * quarter), 8, 1, 12, kWhite);
}

void DrawBanner(OverlayState& s)
{
    const float w = static_cast<float>(s.width);
    DebugOverlay_FillRect(0, 0, w, 100, 0xC0000000);
    const DebugOverlayBanner banner = s.sources.banner ? s.sources.banner() : DebugOverlayBanner{};
    DebugOverlay_DrawCentred(40, w, kWhite, "Qozo Games Runner v%d.%d(%d)[%s]%c", kVersionMajor, kVersionMinor, kVersionRelease,
                             kVersionBuild, banner.marker ? '*' : ' ');
    if (banner.hasGame) DebugOverlay_DrawCentred(54, w, kWhite, "Game : %s v%d.%d", banner.gameName, banner.major, banner.minor);
    // HitTest has the click areas of this label and of the two toggles below as fixed numbers, so
    // a change of position must be made in both places.
    DebugOverlay_DrawTextPlain(w - 80, 80, kWhite, "CLOSE");
    if (DebugOverlayFlags & DEBUG_OVERLAY_TOGGLES) {
        DebugOverlay_DrawTextPlain(10, 10, kWhite, "%s", DebugOverlayFlags & DEBUG_OVERLAY_FPS ? "FPS : ON" : "FPS : OFF");
        DebugOverlay_DrawTextPlain(10, 30, kWhite, "%s", DebugOverlayFlags & DEBUG_OVERLAY_AUDIO ? "AUDIO : ON" : "AUDIO : OFF");
    }
}

// A release of the left button: the banner's CLOSE and toggles, or the tap sequences.
void HitTest(OverlayState& s, const DebugOverlayPointer& p)
{
    if (!p.released) return;
    const float w = static_cast<float>(s.width);
    if (DebugOverlayFlags & DEBUG_OVERLAY_BANNER) {
        if (p.x > w - 80 && p.x < w - 16 && p.y >= 81 && p.y <= 95) {
            // The toggles go with the banner, so after reopening it the toggle sequence has to be
            // tapped again.
            DebugOverlayFlags &= ~(DEBUG_OVERLAY_BANNER | DEBUG_OVERLAY_TOGGLES);
        } else if (DebugOverlayFlags & DEBUG_OVERLAY_TOGGLES) {
            // While the toggles are shown, a release is tested against their boxes only and does
            // not advance a tap sequence.
            if (p.x >= 11 && p.x <= 73 && p.y >= 11 && p.y <= 25) DebugOverlayFlags ^= DEBUG_OVERLAY_FPS;
            else if (p.x >= 11 && p.x <= 73 && p.y >= 31 && p.y <= 45) DebugOverlayFlags ^= DEBUG_OVERLAY_AUDIO;
        } else if (DebugOverlay_DetectTaps(kToggleTaps, kDebugOverlayToggleTaps, p.x, p.y, s.width, s.height)) {
            DebugOverlayFlags |= DEBUG_OVERLAY_TOGGLES;
        }
    } else if (DebugOverlay_DetectTaps(kBannerTaps, kDebugOverlayBannerTaps, p.x, p.y, s.width, s.height)) {
        DebugOverlayFlags |= DEBUG_OVERLAY_BANNER;
    }
}

}  // namespace

// ---- timing markers --------------------------------------------------------------------------------

void Timing_BeginFrame()
{
    OverlayState& s = S();
    // Must be set before Timing_BeginMarker is called below, which would otherwise call this
    // function again without end.
    s.started = true;
    ResetMarkers(s);
    s.frameStart = Timer_GetTime();
    // Taken before "Total" opens, so no marker of the frame starts earlier than the origin of the
    // bars.
    s.bindsAtStart = BindCount();
    s.submissionsAtStart = SubmissionCount();
    s.frameBinds = s.frameSubmissions = 0;
    Timing_BeginMarker(kTimingTotalColour, "Total");
}

void Timing_BeginMarker(uint32_t colour, const char* name)
{
    OverlayState& s = S();
    if (!s.started) Timing_BeginFrame();  // opens "Total", then this one
    if (static_cast<int32_t>(s.markers.size()) >= kTimingMaxMarkers) {
        // The placeholder keeps begin and end calls paired; without it, the end of this marker
        // would close the one around it.
        s.open.push_back(-1);  // its end is ignored too
        return;
    }
    const int64_t now = Timer_GetTime();
    s.open.push_back(static_cast<int32_t>(s.markers.size()));
    // The end starts out equal to the start, so a marker that is never ended has zero length.
    s.markers.push_back(TimingMarker{now, now, colour, name});
}

void Timing_EndMarker()
{
    OverlayState& s = S();
    // An end without a matching begin is ignored.
    if (s.open.empty()) return;
    const int32_t index = s.open.back();
    s.open.pop_back();
    if (index >= 0) s.markers[static_cast<size_t>(index)].end = Timer_GetTime();
}

int32_t Timing_MarkerCount() { return static_cast<int32_t>(S().markers.size()); }
// The entries stay readable after DebugOverlay_Draw, until the markers are next reset.
const TimingMarker* Timing_Markers() { return S().markers.data(); }

// ---- the overlay -----------------------------------------------------------------------------------

void DebugOverlay_Init()
{
    OverlayState& s = S();
    s.budget = kTimingBudgetMicros;
    ResetMarkers(s);  // the glyph sheet is made when the overlay first draws
}

const DebugOverlaySources& DebugOverlay_GetSources() { return S().sources; }
// Replaces the whole set. To change one source, copy the current set, alter the copy and pass it
// back.
void DebugOverlay_SetSources(const DebugOverlaySources& sources) { S().sources = sources; }

void DebugOverlay_Draw()
{
    OverlayState& s = S();
    if (!s.started) Timing_BeginFrame();
    if (!s.open.empty()) Timing_EndMarker();  // "Total" in normal use
    const int64_t frameTime = s.markers.empty() ? 0 : s.markers.front().end - s.markers.front().start;
    // The first 101 draws only count, which keeps start-up frames out of the statistics.
    if (s.stats.framesDrawn > 100) {
        // Frame and present time are added: 16000 and 4000 microseconds give 50 frames per second.
        // A sum of zero or less is replaced by 1 to avoid dividing by zero.
        const double fps = 1000000.0 / static_cast<double>(frameTime + GR_GetPresentTime() > 0 ? frameTime + GR_GetPresentTime() : 1);
        // The first measured frame seeds all three values, so the minimum does not stick at its
        // initial value.
        if (s.stats.framesDrawn == 101) s.stats.minFps = s.stats.maxFps = s.stats.averageFps = fps;
        s.stats.minFps = std::min(s.stats.minFps, fps);
        s.stats.maxFps = std::max(s.stats.maxFps, fps);
        // A running average in which the newest frame weighs half: from 60, two frames at 30 give
        // 45 and then 37.5.
        s.stats.averageFps = (fps + s.stats.averageFps) / 2;
    }
    ++s.stats.framesDrawn;
    // Read before the overlay draws, so its own glyphs and bars are not counted in the figures it
    // shows.
    s.frameBinds = static_cast<int32_t>(BindCount() - s.bindsAtStart);
    s.frameSubmissions = static_cast<int32_t>(SubmissionCount() - s.submissionsAtStart);
    if (s.sources.frameDone) s.sources.frameDone();

    s.width = GR_GetBackBufferWidth();
    s.height = GR_GetBackBufferHeight();
    // Comes before the flags are copied, so a panel switched by this release changes in the same
    // frame.
    if (s.sources.pointer) HitTest(s, s.sources.pointer(s.width, s.height));

    // The text shows the rate stored by the previous draw. A frame time of zero leaves the stored
    // rate unchanged.
    const double shown = s.fpsReal;
    s.fpsReal = frameTime > 0 ? 1000000.0 / static_cast<double>(frameTime) : s.fpsReal;
    const int32_t flags = DebugOverlayFlags;
    if (flags &
        (DEBUG_OVERLAY_FPS | DEBUG_OVERLAY_BANNER | DEBUG_OVERLAY_AUDIO | DEBUG_OVERLAY_AUDIO_SECOND | DEBUG_OVERLAY_TEXTURE_GROUPS)) {
        DebugOverlay_BeginDraw();
        if (flags & DEBUG_OVERLAY_FPS) {
            if (!(s.sources.debuggerHolds && s.sources.debuggerHolds())) DrawBars(s);
            DebugOverlay_DrawText(0, 0, kBlack, kWhite, "%dfps\t\t(%d)(%d)", static_cast<int>(shown), s.frameBinds, s.frameSubmissions);
        }
        if (flags & DEBUG_OVERLAY_BANNER) DrawBanner(s);
        // The display callbacks run inside the open drawing block, so their own BeginDraw and
        // EndDraw pairs merely nest.
        if ((flags & (DEBUG_OVERLAY_AUDIO | DEBUG_OVERLAY_AUDIO_SECOND)) && s.sources.audioDisplay) s.sources.audioDisplay();
        if ((flags & DEBUG_OVERLAY_TEXTURE_GROUPS) && s.sources.textureGroupDisplay) s.sources.textureGroupDisplay();
        DebugOverlay_EndDraw();
    }
    // Makes the next marker, or the next draw, open a new frame if Timing_BeginFrame is not called
    // first.
    s.started = false;
}

double DebugOverlay_FpsReal() { return S().fpsReal; }
const DebugOverlayStats& DebugOverlay_Stats() { return S().stats; }

bool DebugOverlay_DetectTaps(const DebugOverlayTap* sequence, int32_t length, float x, float y, int32_t width, int32_t height)
{
    OverlayState& s = S();
    if (width <= 0 || height <= 0) return false;
    // Maps the position to a 10 x 10 grid: x = 790 on a width of 800 gives 9.875, which is column
    // 9.
    const float cx = x / static_cast<float>(width) * 10, cy = y / static_cast<float>(height) * 10;
    // Written as a negation so that a NaN coordinate is rejected too.
    if (!(cx >= 0 && cx < 10 && cy >= 0 && cy < 10)) return false;  // off the grid: no change
    const int32_t column = static_cast<int32_t>(cx), row = static_cast<int32_t>(cy);
    // The sequences share one position but differ in length, so a position reached in the longer
    // one may lie past the end of the shorter.
    if (s.tapPosition >= length) s.tapPosition = 0;
    const DebugOverlayTap& next = sequence[s.tapPosition];
    // With a tolerance of 1, a target in column 9 accepts columns 8 and 9.
    if (std::abs(column - next.column) <= next.tolerance && std::abs(row - next.row) <= next.tolerance) {
        if (++s.tapPosition == length) {
            s.tapPosition = 0;
            return true;
        }
        return false;
    }
    // A wrong tap restarts the sequence and is not itself tried as the first tap.
    s.tapPosition = 0;
    return false;
}

const DebugOverlayTap* DebugOverlay_BannerTaps() { return kBannerTaps; }
const DebugOverlayTap* DebugOverlay_ToggleTaps() { return kToggleTaps; }

// ---- drawing calls -----------------------------------------------------------------------------------

void DebugOverlay_BeginDraw()
{
    OverlayState& s = S();
    if (s.drawDepth++ > 0) return;
    s.width = GR_GetBackBufferWidth();
    s.height = GR_GetBackBufferHeight();
    // Vertices already queued belong to the caller and must be drawn before the states and
    // matrices change.
    VertexBuilder_Flush();
    RenderStateManager::PushStates();
    RenderStateManager::SetRenderState(RS_DEPTH_TEST, 0);
    RenderStateManager::SetRenderState(RS_CULL_MODE, 0);
    RenderStateManager::SetRenderState(RS_LIGHTING, 0);
    RenderStateManager::SetRenderState(RS_FOG_ENABLE, 0);
    RenderStateManager::SetRenderState(RS_BLEND_ENABLE, 1);
    s.world = GR_Matrix_Get(GR_MATRIX_WORLD);
    s.view = GR_Matrix_Get(GR_MATRIX_VIEW);
    s.projection = GR_Matrix_Get(GR_MATRIX_PROJECTION);
    GR_D3D_GetViewPort(s.viewport);
    const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
    Matrix4 view = Matrix4::Identity();
    // Moves the origin from the screen centre to the top left: at 800 x 600 the shift is about
    // -400 and -300, plus a tiny fraction of a pixel. An empty back buffer skips the division.
    if (w > 0 && h > 0) {
        view[12] = -w / 2 - 1 / w;
        view[13] = -h / 2 + 1 / h;
    }
    view[14] = 16000;
    // The negative height turns the y axis over, so y grows downwards as in pixel coordinates.
    const Matrix4 projection = Matrix_BuildOrtho(w, -h, 1, 32000);
    const Matrix4 world = Matrix4::Identity();
    GR_Matrix_SetViewProjection(&world, &view, &projection);
    GR_D3D_SetViewPort(0, 0, s.width, s.height);
    FontTexture();
}

void DebugOverlay_EndDraw()
{
    OverlayState& s = S();
    // An unmatched call does nothing, and an inner one only lowers the depth.
    if (s.drawDepth == 0 || --s.drawDepth > 0) return;
    // The overlay's queued vertices must be drawn before its matrices and states are taken away.
    VertexBuilder_Flush();
    GR_Matrix_SetViewProjection(&s.world, &s.view, &s.projection);
    GR_D3D_SetViewPort(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    RenderStateManager::PopStates();
}

void DebugOverlay_FillRect(float x, float y, float width, float height, uint32_t colour)
{
    auto* v = static_cast<VertexColour*>(VertexBuilder_AllocVerts(PR_TRIANGLESTRIP, nullptr, VERTEX_FORMAT_COLOUR, 4));
    if (!v) return;
    // Strip order is top left, top right, bottom left, bottom right; going round the corners
    // instead would not fill the rectangle.
    v[0] = {x, y, kGlyphDepth, colour};
    v[1] = {x + width, y, kGlyphDepth, colour};
    v[2] = {x, y + height, kGlyphDepth, colour};
    v[3] = {x + width, y + height, kGlyphDepth, colour};
}

int32_t DebugOverlay_DrawText(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
{
    char text[kTextMax];
    va_list args;
    va_start(args, format);
    Format(text, format, args);
    va_end(args);
    // The outline is four copies shifted one pixel diagonally. The text itself comes last so that
    // it lies on top.
    Glyphs(x - 1, y - 1, outline, text);
    Glyphs(x + 1, y - 1, outline, text);
    Glyphs(x - 1, y + 1, outline, text);
    Glyphs(x + 1, y + 1, outline, text);
    // The 2 covers the outline's pixel on either side: three glyphs of advance 6 return 20.
    return Glyphs(x, y, colour, text) + 2;
}

int32_t DebugOverlay_DrawTextPlain(float x, float y, uint32_t colour, const char* format, ...)
{
    char text[kTextMax];
    va_list args;
    va_start(args, format);
    Format(text, format, args);
    va_end(args);
    return Glyphs(x, y, colour, text);
}

void DebugOverlay_DrawCentred(float y, float width, uint32_t colour, const char* format, ...)
{
    char text[kTextMax];
    va_list args;
    va_start(args, format);
    Format(text, format, args);
    va_end(args);
    const int32_t w = DebugOverlay_TextWidth(text, kTextMax);
    // Rounding down keeps glyphs on whole pixels: a text 60 wide in a width of 800 starts at 370,
    // not 370.5.
    Glyphs(std::floor((width + 1 - static_cast<float>(w)) * 0.5f), y, colour, text);
}

// Must follow the same tab and advance rules as Glyphs, or centred text would be off. A null text
// has width 0.
int32_t DebugOverlay_TextWidth(const char* text, int32_t length)
{
    const DebugFontGlyph* table = DebugFont_Glyphs();
    int32_t width = 0;
    for (int32_t i = 0; text && text[i] && i < length; ++i) {
        const auto code = static_cast<uint8_t>(text[i]);
        width = code == '\t' ? (width / 64 + 1) * 64 : width + table[code].width;
    }
    return width;
}

void DebugOverlay_ReleaseFont()
{
    OverlayState& s = S();
    if (s.font) Graphics::FreeTexture(s.font);
    // Cleared so that FontTexture makes a new sheet the next time text is drawn.
    s.font = nullptr;
}

// The font, the sources and the budget are kept; only flags, timing, statistics, tap progress and
// nesting depth start again.
void DebugOverlay_Reset()
{
    OverlayState& s = S();
    DebugOverlayFlags = 0;
    ResetMarkers(s);
    s.started = false;
    s.fpsReal = 0;
    s.stats = DebugOverlayStats{};
    s.tapPosition = 0;
    s.drawDepth = 0;
}
