#pragma once
// Translation of SDL keys into Windows virtual-key codes, the codes the game's configuration and
// the keyboard built-ins use. Kept apart from window.h so that the public header needs no SDL.
#include <cstdint>

// The virtual-key codes reported for one SDL key (an SDL_Keycode and its SDL_Scancode): one code,
// or two for Ctrl and Alt (the generic code 17 or 18 first, then the left or right one: 0xA2/0xA3,
// 0xA4/0xA5). Both Shift keys report 16 only. A key whose character the layout makes unusual is
// taken by its position (scancode) on a US keyboard. With NumLock off the keypad's digits and
// decimal point report the keys printed under them (Insert, End, Down ...; 5 reports Clear), as
// they do on the keyboards whose codes these are. Returns the number of codes, 0 for a key that
// has none.
int Window_VirtualKeysFromSdl(int32_t keycode, int32_t scancode, bool numLock, int32_t codes[2]);

// The control character a key types besides its key code (SDL's text input carries printable text
// only): 8 for Backspace, 9 for Tab, 13 for Enter and the keypad's Enter, 27 for Escape; 0 for any
// other key. Sent on every key-down, auto-repeats included, as typed characters are.
int32_t Window_ControlCharFromSdl(int32_t keycode);
