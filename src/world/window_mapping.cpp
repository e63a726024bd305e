// Window-to-room mappings of mouse positions through the recorded view regions.
#include "world/window_mapping.h"

#include <cmath>

#include "gfx/gui_size.h"
#include "input/input_seam.h"
#include "platform/window/window.h"
#include "world/camera.h"
#include "world/loaded_game.h"
#include "world/room.h"
#include "world/view.h"
#include "world/world_state.h"

namespace {

// Carries a window point into the room in two steps: out of the letterbox into surface pixels and
// a region's port, then on into the room, through the region's camera in the layer format and
// otherwise by scaling and turning about the view's centre. The searches walk the recorded regions
// from the highest index down, so the highest match wins, and the mouse functions feed raw device
// positions into them. Window size, letterbox and regions are read again on each call.
constexpr int kRegions = 8;
constexpr double kPi = 3.14159265358979323846;

struct Frame {
    double windowW, windowH;    // the window client size
    double surfaceW, surfaceH;  // what ports are measured in: the application surface, else the window
    double offsetX, offsetY;    // letterbox offsets
};

Frame CurrentFrame()
{
    const WindowSize w = Window_GetClientSize();
    const GuiRect r = Gui_AppSurfaceRect(w.width, w.height);
    const AppSurfaceSwitches& s = g_Gui.appSurface;
    // A surface that is off, not made or without a size cannot measure ports, so the window size
    // stands in.
    const bool surface = s.enabled && s.id != kNoAppSurface && s.width > 0 && s.height > 0;
    return {static_cast<double>(w.width),
            static_cast<double>(w.height),
            static_cast<double>(surface ? s.width : w.width),
            static_cast<double>(surface ? s.height : w.height),
            static_cast<double>(r.left),
            static_cast<double>(r.top)};
}

// The window point in port pixels of the region.
void ToPort(const Frame& f, const ViewRegion& v, int32_t x, int32_t y, double* px, double* py)
{
    // The offset comes off both sides because the picture is centred. With a window 1000 wide,
    // offset 100 and surface 400, the span is 800 and x = 500 gives 400 / 800 * 400 = 200, less
    // portX.
    const double spanX = f.windowW - 2 * f.offsetX, spanY = f.windowH - 2 * f.offsetY;
    *px = std::trunc(spanX != 0 ? f.surfaceW / spanX * (x - f.offsetX) : 0) - v.portX;
    *py = std::trunc(spanY != 0 ? (y - f.offsetY) * (f.surfaceH / spanY) : 0) - v.portY;
}

// The port sizes are divisors in the mapping, so a zero side is refused first.
bool Usable(const ViewRegion& v) { return v.set && v.portWidth != 0 && v.portHeight != 0; }

// In use, drawing to the screen.
bool Qualifies(const ViewRegion& v) { return v.set && v.surfaceId == -1; }

bool Contains(const Frame& f, const ViewRegion& v, int32_t x, int32_t y, const RoomPoint& mapped)
{
    if (World_LoadedGame().layerFormat) {
        double px, py;
        ToPort(f, v, x, y, &px, &py);
        // ToPort took the port's origin off; it goes back on for the comparison with the port's
        // edges.
        px += v.portX;
        py += v.portY;
        return px >= v.portX && px < v.portX + v.portWidth && py >= v.portY && py < v.portY + v.portHeight;
    }
    return mapped.x >= v.viewX && mapped.x < v.viewX + v.viewWidth && mapped.y >= v.viewY && mapped.y < v.viewY + v.viewHeight;
}

}  // namespace

bool Window_MapPointThroughView(int32_t region, int32_t x, int32_t y, RoomPoint* out)
{
    if (region < 0 || region >= kRegions) return false;
    const ViewRegion& v = View_GetRegion(region);
    if (!Usable(v)) return false;
    const Frame f = CurrentFrame();
    double px, py;
    ToPort(f, v, x, y, &px, &py);
    if (World_LoadedGame().layerFormat) {
        CCamera* camera = g_World.cameras.manager.GetCamera(v.cameraId);
        if (!camera) return false;
        // The inverse matrix is read next, so a dirty camera is rebuilt first.
        if (camera->IsDirty()) camera->Rebuild();
        const Matrix4 m = camera->GetInvViewProjMat();
        // Port pixels become -1 .. 1: in a port 400 wide, px = 100 gives u = -0.5.
        const double u = px / v.portWidth * 2 - 1, w = py / v.portHeight * 2 - 1;
        *out = {static_cast<int32_t>(std::trunc(w * m[4] + u * m[0] + m[12] + 0.5)),
                static_cast<int32_t>(std::trunc(w * m[5] + u * m[1] + m[13] + 0.5))};
        return true;
    }
    const double vx = v.viewX, vy = v.viewY, vw = v.viewWidth, vh = v.viewHeight, pw = v.portWidth, ph = v.portHeight;
    if (std::fabs(v.angle) < 0.0001) {
        *out = {static_cast<int32_t>(std::rint(vx + px * vw / pw)), static_cast<int32_t>(std::rint(py * vh / ph + vy))};
        return true;
    }
    // Turns about the view's centre. For a 200 x 100 view at 0, 0 with an equal port and angle 90,
    // port point (200, 50) has dx = 100, dy = 0 and lands on (100, 150).
    const double r = -v.angle * kPi / 180, dx = px * vw / pw - vw / 2, dy = py * vh / ph - vh / 2;
    *out = {static_cast<int32_t>(std::rint(std::cos(r) * dx + (vx + vw / 2) + std::sin(r) * dy)),
            static_cast<int32_t>(std::rint(vy + vh / 2 - std::sin(r) * dx + std::cos(r) * dy))};
    return true;
}

int32_t Window_FindViewAt(int32_t x, int32_t y)
{
    if (!Room_Current()) return -1;
    const Frame f = CurrentFrame();
    for (int32_t n = kRegions - 1; n >= 0; --n) {
        const ViewRegion& v = View_GetRegion(n);
        RoomPoint p{};
        // The mapping must come before Contains, which may read p.
        if (Qualifies(v) && Window_MapPointThroughView(n, x, y, &p) && Contains(f, v, x, y, p)) return n;
    }
    return -1;
}

RoomPoint Window_WindowToRoom(int32_t x, int32_t y)
{
    const Frame f = CurrentFrame();
    CRoom* room = Room_Current();
    if (!room) return {static_cast<int32_t>(x - f.offsetX), static_cast<int32_t>(y - f.offsetY)};
    RoomPoint last{};
    bool any = false;
    for (int32_t n = kRegions - 1; n >= 0; --n) {
        const ViewRegion& v = View_GetRegion(n);
        RoomPoint p{};
        if (!Qualifies(v) || !Window_MapPointThroughView(n, x, y, &p)) continue;
        if (Contains(f, v, x, y, p)) return p;
        // Overwritten as n falls, so it ends as the lowest region that could be mapped.
        last = p;
        any = true;
    }
    if (any) return last;
    // No region could be mapped: with span 800, offset 100 and a room 1600 wide, x = 500 gives
    // 800.
    const double spanX = f.windowW - 2 * f.offsetX, spanY = f.windowH - 2 * f.offsetY;
    return {static_cast<int32_t>(spanX != 0 ? std::trunc((x - f.offsetX) * room->width / spanX) : 0),
            static_cast<int32_t>(spanY != 0 ? std::trunc((y - f.offsetY) * room->height / spanY) : 0)};
}

int32_t IO_GetDeviceMouseX(int32_t device)
{
    if (device < 0 || device > 9) return 0;
    if (!Room_Current()) return IO_GetRawMouseX(device);
    // Both coordinates go in, as the choice of view and its rotation depend on the pair.
    return Window_WindowToRoom(IO_GetRawMouseX(device), IO_GetRawMouseY(device)).x;
}

int32_t IO_GetDeviceMouseY(int32_t device)
{
    if (device < 0 || device > 9) return 0;
    if (!Room_Current()) return IO_GetRawMouseY(device);
    return Window_WindowToRoom(IO_GetRawMouseX(device), IO_GetRawMouseY(device)).y;
}
