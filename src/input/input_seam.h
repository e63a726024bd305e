#pragma once
// What the shell's device and virtual-key built-ins need of the input state, under the names the
// input subsystem gives them: the virtual-key table, the mouse devices (0 to 10) with their raw
// window positions and buttons, and tilt and keypad values. The input recorder's operations are in
// input/input_recorder.h.
//
// The mouse devices are the input state's (io.h). Least form: the virtual keys keep here the state
// the built-ins read and set until the input layer has them. Main thread only.
#include <cstdint>

constexpr int kInputMouseDevices = 11;
constexpr int kVirtualKeySlots = 128;

// Bit 0 in use, bit 1 visible.
constexpr uint16_t VIRTUAL_KEY_IN_USE = 0x1;
constexpr uint16_t VIRTUAL_KEY_VISIBLE = 0x2;

struct VirtualKey {
    uint16_t flags = 0;
    uint16_t index = 0;
    int32_t x = 0, y = 0;
    int32_t right = 0, bottom = 0;
    int32_t width = 0, height = 0;
    int64_t pressTime = 0;
    int32_t key = 0;
    int32_t state = 0;
};

// The first free record (flags 0), or null.
VirtualKey* VirtualKey_FindFree();
// Record i (0 .. kVirtualKeySlots - 1), or null.
VirtualKey* VirtualKey_Get(int32_t index);
void VirtualKey_Delete(int32_t index);

// Tilt and the on-screen keypad: nothing on this platform sets them.
float IO_GetTilt(int axis);
bool IO_IsKeypadOpen();

// Back to the start state (tests, a new game).
void InputSeam_Reset();
