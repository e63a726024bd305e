#include "shell/run.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio.h"
#include "core/gc.h"
#include "core/job_manager.h"
#include "core/memory_manager.h"
#include "core/mutex.h"
#include "core/object.h"
#include "core/scratch_pool.h"
#include "data/buffer_mutex.h"
#include "fx/physics_world.h"
#include "gfx/display.h"
#include "gfx/texture_load_manager.h"
#include "input/io.h"
#include "script/code_link.h"
#include "core/console.h"
#include "script/error.h"
#include "core/clock.h"
#include "shell/game_file.h"
#include "world/camera_manager.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/instance_table.h"
#include "world/object_table.h"
#include "world/path_instance.h"
#include "world/room.h"
#include "world/spatial_tree_collision.h"
#include "world/timeline_pass.h"
#include "world/view.h"

namespace {

constexpr int64_t kMaxWait = 1000000;
constexpr int kRecycleTimeCheckEvery = 8;

// Game and room state.
int32_t g_roomSwitch = ROOM_SWITCH_NONE;
bool g_running = false;
bool g_paused = false;
int32_t g_exitCode = 0;
// A room or game change asked for by a Room End or Game End event; it becomes the pending code
// once the next room has started.
int32_t g_requestedDuringEnd = ROOM_SWITCH_NONE;
std::vector<CRoom*> g_rooms;
struct Carried {
    CInstance* instance;
    std::optional<std::string> layerName;
};
std::vector<Carried> g_carry;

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
int64_t g_simulationFrame = -1;
int64_t g_confirmedFrame = -1;
RunFrameCallback g_frameCallback = nullptr;
RunFrameCallbackContext g_callbackContext{};
bool g_freezeWhenInactive = false;
WindowActiveTest g_windowActive = nullptr;
std::vector<int32_t> g_particleDepth;
RunStageTrace g_stageTrace = nullptr;

void Trace(const char* stage)
{
    if (g_stageTrace) g_stageTrace(stage);
}

bool SwitchPending() { return g_roomSwitch != ROOM_SWITCH_NONE; }

void RemoveDestroyed(bool forced)
{
    if (CRoom* room = Room_Current()) room->RemoveDestroyedInstances(forced);
}

void FlushAndRemove(bool forced)
{
    Run_FlushDeferredChanges();
    RemoveDestroyed(forced);
}

// Runs a handler outside the event tables (creation codes); a script exception ends the run.
void RunCode(EventFunction fn, CInstance* self, CInstance* other)
{
    try {
        fn(self, other);
    } catch (const QZMVLException& e) {
        Exception_ReportUnhandled(e);
    }
}

// A room switch to something that is no room ends the game as an error end.
bool EndWithBadRoom(int32_t code)
{
    ErrorConsole->Output("Unexisting room number: %d\n", code);
    g_roomSwitch = ROOM_SWITCH_ABORT;
    g_running = false;
    if (g_exitCode == 0) g_exitCode = 1;
    return true;
}

// One animation step of an instance (legacy model, or version 2 without sequence-timed sprites).
void AdvanceAnimation(CInstance* inst)
{
    inst->image_index += inst->image_speed;
    const float number = inst->GetImageNumber();
    if (inst->image_index >= number) {
        inst->image_index -= number;
        Event_Perform(inst, inst, EV_OTHER, EV_OTHER_ANIMATION_END);
    } else if (inst->image_index < 0) {
        inst->image_index += number;
        Event_Perform(inst, inst, EV_OTHER, EV_OTHER_ANIMATION_END);
    }
}

void MotionPass(CRoom* room)
{
    const int64_t stamp = g_InstanceEventStamp++;
    InstanceList& list = room->Active();
    for (int i = 0; i < list.Count(); ++i) {
        CInstance* inst = list.At(i);
        if (!inst->IsActive()) continue;
        inst->ApplyFrictionAndGravity();
        if (inst->path_timeline && PathFollow_AdvanceInstance(inst) && inst->creation_stamp <= stamp)
            Event_Perform(inst, inst, EV_OTHER, EV_OTHER_END_OF_PATH);
        inst->SetPosition(inst->x + inst->hspeed, inst->y + inst->vspeed);
    }
}

// Frees every kept room of the table with the view cameras it kept (the game ends or resets).
void DeleteRooms()
{
    for (CRoom*& room : g_rooms) {
        if (!room) continue;
        for (const CView& view : room->views)
            if (const CCamera* camera = g_CameraManager.GetCamera(view.camera); camera && camera->IsRoomCopy())
                g_CameraManager.DestroyCamera(view.camera);
        delete room;
        room = nullptr;
    }
    g_rooms.clear();
}

}  // namespace

// ---- flags and codes -----------------------------------------------------------------------------

int32_t Run_GetRoomSwitchCode() { return g_roomSwitch; }
void Run_SetRoomSwitchCode(int32_t code) { g_roomSwitch = code; }
bool Run_IsRunning() { return g_running; }
void Run_SetRunning(bool running) { g_running = running; }
bool Run_IsPaused() { return g_paused; }
void Run_SetPaused(bool paused) { g_paused = paused; }
int32_t Run_GetExitCode() { return g_exitCode; }
void Run_SetExitCode(int32_t code) { g_exitCode = code; }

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

int64_t Run_TrimRecycleLists(int64_t wait)
{
    const int64_t start = Timer_GetTime();
    int deleted = 0;
    for (int32_t kind = 0; kind < OBJKIND_COUNT; ++kind) {
        QZObjectBase* o = ObjectRecycle_Head(kind);
        while (o) {
            QZObjectBase* next = o->poolNext;
            delete o;
            o = next;
            if (++deleted % kRecycleTimeCheckEvery == 0 && Timer_GetTime() - start > wait) {
                if (o) o->poolPrev = nullptr;
                ObjectRecycle_SetHead(kind, o);
                return std::max<int64_t>(0, wait - (Timer_GetTime() - start));
            }
        }
        ObjectRecycle_SetHead(kind, nullptr);
    }
    return std::max<int64_t>(0, wait - (Timer_GetTime() - start));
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
            GR_EndFrame(g_roomSwitch < 0 && GR_GetDrawEventEnabled());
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
    if (room) {
        InstanceList& list = room->Active();
        for (int i = 0; i < list.Count(); ++i) {
            CInstance* inst = list.At(i);
            if (!inst->IsActive()) continue;
            inst->xprevious = inst->x;
            inst->yprevious = inst->y;
            if (PathTimelineRecord* p = inst->path_timeline) p->path_positionprevious = p->path_position;
            AdvanceAnimation(inst);
        }
    }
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
    else if (room) MotionPass(room);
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

void Run_FlushDeferredChanges()
{
    CRoom* room = Room_Current();
    InstanceList& activation = Instance_ActivationList();
    if (activation.Count() > 0) {
        if (room) room->ApplyActivationChanges();
        activation.Clear();
    }
    InstanceList& changed = Instance_ObjectChangeList();
    for (int i = 0; i < changed.Count(); ++i) {
        CInstance* inst = changed.At(i);
        Instance_MoveToObjectList(inst);
        inst->SetFlag(INSTANCE_FLAG_OBJECT_CHANGED, false);
    }
    changed.Clear();
    InstanceList& moved = Instance_DepthChangeList();
    for (int i = 0; i < moved.Count(); ++i)
        if (room) layersys::CLayerManager::ApplyDepthChange(&room->layers, moved.At(i));
    moved.Clear();
    // Particle systems have no layer elements to re-bind in this build.
    g_particleDepth.clear();
    Audio_UpdateStreams();
}

void Run_RemoveFromDeferredLists(CInstance* inst)
{
    InstanceList& activation = Instance_ActivationList();
    if (activation.Count() > 0) {
        activation.Remove(inst);
        if (CRoom* room = Room_Current()) room->UnlinkInstance(inst);
    }
    Instance_DepthChangeList().Remove(inst);
    Instance_ObjectChangeList().Remove(inst);
}

void Run_ClearDeferredInstanceLists()
{
    Instance_ObjectChangeList().Clear();
    Instance_DepthChangeList().Clear();
}

void Run_AddParticleDepthChange(int32_t systemIndex)
{
    if (std::find(g_particleDepth.begin(), g_particleDepth.end(), systemIndex) == g_particleDepth.end())
        g_particleDepth.push_back(systemIndex);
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
void Run_SetSimulationFrame(int64_t frame) { g_simulationFrame = frame; }
int64_t Run_GetSimulationFrame() { return g_simulationFrame; }
void Run_SetConfirmedFrame(int64_t frame) { g_confirmedFrame = frame; }
int64_t Run_GetConfirmedFrame() { return g_confirmedFrame; }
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
    if (g_rooms.size() < static_cast<size_t>(Room_Count())) g_rooms.resize(static_cast<size_t>(Room_Count()), nullptr);

    if (!g_carry.empty()) {
        // Persistent instances of the previous game are not carried into the new one. They got
        // their Game End and Clean Up events; nothing refers to them any more, so they are freed.
        ReleaseConsole->Output("Doing Persistent Instances\n");
        for (Carried& c : g_carry) Instance_Free(c.instance);
        ReleaseConsole->Output("Done Persistent Instances\n");
    }
    g_carry.clear();

    int32_t code = g_roomSwitch;
    if (code == ROOM_SWITCH_END_GAME || code == ROOM_SWITCH_ABORT) {
        ErrorConsole->Output("Game ended before loading first room\n");
        g_running = false;
        return false;
    }
    if (code == ROOM_SWITCH_NONE || code == ROOM_SWITCH_RESTART) code = Room_First();
    if (!Room_Exists(code)) {
        EndWithBadRoom(code);
        return false;
    }
    ReleaseConsole->Output("About to startroom\n");
    Run_StartRoom(code, true);
    if (g_roomSwitch >= 0) SwitchRoom(g_roomSwitch);
    MemoryManager_DumpStats(nullptr, nullptr, false);
    return true;
}

bool Run_HandleRoomSwitch()
{
    const int32_t code = g_roomSwitch;
    switch (code) {
        case ROOM_SWITCH_NONE: return false;
        case ROOM_SWITCH_END_GAME: g_running = false; return true;
        case ROOM_SWITCH_ABORT:
            g_running = false;
            if (g_exitCode == 0) g_exitCode = 1;
            return true;
        case ROOM_SWITCH_RESTART:
            Run_EndGame();
            Gamepad_RepostDiscovered();
            Run_InitGame();
            return !g_running;
        default:
            if (!Room_Exists(code)) return EndWithBadRoom(code);
            SwitchRoom(code);
            return false;
    }
}

void SwitchRoom(int32_t roomIndex)
{
    MemoryManager_LogEvent("SwitchRoom to %s", Room_GetName(roomIndex));
    Run_EndRoom(false);
    Run_StartRoom(roomIndex, false);
}

void Run_EndRoom(bool gameEnding)
{
    using layersys::CLayerManager;
    CRoom* room = Room_Current();
    if (!room) return;
    // The room's view cameras stay with a persistent room; the other room copies go.
    g_CameraManager.KeepViewCameras(room->persistent);
    if (layersys::Layer_IsLayerMode()) g_CameraManager.EndRoom();
    FlushAndRemove(true);

    // The dispatchers skip their work while a switch is pending, so the code reads -1 meanwhile.
    const int32_t saved = g_roomSwitch;
    g_roomSwitch = ROOM_SWITCH_NONE;
    Event_PerformAll(EV_OTHER, EV_OTHER_ROOM_END);
    FlushAndRemove(true);
    if (gameEnding) {
        Event_PerformAll(EV_OTHER, EV_OTHER_GAME_END);
        const std::vector<CInstance*> active(room->Active().begin(), room->Active().end());
        for (CInstance* inst : active)
            if (inst->HasFlag(INSTANCE_FLAG_PERSISTENT) && inst->IsActive()) Event_Perform(inst, inst, EV_CLEANUP, 0);
        FlushAndRemove(true);
    }
    if (g_roomSwitch != ROOM_SWITCH_NONE) g_requestedDuringEnd = g_roomSwitch;
    g_roomSwitch = saved;

    IO_ClearVirtualKeyStates();
    if (Instance_ActivationList().Count() > 0) {
        room->ApplyActivationChanges();
        Instance_ActivationList().Clear();
    }

    // Gather the persistent instances. Every active instance leaves the room's physics world; the
    // next room (or this one, when kept) gives bodies back.
    g_carry.clear();
    g_carry.reserve(10);
    for (CInstance* inst : room->Active()) {
        Physics_ReleaseInstanceBody(inst);
        if (!inst->HasFlag(INSTANCE_FLAG_PERSISTENT) || !inst->IsActive()) continue;
        const layersys::CLayer* layer = inst->HasFlag(INSTANCE_FLAG_ON_LAYER) ? room->GetLayerFromID(inst->layer) : nullptr;
        g_carry.push_back(Carried{inst, layer && !layer->dynamic && layer->name ? std::optional<std::string>(layer->name) : std::nullopt});
    }
    if (room->persistent)
        for (Carried& c : g_carry) room->DetachInstance(c.instance);
    FlushAndRemove(true);
    g_ActiveCacheStale = g_DeactivatedCacheStale = true;

    if (room->persistent) {
        // The room keeps its other instances for the next visit, out of the object lists and the
        // id table meanwhile.
        for (CInstance* inst : room->Active()) {
            if (!inst->IsActive() || inst->HasFlag(INSTANCE_FLAG_PERSISTENT)) continue;
            if (inst->object) CObject::RemoveInstance(inst->object, inst);
            // Off its layer element; the layer id stays for the next visit.
            const int32_t layerId = inst->layer;
            room->DropLayerElement(inst);
            inst->SetFlag(INSTANCE_FLAG_ON_LAYER, false);
            inst->layer = layerId;
            if (Instance_FindById(inst->id) == inst) Instance_Remove(inst);
        }
        Room_SaveBuiltinState(*room);
        CLayerManager::EndRoomLayers(&room->layers);
        Collision_State().ResetTree();
    } else {
        CLayerManager::EndRoomLayers(&room->layers);
        const int32_t index = room->index;
        delete room;
        if (index >= 0 && static_cast<size_t>(index) < g_rooms.size()) g_rooms[static_cast<size_t>(index)] = nullptr;
    }
    // Carried instances are out of the id table until the next room takes them in: a room built
    // from its template may place an instance with the same id.
    for (Carried& c : g_carry)
        if (Instance_FindById(c.instance->id) == c.instance) Instance_Remove(c.instance);
    Instance_ActivationList().Clear();
}

void Run_StartRoom(int32_t roomIndex, bool gameStart)
{
    using layersys::CLayerManager;
    g_roomSwitch = ROOM_SWITCH_NONE;
    if (gameStart) IO_Clear();
    if (roomIndex < 0 || !Room_Exists(roomIndex)) {
        EndWithBadRoom(roomIndex);
        return;
    }
    if (static_cast<size_t>(roomIndex) >= g_rooms.size()) g_rooms.resize(static_cast<size_t>(roomIndex) + 1, nullptr);
    CRoom* room = g_rooms[static_cast<size_t>(roomIndex)];
    const bool kept = room != nullptr;
    if (!kept) {
        room = new CRoom();
        room->index = roomIndex;
        g_rooms[static_cast<size_t>(roomIndex)] = room;
    }
    Room_SetCurrentRoom(room, roomIndex);
    if (kept) {
        Collision_State().ResetTree();
        for (CInstance* inst : room->Active()) {
            if (inst->object) CObject::AddInstance(inst->object, inst);
            inst->ResetPhysicsBody(room);
            if (!Instance_FindById(inst->id)) Instance_Insert(inst);
            inst->MarkCollisionDirty();
        }
        for (CInstance* inst : room->deactivated) inst->ResetPhysicsBody(room);
    } else {
        room->BuildFromTemplate(*Room_Get(roomIndex));
    }
    Room_LoadBuiltinState(*room);
    Collision_State().EnsureTree();
    if (layersys::Layer_IsLayerMode()) g_CameraManager.StartRoom();
    {
        const std::vector<CInstance*> active(room->Active().begin(), room->Active().end());
        CLayerManager::StartRoomLayers(&room->layers, active);
    }
    Room_UpdateRenderSize();

    // Carry the persistent instances in.
    std::vector<CInstance*> carried;
    carried.reserve(g_carry.size());
    for (Carried& c : g_carry) {
        CInstance* p = c.instance;
        layersys::CLayer* layer = nullptr;
        if (c.layerName) {
            layer = CLayerManager::GetLayerFromName(&room->layers, c.layerName->c_str());
            if (!layer) layer = CLayerManager::AddLayer(&room->layers, static_cast<int32_t>(p->depth), c.layerName->c_str());
        }
        const int32_t layerId = layer ? layer->id : -1;
        CInstance* x = nullptr;
        for (CInstance* inst : room->Active())
            if (inst != p && inst->id == p->id) x = inst;
        CInstance* placed = x ? x : p;
        if (x) {
            // The kept room holds the same instance again: it takes over the carried state.
            if (layersys::Layer_IsLayerMode()) x->depth = p->depth;
            room->DropLayerElement(x);
            Instance_CopyFrom(x, p);
            if (Instance_FindById(x->id) != x) {
                if (CInstance* other = Instance_FindById(x->id)) Instance_Remove(other);
                Instance_Insert(x);
            }
            Instance_Free(p);
        } else {
            // An element the room data registered for this id gives way to the carried instance.
            if (auto* entry = room->layers.instanceElementMap.Find(p->id); entry && !entry->value->instance)
                CLayerManager::RemoveElement(&room->layers, entry->value->id, true, false);
            room->Active().Add(p);
            if (!Instance_FindById(p->id)) Instance_Insert(p);
            // An object that inherits a collision mark from an ancestor gets the mark itself.
            constexpr uint32_t kCollisionMarks = 0x8 | 0x20;
            if (CObject* object = p->object; object && !(object->flags & kCollisionMarks))
                for (const CObject* a = object->parent; a; a = a->parent)
                    if (a->flags & kCollisionMarks) {
                        object->flags |= 0x20;
                        break;
                    }
        }
        placed->ResetPhysicsBody(room);
        placed->SetFlag(INSTANCE_FLAG_ON_LAYER, false);
        placed->SetFlag(INSTANCE_FLAG_CARRIED_OVER, true);
        placed->layer = layerId;
        CLayerManager::AddInstance(&room->layers, placed);
        carried.push_back(placed);
    }
    g_carry.clear();

    if (!kept) {
        // The creation sequence over the template's creation order.
        const std::vector<CRoom::Creation> order = std::move(room->creationOrder);
        room->creationOrder.clear();
        for (const CRoom::Creation& c : order) {
            CInstance* inst = Instance_FindById(c.id);
            if (!inst) continue;
            if (inst->HasFlag(INSTANCE_FLAG_CARRIED_OVER)) {
                inst->SetFlag(INSTANCE_FLAG_CARRIED_OVER, false);
                continue;
            }
            if (inst->HasFlag(INSTANCE_FLAG_REMOVED | INSTANCE_FLAG_DESTROY_PENDING)) continue;
            Event_Perform(inst, inst, EV_PRECREATE, 0);
            if (c.preCreateCode) RunCode(c.preCreateCode, inst, inst);
            Event_Perform(inst, inst, EV_CREATE, 0);
            if (c.creationCode) RunCode(c.creationCode, inst, inst);
            inst->SetFlag(INSTANCE_FLAG_CREATED, true);
        }
    }
    // The mark only keeps the creation sequence off the carried instances; a carried instance
    // whose id the room data does not place (or a kept room) would keep it otherwise.
    for (CInstance* inst : carried) inst->SetFlag(INSTANCE_FLAG_CARRIED_OVER, false);
    FlushAndRemove(false);

    if (gameStart) {
        Event_PerformAll(EV_OTHER, EV_OTHER_GAME_START);
        FlushAndRemove(false);
    }

    if (!kept && room->creationCode) {
        // A plain struct sized like the global object (a slot hint: objects keep their variables
        // in their map).
        QZObjectBase* scope =
            QZObjectBase_Allocate(static_cast<uint32_t>(std::max(0, g_VariableGlobalCount)), KIND_UNSET, OBJKIND_STRUCT, false);
        Object_InitPlain(scope, "Object");
        scope->prototype = Object_GetPrototype();
        GC_WriteBarrier(scope, scope->prototype);
        GC_AddRoot(scope);
        const int32_t type = g_CurrentEventType, number = g_CurrentEventNumber, object = g_CurrentEventObject;
        g_CurrentEventObject = -1;
        g_CurrentEventType = -2;
        g_CurrentEventNumber = -1;
        auto* self = reinterpret_cast<CInstance*>(scope);
        RunCode(room->creationCode, self, self);
        g_CurrentEventType = type;
        g_CurrentEventNumber = number;
        g_CurrentEventObject = object;
        GC_RemoveRoot(scope);
    }

    Event_PerformAll(EV_OTHER, EV_OTHER_ROOM_START);
    FlushAndRemove(false);

    if (g_requestedDuringEnd != ROOM_SWITCH_NONE && g_roomSwitch == ROOM_SWITCH_NONE) g_roomSwitch = g_requestedDuringEnd;
    g_requestedDuringEnd = ROOM_SWITCH_NONE;
}

void Run_EndGame()
{
    try {
        Run_EndRoom(true);
        DeleteRooms();
        Room_SetCurrentRoom(nullptr, -1);
        Audio_StopAll(false);
        RenderStateManager::SetDefaults();
        Collision_State().ResetTree();
        GC_Collect(4);
    } catch (const QZMVLException& e) {
        Exception_ReportUnhandled(e);
    }
}

void Run_FreeCarryLists()
{
    for (Carried& c : g_carry) Instance_Free(c.instance);
    g_carry.clear();
    g_carry.shrink_to_fit();
}

int Run_CarryCount() { return static_cast<int>(g_carry.size()); }

bool Run_IsCarried(int32_t id)
{
    return std::any_of(g_carry.begin(), g_carry.end(), [id](const Carried& c) { return c.instance->id == id; });
}

CRoom* Run_GetRoomSlot(int32_t roomIndex)
{
    return roomIndex >= 0 && static_cast<size_t>(roomIndex) < g_rooms.size() ? g_rooms[static_cast<size_t>(roomIndex)] : nullptr;
}

void Run_ResetWorldUnpaced()
{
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

int32_t Run_RoomTableLength() { return static_cast<int32_t>(g_rooms.size()); }

void Run_Reset()
{
    DeleteRooms();
    Room_SetCurrentRoom(nullptr, -1);
    Run_FreeCarryLists();
    Run_ClearDeferredInstanceLists();
    Instance_ActivationList().Clear();
    g_roomSwitch = ROOM_SWITCH_NONE;
    g_requestedDuringEnd = ROOM_SWITCH_NONE;
    g_running = g_paused = false;
    g_exitCode = 0;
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
    g_cursorFrame = 0;
    g_simulationFrame = g_confirmedFrame = -1;
    g_frameCallback = nullptr;
    g_callbackContext = RunFrameCallbackContext{};
    g_freezeWhenInactive = false;
    g_windowActive = nullptr;
    g_particleDepth.clear();
    g_stageTrace = nullptr;
}
