// The input state the shell's device and virtual-key built-ins read and set (least form).
#include "input/input_seam.h"

#include "input/io.h"

namespace {

struct InputSeamState {
    VirtualKey keys[kVirtualKeySlots];
};
InputSeamState g_InputSeam;

}  // namespace

VirtualKey* VirtualKey_FindFree()
{
    for (int i = 0; i < kVirtualKeySlots; ++i)
        if (g_InputSeam.keys[i].flags == 0) {
            g_InputSeam.keys[i].index = static_cast<uint16_t>(i);
            return &g_InputSeam.keys[i];
        }
    return nullptr;
}

VirtualKey* VirtualKey_Get(int32_t index) { return index >= 0 && index < kVirtualKeySlots ? &g_InputSeam.keys[index] : nullptr; }

void VirtualKey_Delete(int32_t index)
{
    if (VirtualKey* k = VirtualKey_Get(index)) *k = VirtualKey{};
}

float IO_GetTilt(int) { return 0.0f; }
bool IO_IsKeypadOpen() { return false; }

void InputSeam_Reset() { g_InputSeam = InputSeamState{}; }
