#pragma once
// The contract between the window front (window.cpp) and its back ends. Private to src/platform.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/window/window.h"

class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual WindowBackendKind Kind() const = 0;

    // Makes the window; false when it cannot.
    virtual bool Create(const WindowCreateParams& params) = 0;
    virtual void Destroy() = 0;
    virtual bool Exists() const = 0;

    virtual WindowSize ClientSize() const = 0;
    virtual void SetCaption(const std::string& caption) = 0;
    virtual void SetFullscreen(bool on) = 0;
    // A new client size; without keepPosition the window is centred on its monitor.
    virtual void SetClientSize(int32_t width, int32_t height, bool keepPosition) = 0;
    // The monitor the window is on (the null window: its own size).
    virtual WindowSize MonitorSize() const = 0;
    // The mouse in desktop coordinates; moving it there.
    virtual WindowSize GlobalMouse() const = 0;
    virtual void WarpMouseGlobal(int32_t x, int32_t y) = 0;
    virtual void ApplySizeLimits(const WindowSizeLimits& limits) = 0;
    virtual bool IsFullscreen() const = 0;
    virtual void BringToFront() = 0;
    virtual double DisplayFrequency() const = 0;
    virtual void* NativeHandle() const = 0;

    // Handles pending messages; turns input into events through the front's routines. Returns
    // after the queue is empty or a close request was seen (then the front's quit is posted).
    virtual void Pump() = 0;

    virtual void ShowCursor(int32_t kind) = 0;  // -1 or 1: hidden
    virtual void CaptureMouse(bool on) = 0;

    // The keyboard's NumLock toggle.
    virtual bool NumLockOn() = 0;
    virtual void SetNumLock(bool on) = 0;

    virtual bool SetClipboardText(const char* text) = 0;
    virtual std::string GetClipboardText() = 0;
    virtual bool HasClipboardText() = 0;

    virtual int32_t ShowMessage(const std::string& caption, const char* text) = 0;
    virtual int32_t ShowErrorDialog(const std::string& caption, const char* text, bool offerIgnore) = 0;

    // Geometry (Window_GetPosition .. Window_WarpMouse).
    virtual WindowPoint Position() const = 0;
    virtual void SetPosition(int32_t x, int32_t y) = 0;
    virtual void SetClientSize(int32_t width, int32_t height) = 0;
    virtual void SetBordered(bool bordered) = 0;
    virtual bool IsBordered() const = 0;
    virtual WindowSize DisplaySize() const = 0;
    virtual WindowDpi DisplayDpi() const = 0;
    virtual void WarpMouse(int32_t x, int32_t y) = 0;
    // Window_GetMonitors.
    virtual std::vector<WindowMonitor> Monitors() const = 0;
};

std::unique_ptr<WindowBackend> WindowBackend_CreateNull();
// Null when SDL's video cannot start; `why` then says why.
std::unique_ptr<WindowBackend> WindowBackend_CreateSdl(std::string* why);

// Front routines the back ends call.
void Window_OnCloseRequest();            // the user closed the window
void Window_OnFocusChange(bool active);  // the application became active or inactive
void Window_SetMousePosition(int32_t x, int32_t y);
// A mouse button went down or up at a client position (button 1 to 5): keeps the mouse captured
// while any button is held and queues the button event.
void Window_OnMouseButton(bool down, int32_t button, int32_t x, int32_t y);
void Window_QueueEvent(const WindowEvent& event);
const WindowCreateParams& Window_CurrentParams();
