// The camera scripts on view 0's camera, which o_view sets up at room start.
#include <gtest/gtest.h>

#include "game/link/entries.h"
#include "game/scripts/camera.h"
#include "support/script_room.h"

namespace camera_test {

using game::Code;
using game::Value;
using namespace game;

namespace {

constexpr int32_t kView = 47;
constexpr int32_t kSolid = 66;

// A room with o_view, the camera at (100, 0), and a solid (16 x 8) as the caller.
struct CameraRoom : ScriptRoom {
    CameraRoom()
    {
        Put(kView);
        box = Put(kSolid, 200, 50);
        Begin();
        c.run(mvl_Script_cam_set_pos, 100, 0);
    }
    int32_t box = 0;
    Code c{nullptr, nullptr};
};

}  // namespace

TEST(Camera, TheGameCameraIsViewZerosAt320By240)
{
    CameraRoom room;
    room.c = ScriptRoom::As(room.box);
    const Value camera = ScriptRoom::Builtin("view_get_camera", {0});
    EXPECT_EQ(GameCamera().real(), camera.real());
    EXPECT_EQ(GameCamera().real(), global(v_view_camera)[0].real());
    EXPECT_EQ(ScriptRoom::Builtin("camera_get_view_width", {camera}).real(), 320);
    EXPECT_EQ(ScriptRoom::Builtin("camera_get_view_height", {camera}).real(), 240);
    EXPECT_TRUE(ScriptRoom::Builtin("view_get_visible", {0}).truthy());
    room.c.run(mvl_Script_cam_set_pos, 40, 30);
    room.c.run(mvl_Script_cam_y_add, 5);
    EXPECT_EQ(room.c.run(mvl_Script_cam_x).real(), 40);
    EXPECT_EQ(room.c.run(mvl_Script_cam_y).real(), 35);
}

// The camera and its place read in place are what the built-ins give: view 0's camera, its place
// (a real id read by the integer conversion), and -1 on both axes for an id that names no camera.
TEST(Camera, ThePlaceReadInPlaceIsTheBuiltins)
{
    CameraRoom room;
    const Code c = ScriptRoom::As(room.box);
    c.run(mvl_Script_cam_set_pos, 40.5, 30);
    const Value camera = ScriptRoom::Builtin("view_get_camera", {0});
    EXPECT_EQ(GameCamera().real(), camera.real());
    const CameraViewPlace place = GameCameraPlace();
    EXPECT_EQ(place.x, 40.5);
    EXPECT_EQ(place.y, 30);
    for (const Value& id : {camera, Value(camera.real() + 0.75), Value(999)}) {
        SCOPED_TRACE(id.real());
        EXPECT_EQ(CameraX(c, id).real(), ScriptRoom::Builtin("camera_get_view_x", {id}).real());
        EXPECT_EQ(CameraY(c, id).real(), ScriptRoom::Builtin("camera_get_view_y", {id}).real());
    }
    EXPECT_EQ(CameraX(c, 999).real(), -1);
    EXPECT_EQ(CameraX(c, camera.real() + 0.75).real(), 40.5);
}

TEST(Camera, XInCamHoldsTheCallerInsideTheViewsSides)
{
    CameraRoom room;
    const Code c = ScriptRoom::As(room.box);
    c.run(mvl_Script_cam_set_pos, 100, 0);
    struct Row {
        double x, held, result;
    } rows[] = {{50, 108, 1}, {500, 412, -1}, {200, 200, 0}, {108, 108, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.x);
        c[v_x] = r.x;
        EXPECT_EQ(c.run(mvl_Script_x_in_cam, 8).real(), r.result);
        EXPECT_EQ(c[v_x].real(), r.held);
    }
    c[v_x] = 300;
    EXPECT_EQ(c.run(mvl_Script_x_in_cam, 160).real(), 1) << "limits that coincide: the left one wins";
}

TEST(Camera, ViewLerpSnapsWithinReachElseEasesOnAQuarterPixelGrid)
{
    ScriptRoom room;
    room.Begin();
    const Code c(nullptr, nullptr);
    struct Row {
        double from, to, snap, rate, next;
    } rows[] = {{0, 10, 2, 0.2, 2}, {0, 1.5, 2, 0.2, 1.5}, {10, 10, 2, 0.2, 10}, {0, 3, 2, 0.3, 1}, {0, 2, 2, 0.2, 2}, {20, 0, 2, 0.2, 16}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.from << " -> " << r.to);
        EXPECT_EQ(c.run(mvl_Script_view_lerp, r.from, r.to, r.snap, r.rate).real(), r.next);
    }
}

TEST(Camera, InViewCountsABoxThatTouchesAnEdge)
{
    CameraRoom room;
    const Code c = ScriptRoom::As(room.box);
    c.run(mvl_Script_cam_set_pos, 100, 0);
    c[v_it] = -1;  // an enemy's defaults: no trigger, any side
    c[v_in] = 0;
    c[v_x] = 0;
    const double width = c[v_bbox_right].real() - c[v_bbox_left].real();
    struct Row {
        double right;
        bool in;
    } rows[] = {{100, true}, {99, false}, {250, true}, {420 + width, true}, {421 + width, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.right);
        c[v_x] = r.right - width;
        EXPECT_EQ(c[v_bbox_right].real(), r.right);
        EXPECT_EQ(c.run(mvl_Script_in_view).truthy(), r.in);
        EXPECT_EQ(c.run(mvl_Script_is_come).truthy(), r.in) << "a sleeping enemy wakes as it comes into view";
    }
    // Inside the view's columns, the rows decide (the view's top is y 0).
    c[v_x] = 200;
    c[v_y] = 0;
    const double height = c[v_bbox_bottom].real() - c[v_bbox_top].real();
    const double below = c[v_y].real() - c[v_bbox_bottom].real();  // origin's offset from the bottom row
    struct Level {
        double bottom;
        bool in;
    } levels[] = {{0, true}, {-1, false}, {240 + height, true}, {241 + height, false}};
    for (const Level& l : levels) {
        SCOPED_TRACE(l.bottom);
        c[v_y] = l.bottom + below;
        EXPECT_EQ(c[v_bbox_bottom].real(), l.bottom);
        EXPECT_EQ(c.run(mvl_Script_in_view).truthy(), l.in);
        EXPECT_EQ(c.run(mvl_Script_is_come).truthy(), l.in);
    }
}

// FarOutsideView: the box grown by the margin misses the view on some side; an edge it touches
// keeps it in, on either axis.
TEST(Camera, FarOutsideViewTestsTheBoxGrownByTheMargin)
{
    CameraRoom room;
    const Code c = ScriptRoom::As(room.box);
    c.run(mvl_Script_cam_set_pos, 100, 50);
    c[v_x] = 0;
    c[v_y] = 0;
    const double left = c[v_bbox_left].real(), right = c[v_bbox_right].real();
    const double top = c[v_bbox_top].real(), bottom = c[v_bbox_bottom].real();
    constexpr double kMargin = 64;
    struct Row {
        double dx, dy;  // the box's move from (0, 0)
        bool far;
    } rows[] = {
        {36 - right, 100, false},  {35 - right, 100, true},   // left of the view: its right edge against 100 - 64
        {484 - left, 100, false},  {485 - left, 100, true},   // right of it: its left edge against 420 + 64
        {200, -14 - bottom, false}, {200, -15 - bottom, true},  // above: its bottom against 50 - 64
        {200, 354 - top, false},   {200, 355 - top, true},    // below: its top against 290 + 64
        {35 - right, -15 - bottom, true}, {200, 100, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.dx << ", " << r.dy);
        c[v_x] = r.dx;
        c[v_y] = r.dy;
        EXPECT_EQ(FarOutsideView(c, kMargin), r.far);
    }
}

}  // namespace camera_test
