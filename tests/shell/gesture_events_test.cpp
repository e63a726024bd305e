// Gesture events through the frame loop with scripted touches: local handlers get only the gestures
// that began over their instance, global ones every gesture; event_data names the event's map
// inside a handler and -1 outside, and the map is gone a step later; an instance destroyed before
// its event is skipped; and a game without gesture events, or of the older format, makes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "data/ds_native.h"
#include "gfx/sprite.h"
#include "input/gesture.h"
#include "platform/window/window.h"
#include "script/event_state.h"
#include "support/console_capture.h"
#include "support/ds_map_read.h"
#include "support/frame_driver.h"
#include "support/sprite_fixture.h"
#include "world/instances/builtin_variables.h"
#include "world/instances/instance.h"
#include "world/instances/instance_commands.h"
#include "world/rooms/loaded_game.h"
#include "world/instances/object_table.h"
#include "world/rooms/world_state.h"

namespace gesture_events_test {

namespace {

using Lines = std::vector<std::string>;

int64_t g_now = 0;
int64_t Now() { return g_now; }

// Objects with a 16 x 16 box sprite centred on their position, in a room of the newer format, on a
// clock that moves 1/60 s before every frame.
class GestureEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSprite_ResetWithBox(16, 16, 8, 8);
        g_now = 1000000;
        Timer_SetTimeSource(Now);
        World_SetHeaderFacts(true, ~uint64_t{0});
    }
    void TearDown() override
    {
        Timer_SetTimeSource(nullptr);
        World_ForgetLoadedGame();
        Sprite_ClearTable();
    }

    int32_t Object(const char* name)
    {
        const int32_t o = d.AddObject(name);
        Object_FindByIndex(o)->sprite_index = 0;
        return o;
    }
    int32_t Room()
    {
        RoomTemplate r;
        r.name = "r";
        r.width = 640;
        r.height = 480;
        return d.AddRoom(r);
    }
    void Touch(int frame, WindowEventKind kind, int32_t device, int32_t x, int32_t y)
    {
        WindowEvent e{kind};
        e.code = device;
        e.x = x;
        e.y = y;
        d.Queue(frame, e);
    }
    // A quick touch: down on one frame, up on the next.
    void Tap(int frame, int32_t device, int32_t x, int32_t y)
    {
        Touch(frame, WindowEventKind::kTouchDown, device, x, y);
        Touch(frame + 1, WindowEventKind::kTouchUp, device, x, y);
    }
    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            g_now += 16667;
            d.Run(1);
        }
    }

    ConsoleCapture release{ReleaseConsole};
    ConsoleCapture debug{DebugConsole};
    FrameDriver d;
};

TEST_F(GestureEvents, LocalTapsGoToTheInstanceUnderTheFingerGlobalOnesToAll)
{
    const int32_t local = Object("o_local");
    const int32_t global = Object("o_global");
    const int32_t room = Room();
    d.Place(room, local, 100, 100);   // #100001
    d.Place(room, local, 300, 300);   // #100002
    d.Place(room, global, 500, 400);  // #100003
    d.On(local, EV_GESTURE, GESTURE_TAP);
    d.On(global, EV_GESTURE, Gesture_EventSubtype(GESTURE_TAP, true));
    d.Start();
    Tap(1, 1, 102, 98);
    Tap(4, 2, 300, 300);
    Tap(7, 3, 200, 200);  // over nothing
    Run(9);
    EXPECT_EQ(d.LogWith("Gesture"), (Lines{"o_local:Gesture0 #100001", "o_global:Gesture64 #100003", "o_local:Gesture0 #100002",
                                           "o_global:Gesture64 #100003", "o_global:Gesture64 #100003"}));
}

TEST_F(GestureEvents, EventDataIsTheEventsMapOnlyWhileItRuns)
{
    const int32_t o = Object("o");
    d.Place(Room(), o, 100, 100);
    int32_t map = -1;
    double gesture = -1, touch = -1;
    d.On(o, EV_GESTURE, GESTURE_TAP, [&](CInstance*) {
        map = g_World.builtins.global.eventData;
        gesture = Test_MapReal(map, "gesture");
        touch = Test_MapReal(map, "touch");
    });
    std::vector<int32_t> outside;
    d.On(o, EV_STEP, EV_STEP_NORMAL, [&](CInstance*) { outside.push_back(g_World.builtins.global.eventData); });
    d.Start();
    Tap(1, 3, 100, 100);
    Run(2);
    ASSERT_GE(map, 0);
    EXPECT_EQ(gesture, 1) << "the tap that the touch's first recogniser (0) became";
    EXPECT_EQ(touch, 3);
    EXPECT_NE(DsMap_Get(map), nullptr) << "the map lasts the rest of its step";
    Run(1);
    EXPECT_EQ(DsMap_Get(map), nullptr) << "and is destroyed at the next gesture step";
    EXPECT_EQ(outside, (std::vector<int32_t>{-1, -1, -1}));
}

TEST_F(GestureEvents, AnInstanceDestroyedBeforeItsEventIsSkipped)
{
    const int32_t o = Object("o");
    const int32_t room = Room();
    d.Place(room, o, 100, 100);  // #100001
    d.Place(room, o, 104, 100);  // #100002, under the same finger
    d.On(o, EV_GESTURE, GESTURE_TAP, [](CInstance* self) {
        if (self->id == 100001) Command_Destroy(self, self, 100002, false, false);
    });
    d.Start();
    Tap(1, 1, 102, 100);
    Run(2);
    EXPECT_EQ(d.LogWith("Gesture"), (Lines{"o:Gesture0 #100001"}));
}

TEST_F(GestureEvents, NothingIsMadeWithoutGestureEventsOrInGamesOfTheOlderFormat)
{
    const int32_t o = Object("o");
    d.Place(Room(), o, 100, 100);
    d.On(o, EV_MOUSE, 4);
    d.Start();
    Touch(1, WindowEventKind::kTouchDown, 1, 100, 100);
    Run(2);
    EXPECT_EQ(Gesture_RecogniserCount(), 0);
    EXPECT_EQ(Gesture_HistoryCount(), 0);

    Gesture_Shutdown();  // counts again at the next step
    d.On(o, EV_GESTURE, GESTURE_TAP);
    World_SetHeaderFacts(false, ~uint64_t{0});
    Run(2);
    EXPECT_EQ(Gesture_HistoryCount(), 0);
    World_SetHeaderFacts(true, ~uint64_t{0});
    Run(1);
    EXPECT_EQ(Gesture_HistoryCount(), 1);
}

}  // namespace

}  // namespace gesture_events_test
