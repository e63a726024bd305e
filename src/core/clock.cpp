// The runner's clocks: the microsecond clock, sleeps, the game-speed clock, the scheduler resolution.
#include "core/clock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <sys/prctl.h>

#include "core/report_hook.h"

namespace {

std::atomic<int64_t> g_timerBase{0};
std::atomic<TimeSource> g_timeSource{nullptr};
std::atomic<int32_t> g_sleepMargin{10};
std::atomic<MessagePump> g_messagePump{nullptr};

// Scheduler resolution: the period set (0 = none) and the sleep margin it replaced.
int32_t g_schedulerPeriod = 0;
int32_t g_savedSleepMargin = 0;

bool g_version2Timing = false;

// How late this system's timers wake a precise sleep (µs): the part of the margin that is spun
// rather than slept. It follows the lateness each sleep measures, rising at once towards a late
// wake and falling slowly, so it sits near the top of the usual lateness; it never exceeds the
// fixed tail the spin once had.
constexpr int64_t kMaxWakeAllowance = 100;
constexpr int64_t kWakeGuard = 10;  // spun besides the allowance, for the clock reads around a sleep
std::atomic<int64_t> g_wakeAllowance{kMaxWakeAllowance};

int64_t NextWakeAllowance(int64_t allowance, int64_t late)
{
    late = std::clamp<int64_t>(late, 0, kMaxWakeAllowance);
    if (late > allowance) return allowance + (late - allowance + 1) / 2;
    return allowance - (allowance - late) / 16;
}

// A thread that sleeps through this clock (the frame pacing's) asks the kernel for timer slack of
// 1 µs: the default 50 µs lets a wake-up drift that far past its deadline, which the spin of a
// precise sleep, or the frame, would then have to absorb.
void TightenTimerSlack()
{
    thread_local bool tightened = false;
    if (tightened) return;
    tightened = true;
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
}

int64_t MonotonicMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

// Sleeps until the monotonic clock reaches `deadline` (µs of MonotonicMicros), through signals.
void SleepUntil(int64_t deadline)
{
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline / 1000000);
    ts.tv_nsec = static_cast<long>(deadline % 1000000) * 1000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

void SystemSleep(int64_t micros)
{
    if (micros > 0) SleepUntil(MonotonicMicros() + micros);
}

int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

}  // namespace

// ---- microsecond clock -------------------------------------------------------------------------

void Timer_Init() { g_timerBase.store(MonotonicMicros(), std::memory_order_relaxed); }

int64_t Timer_GetTime()
{
    if (TimeSource source = g_timeSource.load(std::memory_order_relaxed)) return source();
    return MonotonicMicros() - g_timerBase.load(std::memory_order_relaxed);
}

int64_t Timer_GetStartReading() { return g_timerBase.load(std::memory_order_relaxed); }

TimeSource Timer_SetTimeSource(TimeSource source) { return g_timeSource.exchange(source); }
TimeSource Timer_GetTimeSource() { return g_timeSource.load(std::memory_order_relaxed); }

// ---- sleeping ----------------------------------------------------------------------------------

int32_t Timer_GetSleepMargin() { return g_sleepMargin.load(std::memory_order_relaxed); }
void Timer_SetSleepMargin(int32_t millis) { g_sleepMargin.store(millis, std::memory_order_relaxed); }

MessagePump Timer_SetMessagePump(MessagePump pump) { return g_messagePump.exchange(pump); }

int64_t Timer_CoarseSleepMillis(int64_t micros, int32_t sleepMarginMillis)
{
    const int64_t coarse = (micros - int64_t{sleepMarginMillis} * 1000) / 1000;
    // A negative margin must not stretch the sleep past the duration asked for.
    return std::clamp<int64_t>(coarse, 0, std::max<int64_t>(micros, 0) / 1000);
}

void Timer_Sleep(int64_t micros, bool precise)
{
    if (g_timeSource.load(std::memory_order_relaxed) == nullptr) TightenTimerSlack();
    if (micros <= 0) return;
    micros = std::min(micros, kTimerMaxSleep);
    if (!precise) {
        SystemSleep(micros);
        return;
    }
    const int64_t start = Timer_GetTime();
    const int64_t deadline = start + micros;
    const bool realClock = g_timeSource.load(std::memory_order_relaxed) == nullptr;
    // On the real clock the whole wait is one sleep, up to the wake-up allowance before the
    // deadline, with messages pumped before and after it; only the allowance is spun. Every
    // wake-up costs the process processor time of its own, so the coarse part and the margin are
    // not slept apart: with 1 µs timer slack the margin's precision comes from the allowance. A
    // clock driven by hand (tests) keeps the coarse system sleep and spins the margin.
    if (!realClock) {
        const int64_t coarse = Timer_CoarseSleepMillis(micros, Timer_GetSleepMargin());
        if (coarse > 0) SystemSleep(coarse * 1000);
    }
    for (;;) {
        if (MessagePump pump = g_messagePump.load(std::memory_order_relaxed)) pump();
        const int64_t now = Timer_GetTime();
        if (now >= deadline || now < start) break;
        if (!realClock) continue;
        const int64_t allowance = g_wakeAllowance.load(std::memory_order_relaxed);
        const int64_t wake = deadline - allowance - kWakeGuard;
        if (wake <= now) continue;
        SleepUntil(wake + g_timerBase.load(std::memory_order_relaxed));  // the deadline itself, not a duration
        g_wakeAllowance.store(NextWakeAllowance(allowance, Timer_GetTime() - wake), std::memory_order_relaxed);
    }
}

// ---- scheduler resolution ----------------------------------------------------------------------

int32_t Timer_GetMinPeriod() { return 1; }
int32_t Timer_GetMaxPeriod() { return 1000000; }

void Win32_SetSchedulerResolution(int32_t millis)
{
    if (g_schedulerPeriod != 0) {
        std::printf("Unsetting previous scheduler resolution of %d\n", g_schedulerPeriod);
        g_schedulerPeriod = 0;
        Timer_SetSleepMargin(g_savedSleepMargin);
    }
    if (millis <= 0) return;
    const int32_t period = std::clamp(millis, Timer_GetMinPeriod(), Timer_GetMaxPeriod());
    g_schedulerPeriod = period;
    std::printf("Setting scheduler resolution to %d\n", period);
    g_savedSleepMargin = Timer_GetSleepMargin();
    // Compared unsigned: a negative margin counts as larger than any period.
    if (static_cast<uint32_t>(g_savedSleepMargin) > static_cast<uint32_t>(period)) Timer_SetSleepMargin(period);
}

int32_t Win32_GetSchedulerResolution() { return g_schedulerPeriod != 0 ? g_schedulerPeriod : -1; }

// ---- game speed --------------------------------------------------------------------------------

GameSpeedClock g_GameSpeed;

bool GameSpeed_IsVersion2Timing() { return g_version2Timing; }
void GameSpeed_SetVersion2Timing(bool on) { g_version2Timing = on; }

double GameSpeed_GetFPS(const GameSpeedClock& clock)
{
    if (clock.frameRate > 0) return clock.frameRate;
    if (clock.lastStep > 0) return 1000000.0 / static_cast<double>(clock.lastStep);
    return 30.0;
}

void GameSpeedClock_Reset(GameSpeedClock& clock)
{
    clock.lastTime = clock.frameRate > 0 ? Timer_GetTime() : 0;
    clock.lastStep = 0;
}

void GameSpeedClock_SetRate(GameSpeedClock& clock, double rate)
{
    clock.frameRate = rate;
    GameSpeedClock_Reset(clock);
}

void GameSpeedClock_Advance(GameSpeedClock& clock)
{
    int64_t now;
    if (clock.frameRate > 0) {
        // Truncated toward zero; a rate so small that one frame would not fit the clock is held
        // at the clock's limit instead of overflowing.
        const double step = std::trunc(1000000.0 / clock.frameRate);
        const int64_t frame = step < 9.2e18 ? static_cast<int64_t>(step) : INT64_MAX;
        now = SaturatingAdd(clock.lastTime, frame);
    } else {
        now = Timer_GetTime();
    }
    int64_t step;
    if (__builtin_sub_overflow(now, clock.lastTime, &step)) step = now > clock.lastTime ? INT64_MAX : INT64_MIN;
    clock.lastStep = step;
    clock.lastTime = now;
}

double GameSpeed_Get(int32_t type)
{
    if (!(g_GameSpeed.frameRate > 0)) return 0.0;
    const double fps = GameSpeed_GetFPS(g_GameSpeed);
    return type == 0 ? fps : 1000000.0 / fps;
}

void GameSpeed_Set(double value, int32_t type)
{
    if (value < 0) {
        Report_Error("game_set_speed() - game time can't run backwards");
        return;
    }
    if (value == 0) {
        GameSpeedClock_SetRate(g_GameSpeed, 0.0);
    } else if (type == 0) {
        GameSpeedClock_SetRate(g_GameSpeed, value);
    } else if (type == 1) {
        GameSpeedClock_SetRate(g_GameSpeed, 1000000.0 / value);
    }
}
