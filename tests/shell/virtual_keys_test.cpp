// Virtual keys and the old joystick events through the frame loop: scripted touches press, hold
// and release the keys' codes and buttons, a room change frees the keys, shown keys are drawn over
// the frame; the joystick events follow the scripted joysticks' positions and buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/gpu_device.h"
#include "input/gamepad.h"
#include "input/io.h"
#include "input/legacy_joystick.h"
#include "input/virtual_keys.h"
#include "platform/gpu/gpu.h"
#include "platform/pads/scripted_pads.h"
#include "platform/window/window.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "world/events/events.h"
#include "world/rooms/room_switch.h"

namespace virtual_keys_test {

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

// A key as virtual_key_add makes it; its handle.
int32_t AddKey(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key, int32_t button = 0)
{
    VirtualKey* k = VirtualKey_FindFree();
    EXPECT_NE(k, nullptr);
    const uint16_t index = k->index;
    *k = VirtualKey{VIRTUAL_KEY_IN_USE, index, x, y, x + w, y + h, w, h, {0, 0}, key, button};
    return index + 1;
}

// Scripted touches, written into the pointer table as the window's pump does (record 0 follows the
// mouse, so the touches use the records after it).
void Touch(int record, int32_t x, int32_t y) { g_TouchPointers[record] = {TOUCH_STATE_PRESSED, x, y, 0, record}; }
void Lift(int record) { g_TouchPointers[record] = {}; }

// What a key code reads in a step: "p" pressed, "h" held, "r" released, "-" nothing.
std::string KeyState(int32_t code)
{
    std::string s;
    if (IO_KeyPressed(code)) s += "p";
    if (IO_KeyDown(code) && !IO_KeyPressed(code)) s += "h";
    if (IO_KeyReleased(code)) s += "r";
    return s.empty() ? "-" : s;
}

// The driver with one room and one object whose Step notes the states of the watched codes.
struct KeyRoom {
    explicit KeyRoom(std::vector<int32_t> codes) : codes(std::move(codes))
    {
        const int32_t o = d.AddObject("o");
        d.Place(d.AddRoom(Room640()), o);
        second = d.AddRoom(Room640());
        d.On(o, EV_STEP, EV_STEP_NORMAL, [this](CInstance*) {
            std::string line;
            for (int32_t c : this->codes) line += KeyState(c);
            line += IO_ButtonPressed(1, 0) ? " bp" : IO_ButtonDown(1, 0) ? " bh" : IO_ButtonReleased(1, 0) ? " br" : "";
            steps.push_back(line);
        });
        d.Start();
    }
    Quiet quiet;
    FrameDriver d;
    std::vector<int32_t> codes;
    int32_t second = -1;  // a room to change to
    Lines steps;
};

TEST(VirtualKeys, TouchesPressHoldAndReleaseTheirKeys)
{
    struct Case {
        const char* name;
        int down, up;  // frames of the touch and the lift
        Lines steps;   // frames 1 to 5
    };
    const Case cases[] = {
        {"a touch of three steps", 1, 4, {"p", "h", "h", "r", "-"}},
        {"a touch of one step is never held", 2, 3, {"-", "p", "r", "-", "-"}},
    };
    for (const Case& c : cases) {
        KeyRoom room({65});
        AddKey(100, 100, 20, 20, 65);  // hidden: it responds all the same
        room.d.At(c.down, [] { Touch(1, 105, 110); });
        room.d.At(c.up, [] { Lift(1); });
        room.d.Run(5);
        EXPECT_EQ(room.steps, c.steps) << c.name;
    }
}

TEST(VirtualKeys, EveryKeyUnderAPointerRespondsTheFortyFirstAndButtonKeysToo)
{
    KeyRoom room({65, 66, 67, 68});
    AddKey(0, 0, 50, 50, 65);
    AddKey(40, 40, 50, 50, 66);  // overlaps the first at (45, 45)
    for (int i = 0; i < 38; ++i) AddKey(0, 0, 1, 1, 90);
    EXPECT_EQ(AddKey(300, 300, 10, 10, 67), 41);
    AddKey(500, 300, 10, 10, 0, 1);  // the left button of device 0
    AddKey(50, 50, 10, 10, 68);      // its left and top edges are inside, (45, 45) is not
    room.d.At(1, [] {
        Touch(1, 45, 45);
        Touch(5, 305, 309);
        Touch(127, 509, 300);
    });
    room.d.Run(2);
    EXPECT_EQ(room.steps, (Lines{"ppp- bp", "hhh- bh"}));
}

TEST(VirtualKeys, ARoomChangeFreesEveryKey)
{
    KeyRoom room({65});
    AddKey(0, 0, 10, 10, 65);
    room.d.At(2, [&room] { Run_SetRoomSwitchCode(room.second); });
    room.d.Run(3);
    for (int i = 0; i < kVirtualKeySlots; ++i) EXPECT_EQ(VirtualKey_Get(i)->flags, 0) << i;
    room.d.At(4, [] { Touch(1, 5, 5); });
    room.d.Run(1);
    EXPECT_EQ(room.steps.back(), "-");
}

// Vertex (x, y, colour) of the 24-byte vertices a draw read.
struct Corner {
    float x, y;
    uint32_t colour;
    bool operator==(const Corner&) const = default;
};

TEST(VirtualKeys, ShownKeysAreTwoWhiteTrianglesEach)
{
    KeyRoom room({});
    AddKey(10, 20, 30, 40, 65);
    const int32_t shown = AddKey(100, 200, 10, 10, 66);
    VirtualKey_Get(shown - 1)->flags |= VIRTUAL_KEY_VISIBLE;
    const size_t before = GR_Device()->Record()->draws.size();
    room.d.Run(1);
    const auto& draws = GR_Device()->Record()->draws;
    std::vector<Corner> corners;
    for (size_t i = before; i < draws.size(); ++i) {
        const GpuDrawRecord& d = draws[i];
        if (d.topology != GpuTopology::kTriangleList || d.stride != 24) continue;
        for (uint32_t v = 0; v < d.vertexCount; ++v) {
            float xyz[3];
            uint32_t colour;
            std::memcpy(&colour, &d.vertices[v * 24 + 8], 4);
            std::memcpy(xyz, &d.vertices[v * 24 + 12], 12);
            corners.push_back({xyz[0], xyz[1], colour});
        }
    }
    // The GUI is the window's size (unset) and the surface fills the 640 x 480 window: GUI units
    // are window pixels.
    const uint32_t white = 0xFFFFFFFFu;
    EXPECT_EQ(corners, (std::vector<Corner>{{100, 200, white},
                                            {110, 200, white},
                                            {110, 210, white},
                                            {110, 210, white},
                                            {100, 210, white},
                                            {100, 200, white}}));
}

// ---- the old joystick events ---------------------------------------------------------------------

PadJoystickInfo Stick(const char* name)
{
    PadJoystickInfo info;
    info.name = name;
    info.axisCount = 2;
    info.buttonCount = 8;
    return info;
}

PadJoystickState At(uint16_t x, uint16_t y, int button = 0)
{
    PadJoystickState s;
    s.position[0] = x;
    s.position[1] = y;
    if (button > 0) s.buttons[button - 1] = 0x80;
    return s;
}

// A room whose object has every joystick event (or none), with the scripted pads.
struct JoystickRoom {
    explicit JoystickRoom(bool events = true)
    {
        const int32_t o = d.AddObject("o");
        d.Place(d.AddRoom(Room640()), o);
        if (events)
            for (int32_t subtype : kJoystickEventSubtypes) d.On(o, EV_MOUSE, subtype);
        d.UseScriptedPads();
        d.Start();
    }
    Quiet quiet;
    FrameDriver d;
};

TEST(JoystickEvents, DirectionsBeyondTheirThresholdsAndButtonsRaiseTheirSubtypes)
{
    struct Case {
        PadJoystickState first, second;
        Lines log;
    };
    const Case cases[] = {
        {At(32767, 32767), At(32767, 32767), {}},
        {At(20000, 44000), At(44000, 20000), {}},
        {At(19999, 32767), At(32767, 32767), {"o:Mouse16 #100001"}},
        {At(44001, 19999), At(32767, 44001), {"o:Mouse17 #100001", "o:Mouse18 #100001", "o:Mouse34 #100001"}},
        {At(32767, 32767, 3), At(32767, 32767), {"o:Mouse23 #100001"}},
        {At(32767, 32767), At(19999, 32767, 3), {"o:Mouse31 #100001", "o:Mouse38 #100001"}},
    };
    for (const Case& c : cases) {
        JoystickRoom room;
        const int32_t one = PadsScripted_PlugInJoystick(Stick("one"));
        const int32_t two = PadsScripted_PlugInJoystick(Stick("two"));
        PadsScripted_SetJoystick(one, c.first);
        PadsScripted_SetJoystick(two, c.second);
        room.d.Run(1);
        room.d.TakeLog();
        room.d.Run(1);
        EXPECT_EQ(room.d.TakeLog(), c.log) << c.log.size();
    }
}

TEST(JoystickEvents, AGameWithoutThemOrRunWithoutJoysticksReadsNone)
{
    {
        JoystickRoom room(false);
        PadsScripted_SetJoystick(PadsScripted_PlugInJoystick(Stick("one")), At(0, 0, 1));
        room.d.Run(3);
        EXPECT_EQ(Joystick_Presence(), 0x10000u);  // never probed
    }
    {
        JoystickRoom room;
        PadsScripted_SetJoystick(PadsScripted_PlugInJoystick(Stick("one")), At(0, 0, 1));
        DInput_Init(false);  // -nodirectinput
        room.d.Run(3);
        EXPECT_TRUE(room.d.LogWith("Mouse").empty());
    }
}

TEST(JoystickEvents, AJoystickPluggedInLaterIsFoundAtTheDeviceChange)
{
    JoystickRoom room;
    room.d.Run(2);
    EXPECT_EQ(Joystick_Presence(), 0u);
    room.d.At(3, [] { PadsScripted_SetJoystick(PadsScripted_PlugInJoystick(Stick("late")), At(0, 32767)); });
    room.d.Run(2);
    EXPECT_EQ(Joystick_Presence(), 1u);
    EXPECT_EQ(room.d.TakeLog(), (Lines{"o:Mouse16 #100001", "o:Mouse16 #100001"}));
}

}  // namespace virtual_keys_test
