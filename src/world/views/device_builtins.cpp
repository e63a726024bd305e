// The device built-ins: mouse checks and positions of devices 0-9, tilt and keypad queries.
#include "world/views/device_builtins.h"

#include <cmath>

#include "core/rvalue.h"
#include "input/input_seam.h"
#include "input/io.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "world/views/window_mapping.h"

namespace {

// Answers script queries about pointer devices, tilt and the keypad by forwarding them to the
// input layer and returning the result as a real. The handlers are templates that take the input
// function or the axis as a compile-time parameter, so one body serves several rows of kRows. Only
// the GUI positions do more work, with a range check and a coordinate transform.
void Real(RValue& r, double v) { RValue_FromReal(&r, v); }

template <bool (*Check)(int32_t button, int32_t device)>
void F_MouseCheck(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t device = Arg_GetInt32(argc, args, 0);
    const int32_t button = Arg_GetInt32(argc, args, 1);
    // Scripts pass the device first and the button second, while the input functions take the
    // button first, so the two are swapped here.
    Real(r, Check(button, device) ? 1 : 0);
}

template <int32_t (*Position)(int32_t device)>
void F_Position(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(r, Position(Arg_GetInt32(argc, args, 0)));
}

// A device's raw window position through the window-to-GUI transform; undefined outside 0-9.
template <bool Vertical>
void F_ToGui(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t device = Arg_GetInt32(argc, args, 0);
    // Returning early leaves the result as the caller set it up, and no raw position is read for a
    // device outside the range.
    if (device < 0 || device >= kIOMouseDevices) return;
    float x = 0, y = 0;
    // The transform takes and gives both axes at once, so each call works out the pair and
    // Vertical picks one.
    IO_TransformGesturePoint(static_cast<float>(IO_GetRawMouseX(device)), static_cast<float>(IO_GetRawMouseY(device)), &x, &y);
    // Rounds down rather than towards zero, so -0.5 becomes -1 and not 0.
    Real(r, std::floor(Vertical ? y : x));
}

// The touch device's tilt and keypad (nothing on this platform sets them: 0).
template <int Axis>
void F_Tilt(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    Real(r, IO_GetTilt(Axis));
}
void F_KeypadOpen(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, IO_IsKeypadOpen() ? 1 : 0); }

// The last number is the argument count, which matches the arguments each handler reads. Most
// functions appear under two names with the same handler, so a change to one handler reaches both;
// the two GUI rows have only the device_ name.
const BuiltinRow kRows[] = {
    {"Qozo_MouseCheckButton", F_MouseCheck<IO_MouseCheck>, 2},
    {"Qozo_MouseCheckButtonPressed", F_MouseCheck<IO_MouseCheckPressed>, 2},
    {"Qozo_MouseCheckButtonReleased", F_MouseCheck<IO_MouseCheckReleased>, 2},
    {"Qozo_MouseX", F_Position<IO_GetDeviceMouseX>, 1},
    {"Qozo_MouseY", F_Position<IO_GetDeviceMouseY>, 1},
    {"Qozo_MouseXRaw", F_Position<IO_GetRawMouseX>, 1},
    {"Qozo_MouseYRaw", F_Position<IO_GetRawMouseY>, 1},
    {"Qozo_GetTiltX", F_Tilt<0>, 0},
    {"Qozo_GetTiltY", F_Tilt<1>, 0},
    {"Qozo_GetTiltZ", F_Tilt<2>, 0},
    {"Qozo_IsKeypadOpen", F_KeypadOpen, 0},
    {"device_mouse_check_button", F_MouseCheck<IO_MouseCheck>, 2},
    {"device_mouse_check_button_pressed", F_MouseCheck<IO_MouseCheckPressed>, 2},
    {"device_mouse_check_button_released", F_MouseCheck<IO_MouseCheckReleased>, 2},
    {"device_mouse_x", F_Position<IO_GetDeviceMouseX>, 1},
    {"device_mouse_y", F_Position<IO_GetDeviceMouseY>, 1},
    {"device_mouse_raw_x", F_Position<IO_GetRawMouseX>, 1},
    {"device_mouse_raw_y", F_Position<IO_GetRawMouseY>, 1},
    {"device_mouse_x_to_gui", F_ToGui<false>, 1},
    {"device_mouse_y_to_gui", F_ToGui<true>, 1},
    {"device_get_tilt_x", F_Tilt<0>, 0},
    {"device_get_tilt_y", F_Tilt<1>, 0},
    {"device_get_tilt_z", F_Tilt<2>, 0},
    {"device_is_keypad_open", F_KeypadOpen, 0},
};

}  // namespace

void Device_RegisterBuiltins() { Code_Function_AddRows(kRows); }
