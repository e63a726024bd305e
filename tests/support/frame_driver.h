#pragma once
// An in-process frame driver: sets up a game (objects with event handlers, rooms and the room
// order) on the null back ends, starts it, runs main-loop ticks unpaced, and keeps an event log of
// every handler it installed as it runs ("o_player:BeginStep #100001"), with the frame-loop stages
// when asked ("[begin_step]"). Everything is taken down again by the destructor.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gfx/display.h"
#include "platform/window/window.h"
#include "script/code_link.h"
#include "world/rooms/room.h"

class CInstance;

class FrameDriver {
public:
    using Action = std::function<void(CInstance* self)>;

    // logStages: also log the frame-loop stages. Frames go to the null GPU device at 640 x 480
    // unless another back end and size are given (the offscreen one renders real pixels).
    explicit FrameDriver(bool logStages = false, GRDeviceBackend backend = GRDeviceBackend::kNull, int32_t width = 640,
                         int32_t height = 480);
    ~FrameDriver();
    FrameDriver(const FrameDriver&) = delete;
    FrameDriver& operator=(const FrameDriver&) = delete;

    // Set-up, before Start.
    int32_t AddObject(const char* name, int32_t parent = -1);
    // Installs a handler that logs the event and then runs the action (when given).
    void On(int32_t object, int32_t type, int32_t subtype, Action action = nullptr);
    int32_t AddRoom(const RoomTemplate& room);
    // A placed instance of the room's template; returns its id (ids from 100001 on, or past those of
    // a loaded game's rooms, in the order they are placed across all rooms).
    int32_t Place(int32_t room, int32_t object, float x = 0, float y = 0);
    RoomTemplate& Room(int32_t room);

    // Reads a game data file image (both passes, on the null back ends): its header sets the room
    // order and the game speed, its rooms chunk the room templates (rooms added with AddRoom come
    // after them). False with GameFile_Error() when the file is bad.
    // `codeLink`: the compiled game's link record (null: none). `registerBuiltins`: the built-ins
    // the game's code calls, registered before its names are resolved (null: none).
    bool LoadGame(std::vector<uint8_t>& image, CodeLinkInitFn codeLink = nullptr, void (*registerBuiltins)() = nullptr);
    // The same for a data file on disk: its folder is the game's bundle (files beside it are found).
    bool LoadGameFile(const char* path, CodeLinkInitFn codeLink = nullptr, void (*registerBuiltins)() = nullptr);

    // Loads the rooms into the room table, prepares the game state and starts it (Run_Start).
    void Start();
    // Scripted input. Window events (keys, characters, mouse moves and buttons, wheel, touches)
    // queued for a frame reach the window's queue just before that frame's tick, as the window's
    // pump would deliver them; actions queued for a frame (pad changes through
    // platform/pads/scripted_pads.h, say) run at the same moment, after the events. Frames count
    // from 1, the first tick Run makes.
    void Queue(int frame, const WindowEvent& event);
    void KeyDown(int frame, int32_t code, bool repeat = false);
    void KeyUp(int frame, int32_t code);
    void Type(int frame, const char* utf8);
    void MouseMove(int frame, int32_t x, int32_t y);
    void MouseDown(int frame, int32_t button, int32_t x, int32_t y);
    void MouseUp(int frame, int32_t button, int32_t x, int32_t y);
    void Wheel(int frame, int32_t direction);
    void At(int frame, std::function<void()> action);
    // Opens the scripted pads back end and makes the pad slots as start-up does (the four standard
    // slots and the eight of the joystick pool). The destructor closes it.
    void UseScriptedPads();

    // Runs up to n ticks, stopping early when the game stops running; returns the ticks run.
    int Run(int n);
    int Frame() const { return frame_; }
    // The last frame as it was presented, rows top first, RGBA words (red in the low byte); empty
    // on the null back end.
    std::vector<uint32_t> FramePixels() const;
    uint32_t FramePixel(int32_t x, int32_t y) const;

    // The log, and taking it (clears it).
    const std::vector<std::string>& Log() const { return log_; }
    std::vector<std::string> TakeLog();
    // The entries that contain `part`.
    std::vector<std::string> LogWith(const std::string& part) const;
    void Note(const std::string& line) { log_.push_back(line); }

    // The name of an event as the log writes it ("BeginStep", "Alarm3", "RoomStart", "Draw64"...).
    static std::string EventName(int32_t type, int32_t subtype);

private:
    static void Trampoline(CInstance* self, CInstance* other);
    static void StageTrace(const char* stage);

    std::vector<RoomTemplate> rooms_;
    int32_t width_, height_;
    bool loaded_ = false;
    int32_t nextId_ = 100001;
    int frame_ = 0;
    std::vector<std::string> log_;
    std::multimap<int, WindowEvent> events_;
    std::multimap<int, std::function<void()>> actions_;
    bool pads_ = false;
};
