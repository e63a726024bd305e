#pragma once
// The on-screen virtual keys: up to 128 rectangles in GUI coordinates that act as a keyboard key, or
// as a mouse button of device 0, while a touch pointer lies on them. The built-ins add, delete, show
// and hide them; once per step (from IO_Update) the touch pointers of the step's snapshot press,
// hold and release what the keys stand for, ORed into what the window input produced; the game
// snapshot saves and restores the table; the frame tick draws the shown ones (world/views/virtual_key_draw.h).
//
// A handle is the record's index + 1. Main thread only.
#include <cstdint>

constexpr int kVirtualKeySlots = 128;

// Bit 0 in use, bit 1 shown.
constexpr uint16_t VIRTUAL_KEY_IN_USE = 0x1;
constexpr uint16_t VIRTUAL_KEY_VISIBLE = 0x2;

// One record, field for field as the game snapshot keeps it.
struct VirtualKey {
    uint16_t flags = 0;
    uint16_t index = 0;  // the record's own slot number
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width = 0, height = 0;
    int32_t reserved[2] = {};  // set to 0 by an add, saved and restored, read by nothing else
    int32_t key = 0;           // the key code produced; 0: the key acts as mouse button `button`
    int32_t button = 0;        // mouse button 1-5 of device 0 when key is 0
};

// The first free record (flags 0), or null.
VirtualKey* VirtualKey_FindFree();
// Record i (0 .. kVirtualKeySlots - 1), or null.
VirtualKey* VirtualKey_Get(int32_t index);
// The record stops being in use (an index outside the table does nothing).
void VirtualKey_Delete(int32_t index);
// At room end: every key is freed.
void VirtualKey_ClearAll();

// Once per step, after the window input and the pads: which keys the snapshot's touch pointers
// (platform/window/window.h, the copy taken before the tick) lie on, and the key and button bytes
// they set: pressed on the first step of a touch, held from the second, released on the step after
// the lift. A hidden key responds as a shown one.
void VirtualKey_Update();

// How a window point becomes a GUI point (truncated to integers by the caller). The world installs
// it; without one window points are taken as GUI points.
using VirtualKeyGuiMapping = void (*)(float x, float y, float* guiX, float* guiY);
void VirtualKey_SetGuiMapping(VirtualKeyGuiMapping mapping);
