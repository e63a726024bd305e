#pragma once
// The game window: one top-level window, its message pump, cursor, clipboard and message boxes.
//
// Two back ends stand behind these routines: an SDL2 window when a display exists, and a null
// window that has no display at all (headless runs and tests). The back end is picked once by
// Window_Init; everything else works the same on either. All routines belong to the main thread
// (the one that called Window_Init); the pump does nothing when called from another thread.
//
// Keyboard, mouse and touch input reach the rest of the runner as WindowEvents in one queue, in
// the order they happened; the input subsystem drains it with Window_PopEvent. Keys carry Windows
// virtual-key codes, which is what the game's configuration stores.
//
// Quitting: closing the window, Window_PostQuit, SIGINT and SIGTERM all end up in the pump, which
// sets the quit-requested flag and calls the quit handler (the start-up installs one that clears
// the run flag, so the main loop ends cleanly).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// ---- back ends ---------------------------------------------------------------------------------
enum class WindowBackendKind : int32_t { kNull = 0, kSdl = 1 };

// Picks the back end. kSdl is taken when a display is named (DISPLAY, WAYLAND_DISPLAY, or an
// SDL_VIDEODRIVER chosen by the user) and SDL's video starts; otherwise the null window is used and
// a line saying so goes to ReleaseConsole. kNull always gives the null window. Calling it again
// shuts the previous back end down first. Also installs the SIGINT/SIGTERM handlers.
WindowBackendKind Window_Init(WindowBackendKind wanted);
// Destroys the window and stops the back end (SDL video is shut down); safe to call twice.
void Window_Shutdown();
WindowBackendKind Window_GetBackend();

// ---- the window --------------------------------------------------------------------------------
// Header info flags that shape the window.
constexpr uint32_t WINDOW_INFO_FULLSCREEN = 0x0001;   // start fullscreen
constexpr uint32_t WINDOW_INFO_KEEP_ASPECT = 0x0010;  // keep the aspect ratio when shrunk to fit
constexpr uint32_t WINDOW_INFO_SHOW_CURSOR = 0x0020;  // arrow cursor from creation on
constexpr uint32_t WINDOW_INFO_RESIZABLE = 0x0040;    // resizable window
constexpr uint32_t WINDOW_INFO_BORDERLESS = 0x4000;   // no caption and frame

struct WindowCreateParams {
    int32_t width = 640;  // requested client size (the header's window size)
    int32_t height = 480;
    uint32_t infoFlags = 0;        // WINDOW_INFO_* bits of the header
    const char* caption = "";      // UTF-8; null counts as ""
    bool showCursorOption = true;  // the game option that shows the cursor
    bool openGL = true;            // SDL: make the window ready for OpenGL (when the video driver offers it)
};

// The client size a requested size becomes on a screen of the given size. A width above the
// screen width becomes the screen width (the height shrinks in proportion with KEEP_ASPECT); then a
// height above screen height - frameAllowance becomes that height (the width shrinks in proportion
// with KEEP_ASPECT). frameAllowance is the caption and frame height of a framed window, 0 for a
// borderless one. Sizes are truncated; a size that would reach 0 or less stays at least 1.
struct WindowSize {
    int32_t width;
    int32_t height;
};
WindowSize Window_FitToScreen(int32_t width, int32_t height, uint32_t infoFlags, int32_t screenWidth, int32_t screenHeight,
                              int32_t frameAllowance);

// Creates the game window, centred on the screen, with the caption and cursor of the parameters.
// Returns false (after "Failed to create mainwindow\n" on ReleaseConsole) when it cannot be made;
// the runner then carries on without a window. A second call replaces the first window.
bool Window_Create(const WindowCreateParams& params);
void Window_Destroy();
bool Window_Exists();

// The current client size (0 x 0 without a window).
WindowSize Window_GetClientSize();
void Window_SetCaption(const char* caption);
const std::string& Window_GetCaption();
void Window_SetFullscreen(bool on);
// Resizes the client area, keeping the top-left or centring the window on its monitor.
void Window_SetClientSize(int32_t width, int32_t height, bool keepPosition);
// The size of the monitor the window is on (the null window answers its own size; 0 x 0 without a
// window), and the mouse in desktop coordinates (x in width, y in height).
WindowSize Window_GetMonitorSize();
WindowSize Window_GetMouseScreenPosition();
void Window_SetMouseScreenPosition(int32_t x, int32_t y);
bool Window_IsFullscreen();
// The game option that lets Alt+Enter switch the window to fullscreen and back (off until set).
void Window_SetAltEnterFullscreen(bool on);
bool Window_AltEnterFullscreen();
// Limits of the client size the user can drag the window to; 0 means no limit.
struct WindowSizeLimits {
    int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};
void Window_SetSizeLimits(const WindowSizeLimits& limits);
const WindowSizeLimits& Window_GetSizeLimits();
// Raises the window above the others and gives it the focus (used by the debugger link).
void Window_BringToFront();
// Whether the window has the keyboard focus (true while the window exists and focus is not lost).
bool Window_HasFocus();
// The refresh rate of the current display mode; 0 when it cannot be read.
double Window_GetDisplayFrequency();
// The back end's own window (an SDL_Window* for the SDL back end, null otherwise); for the GPU
// layer, which knows the back end's types. SDL windows are made with SDL_WINDOW_OPENGL when
// WindowCreateParams::openGL asks for it and the video driver offers OpenGL.
void* Window_GetNativeHandle();

// ---- message pump and quitting -----------------------------------------------------------------
// Handles every pending window message and signal: input becomes WindowEvents, a close request
// prints "###game_end###254\n" on ReleaseConsole and asks to quit, focus changes update the focus
// flag, size changes set the resize request. When a quit is pending the pump sets the quit-requested
// flag, calls the quit handler and stops. Nothing happens off the main thread.
void Window_ProcessMessages();
// Asks the next pump to quit (the counterpart of posting a quit message).
void Window_PostQuit();
// Set once a pump has acted on a quit; cleared by Window_Create and Window_ClearQuit.
bool Window_QuitRequested();
void Window_ClearQuit();
using WindowQuitHandler = void (*)();
// The routine the pump calls on a quit (null: none); returns the previous one.
WindowQuitHandler Window_SetQuitHandler(WindowQuitHandler handler);

// ---- input events ------------------------------------------------------------------------------
enum class WindowEventKind : uint8_t {
    kKeyDown,     // code = virtual key, repeat, modifiers (bit 0 Shift, 1 Alt, 2 Ctrl)
    kKeyUp,       // code = virtual key, modifiers
    kChar,        // code = Unicode code point of typed text
    kMouseMove,   // x, y
    kMouseDown,   // code = button (1 left, 2 right, 3 middle, 4 X1, 5 X2), x, y
    kMouseUp,     // as kMouseDown
    kMouseWheel,  // code = +1 a step up, -1 a step down; x, y; modifiers bits 0-2 as keys, 3 left,
                  // 4 right, 5 middle button held
    kFocus,       // code = 1 the window became active, 0 it lost the focus: the keyboard state and
                  // the mouse buttons of device 0 are to be cleared
    kTouchDown,   // code = device (touch record 0 to 9), x, y: that device's mouse button held
    kTouchMove,   // as kTouchDown: that device's mouse moves
    kTouchUp,     // as kTouchDown: that device's mouse button released
};

struct WindowEvent {
    WindowEventKind kind;
    bool repeat = false;  // key down: the key was already down (auto-repeat)
    uint8_t modifiers = 0;
    int32_t code = 0;
    int32_t x = 0;  // client position
    int32_t y = 0;
};

// Modifier bits of WindowEvent::modifiers.
constexpr uint8_t WINDOW_MOD_SHIFT = 0x01;
constexpr uint8_t WINDOW_MOD_ALT = 0x02;
constexpr uint8_t WINDOW_MOD_CTRL = 0x04;
constexpr uint8_t WINDOW_MOD_LEFT = 0x08;
constexpr uint8_t WINDOW_MOD_RIGHT = 0x10;
constexpr uint8_t WINDOW_MOD_MIDDLE = 0x20;

constexpr size_t kWindowEventQueueMax = 4096;  // further events are dropped until it is drained
// Takes the oldest queued event; false when the queue is empty.
bool Window_PopEvent(WindowEvent* event);
// Queues an event as if the window had produced it (the null window's only source of input, and
// the seam for scripted input in tests).
void Window_PushEvent(const WindowEvent& event);
void Window_ClearEvents();
size_t Window_PendingEvents();

// The live keyboard: which virtual keys are down now, as the window last reported them (not the
// step tables of the input layer, and not remapped). Codes outside 0-255 are never down. Besides
// the codes its events carry, the SDL window keeps the left and right Shift (160, 161) here, which
// the events report only as Shift (16). A focus change lets go of every key.
bool Window_IsKeyDown(int32_t code);
// Sets one key of the live keyboard (the back ends; tests that play a key the events do not carry).
void Window_SetKeyDown(int32_t code, bool down);
// A key press or release made by the program: queued as if the keyboard had produced it.
void Window_SynthesizeKey(int32_t code, bool down);
// The NumLock toggle (off without a window back end); setting it also plays a NumLock press and
// release.
bool Window_GetNumLock();
void Window_SetNumLock(bool on);

// Whether the window holds the mouse (a button is down).
bool Window_IsMouseCaptured();
// The last mouse position seen in the client area.
int32_t Window_GetMouseX();
int32_t Window_GetMouseY();

// ---- touch pointers ----------------------------------------------------------------------------
// One record per touch in progress: state 0 free, 0x80000003 just pressed, 0x80000002 moved.
struct WindowTouchPointer {
    uint32_t state;
    int32_t x;
    int32_t y;
    int32_t unused;
    int32_t id;
};
static_assert(sizeof(WindowTouchPointer) == 20);
constexpr int kWindowTouchPointers = 128;
constexpr int kWindowTouchDevices = 10;  // records below this also drive a device mouse
constexpr uint32_t TOUCH_STATE_PRESSED = 0x80000003u;
constexpr uint32_t TOUCH_STATE_MOVED = 0x80000002u;

// The table the pump keeps, and the previous frame's copy that Window_SnapshotTouchPointers makes
// before every tick (the input code reads both).
extern WindowTouchPointer g_TouchPointers[kWindowTouchPointers];
extern WindowTouchPointer g_TouchPointersPrevious[kWindowTouchPointers];
void Window_SnapshotTouchPointers();
void Window_ClearTouchPointers();
// Touch handling shared by the back ends: a press takes the first free record, a move or release
// finds the record of that pointer id. Queues the device-mouse events for records 0 to 9.
void Window_TouchDown(int32_t id, int32_t x, int32_t y);
void Window_TouchMove(int32_t id, int32_t x, int32_t y);
void Window_TouchUp(int32_t id, int32_t x, int32_t y);

// ---- display reset requests --------------------------------------------------------------------
// Set when the client size changes after the first size of the run; the renderer reads it, waits
// `countdown` frames and resets the display to the pending size (-1 x -1 for a zero size).
struct WindowResizeRequest {
    bool sizeChanged = false;
    int32_t countdown = 0;
    int32_t width = 0;
    int32_t height = 0;
};
WindowResizeRequest& Window_Resize();
// Records a new client size as a reset 10 frames later, unless one is already counting down.
void Window_OnClientResized(int32_t width, int32_t height);

// ---- cursor ------------------------------------------------------------------------------------
// Cursor kinds 0 to 14: arrow, none, cross, I-beam, size NE-SW, size N-S, size NW-SE, size W-E,
// up arrow, wait, hand, no, app starting, help, size all. Kind 1 (none) and -1 hide the cursor.
constexpr int32_t WINDOW_CURSOR_ARROW = 0;
constexpr int32_t WINDOW_CURSOR_NONE = 1;
constexpr int32_t kWindowCursorKinds = 15;
// Shows cursor `kind` in the client area; a kind outside -1..14 shows the arrow.
void Window_SetCursor(int32_t kind);
// -1 when hidden by creation, else the last kind set.
int32_t Window_GetCursor();

// ---- clipboard ---------------------------------------------------------------------------------
bool Window_SetClipboardText(const char* text);  // UTF-8; false when the clipboard is unavailable
std::string Window_GetClipboardText();           // "" when empty or unavailable
bool Window_HasClipboardText();

// ---- message boxes -----------------------------------------------------------------------------
// A modal message with one OK button, captioned with the window caption. The null window writes
// the text to ReleaseConsole. Returns 1 (OK).
int32_t Window_ShowMessage(const char* text);
// The modal error dialog: the text with the buttons "Abort", "Ignore" (only when offerIgnore),
// "Copy" (puts the text on the clipboard and shows the dialog again) and "Clear" (forgets the
// text). Returns 1 for Abort and 0 for Ignore. The null window has nobody to ask: it answers Abort
// (the error report has already put the text on the console).
int32_t Window_ShowErrorDialog(const char* text, bool offerIgnore);

// ---- geometry ----------------------------------------------------------------------------------
// The screen position of the client area's top-left corner (0, 0 without a window; the null window
// keeps what was last set).
struct WindowPoint {
    int32_t x;
    int32_t y;
};
WindowPoint Window_GetPosition();
// Moves the client area's top-left corner to a screen position, keeping the size.
void Window_SetPosition(int32_t x, int32_t y);
// Resizes the client area (sizes below 1 change nothing). The null window takes the size as given.
void Window_SetClientSize(int32_t width, int32_t height);
// The caption and frame around the client area; the client keeps its screen position and size.
void Window_SetBordered(bool bordered);
bool Window_IsBordered();
// The size of the display the window is on (the desktop mode); the null window answers with its
// own client size, as if it filled its screen.
WindowSize Window_GetDisplaySize();
// ---- monitors ----------------------------------------------------------------------------------
// A monitor's rectangle on the desktop.
struct WindowMonitor {
    int32_t left, top, right, bottom;
};
// The monitors attached to the desktop. The null window has one at the origin of its display size,
// or the ones a test gave it.
std::vector<WindowMonitor> Window_GetMonitors();
void Window_SetNullMonitors(std::vector<WindowMonitor> monitors);
// Per monitor: elements 0-3 the part of the rectangle (x1, y1)-(x2, y2) on it (zeros when it does
// not overlap), elements 4-7 the monitor's own left, top, right, bottom.
using MonitorRect = std::array<double, 8>;
std::vector<MonitorRect> Window_GetMonitorRects(double x1, double y1, double x2, double y2);
// After a display reset: a window that lies on no monitor moves into the nearest one (the first on
// ties), keeping its size, and the size-changed flag is set. One that overlaps a monitor stays.
void Window_FitToMonitors();

// The display's logical DPI (horizontal, vertical); 96 when the display does not say.
struct WindowDpi {
    float x;
    float y;
};
WindowDpi Window_GetDisplayDpi();
// Moves the mouse pointer to a client position (only while the window has the focus). The null
// window records it as the last mouse position.
void Window_WarpMouse(int32_t x, int32_t y);
