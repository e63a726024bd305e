// The frame loop: the paced tick, the frame body and the order of the game step's stages.
#include "shell/run.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio.h"
#include "audio/audio_state.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/debug_log.h"
#include "core/gc.h"
#include "core/job_manager.h"
#include "core/memory_manager.h"
#include "core/mutex.h"
#include "core/object.h"
#include "core/scratch_pool.h"
#include "data/async_events.h"
#include "data/buffer_mutex.h"
#include "data/file_paths.h"
#include "fx/particle.h"
#include "gfx/debug_overlay.h"
#include "gfx/display.h"
#include "gfx/text.h"
#include "gfx/texture_load_manager.h"
#include "input/gamepad.h"
#include "input/io.h"
#include "net/socket_table.h"
#include "platform/system/system.h"
#include "platform/window/window.h"
#include "script/code_link.h"
#include "script/error.h"
#include "script/profiler.h"
#include "script/rollback_state.h"
#include "script/time_source.h"
#include "shell/command_line.h"
#include "shell/debug_link.h"
#include "shell/extension.h"
#include "shell/game_file.h"
#include "shell/game_save.h"
#include "shell/platform_builtins.h"
#include "shell/shell_state.h"
#include "shell/wallpaper_link.h"
#include "world/views/effects.h"
#include "world/events/events.h"
#include "world/events/input_events.h"
#include "world/instances/instance.h"
#include "world/physics/instance_physics.h"
#include "world/views/window_builtins.h"
#include "world/rooms/room.h"
#include "world/rooms/room_draw.h"
#include "world/rooms/room_switch.h"
#include "world/sequences/sequence_player.h"
#include "world/events/timeline_pass.h"
#include "world/views/virtual_key_draw.h"
#include "world/world_hooks.h"
#include "world/rooms/world_reset.h"

namespace {

// Runs the game one tick at a time: a tick waits until the next frame is due, counts frames, runs
// a frame body under the buffer table lock, presents it and then acts on a requested room change.
// The frame body reads input, runs the ordered stages of the game step, draws and collects
// garbage, unless an installed frame callback takes its place. The loop's state is shared in
// g_Shell.run. A room change asked for during a stage is at first only a code: the later stages
// see it and stop, and Run_HandleRoomSwitch acts on it once the frame is over.
constexpr int64_t kMaxWait = 1000000;

// A display reset the window built-ins asked for becomes the tick's countdown, unless the tick's
// is further off or due in the next frame.
void TakeWindowResetRequest(RunState& state)
{
    WindowResizeRequest& request = Window_Resize();
    if (request.countdown <= 0) return;
    // With no countdown running, a request of 10 gives 10. With 4 ticks left it moves the reset
    // back to 10. With 1 left the reset is due now and stays due.
    if (state.displayReset < request.countdown && state.displayReset != 1) state.displayReset = request.countdown;
    // Cleared whether or not the request won, so it is taken once and cannot restart the countdown
    // on the next tick.
    request.countdown = 0;
}

void Trace(const char* stage)
{
    if (g_Shell.run.stageTrace) g_Shell.run.stageTrace(stage);
}

bool SwitchPending() { return Run_GetRoomSwitchCode() != ROOM_SWITCH_NONE; }

// A room change that could not be made (the room-switch code -400) stops the main loop at once.
void StopOnAbort()
{
    if (Run_GetRoomSwitchCode() == ROOM_SWITCH_ABORT) g_Shell.run.running = false;
}

// A stage under a profiler marker (pushed only while profiling is active).
template <class Fn>
void Profiled(ProfilerMarker marker, Fn&& stage)
{
    // The scope ends when the stage returns or throws, so a script exception cannot leave the
    // marker open.
    ProfilerScope scope(marker);
    stage();
}

// The profiler, with the -profiledump file (a bare name goes to the save area) and interval.
void StartProfiler()
{
    const RunnerSettings& settings = g_Shell.commandLine.settings;
    std::string file;
    if (settings.profileDump && !settings.profileDumpFile.empty()) {
        file = settings.profileDumpFile;
        // "out.txt" is placed in the save area, while "logs/out.txt" is used as given. Without the
        // dump setting the name stays empty.
        if (file.find('/') == std::string::npos) file = LoadSave_GetSavePath(file.c_str());
    }
    Profiler::SetReportTitle(settings.gameFile ? *settings.gameFile : std::string(), "Win32");  // the name of os_type 0
    Profiler::Start(file.c_str(), settings.profileDumpFrames, Debug_ExtendedProtocol());
}

void RemoveDestroyed(bool forced)
{
    if (CRoom* room = Room_Current()) room->RemoveDestroyedInstances(forced);
}

}  // namespace

// ---- flags and codes -----------------------------------------------------------------------------

bool Run_IsRunning() { return g_Shell.run.running; }
void Run_SetRunning(bool running) { g_Shell.run.running = running; }
bool Run_IsPaused() { return g_Shell.run.paused; }
void Run_SetPaused(bool paused) { g_Shell.run.paused = paused; }
// ---- tick and pacing ---------------------------------------------------------------------------

RunPacing Run_ComputePacing(const RunPacingInput& in)
{
    // Stays 0 when no rate is set, which lets the frame run without a sleep.
    int64_t wait = 0;
    if (in.rateSet) {
        // Single precision, as the frame period has always been computed; capped before the
        // conversion so that a target of 0 cannot overflow it.
        float w = 1000000.0f / static_cast<float>(in.target) - static_cast<float>(in.elapsed);
        // A late frame does not wait: at a target of 60 the period is about 16667 µs, so 20000 µs
        // elapsed gives a negative rest, which becomes 0.
        if (!(w > 0)) w = 0;
        // At a target of 60 with 10000 µs elapsed the wait is 6666 µs. No single wait is longer
        // than one second, which also keeps the conversion to an integer in range.
        wait = w >= static_cast<float>(kMaxWait) ? kMaxWait : static_cast<int64_t>(w);
    }
    int32_t swap = in.swapInterval;
    // Unpaced: the computed wait is dropped and the swap interval stays as it came in.
    if (!in.frameLimiting) return RunPacing{0, swap};
    if (in.timingMethod == 1 && !in.vblankAbandoned) {
        // Here the incoming swap interval is replaced, so one raised on an earlier tick does not
        // linger after the target or the refresh rate has changed.
        swap = in.vsync ? 1 : 0;
        // A refresh rate that is not above 0 matches nothing (the tick then sleeps).
        if (in.rateSet && in.target > 0 && in.refreshRate > 0) {
            // Refreshes per game frame. 120 Hz at a target of 60 gives 2.0, and 144 Hz gives 2.4.
            const float r = in.refreshRate / static_cast<float>(in.target);
            float n = std::floor(r);
            float f = r - n;
            // Turns f into the distance to the nearest whole number. 59.94 Hz at 60 gives r =
            // 0.999: n goes from 0 to 1 and f from 0.999 to 0.001.
            if (f > 1 - f) {
                n = std::ceil(r);
                f = 1 - f;
            }
            // Only a near-whole ratio below 5 can be paced by the display: 2.0 and 4.0 pass. 2.4
            // is too far from a whole number and 5.0 too large, so both keep the sleep.
            if (f < 0.1f && n < 5) {
                swap = std::max(swap, static_cast<int32_t>(n));
                // The present now holds the frame for the chosen number of refreshes, and sleeping
                // as well would wait twice.
                wait = 0;
            }
        }
    }
    return RunPacing{wait, swap};
}

int32_t Run_GetFPS() { return g_Shell.run.fps; }
int32_t Run_GetTargetFrameRate() { return g_Shell.run.target; }
int64_t Run_GetFrameStart() { return g_Shell.run.frameStart; }
bool Run_GetFrameLimiting() { return g_Shell.run.frameLimiting; }
void Run_SetFrameLimiting(bool on) { g_Shell.run.frameLimiting = on; }
int32_t Run_GetDisplayResetCountdown() { return g_Shell.run.displayReset; }
void Run_SetDisplayResetCountdown(int32_t ticks) { g_Shell.run.displayReset = ticks; }
void Run_SetWallpaperMode(bool on)
{
    // The mode is kept in two places, here and in the window built-ins. Change it through this
    // function so that they agree.
    g_Shell.run.wallpaperMode = on;
    WindowBuiltins_SetWallpaperMode(on);
}
bool Run_IsWallpaperMode() { return g_Shell.run.wallpaperMode; }
void Run_SetWallpaperHiddenTest(WallpaperHiddenTest test) { g_Shell.run.wallpaperTest = test; }
void Run_SetDebugPoll(RunDebugPollFn poll) { g_Shell.run.debugPoll = poll; }

void Run_Tick()
{
    RunState& state = g_Shell.run;
    ScratchPool_ResetFrame();
    Profiler::BeginFrame();
    MemoryManager_NextFrame();

    const int64_t now = Timer_GetTime();
    state.previousTick = now;
    // If the clock reads earlier than the last frame start, the start is pulled back to it, so the
    // time since the frame start is not negative.
    state.frameStart = std::min(state.frameStart, now);

    // The rate to pace to.
    int32_t target = 60;
    bool rateSet = true;
    if (GameSpeed_IsVersion2Timing()) {
        GameSpeedClock_Advance(g_GameSpeed);
        if (g_GameSpeed.frameRate > 0) {
            const double fps = GameSpeed_GetFPS(g_GameSpeed);
            // Capped before the conversion, because casting a double beyond the int range is
            // undefined.
            target = fps >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(fps);
        } else {
            // A version-2 game speed of 0 means as fast as possible. The target still reads 60,
            // but the pacing ignores it.
            rateSet = false;
        }
    } else if (CRoom* room = Room_Current()) {
        // Written back to the room, so the room's own speed becomes 1 as well. Without a room the
        // target stays 60.
        if (room->speed <= 0) room->speed = 1;
        target = room->speed;
    }
    state.target = target;
    g_DisplayTiming.targetFrameRate = target;

    if (state.frameLimiting) {
        // The profiler's own time is no part of the frame's.
        const int64_t elapsed = now - state.frameStart - (Profiler_Active() ? Profiler::LastFrameOverhead() : 0);
        const RunPacing pacing =
            Run_ComputePacing(RunPacingInput{elapsed, target, rateSet, true, g_DisplayTiming.timingMethod, g_DisplayTiming.vblankAbandoned,
                                             g_DisplayTiming.vsync, g_DisplayTiming.refreshRate, g_DisplayTiming.swapInterval});
        // Kept as the current value, which the next tick passes in again.
        g_DisplayTiming.swapInterval = pacing.swapInterval;
        Timing_BeginMarker(kTimingWaitColour, "TimingWait");
        {
            ProfilerScope sync(PROFILE_ROOM_SPEED_SYNC);
            int64_t wait = JobManager::AdjustWait(pacing.wait);
            // Spare time goes to trimming the recycle lists first, and only what that call returns
            // is slept.
            if (wait > 0) wait = Run_TrimRecycleLists(wait);
            Timer_Wait(wait, true);
        }
        Timing_EndMarker();
    }

    // The run flag may have been cleared since the entry loop tested it, for instance while
    // waiting. The profiler frame opened above is closed before leaving.
    if (!state.running) {
        Profiler::EndFrame();
        return;
    }

    // Frames per second: the count changes when the clock crosses a whole second.
    const int64_t now2 = Timer_GetTime();
    // Taken after the wait, so the next tick's elapsed time covers this frame's work and not the
    // sleep before it.
    state.frameStart = now2;
    state.secondStart = std::min(state.secondStart, now2);
    // Compares whole seconds of the clock, not a span of one second: from 1990000 to 2005000 µs
    // the second goes from 1 to 2, so the count is published although only 15 ms have passed.
    if (now2 / 1000000 > state.secondStart / 1000000) {
        state.fps = state.framesThisSecond;
        state.framesThisSecond = 0;
        state.secondStart = now2;
    }
    ++state.framesThisSecond;

    if (state.wallpaperMode) {
        ++state.wallpaperTicks;
        // A visible wallpaper is tested every 60 ticks and a hidden one every 10, so its return is
        // noticed sooner. A hidden one runs no frame, though its ticks are still paced and
        // counted.
        const uint64_t every = state.wallpaperHidden ? 10 : 60;
        if (state.wallpaperTicks % every == 0) state.wallpaperHidden = state.wallpaperTest && state.wallpaperTest();
        if (state.wallpaperHidden) return;
    }

    // Held for the whole frame, so another thread that needs the buffer table waits until the tick
    // is over. Both handlers below release it before they report.
    MutexLock lock(Buffer_GetTableMutex());
    try {
        Error_ReportThreadFailure();
        Audio_Tick();
        // An address opener that has ended with a failure is named on the console.
        System_ReapUrlOpeners();
        // A paused game still ticks its audio and reaches the debugger poll below, so the debugger
        // link can resume it.
        if (!state.paused) {
            TakeWindowResetRequest(state);
            // A countdown of 10 applies the window size on nine ticks, from 10 down to 2, and
            // resets the display on the tenth. A countdown of 1 resets it at once.
            if (state.displayReset > 1) {
                GR_ApplyWindowSize();
                --state.displayReset;
            } else if (state.displayReset == 1) {
                GR_ResetDisplay();
                state.displayReset = 0;
            }
            g_DisplayTiming.displayResetCountdown = state.displayReset;
            GR_StartFrame();
            if (Profiler_Active()) Profiler::BeginStep();
            Run_Frame();
            if (Profiler_Active()) Profiler::EndStep();
            // After the frame body, so the virtual keys lie on top of what the game drew.
            VirtualKey_Draw();
            // A pending room index is 0 or above, so a frame that ends in a change to another room
            // passes false here.
            GR_EndFrame(Run_GetRoomSwitchCode() < 0 && GR_GetDrawEventEnabled());
            // The room changes only after the frame body has returned, so its stages do not lose
            // the room they are working on.
            if (Run_HandleRoomSwitch()) return;
        }
        Profiler::EndFrame();
        if (state.debugPoll) state.debugPoll();
    } catch (const QZMVLException& e) {
        lock.Release();
        Exception_ReportUnhandled(e);
    } catch (const std::exception&) {
        lock.Release();
        Error_EndOnNativeException();
    }
}

// ---- frame body ------------------------------------------------------------------------------------

void Run_BeginFrameTiming()
{
    RunState& state = g_Shell.run;
    const int64_t now = Timer_GetTime();
    // Must come before previousFrameBody is overwritten. The first frame measures from the clock
    // reading that ends Run_Start.
    state.deltaTime = now - state.previousFrameBody;
    state.previousFrameBody = now;
    Timing_BeginMarker(kTimingCollectorColour, "Garbage Collector");
    Timing_EndMarker();
    RenderStateManager::RestoreAll();
}

void Run_InputStage()
{
    Trace("input");
    TimingScope marker(kTimingInputColour, "IO&Qozo");
    IO_Update();
    Pause_UpdateFrame();
}

void Run_DrawStage()
{
    // With a room change pending, the room about to be left is not drawn again.
    if (SwitchPending()) return;
    Trace("draw");
    {
        TimingScope marker(kTimingDrawColour, "Draw");
        RemoveDestroyed(false);
        if (GR_GetDrawEventEnabled()) {
            Room_SetCursorFrame(g_Shell.run.cursorFrame);
            Room_Draw();
            // Draw events can leave deferred changes too, so they are applied before the
            // backgrounds scroll.
            Run_FlushDeferredChanges();
        }
    }
    Trace("scroll");
    TimingScope marker(kTimingScrollColour, "Scroll");
    // Scrolling, video and the cursor frame go on while the draw event is switched off; only the
    // drawing itself is left out.
    if (CRoom* room = Room_Current()) room->ScrollBackgrounds();
    Run_FlushDeferredChanges();
    Video_Update();
    ++g_Shell.run.cursorFrame;
}

void Run_CollectStage()
{
    if (SwitchPending()) return;
    Trace("collect");
    TimingScope marker(kTimingCollectorColour, "Garbage Collector");
    GC_Collect(-1);
}

void Run_Frame()
{
    RunState& state = g_Shell.run;
    // The callback replaces everything below, frame timing included, so it has to call the stages
    // it needs itself.
    if (state.frameCallback) {
        state.frameCallback(&state.callbackContext);
        return;
    }
    Run_BeginFrameTiming();
    GameLoad_ApplyPending();  // before the input stage, never inside an event
    if (g_pTextureLoadManager) g_pTextureLoadManager->Update();
    Run_InputStage();
    // A frozen game still reads input and updates its frame timing, so the delta time after it
    // wakes covers one frame and not the whole time it was inactive.
    if (state.freezeWhenInactive && state.windowActive && !state.windowActive()) return;
    {
        TimingScope marker(kTimingUpdateColour, "Update");
        Run_Update();
    }
    Run_DrawStage();
    Run_CollectStage();
}

void Run_RollbackUpdate(int32_t) { Run_Update(); }
bool Run_RollbackHandleRoomSwitch() { return Run_HandleRoomSwitch(); }

// Runs the stages in a fixed order that game code can observe. Returning early drops the rest of
// the step. Nothing is returned to tell the caller, so the draw and collect stages test the
// room-switch code for themselves.
void Run_Update()
{
    CRoom* room = Room_Current();
    // After an event stage: apply the deferred changes, and stop when a room change was asked for.
    auto flushStop = [] {
        Run_FlushDeferredChanges();
        return SwitchPending();
    };

    Trace("pre_step");
    // Whether a timeline runs as the step starts; the pre-step pass reads it on its way.
    const bool timelines = room ? Room_PreStepPass(room) : Run_AnyTimelineRunning();
    if (room) room->UpdateLayers();  // layer format only

    Trace("begin_step");
    Sequence_BeginStepStage();
    Profiled(PROFILE_HANDLE_STEP, [] { Event_HandleStep(EV_STEP_BEGIN); });
    if (flushStop()) return;
    Trace("network");
    Network_ProcessAsync();
    if (flushStop()) return;
    // Decided before the begin-step events ran: if no timeline was running then, one started by
    // those events waits for the next step.
    if (timelines) {
        Trace("timelines");
        Run_TimelinePass();
        if (flushStop()) return;
    }
    Trace("time_sources");
    TimeSource_UpdateAll(g_Shell.run.previousTick, g_Shell.run.deltaTime);  // time sources: the tick's clock and the frame-body delta
    if (flushStop()) return;
    Trace("alarms");
    Profiled(PROFILE_HANDLE_ALARM, Event_HandleAlarms);
    if (flushStop()) return;
    Trace("keyboard");
    IO_DispatchKeyboardEvents();
    if (flushStop()) return;
    Trace("joystick");
    Joystick_PollEvents();
    if (flushStop()) return;
    Trace("mouse");
    Profiled(PROFILE_HANDLE_MOUSE, IO_DispatchMouseEvents);
    if (flushStop()) return;
    Effects_Step(nullptr);
    Trace("step");
    Sequence_StepStage();
    Event_HandleStep(EV_STEP_NORMAL);
    // No stop test stands between the step events and this stage, so the sprite messages are still
    // handled when a step event has asked for a room change.
    Sequence_SpriteMessageStage();
    if (flushStop()) return;
    Trace("motion");
    // Read again, because the pointer taken at the top is older than the events that have run
    // since.
    room = Room_Current();
    Profiled(PROFILE_HANDLE_INSTANCE_MOVEMENT, [room] {
        // A room with a physics world is moved by that world instead of the motion pass, and it
        // also skips the collision stage further down.
        if (room && room->physicsWorld) PhysicsWorldUpdate(room);
        else if (room) Room_MotionPass(room);
    });
    if (flushStop()) return;
    Trace("other");
    Profiled(PROFILE_HANDLE_OTHER, Event_HandleOther);
    if (flushStop()) return;
    Trace("http");
    Http_DispatchResults();
    if (flushStop()) return;
    room = Room_Current();
    if (!room || !room->physicsWorld) {
        Trace("collision");
        Profiled(PROFILE_HANDLE_COLLISION, Event_HandleCollisions);
    }
    if (flushStop()) return;
    Trace("end_step");
    Sequence_EndStepStage();
    Event_HandleStep(EV_STEP_END);
    if (flushStop()) return;
    Trace("particles");
    ParticleSystem_UpdateAll();
    // No stop test is needed for the last flush, as the draw stage makes its own.
    Run_FlushDeferredChanges();
    if (g_Shell.run.wallpaperMode) {
        if (NetworkManager* link = NetworkManager_Get()) {
            Trace("wallpaper");
            link->Process();
        }
    }
}

int64_t Run_GetDeltaTime() { return g_Shell.run.deltaTime; }
int32_t Run_GetCursorFrame() { return g_Shell.run.cursorFrame; }
void Run_SetCursorFrame(int32_t frame) { g_Shell.run.cursorFrame = frame; }
void Run_SetFreezeWhenInactive(bool on) { g_Shell.run.freezeWhenInactive = on; }
void Run_SetWindowActiveTest(WindowActiveTest test) { g_Shell.run.windowActive = test; }

void Run_SetFrameCallback(RunFrameCallback callback) { g_Shell.run.frameCallback = callback; }
RunFrameCallbackContext* Run_GetFrameCallbackArg() { return &g_Shell.run.callbackContext; }
void Run_SetRollbackStarted(bool started) { g_Shell.run.callbackContext.rollbackStarted = started ? 1 : 0; }
bool Run_IsRollbackStarted() { return g_Shell.run.callbackContext.rollbackStarted != 0; }
void Run_SetStageTrace(RunStageTrace trace) { g_Shell.run.stageTrace = trace; }

// ---- game and rooms ------------------------------------------------------------------------------

void Run_PrepareGameState()
{
    // The header's timing model and game speed, when a game data file was read.
    const GameFileHeader& header = GameFile_Header();
    if (header.present) GameSpeed_SetVersion2Timing(header.version2);
    // Without a game data file the clock is set again to the rate it already has.
    if (GameSpeed_IsVersion2Timing()) GameSpeedClock_SetRate(g_GameSpeed, header.present ? header.gameSpeed : g_GameSpeed.frameRate);
    g_Shell.run.cursorFrame = 0;
}

void Run_Start()
{
    RunState& state = g_Shell.run;
    if (!state.running) {
        // Set before Run_InitGame, which clears the flag when the start fails. Setting it
        // afterwards would hide the failure.
        state.running = true;
        Run_InitGame();
    }
    state.paused = false;
    // Read after the game has started, so loading the first room does not count as frame time.
    const int64_t now = Timer_GetTime();
    state.frameStart = now;
    state.secondStart = now;
    state.fps = 0;
    state.framesThisSecond = 0;
    // The pending window messages, through the pump the precise sleep uses.
    const MessagePump pump = Timer_SetMessagePump(nullptr);
    // Setting a pump returns the one before it, so this pair of calls reads the current pump and
    // puts it back.
    Timer_SetMessagePump(pump);
    if (pump) pump();
    if (!GameFile_Header().debuggerOff) StartProfiler();
    if (g_Shell.commandLine.settings.headless) {
        // -headless ends here: the game is started, and no frame runs.
        ReleaseConsole->Output("Headless: the game is started; no frame runs.\n");
    } else {
        ReleaseConsole->Output("**********************************.\n");
        ReleaseConsole->Output("Entering main loop.\n");
        ReleaseConsole->Output("**********************************.\n");
    }
    // Read last, so the first delta time leaves out the message pump and the profiler start.
    state.previousFrameBody = Timer_GetTime();
}

bool Run_InitGame()
{
    Effects_Init();
    ReleaseConsole->Output("Done g_EffectsManager.Init()\n");
    // The states saved by an earlier game start (a restart) come back, then the states the game
    // starts from are saved as the stack's bottom level. The first start has nothing saved to pop.
    if (RenderStateManager::StackDepth() > 0) RenderStateManager::PopStates();
    RenderStateManager::PushStates();
    ReleaseConsole->Output("Done RenderStateManager\n");
    ObjectLists_Build();
    ReleaseConsole->Output("Done ObjectLists\n");
    // Extensions start before the first room, whose events may already call them.
    if (!Extension_Initialize()) {
        g_Shell.run.running = false;
        return false;
    }
    ReleaseConsole->Output("Done Extension_Initialize\n");
    const bool started = Run_StartFirstRoom();
    // Tested apart from the result, so an abort code stops the loop even if the room start reports
    // success.
    StopOnAbort();
    if (!started) {
        g_Shell.run.running = false;
        return false;
    }
    MemoryManager_DumpStats(nullptr, nullptr, false);
    return true;
}

bool Run_HandleRoomSwitch()
{
    RunState& state = g_Shell.run;
    const int32_t code = Run_GetRoomSwitchCode();
    if (code != ROOM_SWITCH_NONE) Debug_OnRoomChange();
    switch (code) {
        case ROOM_SWITCH_NONE: return false;
        case ROOM_SWITCH_END_GAME: state.running = false; return true;
        case ROOM_SWITCH_ABORT:
            state.running = false;
            // An exit code the game has set itself, such as 3, is kept. Only 0 becomes 1, so that
            // an abort is not taken for success.
            if (Run_GetExitCode() == 0) Run_SetExitCode(1);
            return true;
        case ROOM_SWITCH_RESTART:
            // The extensions are finalized before the game ends, and Run_InitGame below
            // initializes them again.
            Extension_Finalize();
            Run_EndGame();
            GR_Text_Reset(g_Shell.options.options.defaultDrawColour);
            Gamepad_PostDiscoveredAll();
            Run_InitGame();
            // Reads the flag rather than the result of Run_InitGame, which clears it on failure,
            // so an abort during the new start counts too.
            return !state.running;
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
    World_ResetState();
    Display_Reset();
    Audio_ResetState();
    IO_ResetState();
    GameSpeed_SetVersion2Timing(false);
    // Has to follow Run_Reset, which replaces the whole run state and would discard the setting.
    Run_SetFrameLimiting(false);
}

void Run_Reset()
{
    Run_ResetRooms();
    // Drops the installed callbacks and tests with the rest: frame callback, stage trace, debugger
    // poll, window and wallpaper tests. A caller that needs them must install them again.
    g_Shell.run = RunState{};
    Run_SetSimulationFrame(-1);
    Run_SetConfirmedFrame(-1);
}
