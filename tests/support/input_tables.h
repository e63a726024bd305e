#pragma once
// The step copy of the keyboard and mouse tables as the built-ins read it, taken whole so that a
// recorded and a played run can be compared step by step.
#include <array>
#include <cstdint>
#include <vector>

#include "input/io.h"

struct InputTables {
    // The current and last key, then held, released and pressed of every code.
    std::vector<int32_t> keyboard;
    // Per device: raw x and y, the last and current button, held, released and pressed of buttons
    // 1-5, wheel up and down.
    std::array<std::vector<int32_t>, kIOMouseDevices> mice;
};

inline InputTables Input_TakeTables()
{
    InputTables t;
    t.keyboard = {IO_GetKey(), IO_GetLastKey()};
    for (int32_t k = 0; k < kIOKeys; ++k) {
        t.keyboard.push_back(IO_KeyDown(k));
        t.keyboard.push_back(IO_KeyReleased(k));
        t.keyboard.push_back(IO_KeyPressed(k));
    }
    for (int32_t d = 0; d < kIOMouseDevices; ++d) {
        std::vector<int32_t>& m = t.mice[static_cast<size_t>(d)];
        m = {IO_GetRawMouseX(d), IO_GetRawMouseY(d), IO_GetMouseLastButton(d), IO_GetMouseButton(d)};
        for (int32_t b = 1; b <= kIOMouseButtons; ++b) {
            m.push_back(IO_ButtonDown(b, d));
            m.push_back(IO_ButtonReleased(b, d));
            m.push_back(IO_ButtonPressed(b, d));
        }
        m.push_back(IO_WheelUp(d));
        m.push_back(IO_WheelDown(d));
    }
    return t;
}
