// Window points in room and GUI coordinates: letterboxing, view regions, cameras and the mouse.
#include "world/views/window_mapping.h"

#include <cmath>

#include "gfx/view_state.h"
#include "input/io.h"
#include "platform/window/window.h"
#include "world/views/camera.h"
#include "world/views/camera_manager.h"
#include "world/rooms/loaded_game.h"
#include "world/rooms/room.h"
#include "world/rooms/room_draw.h"
#include "world/views/view.h"
#include "world/rooms/world_state.h"

namespace {

// Matches the range View_GetRegion serves (0 to 7); a higher index there would only read an empty
// region.
constexpr int kRegions = 8;
constexpr float kDegToRad = 0.017453292519943295f;

struct Size {
    float width = 0, height = 0;
};

// The application surface's size (least form: the renderer's surface size, else the render size,
// else the window's).
Size SurfaceSize()
{
    if (GR_AppSurface.width > 0 && GR_AppSurface.height > 0) return {float(GR_AppSurface.width), float(GR_AppSurface.height)};
    if (GR_RenderSize.width > 0 && GR_RenderSize.height > 0) return {float(GR_RenderSize.width), float(GR_RenderSize.height)};
    const WindowSize w = Window_GetClientSize();  // nothing drawn yet: the window stands for the surface
    return {float(w.width), float(w.height)};
}

// The window's client size; the surface's without a window.
Size WindowSize_()
{
    const WindowSize w = Window_GetClientSize();
    if (w.width > 0 && w.height > 0) return {float(w.width), float(w.height)};
    return SurfaceSize();
}

// The letterbox offsets of the surface in the window: one of them is 0.
struct Offsets {
    float x = 0, y = 0;
};
Offsets Letterbox()
{
    const Size s = SurfaceSize(), d = WindowSize_();
    // If the aspect is not kept, or a size is missing, the surface is taken to fill the window.
    // The size checks also guard the divisions below.
    if (!g_World.draw.appSurface.keepAspect || s.width <= 0 || s.height <= 0 || d.width <= 0 || d.height <= 0) return {};
    // Window taller than the surface's shape: bars above and below. A 640 x 480 surface in a 1280
    // x 1080 window fills 960 rows, so y is (1080 - 960) / 2 = 60.
    if (d.height > d.width / (s.width / s.height)) return {0, std::trunc((d.height - s.height / s.width * d.width) / 2)};
    // Otherwise the bars are left and right: the same surface in a 1920 x 960 window fills 1280
    // columns, so x is 320.
    return {std::trunc((d.width - s.width / s.height * d.height) / 2), 0};
}

// The room is drawn into an application surface: switched on, and made by the last draw stage.
bool AppSurfaceExists() { return AppSurface_IsEnabled() && AppSurface_InUse() && AppSurface_GetId() >= 0; }

// A GUI extent: the set size, else the window's when maximised or without an application surface,
// else the surface's; divided by the maximised scale (0 counts as 1) and truncated.
int32_t GuiExtent(float setting, float maxScale, float window, int32_t surface)
{
    const DrawStageState& d = g_World.draw;
    float size = setting;
    // Only a negative setting counts as unset; a setting of 0 is kept and gives an extent of 0.
    if (size < 0) size = d.guiMaximise || !AppSurfaceExists() ? window : float(surface);
    const float scale = d.guiMaximise && maxScale != 0 ? maxScale : 1.0f;
    // A maximised GUI in a window 1280 wide with a scale of 2 is 640 wide. When it is not
    // maximised the scale is ignored.
    return int32_t(size / scale);
}

// Only views drawn to the application surface (surfaceId -1) can be picked by a window point.
// Window_MapPointThroughView does not check the surface, so a view on a surface of its own can
// still be mapped when it is named directly.
bool Qualifies(const ViewRegion& r) { return r.set && r.surfaceId == -1 && r.portWidth != 0 && r.portHeight != 0; }

// The window point in the region's port pixels, before the port's position is taken off.
bool PortPixels(const ViewRegion& r, int32_t x, int32_t y, float* px, float* py)
{
    const Size s = SurfaceSize(), d = WindowSize_();
    const Offsets o = Letterbox();
    // The area the surface really covers, with the bars removed from both sides. PortPixels fails
    // if nothing is left of it.
    const float w = d.width - 2 * o.x, h = d.height - 2 * o.y;
    if (w <= 0 || h <= 0) return false;
    // These are divisors, so a scale of 0 counts as 1. With a 640 wide surface filling a 1280 wide
    // window and a scale of 1, x 301 becomes port pixel 150.
    const float scaleX = ViewPortScale.x != 0 ? ViewPortScale.x : 1.0f, scaleY = ViewPortScale.y != 0 ? ViewPortScale.y : 1.0f;
    *px = std::trunc(s.width / w / scaleX * (float(x) - o.x));
    *py = std::trunc((float(y) - o.y) * (s.height / h / scaleY));
    return true;
}

// Layer-format games test the point against the port, other games test the mapped room point
// against the view rectangle. Near edges count as inside and far edges do not, so of two ports
// side by side only one claims the shared edge.
bool Contains(const ViewRegion& r, int32_t x, int32_t y, float roomX, float roomY)
{
    if (World_LoadedGame().layerFormat) {
        float px = 0, py = 0;
        if (!PortPixels(r, x, y, &px, &py)) return false;
        // PortPixels has not taken the port's position off, so the comparison includes portX and
        // portY.
        return px >= float(r.portX) && px < float(r.portX + r.portWidth) && py >= float(r.portY) && py < float(r.portY + r.portHeight);
    }
    return roomX >= r.viewX && roomX < r.viewX + r.viewWidth && roomY >= r.viewY && roomY < r.viewY + r.viewHeight;
}

bool QualifyingRegions()
{
    for (int i = 0; i < kRegions; ++i)
        if (Qualifies(View_GetRegion(i))) return true;
    return false;
}

}  // namespace

void Window_GetClientOrSurfaceSize(float* width, float* height)
{
    const Size d = WindowSize_();
    *width = d.width;
    *height = d.height;
}

// Gives left, top, right and bottom in window pixels, not a width and height. Without an
// application surface or a kept aspect it is the whole window.
WindowRect Window_GetAppSurfacePosition()
{
    const Size s = SurfaceSize(), d = WindowSize_();
    const int32_t dw = int32_t(d.width), dh = int32_t(d.height);
    if (!AppSurfaceExists() || !g_World.draw.appSurface.keepAspect || s.width <= 0 || s.height <= 0) return {0, 0, dw, dh};
    const float a = s.width / s.height;
    // The same choice as in Letterbox: 640 x 480 in 1280 x 1080 gives {0, 60, 1280, 1020}.
    if (d.height > d.width / a) {
        const int32_t top = int32_t((d.height - s.height / s.width * d.width) / 2);
        return {0, top, dw, int32_t(s.height / s.width * d.width + float(top))};
    }
    const int32_t left = int32_t((d.width - a * d.height) / 2);
    return {left, 0, int32_t(a * d.height + float(left)), dh};
}

// Takes a window point to port pixels and from there to the room, through the camera's inverse
// matrix or the view rectangle. On false the outputs are left untouched. The point need not lie
// inside the port; callers that care ask Contains.
bool Window_MapPointThroughView(int32_t region, int32_t x, int32_t y, float* roomX, float* roomY)
{
    if (region < 0 || region >= kRegions) return false;
    const ViewRegion& r = View_GetRegion(region);
    if (!r.set || r.portWidth == 0 || r.portHeight == 0) return false;
    float px = 0, py = 0;
    if (!PortPixels(r, x, y, &px, &py)) return false;
    px -= float(r.portX);
    py -= float(r.portY);
    if (World_LoadedGame().layerFormat) {
        // If the region's camera no longer exists, the view rectangle below is used instead.
        if (CCamera* camera = g_CameraManager.GetCamera(r.cameraId)) {
            // A changed camera has stale matrices until it is rebuilt, so this must come before
            // the inverse is read.
            if (camera->IsDirty()) camera->Rebuild();
            const Matrix4 m = camera->GetInvViewProjMat();
            // Port pixels become -1 to 1 across the port: in a port 640 wide, 160 gives -0.5 and
            // 320 gives 0.
            const float u = px / float(r.portWidth) * 2 - 1, v = py / float(r.portHeight) * 2 - 1;
            *roomX = std::trunc(v * m[4] + u * m[0] + m[12] + 0.5f);
            *roomY = std::trunc(v * m[5] + u * m[1] + m[13] + 0.5f);
            return true;
        }
    }
    const float vx = r.viewX, vy = r.viewY, vw = r.viewWidth, vh = r.viewHeight;
    const float pw = float(r.portWidth), ph = float(r.portHeight);
    // An unrotated view needs only scale and offset: with the view at x 100, 320 wide in a 640
    // wide port, pixel 200 maps to 100 + 200 * 320 / 640 = 200.
    if (std::fabs(r.angle) < 0.0001f) {
        *roomX = std::rint(vx + px * vw / pw);
        *roomY = std::rint(py * vh / ph + vy);
        return true;
    }
    const float a = -r.angle * kDegToRad;
    // Offsets from the view's centre, already in room units, because the rotation turns about that
    // centre. At an angle of 90, a point dx to the right of it lands dx further along room y.
    const float dx = px * vw / pw - vw / 2, dy = py * vh / ph - vh / 2;
    *roomX = std::rint(std::cos(a) * dx + (vx + vw / 2) + std::sin(a) * dy);
    *roomY = std::rint(vy + vh / 2 - std::sin(a) * dx + std::cos(a) * dy);
    return true;
}

void Window_MapRoomPointToWindow(int32_t region, float x, float y, float* windowX, float* windowY)
{
    *windowX = std::rint(x);
    *windowY = std::rint(y);
    // The rounded room point written above stands as the answer on each early return.
    if (region < 0 || region >= kRegions) return;
    const ViewRegion& r = View_GetRegion(region);
    if (!r.set || r.viewWidth == 0 || r.viewHeight == 0) return;
    const float pw = float(r.portWidth), ph = float(r.portHeight);
    if (World_LoadedGame().layerFormat) {
        CCamera* camera = g_CameraManager.GetCamera(r.cameraId);
        if (!camera) return;
        if (camera->IsDirty()) camera->Rebuild();
        const Matrix4 m = camera->GetViewProjMat();
        // The point is taken at z = 0, so the matrix terms for z are left out.
        float nx = x * m[0] + y * m[4] + m[12], ny = x * m[1] + y * m[5] + m[13];
        const float w = x * m[3] + y * m[7] + m[15];
        // The divide matters for perspective cameras; a w of 0 leaves the values undivided.
        if (w != 0) nx /= w, ny /= w;
        *windowX = std::trunc((nx / 2 + 0.5f) * pw + float(r.portX));
        *windowY = std::trunc((ny / 2 + 0.5f) * ph + float(r.portY));
        return;
    }
    const float vx = r.viewX, vy = r.viewY, vw = r.viewWidth, vh = r.viewHeight;
    if (std::fabs(r.angle) < 0.01f) {
        *windowX = std::rint(float(r.portX) + (x - vx) * pw / vw);
        *windowY = std::rint((y - vy) * ph / vh + float(r.portY));
        return;
    }
    // The window-to-room rotation undone: about the view's centre, then scaled into the port.
    const float a = -r.angle * kDegToRad, c = std::cos(a), s = std::sin(a);
    const float ex = x - (vx + vw / 2), ey = y - (vy + vh / 2);
    // With an angle of 90 this gives dx = ey and dy = -ex, which undoes the turn made in
    // Window_MapPointThroughView.
    const float dx = c * ex - s * ey, dy = s * ex + c * ey;
    *windowX = std::rint(float(r.portX) + (dx + vw / 2) * pw / vw);
    *windowY = std::rint(float(r.portY) + (dy + vh / 2) * ph / vh);
}

int32_t Window_FindViewAt(int32_t x, int32_t y)
{
    if (!Room_Current()) return -1;
    // Searched from the highest index down, so where ports overlap the later view is the one
    // found.
    for (int i = kRegions - 1; i >= 0; --i) {
        const ViewRegion& r = View_GetRegion(i);
        float rx = 0, ry = 0;
        // The order counts: Contains may need the room point that the mapping has just written.
        if (Qualifies(r) && Window_MapPointThroughView(i, x, y, &rx, &ry) && Contains(r, x, y, rx, ry)) return i;
    }
    return -1;
}

void Window_WindowToRoom(int32_t x, int32_t y, float* roomX, float* roomY)
{
    const Offsets o = Letterbox();
    float roomW = 0, roomH = 0;
    // Without a room there is nothing to scale to, so only the bars are taken off.
    if (!Room_Current() || !Camera_CurrentRoomSize(&roomW, &roomH)) {
        *roomX = float(x) - o.x;
        *roomY = float(y) - o.y;
        return;
    }
    if (QualifyingRegions()) {
        bool mapped = false;
        for (int i = kRegions - 1; i >= 0; --i) {
            const ViewRegion& r = View_GetRegion(i);
            // The outputs are passed straight in, so each view that maps overwrites the result of
            // the one before it.
            if (!Qualifies(r) || !Window_MapPointThroughView(i, x, y, roomX, roomY)) continue;
            mapped = true;
            if (Contains(r, x, y, *roomX, *roomY)) return;
        }
        // No view contains the point: the mapping through the lowest one stands.
        if (mapped) return;
    }
    // No view could map the point, so the area between the bars stands for the whole room: with w
    // 500 and a room 1000 wide, a point 50 past the left bar gives 100.
    const Size d = WindowSize_();
    const float w = d.width - 2 * o.x, h = d.height - 2 * o.y;
    *roomX = w > 0 ? std::trunc((float(x) - o.x) * roomW / w) : float(x);
    *roomY = h > 0 ? std::trunc((float(y) - o.y) * roomH / h) : float(y);
}

// An unknown device reads 0, and without a room the raw window position is returned. Otherwise
// both axes are mapped and one is kept, since a rotated view mixes them.
int32_t IO_GetDeviceMouseX(int32_t device)
{
    if (device < 0 || device >= kIOMouseDevices) return 0;
    if (!Room_Current()) return IO_GetRawMouseX(device);
    float x = 0, y = 0;
    Window_WindowToRoom(IO_GetRawMouseX(device), IO_GetRawMouseY(device), &x, &y);
    return int32_t(x);
}

int32_t IO_GetDeviceMouseY(int32_t device)
{
    if (device < 0 || device >= kIOMouseDevices) return 0;
    if (!Room_Current()) return IO_GetRawMouseY(device);
    float x = 0, y = 0;
    Window_WindowToRoom(IO_GetRawMouseX(device), IO_GetRawMouseY(device), &x, &y);
    return int32_t(y);
}

// Only the x, y and offset terms are used, with no divide by w, so this holds for a flat GUI view
// but not for a perspective one.
void IO_TransformGesturePoint(float x, float y, float* guiX, float* guiY)
{
    // The draw stage's GUI view matrix, inverted: the same one the Draw GUI events are drawn with.
    const Matrix4 m = GUI_BuildViewMatrix().inverse;
    *guiX = x * m[0] + y * m[4] + m[12];
    *guiY = x * m[1] + y * m[5] + m[13];
}

int32_t Window_GetGuiWidth() { return GuiExtent(g_World.draw.guiWidth, g_World.draw.guiMaxScaleX, WindowSize_().width, AppSurface_GetWidth()); }

int32_t Window_GetGuiHeight()
{
    return GuiExtent(g_World.draw.guiHeight, g_World.draw.guiMaxScaleY, WindowSize_().height, AppSurface_GetHeight());
}
