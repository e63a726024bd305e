// The window built-ins on the null window (size and its display reset, cursor kinds, colour,
// caption, fullscreen, border, centring) and the mapping of window positions through the views.
#include <gtest/gtest.h>

#include <string>

#include "core/gc.h"
#include "input/input_seam.h"
#include "input/io.h"
#include "platform/window/window.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "world/instances/builtin_variables.h"
#include "world/rooms/room.h"
#include "world/views/view.h"
#include "world/views/window_builtins.h"
#include "world/views/window_mapping.h"
#include "world/rooms/world_reset.h"

namespace window_builtins_test {

double Real(const Value& v) { return v.v.real; }

class WindowBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Code_Function_Clear();
        Code_Function_AddRows(World_WindowBuiltinRows());
        Code_Function_Add("window_handle", F_WindowHandle, 0, false);
        Code_Function_Add("clipboard_set_text", F_ClipboardSetText, 1, false);
        Code_Function_Add("clipboard_get_text", F_ClipboardGetText, 0, false);
        Code_Function_Add("clipboard_has_text", F_ClipboardHasText, 0, false);
        Window_Init(WindowBackendKind::kNull);
        WindowCreateParams params;
        params.width = 800;
        params.height = 600;
        ASSERT_TRUE(Window_Create(params));
        Window_Resize() = WindowResizeRequest{};
        IO_ResetState();
    }
    void TearDown() override
    {
        Window_Shutdown();
        World_ResetState();
        Code_Function_Clear();
        GC_FullCollect();
    }
};

TEST_F(WindowBuiltinsTest, SizeAsksForADisplayResetOnlyWhenItChanges)
{
    Test_Call("window_set_size", {Value::Real(800), Value::Real(600)});
    EXPECT_EQ(Window_Resize().countdown, 0);
    EXPECT_FALSE(Window_Resize().sizeChanged);
    Test_Call("window_set_size", {Value::Real(640), Value::Real(0)});
    EXPECT_EQ(Real(Test_Call("window_get_width", {})), 800);
    Test_Call("window_set_size", {Value::Real(640), Value::Real(480)});
    EXPECT_EQ(Real(Test_Call("window_get_width", {})), 640);
    EXPECT_EQ(Real(Test_Call("window_get_height", {})), 480);
    EXPECT_EQ(Window_Resize().countdown, 10);
    EXPECT_TRUE(Window_Resize().sizeChanged);
    // A reset due in the next frame is left alone.
    Window_Resize().countdown = 1;
    Test_Call("window_set_rectangle", {Value::Real(5), Value::Real(6), Value::Real(320), Value::Real(200)});
    EXPECT_EQ(Window_Resize().countdown, 1);
    EXPECT_EQ(Real(Test_Call("window_get_x", {})), 5);
    EXPECT_EQ(Real(Test_Call("window_get_y", {})), 6);
    // Centred on a display of the null window's own size.
    Test_Call("window_center", {});
    EXPECT_EQ(Real(Test_Call("window_get_x", {})), 0);
}

// In wallpaper mode the desktop places the window: the game can neither move nor centre it.
TEST_F(WindowBuiltinsTest, WallpaperModeLeavesThePositionAlone)
{
    for (bool wallpaper : {false, true}) {
        SCOPED_TRACE(wallpaper);
        Test_Call("window_set_position", {Value::Real(5), Value::Real(6)});
        WindowBuiltins_SetWallpaperMode(wallpaper);
        Test_Call("window_set_position", {Value::Real(30), Value::Real(40)});
        EXPECT_EQ(Real(Test_Call("window_get_x", {})), wallpaper ? 5 : 30);
        EXPECT_EQ(Real(Test_Call("window_get_y", {})), wallpaper ? 6 : 40);
        Test_Call("window_set_rectangle", {Value::Real(7), Value::Real(8), Value::Real(320), Value::Real(200)});
        EXPECT_EQ(Real(Test_Call("window_get_x", {})), wallpaper ? 5 : 7);
        Test_Call("window_center", {});
        EXPECT_EQ(Real(Test_Call("window_get_x", {})), wallpaper ? 5 : 0);
        WindowBuiltins_SetWallpaperMode(false);
    }
}

TEST_F(WindowBuiltinsTest, CursorKindsCaptionColourBorderFullscreen)
{
    struct Case {
        int32_t kind, index;
    };
    for (Case c : {Case{-1, 1}, Case{-2, 0}, Case{0, 0}, Case{-3, 2}, Case{-15, 11}, Case{-21, 10}, Case{-22, 14}}) {
        Test_Call("window_set_cursor", {Value::Real(c.kind)});
        EXPECT_EQ(Real(Test_Call("window_get_cursor", {})), c.kind);
        EXPECT_EQ(Window_GetCursor(), c.index) << c.kind;
    }
    Test_Call("window_set_cursor", {Value::Real(-20)});  // names no cursor: only stored
    EXPECT_EQ(Real(Test_Call("window_get_cursor", {})), -20);
    EXPECT_EQ(Window_GetCursor(), 14);

    Test_Call("window_set_caption", {Value::Str("Orvandel")});
    EXPECT_EQ(Test_Call("window_get_caption", {}).Text(), "Orvandel");
    Test_Call("window_set_colour", {Value::Real(0x123456)});
    EXPECT_EQ(Real(Test_Call("window_get_color", {})), 0x123456);

    Test_Call("window_set_showborder", {Value::Bool(false)});
    EXPECT_EQ(Real(Test_Call("window_get_showborder", {})), 0);
    EXPECT_FALSE(Window_IsBordered());
    Test_Call("window_set_fullscreen", {Value::Bool(true)});
    EXPECT_EQ(Real(Test_Call("window_get_fullscreen", {})), 1);
    EXPECT_TRUE(Window_IsFullscreen());
    Test_Call("window_set_size", {Value::Real(100), Value::Real(100)});  // ignored in fullscreen
    EXPECT_EQ(Real(Test_Call("window_get_width", {})), 800);
    Test_Call("window_set_fullscreen", {Value::Bool(false)});
    EXPECT_FALSE(Window_IsFullscreen());
    EXPECT_EQ(Real(Test_Call("window_get_visible", {})), 1);

    Test_Call("clipboard_set_text", {Value::Str("copied")});
    EXPECT_EQ(Real(Test_Call("clipboard_has_text", {})), 1);
    EXPECT_EQ(Test_Call("clipboard_get_text", {}).Text(), "copied");
    EXPECT_EQ(RValue_GetKind(Test_Call("window_handle", {}).p()), KIND_PTR);
}

struct RoomPoint {
    int32_t x, y;
};
RoomPoint Window_WindowToRoom(int32_t x, int32_t y)
{
    float roomX = 0, roomY = 0;
    ::Window_WindowToRoom(x, y, &roomX, &roomY);
    return {static_cast<int32_t>(roomX), static_cast<int32_t>(roomY)};
}
bool Window_MapPointThroughView(int32_t region, int32_t x, int32_t y, RoomPoint* out)
{
    float roomX = 0, roomY = 0;
    if (!::Window_MapPointThroughView(region, x, y, &roomX, &roomY)) return false;
    *out = {static_cast<int32_t>(roomX), static_cast<int32_t>(roomY)};
    return true;
}

TEST_F(WindowBuiltinsTest, MouseThroughTheViews)
{
    // Without a room: the window position.
    IO_SetRawMouse(0, 100, 50);
    EXPECT_EQ(Real(Test_Call("window_mouse_get_x", {})), 100);
    EXPECT_EQ(Real(Test_Call("window_views_mouse_get_x", {})), 100);

    CRoom room;
    room.width = 1600;
    room.height = 1200;
    Room_SetCurrentRoom(&room, 0);
    // No views: the window scaled onto the room.
    EXPECT_EQ(Window_WindowToRoom(100, 50).x, 200);
    EXPECT_EQ(Window_WindowToRoom(100, 50).y, 100);

    // View 0 covers the whole window; view 1 the top-left quarter, showing a zoomed area.
    g_BuiltinRoom.viewsEnabled = true;
    g_BuiltinRoom.views[0] = {true, 0, 0, 800, 600, 0, 0, 800, 600};
    g_BuiltinRoom.views[1] = {true, 1000, 1000, 100, 100, 0, 0, 400, 300};
    Room_UpdateViews();
    EXPECT_EQ(Window_FindViewAt(100, 50), 1);
    RoomPoint p = Window_WindowToRoom(100, 50);
    EXPECT_EQ(p.x, 1025);
    EXPECT_EQ(p.y, 1017);
    // Outside view 1's port: view 0 maps it.
    p = Window_WindowToRoom(500, 400);
    EXPECT_EQ(p.x, 500);
    EXPECT_EQ(p.y, 400);
    EXPECT_EQ(Real(Test_Call("window_view_mouse_get_x", {Value::Real(1)})), 1025);
    EXPECT_EQ(Real(Test_Call("window_view_mouse_get_x", {Value::Real(5)})), 100);  // a region not in use: raw

    // A view rotated by 90 degrees maps its port's top-left corner to a corner of the rotated view.
    g_BuiltinRoom.views[1] = {true, 0, 0, 200, 200, 90, 0, 400, 300};
    g_BuiltinRoom.views[1].xport = 0;
    g_BuiltinRoom.views[1].yport = 0;
    g_BuiltinRoom.views[1].wport = 400;
    g_BuiltinRoom.views[1].hport = 400;
    g_BuiltinRoom.views[1].angle = 90;
    Room_UpdateViews();
    ASSERT_TRUE(Window_MapPointThroughView(1, 0, 0, &p));
    EXPECT_EQ(p.x, 200);
    EXPECT_EQ(p.y, 0);

    // Room points back into the ports: the inverse of the mapping above, rotated or not.
    struct Back {
        int32_t region;
        float x, y, windowX, windowY;
    };
    for (const Back& b : {Back{1, 200, 0, 0, 0}, Back{1, 100, 100, 200, 200}, Back{1, 0, 200, 400, 400}, Back{0, 250, 125, 250, 125},
                          Back{5, 10.4f, 20.6f, 10, 21}}) {
        float wx = 0, wy = 0;
        Window_MapRoomPointToWindow(b.region, b.x, b.y, &wx, &wy);
        EXPECT_EQ(wx, b.windowX) << b.region << ": " << b.x << ", " << b.y;
        EXPECT_EQ(wy, b.windowY) << b.region << ": " << b.x << ", " << b.y;
    }
    Room_SetCurrentRoom(nullptr, -1);
}

TEST_F(WindowBuiltinsTest, MonitorsAndAWindowBroughtBackToTheNearest)
{
    // The null window alone: one monitor of its size.
    std::vector<MonitorRect> rects = Window_GetMonitorRects(700, 500, 900, 700);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (MonitorRect{700, 500, 800, 600, 0, 0, 800, 600}));

    Window_SetNullMonitors({{0, 0, 800, 600}, {800, -100, 1824, 668}});
    EXPECT_EQ(Window_GetDisplayFrequency(), 0);  // the null window's display mode cannot be read
    rects = Window_GetMonitorRects(700, 500, 900, 700);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[1], (MonitorRect{800, 500, 900, 668, 800, -100, 1824, 668}));
    EXPECT_EQ(Window_GetMonitorRects(-50, -50, -10, -10)[0], (MonitorRect{0, 0, 0, 0, 0, 0, 800, 600}));

    struct Fit {
        WindowPoint from, to;
        bool moved;
    };
    Window_SetClientSize(200, 100);
    for (const Fit& f : {Fit{{100, 100}, {100, 100}, false},  // on a monitor: stays
                         Fit{{-500, 50}, {0, 50}, true},      // left of the first
                         Fit{{2000, 700}, {1624, 568}, true},  // below and right of the second
                         Fit{{300, -400}, {300, 0}, true}}) {  // above the first
        Window_SetPosition(f.from.x, f.from.y);
        Window_Resize() = WindowResizeRequest{};
        Window_FitToMonitors();
        EXPECT_EQ(Window_GetPosition().x, f.to.x) << f.from.x << ", " << f.from.y;
        EXPECT_EQ(Window_GetPosition().y, f.to.y) << f.from.x << ", " << f.from.y;
        EXPECT_EQ(Window_Resize().sizeChanged, f.moved);
        EXPECT_EQ(Window_GetClientSize().width, 200);
    }
}

}  // namespace window_builtins_test
