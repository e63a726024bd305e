#pragma once
// What the shell's device and virtual-key built-ins need of the input state, under the names the
// input subsystem gives them: the virtual-key table (input/virtual_keys.h), the mouse devices (0 to
// 10) with their raw window positions and buttons (input/io.h), and tilt and keypad values. The
// input recorder's operations are in input/input_recorder.h. Main thread only.
#include "input/virtual_keys.h"

constexpr int kInputMouseDevices = 11;

// Tilt and the on-screen keypad: nothing on this platform sets them.
float IO_GetTilt(int axis);
bool IO_IsKeypadOpen();
