// The window built-ins over the window layer: caption, colour, cursor, fullscreen, border,
// position and size, mouse positions, the window handle and the clipboard.
#include "world/views/window_builtins.h"

#include "core/ref_string.h"
#include "core/rvalue.h"
#include "gfx/display.h"
#include "input/input_seam.h"
#include "input/io.h"
#include "platform/window/window.h"
#include "script/arguments.h"
#include "world/views/window_mapping.h"
#include "world/rooms/world_state.h"

namespace {

constexpr int32_t kResetFrames = 10;

WindowBuiltinsState& State() { return g_World.window; }

void Real(RValue& result, double x) { RValue_AssignReal(&result, x); }

// The fields are written directly, so whatever the result held is released first.
void Pointer(RValue& result, void* p)
{
    RValue_Destroy(&result);
    result.ptr = p;
    result.flags = 0;
    result.kind = KIND_PTR;
}

// A display reset in 10 frames, unless one is further off or due in the next frame.
void RequestReset()
{
    WindowResizeRequest& r = Window_Resize();
    // A countdown of 0 or 5 becomes 10, while 1 and 30 stay as they are. Repeated requests
    // therefore push a pending reset back, but cannot delay one that is about to happen.
    if (r.countdown > kResetFrames || r.countdown == 1) return;
    r.countdown = kResetFrames;
}

// Answers 1 without asking the window, which fits window_set_visible being a row that does
// nothing.
void F_WindowGetVisible(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, 1.0); }

// Switches fullscreen and keeps the windowed size across the switch. The wanted state lives in the
// world's record, and that is what window_get_fullscreen, MayMove and SetSize consult, not the
// window itself.
void F_WindowSetFullscreen(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    WindowBuiltinsState& s = State();
    const bool on = Arg_GetBool(argc, args, 0);
    // Without this return a second request for fullscreen would store the fullscreen size over the
    // windowed one.
    if (on == s.fullscreenWanted) return;
    if (on) {
        // Has to be read before the switch, while the client area still has its windowed size.
        const WindowSize client = Window_GetClientSize();
        s.windowedWidth = client.width;
        s.windowedHeight = client.height;
    }
    s.fullscreenWanted = on;
    Window_SetFullscreen(on);
    if (!on) {
        // Border changes made during fullscreen were only recorded, so the recorded one is applied
        // now, followed by the size saved on entry.
        Window_SetBordered(s.bordered);
        Window_SetClientSize(s.windowedWidth, s.windowedHeight);
    }
    RequestReset();
}

void F_WindowGetFullscreen(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, State().fullscreenWanted ? 1.0 : 0.0); }

void F_WindowSetShowborder(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    WindowBuiltinsState& s = State();
    const bool show = Arg_GetBool(argc, args, 0);
    if (show == s.bordered) return;
    // Recorded even in fullscreen, where the window is left alone; F_WindowSetFullscreen applies
    // it on the way out.
    s.bordered = show;
    if (s.fullscreenWanted) return;
    RequestReset();
    Window_SetBordered(show);
}

void F_WindowGetShowborder(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, State().bordered ? 1.0 : 0.0); }

void F_WindowSetCaption(RValue&, CInstance*, CInstance*, int argc, RValue* args) { Window_SetCaption(Arg_GetString(argc, args, 0)); }

// The caption is read back from the window, as the world's record keeps no copy that this function
// consults.
void F_WindowGetCaption(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetString(&result, Window_GetCaption().c_str()); }

void F_WindowSetCursor(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t kind = Arg_GetInt32(argc, args, 0);
    // Stored even when it names no cursor, so window_get_cursor returns what the script passed. A
    // kind of 5, for example, reads back as 5 while the window's cursor stays unchanged.
    State().cursor = kind;
    const int32_t index = Window_CursorIndexOfKind(kind);
    if (index >= 0) Window_SetCursor(index);
}

void F_WindowGetCursor(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, State().cursor); }

void F_WindowSetColour(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The low 24 bits are kept and the top byte is forced to 0xFF: 0x12FF8040 is stored as
    // 0xFFFF8040.
    State().colour = (static_cast<uint32_t>(Arg_GetInt32(argc, args, 0)) & 0xFFFFFFu) | 0xFF000000u;
}

// The forced top byte is masked off again, so the script sees only the 24 bits it set.
void F_WindowGetColour(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, State().colour & 0xFFFFFFu); }

// One body serves the minimum and maximum rows for width and height; the template argument names
// the field to change.
template <int32_t WindowSizeLimits::*kField>
void F_WindowSetLimit(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The limits are read, changed in one field and written back whole, so the other limits keep
    // their values.
    WindowSizeLimits limits = Window_GetSizeLimits();
    limits.*kField = Arg_GetInt32(argc, args, 0);
    Window_SetSizeLimits(limits);
}

// Whether the game may move its window: not while fullscreen, nor in wallpaper mode.
bool MayMove() { return !State().fullscreenWanted && !State().wallpaperMode; }

// Shared by window_set_position and window_set_rectangle, so both obey MayMove.
void SetPosition(int32_t x, int32_t y)
{
    if (!MayMove()) return;
    Window_SetPosition(x, y);
}

// Records the wanted size, then resizes the window if that is needed and possible now. Wallpaper
// mode is not consulted here: it holds back moves, not sizes.
void SetSize(int32_t w, int32_t h)
{
    // A zero or negative extent drops the whole call, including the record of the wanted size.
    if (w <= 0 || h <= 0) return;
    WindowResizeRequest& r = Window_Resize();
    // Written before the returns below, so the request holds the last valid size even when the
    // window already has it or is fullscreen.
    r.width = w;
    r.height = h;
    const WindowSize client = Window_GetClientSize();
    // A window that already has this size needs no display reset.
    if (client.width == w && client.height == h) return;
    if (State().fullscreenWanted) return;
    RequestReset();
    r.sizeChanged = true;
    // The window changes first, and GR_ApplyWindowSize follows once the new size has been asked
    // for.
    Window_SetClientSize(w, h);
    GR_ApplyWindowSize();
}

void F_WindowSetPosition(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SetPosition(Arg_GetInt32(argc, args, 0), Arg_GetInt32(argc, args, 1));
}

void F_WindowSetSize(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SetSize(Arg_GetInt32(argc, args, 0), Arg_GetInt32(argc, args, 1));
}

// Position and size are gated separately: in wallpaper mode the move is dropped while the size
// still applies.
void F_WindowSetRectangle(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    SetPosition(Arg_GetInt32(argc, args, 0), Arg_GetInt32(argc, args, 1));
    SetSize(Arg_GetInt32(argc, args, 2), Arg_GetInt32(argc, args, 3));
    // Set here as well because SetSize may have returned before setting it, for instance when only
    // the position differs.
    Window_Resize().sizeChanged = true;
}

void F_WindowCenter(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (!MayMove()) return;
    const WindowSize display = Window_GetDisplaySize(), client = Window_GetClientSize();
    // Centres the client area: 1280 x 720 on a 1920 x 1080 display goes to (320, 180). A window
    // larger than the display gets a negative position, so it overhangs both sides equally.
    Window_SetPosition((display.width - client.width) / 2, (display.height - client.height) / 2);
}

// The mouse on the desktop; it is moved only while the window has the focus.
void F_DisplayMouseGetX(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, GR_GetMouseScreenX()); }
void F_DisplayMouseGetY(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, GR_GetMouseScreenY()); }
void F_DisplayMouseSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_SetMouseScreenPos(Arg_GetInt32(argc, args, 0), Arg_GetInt32(argc, args, 1));
}

void F_WindowGetX(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, Window_GetPosition().x); }
void F_WindowGetY(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, Window_GetPosition().y); }
void F_WindowGetWidth(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, Window_GetClientSize().width); }
void F_WindowGetHeight(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, Window_GetClientSize().height); }

// Window pixels of device 0, with no letterbox, view or camera applied; the window_view and
// window_views names further down give mapped positions.
void F_WindowMouseGetX(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, IO_GetRawMouseX(0)); }
void F_WindowMouseGetY(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, IO_GetRawMouseY(0)); }

void F_WindowMouseSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Window_WarpMouse(Arg_GetInt32(argc, args, 0), Arg_GetInt32(argc, args, 1));
}

struct RoomPoint {
    double x, y;
};

// Through a region that maps nothing, the raw window position.
RoomPoint ViewMouse(int argc, RValue* args)
{
    // Both axes are always mapped together, because through a rotated view each room coordinate
    // depends on both window coordinates.
    const int32_t x = IO_GetRawMouseX(0), y = IO_GetRawMouseY(0);
    float roomX = 0, roomY = 0;
    if (!Window_MapPointThroughView(Arg_GetInt32(argc, args, 0), x, y, &roomX, &roomY)) return {double(x), double(y)};
    return {roomX, roomY};
}

// The script names the view here, and a point outside that view's port is still mapped through it.
void F_WindowViewMouseGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Real(result, ViewMouse(argc, args).x); }
void F_WindowViewMouseGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Real(result, ViewMouse(argc, args).y); }
// Here no view is named: the device mouse functions look for the one under the pointer and give
// whole room units.
void F_WindowViewsMouseGetX(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, IO_GetDeviceMouseX(0)); }
void F_WindowViewsMouseGetY(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, IO_GetDeviceMouseY(0)); }

// Where a handler reads arguments, the row's number is how many it reads, so the two must change
// together. Both spellings of color share one handler. The Builtin_NoOp rows accept the call and
// change nothing.
const BuiltinRow kRows[] = {
    {"window_set_visible", Builtin_NoOp, 1},
    {"window_get_visible", F_WindowGetVisible, 0},
    {"window_set_fullscreen", F_WindowSetFullscreen, 1},
    {"window_get_fullscreen", F_WindowGetFullscreen, 0},
    {"window_set_showicons", Builtin_NoOp, 1},
    {"window_set_stayontop", Builtin_NoOp, 1},
    {"window_set_sizeable", Builtin_NoOp, 1},
    {"window_set_showborder", F_WindowSetShowborder, 1},
    {"window_get_showborder", F_WindowGetShowborder, 0},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_get_cursor", F_WindowGetCursor, 0},
    {"window_set_color", F_WindowSetColour, 1},
    {"window_set_colour", F_WindowSetColour, 1},
    {"window_get_color", F_WindowGetColour, 0},
    {"window_get_colour", F_WindowGetColour, 0},
    {"window_set_min_width", F_WindowSetLimit<&WindowSizeLimits::minWidth>, 1},
    {"window_set_max_width", F_WindowSetLimit<&WindowSizeLimits::maxWidth>, 1},
    {"window_set_min_height", F_WindowSetLimit<&WindowSizeLimits::minHeight>, 1},
    {"window_set_max_height", F_WindowSetLimit<&WindowSizeLimits::maxHeight>, 1},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_center", F_WindowCenter, 0},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2},
    {"window_default", Builtin_NoOp, -1},
    {"window_get_x", F_WindowGetX, 0},
    {"window_get_y", F_WindowGetY, 0},
    {"window_get_width", F_WindowGetWidth, 0},
    {"window_get_height", F_WindowGetHeight, 0},
    {"window_mouse_get_x", F_WindowMouseGetX, 0},
    {"window_mouse_get_y", F_WindowMouseGetY, 0},
    {"window_mouse_set", F_WindowMouseSet, 2},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
    {"window_view_mouse_set", Builtin_NoOp, 3},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_views_mouse_set", Builtin_NoOp, 2},
};

}  // namespace

// Read by MayMove, so it takes effect from the next attempt to move the window; a window already
// placed is not touched.
void WindowBuiltins_SetWallpaperMode(bool on) { State().wallpaperMode = on; }

// Several kinds can share an index: 0 and -2 both give 0, and -12 and -21 both give 10.
// F_WindowSetCursor leaves the window's cursor alone on -1.
int32_t Window_CursorIndexOfKind(int32_t kind)
{
    switch (kind) {
        case 0:
        case -2: return 0;
        case -1:
        case -5: return 1;
        case -3: return 2;
        case -4: return 3;
        case -6: return 4;
        case -7: return 5;
        case -8: return 6;
        case -9: return 7;
        case -10: return 8;
        case -11: return 9;
        case -12:
        case -21: return 10;
        case -19: return 12;
        case -22: return 14;
        // Kinds -13 to -18 share index 11. What is left, such as -20, -23 or a positive number,
        // gives -1.
        default: return kind <= -13 && kind >= -18 ? 11 : -1;
    }
}

void F_WindowHandle(RValue& result, CInstance*, CInstance*, int, RValue*) { Pointer(result, Window_GetNativeHandle()); }

// The GPU device is the GPU layer's own; scripts get no handle on it here.
void F_WindowDevice(RValue& result, CInstance*, CInstance*, int, RValue*) { Pointer(result, nullptr); }

void F_ClipboardHasText(RValue& result, CInstance*, CInstance*, int, RValue*) { Real(result, Window_HasClipboardText() ? 1.0 : 0.0); }

void F_ClipboardGetText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetString(&result, Window_GetClipboardText().c_str());
}

void F_ClipboardSetText(RValue&, CInstance*, CInstance*, int argc, RValue* args) { Window_SetClipboardText(Arg_GetString(argc, args, 0)); }

// The span refers to the static table, so it stays valid for the whole run.
std::span<const BuiltinRow> World_WindowBuiltinRows() { return kRows; }
