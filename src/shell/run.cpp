// The frame loop: the paced tick, the frame body and the order of the game step's stages.
#include "shell/run.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/job_manager.h"
#include "core/memory_manager.h"
#include "core/mutex.h"
#include "core/object.h"
#include "core/scratch_pool.h"
#include "data/buffer_mutex.h"
#include "gfx/display.h"
#include "gfx/texture_load_manager.h"
#include "input/io.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/rollback_state.h"
#include "shell/game_file.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/instance_physics.h"
#include "world/instance_table.h"
#include "world/object_table.h"
#include "world/room.h"
#include "world/room_switch.h"
#include "world/timeline_pass.h"
#include "world/world_hooks.h"
#include "script/time_source.h"

namespace {

constexpr int64_t kMaxWait = 1000000;

// The run flag and the paused flag.
bool g_running = false;
bool g_paused = false;

// Tick timing.
int64_t g_previousTick = 0;
int64_t g_frameStart = 0;
int64_t g_secondStart = 0;
int32_t g_framesThisSecond = 0;
int32_t g_fps = 0;
int32_t g_target = 60;
bool g_frameLimiting = true;
int32_t g_displayReset = 0;
bool g_wallpaperMode = false;
uint64_t g_wallpaperTicks = 0;
bool g_wallpaperHidden = false;
WallpaperHiddenTest g_wallpaperTest = nullptr;
RunDebugPollFn g_debugPoll = nullptr;

// Frame body.
int64_t g_previousFrameBody = 0;
int64_t g_deltaTime = 0;
int32_t g_cursorFrame = 0;
RunFrameCallback g_frameCallback = nullptr;
RunFrameCallbackContext g_callbackContext{};
bool g_freezeWhenInactive = false;
WindowActiveTest g_windowActive = nullptr;
RunStageTrace g_stageTrace = nullptr;

void Trace(const char* stage)
{
    if (g_stageTrace) g_stageTrace(stage);
}

bool SwitchPending() { return Run_GetRoomSwitchCode() != ROOM_SWITCH_NONE; }

// A room change that could not be made (the room-switch code -400) stops the main loop at once.
void StopOnAbort()
{
    if (Run_GetRoomSwitchCode() == ROOM_SWITCH_ABORT) g_running = false;
}

void RemoveDestroyed(bool forced)
{
    if (CRoom* room = Room_Current()) room->RemoveDestroyedInstances(forced);
}

}  // namespace

// ---- flags and codes -----------------------------------------------------------------------------

bool Run_IsRunning() { return g_running; }
void Run_SetRunning(bool running) { g_running = running; }
bool Run_IsPaused() { return g_paused; }
void Run_SetPaused(bool paused) { g_paused = paused; }
// ---- tick and pacing ---------------------------------------------------------------------------

RunPacing Run_ComputePacing(const RunPacingInput& in)
{
    int64_t wait = 0;
    if (in.rateSet) {
        // Single precision, as the frame period has always been computed; capped before the
        // conversion so that a target of 0 cannot overflow it.
        float w = 1000000.0f / static_cast<float>(in.target) - static_cast<float>(in.elapsed);
        if (!(w > 0)) w = 0;
        wait = w >= static_cast<float>(kMaxWait) ? kMaxWait : static_cast<int64_t>(w);
    }
    int32_t swap = in.swapInterval;
    if (!in.frameLimiting) return RunPacing{0, swap};
    if (in.timingMethod == 1 && !in.vblankAbandoned) {
        swap = in.vsync ? 1 : 0;
        // A refresh rate that is not above 0 matches nothing (the tick then sleeps).
        if (in.rateSet && in.target > 0 && in.refreshRate > 0) {
            const float r = in.refreshRate / static_cast<float>(in.target);
            float n = std::floor(r);
            float f = r - n;
            if (f > 1 - f) {
                n = std::ceil(r);
                f = 1 - f;
            }
            if (f < 0.1f && n < 5) {
                swap = std::max(swap, static_cast<int32_t>(n));
                wait = 0;
            }
        }
    }
    return RunPacing{wait, swap};
}

int32_t Run_GetFPS() { return g_fps; }
int32_t Run_GetTargetFrameRate() { return g_target; }
int64_t Run_GetFrameStart() { return g_frameStart; }
bool Run_GetFrameLimiting() { return g_frameLimiting; }
void Run_SetFrameLimiting(bool on) { g_frameLimiting = on; }
int32_t Run_GetDisplayResetCountdown() { return g_displayReset; }
void Run_SetDisplayResetCountdown(int32_t ticks) { g_displayReset = ticks; }
void Run_SetWallpaperMode(bool on) { g_wallpaperMode = on; }
void Run_SetWallpaperHiddenTest(WallpaperHiddenTest test) { g_wallpaperTest = test; }
void Run_SetDebugPoll(RunDebugPollFn poll) { g_debugPoll = poll; }

void Run_Tick()
{
    ScratchPool_ResetFrame();
    MemoryManager_NextFrame();

    const int64_t now = Timer_GetTime();
    g_previousTick = now;
    g_frameStart = std::min(g_frameStart, now);

    // The rate to pace to.
    int32_t target = 60;
    bool rateSet = true;
    if (GameSpeed_IsVersion2Timing()) {
        GameSpeedClock_Advance(g_GameSpeed);
        if (g_GameSpeed.frameRate > 0) {
            const double fps = GameSpeed_GetFPS(g_GameSpeed);
            target = fps >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(fps);
        } else {
            rateSet = false;
        }
    } else if (CRoom* room = Room_Current()) {
        if (room->speed <= 0) room->speed = 1;
        target = room->speed;
    }
    g_target = target;
    g_DisplayTiming.targetFrameRate = target;

    if (g_frameLimiting) {
        const RunPacing pacing = Run_ComputePacing(RunPacingInput{now - g_frameStart, target, rateSet, true, g_DisplayTiming.timingMethod,
                                                                  g_DisplayTiming.vblankAbandoned, g_DisplayTiming.vsync,
                                                                  g_DisplayTiming.refreshRate, g_DisplayTiming.swapInterval});
        g_DisplayTiming.swapInterval = pacing.swapInterval;
        int64_t wait = JobManager::AdjustWait(pacing.wait);
        if (wait > 0) wait = Run_TrimRecycleLists(wait);
        Timer_Wait(wait, true);
    }

    if (!g_running) return;

    // Frames per second: the count changes when the clock crosses a whole second.
    const int64_t now2 = Timer_GetTime();
    g_frameStart = now2;
    g_secondStart = std::min(g_secondStart, now2);
    if (now2 / 1000000 > g_secondStart / 1000000) {
        g_fps = g_framesThisSecond;
        g_framesThisSecond = 0;
        g_secondStart = now2;
    }
    ++g_framesThisSecond;

    if (g_wallpaperMode) {
        ++g_wallpaperTicks;
        const uint64_t every = g_wallpaperHidden ? 10 : 60;
        if (g_wallpaperTicks % every == 0) g_wallpaperHidden = g_wallpaperTest && g_wallpaperTest();
        if (g_wallpaperHidden) return;
    }

    MutexLock lock(Buffer_GetTableMutex());
    try {
        Audio_Tick();
        if (!g_paused) {
            if (g_displayReset > 1) {
                GR_ApplyWindowSize();
                --g_displayReset;
            } else if (g_displayReset == 1) {
                GR_ResetDisplay();
                g_displayReset = 0;
            }
            g_DisplayTiming.displayResetCountdown = g_displayReset;
            GR_StartFrame();
            Run_Frame();
            IO_DrawVirtualKeys();
            GR_EndFrame(Run_GetRoomSwitchCode() < 0 && GR_GetDrawEventEnabled());
            if (Run_HandleRoomSwitch()) return;
        }
        if (g_debugPoll) g_debugPoll();
    } catch (const QZMVLException& e) {
        lock.Release();
        Exception_ReportUnhandled(e);
    }
}

// ---- frame body ------------------------------------------------------------------------------------

void Run_BeginFrameTiming()
{
    const int64_t now = Timer_GetTime();
    g_deltaTime = now - g_previousFrameBody;
    g_previousFrameBody = now;
    RenderStateManager::RestoreAll();
}

void Run_InputStage()
{
    Trace("input");
    IO_Update();
}

void Run_DrawStage()
{
    if (SwitchPending()) return;
    Trace("draw");
    RemoveDestroyed(false);
    if (GR_GetDrawEventEnabled()) {
        Room_Draw();
        Run_FlushDeferredChanges();
    }
    Trace("scroll");
    if (CRoom* room = Room_Current()) room->ScrollBackgrounds();
    Run_FlushDeferredChanges();
    ++g_cursorFrame;
}

void Run_CollectStage()
{
    if (SwitchPending()) return;
    Trace("collect");
    GC_Collect(-1);
}

void Run_Frame()
{
    if (g_frameCallback) {
        g_frameCallback(&g_callbackContext);
        return;
    }
    Run_BeginFrameTiming();
    if (g_pTextureLoadManager) g_pTextureLoadManager->Update();
    Run_InputStage();
    if (g_freezeWhenInactive && g_windowActive && !g_windowActive()) return;
    Run_Update();
    Run_DrawStage();
    Run_CollectStage();
}

void Run_RollbackUpdate(int32_t) { Run_Update(); }
bool Run_RollbackHandleRoomSwitch() { return Run_HandleRoomSwitch(); }

void Run_Update()
{
    CRoom* room = Room_Current();
    const bool timelines = Run_AnyTimelineRunning();  // as the step starts
    // After an event stage: apply the deferred changes, and stop when a room change was asked for.
    auto flushStop = [] {
        Run_FlushDeferredChanges();
        return SwitchPending();
    };

    Trace("pre_step");
    if (room) Room_PreStepPass(room);
    if (room) room->UpdateLayers();  // layer format only

    Trace("begin_step");
    Event_HandleStep(EV_STEP_BEGIN);
    if (flushStop()) return;
    Trace("network");
    if (flushStop()) return;
    if (timelines) {
        Trace("timelines");
        Run_TimelinePass();
        if (flushStop()) return;
    }
    Trace("time_sources");
    TimeSource_UpdateAll(g_previousTick, g_deltaTime);  // time sources: the tick's clock and the frame-body delta
    if (flushStop()) return;
    Trace("alarms");
    Event_HandleAlarms();
    if (flushStop()) return;
    Trace("keyboard");
    IO_HandleKeyboardEvents();
    if (flushStop()) return;
    Trace("joystick");
    IO_HandleJoystickEvents();
    if (flushStop()) return;
    Trace("mouse");
    IO_HandleMouseEvents();
    if (flushStop()) return;
    Trace("step");
    Event_HandleStep(EV_STEP_NORMAL);
    if (flushStop()) return;
    Trace("motion");
    room = Room_Current();
    if (room && room->physicsWorld) PhysicsWorldUpdate(room);
    else if (room) Room_MotionPass(room);
    if (flushStop()) return;
    Trace("other");
    Event_HandleOther();
    if (flushStop()) return;
    Trace("http");
    if (flushStop()) return;
    room = Room_Current();
    if (!room || !room->physicsWorld) {
        Trace("collision");
        Event_HandleCollisions();
    }
    if (flushStop()) return;
    Trace("end_step");
    Event_HandleStep(EV_STEP_END);
    if (flushStop()) return;
    Trace("particles");
}

int64_t Run_GetDeltaTime() { return g_deltaTime; }
int32_t Run_GetCursorFrame() { return g_cursorFrame; }
void Run_SetCursorFrame(int32_t frame) { g_cursorFrame = frame; }
void Run_SetFreezeWhenInactive(bool on) { g_freezeWhenInactive = on; }
void Run_SetWindowActiveTest(WindowActiveTest test) { g_windowActive = test; }

void Run_SetFrameCallback(RunFrameCallback callback) { g_frameCallback = callback; }
RunFrameCallbackContext* Run_GetFrameCallbackArg() { return &g_callbackContext; }
void Run_SetRollbackStarted(bool started) { g_callbackContext.rollbackStarted = started ? 1 : 0; }
bool Run_IsRollbackStarted() { return g_callbackContext.rollbackStarted != 0; }
void Run_SetStageTrace(RunStageTrace trace) { g_stageTrace = trace; }

// ---- game and rooms ------------------------------------------------------------------------------

void Run_PrepareGameState()
{
    // The header's timing model and game speed, when a game data file was read.
    const GameFileHeader& header = GameFile_Header();
    if (header.present) GameSpeed_SetVersion2Timing(header.version2);
    if (GameSpeed_IsVersion2Timing()) GameSpeedClock_SetRate(g_GameSpeed, header.present ? header.gameSpeed : g_GameSpeed.frameRate);
    g_cursorFrame = 0;
}

void Run_Start()
{
    if (!g_running) {
        g_running = true;
        Run_InitGame();
    }
    g_paused = false;
    const int64_t now = Timer_GetTime();
    g_frameStart = now;
    g_secondStart = now;
    g_fps = 0;
    g_framesThisSecond = 0;
    // The pending window messages, through the pump the precise sleep uses.
    const MessagePump pump = Timer_SetMessagePump(nullptr);
    Timer_SetMessagePump(pump);
    if (pump) pump();
    ReleaseConsole->Output("**********************************.\n");
    ReleaseConsole->Output("Entering main loop.\n");
    ReleaseConsole->Output("**********************************.\n");
    g_previousFrameBody = Timer_GetTime();
}

bool Run_InitGame()
{
    ReleaseConsole->Output("Done g_EffectsManager.Init()\n");
    RenderStateManager::PopStates();
    RenderStateManager::PushStates();
    ReleaseConsole->Output("Done RenderStateManager\n");
    ObjectLists_Build();
    ReleaseConsole->Output("Done ObjectLists\n");
    ReleaseConsole->Output("Done Extension_Initialize\n");
    const bool started = Run_StartFirstRoom();
    StopOnAbort();
    if (!started) {
        g_running = false;
        return false;
    }
    MemoryManager_DumpStats(nullptr, nullptr, false);
    return true;
}

bool Run_HandleRoomSwitch()
{
    const int32_t code = Run_GetRoomSwitchCode();
    switch (code) {
        case ROOM_SWITCH_NONE: return false;
        case ROOM_SWITCH_END_GAME: g_running = false; return true;
        case ROOM_SWITCH_ABORT:
            g_running = false;
            if (Run_GetExitCode() == 0) Run_SetExitCode(1);
            return true;
        case ROOM_SWITCH_RESTART:
            Run_EndGame();
            Gamepad_RepostDiscovered();
            Run_InitGame();
            return !g_running;
        default: {
            const bool switched = Run_SwitchToPendingRoom();
            StopOnAbort();
            return !switched;
        }
    }
}

void Run_ResetWorldUnpaced()
{
    World_InstallHooks();
    Run_Reset();
    Event_ClearHandlers();
    Room_Init();
    Object_Init();
    Instance_FreeAll();
    Display_Reset();
    Audio_ResetCounters();
    IO_ClearKeys();
    GameSpeed_SetVersion2Timing(false);
    Run_SetFrameLimiting(false);
}

void Run_Reset()
{
    Run_ResetRooms();
    g_running = g_paused = false;
    g_previousTick = g_frameStart = g_secondStart = 0;
    g_framesThisSecond = g_fps = 0;
    g_target = 60;
    g_frameLimiting = true;
    g_displayReset = 0;
    g_wallpaperMode = g_wallpaperHidden = false;
    g_wallpaperTicks = 0;
    g_wallpaperTest = nullptr;
    g_debugPoll = nullptr;
    g_previousFrameBody = g_deltaTime = 0;
    Run_SetSimulationFrame(-1);
    Run_SetConfirmedFrame(-1);
    g_cursorFrame = 0;
    g_frameCallback = nullptr;
    g_callbackContext = RunFrameCallbackContext{};
    g_freezeWhenInactive = false;
    g_windowActive = nullptr;
    g_stageTrace = nullptr;
}
