// The SDL2 window: one SDL window, its events turned into WindowEvents, system cursors, the SDL
// clipboard and SDL message boxes.
#include <SDL2/SDL.h>

#include <algorithm>
#include <array>

#include "core/console.h"
#include "platform/window/backend.h"
#include "platform/window/keys.h"
#include "platform/window/modal_box.h"

namespace {

// Drives a single SDL window and feeds what happens to it into the window front.
// WindowBackend_CreateSdl starts SDL's video subsystem and hands out the window object, whose
// destructor shuts the subsystem down again. Pump drains SDL's queue through Handle, which sorts
// each event to a small handler; these update the live state (mouse position, Shift sides,
// touches, focus) and queue WindowEvents for the game. Most other methods pass straight to SDL
// with window_, so they expect Create to have succeeded. Message boxes block the caller and run
// under a ModalBoxSignals guard.
constexpr int32_t kLeftShift = 0xA0;
// Both codes are indices into the front's 256-entry live keyboard; HandleKey passes them only to
// Window_SetKeyDown.
constexpr int32_t kRightShift = 0xA1;

// Each KMOD mask covers the left and the right key, so either side sets the bit. Serves key events
// and, through SDL_GetModState, wheel events.
uint8_t KeyModifiers(uint16_t mod)
{
    uint8_t mask = 0;
    if (mod & KMOD_SHIFT) mask |= WINDOW_MOD_SHIFT;
    if (mod & KMOD_ALT) mask |= WINDOW_MOD_ALT;
    if (mod & KMOD_CTRL) mask |= WINDOW_MOD_CTRL;
    return mask;
}

// SDL button numbers to ours: 1 left, 2 right, 3 middle, 4 and 5 the X buttons.
int32_t ButtonNumber(uint8_t sdlButton)
{
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 3;
        case SDL_BUTTON_X1: return 4;
        case SDL_BUTTON_X2: return 5;
        // 0 marks a button without a number here; HandleButton drops it, so it never enters the
        // front's count of held buttons.
        default: return 0;
    }
}

// The system cursor of each cursor kind; kind 1 is "none" (the cursor is hidden).
constexpr SDL_SystemCursor kCursorShapes[kWindowCursorKinds] = {
    SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR, SDL_SYSTEM_CURSOR_IBEAM, SDL_SYSTEM_CURSOR_SIZENESW,
    SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEWE,    SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_WAIT,
    SDL_SYSTEM_CURSOR_HAND,   SDL_SYSTEM_CURSOR_NO,       SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_SIZEALL,
};

// Decodes UTF-8 text into code points (malformed bytes are skipped).
template <typename Fn>
void ForEachCodePoint(const char* text, Fn fn)
{
    // Unsigned bytes matter: with a signed char, bytes from 0x80 up would turn negative and the
    // shifts below would not match.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p;
        // The lead byte's top bits give the number of continuation bytes: 0xxxxxxx none, 110xxxxx
        // one, 1110xxxx two, 11110xxx three. Anything else, a stray continuation byte included, is
        // -1 and is stepped over.
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0) {
            ++p;
            continue;
        }
        // Keeps the payload bits of the lead byte. For E2 82 AC extra is 2, the mask is 0x0F and c
        // starts as 2; the loop then makes 0x82 and finally 0x20AC, the euro sign.
        c &= extra == 0 ? 0x7F : (0x3F >> extra);
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i, ++p) {
            // The bad byte is not consumed, so the outer loop looks at it again as a possible lead
            // byte. The terminating zero fails this test too, which keeps a cut-off sequence from
            // running past the end of the text.
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        if (ok) fn(static_cast<int32_t>(c));
    }
}

// Owns the SDL window and the system cursors made so far. The video subsystem must already be up
// when an object is made, because the destructor gives back one reference to it.
class SdlWindow final : public WindowBackend {
public:
    ~SdlWindow() override
    {
        // The window and cursors belong to the video subsystem, so they go before it is shut down.
        Destroy();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    WindowBackendKind Kind() const override { return WindowBackendKind::kSdl; }

    bool Create(const WindowCreateParams& params) override
    {
        // A repeated Create replaces the window. The old one is gone even if no new one can be
        // made.
        Destroy();
        const bool borderless = (params.infoFlags & WINDOW_INFO_BORDERLESS) != 0;
        // The window starts hidden so that fitting, centring and going fullscreen happen before
        // SDL_ShowWindow makes it visible.
        Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
        if (borderless) flags |= SDL_WINDOW_BORDERLESS;
        if (params.infoFlags & WINDOW_INFO_RESIZABLE) flags |= SDL_WINDOW_RESIZABLE;
        // The GPU layer draws with OpenGL into this window; a driver without OpenGL still gets a
        // window (the GPU layer then finds no context).
        const int w = std::max(params.width, 1), h = std::max(params.height, 1);
        // Up to three tries, each made only if the one before gave no window: OpenGL without depth
        // and stencil, OpenGL with SDL's default attributes, then a plain window. The attributes
        // are set first because SDL picks the pixel format when it creates the window.
        if (params.openGL) {
            // A colour buffer alone: the GPU layer keeps the window's depth-stencil buffer in a
            // texture of its own, so that frames drawn without depth bind none (a software driver
            // then takes its quicker paths).
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
            SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
            window_ = SDL_CreateWindow(params.caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags | SDL_WINDOW_OPENGL);
            if (window_ == nullptr) {  // none to be had: the frame is drawn offscreen and copied in
                // Takes back the zero depth and stencil requests, so the second try asks for SDL's
                // defaults.
                SDL_GL_ResetAttributes();
                window_ = SDL_CreateWindow(params.caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags | SDL_WINDOW_OPENGL);
            }
        }
        if (window_ == nullptr) {
            window_ = SDL_CreateWindow(params.caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
        }
        if (window_ == nullptr) {
            ErrorConsole->Output("SDL_CreateWindow: %s\n", SDL_GetError());
            return false;
        }
        // Fit the window to its screen, leaving room for the caption and frame.
        SDL_DisplayMode mode;
        // If the display or its mode cannot be read, fitting is skipped and the window keeps the
        // size it was created with.
        if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) == 0) {
            int top = 0, left = 0, bottom = 0, right = 0;
            // A borderless window, or one whose frame size the system will not tell, counts as
            // having no frame. With a 30 high caption and a 5 high bottom edge, a 1080 high screen
            // leaves 1045 for the client area.
            if (borderless || SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = bottom = 0;
            const WindowSize fit = Window_FitToScreen(params.width, params.height, params.infoFlags, mode.w, mode.h, top + bottom);
            SDL_SetWindowSize(window_, fit.width, fit.height);
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
        // The front keeps the limits, so those set before this window existed take effect here.
        ApplySizeLimits(Window_GetSizeLimits());
        if (params.infoFlags & WINDOW_INFO_FULLSCREEN) SetFullscreen(true);
        SDL_ShowWindow(window_);
        // Typed characters come only from SDL_TEXTINPUT events, which SDL sends while text input
        // is on.
        SDL_StartTextInput();
        return true;
    }

    void Destroy() override
    {
        // Emptying each slot lets ShowCursor create the cursor again for a later window, and makes
        // a second Destroy harmless.
        for (SDL_Cursor*& cursor : cursors_) {
            if (cursor) SDL_FreeCursor(cursor);
            cursor = nullptr;
        }
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
    }

    bool Exists() const override { return window_ != nullptr; }

    WindowSize ClientSize() const override
    {
        // These are window units, not pixels: with high DPI allowed, the drawable area can be
        // larger.
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        return {w, h};
    }

    void SetCaption(const std::string& caption) override { SDL_SetWindowTitle(window_, caption.c_str()); }

    // The desktop kind of fullscreen covers the screen at its current resolution, without a change
    // of video mode.
    void SetFullscreen(bool on) override { SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0); }

    void SetClientSize(int32_t width, int32_t height, bool keepPosition) override
    {
        SDL_SetWindowSize(window_, std::max(width, 1), std::max(height, 1));
        if (!keepPosition) {
            // SDL returns a negative index when it cannot tell the display; the first display is
            // used then.
            const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
        }
    }

    WindowSize MonitorSize() const override
    {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &bounds) != 0) return ClientSize();
        return {bounds.w, bounds.h};
    }

    WindowSize GlobalMouse() const override
    {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        return {x, y};
    }

    void WarpMouseGlobal(int32_t x, int32_t y) override { SDL_WarpMouseGlobal(x, y); }

    void ApplySizeLimits(const WindowSizeLimits& limits) override
    {
        // SDL rejects sizes that are not positive, so an unset minimum becomes 1.
        SDL_SetWindowMinimumSize(window_, std::max(limits.minWidth, 1), std::max(limits.minHeight, 1));
        // A maximum of 0 or less means no limit and becomes 16384, each axis on its own.
        constexpr int kNoLimit = 1 << 14;  // SDL wants a positive maximum
        SDL_SetWindowMaximumSize(window_, limits.maxWidth > 0 ? limits.maxWidth : kNoLimit,
                                 limits.maxHeight > 0 ? limits.maxHeight : kNoLimit);
    }

    // SDL's desktop fullscreen value contains this bit, so the test also holds for the mode
    // SetFullscreen chooses.
    bool IsFullscreen() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

    void BringToFront() override
    {
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
    }

    double DisplayFrequency() const override
    {
        SDL_DisplayMode mode;
        // 0.0 means unknown; SDL itself reports a rate of 0 when the mode does not state one.
        if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window_), &mode) != 0) return 0.0;
        return mode.refresh_rate;
    }

    void* NativeHandle() const override { return window_; }

    void Pump() override
    {
        SDL_Event e;
        while (SDL_PollEvent(&e)) Handle(e);
    }

    void ShowCursor(int32_t kind) override
    {
        // Negative kinds, the "none" kind and kinds past the table all hide the cursor, so the
        // table below is indexed only within its bounds.
        if (kind < 0 || kind == WINDOW_CURSOR_NONE || kind >= kWindowCursorKinds) {
            SDL_ShowCursor(SDL_DISABLE);
            return;
        }
        // A reference to the cache slot: each system cursor is created at its first use and kept
        // until Destroy.
        SDL_Cursor*& cursor = cursors_[static_cast<size_t>(kind)];
        if (cursor == nullptr) cursor = SDL_CreateSystemCursor(kCursorShapes[kind]);
        // If SDL has no such cursor, the previous shape stays and is still made visible.
        if (cursor) SDL_SetCursor(cursor);
        SDL_ShowCursor(SDL_ENABLE);
    }

    void CaptureMouse(bool on) override { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

    bool NumLockOn() override { return (SDL_GetModState() & KMOD_NUM) != 0; }
    void SetNumLock(bool on) override
    {
        const SDL_Keymod mod = SDL_GetModState();
        // This changes only the modifier state SDL reports, not the keyboard's own lock or its
        // light. Only the Num Lock bit is touched.
        SDL_SetModState(static_cast<SDL_Keymod>(on ? (mod | KMOD_NUM) : (mod & ~KMOD_NUM)));
    }

    bool SetClipboardText(const char* text) override { return SDL_SetClipboardText(text) == 0; }

    std::string GetClipboardText() override
    {
        // SDL hands over an allocated string, which has to be copied before SDL_free releases it.
        char* text = SDL_GetClipboardText();
        std::string result = text ? text : "";
        SDL_free(text);
        return result;
    }

    bool HasClipboardText() override { return SDL_HasClipboardText() == SDL_TRUE; }

    int32_t ShowMessage(const std::string& caption, const char* text) override
    {
        if (NoScreenForBoxes()) {
            ReleaseConsole->Output("%s\n", text);
            return 1;
        }
        // The guard must be in place before SDL forks the child that shows the box. It ends with
        // this method, and a signal it caught then goes to the runner's handler.
        ModalBoxSignals signals;
        // A box closed by a signal also returns failure; its text was already on screen, so it is
        // not printed as well.
        if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption.c_str(), text, window_) != 0 && !signals.Signalled()) {
            ReleaseConsole->Output("%s\n", text);  // no way to show a box: the console has it
        }
        return 1;
    }

    // The offscreen and dummy video drivers have no screen: SDL would still try an X11 box in a
    // forked child, which cannot show without a display, and a child forked from a threaded process
    // can stall before it fails. A box there fails at once, as it would have.
    static bool NoScreenForBoxes()
    {
        // SDL names no current driver until video is initialised; the requested driver is the next
        // best answer.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver) driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        return driver && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0);
    }

    int32_t ShowErrorDialog(const std::string&, const char* text, bool offerIgnore) override
    {
        // Button ids that double as return values. Only kAbort and kIgnore leave this method; Copy
        // and Clear show the box again.
        enum { kAbort = 1, kIgnore = 0, kCopy = 2, kClear = 3 };
        // A copy, because Clear replaces the text and Copy takes whatever is shown at that time.
        std::string shown = text;
        std::array<SDL_MessageBoxButtonData, 4> buttons{};
        int count = 0;
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kAbort, "Abort"};
        if (offerIgnore) buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIgnore, "Ignore"};
        buttons[count++] = {0, kCopy, "Copy"};
        buttons[count++] = {0, kClear, "Clear"};
        if (NoScreenForBoxes()) {
            ErrorConsole->Output("%s\n", shown.c_str());
            return kAbort;
        }
        for (;;) {
            // count is 3 without the Ignore button and 4 with it, so an unused array entry is
            // never handed to SDL.
            SDL_MessageBoxData box{SDL_MESSAGEBOX_ERROR, window_, "Code Error", shown.c_str(), count, buttons.data(), nullptr};
            int pressed = -1;
            // Made anew for each showing, so every box has its own guard.
            ModalBoxSignals signals;  // SIGINT and SIGTERM close the box as Abort
            if (SDL_ShowMessageBox(&box, &pressed) != 0) {
                if (!signals.Signalled()) ErrorConsole->Output("%s\n", shown.c_str());
                return kAbort;
            }
            if (pressed == kCopy) {
                if (!shown.empty()) SDL_SetClipboardText(shown.c_str());
            } else if (pressed == kClear) {
                // From here on Copy puts this single blank on the clipboard instead of the report.
                shown.assign(1, ' ');
            } else {
                // Closing the box without a button counts as Ignore when offered, else Abort.
                return pressed == kIgnore && offerIgnore ? kIgnore : kAbort;
            }
        }
    }

    WindowPoint Position() const override
    {
        int x = 0, y = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        return {x, y};
    }
    void SetPosition(int32_t x, int32_t y) override { SDL_SetWindowPosition(window_, x, y); }
    // Unlike the overload with keepPosition, this neither recentres nor clamps;
    // Window_SetClientSize has already refused sizes that are not positive.
    void SetClientSize(int32_t width, int32_t height) override { SDL_SetWindowSize(window_, width, height); }
    void SetBordered(bool bordered) override { SDL_SetWindowBordered(window_, bordered ? SDL_TRUE : SDL_FALSE); }
    bool IsBordered() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_BORDERLESS) == 0; }
    WindowSize DisplaySize() const override
    {
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(window_);
        // Without a known display the window's own size stands in, as in MonitorSize.
        if (display < 0 || SDL_GetDesktopDisplayMode(display, &mode) != 0) return ClientSize();
        return {mode.w, mode.h};
    }
    WindowDpi DisplayDpi() const override
    {
        float h = 0, v = 0;
        const int display = SDL_GetWindowDisplayIndex(window_);
        // Both axes must be positive, otherwise the usual 96 is returned for both, so callers can
        // divide by the result.
        if (display < 0 || SDL_GetDisplayDPI(display, nullptr, &h, &v) != 0 || h <= 0 || v <= 0) return {96.0f, 96.0f};
        return {h, v};
    }
    // SDL answers the warp with a motion event, so the front learns the new position at a later
    // Pump.
    void WarpMouse(int32_t x, int32_t y) override { SDL_WarpMouseInWindow(window_, x, y); }
    std::vector<WindowMonitor> Monitors() const override
    {
        std::vector<WindowMonitor> monitors;
        const int count = SDL_GetNumVideoDisplays();
        for (int i = 0; i < count; ++i) {
            SDL_Rect b{};
            // Right and bottom are edges, not sizes: a 1920x1080 display to the right of another
            // gives {1920, 0, 3840, 1080}. A display that cannot be read is left out, so list
            // positions need not match SDL's indices.
            if (SDL_GetDisplayBounds(i, &b) == 0) monitors.push_back({b.x, b.y, b.x + b.w, b.y + b.h});
        }
        return monitors;
    }

private:
    void Handle(const SDL_Event& e)
    {
        switch (e.type) {
            case SDL_QUIT: Window_OnCloseRequest(); break;
            case SDL_WINDOWEVENT: HandleWindow(e.window); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: HandleKey(e.key); break;
            case SDL_TEXTINPUT:
                ForEachCodePoint(e.text.text, [](int32_t c) {
                    WindowEvent event{WindowEventKind::kChar};
                    event.code = c;
                    Window_QueueEvent(event);
                });
                break;
            case SDL_MOUSEMOTION: {
                // SDL also turns touches into mouse events. They are dropped here and in the
                // button and wheel handlers, or one touch would be reported twice.
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                // The live position moves at once, while the queued event keeps the coordinates of
                // this one motion.
                Window_SetMousePosition(e.motion.x, e.motion.y);
                WindowEvent event{WindowEventKind::kMouseMove};
                event.x = e.motion.x;
                event.y = e.motion.y;
                Window_QueueEvent(event);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: HandleButton(e.button); break;
            case SDL_MOUSEWHEEL: HandleWheel(e.wheel); break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: HandleFinger(e.tfinger); break;
            default: break;
        }
    }

    void HandleWindow(const SDL_WindowEvent& w)
    {
        switch (w.event) {
            case SDL_WINDOWEVENT_CLOSE: Window_OnCloseRequest(); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: Window_OnFocusChange(true); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: Window_OnFocusChange(false); break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // SDL also sends this when the program changes the size, going fullscreen
                // included; sizes seen while fullscreen raise no resize request.
                if (!IsFullscreen()) Window_OnClientResized(w.data1, w.data2);
                break;
            default: break;
        }
    }

    void HandleKey(const SDL_KeyboardEvent& k)
    {
        const bool down = k.type == SDL_KEYDOWN;
        const uint8_t modifiers = KeyModifiers(k.keysym.mod);
        // Alt+Enter toggles fullscreen when the game allows it; the key is reported all the same.
        if (down && !k.repeat && k.keysym.sym == SDLK_RETURN && (modifiers & WINDOW_MOD_ALT) && Window_AltEnterFullscreen()) {
            // The test for repeats above lets a held Enter toggle only once.
            SetFullscreen(!IsFullscreen());
        }
        // Alt+F4 belongs to the window manager, which closes the window; the game does not see it.
        if (down && k.keysym.sym == SDLK_F4 && (modifiers & WINDOW_MOD_ALT)) return;
        // The sides of Shift are kept in the live keyboard only; the events say Shift.
        if (k.keysym.scancode == SDL_SCANCODE_LSHIFT) Window_SetKeyDown(kLeftShift, down);
        if (k.keysym.scancode == SDL_SCANCODE_RSHIFT) Window_SetKeyDown(kRightShift, down);
        int32_t codes[2];
        // One key can stand for up to two virtual keys, and Num Lock is passed along for the
        // translation. Each code gets its own event with the same modifiers.
        const int n = Window_VirtualKeysFromSdl(k.keysym.sym, k.keysym.scancode, (k.keysym.mod & KMOD_NUM) != 0, codes);
        for (int i = 0; i < n; ++i) {
            WindowEvent event{down ? WindowEventKind::kKeyDown : WindowEventKind::kKeyUp};
            event.code = codes[i];
            event.repeat = down && k.repeat != 0;
            event.modifiers = modifiers;
            Window_QueueEvent(event);
        }
        // SDL's text events carry no control characters, so these are made from the key press,
        // auto-repeats included. 0 means the key has none.
        if (const int32_t c = down ? Window_ControlCharFromSdl(k.keysym.sym) : 0) {
            WindowEvent typed{WindowEventKind::kChar};
            typed.code = c;
            Window_QueueEvent(typed);
        }
    }

    void HandleButton(const SDL_MouseButtonEvent& b)
    {
        if (b.which == SDL_TOUCH_MOUSEID) return;  // touches arrive as finger events
        const int32_t button = ButtonNumber(b.button);
        if (button == 0) return;
        // Presses and releases pass through the same filters above, which keeps the front's count
        // of held buttons in step.
        Window_OnMouseButton(b.type == SDL_MOUSEBUTTONDOWN, button, b.x, b.y);
    }

    void HandleWheel(const SDL_MouseWheelEvent& w)
    {
        if (w.which == SDL_TOUCH_MOUSEID) return;
        int y = w.y;
        // With a flipped direction SDL reports the opposite sign; turning it back gives one
        // meaning to up and down.
        if (w.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        // A purely horizontal scroll has no vertical part and gives no event.
        if (y == 0) return;
        int x = 0, py = 0;
        const Uint32 buttons = SDL_GetMouseState(&x, &py);
        uint8_t modifiers = KeyModifiers(SDL_GetModState());
        // Held mouse buttons travel in the same mask as Shift, Alt and Ctrl.
        if (buttons & SDL_BUTTON_LMASK) modifiers |= WINDOW_MOD_LEFT;
        if (buttons & SDL_BUTTON_RMASK) modifiers |= WINDOW_MOD_RIGHT;
        if (buttons & SDL_BUTTON_MMASK) modifiers |= WINDOW_MOD_MIDDLE;
        WindowEvent event{WindowEventKind::kMouseWheel};
        // Only the direction is kept: a y of 3 gives one event with code 1, not three.
        event.code = y > 0 ? 1 : -1;
        event.modifiers = modifiers;
        event.x = x;
        event.y = py;
        Window_QueueEvent(event);
    }

    void HandleFinger(const SDL_TouchFingerEvent& f)
    {
        const WindowSize size = ClientSize();
        // SDL gives finger positions as fractions of the window: 0.5 in a window 1280 wide becomes
        // 640. The cast drops the fraction.
        const auto x = static_cast<int32_t>(f.x * static_cast<float>(size.width));
        const auto y = static_cast<int32_t>(f.y * static_cast<float>(size.height));
        const auto id = static_cast<int32_t>(f.fingerId);
        if (f.type == SDL_FINGERDOWN) Window_TouchDown(id, x, y);
        else if (f.type == SDL_FINGERMOTION) Window_TouchMove(id, x, y);
        else Window_TouchUp(id, x, y);
    }

    // Null exactly when there is no window, which is what Exists reports.
    SDL_Window* window_ = nullptr;
    std::array<SDL_Cursor*, kWindowCursorKinds> cursors_{};
};

}  // namespace

std::unique_ptr<WindowBackend> WindowBackend_CreateSdl(std::string* why)
{
    // The runner handles SIGINT and SIGTERM itself (Window_Init).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Closing the window is reported once, as the window's close event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The hints above are set first so that they hold from the moment video starts. On failure no
    // window object exists, so its destructor does not shut down a subsystem that never started.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (why) *why = SDL_GetError();
        return nullptr;
    }
    return std::make_unique<SdlWindow>();
}
