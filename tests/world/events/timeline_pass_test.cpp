// The timeline stage of the game step: which moments each pass runs forwards, backwards and
// standing still, looping, a handler's own position change, the instances the pass skips, script
// moments, and the running-timeline query the game step asks first.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "anim/timeline.h"
#include "core/rvalue.h"
#include "script/builtins.h"
#include "script/calls.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/event_handler.h"
#include "support/fake_world.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/rooms/room_switch.h"
#include "world/events/timeline_pass.h"

namespace timeline_pass_test {

// A moment that ran: the pass, the instance, and the current event it saw.
struct MomentRun {
    int pass;
    // For a timeline event the number is the step of the moment and the object is the index of the
    // timeline, so a run shows both where it happened and which timeline it came from.
    int32_t id, type, number, object;
    // The defaulted comparison lets a test check a whole vector of runs with one EXPECT_EQ, order
    // included.
    bool operator==(const MomentRun&) const = default;
};
// Both handlers append here and the list grows until a test or SetUp clears it, so successive
// calls to Passes return accumulated runs.
std::vector<MomentRun> g_runs;
int g_pass = 0;
// Extra work done by Moment inside the pass, such as moving the position or deleting the timeline.
// Tests store lambdas that capture their locals by reference, so it must be emptied before another
// test runs a moment.
std::function<void(CInstance* self)> g_then;

void Moment(CInstance* self, CInstance* other)
{
    EXPECT_EQ(self, other);
    // Recorded before g_then runs, so the entry holds the event values the moment was entered
    // with, whatever the extra work changes afterwards.
    g_runs.push_back({g_pass, self->id, g_CurrentEventType, g_CurrentEventNumber, g_CurrentEventObject});
    if (g_then) g_then(self);
}

// A compiled script for script moments: it records its runs the same way, with its argument count
// in place of the pass.
RValue& scr_moment(CInstance* self, CInstance*, RValue& result, int argc, RValue**)
{
    g_runs.push_back({argc, self->id, g_CurrentEventType, g_CurrentEventNumber, g_CurrentEventObject});
    return result;
}
// The script moment test gives Script_Add this same name, which ties the script entry to
// scr_moment. The two strings have to stay equal.
CodeLinkEntry g_entries[] = {{"mvl_Script_scr_moment", &scr_moment, nullptr, nullptr}};
CodeLinkVariable* g_variables[] = {nullptr};
CodeLinkFunction* g_functions[] = {nullptr};
StackTraceRecord* g_stackHead = nullptr;
bool LinkInit(CodeLinkRecord* r)
{
    *r = {nullptr, 0, 0, 0, 1, g_variables, g_functions, g_entries, &g_stackHead};
    // False does not mean failure here: the script moment test asserts that CodeLink_SetUp returns
    // true with this function.
    return false;
}

class TimelinePassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_runs.clear();
        g_pass = 0;
        g_then = nullptr;
        TimeLine_Init();
        object = world.AddObject("o_actor");
    }
    void TearDown() override
    {
        g_then = nullptr;
        // The room change test leaves a switch code set, and a pending room change would keep the
        // moments of later tests from running.
        Run_SetRoomSwitchCode(ROOM_SWITCH_NONE);
        TimeLine_FreeAll();
    }

    // A timeline with event moments at the steps; its index.
    static int32_t MakeTimeline(std::vector<int32_t> steps)
    {
        const int32_t index = TimeLine_Add();
        // An empty list of steps adds nothing and leaves a timeline without moments, a case the
        // skipped instances test needs.
        for (int32_t s : steps) TimeLine_Get(index)->AddMomentEvent(s)->function = &Moment;
        return index;
    }
    // An instance running the timeline from a position at a speed.
    CInstance* Runner(int32_t timeline, float position, float speed, bool loop = false)
    {
        CInstance* inst = world.AddInstance(object);
        // The setters also bring the instance's path_timeline record into being, so tests can read
        // positions through it afterwards. An instance that never went through them has a null
        // record.
        inst->SetTimelineIndex(timeline);
        inst->SetTimelinePosition(position);
        inst->SetTimelineSpeed(speed);
        inst->SetFlag(INSTANCE_FLAG_TIMELINE_RUNNING, true);
        inst->SetFlag(INSTANCE_FLAG_TIMELINE_LOOP, loop);
        return inst;
    }
    // Runs passes up to the given count; the passes in which each step's moment ran, as "pass:step".
    static std::vector<std::string> Passes(int count)
    {
        for (int i = 0; i < count; ++i) {
            // The counter goes up before the pass, so the first pass is 1. It is not reset here,
            // so a second call continues the numbering of the first.
            ++g_pass;
            Run_TimelinePass();
        }
        std::vector<std::string> seen;
        for (const MomentRun& r : g_runs) seen.push_back(std::to_string(r.pass) + ":" + std::to_string(r.number));
        return seen;
    }

    FakeWorld world;
    CObject* object = nullptr;
};

using Seen = std::vector<std::string>;

// A pass covers the stretch from the position up to position plus speed, with the start included
// and the end left out. At speed 2 from 0 with steps 0, 3 and 4, the passes cover 0 to 2, 2 to 4
// and 4 to 6, so step 4 runs in pass 3 and not in pass 2. Looping forwards returns to 0 once the
// last step is passed; looping backwards returns to the last step once the position is below 0.
TEST_F(TimelinePassTest, MomentsRunAsThePositionPassesThem)
{
    struct Case {
        const char* what;
        std::vector<int32_t> steps;
        float position, speed;
        bool loop;
        int passes;
        Seen seen;
        float endPosition;
    } cases[] = {
        {"speed 1 from 0", {0, 5}, 0, 1, false, 9, {"1:0", "6:5"}, 9},
        {"looping", {0, 5}, 0, 1, true, 9, {"1:0", "6:5", "7:0"}, 3},
        {"speed 2 passes odd steps", {0, 3, 4}, 0, 2, false, 3, {"1:0", "2:3", "3:4"}, 6},
        {"a fraction", {1}, 0, 0.5f, false, 4, {"3:1"}, 2},
        {"several in one pass", {1, 2, 3, 9}, 0, 5, false, 1, {"1:1", "1:2", "1:3"}, 5},
        {"backwards", {0, 5, 10}, 10, -5, false, 3, {"1:10", "2:5", "3:0"}, -5},
        {"backwards by 1", {0, 5}, 6, -1, false, 8, {"2:5", "7:0"}, -2},
        {"backwards looping", {0, 5}, 5, -5, true, 4, {"1:5", "2:0", "3:5", "4:0"}, 5},
        {"backwards, several in one pass in decreasing order", {1, 2, 3}, 3, -10, false, 1, {"1:3", "1:2", "1:1"}, -7},
        {"standing still", {0, 5}, 0, 0, false, 3, {}, 0},
    };
    for (const Case& c : cases) {
        g_runs.clear();
        g_pass = 0;
        CInstance* inst = Runner(MakeTimeline(c.steps), c.position, c.speed, c.loop);
        EXPECT_EQ(Passes(c.passes), c.seen) << c.what;
        EXPECT_FLOAT_EQ(inst->path_timeline->timeline_position, c.endPosition) << c.what;
        // The instances of earlier cases stay in the world, so each is stopped here; otherwise its
        // moments would be recorded among those of the next case.
        inst->SetFlag(INSTANCE_FLAG_TIMELINE_RUNNING, false);
    }
}

TEST_F(TimelinePassTest, EachMomentRunsAsTimelineEventOnItsInstance)
{
    const int32_t first = MakeTimeline({0});
    const int32_t second = MakeTimeline({0, 2});
    // This instance is created first but uses the second timeline, so the expected order shows
    // that runs follow the instances and not the timeline indices.
    CInstance* a = Runner(second, 2, 1);
    CInstance* b = Runner(first, 0, 1);
    // Arbitrary values standing for an event already in progress; the pass has to put them back
    // after its moments have run.
    g_CurrentEventType = 3, g_CurrentEventNumber = 1, g_CurrentEventObject = 4;
    Passes(1);
    EXPECT_EQ(g_runs, (std::vector<MomentRun>{{1, a->id, EV_TIMELINE_MOMENT, 2, second}, {1, b->id, EV_TIMELINE_MOMENT, 0, first}}));
    EXPECT_EQ(g_CurrentEventType, 3);
    EXPECT_EQ(g_CurrentEventNumber, 1);
    EXPECT_EQ(g_CurrentEventObject, 4);
    // The previous position is where the pass started, 2, while the position itself has moved on
    // by the speed.
    EXPECT_FLOAT_EQ(a->path_timeline->timeline_previous_position, 2);
    g_CurrentEventType = 0, g_CurrentEventNumber = 0, g_CurrentEventObject = -1;
}

// Pass 1 runs step 0, whose handler jumps to 5. The speed is not added on top, so pass 2 starts at
// exactly 5, runs that step and ends at 6. Step 3 is jumped over and never runs.
TEST_F(TimelinePassTest, AHandlerThatMovesThePositionKeepsItsPosition)
{
    CInstance* inst = Runner(MakeTimeline({0, 3, 5}), 0, 1);
    g_then = [](CInstance* self) {
        // The handler still sees the position from before the step, so this holds in pass 1 and no
        // longer in pass 2, where the position is 5.
        if (self->path_timeline->timeline_position == 0) self->SetTimelinePosition(5);
    };
    EXPECT_EQ(Passes(2), (Seen{"1:0", "2:5"}));
    EXPECT_FLOAT_EQ(inst->path_timeline->timeline_position, 6);
    EXPECT_FLOAT_EQ(inst->path_timeline->timeline_previous_position, 5);

    // Standing still, a position moved between passes runs the moments from the previous one.
    g_runs.clear();
    g_then = nullptr;
    inst->SetTimelineSpeed(0);
    inst->SetTimelinePosition(0);
    inst->SetTimelinePreviousPosition(0);
    Passes(1);
    inst->SetTimelinePosition(4);
    Passes(1);
    // The passes here are 3, 4 and 5. Pass 4 covers 0 to 4 and runs steps 0 and 3; pass 5 adds
    // nothing, because the previous position has caught up.
    EXPECT_EQ(Passes(1), (Seen{"4:0", "4:3"}));
}

TEST_F(TimelinePassTest, SkippedInstances)
{
    const int32_t timeline = MakeTimeline({0});
    CInstance* stopped = Runner(timeline, 0, 1);
    stopped->SetFlag(INSTANCE_FLAG_TIMELINE_RUNNING, false);
    Runner(-1, 0, 1);
    Runner(7, 0, 1);                 // names no timeline
    Runner(MakeTimeline({}), 0, 1);  // has no moments
    Runner(timeline, 0, 1)->SetFlag(INSTANCE_FLAG_DEACTIVATED, true);
    Runner(timeline, 0, 1)->SetFlag(INSTANCE_FLAG_DESTROY_PENDING, true);
    // Made without Runner so that it has the running flag but no path_timeline record. The pass
    // must neither read through the null pointer nor create a record.
    CInstance* noRecord = world.AddInstance(object);
    noRecord->SetFlag(INSTANCE_FLAG_TIMELINE_RUNNING, true);
    // An instance created by a moment waits for the next pass.
    CInstance* creator = Runner(timeline, 0, 1);
    CInstance* created = nullptr;
    g_then = [&](CInstance*) {
        // The check keeps the new instance's own moment, run in pass 2, from creating yet another
        // one.
        if (!created) created = Runner(timeline, 0, 1);
    };
    Passes(1);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(g_runs, (std::vector<MomentRun>{{1, creator->id, EV_TIMELINE_MOMENT, 0, timeline}}));
    EXPECT_FLOAT_EQ(stopped->path_timeline->timeline_position, 0);
    EXPECT_EQ(noRecord->path_timeline, nullptr);
    g_runs.clear();
    Passes(1);
    // The creator is at position 1 by now, past its single step, so just the new instance has a
    // moment to run.
    EXPECT_EQ(g_runs, (std::vector<MomentRun>{{2, created->id, EV_TIMELINE_MOMENT, 0, timeline}}));
}

TEST_F(TimelinePassTest, NoMomentRunsWhileARoomChangeIsPendingButThePositionMoves)
{
    CInstance* inst = Runner(MakeTimeline({0}), 0, 1);
    Run_SetRoomSwitchCode(3);
    EXPECT_EQ(Passes(1), Seen{});
    EXPECT_FLOAT_EQ(inst->path_timeline->timeline_position, 1);
}

TEST_F(TimelinePassTest, AMomentMayClearOrDeleteItsOwnTimeline)
{
    // Deleted: the later moment and the loop find no timeline.
    const int32_t doomed = MakeTimeline({0, 1});
    CInstance* a = Runner(doomed, 0, 5, true);
    g_then = [&](CInstance*) { TimeLine_Delete(doomed); };
    // The position still advances from 0 to 5, but with the timeline gone there is no last step to
    // compare with, so the loop flag has no effect.
    EXPECT_EQ(Passes(1), (Seen{"1:0"}));
    EXPECT_FLOAT_EQ(a->path_timeline->timeline_position, 5);
    a->SetFlag(INSTANCE_FLAG_TIMELINE_RUNNING, false);

    // Cleared: the later moment is gone, and the loop starts over at 0.
    const int32_t cleared = MakeTimeline({0, 1});
    CInstance* b = Runner(cleared, 0, 5, true);
    g_then = [&](CInstance*) { TimeLine_Get(cleared)->Clear(); };
    // Neither the runs nor the pass counter were reset, so the first entry comes from the deleted
    // timeline and the second from this one.
    EXPECT_EQ(Passes(1), (Seen{"1:0", "2:0"}));
    EXPECT_FLOAT_EQ(b->path_timeline->timeline_position, 0);
}

TEST_F(TimelinePassTest, ScriptMomentsRunTheirScriptWithoutArguments)
{
    ASSERT_TRUE(CodeLink_SetUp(&LinkInit));
    Script_Init();
    Script_Add("mvl_Script_scr_moment", 0);
    Code_Function_Clear();
    TimeLine_RegisterBuiltins();

    // timeline_moment_add_script with a method value stores its script id.
    const int32_t timeline = MakeTimeline({});
    RValue args[3];
    RValue_FromReal(&args[0], timeline);
    RValue_FromReal(&args[1], 4);
    Method_FromFunction(args[2], &scr_moment, nullptr);
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("timeline_moment_add_script", &id));
    RValue result;
    RValue_InitUnset(&result);
    Code_Function_Call(id, result, nullptr, nullptr, 3, args);
    // The timeline keeps the script id and not the method value, so the argument can be released
    // before the moment runs.
    RValue_Destroy(&args[2]);
    ASSERT_EQ(TimeLine_Get(timeline)->GetMomentCount(), 1);
    EXPECT_EQ(TimeLine_Get(timeline)->GetMomentEvent(0)->script, SCRIPT_ID_FIRST);
    TimeLine_Get(timeline)->AddMomentScript(6, 0);  // by script index

    CInstance* inst = Runner(timeline, 4, 2);
    // From 4 at speed 2, the first pass covers 4 to 6 and the second 6 to 8, so the two ways of
    // adding a script moment each run once.
    Passes(2);
    EXPECT_EQ(g_runs,
              (std::vector<MomentRun>{{0, inst->id, EV_TIMELINE_MOMENT, 4, timeline}, {0, inst->id, EV_TIMELINE_MOMENT, 6, timeline}}));

    // These tables are global and outlive the fixture, so they are taken down here and later tests
    // start without them.
    Code_Function_Clear();
    Script_Free();
    CodeLink_Free();
    StackTrace_SetHeadAddress(nullptr);
}

TEST_F(TimelinePassTest, AnyTimelineRunning)
{
    EXPECT_FALSE(Run_AnyTimelineRunning());
    CInstance* inst = Runner(MakeTimeline({0}), 0, 1);
    EXPECT_TRUE(Run_AnyTimelineRunning());
    // A deactivated instance keeps its running flag, yet it must not count, in line with the pass
    // that skips it.
    inst->SetFlag(INSTANCE_FLAG_DEACTIVATED, true);
    EXPECT_FALSE(Run_AnyTimelineRunning());
    world.AddInstance(object, false)->SetFlag(INSTANCE_FLAG_TIMELINE_RUNNING, true);  // not in the room
    EXPECT_FALSE(Run_AnyTimelineRunning());
}

}  // namespace timeline_pass_test
