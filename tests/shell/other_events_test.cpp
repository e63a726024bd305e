// The other-events pass: Outside Room once per departure, Intersect Boundary in every step the
// instance is not entirely inside, and the Outside View and Boundary View events of visible views,
// for instances tested by box (with a sprite) and by position (without).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/gc.h"
#include "gfx/sprite.h"
#include "shell/run.h"
#include "support/frame_driver.h"
#include "support/sprite_fixture.h"
#include "world/instances/builtin_variables.h"
#include "world/views/camera.h"
#include "world/views/camera_manager.h"
#include "world/collision/collision.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/object_table.h"
#include "world/events/other_events.h"
#include "world/rooms/room.h"

namespace other_events_test {

std::vector<int32_t> g_fired;  // subtypes of the Other events that ran, in order
void (*g_then)(CInstance* self, int32_t subtype) = nullptr;

template <int32_t Subtype>
void Handler(CInstance* self, CInstance*)
{
    g_fired.push_back(Subtype);
    if (g_then) g_then(self, Subtype);
}

// A 100 x 100 room, sprite 0 of 16 x 16 with its origin at the centre, and one object with the
// Other events 0, 1, 40, 41, 50 and 51.
class OtherEventsTest : public ::testing::Test {
public:
    void SetUp() override
    {
        g_fired.clear();
        g_then = nullptr;
        TestSprite_ResetWithBox(16, 16, 8, 8);
        Event_ClearHandlers();
        Object_Init();
        object = Object_Add("o_walker", -1)->index;
        Event_SetHandler(object, EV_OTHER, 0, Handler<0>);
        Event_SetHandler(object, EV_OTHER, 1, Handler<1>);
        Event_SetHandler(object, EV_OTHER, 40, Handler<40>);
        Event_SetHandler(object, EV_OTHER, 41, Handler<41>);
        Event_SetHandler(object, EV_OTHER, 50, Handler<50>);
        Event_SetHandler(object, EV_OTHER, 51, Handler<51>);
        room.width = room.height = 100;
        Room_SetCurrentRoom(&room, 0);
        g_BuiltinRoom.viewsEnabled = false;
        for (BuiltinRoomView& v : g_BuiltinRoom.views) v = BuiltinRoomView{};
    }
    void TearDown() override
    {
        g_then = nullptr;
        for (CInstance* inst : joined) CObject::RemoveInstance(Object_FindByIndex(inst->objectIndex), inst);
        // The collector frees the instances once they are no longer roots.
        for (CInstance* inst : owned) GC_RemoveRoot(inst);
        owned.clear();
        g_BuiltinRoom.viewsEnabled = false;
        for (BuiltinRoomView& v : g_BuiltinRoom.views) v = BuiltinRoomView{};
        Event_ClearHandlers();
        Run_SetRoomSwitchCode(ROOM_SWITCH_NONE);
        Room_SetCurrentRoom(nullptr, -1);
        Object_FreeAll();
        GC_FullCollect();
        Sprite_ClearTable();
    }
    // A new instance of the object on its list, a collector root until TearDown.
    CInstance& Make(int32_t id, bool withSprite)
    {
        auto* made = new CInstance(id, object);
        GC_AddRoot(made);
        owned.push_back(made);
        CInstance& inst = *made;
        if (withSprite) inst.SetSpriteIndex(0);
        CObject::AddInstance(Object_FindByIndex(object), &inst);
        joined.push_back(&inst);
        return inst;
    }
    // Moves the instance and runs one pass; the events it received.
    std::vector<int32_t> StepAt(CInstance& inst, float x, float y)
    {
        inst.SetPosition(x, y);
        g_fired.clear();
        Event_HandleOther();
        return g_fired;
    }
    CRoom room;
    int32_t object = -1;
    std::vector<CInstance*> joined;
    std::vector<CInstance*> owned;
};
OtherEventsTest* g_fixture = nullptr;

using Events = std::vector<int32_t>;

struct Move {
    float x, y;
    Events point, box;  // events of an instance without and with a sprite
};

TEST_F(OtherEventsTest, OutsideRoomOncePerDepartureAndBoundaryWhileNotEntirelyInside)
{
    // The box reaches 8 pixels around the position.
    const Move moves[] = {
        {50, 50, {}, {}},          {96, 50, {}, {1}},  // box across the right edge
        {100, 50, {}, {1}},                            // the position on the edge is inside
        {104, 50, {0, 1}, {1}},                        // the position is out, the box still overlaps
        {150, 50, {1}, {0, 1}},                        // both out: Outside Room only on the first step out
        {150, -40, {1}, {1}},      {50, 50, {}, {}},   // back in: the next departure fires again
        {50, 120, {0, 1}, {0, 1}}, {50, 50, {}, {}},
        {-0.5f, 50, {0, 1}, {1}},  // left of the room by half a pixel, the box still overlapping
    };
    CInstance& point = Make(100001, false);
    CInstance& box = Make(100002, true);
    for (const Move& m : moves) {
        SCOPED_TRACE(std::to_string(m.x) + ", " + std::to_string(m.y));
        // Each part walks the point instance, then the box instance (list order).
        Events expected;
        for (int32_t e : {0, 1})
            for (const Events* got : {&m.point, &m.box})
                if (std::find(got->begin(), got->end(), e) != got->end()) expected.push_back(e);
        box.SetPosition(m.x, m.y);
        EXPECT_EQ(StepAt(point, m.x, m.y), expected);
    }
}

TEST_F(OtherEventsTest, AnInstanceCreatedByOutsideRoomTakesPartInIntersectBoundary)
{
    CInstance& outside = Make(100001, false);
    g_fixture = this;
    g_then = [](CInstance*, int32_t subtype) {
        if (subtype == 0) g_fixture->Make(100002, false).SetPosition(-50, -50);
    };
    // Outside Room reaches only the first instance; Intersect Boundary both.
    EXPECT_EQ(StepAt(outside, 200, 50), (Events{0, 1, 1}));
}

TEST_F(OtherEventsTest, ViewEventsOfVisibleViewsWhileViewsAreEnabled)
{
    BuiltinRoomView& v0 = g_BuiltinRoom.views[0];
    v0.visible = true;
    v0.xview = 20, v0.yview = 20, v0.wview = 40, v0.hview = 40;
    BuiltinRoomView& v1 = g_BuiltinRoom.views[1];
    v1.xview = 200, v1.wview = 10;  // not visible: never fires
    CInstance& point = Make(100001, false);
    EXPECT_EQ(StepAt(point, 80, 40), Events{}) << "views disabled";
    g_BuiltinRoom.viewsEnabled = true;

    // Point: outside when beyond the rectangle (its edges included); never on the boundary.
    const Move pointMoves[] = {{40, 40, {}, {}}, {60, 60, {}, {}}, {61, 40, {40}, {}}, {40, 19, {40}, {}}};
    for (const Move& m : pointMoves) EXPECT_EQ(StepAt(point, m.x, m.y), m.point) << m.x << ", " << m.y;

    CObject::RemoveInstance(Object_FindByIndex(object), &point);
    joined.clear();
    CInstance& box = Make(100002, true);
    // Box of 8 pixels around the position: on the boundary unless strictly inside.
    const Move boxMoves[] = {{40, 40, {}, {}},   {30, 40, {}, {}},   {28, 40, {}, {50}}, {58, 40, {}, {50}},
                             {40, 20, {}, {50}}, {80, 40, {}, {40}}, {40, 80, {}, {40}}};
    for (const Move& m : boxMoves) EXPECT_EQ(StepAt(box, m.x, m.y), m.box) << m.x << ", " << m.y;
}

TEST(OtherEventsViewShape, LegacyViewsRoundedOrTurnedAboutTheirCentre)
{
    const OtherEventsViewShape plain = OtherEvents_LegacyViewShape(10.5f, 11.5f, 20.25f, 30, 0);
    EXPECT_EQ((std::vector<int32_t>{plain.left, plain.top, plain.right, plain.bottom}),
              (std::vector<int32_t>{10, 12, 31, 42}));  // halves to even
    EXPECT_FALSE(plain.quad);

    // A square turned by 45 degrees: a diamond around (50, 50) reaching 70.7 from the centre.
    const OtherEventsViewShape diamond = OtherEvents_LegacyViewShape(0, 0, 100, 100, 45);
    EXPECT_TRUE(diamond.quad);
    EXPECT_EQ((std::vector<int32_t>{diamond.left, diamond.top, diamond.right, diamond.bottom}), (std::vector<int32_t>{-20, -20, 120, 120}));

    struct Case {
        OtherEventsBounds b;
        bool outside, boundary;
    };
    const Case cases[] = {
        {{50, 50, 50, 50, false}, false, false},    // the centre
        {{0, 0, 0, 0, false}, true, false},         // a corner of the unturned square: outside the diamond
        {{-10, 45, -10, 45, false}, false, false},  // near the left tip
        {{-30, 45, -30, 45, false}, true, false},   // beyond the bounding rectangle
        {{40, 40, 60, 60, true}, false, false},     // box well inside
        {{0, 0, 10, 10, true}, true, false},        // box in the rectangle's corner, outside the diamond
        {{-30, 40, -10, 60, true}, false, true},    // box across the left tip
        {{-40, 40, -25, 60, true}, true, false},    // box beyond the left tip
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.b.left) + ", " + std::to_string(c.b.top));
        EXPECT_EQ(OtherEvents_OutsideView(diamond, c.b), c.outside);
        EXPECT_EQ(OtherEvents_OnViewBoundary(diamond, c.b), c.boundary);
    }

    // Sizes beyond the integer range give bounds, not an undefined conversion.
    const OtherEventsViewShape huge = OtherEvents_LegacyViewShape(0, 0, 1e30f, 1e30f, 30);
    EXPECT_EQ(huge.right, INT32_MAX);
    EXPECT_EQ(OtherEvents_LegacyViewShape(0, 0, NAN, 1, 0).right, 0);
}

TEST(OtherEventsViewShape, NoCameraGivesAnEmptyRectangleWithoutQuadTest)
{
    const OtherEventsViewShape none = OtherEvents_CameraViewShape(123456);
    EXPECT_FALSE(none.quad);
    EXPECT_EQ((std::vector<int32_t>{none.left, none.top, none.right, none.bottom}), (std::vector<int32_t>{0, 0, 0, 0}));
}

}  // namespace other_events_test
using namespace other_events_test;

namespace other_events_test {

// A camera's view shape is its rectangle as the inverse view-projection maps the clip corners; a
// dirty camera is brought up to date first.
TEST(OtherEventsViewShape, CameraViewsFromTheInverseViewProjection)
{
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->SetViewX(100), camera->SetViewY(50), camera->SetViewWidth(200), camera->SetViewHeight(100);
    camera->BuildOrtho(200, 100);
    OtherEventsViewShape s = OtherEvents_CameraViewShape(camera->GetID());
    EXPECT_TRUE(s.quad);
    EXPECT_EQ((std::vector<int32_t>{s.left, s.top, s.right, s.bottom}), (std::vector<int32_t>{100, 50, 300, 150}));
    EXPECT_FALSE(OtherEvents_OutsideView(s, {150, 60, 150, 60, false}));
    EXPECT_TRUE(OtherEvents_OutsideView(s, {99, 60, 99, 60, false}));
    EXPECT_TRUE(OtherEvents_OnViewBoundary(s, {90, 60, 110, 70, true}));

    camera->SetViewX(400);
    camera->SetDirty(true);
    s = OtherEvents_CameraViewShape(camera->GetID());
    EXPECT_FALSE(camera->IsDirty());
    EXPECT_EQ((std::vector<int32_t>{s.left, s.right}), (std::vector<int32_t>{400, 600}));
    g_CameraManager.DestroyCamera(camera->GetID());
}

}  // namespace other_events_test
using namespace other_events_test;

// In the running game the pass comes after the move by speed and before End Step: an instance
// running out of a 64 x 64 room gets Outside Room in the step it leaves and Intersect Boundary in
// each step it is out.
TEST(OtherEventsFrame, AnInstanceRunningOutOfTheRoom)
{
    FrameDriver driver;
    const int32_t runner = driver.AddObject("o_runner");
    driver.On(runner, EV_CREATE, 0, [](CInstance* self) { self->SetHSpeed(20); });
    driver.On(runner, EV_STEP, EV_STEP_NORMAL);
    driver.On(runner, EV_OTHER, EV_OTHER_OUTSIDE);
    driver.On(runner, EV_OTHER, EV_OTHER_BOUNDARY);
    driver.On(runner, EV_STEP, EV_STEP_END);
    RoomTemplate r;
    r.name = "r_small";
    r.width = r.height = 64;
    const int32_t room = driver.AddRoom(r);
    driver.Place(room, runner, 30, 30);
    driver.Start();
    driver.TakeLog();
    std::vector<std::string> steps;
    for (int i = 0; i < 3; ++i) {
        driver.Run(1);
        std::string line;
        for (const std::string& e : driver.TakeLog()) line += e.substr(0, e.find(' ')) + " ";
        steps.push_back(line);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "o_runner:Step o_runner:EndStep ",                                  // x 50
                         "o_runner:Step o_runner:Other0 o_runner:Other1 o_runner:EndStep ",  // x 70
                         "o_runner:Step o_runner:Other1 o_runner:EndStep ",                  // x 90
                     }));
}
