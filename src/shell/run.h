#pragma once
// The frame loop: the paced main-loop tick, the frame body with the game step (Update) and its
// deferred changes, and the life of the game and its rooms (start, room switch, restart, end).
//
// The program entry calls Run_Start once after start-up, then Run_Tick for as long as
// Run_IsRunning() answers true (pumping window messages between ticks), then Run_EndGame.
// Everything here runs on the main thread.
#include <cstdint>

#include "world/rooms/room_switch.h"  // the room-switch code the tick acts on

// The run flag (set by the first Run_Start, cleared by codes -100 and -400) and the paused flag
// (held by the debugger link; cleared by Run_Start).
bool Run_IsRunning();
void Run_SetRunning(bool running);
bool Run_IsPaused();
void Run_SetPaused(bool paused);

// ---- tick and pacing ---------------------------------------------------------------------------
// One main-loop iteration: pacing, frame counting, the frame under the buffer lock, the present,
// the room switch and the debugger poll. A script exception escaping it goes to the
// unhandled-exception report.
void Run_Tick();

// The pacing decision of one tick, without side effects (the tick applies it).
struct RunPacingInput {
    int64_t elapsed;  // µs since the last frame start
    int32_t target;   // target frame rate
    bool rateSet;     // false: unpaced (version-2 game speed of 0)
    bool frameLimiting;
    int32_t timingMethod;  // 1 vertical-blank counting, 0 sleep
    bool vblankAbandoned;
    bool vsync;
    float refreshRate;
    int32_t swapInterval;  // the current value, kept when nothing changes it
};
struct RunPacing {
    int64_t wait;  // µs to sleep (0 when the present paces the frame)
    int32_t swapInterval;
};
RunPacing Run_ComputePacing(const RunPacingInput& in);

// Frame-timing state.
int32_t Run_GetFPS();              // frames counted in the last whole second (`fps`)
int32_t Run_GetTargetFrameRate();  // the rate the last tick paced to
int64_t Run_GetFrameStart();
bool Run_GetFrameLimiting();
void Run_SetFrameLimiting(bool on);  // the debugger link clears it; tests run unpaced
int32_t Run_GetDisplayResetCountdown();
void Run_SetDisplayResetCountdown(int32_t ticks);  // 10 after window changes, 1 from display_reset
// Live-wallpaper mode (-wallpaper) and its visibility test (true: the window is hidden). Without
// a test the window counts as visible.
void Run_SetWallpaperMode(bool on);
bool Run_IsWallpaperMode();
using WallpaperHiddenTest = bool (*)();
void Run_SetWallpaperHiddenTest(WallpaperHiddenTest test);

// The debugger service called once per tick (null: none).
using RunDebugPollFn = void (*)();
void Run_SetDebugPoll(RunDebugPollFn poll);

// ---- frame body and Update -----------------------------------------------------------------------
void Run_Frame();
void Run_Update();
// Time between the starts of the last two frame bodies (`delta_time`), µs.
int64_t Run_GetDeltaTime();
// Counts frames for the cursor sprite; reset by game-state preparation.
int32_t Run_GetCursorFrame();
void Run_SetCursorFrame(int32_t frame);

// The game option that freezes the game while its window is not the active window, and the test
// of the active window (null: always active).
void Run_SetFreezeWhenInactive(bool on);
using WindowActiveTest = bool (*)();
void Run_SetWindowActiveTest(WindowActiveTest test);

// Frame callback of a rollback game: replaces the frame body and drives the stages below.
struct RunFrameCallbackContext {
    uint8_t reserved;
    uint8_t rollbackStarted;
};
using RunFrameCallback = void (*)(RunFrameCallbackContext* context);
void Run_SetFrameCallback(RunFrameCallback callback);
RunFrameCallbackContext* Run_GetFrameCallbackArg();
void Run_SetRollbackStarted(bool started);
bool Run_IsRollbackStarted();
void Run_BeginFrameTiming();
void Run_InputStage();
void Run_RollbackUpdate(int32_t ignored);
void Run_DrawStage();
void Run_CollectStage();
bool Run_RollbackHandleRoomSwitch();

// ---- game and rooms ------------------------------------------------------------------------------
void Run_PrepareGameState();
// Starts the game once (the first room included) and readies the clocks for the main loop.
void Run_Start();
// The game-start sequence (also run by a restart). False when the game ended before its first
// room or the extensions failed to start.
bool Run_InitGame();
// Acts on the room-switch code; true means the main loop must stop.
bool Run_HandleRoomSwitch();
// Names each stage of the frame body and of Update as it begins ("input", "begin_step",
// "alarms", ... "end_step", "draw", "collect"); null for none. Diagnostics and tests.
using RunStageTrace = void (*)(const char* stage);
void Run_SetStageTrace(RunStageTrace trace);

// Back to the load state (tests and a second game run): room table cleared, flags and timing reset.
void Run_Reset();
// An empty world for an in-process driver (tests, benchmarks): the world's hooks installed as at
// start-up, Run_Reset, the world back to its start values (World_ResetState: no handlers, rooms,
// objects or instances), display, audio counters and keys cleared, legacy timing, frames not paced.
void Run_ResetWorldUnpaced();
