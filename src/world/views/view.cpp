// Views of the current room before they are drawn: scrolling, cameras and port scaling.
#include "world/views/view.h"

#include <algorithm>
#include <cmath>

#include "core/value_compare.h"
#include "gfx/view_state.h"
#include "world/instances/builtin_variables.h"
#include "world/views/camera.h"
#include "world/views/camera_manager.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/rooms/loaded_game.h"
#include "world/rooms/world_state.h"

namespace {

constexpr int kViewCount = ViewsState::kViewCount;
constexpr float kDegToRad = 0.017453292f;

bool LayerFormat() { return World_LoadedGame().layerFormat; }

// A legacy view scrolls to keep its followed instance inside its borders.
void FollowLegacyView(BuiltinRoomView& v, float roomW, float roomH)
{
    // With nothing to follow, the view stays where it is rather than jumping to the room's origin.
    CInstance* inst = Camera_FindFollowed(v.object);
    if (!inst) return;
    inst->EnsureBoundingBox();
    // The position is floored before the border test, so an instance moving from x 100.2 to 100.9
    // is followed as 100 both times and the view does not creep by fractions.
    const float ix = std::floor(inst->x), iy = std::floor(inst->y);
    v.xview = Camera_FollowAxis(ix, v.xview, v.wview, static_cast<float>(v.hborder), static_cast<float>(v.hspeed), true, roomW);
    v.yview = Camera_FollowAxis(iy, v.yview, v.hview, static_cast<float>(v.vborder), static_cast<float>(v.vspeed), true, roomH);
}

// A reset region has set = false, which is what the mouse mapping checks before it uses one.
void ClearRegions()
{
    for (ViewRegion& r : g_World.views.regions) r = ViewRegion{};
}

}  // namespace

// Returns a reference into the live record, so its contents change with the next Room_UpdateViews.
// An index out of range gets a shared region with set = false, so callers can test that flag
// without a bounds check of their own.
const ViewRegion& View_GetRegion(int index)
{
    static const ViewRegion empty;
    return (index >= 0 && index < kViewCount) ? g_World.views.regions[index] : empty;
}

void View_AdvanceFrame() { ++g_World.views.frame; }
int32_t View_CurrentFrame() { return g_World.views.frame; }

// Works in two passes: the first scrolls or updates the visible views, the second copies them into
// the regions. The copy must come second, or the mouse would be mapped through last frame's xview
// and yview. Without a room size it returns early and the regions and port scale keep their
// previous values.
void Room_UpdateViews()
{
    float roomW = 0, roomH = 0;
    if (!Camera_CurrentRoomSize(&roomW, &roomH)) return;
    if (!g_World.builtins.room.viewsEnabled) {
        ClearRegions();
        return;
    }
    const bool layerFormat = LayerFormat();
    for (int i = 0; i < kViewCount; ++i) {
        BuiltinRoomView& v = g_World.builtins.room.views[i];
        if (!v.visible) continue;
        if (layerFormat) {
            // The view's index is current only while its camera updates; afterwards it goes back
            // to 0, not to the value it had before.
            g_World.builtins.room.viewCurrent = i;
            if (v.camera != -1)
                if (CCamera* camera = g_World.cameras.manager.GetCamera(v.camera)) camera->Update();
            g_World.builtins.room.viewCurrent = 0;
        } else {
            FollowLegacyView(v, roomW, roomH);
        }
    }
    // The bounds start inside out so that the first visible port replaces all four.
    float left = 999999, top = 999999, right = -999999, bottom = -999999;
    for (int i = 0; i < kViewCount; ++i) {
        const BuiltinRoomView& v = g_World.builtins.room.views[i];
        // Reset before the visibility test, so a view hidden since the last frame does not leave
        // its old region behind.
        g_World.views.regions[i] = ViewRegion{};
        if (!v.visible) continue;
        // The values are matched to ViewRegion by position, so a field moved or added there has to
        // be moved or added here too.
        g_World.views.regions[i] = {true,    v.xport, v.yport, v.wport, v.hport,     v.xview,
                                    v.yview, v.wview, v.hview, v.angle, v.surfaceId, v.camera};
        left = std::min(left, static_cast<float>(v.xport));
        top = std::min(top, static_cast<float>(v.yport));
        // Added in 64 bits, since a port's position plus its size may pass the int32 range.
        right = std::max(right, static_cast<float>(int64_t{v.xport} + v.wport));
        bottom = std::max(bottom, static_cast<float>(int64_t{v.yport} + v.hport));
    }
    // Ports of no width or height give no scale: 1 in place of a division by zero.
    const float w = right - left, h = bottom - top;
    // Two ports covering x 0..320 and 320..640 span 640; on a surface 1280 wide the scale is 2.
    g_World.views.portScale.x = w != 0 ? static_cast<float>(GR_AppSurface.width) / w : 1.0f;
    g_World.views.portScale.y = h != 0 ? static_cast<float>(GR_AppSurface.height) / h : 1.0f;
}

// Points a camera at a rectangle and applies it. A camera that is not 2D gets its matrices built
// on each call; a 2D one takes them from the cache when an entry has the same rectangle and angle,
// and otherwise builds them and stores a copy.
void CCamera::SetViewRectCached(float x, float y, float w, float h, float angle, CCamera* camera)
{
    if (!camera) return;
    const float cx = x + w / 2, cy = y + h / 2;
    if (!camera->Is2D()) {
        // The eye sits w units from the z = 0 plane, straight over the rectangle's centre. The
        // angle turns only the up vector: at 0 it is (0, 1, 0).
        const float a = -angle * kDegToRad;
        camera->SetViewMat(Matrix_BuildLookAt({cx, cy, -w}, {cx, cy, 0}, {std::sin(a), std::cos(a), 0}));
        // A zero-width rectangle has no aspect: the builder's degenerate case instead of -inf.
        camera->SetProjMat(Matrix_BuildPerspective(1.0f, w != 0 ? -(h / w) : 0.0f, 1.0f, 32000.0f));
        camera->Apply();
        GR_ViewArea = {x, y, w, h, angle};
        GR_SetViewCullBounds(x, y, w, h, angle);
        // Leaves before the cache, so only 2D cameras read or fill it.
        return;
    }
    const double eps = Math_Epsilon;
    // The rectangle kept inside each entry's transforms is its key. Angles are compared as given,
    // so 0 and 360 take separate entries.
    for (ViewRectCacheEntry& e : g_World.views.cache) {
        const CCamera& t = e.transforms;
        if (e.stamp != -1 && std::fabs(t.GetViewHeight() - h) <= eps && std::fabs(t.GetViewWidth() - w) <= eps &&
            std::fabs(t.GetViewX() - x) <= eps && std::fabs(t.GetViewY() - y) <= eps && std::fabs(t.GetViewAngle() - angle) <= eps) {
            // A hit renews the stamp, which keeps rectangles in regular use from being the oldest
            // and so from being replaced.
            e.stamp = g_World.views.frame;
            camera->CopyTransforms(t);
            camera->Apply();
            return;
        }
    }
    // BuildOrtho receives only the centre, so size and angle must be in the camera before it is
    // called. The same fields become the entry's key when the camera is copied below.
    camera->SetViewX(x), camera->SetViewY(y), camera->SetViewWidth(w), camera->SetViewHeight(h), camera->SetViewAngle(angle);
    camera->BuildOrtho(cx, cy);
    camera->Apply();
    ViewRectCacheEntry* slot = nullptr;
    // Takes the first free entry (stamp -1), else the one with the lowest stamp, the least
    // recently used. On equal stamps the earlier entry is taken.
    for (ViewRectCacheEntry& e : g_World.views.cache) {
        if (e.stamp == -1) {
            slot = &e;
            break;
        }
        if (!slot || e.stamp < slot->stamp) slot = &e;
    }
    slot->stamp = g_World.views.frame;
    slot->transforms.CopyTransforms(*camera);
}

void View_ClearRectCache()
{
    // Only the stamps are cleared: the old transforms remain, but a stamp of -1 keeps them from
    // matching and offers the entry for reuse.
    for (ViewRectCacheEntry& e : g_World.views.cache) e.stamp = -1;
}

CCamera* Room_UseDrawCamera(float x, float y, float width, float height, float angle)
{
    // Read before SetActive replaces it, so that the caller can put the previous camera back.
    CCamera* previous = g_World.cameras.manager.GetActive();
    CCamera::SetViewRectCached(x, y, width, height, angle, g_World.cameras.manager.GetCamera(g_World.cameras.drawCameraId));
    g_World.cameras.manager.SetActive(g_World.cameras.drawCameraId);
    return previous;
}

// Has to run before Room_UseDrawCamera, which finds its camera by this id.
void Room_CreateDrawCamera() { g_World.cameras.drawCameraId = g_World.cameras.manager.CreateCamera()->GetID(); }

void Room_UpdateRenderSize()
{
    float roomW = 0, roomH = 0;
    if (!Camera_CurrentRoomSize(&roomW, &roomH)) return;
    // A port's far edge may lie past the int32 range (ports come from scripts and saved games):
    // summed wide, then clamped.
    int64_t width = 8, height = 8;
    if (g_World.builtins.room.viewsEnabled) {
        // Measured from 0 to the farthest edge, unlike the span in Room_UpdateViews: a single port
        // at x 100 with width 320 asks for 420.
        for (const BuiltinRoomView& v : g_World.builtins.room.views) {
            if (!v.visible) continue;
            width = std::max(width, int64_t{v.xport} + v.wport);
            height = std::max(height, int64_t{v.yport} + v.hport);
        }
    } else {
        width = static_cast<int32_t>(roomW);
        height = static_cast<int32_t>(roomH);
    }
    // Clamped while still 64 bits wide, so the casts to int32 below cannot cut off a large value.
    width = std::min<int64_t>(width, GR_RenderSize.maxWidth);
    height = std::min<int64_t>(height, GR_RenderSize.maxHeight);
    if (width != GR_RenderSize.width || height != GR_RenderSize.height)
        GR_SetRenderSize(static_cast<int32_t>(width), static_cast<int32_t>(height));
}
