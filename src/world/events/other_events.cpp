// The other-events pass: outside room, boundary, outside view and boundary view.
#include "world/events/other_events.h"

#include <cmath>
#include <optional>

#include "core/matrix.h"
#include "core/value_convert.h"
#include "gfx/sprite.h"
#include "world/instances/builtin_variables.h"
#include "world/views/camera.h"
#include "world/views/camera_manager.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/rooms/loaded_game.h"
#include "world/rooms/room.h"
#include "world/rooms/world_state.h"

namespace {

// Tests instances against the edges of the room and of the visible views and runs the matching
// Other events. OtherEvents_RunPass drives it through the walk it is given: outside room, room
// boundary, outside view for all views, then view boundary for all views. Each view becomes a
// shape, a bounding rectangle and, for camera or rotated views, a quad. The rectangle rejects
// distant boxes first and the quad's edges settle the rest. Handlers run during the walk, so they
// can affect instances tested later.
constexpr int kViewCount = 8;
constexpr int32_t kOutsideViewBase = 40;
constexpr int32_t kBoundaryViewBase = 50;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// Nearest, halves to even, kept inside the int32 range (a view of huge or NaN size gives a bound,
// not an undefined conversion).
int32_t RoundEven(double v) { return Real_ClampInt32(std::nearbyint(v)); }

// The corners' truncated bounding rectangle.
void BoundCorners(OtherEventsViewShape& s)
{
    // std::fmin and std::fmax pass over a NaN when the other operand is a number, so one bad
    // corner does not spoil the rectangle.
    float minX = s.cornerX[0], maxX = minX, minY = s.cornerY[0], maxY = minY;
    for (int i = 1; i < 4; ++i) {
        minX = std::fmin(minX, s.cornerX[i]), maxX = std::fmax(maxX, s.cornerX[i]);
        minY = std::fmin(minY, s.cornerY[i]), maxY = std::fmax(maxY, s.cornerY[i]);
    }
    s.left = Real_ClampInt32(minX), s.right = Real_ClampInt32(maxX), s.top = Real_ClampInt32(minY), s.bottom = Real_ClampInt32(maxY);
}

// The bounds an instance is tested by: its box when its sprite or mask names a sprite (recomputed
// first when out of date), else its position.
OtherEventsBounds BoundsOf(CInstance* inst)
{
    OtherEventsBounds b;
    b.hasBox = Sprite_Exists(inst->sprite_index) || Sprite_Exists(inst->mask_index);
    if (b.hasBox) {
        inst->EnsureBoundingBox();
        b.left = inst->bbox_left, b.top = inst->bbox_top, b.right = inst->bbox_right, b.bottom = inst->bbox_bottom;
    } else {
        // The position becomes a box of no size, which the room tests and the outside-view test
        // accept; the view-boundary test turns it away through hasBox.
        b.left = b.right = inst->x;
        b.top = b.bottom = inst->y;
    }
    return b;
}

// Touching counts as overlap: a box whose right is 0 overlaps a view whose left is 0.
bool OverlapsRect(const OtherEventsViewShape& v, const OtherEventsBounds& b)
{
    return b.right >= static_cast<float>(v.left) && b.left <= static_cast<float>(v.right) && b.bottom >= static_cast<float>(v.top) &&
           b.top <= static_cast<float>(v.bottom);
}

// Per edge of the quad, the side of a point: positive inside, negative outside, 0 on the line.
// The inner side is the side of the edge's line on which the quad's centre lies.
struct QuadSides {
    // Taking the sign from the centre makes the result independent of whether the corners run
    // clockwise or anticlockwise.
    explicit QuadSides(const OtherEventsViewShape& v) : v(v)
    {
        double cx = 0, cy = 0;
        for (int i = 0; i < 4; ++i) cx += v.cornerX[i], cy += v.cornerY[i];
        cx /= 4, cy /= 4;
        for (int e = 0; e < 4; ++e) inner[e] = Cross(e, cx, cy) >= 0 ? 1.0 : -1.0;
    }
    double Side(int e, double px, double py) const { return Cross(e, px, py) * inner[e]; }
    // The sign tells the side of the line through corner e and the next one, corner 3 wrapping to
    // 0. For an edge from (0,0) to (10,0), the point (3,2) gives 10 * 2 - 0 * 3 = 20.
    double Cross(int e, double px, double py) const
    {
        const int n = (e + 1) & 3;
        const double ax = v.cornerX[e], ay = v.cornerY[e];
        return (v.cornerX[n] - ax) * (py - ay) - (v.cornerY[n] - ay) * (px - ax);
    }
    // A reference, so the shape must outlive this object, and its corners must not change once the
    // inner signs are worked out.
    const OtherEventsViewShape& v;
    double inner[4];
};

void BoxCorners(const OtherEventsBounds& b, double (&px)[4], double (&py)[4])
{
    px[0] = b.left, py[0] = b.top;
    px[1] = b.right, py[1] = b.top;
    px[2] = b.right, py[2] = b.bottom;
    px[3] = b.left, py[3] = b.bottom;
}

// The tests of a view with its quad's edges (null when the view is no quad), worked out by the caller.
bool OutsideView(const OtherEventsViewShape& view, const QuadSides* sides, const OtherEventsBounds& b)
{
    // The rectangle covers the box's own axes and the loop below the quad's edges. A diamond with
    // corners at 10 on each axis has the rectangle -10 to 10, which a box from 8 to 9 both ways
    // overlaps; yet all its corners lie beyond one slanted edge, so it is outside.
    if (!OverlapsRect(view, b)) return true;
    if (!view.quad) return false;
    double px[4], py[4];
    BoxCorners(b, px, py);
    for (int e = 0; e < 4; ++e) {
        bool allOut = true;
        // A corner on the line counts as out, so a box that only touches the quad's edge from
        // beyond is outside.
        for (int k = 0; k < 4 && allOut; ++k) allOut = sides->Side(e, px[k], py[k]) <= 0;
        if (allOut) return true;
    }
    return false;
}

bool OnViewBoundary(const OtherEventsViewShape& view, const QuadSides* sides, const OtherEventsBounds& b)
{
    if (!b.hasBox || !OverlapsRect(view, b)) return false;
    if (!view.quad) {
        // Strict on all four sides: in a view from 0 to 100, a box starting at 0 is on the
        // boundary and one from 1 to 20 is not.
        const bool strictlyInside = static_cast<float>(view.right) > b.right &&
                                    static_cast<float>(view.left)<b.left&& static_cast<float>(view.bottom)> b.bottom &&
                                    static_cast<float>(view.top) < b.top;
        return !strictlyInside;
    }
    double px[4], py[4];
    BoxCorners(b, px, py);
    bool someOutside = false;
    for (int e = 0; e < 4; ++e) {
        bool someInside = false;
        for (int k = 0; k < 4; ++k) {
            const double side = sides->Side(e, px[k], py[k]);
            someInside |= side > 0;
            someOutside |= side < 0;
        }
        // With no corner inside this edge the box is wholly outside the view, which is not a
        // crossing.
        if (!someInside) return false;
    }
    // A corner exactly on the line sets neither flag, so a box flush with a quad's edge from
    // within does not fire, unlike in the plain rectangle case.
    return someOutside;
}

OtherEventsViewShape ViewShape(int view)
{
    const BuiltinRoomView& v = g_World.builtins.room.views[view];
    // The newer format takes the shape from the view's camera, the older one from the view's own
    // position, size and angle.
    if (World_LoadedGame().layerFormat) return OtherEvents_CameraViewShape(v.camera);
    return OtherEvents_LegacyViewShape(v.xview, v.yview, v.wview, v.hview, v.angle);
}

// Walks one cell with a test per instance; the shape of the view is worked out at the first
// instance, so that a view no object listens to costs nothing.
void WalkView(OtherEventsWalk walk, int view, int32_t subtype, int64_t stamp, bool boundary)
{
    bool have = false;
    OtherEventsViewShape shape;
    std::optional<QuadSides> sides;  // the quad's edges, worked out once with the shape
    walk(subtype, stamp, [&](CInstance* inst) {
        if (!have) {
            // Kept for the rest of the walk: a handler that moves the view does not change what
            // later instances of this walk are tested against.
            shape = ViewShape(view), have = true;
            if (shape.quad) sides.emplace(shape);
        }
        const OtherEventsBounds b = BoundsOf(inst);
        const QuadSides* quad = sides ? &*sides : nullptr;
        const bool fire = boundary ? OnViewBoundary(shape, quad, b) : OutsideView(shape, quad, b);
        if (fire) Event_Perform(inst, inst, EV_OTHER, subtype);
    });
}

}  // namespace

OtherEventsViewShape OtherEvents_LegacyViewShape(float x, float y, float width, float height, float angle)
{
    OtherEventsViewShape s;
    if (angle <= 0.0001f) {
        // Right and bottom are rounded from the sum, not from the rounded left and top: x 0.5 with
        // width 1 gives 0 to 2.
        s.left = RoundEven(x), s.top = RoundEven(y);
        s.right = RoundEven(x + width), s.bottom = RoundEven(y + height);
        const float xs[4] = {x, x + width, x + width, x}, ys[4] = {y, y, y + height, y + height};
        for (int i = 0; i < 4; ++i) s.cornerX[i] = xs[i], s.cornerY[i] = ys[i];
        return s;
    }
    // The view turns about its centre. A 200 by 100 view at (0,0) turned by 90 degrees keeps its
    // centre (100,50) and gets the rectangle 50 to 150 across and -50 to 150 down.
    const double t = -static_cast<double>(angle) * kDegToRad, c = std::cos(t), sn = std::sin(t);
    const double hw = width / 2.0, hh = height / 2.0, cx = x + hw, cy = y + hh;
    const double xs[4] = {cx - hw * c + hh * sn, cx + hw * c + hh * sn, cx + hw * c - hh * sn, cx - hw * c - hh * sn};
    const double ys[4] = {cy + hw * sn + hh * c, cy - hw * sn + hh * c, cy - hw * sn - hh * c, cy + hw * sn - hh * c};
    for (int i = 0; i < 4; ++i) s.cornerX[i] = static_cast<float>(xs[i]), s.cornerY[i] = static_cast<float>(ys[i]);
    BoundCorners(s);
    s.quad = true;
    return s;
}

OtherEventsViewShape OtherEvents_CameraViewShape(int32_t cameraId)
{
    OtherEventsViewShape s;
    CCamera* camera = g_World.cameras.manager.GetCamera(cameraId);
    if (!camera) return s;
    // Brought up to date first, otherwise the inverse matrix would still describe the camera's
    // earlier state.
    if (camera->IsDirty()) camera->Update();
    const Matrix4 m = camera->GetInvViewProjMat();
    static constexpr float kClipX[4] = {-1, 1, 1, -1}, kClipY[4] = {1, 1, -1, -1};
    for (int i = 0; i < 4; ++i) {
        // Carries a clip-space corner back to the room without a depth term or a division by w,
        // which suits an orthographic projection. With m[0] and m[12] at 160 and m[4] at 0, x runs
        // from 0 to 320.
        s.cornerX[i] = kClipX[i] * m[0] + kClipY[i] * m[4] + m[12];
        s.cornerY[i] = kClipX[i] * m[1] + kClipY[i] * m[5] + m[13];
    }
    BoundCorners(s);
    s.quad = true;
    return s;
}

bool OtherEvents_OutsideView(const OtherEventsViewShape& view, const OtherEventsBounds& b)
{
    if (!view.quad) return OutsideView(view, nullptr, b);
    // Edges are worked out anew for this one box; WalkView keeps them for a whole walk instead.
    const QuadSides sides(view);
    return OutsideView(view, &sides, b);
}

bool OtherEvents_OnViewBoundary(const OtherEventsViewShape& view, const OtherEventsBounds& b)
{
    if (!view.quad) return OnViewBoundary(view, nullptr, b);
    const QuadSides sides(view);
    return OnViewBoundary(view, &sides, b);
}

void OtherEvents_RunPass(OtherEventsWalk walk)
{
    float roomW = 0, roomH = 0;
    // Leaves before any stamp is taken when there is no room or its size cannot be had.
    if (!Room_Current() || !Camera_CurrentRoomSize(&roomW, &roomH)) return;

    walk(EV_OTHER_OUTSIDE, g_World.instances.eventStamp++, [&](CInstance* inst) {
        const OtherEventsBounds b = BoundsOf(inst);
        // Edges count as inside: in a room 640 wide, a box whose left is 640 is still in and one
        // at 641 is out.
        const bool inside = b.right >= 0 && b.left <= roomW && b.bottom >= 0 && b.top <= roomH;
        if (inside) {
            // Clearing the flag arms the event again, so it runs once each time the instance
            // leaves.
            inst->SetFlag(INSTANCE_FLAG_OUTSIDE_ROOM, false);
            return;
        }
        const bool wasOutside = inst->HasFlag(INSTANCE_FLAG_OUTSIDE_ROOM);
        // Set before the event runs, so the handler already finds the instance marked as outside.
        inst->SetFlag(INSTANCE_FLAG_OUTSIDE_ROOM, true);
        if (!wasOutside) Event_Perform(inst, inst, EV_OTHER, EV_OTHER_OUTSIDE);
    });

    walk(EV_OTHER_BOUNDARY, g_World.instances.eventStamp++, [&](CInstance* inst) {
        const OtherEventsBounds b = BoundsOf(inst);
        const bool within = b.left >= 0 && b.right <= roomW && b.top >= 0 && b.bottom <= roomH;
        // No flag here: the event repeats on every pass while any part sticks out, and also for a
        // box wholly outside the room.
        if (!within) Event_Perform(inst, inst, EV_OTHER, EV_OTHER_BOUNDARY);
    });

    if (!g_World.builtins.room.viewsEnabled) return;
    for (bool boundary : {false, true}) {
        // One stamp serves all eight views, so an instance made by a handler for view 0 is not
        // tested against view 1 in this round. View 3 gives subtype 43 here and 53 in the boundary
        // round.
        const int64_t stamp = g_World.instances.eventStamp++;
        const int32_t base = boundary ? kBoundaryViewBase : kOutsideViewBase;
        for (int j = 0; j < kViewCount; ++j)
            if (g_World.builtins.room.views[j].visible) WalkView(walk, j, base + j, stamp, boundary);
    }
}
