// The gesture recognisers with scripted touches on a clock driven by hand, at 96 DPI, against a
// stand-in world that records the events: when a drag starts, taps and double taps, flicks, ten
// fingers at once, tap counting off, pinch and rotate from two fingers, and no work at all for a
// game without gesture events.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/clock.h"
#include "data/ds.h"
#include "input/gesture.h"
#include "input/gesture_builtins.h"
#include "input/io.h"
#include "platform/window/window.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/ds_map_read.h"

namespace gesture_test {

namespace {

using Names = std::vector<std::string>;

constexpr int64_t kStep = 16667;  // µs: 60 steps a second
const char* const kKindNames[] = {"tap",     "doubletap", "dragstart", "dragging",    "dragend",  "flick",    "pinchstart",
                                  "pinchin", "pinchout",  "pinchend",  "rotatestart", "rotating", "rotateend"};

struct Posted {
    int32_t kind;
    int32_t map;
    std::vector<int32_t> instances;
};

int64_t g_now = 0;
int32_t g_objects = 1;
std::vector<Posted> g_posted;

int64_t Now() { return g_now; }
int32_t CountObjects() { return g_objects; }
// One stand-in instance per event subtype, under every point left of x = 320: id 1000 + subtype.
void Collect(int32_t subtype, float x, float, std::vector<int32_t>* list, bool append)
{
    if (!append) list->clear();
    const int32_t id = 1000 + subtype;
    if (x < 320 && std::find(list->begin(), list->end(), id) == list->end()) list->push_back(id);
}
void Dispatch(int32_t kind, int32_t map, const std::vector<int32_t>& instances) { g_posted.push_back({kind, map, instances}); }

class Gestures : public ::testing::Test {
protected:
    void SetUp() override
    {
        Window_ClearEvents();
        IO_ResetState();
        IO_Init();
        g_now = 1000000;
        g_objects = 1;
        Timer_SetTimeSource(Now);
        GestureWorld world;
        world.countObjects = CountObjects;
        world.collectInstances = Collect;
        world.dispatchEvent = Dispatch;
        Gesture_SetWorld(world);
        IO_Update();
    }
    void TearDown() override
    {
        Gesture_Shutdown();
        Gesture_SetWorld({});
        IO_ResetState();
        Timer_SetTimeSource(nullptr);
        Code_Function_Clear();
        DS_Reset();
    }

    // Device 0 is the mouse; 1-9 are touch points.
    static void Down(int32_t device, int32_t x, int32_t y)
    {
        if (device == 0) IO_OnMouseDown(1, x, y);
        else IO_OnTouch(device, true, x, y);
    }
    static void Move(int32_t device, int32_t x, int32_t y)
    {
        if (device == 0) IO_OnMouseMove(x, y);
        else IO_OnTouchMove(device, x, y);
    }
    static void Up(int32_t device)
    {
        if (device == 0) IO_OnMouseUp(1, IO_GetRawMouseX(0), IO_GetRawMouseY(0));
        else IO_OnTouch(device, false, IO_GetRawMouseX(device), IO_GetRawMouseY(device));
    }

    // One step: the clock moves on, the input is folded, the gesture step runs. The names of the
    // events it dispatched, in order.
    static Names Step()
    {
        g_now += kStep;
        IO_Update();
        g_posted.clear();
        Gesture_Step();
        Names names;
        for (const Posted& p : g_posted) names.push_back(kKindNames[p.kind]);
        return names;
    }
    // Steps until an event of the kind is dispatched (at most `limit`); the steps taken, or -1.
    static int StepsUntil(int32_t kind, int limit, int32_t device, int32_t dx)
    {
        for (int n = 1; n <= limit; ++n) {
            Move(device, IO_GetRawMouseX(device) + dx, IO_GetRawMouseY(device));
            Step();
            if (Find(kind)) return n;
        }
        return -1;
    }
    // The last event of this step of that kind, or null.
    static const Posted* Find(int32_t kind)
    {
        for (auto it = g_posted.rbegin(); it != g_posted.rend(); ++it)
            if (it->kind == kind) return &*it;
        return nullptr;
    }
    static double Entry(int32_t kind, const char* key)
    {
        const Posted* p = Find(kind);
        return p ? Test_MapReal(p->map, key) : NAN;
    }
};

// ---- one finger ----

TEST_F(Gestures, ADragStartsAtOnceOnTenPixelsInOneStepOrAfterTheDragTimeOnNine)
{
    struct Case {
        int32_t pixelsPerStep;
        int stepsToDrag;
    };
    // 10 / 96 inch is past the drag distance of 0.1; 9 / 96 is not, so the drag waits for the drag
    // time of 0.16 s: ten steps of 1/60 s.
    for (const Case& c : {Case{10, 1}, Case{9, 10}}) {
        SCOPED_TRACE(c.pixelsPerStep);
        Down(1, 100, 100);
        EXPECT_EQ(Step(), Names{});
        EXPECT_EQ(StepsUntil(GESTURE_DRAG_START, 20, 1, c.pixelsPerStep), c.stepsToDrag);
        EXPECT_EQ(Entry(GESTURE_DRAG_START, "rawposX"), 100) << "drag start is told at the start point";
        EXPECT_EQ(Entry(GESTURE_DRAG_START, "rawdiffX"), 0);
        EXPECT_EQ(Find(GESTURE_DRAG_START)->instances, (std::vector<int32_t>{1002, 1003, 1004, 1005}))
            << "those under the start with drag start, then dragging, drag end and flick";
        Move(1, IO_GetRawMouseX(1) + c.pixelsPerStep, 100);
        EXPECT_EQ(Step(), Names{"dragging"});
        EXPECT_EQ(Entry(GESTURE_DRAGGING, "rawdiffX"), c.pixelsPerStep);
        EXPECT_EQ(Entry(GESTURE_DRAGGING, "rawstartposX"), 100);
        Up(1);
        Step();
        Step();
    }
}

TEST_F(Gestures, AQuickTouchIsOneTapInTheStepItLifts)
{
    Down(2, 50, 60);
    EXPECT_EQ(Step(), Names{});
    Up(2);
    EXPECT_EQ(Step(), Names{"tap"});
    EXPECT_EQ(Entry(GESTURE_TAP, "tapcount"), 1);
    EXPECT_EQ(Entry(GESTURE_TAP, "touch"), 2);
    EXPECT_EQ(Entry(GESTURE_TAP, "rawposX"), 50);
    EXPECT_EQ(Entry(GESTURE_TAP, "posY"), 60) << "no world mapping: room points are window points";
    EXPECT_EQ(Find(GESTURE_TAP)->instances, std::vector<int32_t>{1000});
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Step(), Names{}) << "nothing follows once the double-tap time is over";
    EXPECT_EQ(Gesture_RecogniserCount(), 0);
    EXPECT_EQ(Gesture_HistoryCount(), 0);
}

TEST_F(Gestures, TwoQuickTouchesAtOnePlaceGiveTapThenTapTwoAndADoubleTap)
{
    Down(1, 100, 100);
    Step();
    Up(1);
    EXPECT_EQ(Step(), Names{"tap"});
    const double id = Entry(GESTURE_TAP, "gesture");
    Down(1, 102, 101);
    EXPECT_EQ(Step(), Names{});
    Up(1);
    EXPECT_EQ(Step(), (Names{"tap", "doubletap"}));
    EXPECT_EQ(Test_MapReal(g_posted[0].map, "tapcount"), 2);
    EXPECT_EQ(Test_MapReal(g_posted[0].map, "gesture"), id) << "the same tap recogniser counts on";
    EXPECT_EQ(g_posted[1].instances, std::vector<int32_t>{1001});
}

TEST_F(Gestures, ADragEndsAsAFlickOnlyWhenItsLastStepWasFast)
{
    struct Case {
        int32_t lastStep;  // pixels moved in the last step before lifting
        double isFlick;
        Names atLift;
    };
    // 50 px in 1/60 s is 3000 px/s, 31.25 inches per second: past the flick speed of 2.
    for (const Case& c : {Case{50, 1, {"dragend", "flick"}}, Case{0, 0, {"dragend"}}}) {
        SCOPED_TRACE(c.lastStep);
        Down(3, 10, 10);
        Step();
        Move(3, 30, 10);
        EXPECT_EQ(Step(), Names{"dragstart"});
        Move(3, 30 + c.lastStep, 10);
        Step();
        Up(3);
        EXPECT_EQ(Step(), c.atLift);
        EXPECT_EQ(Entry(GESTURE_DRAG_END, "isflick"), c.isFlick);
        Step();
    }
}

TEST_F(Gestures, TenFingersMakeTenRecognisersAndTenHistories)
{
    for (int32_t d = 0; d < GESTURE_MAX_FINGERS; ++d) Down(d, 20 * d, 30);
    Step();
    EXPECT_EQ(Gesture_RecogniserCount(), 10);
    EXPECT_EQ(Gesture_HistoryCount(), 10);
    for (int32_t d = 0; d < GESTURE_MAX_FINGERS; ++d) Up(d);
    EXPECT_EQ(Step().size(), 10u) << "ten taps";
    Step();
    EXPECT_EQ(Gesture_HistoryCount(), 0) << "a history lives one step after its finger";
}

TEST_F(Gestures, WithoutAnyGestureEventNothingIsEverMade)
{
    g_objects = 0;
    Down(1, 10, 10);
    Down(2, 200, 10);
    for (int i = 0; i < 5; ++i) {
        Move(1, 10 + 20 * i, 10);
        EXPECT_EQ(Step(), Names{});
    }
    Up(1);
    EXPECT_EQ(Step(), Names{});
    EXPECT_EQ(Gesture_RecogniserCount(), 0);
    EXPECT_EQ(Gesture_HistoryCount(), 0);
}

TEST_F(Gestures, WithoutTapCountingATapWaitsForTheDoubleTapTime)
{
    Gesture_RegisterBuiltins();
    Test_Call("gesture_tap_count", {Value::Real(0)});
    Down(1, 100, 100);
    Step();
    Up(1);
    EXPECT_EQ(Step(), Names{});
    // The tap was made at the lift; it is told once more than 0.1 s has passed: six steps later.
    for (int i = 1; i < 6; ++i) EXPECT_EQ(Step(), Names{}) << i;
    EXPECT_EQ(Step(), Names{"tap"});
    EXPECT_EQ(Entry(GESTURE_TAP, "tapcount"), 1);

    // A second touch in time makes a double tap alone.
    Down(1, 100, 100);
    Step();
    Up(1);
    Step();
    Down(1, 100, 100);
    EXPECT_EQ(Step(), Names{});
    Up(1);
    EXPECT_EQ(Step(), Names{"doubletap"});
}

// ---- two fingers ----

// The events of a step whose names start with the prefix: the two-finger events without the
// one-finger events that the same fingers make.
Names Only(const char* prefix, const Names& names)
{
    Names out;
    for (const std::string& n : names)
        if (n.rfind(prefix, 0) == 0) out.push_back(n);
    return out;
}
Names PinchesOf(const Names& names) { return Only("pinch", names); }
Names RotatesOf(const Names& names) { return Only("rotat", names); }

TEST_F(Gestures, PinchesFromTwoFingers)
{
    struct Move2 {
        int32_t dq, ds;  // x pixels per step of the left and the right finger
        int steps;
    };
    struct Case {
        const char* name;
        std::vector<Move2> moves;
        Names pinches;  // consecutive repeats folded
    };
    // 0.2 inch is 19.2 pixels: four steps of 5.
    const Case cases[] = {
        {"apart", {{-5, 5, 4}, {-5, 5, 3}}, {"pinchstart", "pinchout", "pinchend"}},
        {"apart and back", {{-5, 5, 4}, {-5, 5, 2}, {5, -5, 3}}, {"pinchstart", "pinchout", "pinchin", "pinchend"}},
        {"side by side", {{5, 5, 4}, {5, 5, 4}}, {}},
        {"one resting, the other toward it", {{0, -5, 4}, {0, -5, 2}}, {"pinchstart", "pinchin", "pinchend"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t xq = 200, xs = 300;
        Down(1, xq, 200);
        Down(2, xs, 200);
        Names seen;
        const auto note = [&](const Names& names) {
            for (const std::string& n : PinchesOf(names))
                if (seen.empty() || seen.back() != n) seen.push_back(n);
        };
        note(Step());
        double lastAbsolute = 1;
        for (const Move2& m : c.moves) {
            for (int i = 0; i < m.steps; ++i) {
                Move(1, xq += m.dq, 200);
                Move(2, xs += m.ds, 200);
                note(Step());
                if (const Posted* out = Find(GESTURE_PINCH_OUT)) {
                    const double absolute = Test_MapReal(out->map, "absolutescale");
                    EXPECT_GT(absolute, lastAbsolute) << "apart: the scale grows past 1";
                    lastAbsolute = absolute;
                    EXPECT_EQ(Test_MapReal(out->map, "rawmidpointX"), 250) << "the midpoint stays where the pinch began";
                }
            }
        }
        Up(1);
        note(Step());
        Up(2);
        for (int i = 0; i < 8; ++i) Step();  // the taps' double-tap time runs out
        EXPECT_EQ(seen, c.pinches);
        EXPECT_EQ(Gesture_RecogniserCount(), 0);
    }
}

// Two fingers 100 px either side of (300, 300), their line at `degrees` from straight down.
void Place(double degrees, bool down)
{
    const double a = degrees * std::numbers::pi / 180;
    const int32_t dx = static_cast<int32_t>(std::lround(100 * std::sin(a))), dy = static_cast<int32_t>(std::lround(100 * std::cos(a)));
    if (down) {
        IO_OnTouch(1, true, 300 - dx, 300 - dy);
        IO_OnTouch(2, true, 300 + dx, 300 + dy);
    } else {
        IO_OnTouchMove(1, 300 - dx, 300 - dy);
        IO_OnTouchMove(2, 300 + dx, 300 + dy);
    }
}

TEST_F(Gestures, ARotateNeedsTheRotateTimeAndThenTurnsSmoothlyThroughTheVertical)
{
    // Down for 0.2 s without turning, then 10 degrees in one step: a rotate, told the step after.
    Place(20, true);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(RotatesOf(Step()), Names{});
    Place(10, false);
    EXPECT_EQ(RotatesOf(Step()), Names{});
    EXPECT_EQ(Gesture_RecogniserCount(), 3) << "two fingers' recognisers and the rotate";
    EXPECT_EQ(RotatesOf(Step()), Names{"rotatestart"});
    EXPECT_EQ(Entry(GESTURE_ROTATE_START, "rawpivotX"), 300);
    // On through straight down (angle 0, or 2π) to the other side: every step a few degrees.
    double sum = 0;
    for (double degrees = 6; degrees >= -14; degrees -= 4) {
        Place(degrees, false);
        EXPECT_EQ(RotatesOf(Step()), Names{"rotating"}) << degrees;
        const double relative = Entry(GESTURE_ROTATING, "relativeangle");
        EXPECT_NEAR(std::fabs(relative), 4, 0.7) << degrees;
        sum += relative;
        EXPECT_NEAR(Entry(GESTURE_ROTATING, "absoluteangle"), sum, 1e-3);
    }
    EXPECT_NEAR(std::fabs(sum), 24, 2);
    IO_OnTouch(2, false, IO_GetRawMouseX(2), IO_GetRawMouseY(2));
    EXPECT_EQ(RotatesOf(Step()), Names{"rotateend"});
    EXPECT_EQ(Entry(GESTURE_ROTATE_END, "relativeangle"), 0);
    EXPECT_NEAR(Entry(GESTURE_ROTATE_END, "absoluteangle"), sum, 1e-3);
    EXPECT_EQ(Entry(GESTURE_ROTATE_END, "touch2"), 2);
}

TEST_F(Gestures, FingersDownForLessThanTheRotateTimeDoNotRotate)
{
    // 4 degrees a step from the first step on: 36 degrees by 0.15 s, and no rotate before the
    // histories cover 0.16 s.
    Place(0, true);
    Step();
    for (int i = 1; i <= 9; ++i) {
        Place(4 * i, false);
        EXPECT_EQ(RotatesOf(Step()), Names{}) << i;
    }
    Place(40, false);
    Step();
    Place(44, false);
    EXPECT_EQ(RotatesOf(Step()), Names{"rotatestart"}) << "once they do, the turn within the rotate time counts";
}

// ---- settings ----

TEST_F(Gestures, SettingsKeepWholeMicroseconds)
{
    Gesture_RegisterBuiltins();
    const auto set = [](const char* name, double v) { Test_Call(name, {Value::Real(v)}); };
    const auto get = [](const char* name) { return Test_Call(name, {}).v.real; };
    set("gesture_double_tap_time", 0.25);
    EXPECT_EQ(get("gesture_get_double_tap_time"), 0.25);
    set("gesture_double_tap_time", 0.0000005);
    EXPECT_EQ(get("gesture_get_double_tap_time"), 0) << "half a microsecond is cut to none";
    set("gesture_tap_count", 0);
    EXPECT_EQ(get("gesture_get_tap_count"), 0);
    EXPECT_EQ(get("gesture_get_rotate_angle"), 5);
}

}  // namespace

}  // namespace gesture_test
