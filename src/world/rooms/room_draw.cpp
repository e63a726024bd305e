// The room's draw stage: the application surface, the views, the draw events in their order, the
// blit into the window, the GUI pass and the cursor.
#include "world/rooms/room_draw.h"

#include <algorithm>
#include <cmath>

#include "gfx/display.h"
#include "gfx/draw_state.h"
#include "gfx/draw_surface.h"
#include "gfx/render_state.h"
#include "gfx/shader.h"
#include "gfx/shader_builtins.h"
#include "gfx/sprite.h"
#include "gfx/state_manager.h"
#include "gfx/surface.h"
#include "gfx/vertex_builder.h"
#include "input/io.h"
#include "script/error.h"
#include "script/event_state.h"
#include "script/profiler.h"
#include "world/views/camera.h"
#include "world/views/camera_manager.h"
#include "world/layers/layer.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"
#include "world/views/view.h"
#include "world/views/window_mapping.h"
#include "world/rooms/world_state.h"

namespace {

// Draws one frame of the current room in stages. Room_Draw settles the application surface, draws
// the pre-draw events into the window, sends the views to the surface (or to the window when none
// is in use), draws the post-draw events, puts the surface into the window and ends with the GUI
// events and the cursor. The stages share g_World.draw, g_CullRect and ViewPortScale.
// PrepareApplicationSurface has to run first, since later steps test inUse; the enable and resize
// calls only record a wish that it applies on its next run. GUI size changes are stored too, but
// act at once during the GUI pass.
constexpr int32_t kPreDraw = 76, kDrawBegin = 72, kDrawEnd = 73, kPostDraw = 77, kGUIBegin = 74, kGUI = 64, kGUIEnd = 75;

int32_t WindowWidth() { return GR_GetWindowWidth(); }
int32_t WindowHeight() { return GR_GetWindowHeight(); }

CullRect WindowCullRect() { return {0, 0, static_cast<float>(WindowWidth()), static_cast<float>(WindowHeight())}; }

// The projection of a rectangle: through the draw camera in the layer format, else directly.
void ProjectRect(float x, float y, float w, float h)
{
    if (layersys::Layer_IsLayerMode()) Room_UseDrawCamera(x, y, w, h, 0);
    else GR_SetViewProjection(x, y, w, h, 0);
}

// The top byte is forced to 0xFF, so the clear is opaque whatever was stored: 0x123456 clears with
// 0xFF123456.
void ClearInWindowColour() { GR_Draw_Clear(0xFF000000u | (g_World.draw.windowColour & 0xFFFFFF)); }

void PrepareApplicationSurface()
{
    AppSurfaceState& a = g_World.draw.appSurface;
    // surface_resize on the application surface asks the surface table; the draw stage applies it.
    if (AppSurfaceResize& asked = GR_ApplicationSurfaceResize(); asked.pending) {
        asked.pending = false;
        // The request goes through the same check as a direct call, so a size of zero or less is
        // dropped although the pending flag has already been cleared.
        AppSurface_RequestResize(asked.width, asked.height);
    }
    if (a.width <= 0 || a.height <= 0) a.width = WindowWidth(), a.height = WindowHeight();
    if (a.enabled) {
        // Applies when the surface was not in use in the frame before, and brings back the size
        // that AppSurface_Enable saved. A 640x360 surface switched off in a 1280x720 window
        // returns as 640x360 and not at the window's size.
        if (!a.inUse && a.wantedWidth > 0 && a.wantedHeight > 0) a.width = a.wantedWidth, a.height = a.wantedHeight;
        // Also makes a new surface when the old id no longer names an existing one.
        if (a.id < 0 || !DrawSurface_Exists(a.id)) a.id = DrawSurface_Create(a.width, a.height);
        // Only the enabled branch clears the request, so a resize asked for while the surface is
        // off waits until it is switched on again.
        if (a.resizePending) {
            a.resizePending = false;
            DrawSurface_Resize(a.id, a.resizeWidth, a.resizeHeight);
            a.width = a.resizeWidth, a.height = a.resizeHeight;
        }
    } else {
        // While the surface is off, its recorded size follows the window from frame to frame.
        a.width = WindowWidth(), a.height = WindowHeight();
        if (DrawSurface_Exists(a.id)) DrawSurface_Free(a.id);
        a.id = APP_SURFACE_NONE;
    }
    // A failed creation leaves -1, which makes the next frame try again.
    if (!DrawSurface_Exists(a.id)) a.id = a.enabled ? -1 : APP_SURFACE_NONE;
    // From here on inUse answers whether the views go to a surface; enabled alone is not enough,
    // because creation may have failed.
    a.inUse = a.enabled && a.id >= 0;
    g_BuiltinState.applicationSurface = a.inUse ? a.id : GR_NO_APPLICATION_SURFACE;
    GR_SetApplicationSurface(a.inUse ? a.id : GR_NO_APPLICATION_SURFACE);  // the surface table knows it too
    GR_SetApplicationSurfaceSize(a.width, a.height);
    GR_AppSurface.width = a.width;
    GR_AppSurface.height = a.height;
}

void DrawViews(CRoom& room)
{
    BuiltinRoomState& r = g_BuiltinRoom;
    const bool layerFormat = layersys::Layer_IsLayerMode();
    const AppSurfaceState& a = g_World.draw.appSurface;
    if (!r.viewsEnabled) {
        r.viewCurrent = 0;
        // Vertices batched so far were meant for the previous viewport, so they are sent out
        // before it changes.
        VertexBuilder_Flush();
        GR_D3D_SetDeviceViewport(0, 0, a.width, a.height);
        // Without views the whole room is fitted to the target: a 2000x1000 room on a 1000x500
        // surface is drawn at half size.
        ProjectRect(0, 0, static_cast<float>(room.width), static_cast<float>(room.height));
        Room_DrawView(g_CullRect);
        return;
    }
    // Done once before the loop, so the areas between the view ports show the window colour and no
    // view wipes out an earlier one.
    if (room.clearViewBackground) ClearInWindowColour();
    CCameraManager& cameras = g_World.cameras.manager;
    for (int32_t i = 0; i < ROOM_SLOT_COUNT; ++i) {
        r.viewCurrent = i;
        // The scale is copied here and put back after the view, so a change made while this view
        // is drawn does not reach the next one.
        const ViewPortScaleState scale = ViewPortScale;
        const BuiltinRoomView& v = r.views[i];
        if (!v.visible) continue;
        bool ownTarget = false;
        int32_t px, py, pw, ph;
        if (v.surfaceId != -1 && DrawSurface_Exists(v.surfaceId)) {
            VertexBuilder_Flush();
            if (layerFormat) cameras.SetActive(v.camera);
            // The result is kept so that the target is reset only if it was really set. An extra
            // or missing reset would upset the surface stack, whose depth Room_Draw checks later.
            ownTarget = DrawSurface_SetTarget(v.surfaceId);
            // A view with its own surface fills all of it; its port position and size are not
            // used.
            px = py = 0, pw = DrawSurface_GetWidth(v.surfaceId), ph = DrawSurface_GetHeight(v.surfaceId);
        } else {
            // Port values are scaled and then truncated: an xport of 101 at scale 1.5 gives 151.
            px = static_cast<int32_t>(static_cast<float>(v.xport) * scale.x),
            pw = static_cast<int32_t>(static_cast<float>(v.wport) * scale.x);
            py = static_cast<int32_t>(static_cast<float>(v.yport) * scale.y),
            ph = static_cast<int32_t>(static_cast<float>(v.hport) * scale.y);
        }
        GR_D3D_SetDeviceViewport(px, py, pw, ph);
        if (layerFormat) {
            cameras.SetActive(v.camera);
            if (CCamera* c = cameras.GetActive()) {
                // The script runs before Apply, so what it changes on the camera can still count
                // for this view.
                c->RunBeginScript();
                c->Apply();
            }
        } else {
            GR_SetViewProjection(v.xview, v.yview, v.wview, v.hview, v.angle);
        }
        Room_DrawView(g_CullRect);
        if (layerFormat) {
            // The view's camera is made active again because the draw events may have switched it.
            // After the end script, -1 leaves no camera active.
            cameras.SetActive(v.camera);
            if (CCamera* c = cameras.GetActive()) c->RunEndScript();
            cameras.SetActive(-1);
        }
        if (ownTarget) DrawSurface_ResetTarget();
        ViewPortScale = scale;
    }
    VertexBuilder_Flush();
}

// Where the application surface of sw x sh is drawn in a w x h window: all of it, or centred at
// its own aspect when that is kept.
CullRect AppSurfaceRect(float sw, float sh, int32_t w, int32_t h, bool keepAspect)
{
    CullRect r{0, 0, static_cast<float>(w), static_cast<float>(h)};
    if (keepAspect && sw > 0 && sh > 0) {
        const float fw = static_cast<float>(w), fh = static_cast<float>(h);
        // fw / (sw / sh) is the height the picture needs at full window width. For an 800x400
        // surface in a 1000x1000 window that is 500, so the picture runs from top 250 to bottom
        // 750. A 400x400 surface in a 1000x400 window takes the other branch and runs from left
        // 300 to right 700. Equal shapes keep the full rectangle.
        if (fh > fw / (sw / sh)) {
            const float drawn = sh / sw * fw;
            r.top = (fh - drawn) / 2, r.bottom = r.top + drawn;
        } else if (fh < fw / (sw / sh)) {
            const float drawn = sw / sh * fh;
            r.left = (fw - drawn) / 2, r.right = r.left + drawn;
        }
    }
    return r;
}

// Whether the application surface is drawn over the whole window, copied or stretched, writing
// every pixel of it (DrawSurface_CanDrawOverTarget): no bars of the kept aspect beside it. Anything
// the window held before is then covered whole.
bool AppSurfaceCoversWindow(int32_t w, int32_t h)
{
    const AppSurfaceState& a = g_World.draw.appSurface;
    // With a target still on the surface stack, drawing would not land in the window, so nothing
    // can be said about covering it.
    if (!a.drawEnabled || !a.inUse || DrawSurface_StackDepth() != 0) return false;
    const float sw = static_cast<float>(DrawSurface_GetWidth(a.id)), sh = static_cast<float>(DrawSurface_GetHeight(a.id));
    const CullRect r = AppSurfaceRect(sw, sh, w, h, a.keepAspect);
    // Exact float comparison works because an unbarred rectangle holds the very same conversions
    // of w and h.
    return r.left == 0 && r.top == 0 && r.right == static_cast<float>(w) && r.bottom == static_cast<float>(h) &&
           DrawSurface_CanDrawOverTarget(a.id);
}

void DrawCursor()
{
    const CSprite* cursor = Sprite_Get(g_BuiltinState.cursorSprite);
    if (!cursor) return;
    const float w = static_cast<float>(WindowWidth()), h = static_cast<float>(WindowHeight());
    Matrix4 view = Matrix4::Identity();
    // Moves the origin from the centre of the window to its top left corner, so window mouse
    // coordinates can be used directly. The projection is the one Room_SetGUIMatrices set, and
    // depth 16000 lies about midway in its 1 to 32000 range.
    view.m[12] = -w / 2, view.m[13] = -h / 2, view.m[14] = 16000;
    GR_Matrix_Set(GR_MATRIX_VIEW, view);
    // The previous culling setting is saved here and put back after the sprite is drawn.
    const bool culling = GR_CullingOff();
    GR_SetCullingOff(true);
    cursor->Draw(static_cast<float>(g_World.draw.cursorFrame), static_cast<float>(IO_GetWindowMouseX()),
                 static_cast<float>(IO_GetWindowMouseY()), 1, 1, 0, 0xFFFFFF, 1);
    GR_SetCullingOff(culling);
}

}  // namespace

void Room_Draw()
{
    ProfilerScope marker(PROFILE_DRAW_ROOM);
    CRoom* room = g_World.rooms.current;
    if (!room) return;
    DrawStageState& d = g_World.draw;
    const int32_t W = WindowWidth(), H = WindowHeight();
    PrepareApplicationSurface();
    const AppSurfaceState& a = d.appSurface;

    GR_D3D_SetDeviceViewport(0, 0, W, H);
    ProjectRect(0, 0, static_cast<float>(W), static_cast<float>(H));
    ViewPortScale = {1, 1};

    // Pre-draw always draws into the window, in window coordinates.
    bool clearLater = false;
    if (!Room_DrawPreDrawOnLayers(WindowCullRect(), EV_DRAW, kPreDraw, room->clearDisplayBuffer) && room->clearDisplayBuffer) {
        // Without an application surface the views are drawn straight into the window, so the
        // clear cannot wait. With one, the choice is put off until it is known whether the surface
        // will cover the window.
        if (!a.inUse) ClearInWindowColour();
        else clearLater = true;
    }
    // An application surface copied over the whole window at the end (nothing drawn into the window
    // after it but the GUI) is drawn in the window itself: the copy then has nothing to do.
    if (a.inUse && DrawSurface_GetWidth(a.id) == W && DrawSurface_GetHeight(a.id) == H && !Room_DrawEventRuns(kPostDraw) &&
        AppSurfaceCoversWindow(W, H))
        DrawSurface_LendWindow(a.id);
    if (a.inUse) DrawSurface_SetTarget(a.id);
    Room_UpdateViews();
    DrawViews(*room);
    if (a.inUse) DrawSurface_ResetTarget();

    // The views leave their own viewport and projection behind, so both are set back to the whole
    // window for the post-draw events.
    GR_D3D_SetDeviceViewport(0, 0, W, H);
    GR_SetViewProjection(0, 0, static_cast<float>(W), static_cast<float>(H), 0);
    const ViewPortScaleState savedScale = ViewPortScale;
    ViewPortScale = {1, 1};
    // The window's colour clear is left out when nothing draws before the application surface
    // covers it (its depth and stencil are still cleared).
    if (clearLater && (Room_DrawEventRuns(kPostDraw) || !AppSurfaceCoversWindow(W, H))) {
        ClearInWindowColour();
        clearLater = false;
    } else if (clearLater) {
        VertexBuilder_Flush();
        GR_Clear(0, 1.0f, 0, 2);
    }

    Room_DrawEventOnLayers(WindowCullRect(), EV_DRAW, kPostDraw);
    Run_FlushDeferredChanges();
    if (DrawSurface_StackDepth() != 0) {
        Error_Report("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
        // A target left on the stack would receive the rest of the frame, so the application
        // surface, the GUI and the cursor are left out.
        return;
    }
    ViewPortScale = savedScale;
    if (layersys::Layer_IsLayerMode()) GR_SetDepth(0);
    // Needed because the answer can change after the first check: deferred changes run in between,
    // and a call such as AppSurface_EnableDraw(false) means that the surface no longer covers the
    // window.
    if (clearLater && !AppSurfaceCoversWindow(W, H)) ClearInWindowColour();  // nothing drew since: clearing now is the same
    if (a.drawEnabled && a.inUse) Room_DrawApplicationSurface(a.id, 0, 0, W, H, a.keepAspect, true);

    // Set before the matrices, so that Display_SetGUISize and Display_SetGUIMaximise, when called
    // from a GUI event, recompute the view at once.
    d.guiPass = true;
    Room_SetGUIMatrices();
    for (int32_t subtype : {kGUIBegin, kGUI, kGUIEnd}) {
        // g_CullRect is read afresh for each subtype, because an event that changes the GUI size
        // replaces it.
        Room_DrawEventOnLayers(g_CullRect, EV_DRAW, subtype);
        Run_FlushDeferredChanges();
    }
    d.guiPass = false;
    // Drawn after the GUI events, so the cursor lies on top of them.
    DrawCursor();
    // The view loop leaves the last slot number here, so it is set back to 0.
    g_BuiltinRoom.viewCurrent = 0;
}

void Room_DrawView(const CullRect& rect)
{
    ProfilerScope marker(PROFILE_DRAW_THE_ROOM);
    g_CullRect = rect;
    CRoom* room = g_World.rooms.current;
    if (!room) return;
    const bool showColour = g_BuiltinRoom.showBackgroundColor;
    if (room->clearDisplayBuffer || showColour) {
        // Depth is cleared whenever anything is; the colour only when the room shows its colour.
        const uint32_t colour = showColour ? 0xFF000000u | (g_BuiltinRoom.backgroundColor & 0xFFFFFF) : 0;
        // Vertices still batched would otherwise be drawn after the clear and show up on top of
        // it.
        VertexBuilder_Flush();
        GR_Clear(colour, 1.0f, 0, (showColour ? 1 : 0) | 2);
    }
    Room_DrawEventOnLayers(rect, EV_DRAW, kDrawBegin);
    // Flushed after each of the three steps, so changes put off during one are applied before the
    // next begins.
    Run_FlushDeferredChanges();
    Room_DrawLayers(rect);
    Run_FlushDeferredChanges();
    Room_DrawEventOnLayers(rect, EV_DRAW, kDrawEnd);
    Run_FlushDeferredChanges();
}

void Room_DrawApplicationSurface(int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h, bool keepAspect, bool resetStates)
{
    VertexBuilder_Flush();
    const int32_t app = g_World.draw.appSurface.id;
    if (!DrawSurface_GetTexture(app)) return;
    const float sw = static_cast<float>(DrawSurface_GetWidth(surface)), sh = static_cast<float>(DrawSurface_GetHeight(surface));
    // The current shader is remembered because the reset below switches to none; it is set again
    // once the surface has been drawn.
    const int32_t shader = Shader_GetCurrent();
    if (resetStates) {
        // With blending, culling and the depth, alpha and stencil tests off, the surface's pixels
        // replace what is under them. RestoreAll below ends this, so the two blocks belong
        // together.
        for (int32_t state : {RS_CULL_MODE, RS_DEPTH_TEST, RS_LIGHTING, RS_FOG_ENABLE, RS_BLEND_ENABLE, RS_ALPHA_TEST, RS_STENCIL_ENABLE})
            g_StateManager.SetRenderState(state, 0);
        Shader_SetCurrent(-1);
        if (Shader_Changed()) Shader_Commit();
    }
    const CullRect r = AppSurfaceRect(sw, sh, w, h, keepAspect);
    const float left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    // Unscaled over the whole window with the states reset, the pixels are copied as they are.
    const bool whole = resetStates && x == 0 && y == 0 && left == 0 && top == 0 && right == sw && bottom == sh &&
                       sw == static_cast<float>(w) && sh == static_cast<float>(h);
    // The direct copy may refuse by returning false, and the stretched draw then does the same
    // job. A scaled or barred picture goes straight to the stretched draw.
    if (!whole || !DrawSurface_CopyOverTarget(app))
        DrawSurface_DrawStretched(app, static_cast<float>(x) + left, static_cast<float>(y) + top, right - left, bottom - top, 0xFFFFFF,
                                  1);
    VertexBuilder_Flush();
    if (resetStates) {
        g_World.draw.appRect = {left, 0, right, static_cast<float>(h)};
        RenderStateManager::RestoreAll();
        Shader_SetCurrent(shader);
        if (Shader_Changed()) Shader_Commit();
    }
}

GUIMatrices GUI_BuildViewMatrix()
{
    const DrawStageState& d = g_World.draw;
    const float W = static_cast<float>(WindowWidth()), H = static_cast<float>(WindowHeight());
    const AppSurfaceState& a = d.appSurface;
    // A negative GUI size means none was chosen, so the application surface's size is used, or the
    // window's when no surface is in use.
    const float guiW = d.guiWidth >= 0 ? d.guiWidth : static_cast<float>(a.inUse ? a.width : WindowWidth());
    const float guiH = d.guiHeight >= 0 ? d.guiHeight : static_cast<float>(a.inUse ? a.height : WindowHeight());
    // The GUI layer covers the application surface's rectangle in the window.
    const WindowRect p = Window_GetAppSurfacePosition();
    const CullRect r{static_cast<float>(p.left), static_cast<float>(p.top), static_cast<float>(p.right), static_cast<float>(p.bottom)};
    GUIMatrices g{Matrix4::Identity(), Matrix4::Identity(), 1, 1, 0, 0};
    if (d.guiMaximise) {
        // An offset of exactly 2147483648.0 counts as 0. Taking off half the window puts GUI
        // position 0 at the left edge, since the projection is centred.
        g.offsetX = static_cast<float>((d.guiOffsetX == 2147483648.0 ? 0 : d.guiOffsetX) - std::floor(W / 2));
        g.offsetY = static_cast<float>((d.guiOffsetY == 2147483648.0 ? 0 : d.guiOffsetY) - std::floor(H / 2));
        g.scaleX = d.guiMaxScaleX, g.scaleY = d.guiMaxScaleY;
    } else {
        // Worked example: a 640 wide GUI over a 1280 wide rectangle gets scale 2 and offset -640,
        // so GUI x 0 lands at -640 and x 640 at 640. A GUI width of 0 gives scale 1 and avoids the
        // division.
        g.scaleX = guiW != 0 ? (r.right - r.left) / guiW : 1;
        g.scaleY = guiH != 0 ? (r.bottom - r.top) / guiH : 1;
        g.offsetX = -(r.right - r.left) / 2, g.offsetY = -(r.bottom - r.top) / 2;
    }
    g.view.m[0] = g.scaleX, g.view.m[5] = g.scaleY;
    g.view.m[12] = g.offsetX, g.view.m[13] = g.offsetY, g.view.m[14] = 16000;
    g.inverse.m[0] = g.scaleX != 0 ? 1 / g.scaleX : 0, g.inverse.m[5] = g.scaleY != 0 ? 1 / g.scaleY : 0;
    // The inverse turns window pixels into GUI positions. With a window width of 1280, scale 2 and
    // offset -640 this term is 0 and the factor 0.5, so pixel 1280 becomes GUI x 640. A zero scale
    // gives zeros.
    g.inverse.m[12] = g.scaleX != 0 ? -(W / 2 + g.offsetX) / g.scaleX : 0;
    g.inverse.m[13] = g.scaleY != 0 ? -(H / 2 + g.offsetY) / g.scaleY : 0;
    g.inverse.m[14] = -1;
    return g;
}

// Renews the view matrix, its stored inverse and the cull rectangle from one calculation, so the
// three agree. It replaces the device's view matrix, so the GUI size setters call it only during
// the GUI pass.
void View_ComputeVisibleRect()
{
    const GUIMatrices g = GUI_BuildViewMatrix();
    g_World.draw.guiInverse = g.inverse;
    GR_Matrix_Set(GR_MATRIX_VIEW, g.view);
    const float W = static_cast<float>(WindowWidth()), H = static_cast<float>(WindowHeight());
    // With a zero scale the edges cannot be mapped back, so the cull rectangle keeps its earlier
    // value.
    if (g.scaleX == 0 || g.scaleY == 0) return;
    // Maps the window's edges back into GUI coordinates: with width 1280, scale 2 and offset -640
    // they are 0 and 640. Floor and ceil round outwards, so partly visible positions are not
    // culled.
    g_CullRect = {std::floor((-W / 2 - g.offsetX) / g.scaleX), std::floor((-H / 2 - g.offsetY) / g.scaleY),
                  std::ceil((W / 2 - g.offsetX) / g.scaleX), std::ceil((H / 2 - g.offsetY) / g.scaleY)};
}

void Room_SetGUIMatrices()
{
    const int32_t W = WindowWidth(), H = WindowHeight();
    GR_D3D_SetDeviceViewport(0, 0, W, H);
    // The negative height makes y grow downwards, as in window coordinates.
    GR_Matrix_Set(GR_MATRIX_PROJECTION, Matrix_BuildOrtho(static_cast<float>(W), -static_cast<float>(H), 1, 32000));
    View_ComputeVisibleRect();
}

bool Room_InGUIPass() { return g_World.draw.guiPass; }
void Room_SetCursorFrame(int32_t frame) { g_World.draw.cursorFrame = frame; }
const Matrix4& Room_GUIInverseMatrix() { return g_World.draw.guiInverse; }

// ---- the application surface ----

void AppSurface_Enable(bool on)
{
    AppSurfaceState& a = g_World.draw.appSurface;
    // The size is saved only while the surface is on. A second call to switch it off therefore
    // cannot overwrite the saved size with the window's.
    if (a.enabled) a.wantedWidth = a.width, a.wantedHeight = a.height;
    a.enabled = on;
}
bool AppSurface_IsEnabled() { return g_World.draw.appSurface.enabled; }
// Can differ from AppSurface_IsEnabled: it changes only when PrepareApplicationSurface runs, and
// stays false if the surface could not be created.
bool AppSurface_InUse() { return g_World.draw.appSurface.inUse; }
void AppSurface_EnableDraw(bool on) { g_World.draw.appSurface.drawEnabled = on; }
bool AppSurface_DrawEnabled() { return g_World.draw.appSurface.drawEnabled; }
int32_t AppSurface_GetId() { return g_World.draw.appSurface.id; }

void AppSurface_RequestResize(int32_t width, int32_t height)
{
    // A size of zero or less is ignored and leaves an earlier request standing. Of several valid
    // requests before the next frame, the last one counts.
    if (width <= 0 || height <= 0) return;
    AppSurfaceState& a = g_World.draw.appSurface;
    a.resizePending = true;
    a.resizeWidth = width, a.resizeHeight = height;
}

// The recorded size may still be 0 before the first frame is prepared, so the window's size stands
// in for it.
int32_t AppSurface_GetWidth() { return g_World.draw.appSurface.width > 0 ? g_World.draw.appSurface.width : WindowWidth(); }
int32_t AppSurface_GetHeight() { return g_World.draw.appSurface.height > 0 ? g_World.draw.appSurface.height : WindowHeight(); }

void Display_SetGUISize(float width, float height)
{
    DrawStageState& d = g_World.draw;
    d.guiWidth = width, d.guiHeight = height;
    // Choosing a size ends the maximised mode, in which GUI_BuildViewMatrix would ignore it.
    d.guiMaximise = false;
    if (d.guiPass) View_ComputeVisibleRect();
}

void Display_SetGUIMaximise(float xscale, float yscale, double xoffset, double yoffset)
{
    DrawStageState& d = g_World.draw;
    // The stored GUI size is kept but has no effect on the scale while this mode is on.
    d.guiMaximise = true;
    d.guiMaxScaleX = xscale, d.guiMaxScaleY = yscale;
    d.guiOffsetX = xoffset, d.guiOffsetY = yoffset;
    if (d.guiPass) View_ComputeVisibleRect();
}

// The top byte is dropped here, so Window_GetColour returns a plain 24-bit colour.
void Window_SetColour(uint32_t colour) { g_World.draw.windowColour = colour & 0xFFFFFF; }
uint32_t Window_GetColour() { return g_World.draw.windowColour; }
