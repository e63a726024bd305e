// The window front: back-end choice, the event queue, quitting and signals, touch records, resize
// requests and the state that is the same for every back end.
#include "platform/window/window.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <thread>

#include "core/console.h"
#include "platform/window/backend.h"

// Stands between the game and one back end. The functions work on a single WindowState and mostly
// forward to the back end, answering with a neutral value when there is no window. Input flows the
// other way: Window_ProcessMessages pumps the back end, which calls the Window_On, Window_Touch
// and Window_Queue functions; these update the live state and fill a queue that the game empties
// with Window_PopEvent. Quit requests and signals only set flags, which the next pump turns into a
// call of the quit handler. Window_Init must run on the thread that will pump.
WindowTouchPointer g_TouchPointers[kWindowTouchPointers];
// The touch records as they were at the last Window_SnapshotTouchPointers, for comparing with the
// current ones.
WindowTouchPointer g_TouchPointersPrevious[kWindowTouchPointers];

namespace {

struct WindowState {
    std::unique_ptr<WindowBackend> backend;
    // The thread that last called Window_Init; Window_ProcessMessages does nothing on any other.
    std::thread::id mainThread;
    WindowCreateParams params;
    std::string caption;
    std::deque<WindowEvent> events;
    // A request waiting for the pump, which clears it and sets quitRequested. That one stays set
    // until Window_ClearQuit or the next Window_Create.
    bool quitPosted = false;
    bool quitRequested = false;
    WindowQuitHandler quitHandler = nullptr;
    bool focus = true;
    // The kind last given to the back end; -1 is hidden.
    int32_t cursor = -1;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    int32_t captureCount = 0;  // mouse buttons held
    WindowResizeRequest resize;
    WindowSizeLimits limits;
    bool altEnterFullscreen = false;
    bool keysDown[256] = {};  // the live keyboard
    std::vector<WindowMonitor> nullMonitors;  // a test's monitors for the null window
};

WindowState& State()
{
    // Built at first use, so it is ready even for calls made during static initialisation.
    static WindowState state;
    return state;
}

}  // namespace

void Window_SetAltEnterFullscreen(bool on) { State().altEnterFullscreen = on; }
bool Window_AltEnterFullscreen() { return State().altEnterFullscreen; }

namespace {

// Set by SIGINT/SIGTERM, acted on by the next pump.
volatile std::sig_atomic_t g_signalSeen = 0;

// Only notes the number: printing and ending the game are not allowed inside a signal handler, so
// they wait for Window_ProcessMessages.
extern "C" void OnQuitSignal(int signal)
{
    g_signalSeen = signal;
    // A second signal ends the process at once, for a game stuck outside the pump.
    std::signal(signal, SIG_DFL);
}

void InstallSignalHandlers()
{
    // Runs at every Window_Init, which also re-arms a signal that OnQuitSignal had set back to the
    // default.
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool DisplayNamed()
{
    // A named SDL video driver counts as well, so a driver that needs no display server can be
    // chosen without DISPLAY. Variables set to an empty string do not count.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

bool OnMainThread() { return std::this_thread::get_id() == State().mainThread; }

}  // namespace

// ---- back ends ---------------------------------------------------------------------------------
WindowBackendKind Window_Init(WindowBackendKind wanted)
{
    WindowState& s = State();
    // The old back end goes first, before a new one is made.
    Window_Shutdown();
    s.mainThread = std::this_thread::get_id();
    InstallSignalHandlers();
    if (wanted == WindowBackendKind::kSdl) {
        std::string why;
        // why stays empty when no display is named and SDL is not even tried; that is how the two
        // messages below are told apart.
        if (DisplayNamed()) s.backend = WindowBackend_CreateSdl(&why);
        if (!s.backend && why.empty()) ReleaseConsole->Output("No display: running with the null window\n");
        if (!s.backend && !why.empty()) ReleaseConsole->Output("No display (%s): running with the null window\n", why.c_str());
    }
    // Reached when the null window was wanted and when SDL failed, so a back end exists in either
    // case. Callers learn which one from the returned kind.
    if (!s.backend) s.backend = WindowBackend_CreateNull();
    return s.backend->Kind();
}

void Window_Shutdown()
{
    WindowState& s = State();
    // Without a back end nothing is cleared, not even events or test monitors set beforehand.
    if (!s.backend) return;
    // The window goes while its back end is still there, since releasing the mouse needs it.
    Window_Destroy();
    s.backend.reset();
    s.events.clear();
    s.nullMonitors.clear();
}

WindowBackendKind Window_GetBackend()
{
    const WindowState& s = State();
    return s.backend ? s.backend->Kind() : WindowBackendKind::kNull;
}

// ---- the window --------------------------------------------------------------------------------
WindowSize Window_FitToScreen(int32_t width, int32_t height, uint32_t infoFlags, int32_t screenWidth, int32_t screenHeight,
                              int32_t frameAllowance)
{
    const bool keepAspect = (infoFlags & WINDOW_INFO_KEEP_ASPECT) != 0;
    // 64 bits, because the products below can exceed 32 bits.
    int64_t w = std::max(width, 1);
    int64_t h = std::max(height, 1);
    // A screen width of 0 means no limit. With the aspect kept, 1920x1080 on a screen 1280 wide
    // becomes 1280x720: 1080 * 1280 / 1920 = 720.
    if (screenWidth > 0 && w > screenWidth) {
        if (keepAspect) h = h * screenWidth / w;
        w = screenWidth;
    }
    const int64_t room = int64_t{screenHeight} - frameAllowance;
    // Height is checked after width and uses the width already reduced, so the second step can
    // only shrink it further. 1000x2000 with room for 1000 becomes 500x1000. If the frame would
    // take the whole screen, the height is left alone.
    if (screenHeight > 0 && room > 0 && h > room) {
        if (keepAspect) w = w * room / h;
        h = room;
    }
    // Scaling can round down to 0: 4000x1 on a screen 1000 wide gives a height of 0, raised to 1
    // here.
    return {static_cast<int32_t>(std::max<int64_t>(w, 1)), static_cast<int32_t>(std::max<int64_t>(h, 1))};
}

bool Window_Create(const WindowCreateParams& params)
{
    WindowState& s = State();
    if (!s.backend) Window_Init(WindowBackendKind::kNull);
    // The old window goes before the state is reset for the new one.
    s.backend->Destroy();
    s.params = params;
    s.caption = params.caption ? params.caption : "";
    s.params.caption = s.caption.c_str();
    // A quit meant for the previous window must not end the new one.
    s.quitPosted = false;
    s.quitRequested = false;
    s.focus = true;
    s.resize = {};
    s.captureCount = 0;
    Window_ClearTouchPointers();
    // The back end calls Window_GetSizeLimits while creating, so limits set earlier reach the new
    // window. On failure the back end stays, without a window.
    if (!s.backend->Create(s.params)) {
        ReleaseConsole->Output("Failed to create mainwindow\n");
        return false;
    }
    // Both the window flags and the player's option must ask for the cursor. A cursor chosen
    // before the window existed is replaced here.
    const bool cursorShown = (params.infoFlags & WINDOW_INFO_SHOW_CURSOR) != 0 && params.showCursorOption;
    s.cursor = cursorShown ? WINDOW_CURSOR_ARROW : -1;
    s.backend->ShowCursor(s.cursor);
    return true;
}

void Window_Destroy()
{
    WindowState& s = State();
    // Gives the mouse back while the window still exists, in case a button is held as it closes.
    if (s.captureCount > 0 && Window_Exists()) s.backend->CaptureMouse(false);
    s.captureCount = 0;
    if (s.backend) s.backend->Destroy();
}

// The gate for the calls below that need a window. Clipboard, Num Lock and message boxes need only
// a back end and do not use it.
bool Window_Exists()
{
    const WindowState& s = State();
    return s.backend && s.backend->Exists();
}

WindowSize Window_GetClientSize() { return Window_Exists() ? State().backend->ClientSize() : WindowSize{0, 0}; }

void Window_SetCaption(const char* caption)
{
    WindowState& s = State();
    // Kept even without a window, because message boxes use it as their title.
    s.caption = caption ? caption : "";
    if (Window_Exists()) s.backend->SetCaption(s.caption);
}

const std::string& Window_GetCaption() { return State().caption; }

void Window_SetFullscreen(bool on)
{
    if (Window_Exists()) State().backend->SetFullscreen(on);
}

void Window_SetClientSize(int32_t width, int32_t height, bool keepPosition)
{
    if (Window_Exists()) State().backend->SetClientSize(width, height, keepPosition);
}

WindowSize Window_GetMonitorSize() { return Window_Exists() ? State().backend->MonitorSize() : WindowSize{0, 0}; }
WindowSize Window_GetMouseScreenPosition() { return Window_Exists() ? State().backend->GlobalMouse() : WindowSize{0, 0}; }

void Window_SetMouseScreenPosition(int32_t x, int32_t y)
{
    if (Window_Exists()) State().backend->WarpMouseGlobal(x, y);
}

bool Window_IsFullscreen() { return Window_Exists() && State().backend->IsFullscreen(); }

void Window_SetSizeLimits(const WindowSizeLimits& limits)
{
    // Stored first, so that the limits outlive this window and apply to the next.
    State().limits = limits;
    if (Window_Exists()) State().backend->ApplySizeLimits(limits);
}

const WindowSizeLimits& Window_GetSizeLimits() { return State().limits; }

void Window_BringToFront()
{
    if (Window_Exists()) State().backend->BringToFront();
}

bool Window_HasFocus() { return Window_Exists() && State().focus; }

double Window_GetDisplayFrequency() { return Window_Exists() ? State().backend->DisplayFrequency() : 0.0; }

void* Window_GetNativeHandle() { return Window_Exists() ? State().backend->NativeHandle() : nullptr; }

const WindowCreateParams& Window_CurrentParams() { return State().params; }

// ---- message pump and quitting -----------------------------------------------------------------
void Window_ProcessMessages()
{
    WindowState& s = State();
    if (!s.backend || !OnMainThread()) return;
    if (g_signalSeen != 0) {
        ReleaseConsole->Output("Signal %d: ending the game\n", static_cast<int>(g_signalSeen));
        // Clearing the note stops the same signal from being reported again at the next pump.
        g_signalSeen = 0;
        s.quitPosted = true;
    }
    // Once a quit is posted, further input is left unread in the back end's queue.
    if (!s.quitPosted) s.backend->Pump();
    // Tested again because a close event seen during Pump posts a quit, which is then handled in
    // the same call.
    if (s.quitPosted) {
        // Cleared before the handler runs, so a quit posted by the handler survives to the next
        // pump.
        s.quitPosted = false;
        s.quitRequested = true;
        if (s.quitHandler) s.quitHandler();
    }
}

void Window_PostQuit() { State().quitPosted = true; }

bool Window_QuitRequested() { return State().quitRequested; }

void Window_ClearQuit()
{
    State().quitPosted = false;
    State().quitRequested = false;
}

// Returns the handler it replaces, so a caller can put it back later.
WindowQuitHandler Window_SetQuitHandler(WindowQuitHandler handler)
{
    WindowQuitHandler previous = State().quitHandler;
    State().quitHandler = handler;
    return previous;
}

void Window_OnCloseRequest()
{
    ReleaseConsole->Output("###game_end###254\n");
    Window_PostQuit();
}

void Window_OnFocusChange(bool active)
{
    State().focus = active;
    // Releases made while another window has the focus never arrive here; without this, a key held
    // during the switch would stay down.
    std::fill(std::begin(State().keysDown), std::end(State().keysDown), false);
    WindowEvent event{WindowEventKind::kFocus};
    event.code = active ? 1 : 0;
    Window_QueueEvent(event);
}

// ---- input events ------------------------------------------------------------------------------
void Window_QueueEvent(const WindowEvent& event)
{
    // The live keyboard is updated even when the queue is full, so a lost event cannot leave a key
    // stuck.
    if (event.kind == WindowEventKind::kKeyDown || event.kind == WindowEventKind::kKeyUp)
        Window_SetKeyDown(event.code, event.kind == WindowEventKind::kKeyDown);
    std::deque<WindowEvent>& events = State().events;
    // When full, the newest event is dropped and the older ones keep their order.
    if (events.size() < kWindowEventQueueMax) events.push_back(event);
}

bool Window_PopEvent(WindowEvent* event)
{
    std::deque<WindowEvent>& events = State().events;
    // On an empty queue the caller's event is left untouched.
    if (events.empty()) return false;
    *event = events.front();
    events.pop_front();
    return true;
}

void Window_PushEvent(const WindowEvent& event)
{
    // Moves the live position as a real motion would. Button events pushed this way leave the
    // capture count and the position alone.
    if (event.kind == WindowEventKind::kMouseMove) Window_SetMousePosition(event.x, event.y);
    Window_QueueEvent(event);
}

void Window_ClearEvents() { State().events.clear(); }

size_t Window_PendingEvents() { return State().events.size(); }

void Window_SetMousePosition(int32_t x, int32_t y)
{
    State().mouseX = x;
    State().mouseY = y;
}

void Window_OnMouseButton(bool down, int32_t button, int32_t x, int32_t y)
{
    WindowState& s = State();
    // Keep the mouse while a button is held, so that a release outside the window arrives.
    if (down) {
        // The first button pressed captures and the last one released lets go: left down, right
        // down, left up, right up gives counts 1, 2, 1, 0, with two capture calls in all.
        if (s.captureCount++ == 0) s.backend->CaptureMouse(true);
    } else if (s.captureCount <= 1) {
        if (s.captureCount == 1) s.backend->CaptureMouse(false);
        // A release without a counted press, such as one pressed before the window was made, stays
        // at 0 instead of going negative.
        s.captureCount = 0;
    } else {
        --s.captureCount;
    }
    Window_SetMousePosition(x, y);
    WindowEvent event{down ? WindowEventKind::kMouseDown : WindowEventKind::kMouseUp};
    event.code = button;
    event.x = x;
    event.y = y;
    Window_QueueEvent(event);
}

bool Window_IsMouseCaptured() { return State().captureCount > 0; }

// ---- the live keyboard -------------------------------------------------------------------------
bool Window_IsKeyDown(int32_t code) { return code >= 0 && code < 256 && State().keysDown[code]; }

void Window_SetKeyDown(int32_t code, bool down)
{
    // Codes outside the table are ignored, so callers may pass on any event code.
    if (code >= 0 && code < 256) State().keysDown[code] = down;
}

void Window_SynthesizeKey(int32_t code, bool down)
{
    WindowEvent event{down ? WindowEventKind::kKeyDown : WindowEventKind::kKeyUp};
    event.code = code;
    // Queueing also updates the live keyboard, so Window_IsKeyDown sees made-up keys too.
    Window_QueueEvent(event);
}

bool Window_GetNumLock()
{
    const WindowState& s = State();
    return s.backend && s.backend->NumLockOn();
}

void Window_SetNumLock(bool on)
{
    constexpr int32_t kNumLock = 0x90;
    WindowState& s = State();
    if (s.backend) s.backend->SetNumLock(on);
    // The game sees a full press and release whatever the new state is, and the live keyboard ends
    // with the key up.
    Window_SynthesizeKey(kNumLock, true);
    Window_SynthesizeKey(kNumLock, false);
}

int32_t Window_GetMouseX() { return State().mouseX; }
int32_t Window_GetMouseY() { return State().mouseY; }

// ---- touch pointers ----------------------------------------------------------------------------
namespace {

int FindTouch(int32_t id)
{
    for (int i = 0; i < kWindowTouchPointers; ++i) {
        // The state is tested as well because a freed record has its id reset to 0, which may also
        // be a real finger's id.
        if (g_TouchPointers[i].state != 0 && g_TouchPointers[i].id == id) return i;
    }
    return -1;
}

void QueueTouch(WindowEventKind kind, int index, int32_t x, int32_t y)
{
    // Fingers beyond this limit are still tracked in the records but give no events.
    if (index >= kWindowTouchDevices) return;
    WindowEvent event{kind};
    event.code = index;
    event.x = x;
    event.y = y;
    Window_QueueEvent(event);
}

}  // namespace

void Window_SnapshotTouchPointers()
{
    std::copy(std::begin(g_TouchPointers), std::end(g_TouchPointers), std::begin(g_TouchPointersPrevious));
}

void Window_ClearTouchPointers()
{
    std::fill(std::begin(g_TouchPointers), std::end(g_TouchPointers), WindowTouchPointer{});
    std::fill(std::begin(g_TouchPointersPrevious), std::end(g_TouchPointersPrevious), WindowTouchPointer{});
}

void Window_TouchDown(int32_t id, int32_t x, int32_t y)
{
    for (int i = 0; i < kWindowTouchPointers; ++i) {
        WindowTouchPointer& p = g_TouchPointers[i];
        // The first free record is taken, so a new finger reuses the lowest index released. When
        // all are in use the touch is ignored, and its later moves and release find no record.
        if (p.state != 0) continue;
        p = {TOUCH_STATE_PRESSED, x, y, 0, id};
        QueueTouch(WindowEventKind::kTouchDown, i, x, y);
        return;
    }
}

void Window_TouchMove(int32_t id, int32_t x, int32_t y)
{
    const int i = FindTouch(id);
    if (i < 0) return;
    g_TouchPointers[i].x = x;
    g_TouchPointers[i].y = y;
    g_TouchPointers[i].state = TOUCH_STATE_MOVED;
    QueueTouch(WindowEventKind::kTouchMove, i, x, y);
}

void Window_TouchUp(int32_t id, int32_t x, int32_t y)
{
    const int i = FindTouch(id);
    if (i < 0) return;
    QueueTouch(WindowEventKind::kTouchUp, i, x, y);
    // State 0 frees the record, while the last position stays readable.
    g_TouchPointers[i] = {0, x, y, 0, 0};
}

// ---- display reset requests --------------------------------------------------------------------
WindowResizeRequest& Window_Resize() { return State().resize; }

void Window_OnClientResized(int32_t width, int32_t height)
{
    WindowResizeRequest& r = State().resize;
    // While a countdown runs, further resizes change nothing in the pending request.
    if (r.countdown > 0) return;
    r.sizeChanged = true;
    r.countdown = 10;
    // An empty client area is stored as -1 by -1, even if only one side is 0.
    const bool empty = width <= 0 || height <= 0;
    r.width = empty ? -1 : width;
    r.height = empty ? -1 : height;
}

// ---- cursor ------------------------------------------------------------------------------------
void Window_SetCursor(int32_t kind)
{
    WindowState& s = State();
    // -1 is let through because it hides the cursor; other values out of range give the arrow.
    if (kind < -1 || kind >= kWindowCursorKinds) kind = WINDOW_CURSOR_ARROW;
    s.cursor = kind;
    if (Window_Exists()) s.backend->ShowCursor(kind);
}

int32_t Window_GetCursor() { return State().cursor; }

// ---- clipboard ---------------------------------------------------------------------------------
bool Window_SetClipboardText(const char* text)
{
    WindowState& s = State();
    // Null clears to empty text instead of reaching the back end, which takes a valid string.
    return s.backend && s.backend->SetClipboardText(text ? text : "");
}

std::string Window_GetClipboardText()
{
    WindowState& s = State();
    return s.backend ? s.backend->GetClipboardText() : std::string();
}

bool Window_HasClipboardText()
{
    WindowState& s = State();
    return s.backend && s.backend->HasClipboardText();
}

// ---- message boxes -----------------------------------------------------------------------------
int32_t Window_ShowMessage(const char* text)
{
    WindowState& s = State();
    // A message can come before any window was set up; the null window then sends it to the
    // console.
    if (!s.backend) Window_Init(WindowBackendKind::kNull);
    return s.backend->ShowMessage(s.caption, text ? text : "");
}

int32_t Window_ShowErrorDialog(const char* text, bool offerIgnore)
{
    WindowState& s = State();
    if (!s.backend) Window_Init(WindowBackendKind::kNull);
    return s.backend->ShowErrorDialog(s.caption, text ? text : "", offerIgnore);
}

// ---- geometry ----------------------------------------------------------------------------------
WindowPoint Window_GetPosition() { return Window_Exists() ? State().backend->Position() : WindowPoint{0, 0}; }

void Window_SetPosition(int32_t x, int32_t y)
{
    if (Window_Exists()) State().backend->SetPosition(x, y);
}

void Window_SetClientSize(int32_t width, int32_t height)
{
    // Sizes that are not positive are ignored here, while the overload with keepPosition passes
    // them on for the back end to deal with.
    if (width > 0 && height > 0 && Window_Exists()) State().backend->SetClientSize(width, height);
}

void Window_SetBordered(bool bordered)
{
    if (Window_Exists()) State().backend->SetBordered(bordered);
}

bool Window_IsBordered() { return Window_Exists() && State().backend->IsBordered(); }

WindowSize Window_GetDisplaySize() { return Window_Exists() ? State().backend->DisplaySize() : WindowSize{0, 0}; }

// ---- monitors ----------------------------------------------------------------------------------

std::vector<WindowMonitor> Window_GetMonitors()
{
    const WindowState& s = State();
    if (!s.backend) return {};
    // A test's list counts only for the null window, and only when it is not empty.
    if (s.backend->Kind() == WindowBackendKind::kNull && !s.nullMonitors.empty()) return s.nullMonitors;
    return s.backend->Monitors();
}

// Window_Shutdown empties this list, and Window_Init runs it when a back end exists, so set the
// list after changing back ends.
void Window_SetNullMonitors(std::vector<WindowMonitor> monitors) { State().nullMonitors = std::move(monitors); }

std::vector<MonitorRect> Window_GetMonitorRects(double x1, double y1, double x2, double y2)
{
    std::vector<MonitorRect> rects;
    for (const WindowMonitor& m : Window_GetMonitors()) {
        MonitorRect r{};
        const double l = m.left, t = m.top, rt = m.right, b = m.bottom;
        // Entries 0 to 3 hold the overlap and stay zero without one. For an area from 1800 to 2200
        // and a monitor from 0 to 1920, the overlap runs from 1800 to 1920. Areas that only touch
        // do not overlap.
        if (x2 > l && x1 < rt && y2 > t && y1 < b) r = {std::max(x1, l), std::max(y1, t), std::min(x2, rt), std::min(y2, b)};
        // Entries 4 to 7 hold the whole monitor; Window_FitToMonitors measures distances against
        // them.
        r[4] = l, r[5] = t, r[6] = rt, r[7] = b;
        rects.push_back(r);
    }
    return rects;
}

void Window_FitToMonitors()
{
    if (!Window_Exists()) return;
    const WindowPoint p = Window_GetPosition();
    const WindowSize size = Window_GetClientSize();
    const double x1 = p.x, y1 = p.y, x2 = x1 + size.width, y2 = y1 + size.height;
    const std::vector<MonitorRect> rects = Window_GetMonitorRects(x1, y1, x2, y2);
    for (const MonitorRect& r : rects)
        if ((r[2] - r[0]) * (r[3] - r[1]) > 0) return;  // on a monitor: it stays
    // The nearest monitor: the smallest distance between the closest points.
    const MonitorRect* nearest = nullptr;
    double best = 0;
    for (const MonitorRect& r : rects) {
        // The gap along one axis, 0 where the two ranges meet. A window starting at 2000 beside a
        // monitor that ends at 1920 has a dx of 80.
        const double dx = x2 < r[4] ? r[4] - x2 : (x1 > r[6] ? x1 - r[6] : 0);
        const double dy = y2 < r[5] ? r[5] - y2 : (y1 > r[7] ? y1 - r[7] : 0);
        const double d = dx * dx + dy * dy;
        // Squared distances order the same way as real ones. On a tie the earlier monitor wins.
        if (!nearest || d < best) nearest = &r, best = d;
    }
    // Only an empty monitor list gets here without a nearest one; the window then stays put.
    if (!nearest) return;
    const MonitorRect& m = *nearest;
    int32_t x = p.x, y = p.y;
    // Moves just far enough to bring the window inside the near edge, each axis on its own. A
    // window 800 wide at 2000 goes to 1920 - 800 = 1120, and one lying wholly to the left goes to
    // the monitor's left edge.
    if (x2 < m[4]) x = int32_t(m[4]);
    else if (x1 > m[6]) x = int32_t(m[6]) - size.width;
    if (y2 < m[5]) y = int32_t(m[5]);
    else if (y1 > m[7]) y = int32_t(m[7]) - size.height;
    Window_SetPosition(x, y);
    Window_SetClientSize(size.width, size.height);
    // Marks a size change without starting the countdown that Window_OnClientResized uses.
    State().resize.sizeChanged = true;
}

WindowDpi Window_GetDisplayDpi() { return Window_Exists() ? State().backend->DisplayDpi() : WindowDpi{96.0f, 96.0f}; }

void Window_WarpMouse(int32_t x, int32_t y)
{
    // Without the focus the pointer belongs to another program and is not moved.
    if (Window_Exists() && State().focus) State().backend->WarpMouse(x, y);
}
