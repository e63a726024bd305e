#pragma once
// Keyboard state and the per-step input update as the frame loop uses them: key messages arrive
// between ticks (IO_OnKeyDown, IO_OnKeyUp), the input stage of each frame makes them the step's
// pressed and released keys (IO_Update), and the Update stage fires the keyboard events. Mouse,
// joystick, gamepad and virtual-key services are empty in this build.
#include <cstdint>

// Per-step input update: keys pressed and released since the last update become this step's.
void IO_Update();
// Clears keyboard and mouse state.
void IO_Clear();
// Clears the current, last and previous key and the held, pressed and released tables.
void IO_ClearKeys();
// A key went down: keys above 255 are ignored; held, and pressed unless already held or repeated.
void IO_OnKeyDown(int32_t key, bool repeat, uint32_t modifiers);
// A key went up: keys above 255 are ignored; not held, and released.
void IO_OnKeyUp(int32_t key, uint32_t modifiers);
bool IO_KeyHeld(int32_t key);
bool IO_KeyPressed(int32_t key);   // in this step
bool IO_KeyReleased(int32_t key);  // in this step
int32_t IO_GetCurrentKey();        // keyboard_key
int32_t IO_GetLastKey();           // keyboard_lastkey

// How input events reach the instances: (event type, subtype) dispatched to every instance with a
// handler. The world installs it; until then input events go nowhere.
using InputEventDispatch = void (*)(int32_t type, int32_t subtype);
void IO_SetEventDispatch(InputEventDispatch dispatch);
// Keyboard (5), key press (9) and key release (10) events for keys 8 to 255 in this step, then the
// any-key (1) and no-key (0) pseudo keys.
void IO_HandleKeyboardEvents();
void IO_HandleMouseEvents();
void IO_HandleJoystickEvents();
void IO_DrawVirtualKeys();
void IO_ClearVirtualKeyStates();
// Posts a "gamepad discovered" event for every connected gamepad (none in this build).
void Gamepad_RepostDiscovered();
