#pragma once
// Keyboard and mouse state, and the per-step input update.
//
// Scripts never see a window message: they see a snapshot that changes only at the start of a
// step. The snapshot has two copies. The window's input events (platform/window/window.h) are
// turned into the IO_On* calls below whenever they are drained, and those write the message copy;
// IO_Update, once per step before the Update pass, drains the window's queue and folds the message
// copy into the step copy, which the built-ins, the built-in variables and the event dispatch read.
// Pressed and released last exactly one step; held lasts until the matching release is folded in.
//
// Key codes are Windows virtual-key codes 0-255 (after the remap table). Mouse devices are 0 (the
// mouse) and 1-9 (further touch points); buttons 1 left, 2 right, 3 middle, 4 and 5 the extra
// buttons. No query fails: an argument out of range reads 0. Main thread only.
#include <cstdint>
#include <string>

struct WindowEvent;

constexpr int kIOKeys = 256;
constexpr int kIOMouseDevices = 10;
constexpr int kIOMouseButtons = 5;
constexpr int kIORawDevices = 11;           // raw positions are kept for devices 0 to 10
constexpr int kIOKeyboardStringMax = 1024;  // code points

// ---- lifecycle ---------------------------------------------------------------------------------
// The frame file of the command line (-record FILE, -playback FILE): every step's input tables
// written to it, or read from it in place of the window, the pads and the virtual keys. With both
// switches the file is played and nothing is recorded. The path is the user's own and is opened as
// given (relative to the current folder), not mapped into the game's folders.
struct IO_FrameFileRequest {
    bool record = false;
    bool playback = false;
    std::string file;  // empty: no frame file
};

// Start-up ("IO Init"): both copies cleared as IO_Clear does, the remap table back to identity, and
// the frame file opened when one is asked for (a file already open is closed first). A frame file
// that cannot be opened is reported on the error console and the run takes its input live.
void IO_Init(const IO_FrameFileRequest& frameFile = {});
// Once per step: clears this step's pressed and released tables and wheel flags, then either reads
// the next record of a played frame file over the step copy (nothing else is read in that step;
// past the file's end the step copy stays as the last record left it), or folds what the window
// reported since the last step into the step copy, polls the pads (Gamepad_Poll), updates the
// virtual keys and lets the input recorder record or play this step (input/input_recorder.h).
// Last, a recorded frame file gets the step copy as one record, flushed. The first fold after a
// reset first makes the message copy equal to the step copy (what the IO_On* calls wrote before it
// is dropped; events still in the window's queue are kept).
void IO_Update();
// At exit: the pads go (Gamepad_Shutdown) and the frame file is closed.
void IO_Shutdown();
// Everything back to its start values, the pads, the mapping database and the recorder included
// (tests, and the world reset of the in-process frame driver). The recorder's buffers belong to the
// buffer table, which frees them with every other buffer; the reset only forgets them.
void IO_ResetState();

// The System events of the input layer (asynchronous, subtype 75: pad connections, the end of a
// replay) go out through this poster, which the world installs: it queues the map for the next
// request stage and destroys it after the event. Without one the map is destroyed at once.
constexpr int32_t IO_ASYNC_SYSTEM_EVENT = 75;
using IO_AsyncPoster = void (*)(int32_t map, int32_t subtype);
void IO_SetAsyncPoster(IO_AsyncPoster poster);

// ---- window input ------------------------------------------------------------------------------
// Handles every event waiting in the window's queue (the window procedure's part).
void IO_DrainWindowEvents();
// One window event: keys, characters, buttons, wheel, moves, focus changes and touches.
void IO_HandleWindowEvent(const WindowEvent& event);
// Pumps pending window messages and drains them into the message copy (io_clear, keyboard_clear and
// mouse_clear do this before clearing).
void IO_PumpMessages();

// The window procedure's calls, on the message copy.
void IO_OnKeyDown(int32_t code, bool repeat);
void IO_OnKeyUp(int32_t code);
void IO_OnChar(int32_t c);
void IO_OnMouseDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseUp(int32_t button, int32_t x, int32_t y);
void IO_OnWheelUp();
void IO_OnWheelDown();
void IO_OnMouseMove(int32_t x, int32_t y);
// A touch point of device 0-9 went down, moved or up at a client position.
void IO_OnTouch(int32_t device, bool down, int32_t x, int32_t y);
void IO_OnTouchMove(int32_t device, int32_t x, int32_t y);

// ---- queries of the step copy ------------------------------------------------------------------
bool IO_KeyDown(int32_t code);
bool IO_KeyPressed(int32_t code);
bool IO_KeyReleased(int32_t code);
// 0: no key held; 1: any key held; 2-255: that key held; anything else: false.
bool IO_KeyboardCheck(int32_t code);
// The same three forms over the pressed and released tables.
bool IO_KeyboardCheckPressed(int32_t code);
bool IO_KeyboardCheckReleased(int32_t code);
bool IO_ButtonDown(int32_t button, int32_t device);
bool IO_ButtonPressed(int32_t button, int32_t device);
bool IO_ButtonReleased(int32_t button, int32_t device);
// -1: any of buttons 1-5; 0: none of them; 1-5: that button; anything else (and a device outside
// 0-9): false.
bool IO_MouseCheck(int32_t button, int32_t device);
bool IO_MouseCheckPressed(int32_t button, int32_t device);
bool IO_MouseCheckReleased(int32_t button, int32_t device);
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
// The any-key flags of the step (only the input player sets them).
bool IO_AnyKeyHeld();
bool IO_AnyKeyPressed();
bool IO_AnyKeyReleased();

// The remap table: the code a physical key reports. The getter gives codes outside 0-255 back
// unchanged; the setter ignores them.
int32_t IO_GetKeyMap(int32_t code);
void IO_SetKeyMap(int32_t code, int32_t target);
void IO_ResetKeyMap();

// ---- the built-in variables' state -------------------------------------------------------------
int32_t IO_GetKey();        // keyboard_key
void IO_SetKey(int32_t k);  // 0-255 only; the step copy only
int32_t IO_GetLastKey();    // keyboard_lastkey
// Both copies; also clears the message copy's current key.
void IO_SetLastKey(int32_t k);
int32_t IO_GetLastChar();  // keyboard_lastchar, a code point
// The value's low byte, sign-extended, into both copies.
void IO_SetLastChar(int32_t c);
// keyboard_string as UTF-8, in one buffer that the next call overwrites.
const char* IO_GetKeyboardString();
// Decodes UTF-8 (null: empty), keeps at most 1024 code points, into both copies.
void IO_SetKeyboardString(const char* text);
int32_t IO_GetMouseButton(int32_t device);
void IO_SetMouseButton(int32_t button, int32_t device);  // buttons 1-5, devices 0-9, step copy only
int32_t IO_GetMouseLastButton(int32_t device);
void IO_SetMouseLastButton(int32_t button, int32_t device);

// Raw client-area position of a device (0 outside 0-10), and device 0's window position.
int32_t IO_GetRawMouseX(int32_t device);
int32_t IO_GetRawMouseY(int32_t device);
// Sets a device's raw position in the step copy (tests; playback).
void IO_SetRawMouse(int32_t device, int32_t x, int32_t y);
int32_t IO_GetWindowMouseX();
int32_t IO_GetWindowMouseY();

// device_mouse_dbclick_enable's flag (true at start; nothing else reads it).
void IO_SetDoubleClickEnabled(bool on);
bool IO_DoubleClickEnabled();

// Device 0's position in room coordinates as the mouse stage last took it, and the one before.
struct IO_RoomPoint {
    float x = 0, y = 0;
};
void IO_SetMouseRoomPosition(IO_RoomPoint current);
IO_RoomPoint IO_GetMouseRoomPosition();
IO_RoomPoint IO_GetMouseRoomPrevious();

// ---- clears ------------------------------------------------------------------------------------
// Both copies: every key state, last key, current key, last character, the any-key flags, the
// typed string, and mouse device 0 (current and last button, its buttons, both wheel flags).
void IO_Clear();
// Both copies: last key, current key, last character, the any-key flags and every key state.
void IO_ClearKeyboard();
void IO_ClearKey(int32_t code);
// Current and last button, the buttons and wheel flags of a device 0-9 (device 0: both copies).
void IO_ClearMouseDevice(int32_t device);
void IO_ClearMouseButton(int32_t button, int32_t device);
