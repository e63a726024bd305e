// An in-process frame driver that runs ticks of a game and logs its events.
#include "support/frame_driver.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "audio/audio.h"
#include "core/clock.h"
#include "core/gc.h"
#include "core/variable_names.h"
#include "gfx/display.h"
#include "core/utf8.h"
#include "input/gamepad.h"
#include "gfx/gpu_texture.h"
#include "gfx/render_state.h"
#include "input/io.h"
#include "platform/pads/pads.h"
#include "script/builtins.h"
#include "script/code_link.h"
#include "script/error.h"
#include "shell/game_file.h"
#include "shell/run.h"
#include "support/game_unload.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/instances/object_table.h"

namespace {

// Runs a game tick by tick inside the test process, feeding it scheduled input and recording which
// events ran. Rooms, actions and input are gathered first; Start hands the rooms to the runner,
// and Run then pushes each frame's input, runs its actions and ticks. Event handlers are plain
// function pointers, so Trampoline and StageTrace find the driver and its actions through the
// globals below. That allows only one driver at a time.
FrameDriver* g_driver = nullptr;
// Kept here because the hook in LoadHooks is a lambda without captures and has no other way to
// reach it.
void (*g_registerBuiltins)() = nullptr;
// Keyed by object index, event type and subtype. It outlives a driver, so both the constructor and
// the destructor empty it.
std::map<std::tuple<int32_t, int32_t, int32_t>, FrameDriver::Action> g_actions;

}  // namespace

// Clears what an earlier driver left before building anew. The backend is chosen before the device
// is initialised with it.
FrameDriver::FrameDriver(bool logStages, GRDeviceBackend backend, int32_t width, int32_t height) : width_(width), height_(height)
{
    g_driver = this;
    g_actions.clear();
    Run_ResetWorldUnpaced();
    RenderStateManager::Reset();
    // Frames are started, drawn into and presented, unpaced.
    GR_SetDeviceBackend(backend);
    GR_D3D_Init(nullptr, width, height, 0);
    if (logStages) Run_SetStageTrace(&FrameDriver::StageTrace);
}

// Tracing and input go first, then the handlers, so that freeing instances cannot call back into a
// test's actions. Graphics shut down after the game is unloaded, and g_driver is cleared last.
FrameDriver::~FrameDriver()
{
    Run_SetStageTrace(nullptr);
    Window_ClearEvents();
    Window_ClearTouchPointers();
    IO_ResetState();
    if (pads_) Pads_Close();
    g_actions.clear();
    Event_ClearHandlers();  // no handler runs during the teardown
    Run_Reset();
    Room_Init();
    Instance_FreeAll();
    Object_FreeAll();
    if (loaded_) {
        Test_UnloadGame();
        StackTrace_SetHeadAddress(nullptr);
        GameSpeedClock_SetRate(g_GameSpeed, 0);
        GameSpeed_SetVersion2Timing(false);
    }
    GR_Shutdown();
    GC_FullCollect();
    g_driver = nullptr;
}

int32_t FrameDriver::AddObject(const char* name, int32_t parent) { return Object_Add(name, parent)->index; }

// A second action for the same object and event replaces the first. An empty action is allowed:
// the event is still logged.
void FrameDriver::On(int32_t object, int32_t type, int32_t subtype, Action action)
{
    g_actions[{object, type, subtype}] = std::move(action);
    Event_SetHandler(object, type, subtype, &FrameDriver::Trampoline);
}

// The returned index is a position in rooms_, the one Place and Room expect; rooms of a loaded
// game are not counted in it.
int32_t FrameDriver::AddRoom(const RoomTemplate& room)
{
    rooms_.push_back(room);
    return static_cast<int32_t>(rooms_.size()) - 1;
}

// If the highest id in the runner's rooms is 204 and nextId_ is lower, this instance gets 205 and
// the next one 206. The scan is repeated at each call, so a game loaded between two calls is taken
// into account.
int32_t FrameDriver::Place(int32_t room, int32_t object, float x, float y)
{
    // Ids go after those of the loaded game's rooms: a placed instance that shared an id with one of
    // them would stand for it, and a room entered later would skip its own instance of that id.
    for (int32_t r = 0; r < Room_Count(); ++r)
        for (const RoomInstanceTemplate& placed : Room_Get(r)->instances) nextId_ = std::max(nextId_, placed.id + 1);
    RoomInstanceTemplate t;
    t.id = nextId_++;
    t.objectIndex = object;
    t.x = x;
    t.y = y;
    rooms_[static_cast<size_t>(room)].instances.push_back(t);
    return t.id;
}

RoomTemplate& FrameDriver::Room(int32_t room) { return rooms_[static_cast<size_t>(room)]; }

namespace {

GameFileLoadHooks LoadHooks(CodeLinkInitFn codeLink, void (*registerBuiltins)())
{
    Command_ResetGameEndList();
    GameFileLoadHooks hooks;
    hooks.codeLink = codeLink;
    g_registerBuiltins = registerBuiltins;
    // Clears the table even when no registration function was given, which then leaves it empty.
    hooks.registerBuiltins = [] {
        Code_Function_Clear();
        if (g_registerBuiltins) g_registerBuiltins();
    };
    return hooks;
}

}  // namespace

bool FrameDriver::LoadGame(std::vector<uint8_t>& image, CodeLinkInitFn codeLink, void (*registerBuiltins)())
{
    // Set before the attempt, so the destructor also unloads a game whose loading failed halfway.
    loaded_ = true;
    return GameFile_OpenImage(image, LoadHooks(codeLink, registerBuiltins)) && GameFile_ReadFirstPass() && LoadGameData();
}

bool FrameDriver::LoadGameFile(const char* path, CodeLinkInitFn codeLink, void (*registerBuiltins)())
{
    loaded_ = true;
    return GameFile_Open(path, LoadHooks(codeLink, registerBuiltins)) && GameFile_ReadFirstPass() && LoadGameData();
}

// Rooms are handed over once, here, before the state is prepared; a room added to the driver later
// does not reach the runner.
void FrameDriver::Start()
{
    for (const RoomTemplate& r : rooms_) Room_AddTemplate(r);
    Run_PrepareGameState();
    Run_Start();
}

// Run raises frame_ before it looks events up, so an event queued for a frame already run is not
// delivered.
void FrameDriver::Queue(int frame, const WindowEvent& event) { events_.emplace(frame, event); }

void FrameDriver::KeyDown(int frame, int32_t code, bool repeat)
{
    WindowEvent e{WindowEventKind::kKeyDown};
    e.code = code;
    e.repeat = repeat;
    Queue(frame, e);
}

void FrameDriver::KeyUp(int frame, int32_t code)
{
    WindowEvent e{WindowEventKind::kKeyUp};
    e.code = code;
    Queue(frame, e);
}

void FrameDriver::Type(int frame, const char* utf8)
{
    // UTF8_GetChar moves p past one character, so a two-byte "é" queues a single event with code
    // 233. All characters land in the same frame, and an empty text queues nothing.
    for (const char* p = utf8; *p;) {
        WindowEvent e{WindowEventKind::kChar};
        e.code = static_cast<int32_t>(UTF8_GetChar(&p));
        Queue(frame, e);
    }
}

void FrameDriver::MouseMove(int frame, int32_t x, int32_t y)
{
    WindowEvent e{WindowEventKind::kMouseMove};
    e.x = x;
    e.y = y;
    Queue(frame, e);
}

void FrameDriver::MouseDown(int frame, int32_t button, int32_t x, int32_t y)
{
    // The button travels in the code field, which carries the key for keyboard events and the
    // direction for the wheel.
    WindowEvent e{WindowEventKind::kMouseDown};
    e.code = button;
    e.x = x;
    e.y = y;
    Queue(frame, e);
}

void FrameDriver::MouseUp(int frame, int32_t button, int32_t x, int32_t y)
{
    WindowEvent e{WindowEventKind::kMouseUp};
    e.code = button;
    e.x = x;
    e.y = y;
    Queue(frame, e);
}

void FrameDriver::Wheel(int frame, int32_t direction)
{
    WindowEvent e{WindowEventKind::kMouseWheel};
    e.code = direction;
    Queue(frame, e);
}

// The action runs after the frame's input has been pushed and before its tick.
void FrameDriver::At(int frame, std::function<void()> action) { actions_.emplace(frame, std::move(action)); }

void FrameDriver::UseScriptedPads()
{
    // Tells the destructor to close the pads again.
    pads_ = true;
    Pads_Open(PadsBackendKind::kScripted);
    XInput_Load(PadsBackendKind::kScripted);
    DInput_CreatePadPool();
    DInput_Init(true);
}

// Frame numbers carry on between calls: with frame_ at 10, Run(3) covers frames 11 to 13. A result
// below n means the game stopped running.
int FrameDriver::Run(int n)
{
    int ran = 0;
    while (ran < n && Run_IsRunning()) {
        ++frame_;
        // The frame's input goes in before its actions, so an action that queues input for the
        // current frame comes too late.
        const auto [first, last] = events_.equal_range(frame_);
        for (auto it = first; it != last; ++it) Window_PushEvent(it->second);
        const auto [from, to] = actions_.equal_range(frame_);
        for (auto it = from; it != to; ++it) it->second();
        // The touch pointers' copy the main loop takes before every tick.
        Window_SnapshotTouchPointers();
        Run_Tick();
        ++ran;
    }
    return ran;
}

// Returns an empty vector when there is no frame texture or the read fails, so check for that
// before indexing.
std::vector<uint32_t> FrameDriver::FramePixels() const
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    if (!GR_FrameTexture || !Graphics::ReadTextureRegion(GR_FrameTexture, 0, 0, width_, height_, pixels.data())) pixels.clear();
    return pixels;
}

uint32_t FrameDriver::FramePixel(int32_t x, int32_t y) const
{
    const std::vector<uint32_t> p = FramePixels();
    // Rows lie one after another: at a width of 320, pixel (5, 2) is element 2 * 320 + 5 = 645.
    // The coordinates must lie inside the frame. A result of 0 can also mean that no frame could
    // be read.
    return p.empty() ? 0 : p[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

std::vector<std::string> FrameDriver::TakeLog()
{
    std::vector<std::string> out;
    // The swap empties log_, so the next call returns only what was logged since.
    out.swap(log_);
    return out;
}

// Leaves the log as it is, unlike TakeLog.
std::vector<std::string> FrameDriver::LogWith(const std::string& part) const
{
    std::vector<std::string> out;
    for (const std::string& line : log_)
        if (line.find(part) != std::string::npos) out.push_back(line);
    return out;
}

std::string FrameDriver::EventName(int32_t type, int32_t subtype)
{
    switch (type) {
        case EV_CREATE: return "Create";
        case EV_DESTROY: return "Destroy";
        case EV_ALARM: return "Alarm" + std::to_string(subtype);
        // Any step subtype other than begin and end reads as a plain "Step".
        case EV_STEP: return subtype == EV_STEP_BEGIN ? "BeginStep" : subtype == EV_STEP_END ? "EndStep" : "Step";
        case EV_COLLISION: return "Collision" + std::to_string(subtype);
        case EV_KEYBOARD: return "Keyboard" + std::to_string(subtype);
        case EV_MOUSE: return "Mouse" + std::to_string(subtype);
        case EV_OTHER:
            switch (subtype) {
                case EV_OTHER_GAME_START: return "GameStart";
                case EV_OTHER_GAME_END: return "GameEnd";
                case EV_OTHER_ROOM_START: return "RoomStart";
                case EV_OTHER_ROOM_END: return "RoomEnd";
                case EV_OTHER_ANIMATION_END: return "AnimationEnd";
                default: return "Other" + std::to_string(subtype);
            }
        case EV_DRAW: return subtype == 0 ? "Draw" : "Draw" + std::to_string(subtype);
        case EV_KEYPRESS: return "KeyPress" + std::to_string(subtype);
        case EV_KEYRELEASE: return "KeyRelease" + std::to_string(subtype);
        case EV_CLEANUP: return "CleanUp";
        case EV_GESTURE: return "Gesture" + std::to_string(subtype);
        case EV_PRECREATE: return "PreCreate";
        default: return "Event" + std::to_string(type) + "_" + std::to_string(subtype);
    }
}

// Stands as the handler for all events set with On and works out from the current-event globals
// which action is meant.
void FrameDriver::Trampoline(CInstance* self, CInstance*)
{
    const int32_t type = g_CurrentEventType, subtype = g_CurrentEventNumber;
    // The handler that runs is the instance's object's own, else its nearest ancestor's.
    for (CObject* o = Object_FindByIndex(g_CurrentEventObject); o; o = o->parent) {
        auto it = g_actions.find({o->index, type, subtype});
        if (it == g_actions.end()) continue;
        // The line names the instance's own object even when the action belongs to an ancestor, so
        // an inherited event is logged under the child.
        if (g_driver)
            g_driver->log_.push_back(std::string(Object_GetName(self->objectIndex)) + ":" + EventName(type, subtype) + " #" +
                                     std::to_string(self->id));
        if (it->second) {
            // A copy, because the action may call On for the same key and so replace the stored
            // function while it runs.
            const FrameDriver::Action action = it->second;
            action(self);
        }
        // Stops at the nearest match; an ancestor's action for the same event does not run as
        // well.
        return;
    }
}

// Stage lines share the log with the events, so their order shows in which stage an event ran; the
// brackets tell them apart.
void FrameDriver::StageTrace(const char* stage)
{
    if (g_driver) g_driver->log_.push_back(std::string("[") + stage + "]");
}
