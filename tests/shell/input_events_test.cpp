// Keyboard, mouse and pad connection events through the frame loop with scripted input: their
// order per step, the mouse events at the mouse's room position through a scaled window, mouse
// enter and leave, and the System event of a pad that connects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ds.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "gfx/display.h"
#include "gfx/sprite.h"
#include "input/gamepad.h"
#include "input/io.h"
#include "platform/pads/scripted_pads.h"
#include "platform/window/window.h"
#include "script/event_state.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "support/sprite_fixture.h"
#include "support/value_fixtures.h"
#include "world/instances/instance.h"
#include "world/instances/object_table.h"
#include "world/views/window_mapping.h"

namespace input_events_test {

using Lines = std::vector<std::string>;

RoomTemplate Room640()
{
    RoomTemplate r;
    r.name = "r";
    r.width = 640;
    r.height = 480;
    return r;
}

struct Quiet {
    ConsoleCapture release{ReleaseConsole};
    ConsoleCapture debug{DebugConsole};
    ConsoleCapture output{OutputConsole};
};

TEST(InputEvents, KeyboardEventsPerKeyThenTheAnyAndNoKeyEvents)
{
    Quiet quiet;
    FrameDriver d;
    const int32_t o = d.AddObject("o");
    d.Place(d.AddRoom(Room640()), o);
    for (int32_t type : {EV_KEYBOARD, EV_KEYPRESS, EV_KEYRELEASE})
        for (int32_t sub : {0, 1, 7, 65, 66}) d.On(o, type, sub);
    d.KeyDown(1, 65);
    d.KeyDown(1, 7);  // below 8: no event of its own
    d.KeyDown(3, 66);
    d.KeyUp(3, 65);
    d.Start();
    d.Run(1);
    EXPECT_EQ(d.TakeLog(), (Lines{"o:Keyboard65 #100001", "o:KeyPress65 #100001", "o:Keyboard1 #100001", "o:KeyPress1 #100001",
                                  "o:KeyRelease0 #100001"}));
    d.Run(1);
    EXPECT_EQ(d.TakeLog(), (Lines{"o:Keyboard65 #100001", "o:Keyboard1 #100001", "o:KeyPress0 #100001", "o:KeyRelease0 #100001"}));
    d.Run(1);
    EXPECT_EQ(d.TakeLog(), (Lines{"o:KeyRelease65 #100001", "o:Keyboard66 #100001", "o:KeyPress66 #100001", "o:Keyboard1 #100001",
                                  "o:KeyPress1 #100001", "o:KeyRelease1 #100001"}));
    d.KeyUp(4, 66);
    d.KeyUp(4, 7);
    d.Run(2);
    EXPECT_EQ(d.TakeLog(), (Lines{"o:KeyRelease66 #100001", "o:Keyboard0 #100001", "o:KeyPress0 #100001", "o:KeyRelease1 #100001",
                                  "o:Keyboard0 #100001", "o:KeyPress0 #100001", "o:KeyRelease0 #100001"}));
}

// A 16 x 16 box sprite with its origin in the middle, on every object of the test.
class MouseEvents : public ::testing::Test {
protected:
    void SetUp() override { TestSprite_ResetWithBox(16, 16, 8, 8); }
    void TearDown() override
    {
        Window_Shutdown();
        Sprite_ClearTable();
    }
    Quiet quiet_;
};

TEST_F(MouseEvents, ButtonEventsAtTheMouseAndEverywhere)
{
    FrameDriver d;
    const int32_t o = d.AddObject("o");
    Object_FindByIndex(o)->sprite_index = 0;
    const int32_t room = d.AddRoom(Room640());
    d.Place(room, o, 100, 100);  // under the mouse
    d.Place(room, o, 300, 300);  // elsewhere
    for (int32_t sub : {0, 1, 3, 4, 7, 12, 13, 50, 53, 56, 60, 61}) d.On(o, EV_MOUSE, sub);
    d.Start();
    d.MouseMove(1, 100, 100);
    d.Run(1);
    EXPECT_EQ(d.TakeLog(), (Lines{"o:Mouse3 #100001"}));  // no button: under the mouse only
    d.MouseDown(2, 1, 100, 100);
    d.MouseDown(2, 2, 100, 100);
    d.Wheel(2, 1);
    d.Run(1);
    // Games of the older format run the held events before the pressed ones.
    EXPECT_EQ(d.TakeLog(), (Lines{"o:Mouse0 #100001", "o:Mouse50 #100001", "o:Mouse50 #100002", "o:Mouse1 #100001", "o:Mouse4 #100001",
                                  "o:Mouse12 #100001", "o:Mouse12 #100002", "o:Mouse53 #100001", "o:Mouse53 #100002", "o:Mouse12 #100001",
                                  "o:Mouse12 #100002", "o:Mouse60 #100001", "o:Mouse60 #100002"}));
    d.MouseUp(3, 1, 100, 100);
    d.MouseUp(3, 2, 100, 100);
    d.Run(1);
    EXPECT_EQ(d.TakeLog(), (Lines{"o:Mouse3 #100001", "o:Mouse7 #100001", "o:Mouse13 #100001", "o:Mouse13 #100002", "o:Mouse56 #100001",
                                  "o:Mouse56 #100002", "o:Mouse13 #100001", "o:Mouse13 #100002"}));
}

TEST_F(MouseEvents, EnterAndLeaveFollowTheMouse)
{
    FrameDriver d;
    const int32_t enter = d.AddObject("o_enter");
    const int32_t leave = d.AddObject("o_leave");
    for (int32_t object : {enter, leave}) Object_FindByIndex(object)->sprite_index = 0;
    const int32_t room = d.AddRoom(Room640());
    d.Place(room, enter, 100, 100);
    d.Place(room, leave, 100, 100);
    d.On(enter, EV_MOUSE, 10);
    d.On(leave, EV_MOUSE, 11);
    d.Start();
    d.MouseMove(1, 0, 0);
    d.Run(1);
    // Tested for the first time away from the mouse: one leave.
    EXPECT_EQ(d.TakeLog(), (Lines{"o_leave:Mouse11 #100002"}));
    d.Run(1);
    EXPECT_EQ(d.TakeLog(), Lines{});
    d.MouseMove(3, 101, 99);
    d.Run(2);
    EXPECT_EQ(d.TakeLog(), (Lines{"o_enter:Mouse10 #100001"}));
    d.MouseMove(5, 200, 200);
    d.Run(1);
    EXPECT_EQ(d.TakeLog(), (Lines{"o_leave:Mouse11 #100002"}));
}

TEST_F(MouseEvents, ClicksMapThroughAScaledWindowToTheRoomAndTheGui)
{
    Window_Init(WindowBackendKind::kNull);
    WindowCreateParams params;
    params.width = 1280;
    params.height = 1080;  // twice the surface's width; letterboxed 60 pixels top and bottom
    ASSERT_TRUE(Window_Create(params));
    ASSERT_EQ(Window_GetClientSize().width, 1280);
    FrameDriver d;
    const int32_t o = d.AddObject("o");
    Object_FindByIndex(o)->sprite_index = 0;
    d.Place(d.AddRoom(Room640()), o, 100, 100);
    d.On(o, EV_MOUSE, 4);
    d.Start();
    d.MouseMove(1, 200, 260);
    d.MouseDown(1, 1, 200, 260);
    d.Run(1);
    EXPECT_EQ(d.TakeLog(), (Lines{"o:Mouse4 #100001"}));
    EXPECT_EQ(IO_GetDeviceMouseX(0), 100);
    EXPECT_EQ(IO_GetDeviceMouseY(0), 100);
    // The renderer takes the window's size at its display reset; the next draw stage letterboxes
    // the surface into it, and the GUI layer (the surface's size) sits where the surface was drawn.
    ASSERT_TRUE(GR_D3D_ResetDisplay());
    d.Run(1);
    float gx = 0, gy = 0;
    IO_TransformGesturePoint(200, 260, &gx, &gy);
    EXPECT_FLOAT_EQ(gx, 100);
    EXPECT_FLOAT_EQ(gy, 100);
    const WindowRect a = Window_GetAppSurfacePosition();
    EXPECT_EQ((std::vector<int32_t>{a.left, a.top, a.right, a.bottom}), (std::vector<int32_t>{0, 60, 1280, 1020}));
}

TEST(PadEvents, ConnectionPostsTheSystemEventWithItsMap)
{
    Quiet quiet;
    FrameDriver d;
    const int32_t o = d.AddObject("o");
    d.Place(d.AddRoom(Room640()), o);
    std::vector<std::string> seen;
    d.On(o, EV_OTHER, 75, [&](CInstance*) {
        CDS_Map* map = DsMap_Get(g_DS.asyncLoad);
        ASSERT_NE(map, nullptr);
        const Value type = Value::Str("event_type"), pad = Value::Str("pad_index");
        seen.push_back(std::string(map->Find(type.p())->value.str->text) + " " +
                       std::to_string(static_cast<int>(map->Find(pad.p())->value.real)));
    });
    d.UseScriptedPads();
    d.Start();
    d.At(2, [] { PadsScripted_PlugIn(2); });
    d.At(4, [] { PadsScripted_PullOut(2); });
    d.Run(5);
    EXPECT_EQ(seen, (std::vector<std::string>{"gamepad discovered 2", "gamepad lost 2"}));
    EXPECT_EQ(g_DS.asyncLoad, -1);
    EXPECT_EQ(d.LogWith("Other75").size(), 2u);
}

}  // namespace input_events_test
