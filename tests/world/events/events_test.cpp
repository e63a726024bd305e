// Event dispatch: handlers inherited from ancestors, event_inherited climbing one ancestor per call,
// the nesting limit, the room-change guards, and the event built-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/rvalue.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/error_capture.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/object_table.h"
#include "world/rooms/room.h"
#include "world/rooms/room_switch.h"

namespace events_test {

// What each handler saw when it ran: its tag, the event object, type and number.
struct HandlerRun {
    int tag;
    int32_t object, type, number;
    bool operator==(const HandlerRun&) const = default;
};
std::vector<HandlerRun> g_runs;
std::function<void(int tag, CInstance* self, CInstance* other)> g_then;

template <int Tag>
void Handler(CInstance* self, CInstance* other)
{
    g_runs.push_back({Tag, g_CurrentEventObject, g_CurrentEventType, g_CurrentEventNumber});
    if (g_then) g_then(Tag, self, other);
}

std::vector<int> Tags()
{
    std::vector<int> tags;
    for (const HandlerRun& r : g_runs) tags.push_back(r.tag);
    return tags;
}

// Objects grandparent <- parent <- child, a lone object, a current room and an instance of each.
class EventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_runs.clear();
        g_then = nullptr;
        Event_ClearHandlers();
        Object_Init();
        grand = Object_Add("o_grand", -1)->index;
        parent = Object_Add("o_parent", grand)->index;
        child = Object_Add("o_child", parent)->index;
        lone = Object_Add("o_lone", -1)->index;
        Room_SetCurrentRoom(&room, 0);
    }
    void TearDown() override
    {
        g_then = nullptr;
        Event_ClearHandlers();
        Run_SetRoomSwitchCode(ROOM_SWITCH_NONE);
        Room_SetCurrentRoom(nullptr, -1);
        Object_FreeAll();
    }
    CRoom room;
    int32_t grand = -1, parent = -1, child = -1, lone = -1;
    CInstance grandInst{100001, 0};
    CInstance parentInst{100002, 1};
    CInstance childInst{100003, 2};
    CInstance loneInst{100004, 3};
};

TEST_F(EventsTest, HandlersComeFromTheNearestAncestorAndRunAsTheirOwner)
{
    Event_SetHandler(grand, EV_CREATE, 0, Handler<1>);
    Event_SetHandler(grand, EV_STEP, EV_STEP_NORMAL, Handler<2>);
    Event_SetHandler(parent, EV_STEP, EV_STEP_NORMAL, Handler<3>);

    struct Case {
        CInstance* self;
        int32_t type, subtype;
        std::vector<HandlerRun> expected;
    };
    const Case cases[] = {
        {&childInst, EV_STEP, EV_STEP_NORMAL, {{3, parent, EV_STEP, EV_STEP_NORMAL}}},  // the parent's, not the grandparent's
        {&childInst, EV_CREATE, 0, {{1, grand, EV_CREATE, 0}}},
        {&grandInst, EV_STEP, EV_STEP_NORMAL, {{2, grand, EV_STEP, EV_STEP_NORMAL}}},
        {&childInst, EV_STEP, EV_STEP_BEGIN, {}},
        {&loneInst, EV_CREATE, 0, {}},
    };
    for (const Case& c : cases) {
        g_runs.clear();
        Event_Perform(c.self, c.self, c.type, c.subtype);
        EXPECT_EQ(g_runs, c.expected) << "object " << c.self->objectIndex << " event " << c.type << "," << c.subtype;
        // Outside events the current event reads 0, 0, -1 again.
        EXPECT_EQ(g_CurrentEventType, 0);
        EXPECT_EQ(g_CurrentEventNumber, 0);
        EXPECT_EQ(g_CurrentEventObject, -1);
    }
    // event_perform_object runs another object's handler on self; an index without an object, nothing.
    g_runs.clear();
    EXPECT_TRUE(PerformEvent(&loneInst, &loneInst, child, EV_CREATE, 0));
    EXPECT_FALSE(PerformEvent(&loneInst, &loneInst, 999, EV_CREATE, 0));
    EXPECT_EQ(Tags(), std::vector<int>{1});
}

TEST_F(EventsTest, EventInheritedClimbsOneAncestorPerCall)
{
    Event_SetHandler(grand, EV_ALARM, 4, Handler<1>);
    Event_SetHandler(parent, EV_ALARM, 4, Handler<2>);
    Event_SetHandler(child, EV_ALARM, 4, Handler<3>);
    g_then = [](int, CInstance* self, CInstance* other) { Event_Inherited(self, other); };

    Event_Perform(&childInst, &loneInst, EV_ALARM, 4);
    EXPECT_EQ(g_runs, (std::vector<HandlerRun>{{3, child, EV_ALARM, 4}, {2, parent, EV_ALARM, 4}, {1, grand, EV_ALARM, 4}}));

    // A child without its own handler runs the parent's, whose event_inherited reaches the grandparent.
    Event_SetHandler(child, EV_ALARM, 4, nullptr);
    g_runs.clear();
    Event_Perform(&childInst, &loneInst, EV_ALARM, 4);
    EXPECT_EQ(Tags(), (std::vector<int>{2, 1}));

    // The other instance goes along unchanged.
    std::vector<CInstance*> others;
    g_then = [&](int, CInstance* self, CInstance* other) {
        others.push_back(other);
        Event_Inherited(self, other);
    };
    Event_Perform(&childInst, &loneInst, EV_ALARM, 4);
    EXPECT_EQ(others, (std::vector<CInstance*>{&loneInst, &loneInst}));
}

TEST_F(EventsTest, RemovingAHandlerReachesEveryObjectHoldingIt)
{
    Event_SetHandler(grand, EV_STEP, EV_STEP_NORMAL, Handler<1>);
    Event_SetHandler(parent, EV_STEP, EV_STEP_NORMAL, Handler<2>);
    Event_SetHandler(lone, EV_COLLISION, parent, Handler<3>);  // also applies against the child
    ASSERT_NE(Event_Find(lone, EV_COLLISION, child), nullptr);

    Event_SetHandler(parent, EV_STEP, EV_STEP_NORMAL, nullptr);
    Event_SetHandler(lone, EV_COLLISION, parent, nullptr);
    EXPECT_EQ(Event_Find(lone, EV_COLLISION, child), nullptr);
    EXPECT_EQ(Event_Find(lone, EV_COLLISION, parent), nullptr);
    Event_Perform(&childInst, &childInst, EV_STEP, EV_STEP_NORMAL);
    EXPECT_EQ(g_runs, (std::vector<HandlerRun>{{1, grand, EV_STEP, EV_STEP_NORMAL}}));
}

// The passes walk the objects that have the event, own or inherited, and each object's own
// instances; a handler set after the lists were built is seen by the next pass.
TEST_F(EventsTest, PassesReachInstancesOfInheritingObjects)
{
    for (auto [object, inst] : {std::pair{grand, &grandInst}, {child, &childInst}, {lone, &loneInst}})
        CObject::AddInstance(Object_FindByIndex(object), inst);
    Event_SetHandler(grand, EV_STEP, EV_STEP_BEGIN, Handler<1>);
    ObjectLists_Build();
    Event_SetHandler(lone, EV_STEP, EV_STEP_BEGIN, Handler<2>);
    std::vector<int32_t> selves;
    g_then = [&](int, CInstance* self, CInstance*) { selves.push_back(self->objectIndex); };
    Event_HandleStep(EV_STEP_BEGIN);
    EXPECT_EQ(selves, (std::vector<int32_t>{grand, child, lone}));
    EXPECT_EQ(Tags(), (std::vector<int>{1, 1, 2}));
    for (auto [object, inst] : {std::pair{grand, &grandInst}, {child, &childInst}, {lone, &loneInst}})
        CObject::RemoveInstance(Object_FindByIndex(object), inst);
}

// A pass that finds an object without instances passes it by later on, until an instance joins
// it: an instance added after such a pass (or again after it left) is reached by the next one.
TEST_F(EventsTest, AnObjectFoundEmptyIsWalkedAgainOnceAnInstanceJoins)
{
    Event_SetHandler(grand, EV_STEP, EV_STEP_NORMAL, Handler<1>);
    std::vector<int32_t> selves;
    g_then = [&](int, CInstance* self, CInstance*) { selves.push_back(self->objectIndex); };
    Event_HandleStep(EV_STEP_NORMAL);
    CObject::AddInstance(Object_FindByIndex(child), &childInst);
    Event_HandleStep(EV_STEP_NORMAL);
    CObject::RemoveInstance(Object_FindByIndex(child), &childInst);
    Event_HandleStep(EV_STEP_NORMAL);
    CObject::AddInstance(Object_FindByIndex(child), &childInst);
    CObject::AddInstance(Object_FindByIndex(grand), &grandInst);
    Event_HandleStep(EV_STEP_NORMAL);
    EXPECT_EQ(selves, (std::vector<int32_t>{child, grand, child}));
    CObject::RemoveInstance(Object_FindByIndex(child), &childInst);
    CObject::RemoveInstance(Object_FindByIndex(grand), &grandInst);
}

// Over many objects (indices past 64 and 128), a pass visits the objects that have the event in
// index order and reads whether each has instances when it comes to it: an instance that a handler
// moves into a later object is reached in the same pass, one moved into an earlier object or out
// of a later one is not.
TEST_F(EventsTest, APassOverManyObjectsSeesInstancesMovedByItsHandlers)
{
    while (Object_Count() < 200) Object_Add("o_more", -1);
    const std::vector<int32_t> listed = {5, 63, 64, 65, 127, 128, 190};
    for (int32_t object : listed) Event_SetHandler(object, EV_STEP, EV_STEP_NORMAL, Handler<1>);
    std::vector<std::unique_ptr<CInstance>> instances;
    auto make = [&](int32_t object) {
        instances.push_back(std::make_unique<CInstance>(100100 + static_cast<int32_t>(instances.size()), object));
        return instances.back().get();
    };
    CInstance* at5 = make(5);
    CInstance* at64 = make(64);
    CInstance* at128 = make(128);
    CInstance* at190 = make(190);  // not on the list yet
    CInstance* at127 = make(127);
    CInstance* at63 = make(63);
    for (CInstance* inst : {at5, at64, at128}) CObject::AddInstance(Object_FindByIndex(inst->objectIndex), inst);
    Event_HandleStep(EV_STEP_NORMAL);  // objects without instances found empty
    std::vector<int32_t> selves;
    g_then = [&](int, CInstance* self, CInstance*) {
        selves.push_back(self->objectIndex);
        if (self == at5 && selves.size() == 1) {
            CObject::AddInstance(Object_FindByIndex(127), at127);
            CObject::AddInstance(Object_FindByIndex(190), at190);
            CObject::RemoveInstance(Object_FindByIndex(128), at128);
        }
        if (self == at64 && selves.size() == 2) CObject::AddInstance(Object_FindByIndex(63), at63);
    };
    Event_HandleStep(EV_STEP_NORMAL);
    EXPECT_EQ(selves, (std::vector<int32_t>{5, 64, 127, 190}));
    selves.clear();
    Event_HandleStep(EV_STEP_NORMAL);
    EXPECT_EQ(selves, (std::vector<int32_t>{5, 63, 64, 127, 190}));
    for (CInstance* inst : {at5, at63, at64, at127, at190}) CObject::RemoveInstance(Object_FindByIndex(inst->objectIndex), inst);
}

// A step pass runs each handler with its own event (the handler's owner as event object) and
// argument_relative clear, whatever the one before it left; a handler that gives an object a new
// handler is followed by the new one for that object's next instances; the state before the pass
// is back once it ends.
TEST_F(EventsTest, AStepPassGivesEachHandlerItsOwnEventAndPutsTheStateBack)
{
    CInstance childInst2{100005, child};
    const std::pair<int32_t, CInstance*> placed[] = {{grand, &grandInst}, {child, &childInst}, {child, &childInst2}, {lone, &loneInst}};
    for (auto [object, inst] : placed) CObject::AddInstance(Object_FindByIndex(object), inst);
    Event_SetHandler(grand, EV_STEP, EV_STEP_NORMAL, Handler<1>);
    Event_SetHandler(parent, EV_STEP, EV_STEP_NORMAL, Handler<2>);  // the children's
    Event_SetHandler(lone, EV_STEP, EV_STEP_NORMAL, Handler<3>);
    Event_SetHandler(grand, EV_OTHER, 10, Handler<5>);  // User Defined 0
    std::vector<bool> relative;
    g_then = [&](int tag, CInstance* self, CInstance*) {
        relative.push_back(g_ArgumentRelative);
        g_ArgumentRelative = true;
        if (tag == 1) Event_User(self, self, 0);
        if (tag == 2) Event_SetHandler(child, EV_STEP, EV_STEP_NORMAL, Handler<4>);
    };
    g_CurrentEventType = EV_DRAW, g_CurrentEventNumber = 64, g_CurrentEventObject = lone;
    g_ArgumentRelative = true;
    Event_HandleStep(EV_STEP_NORMAL);
    EXPECT_EQ(g_runs, (std::vector<HandlerRun>{{1, grand, EV_STEP, EV_STEP_NORMAL},
                                               {5, grand, EV_OTHER, 10},
                                               {2, parent, EV_STEP, EV_STEP_NORMAL},
                                               {4, child, EV_STEP, EV_STEP_NORMAL},
                                               {3, lone, EV_STEP, EV_STEP_NORMAL}}));
    EXPECT_EQ(relative, std::vector<bool>(5, false));
    EXPECT_EQ(g_CurrentEventType, EV_DRAW);
    EXPECT_EQ(g_CurrentEventNumber, 64);
    EXPECT_EQ(g_CurrentEventObject, lone);
    EXPECT_TRUE(g_ArgumentRelative);
    EXPECT_EQ(Event_Depth(), 0);
    g_CurrentEventType = 0, g_CurrentEventNumber = 0, g_CurrentEventObject = -1;
    g_ArgumentRelative = false;
    for (auto [object, inst] : placed) CObject::RemoveInstance(Object_FindByIndex(object), inst);
}

// A script exception out of a step handler reaches the unhandled-exception report with the state
// the pass found: no dispatch in progress, the current event and argument_relative as before.
struct StateAtReport {
    int32_t type = -9, number = -9, object = -9, depth = -9;
    bool relative = true;
};
StateAtReport g_atReport;

TEST_F(EventsTest, AnExceptionInAStepPassIsReportedWithTheStateBeforeThePass)
{
    ErrorScope errors(true);
    CObject::AddInstance(Object_FindByIndex(lone), &loneInst);
    Event_SetHandler(lone, EV_STEP, EV_STEP_BEGIN, Handler<1>);
    g_then = [](int, CInstance*, CInstance*) {
        g_ArgumentRelative = true;
        Error_Report("%s", "step failed");
    };
    g_atReport = {};
    Exception_SetHandlerCall([](RValue*, const RValue*, RValue*) {
        g_atReport = {g_CurrentEventType, g_CurrentEventNumber, g_CurrentEventObject, Event_Depth(), g_ArgumentRelative};
        return false;
    });
    EXPECT_THROW(Event_HandleStep(EV_STEP_BEGIN), ProcessExitCalled);
    Exception_SetHandlerCall(nullptr);
    EXPECT_EQ(Tags(), std::vector<int>{1});
    EXPECT_EQ(g_atReport.type, 0);
    EXPECT_EQ(g_atReport.number, 0);
    EXPECT_EQ(g_atReport.object, -1);
    EXPECT_EQ(g_atReport.depth, 0);
    EXPECT_FALSE(g_atReport.relative);
    EXPECT_NE(errors.Take().find("step failed"), std::string::npos);
    EXPECT_EQ(Event_Depth(), 0);
    EXPECT_EQ(g_CurrentEventObject, -1);
    CObject::RemoveInstance(Object_FindByIndex(lone), &loneInst);
}

// Every event key finds the handler set for it, the keys the look-up keeps in slots (create,
// destroy, alarms, steps, other 0-25, draw 0 and 64-79, clean up, pre-create) and their
// neighbours alike, after the handlers are set, after some are removed and after all are.
TEST_F(EventsTest, EveryEventKeyFindsItsOwnHandlerThroughChanges)
{
    const std::pair<int32_t, int32_t> keys[] = {{0, 0},  {0, 1},  {1, 0},  {2, 0},   {2, 11}, {2, 12}, {3, 0},
                                                {3, 2},  {3, 3},  {4, 0},  {5, 65},  {7, 0},  {7, 25}, {7, 26},
                                                {7, 60}, {8, 0},  {8, 1},  {8, 63},  {8, 64}, {8, 79}, {8, 80},
                                                {12, 0}, {13, 0}, {14, 0}, {14, 1}};
    const std::pair<int32_t, int32_t> unset[] = {{0, 2}, {2, 1}, {3, 1}, {7, 1}, {8, 2}, {8, 65}, {12, 1}};
    for (auto [type, subtype] : keys) Event_SetHandler(grand, type, subtype, Handler<1>);
    auto check = [&](const char* when, size_t removedBelow) {
        std::vector<const CEvent*> seen;
        for (size_t i = 0; i < std::size(keys); ++i) {
            const auto [type, subtype] = keys[i];
            const CEvent* found = Event_Find(child, type, subtype);
            if (i < removedBelow) {
                EXPECT_EQ(found, nullptr) << when << " " << type << "," << subtype;
                continue;
            }
            ASSERT_NE(found, nullptr) << when << " " << type << "," << subtype;
            EXPECT_EQ(found, Event_Find(grand, type, subtype));
            EXPECT_EQ(std::count(seen.begin(), seen.end(), found), 0) << when << " " << type << "," << subtype;
            seen.push_back(found);
        }
        for (auto [type, subtype] : unset) EXPECT_EQ(Event_Find(child, type, subtype), nullptr) << when << " " << type << "," << subtype;
    };
    check("set", 0);
    for (size_t i = 0; i < std::size(keys) / 2; ++i) Event_SetHandler(grand, keys[i].first, keys[i].second, nullptr);
    check("half removed", std::size(keys) / 2);
    Event_ClearHandlers();
    check("cleared", std::size(keys));
}

TEST_F(EventsTest, EventInheritedWithoutParentOrOutsideEvents)
{
    ErrorScope errors(false);
    Event_SetHandler(lone, EV_STEP, EV_STEP_NORMAL, Handler<1>);
    g_then = [](int, CInstance* self, CInstance* other) { Event_Inherited(self, other); };
    Event_Perform(&loneInst, &loneInst, EV_STEP, EV_STEP_NORMAL);
    EXPECT_EQ(Tags(), std::vector<int>{1});
    EXPECT_EQ(errors.Take(), "");

    // Outside every event the event object names no object.
    Event_Inherited(&loneInst, &loneInst);
    EXPECT_NE(errors.Take().find(EVENT_NOT_INSTANCE_MESSAGE), std::string::npos);
}

TEST_F(EventsTest, TheThirtyThirdNestedDispatchIsRefused)
{
    ErrorScope errors(false);
    Event_SetHandler(parent, EV_OTHER, 12, Handler<1>);
    std::vector<int32_t> depths;
    int completed = 0;
    g_then = [&](int, CInstance* self, CInstance* other) {
        depths.push_back(Event_Depth());
        Event_Perform(self, other, EV_OTHER, 12);
        ++completed;  // every outer run goes on after the refusal
    };
    Event_Perform(&childInst, &childInst, EV_OTHER, 12);
    ASSERT_EQ(depths.size(), 32u);
    EXPECT_EQ(depths.front(), 1);
    EXPECT_EQ(depths.back(), 32);
    EXPECT_EQ(completed, 32);
    const std::string shown = errors.Take();
    EXPECT_NE(shown.find(EVENT_DEPTH_MESSAGE), std::string::npos) << shown;
    EXPECT_EQ(Event_Depth(), 0);
    EXPECT_EQ(g_CurrentEventObject, -1);
}

TEST_F(EventsTest, AnExceptionLeavesTheDepthAndCurrentEventRestored)
{
    ErrorScope errors(true);
    Event_SetHandler(parent, EV_OTHER, 12, Handler<1>);
    g_then = [](int, CInstance* self, CInstance* other) { PerformEvent(self, other, self->objectIndex, EV_OTHER, 12); };
    // The refusal is raised as a script exception once reports raise; it passes every level.
    const std::string message = RaisedMessage([&] { PerformEvent(&childInst, &childInst, child, EV_OTHER, 12); });
    EXPECT_NE(message.find(EVENT_DEPTH_MESSAGE), std::string::npos) << message;
    EXPECT_EQ(g_runs.size(), 32u);
    EXPECT_EQ(Event_Depth(), 0);
    EXPECT_EQ(g_CurrentEventType, 0);
    EXPECT_EQ(g_CurrentEventObject, -1);
}

TEST_F(EventsTest, RoomChangeGuards)
{
    constexpr int32_t kAll[] = {EV_CREATE, EV_DESTROY, EV_ALARM, EV_STEP, EV_OTHER, EV_DRAW, EV_CLEANUP, EV_PRECREATE};
    for (int32_t type : kAll) Event_SetHandler(lone, type, 0, Handler<1>);
    auto ran = [&](int32_t type) {
        g_runs.clear();
        Event_Perform(&loneInst, &loneInst, type, 0);
        return !g_runs.empty();
    };
    struct Case {
        const char* name;
        bool pending, persistentInstance, persistentRoom;
        std::vector<int32_t> running;
    };
    const Case cases[] = {
        {"no change pending", false, false, false, {EV_CREATE, EV_DESTROY, EV_ALARM, EV_STEP, EV_OTHER, EV_DRAW, EV_CLEANUP, EV_PRECREATE}},
        {"pending, nothing persistent", true, false, false, {EV_CLEANUP}},
        {"pending, persistent instance", true, true, false, {EV_CREATE, EV_DESTROY, EV_ALARM, EV_OTHER, EV_CLEANUP, EV_PRECREATE}},
        {"pending, persistent room", true, false, true, {EV_CREATE, EV_DESTROY, EV_ALARM, EV_OTHER, EV_CLEANUP, EV_PRECREATE}},
    };
    for (const Case& c : cases) {
        Run_SetRoomSwitchCode(c.pending ? 2 : ROOM_SWITCH_NONE);
        loneInst.SetFlag(INSTANCE_FLAG_PERSISTENT, c.persistentInstance);
        room.persistent = c.persistentRoom;
        std::vector<int32_t> running;
        for (int32_t type : kAll)
            if (ran(type)) running.push_back(type);
        EXPECT_EQ(running, c.running) << c.name;
    }

    // Clean Up is held back while a script error is pending.
    Run_SetRoomSwitchCode(ROOM_SWITCH_NONE);
    g_bScriptError = true;
    EXPECT_FALSE(ran(EV_CLEANUP));
    EXPECT_TRUE(ran(EV_STEP));
    g_bScriptError = false;

    // Without a current room nothing runs.
    Room_SetCurrentRoom(nullptr, -1);
    EXPECT_FALSE(ran(EV_CLEANUP));
    EXPECT_FALSE(ran(EV_CREATE));
}

TEST_F(EventsTest, ANonInstanceSelfIsReported)
{
    ErrorScope errors(false);
    Event_SetHandler(lone, EV_CREATE, 0, Handler<1>);
    QZObjectBase plain(0, KIND_UNSET);
    auto* self = reinterpret_cast<CInstance*>(&plain);
    PerformEvent(self, self, lone, EV_CREATE, 0);
    EXPECT_NE(errors.Take().find(EVENT_NOT_INSTANCE_MESSAGE), std::string::npos);
    EXPECT_EQ(Tags(), std::vector<int>{1});  // the dispatch goes on after the report
    EXPECT_FALSE(PerformEvent(nullptr, nullptr, lone, EV_CREATE, 0));
    errors.Take();
    Event_Perform(nullptr, nullptr, EV_CREATE, 0);  // nothing, not even a report
    EXPECT_EQ(errors.Take(), "");
    EXPECT_EQ(g_runs.size(), 1u);
}

TEST_F(EventsTest, ArgumentRelativeIsClearedDuringEvents)
{
    g_ArgumentRelative = true;
    bool seen = true;
    Event_SetHandler(lone, EV_CREATE, 0, Handler<1>);
    g_then = [&](int, CInstance*, CInstance*) { seen = g_ArgumentRelative; };
    Event_Perform(&loneInst, &loneInst, EV_CREATE, 0);
    EXPECT_FALSE(seen);
    EXPECT_TRUE(g_ArgumentRelative);
    g_ArgumentRelative = false;
}

// The built-ins through the function table, as scripts call them.
TEST_F(EventsTest, EventBuiltins)
{
    Code_Function_Clear();
    Event_RegisterFunctions();
    Alarm_RegisterFunctions();
    auto call = [](const char* name, CInstance* self, std::vector<double> numbers) {
        RValue result = Test_CallBuiltin(name, self, numbers);
        const double value = RValue_GetKind(&result) == KIND_REAL ? result.real : -999;
        RValue_Destroy(&result);
        return value;
    };
    Event_SetHandler(parent, EV_OTHER, 13, Handler<1>);  // User Defined 3
    Event_SetHandler(grand, EV_DRAW, 64, Handler<2>);
    Event_SetHandler(child, EV_DRAW, 64, Handler<3>);

    call("event_user", &childInst, {3});
    call("event_perform", &childInst, {EV_DRAW, 64});
    call("event_perform_object", &loneInst, {static_cast<double>(grand), EV_DRAW, 64});
    call("event_perform_object", &loneInst, {999, EV_DRAW, 64});
    EXPECT_EQ(g_runs, (std::vector<HandlerRun>{{1, parent, EV_OTHER, 13}, {3, child, EV_DRAW, 64}, {2, grand, EV_DRAW, 64}}));

    g_runs.clear();
    g_then = [&](int tag, CInstance* self, CInstance*) {
        if (tag == 3) call("event_inherited", self, {});
    };
    call("event_perform", &childInst, {EV_DRAW, 64});
    EXPECT_EQ(Tags(), (std::vector<int>{3, 2}));  // the parent has no Draw GUI: its ancestor's runs

    call("alarm_set", &loneInst, {5, 7.9});
    EXPECT_EQ(call("alarm_get", &loneInst, {5}), 7);
    call("alarm_set", &loneInst, {12, 3});  // outside 0 to 11: ignored
    EXPECT_EQ(call("alarm_get", &loneInst, {12}), -1);
    Code_Function_Clear();
}

}  // namespace events_test
