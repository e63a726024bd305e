// GUI size settings, application-surface switches and the window-to-GUI transform.
#include "gfx/gui_size.h"

#include <cmath>

// Turns the GUI settings and surface switches held in g_Gui into a letterbox rectangle, a GUI size
// and the matrix from window points to GUI points. The rebuild derives rectangle and size from the
// same window, stores the matrix and clears the dirty flag, so the settings must be in place
// first.
GuiState g_Gui;

void Gui_Reset() { g_Gui = GuiState{}; }

GuiRect Gui_AppSurfaceRect(int32_t dw, int32_t dh)
{
    const AppSurfaceSwitches& s = g_Gui.appSurface;
    if (!s.enabled || s.id == kNoAppSurface || !s.keepAspect || s.width <= 0 || s.height <= 0) return {0, 0, dw, dh};
    const double sw = s.width, sh = s.height, a = sw / sh;
    // Window taller than the surface's shape: a 400 x 200 surface in an 800 x 800 window gives top
    // 200 and bottom 600.
    if (dh > dw / a) {
        const auto top = static_cast<int32_t>((dh - sh / sw * dw) / 2);
        return {0, top, dw, static_cast<int32_t>(sh / sw * dw + top)};
    }
    const auto left = static_cast<int32_t>((dw - a * dh) / 2);
    return {left, 0, static_cast<int32_t>(a * dh + left), dh};
}

namespace {

int32_t GuiExtent(int32_t setting, float scale, int32_t window, int32_t surface)
{
    int32_t size = setting;
    // Any negative setting follows the window, or the surface when one is recorded and the GUI is
    // not maximised.
    if (size < 0) size = g_Gui.gui.maximise || g_Gui.appSurface.id == kNoAppSurface ? window : surface;
    return static_cast<int32_t>(size / (scale == 0.0f ? 1.0f : scale));
}

}  // namespace

int32_t Gui_Width(int32_t windowWidth) { return GuiExtent(g_Gui.gui.width, g_Gui.gui.xScale, windowWidth, g_Gui.appSurface.width); }

int32_t Gui_Height(int32_t windowHeight) { return GuiExtent(g_Gui.gui.height, g_Gui.gui.yScale, windowHeight, g_Gui.appSurface.height); }

void Gui_RebuildTransform(int32_t windowWidth, int32_t windowHeight)
{
    const GuiSizeSettings& g = g_Gui.gui;
    // Maximised, the GUI covers the whole window; otherwise the application surface's rectangle.
    const GuiRect r = g.maximise ? GuiRect{0, 0, windowWidth, windowHeight} : Gui_AppSurfaceRect(windowWidth, windowHeight);
    const float rw = static_cast<float>(r.right - r.left), rh = static_cast<float>(r.bottom - r.top);
    const float gw = static_cast<float>(Gui_Width(windowWidth)), gh = static_cast<float>(Gui_Height(windowHeight));
    // An empty rectangle keeps scale 1 instead of dividing by zero.
    const float sx = rw > 0 ? gw / rw : 1.0f, sy = rh > 0 ? gh / rh : 1.0f;
    Matrix4 m = Matrix4::Identity();
    m[0] = sx;
    m[5] = sy;
    // The matrix scales before it translates, so the bar is scaled too: left 200 at scale 0.5
    // gives -100.
    m[12] = -static_cast<float>(r.left) * sx - (g.xOffset != kGuiOffsetUnset ? g.xOffset : 0.0f);
    m[13] = -static_cast<float>(r.top) * sy - (g.yOffset != kGuiOffsetUnset ? g.yOffset : 0.0f);
    g_Gui.windowToGui = m;
    g_Gui.transformDirty = false;
}
