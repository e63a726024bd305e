// Keyboard state, the per-step input update and the keyboard events.
#include "input/io.h"

#include <cstring>

#include "script/event_state.h"

namespace {

constexpr int kKeys = 256;
bool g_held[kKeys];
bool g_pressed[kKeys];       // this step
bool g_released[kKeys];      // this step
bool g_pendingPress[kKeys];  // since the last update
bool g_pendingRelease[kKeys];
int32_t g_currentKey = 0;
int32_t g_lastKey = 0;
int32_t g_previousKey = 0;
InputEventDispatch g_dispatch = nullptr;

bool ValidKey(int32_t key) { return key >= 0 && key < kKeys; }

}  // namespace

void IO_Update()
{
    std::memcpy(g_pressed, g_pendingPress, sizeof g_pressed);
    std::memcpy(g_released, g_pendingRelease, sizeof g_released);
    std::memset(g_pendingPress, 0, sizeof g_pendingPress);
    std::memset(g_pendingRelease, 0, sizeof g_pendingRelease);
}

void IO_ClearKeys()
{
    std::memset(g_held, 0, sizeof g_held);
    std::memset(g_pressed, 0, sizeof g_pressed);
    std::memset(g_released, 0, sizeof g_released);
    std::memset(g_pendingPress, 0, sizeof g_pendingPress);
    std::memset(g_pendingRelease, 0, sizeof g_pendingRelease);
    g_currentKey = g_lastKey = g_previousKey = 0;
}

void IO_Clear() { IO_ClearKeys(); }

void IO_OnKeyDown(int32_t key, bool repeat, uint32_t)
{
    if (!ValidKey(key)) return;
    g_previousKey = g_currentKey;
    g_currentKey = g_lastKey = key;
    if (!g_held[key] && !repeat) g_pendingPress[key] = true;
    g_held[key] = true;
}

void IO_OnKeyUp(int32_t key, uint32_t)
{
    if (!ValidKey(key)) return;
    if (g_currentKey == key) g_currentKey = (g_previousKey != key && ValidKey(g_previousKey) && g_held[g_previousKey]) ? g_previousKey : 0;
    g_held[key] = false;
    g_pendingRelease[key] = true;
}

bool IO_KeyHeld(int32_t key) { return ValidKey(key) && g_held[key]; }
bool IO_KeyPressed(int32_t key) { return ValidKey(key) && g_pressed[key]; }
bool IO_KeyReleased(int32_t key) { return ValidKey(key) && g_released[key]; }
int32_t IO_GetCurrentKey() { return g_currentKey; }
int32_t IO_GetLastKey() { return g_lastKey; }

void IO_SetEventDispatch(InputEventDispatch dispatch) { g_dispatch = dispatch; }

void IO_HandleKeyboardEvents()
{
    if (!g_dispatch) return;
    const bool* tables[3] = {g_held, g_pressed, g_released};
    const int32_t types[3] = {EV_KEYBOARD, EV_KEYPRESS, EV_KEYRELEASE};
    for (int t = 0; t < 3; ++t) {
        bool any = false;
        for (int32_t key = 8; key < kKeys; ++key) {
            if (!tables[t][key]) continue;
            any = true;
            g_dispatch(types[t], key);
        }
        g_dispatch(types[t], any ? 1 : 0);  // any key / no key
    }
}

void IO_HandleMouseEvents() {}
void IO_HandleJoystickEvents() {}
void IO_DrawVirtualKeys() {}
void IO_ClearVirtualKeyStates() {}
void Gamepad_RepostDiscovered() {}
