// The game-speed clock and the sleep arithmetic on a clock driven by hand, and the scheduler
// resolution's effect on the sleep margin. Nothing here waits on real time.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/report_hook.h"
#include "core/rvalue.h"
#include "script/builtins.h"
#include "script/clock_builtins.h"

namespace clock_test {

int64_t g_now = 0;
int64_t g_tick = 0;  // added to the time after every reading
int64_t ManualTime()
{
    const int64_t t = g_now;
    g_now += g_tick;
    return t;
}

std::vector<std::string> g_reports;
void CaptureReport(const char* text) { g_reports.emplace_back(text); }

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 1000000;
        g_tick = 0;
        g_reports.clear();
        previousSource_ = Timer_SetTimeSource(ManualTime);
        previousHook_ = Report_SetHook(CaptureReport);
        g_GameSpeed = GameSpeedClock{};
        Timer_SetSleepMargin(10);
    }
    void TearDown() override
    {
        Timer_SetTimeSource(previousSource_);
        Report_SetHook(previousHook_);
        Timer_SetMessagePump(nullptr);
        Win32_SetSchedulerResolution(0);
        Timer_SetSleepMargin(10);
    }

    TimeSource previousSource_ = nullptr;
    ReportHook previousHook_ = nullptr;
};

TEST_F(ClockTest, FixedRateStepsWholeFramesWhateverTheRealTime)
{
    GameSpeedClock clock;
    GameSpeedClock_SetRate(clock, 60);
    EXPECT_EQ(clock.lastTime, 1000000);
    for (int i = 1; i <= 3; ++i) {
        g_now += 123457 * i;  // real time jumps about
        GameSpeedClock_Advance(clock);
        EXPECT_EQ(clock.lastStep, 16666);
        EXPECT_EQ(clock.lastTime, 1000000 + 16666 * i);
    }
    EXPECT_EQ(GameSpeed_GetFPS(clock), 60.0);

    GameSpeedClock_SetRate(clock, 7.0);  // 142857.14 truncated
    GameSpeedClock_Advance(clock);
    EXPECT_EQ(clock.lastStep, 142857);
}

TEST_F(ClockTest, UnsetRateFollowsRealTime)
{
    GameSpeedClock clock;
    GameSpeedClock_SetRate(clock, 0);
    EXPECT_EQ(clock.lastTime, 0);
    EXPECT_EQ(GameSpeed_GetFPS(clock), 30.0);  // before the first step
    GameSpeedClock_Advance(clock);
    EXPECT_EQ(clock.lastStep, 1000000);  // from 0 to the clock's reading
    g_now += 20000;
    GameSpeedClock_Advance(clock);
    EXPECT_EQ(clock.lastStep, 20000);
    EXPECT_EQ(GameSpeed_GetFPS(clock), 50.0);
    GameSpeedClock_SetRate(clock, -5);
    EXPECT_EQ(clock.lastStep, 0);
    EXPECT_EQ(GameSpeed_GetFPS(clock), 30.0);
}

TEST_F(ClockTest, TinyRatesDoNotOverflowTheClock)
{
    GameSpeedClock clock;
    GameSpeedClock_SetRate(clock, 1e-300);
    GameSpeedClock_Advance(clock);
    EXPECT_EQ(clock.lastTime, INT64_MAX);
    GameSpeedClock_Advance(clock);
    EXPECT_EQ(clock.lastTime, INT64_MAX);
    EXPECT_EQ(clock.lastStep, 0);
}

TEST_F(ClockTest, GetAndSetSpeed)
{
    GameSpeed_Set(16666, 1);
    EXPECT_NEAR(g_GameSpeed.frameRate, 60.0024, 1e-4);
    EXPECT_NEAR(GameSpeed_Get(1), 16666.0, 1e-6);
    EXPECT_NEAR(GameSpeed_Get(0), 60.0024, 1e-4);
    EXPECT_NEAR(GameSpeed_Get(7), 16666.0, 1e-6);  // any type but 0 is microseconds per frame

    GameSpeed_Set(30, 0);
    EXPECT_EQ(g_GameSpeed.frameRate, 30.0);
    EXPECT_EQ(g_GameSpeed.lastTime, g_now);
    GameSpeed_Set(50, 2);  // unknown type: no change
    EXPECT_EQ(g_GameSpeed.frameRate, 30.0);
    EXPECT_TRUE(g_reports.empty());

    GameSpeed_Set(-1, 0);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "game_set_speed() - game time can't run backwards");
    EXPECT_EQ(g_GameSpeed.frameRate, 30.0);

    GameSpeed_Set(0, 2);  // zero switches the rate off whatever the type
    EXPECT_EQ(g_GameSpeed.frameRate, 0.0);
    EXPECT_EQ(GameSpeed_Get(0), 0.0);
    EXPECT_EQ(GameSpeed_Get(1), 0.0);
}

TEST_F(ClockTest, CoarsePartOfAPreciseSleep)
{
    struct Case {
        int64_t micros;
        int32_t margin;
        int64_t millis;
    } cases[] = {
        {15000, 10, 5}, {15999, 10, 5}, {10000, 10, 0},      {5000, 10, 0},
        {15000, 0, 15}, {15000, 1, 14}, {3000000, 10, 2990}, {2000, -5, 2},  // a negative margin never sleeps past the duration
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Timer_CoarseSleepMillis(c.micros, c.margin), c.millis) << c.micros << " " << c.margin;
    }
}

// Calls a built-in routine with real arguments and returns its result (unset when it sets none).
RValue Call(BuiltinRoutine routine, std::vector<double> reals)
{
    std::vector<RValue> args(reals.size());
    for (size_t i = 0; i < reals.size(); ++i) RValue_FromReal(&args[i], reals[i]);
    RValue result;
    RValue_InitUnset(&result);
    routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    return result;
}

TEST_F(ClockTest, BuiltIns)
{
    Call(F_GameSetSpeed, {16666, 1});
    RValue r = Call(F_GameGetSpeed, {1});
    ASSERT_EQ(RValue_GetKind(&r), KIND_REAL);
    EXPECT_NEAR(r.real, 16666.0, 1e-6);
    EXPECT_NEAR(Call(F_GameGetSpeed, {0}).real, 60.0024, 1e-4);

    Call(F_GameSetSpeed, {-60, 0});
    EXPECT_EQ(g_reports, (std::vector<std::string>{"game_set_speed() - game time can't run backwards"}));
    Call(F_GameSetSpeed, {0, 0});
    EXPECT_EQ(Call(F_GameGetSpeed, {0}).real, 0.0);

    EXPECT_EQ(Call(F_SchedulerResolutionGet, {}).real, -1.0);
    Call(F_SchedulerResolutionSet, {2});
    EXPECT_EQ(Call(F_SchedulerResolutionGet, {}).real, 2.0);
    EXPECT_EQ(Timer_GetSleepMargin(), 2);

    for (std::vector<double> any : {std::vector<double>{}, {1, 2}}) {
        RValue t = Call(F_TransitionStub, any);
        EXPECT_EQ(RValue_GetKind(&t), KIND_REAL);
        EXPECT_EQ(t.real, -1.0);
    }
    Call(F_Sleep, {0});  // returns at once
    Call(F_Sleep, {-5});
}

TEST_F(ClockTest, BuiltInsAreRegisteredByName)
{
    Code_Function_Clear();
    Clock_RegisterMiscBuiltins();
    for (const char* name : {"game_set_speed", "game_get_speed"}) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    }
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("game_set_speed", &id));
    RValue result;
    RValue_InitUnset(&result);
    RValue args[2];
    RValue_FromReal(&args[0], 30.0);
    RValue_FromReal(&args[1], 0.0);
    Code_Function_Call(id, result, nullptr, nullptr, 2, args);
    EXPECT_NEAR(Call(F_GameGetSpeed, {0}).real, 30.0, 1e-3);
    Code_Function_Clear();
}

int g_pumps = 0;
void CountPump() { ++g_pumps; }

TEST_F(ClockTest, PreciseSleepSpinsToTheDeadlinePumpingMessages)
{
    Timer_SetMessagePump(CountPump);
    Timer_SetSleepMargin(100);  // the whole wait is spun: no system sleep
    g_tick = 100;
    g_pumps = 0;
    const int64_t start = g_now;
    Timer_Sleep(5000, true);
    EXPECT_EQ(g_pumps, 50);
    EXPECT_GE(g_now - start, 5000);

    // A clock reading below the start ends the spin at once.
    g_tick = -1;
    g_pumps = 0;
    Timer_Sleep(5000, true);
    EXPECT_EQ(g_pumps, 1);

    g_tick = 100;
    g_pumps = 0;
    Timer_Sleep(0, true);
    Timer_Sleep(-10, true);
    EXPECT_EQ(g_pumps, 0);

    // Durations beyond three seconds are cut to three seconds.
    g_tick = 1000;
    Timer_SetSleepMargin(5000);
    Timer_Sleep(5000000, true);
    EXPECT_EQ(g_pumps, 3000);
}

// On the real clock the margin is slept in short slices, pumping between them, not spun: a 20 ms
// precise sleep with the default 10 ms margin costs the thread a fraction of a millisecond. A loaded
// machine may oversleep a slice past the whole margin, so one pump is the least that is certain.
TEST(PreciseSleep, TheMarginIsSleptNotSpun)
{
    auto threadCpuMicros = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
    };
    Timer_SetMessagePump(CountPump);
    const int32_t margin = Timer_GetSleepMargin();
    Timer_SetSleepMargin(10);
    g_pumps = 0;
    // A busy machine may charge one sleep with more time than it used; a margin that is spun costs
    // most of it every time: the cheapest of three sleeps counts.
    int64_t cpu = INT64_MAX;
    for (int run = 0; run < 3 && cpu >= 5000; ++run) {
        const int64_t cpu0 = threadCpuMicros();
        const int64_t start = Timer_GetTime();
        Timer_Sleep(20000, true);
        const int64_t slept = Timer_GetTime() - start;
        cpu = std::min(cpu, threadCpuMicros() - cpu0);
        EXPECT_GE(slept, 20000);
    }
    Timer_SetMessagePump(nullptr);
    Timer_SetSleepMargin(margin);
    EXPECT_LT(cpu, 5000) << "the margin was spun";
    EXPECT_GE(g_pumps, 1) << "messages were not pumped while the margin was waited out";
}

// Each wake-up costs the process time of its own, so a precise frame wait on the real clock is a
// single sleep, whatever the margin (the coarse part and the margin are not slept apart), and the
// sleeping thread runs with 1 µs timer slack so that the sleep ends close to where it was asked.
TEST(PreciseSleep, AFrameWaitIsOneWakeUpWithTightTimerSlack)
{
    auto voluntarySwitches = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    };
    const int32_t margin = Timer_GetSleepMargin();
    for (const int32_t m : {10, 1, 0}) {
        SCOPED_TRACE(m);
        Timer_SetSleepMargin(m);
        // A stray wake-up may land in one wait by chance; a wait slept in pieces wakes more than
        // once every time: the fewest of three waits counts.
        long wakes = LONG_MAX;
        for (int run = 0; run < 3 && wakes != 1; ++run) {
            const long before = voluntarySwitches();
            const int64_t start = Timer_GetTime();
            Timer_Sleep(16666, true);
            const int64_t slept = Timer_GetTime() - start;
            wakes = std::min(wakes, voluntarySwitches() - before);
            EXPECT_GE(slept, 16666);
        }
        EXPECT_EQ(wakes, 1) << "the wait was slept in pieces";
    }
    Timer_SetSleepMargin(margin);
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1000);
}

TEST_F(ClockTest, SchedulerResolutionLowersTheSleepMargin)
{
    EXPECT_EQ(Win32_GetSchedulerResolution(), -1);
    Win32_SetSchedulerResolution(Timer_GetMinPeriod());
    EXPECT_EQ(Win32_GetSchedulerResolution(), 1);
    EXPECT_EQ(Timer_GetSleepMargin(), 1);

    Win32_SetSchedulerResolution(0);  // ends the setting, restoring the margin
    EXPECT_EQ(Win32_GetSchedulerResolution(), -1);
    EXPECT_EQ(Timer_GetSleepMargin(), 10);

    Win32_SetSchedulerResolution(20);  // a margin below the period stays
    EXPECT_EQ(Timer_GetSleepMargin(), 10);
    Win32_SetSchedulerResolution(5);  // the margin saved with the first setting comes back first
    EXPECT_EQ(Timer_GetSleepMargin(), 5);
    Win32_SetSchedulerResolution(-3);
    EXPECT_EQ(Timer_GetSleepMargin(), 10);

    Timer_SetSleepMargin(-2);  // compared unsigned: a negative margin is lowered too
    Win32_SetSchedulerResolution(2000000);
    EXPECT_EQ(Win32_GetSchedulerResolution(), Timer_GetMaxPeriod());
    EXPECT_EQ(Timer_GetSleepMargin(), Timer_GetMaxPeriod());
    Win32_SetSchedulerResolution(0);
    EXPECT_EQ(Timer_GetSleepMargin(), -2);
}

TEST(Timer, MonotonicClockNeverRunsBackwards)
{
    Timer_Init();
    int64_t previous = Timer_GetTime();
    EXPECT_GE(previous, 0);
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = Timer_GetTime();
        EXPECT_GE(now, previous);
        previous = now;
    }
}

}  // namespace clock_test
