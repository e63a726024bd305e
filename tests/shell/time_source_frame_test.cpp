// Time sources in the frame loop: they fire in the Update stage between the instance timelines and
// the alarms, frame sources once per frame, second sources from the ticks' real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/gc.h"
#include "script/time_source.h"
#include "support/builtin_call.h"
#include "support/frame_driver.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/rooms/room.h"

namespace time_source_frame_test {

FrameDriver* g_driver = nullptr;
// Microseconds, advanced by hand: the second test adds 20000 for each 20 ms frame.
int64_t g_now = 0;
int64_t ManualClock() { return g_now; }

void NoteFired(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // With no arguments the line is "fired " with its trailing space, which the exact comparison
    // in the first test relies on.
    g_driver->Note(std::string("fired ") + (argc > 0 ? RValue_GetCString(&args[0]) : ""));
}

class TimeSourceFrames : public ::testing::Test {
protected:
    void SetUp() override { TimeSource_Reset(); }
    void TearDown() override
    {
        TimeSource_Reset();
        Timer_SetTimeSource(nullptr);
        // The driver is a local of the test body, already destroyed here, so the pointer must not
        // outlive it.
        g_driver = nullptr;
        GC_FullCollect();
    }
};

TEST_F(TimeSourceFrames, FireBetweenTimelinesAndAlarms)
{
    FrameDriver d(true);
    g_driver = &d;
    const int32_t o = d.AddObject("o_clock");
    // An alarm of 2 counts down once a frame and goes off in the second, so that frame shows both
    // the source and the alarm.
    d.On(o, EV_CREATE, 0, [](CInstance* self) { self->SetAlarm(0, 2); });
    d.On(o, EV_ALARM, 0);
    RoomTemplate room;
    room.name = "r_main";
    d.Place(d.AddRoom(room), o);
    d.Start();
    const Value fired = Test_Method(NoteFired);
    CConfigurableTimeSource* every = TimeSource_Create(&g_TimeSources.game, 1, TIMESOURCE_UNITS_FRAMES, fired.p(), nullptr, -1, 1);
    every->Start();
    d.TakeLog();
    d.Run(2);
    const std::vector<std::string> stages = d.LogWith("[time_sources]");
    ASSERT_EQ(stages.size(), 2u);
    const std::vector<std::string>& log = d.Log();
    const auto at = [&](const std::string& line, size_t from) {
        return std::find(log.begin() + static_cast<long>(from), log.end(), line) - log.begin();
    };
    // The inner search finds the first frame's marker and the + 1 steps past it; the size check
    // above guarantees that both markers exist.
    const size_t second = static_cast<size_t>(at("[time_sources]", static_cast<size_t>(at("[time_sources]", 0)) + 1));
    EXPECT_EQ(log[second + 1], "fired ");
    EXPECT_EQ(log[second + 2], "[alarms]");
    EXPECT_EQ(log[second + 3], "o_clock:Alarm0 #100001");
    EXPECT_EQ(d.LogWith("fired").size(), 2u);
}

TEST_F(TimeSourceFrames, SecondSourcesCountTheTicksRealTime)
{
    g_now = 0;
    // Installed before the driver is built, so no reading of the real clock mixes with the manual
    // one.
    Timer_SetTimeSource(ManualClock);
    FrameDriver d(false);
    g_driver = &d;
    RoomTemplate room;
    room.name = "r_main";
    d.AddRoom(room);
    d.Start();
    const Value fired = Test_Method(NoteFired);
    TimeSource_CreateSelfDestructing(&g_TimeSources.callLater, 0.05, TIMESOURCE_UNITS_SECONDS, fired.p(), true);
    d.TakeLog();
    for (int frame = 0; frame < 10; ++frame) {
        g_now += 20000;  // 20 ms a frame: a 50 ms period fires twice in five frames
        d.Run(1);
    }
    // Ten frames make 200 ms, so 200 / 50 = 4 firings. The overshoot has to carry over: restarting
    // the period at each firing would fire at 60, 120 and 180 ms, only three times.
    EXPECT_EQ(d.LogWith("fired").size(), 4u);
}

}  // namespace time_source_frame_test
