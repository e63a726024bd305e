// The null window: a window that exists only as its recorded state. Used when there is no display
// and by the tests. Input comes only through Window_PushEvent; message boxes go to the consoles.
#include "core/console.h"
#include "platform/window/backend.h"

namespace {

// Answers window calls from plain fields: setters store a value, getters read it back, and calls
// with nothing to record do nothing. Create always succeeds and takes size, border and fullscreen
// from its parameters. The monitor and display sizes are the window's own size, so the window
// fills its pretended screen. No event starts here, as Pump is empty, and both message calls
// return 1 at once instead of waiting for an answer.
class NullWindow final : public WindowBackend {
public:
    WindowBackendKind Kind() const override { return WindowBackendKind::kNull; }

    bool Create(const WindowCreateParams& params) override
    {
        // No screen limits the size; the window is as large as asked.
        size_ = Window_FitToScreen(params.width, params.height, params.infoFlags, 0, 0, 0);
        fullscreen_ = (params.infoFlags & WINDOW_INFO_FULLSCREEN) != 0;
        bordered_ = (params.infoFlags & WINDOW_INFO_BORDERLESS) == 0;
        position_ = {0, 0};
        exists_ = true;
        return true;
    }
    // Only the flag changes. The next Create overwrites size, border, fullscreen and position,
    // while clipboard, mouse and Num Lock carry over.
    void Destroy() override { exists_ = false; }
    bool Exists() const override { return exists_; }

    WindowSize ClientSize() const override { return size_; }
    void SetCaption(const std::string&) override {}
    void SetFullscreen(bool on) override { fullscreen_ = on; }
    void SetClientSize(int32_t width, int32_t height, bool) override { size_ = {width, height}; }
    WindowSize MonitorSize() const override { return size_; }
    WindowSize GlobalMouse() const override { return mouse_; }
    void WarpMouseGlobal(int32_t x, int32_t y) override { mouse_ = {x, y}; }
    void ApplySizeLimits(const WindowSizeLimits&) override {}
    bool IsFullscreen() const override { return fullscreen_; }
    void BringToFront() override {}
    // Zero means an unknown rate, the value the SDL window also returns when it cannot read the
    // display mode.
    double DisplayFrequency() const override { return 0.0; }
    void* NativeHandle() const override { return nullptr; }
    void Pump() override {}
    void ShowCursor(int32_t) override {}
    void CaptureMouse(bool) override {}

    bool NumLockOn() override { return numLock_; }
    void SetNumLock(bool on) override { numLock_ = on; }

    bool SetClipboardText(const char* text) override
    {
        clipboard_ = text;
        return true;
    }
    std::string GetClipboardText() override { return clipboard_; }
    bool HasClipboardText() override { return !clipboard_.empty(); }

    int32_t ShowMessage(const std::string&, const char* text) override
    {
        ReleaseConsole->Output("%s\n", text);
        return 1;
    }
    // The error report has already written the text to the console; nobody is there to answer.
    int32_t ShowErrorDialog(const std::string&, const char*, bool) override { return 1; }

    WindowPoint Position() const override { return position_; }
    void SetPosition(int32_t x, int32_t y) override { position_ = {x, y}; }
    void SetClientSize(int32_t width, int32_t height) override { size_ = {width, height}; }
    void SetBordered(bool bordered) override { bordered_ = bordered; }
    bool IsBordered() const override { return bordered_; }
    WindowSize DisplaySize() const override { return size_; }
    WindowDpi DisplayDpi() const override { return {96.0f, 96.0f}; }
    // No motion event will follow, so the front's position is written directly; mouse_, the screen
    // position, is left alone.
    void WarpMouse(int32_t x, int32_t y) override { Window_SetMousePosition(x, y); }
    // One monitor at the origin, {0, 0, 640, 480} for a 640x480 window, even after SetPosition has
    // moved the window. Window_GetMonitors prefers a test's own list to this one.
    std::vector<WindowMonitor> Monitors() const override { return {{0, 0, size_.width, size_.height}}; }

private:
    bool exists_ = false;
    bool fullscreen_ = false;
    bool bordered_ = true;
    WindowSize size_{0, 0};
    WindowSize mouse_{0, 0};
    WindowPoint position_{0, 0};
    std::string clipboard_;
    bool numLock_ = false;
};

}  // namespace

std::unique_ptr<WindowBackend> WindowBackend_CreateNull() { return std::make_unique<NullWindow>(); }
