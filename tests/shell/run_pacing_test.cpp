// The main-loop tick: the pacing decision, frame counting, the display-reset countdown, the target
// rate, pausing, the live-wallpaper gate, recycle-list trimming and the outermost exception catch.
#include <gtest/gtest.h>

#include <thread>

#include "core/clock.h"
#include "core/mutex.h"
#include "core/object.h"
#include "data/buffer_mutex.h"
#include "gfx/display.h"
#include "script/error.h"
#include "shell/run.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/frame_driver.h"
#include "world/events/events.h"
#include "world/rooms/room.h"

namespace run_pacing_test {

// Time in microseconds, as 5000000 stands for 5.0 s. It sits at namespace scope because the time
// source is a plain function, which has no object to read its value from.
int64_t g_fakeNow = 0;
int64_t FakeClock() { return g_fakeNow; }

// A frame driver over one empty room, started, on the fake clock.
struct TickFixture : ::testing::Test {
    // Declared before the driver, so the capture is built first and destroyed last and covers the
    // driver's whole life.
    ConsoleCapture release{ReleaseConsole};
    FrameDriver driver;
    TimeSource previous = nullptr;

    // Swaps in the fake clock before any test calls Start, so no tick mixes real and fake time.
    // Starting is left to the tests, because some of them install hooks first.
    void SetUp() override
    {
        g_fakeNow = 5000000;
        previous = Timer_SetTimeSource(&FakeClock);
        RoomTemplate r;
        r.name = "r_empty";
        r.speed = 30;
        room = driver.AddRoom(r);
    }
    // Runs before the members are destroyed, so the driver is torn down with the earlier time
    // source back in place.
    void TearDown() override { Timer_SetTimeSource(previous); }
    int32_t room = 0;
};

}  // namespace run_pacing_test
using namespace run_pacing_test;

// The wait is the target period less the elapsed time: 60 per second gives 1000000 / 60 = 16666,
// less 6000 leaves 10666. The vertical blank can pace instead when refresh / target is near a
// small whole number n: 60 / 30 gives interval 2 and no wait, while 144 / 60 = 2.4 falls back to
// sleeping. The wait stays within 0 to 1000000.
TEST(RunPacing, WaitAndSwapIntervalFollowTheTimingMode)
{
    struct Case {
        const char* name;
        RunPacingInput in;
        RunPacing out;
    };
    // elapsed, target, rateSet, limiting, method, abandoned, vsync, refresh, swap in
    const Case cases[] = {
        {"60 on 60 Hz: the present paces", {4000, 60, true, true, 1, false, false, 60.0f, 0}, {0, 1}},
        {"60 on 59.95 Hz still matches", {4000, 60, true, true, 1, false, false, 59.95f, 0}, {0, 1}},
        {"30 on 60 Hz: every second blank", {0, 30, true, true, 1, false, false, 60.0f, 0}, {0, 2}},
        {"30 on 144 Hz: n = 5 is too many", {1000, 30, true, true, 1, false, true, 144.0f, 3}, {32333, 1}},
        {"60 on 144 Hz: 2.4 does not match", {6000, 60, true, true, 1, false, false, 144.0f, 0}, {10666, 0}},
        {"very high target: n = 0 matches", {0, 1000, true, true, 1, false, true, 60.0f, 0}, {0, 1}},
        {"sleep timing keeps the interval", {6000, 60, true, true, 0, false, true, 60.0f, 3}, {10666, 3}},
        {"abandoned vertical-blank timing", {6000, 60, true, true, 1, true, false, 60.0f, 2}, {10666, 2}},
        {"late frame: no wait", {20000, 60, true, true, 0, false, false, 60.0f, 0}, {0, 0}},
        {"clock jump back: at most a second", {-5000000, 60, true, true, 0, false, false, 60.0f, 0}, {1000000, 0}},
        {"unset game speed: unpaced", {0, 60, false, true, 0, false, false, 60.0f, 0}, {0, 0}},
        {"unset game speed, vsync", {0, 60, false, true, 1, false, true, 60.0f, 0}, {0, 1}},
        {"frame limiting off", {0, 30, true, false, 1, false, true, 60.0f, 4}, {0, 4}},
        {"no refresh rate: the tick sleeps", {6000, 60, true, true, 1, false, false, 0.0f, 0}, {10666, 0}},
        {"target 0 cannot overflow the wait", {0, 0, true, true, 0, false, false, 60.0f, 0}, {1000000, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The decision depends on the input struct alone here, so no driver, room or clock is
        // needed.
        const RunPacing p = Run_ComputePacing(c.in);
        EXPECT_EQ(p.wait, c.out.wait);
        EXPECT_EQ(p.swapInterval, c.out.swapInterval);
    }
}

TEST_F(TickFixture, FramesPerSecondChangesOnlyWhenTheClockCrossesASecond)
{
    driver.Start();
    EXPECT_EQ(Run_GetFPS(), 0);
    for (int i = 0; i < 30; ++i) {
        // Thirty steps of 30000 add 900000, which keeps all these ticks inside the same second.
        g_fakeNow += 30000;  // 5.0 s .. 5.9 s
        driver.Run(1);
    }
    EXPECT_EQ(Run_GetFPS(), 0);
    // The tick that lands on the boundary publishes the 30 frames before it and is itself counted
    // in the new second.
    g_fakeNow = 6000000;
    driver.Run(1);
    EXPECT_EQ(Run_GetFPS(), 30);
    EXPECT_EQ(Run_GetTargetFrameRate(), 30);
    // One microsecond short of the next boundary, so the published figure must still be the old
    // one.
    g_fakeNow = 6999999;
    driver.Run(1);
    EXPECT_EQ(Run_GetFPS(), 30);
    g_fakeNow = 7000000;
    driver.Run(1);
    // Two frames belong to that second: the one at 6.0 s and the one at 6.999999 s.
    EXPECT_EQ(Run_GetFPS(), 2);
}

TEST_F(TickFixture, TargetRateComesFromTheRoomOrTheGameSpeed)
{
    driver.Start();
    Room_Current()->speed = 0;
    driver.Run(1);
    EXPECT_EQ(Room_Current()->speed, 1) << "a room speed of 0 or less becomes 1";
    EXPECT_EQ(Run_GetTargetFrameRate(), 1);
    EXPECT_EQ(g_DisplayTiming.targetFrameRate, 1);

    // From here the rate comes from the game-speed clock, although the room still has its speed of
    // 1.
    GameSpeed_SetVersion2Timing(true);
    GameSpeedClock_SetRate(g_GameSpeed, 50);
    driver.Run(1);
    EXPECT_EQ(Run_GetTargetFrameRate(), 50);
    // A rate of 50 gives a step of 1000000 / 50 = 20000 microseconds.
    EXPECT_EQ(g_GameSpeed.lastStep, 20000) << "the game-speed clock advances once per tick";
    // Both settings are global, so they are cleared for the tests that follow.
    GameSpeedClock_SetRate(g_GameSpeed, 0);
    GameSpeed_SetVersion2Timing(false);
}

TEST_F(TickFixture, DisplayResetSettlesOverTenTicks)
{
    driver.Start();
    Run_SetDisplayResetCountdown(10);
    // During the countdown a tick applies the window size again; the reset itself waits for the
    // tick that brings the count to 0.
    driver.Run(9);
    EXPECT_EQ(Display_GetCounters().windowSizeApplied, 9);
    EXPECT_EQ(Display_GetCounters().displayResets, 0);
    driver.Run(1);
    EXPECT_EQ(Display_GetCounters().displayResets, 1);
    EXPECT_EQ(Run_GetDisplayResetCountdown(), 0);
}

TEST_F(TickFixture, PausedTicksRunNoFrameButPollTheDebugger)
{
    // A static can be used by a lambda without a capture, and it must be zeroed because it keeps
    // its value if the test is repeated.
    static int polls;
    polls = 0;
    Run_SetDebugPoll([] { ++polls; });
    driver.Start();
    Run_SetPaused(true);
    driver.Run(3);
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(Display_GetCounters().framesStarted, 0);
    Run_SetPaused(false);
    driver.Run(1);
    EXPECT_EQ(Display_GetCounters().framesStarted, 1);
}

TEST_F(TickFixture, HiddenWallpaperStopsFramesAndResumesSoon)
{
    static bool covered;
    covered = false;
    Run_SetWallpaperMode(true);
    Run_SetWallpaperHiddenTest([] { return covered; });
    driver.Start();
    covered = true;
    // The gate may take some ticks to notice that the wallpaper is covered, so the count is
    // sampled after 60 ticks and must then stand still.
    driver.Run(60);
    const int64_t framesWhenHidden = Display_GetCounters().framesStarted;
    EXPECT_LE(framesWhenHidden, 60);
    driver.Run(20);
    EXPECT_EQ(Display_GetCounters().framesStarted, framesWhenHidden) << "no frame while hidden";
    covered = false;
    driver.Run(10);
    EXPECT_GT(Display_GetCounters().framesStarted, framesWhenHidden) << "frames resume within 10 ticks";
}

TEST(RunTick, TrimmingRecycleListsStopsWhenTheWaitIsSpent)
{
    auto recycle = [](int n) {
        for (int i = 0; i < n; ++i) QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false)->Destroy(false);
    };
    // Empties whatever earlier tests left in the lists, so the counts below come from this test.
    Run_TrimRecycleLists(1000000);
    recycle(20);
    // The count is read back and not taken to be 20, since an allocation may reuse an object that
    // was just recycled.
    const int before = ObjectRecycle_Count(OBJKIND_STRUCT);
    ASSERT_GE(before, 1);
    // No time to spend: the clock is first read after the eighth deletion.
    EXPECT_EQ(Run_TrimRecycleLists(-1), 0);
    EXPECT_EQ(ObjectRecycle_Count(OBJKIND_STRUCT), before > 8 ? before - 8 : 0);
    // Deletion relinks the list, and the object now at its head must have no predecessor.
    if (QZObjectBase* head = ObjectRecycle_Head(OBJKIND_STRUCT)) {
        EXPECT_EQ(head->poolPrev, nullptr);
    }
    const int64_t left = Run_TrimRecycleLists(1000000);
    // The time spent is taken off the budget, so what comes back can be at most the full million
    // and is still positive after a short trim.
    EXPECT_GT(left, 0);
    EXPECT_LE(left, 1000000);
    EXPECT_EQ(ObjectRecycle_Count(OBJKIND_STRUCT), 0);
}

TEST(RunTick, AnExceptionEscapingAnEventEndsTheProcessAndFreesTheLock)
{
    ErrorScope errors(true);
    FrameDriver d;
    const int32_t o = d.AddObject("o_bad");
    RoomTemplate r;
    r.name = "r";
    const int32_t room = d.AddRoom(r);
    d.Place(room, o);
    d.On(o, EV_STEP, EV_STEP_NORMAL, [](CInstance*) { Error_Report("step went wrong"); });
    d.Start();
    // Stays -1 if no exit is requested, which makes the check for code 1 fail.
    int code = -1;
    try {
        d.Run(1);
    } catch (const ProcessExitCalled& exit) {
        code = exit.code;
    }
    EXPECT_EQ(code, 1);
    EXPECT_NE(errors.shown().find("step went wrong"), std::string::npos);
    bool free = false;
    // The lock is tried from another thread because a try on the owning thread proves nothing if
    // the mutex is recursive. The join comes before the flag is read, so there is no race on it.
    std::thread([&] {
        if (Buffer_GetTableMutex()->TryLock()) {
            free = true;
            Buffer_GetTableMutex()->Unlock();
        }
    }).join();
    EXPECT_TRUE(free);
}
