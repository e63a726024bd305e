#pragma once
// The runner's clocks: one monotonic microsecond clock, the sleep that frame pacing uses, the
// game-speed clock that sets the frame rate of version-2 projects, and the scheduler resolution.
//
// Every duration is in microseconds (int64). Timer_GetTime and Timer_Sleep may be called from any
// thread; the precise sleep pumps window messages, so only the main thread uses it. The game-speed
// clock is used on the main thread only.
#include <cstdint>

// ---- microsecond clock -------------------------------------------------------------------------
// Starts the clock: later readings count from here. Before it runs the clock counts from an
// arbitrary fixed point.
void Timer_Init();
// Microseconds since Timer_Init on the monotonic clock.
int64_t Timer_GetTime();
// The raw monotonic reading (µs) Timer_Init took; Timer_GetTime counts from it.
int64_t Timer_GetStartReading();

// Replaces the clock's source of readings (null restores the monotonic clock); returns the
// previous one. For tests that drive time by hand.
using TimeSource = int64_t (*)();
TimeSource Timer_SetTimeSource(TimeSource source);
// The source installed, or null for the monotonic clock.
TimeSource Timer_GetTimeSource();

// ---- sleeping ----------------------------------------------------------------------------------
constexpr int64_t kTimerMaxSleep = 3000000;  // longer sleeps are cut to 3 s

// Sleeps `micros` (nothing for 0 or less, at most kTimerMaxSleep). The precise form pumps window
// messages, sleeps once up to a wake-up allowance before the deadline (how late this system's
// timers have been waking, at most 100 µs), pumps again and spins only that allowance. On a clock
// driven by hand it sleeps all but the last sleep-margin milliseconds, then spins the margin with
// messages pumped. The calling thread's timer slack is set to 1 µs on its first sleep.
void Timer_Sleep(int64_t micros, bool precise);
// The same routine under the name the frame pacing, the collector thread and the renderer use.
inline void Timer_Wait(int64_t micros, bool precise) { Timer_Sleep(micros, precise); }
// Whole milliseconds a precise sleep of `micros` hands to the system before it spins: the
// duration less the margin, never negative and never more than the duration itself.
int64_t Timer_CoarseSleepMillis(int64_t micros, int32_t sleepMarginMillis);

// Sleep margin in milliseconds (10 at start): the part of a precise sleep that is spun on a clock
// driven by hand; the real clock's wake-up allowance replaces it.
int32_t Timer_GetSleepMargin();
void Timer_SetSleepMargin(int32_t millis);

// The routine a precise sleep calls while it spins (the window's message pump); null for none.
using MessagePump = void (*)();
MessagePump Timer_SetMessagePump(MessagePump pump);

// ---- scheduler resolution ----------------------------------------------------------------------
// Linux timers need no resolution request, so setting one only records it: the period, and the
// sleep margin lowered to it (restored when the setting ends), as the frame pacing expects.
// The timer device's smallest and largest period in milliseconds.
int32_t Timer_GetMinPeriod();
int32_t Timer_GetMaxPeriod();
// Ends the current setting (restoring the sleep margin saved with it), then, for a period above 0,
// sets the period clamped to the device's range and lowers the sleep margin to it when larger.
void Win32_SetSchedulerResolution(int32_t millis);
// The period set by this process, or -1 when none.
int32_t Win32_GetSchedulerResolution();

// ---- game speed --------------------------------------------------------------------------------
struct GameSpeedClock {
    int64_t lastTime = 0;  // the clock's time: real time when the rate is unset, else frame-stepped
    double frameRate = 0;  // frames per second; 0 or less: not set
    int64_t lastStep = 0;  // the difference made by the last advance
};

extern GameSpeedClock g_GameSpeed;

// True for a version-2 project (header major version 2 or more): the game-speed clock then gives
// the frame rate. Set by the header reader.
bool GameSpeed_IsVersion2Timing();
void GameSpeed_SetVersion2Timing(bool on);

// The rate when above 0; else 1,000,000 / last step when that is above 0; else 30.
double GameSpeed_GetFPS(const GameSpeedClock& clock);
inline double GameSpeed_GetFPS() { return GameSpeed_GetFPS(g_GameSpeed); }
// last time = the clock's reading when the rate is set, else 0; last step = 0.
void GameSpeedClock_Reset(GameSpeedClock& clock);
// Stores the rate, then resets.
void GameSpeedClock_SetRate(GameSpeedClock& clock, double rate);
// One frame: with a rate, time moves by trunc(1,000,000 / rate) µs; without, to the clock's reading.
void GameSpeedClock_Advance(GameSpeedClock& clock);

// The routines of game_get_speed and game_set_speed on g_GameSpeed. Type 0 counts frames per
// second, type 1 microseconds per frame.
double GameSpeed_Get(int32_t type);
// A negative value reports "game_set_speed() - game time can't run backwards" and changes nothing.
void GameSpeed_Set(double value, int32_t type);
