#pragma once
// Translation of SDL keys into Windows virtual-key codes, the codes the game's configuration and
// the keyboard built-ins use. Kept apart from window.h so that the public header needs no SDL.
#include <cstdint>

// The virtual-key codes reported for one SDL key (an SDL_Keycode and its SDL_Scancode): one code,
// or two for Ctrl and Alt (the generic code 17 or 18 first, then the left or right one: 0xA2/0xA3,
// 0xA4/0xA5). Both Shift keys report 16 only. A key whose character the layout makes unusual is
// taken by its position (scancode) on a US keyboard. Returns the number of codes, 0 for a key that
// has none.
int Window_VirtualKeysFromSdl(int32_t keycode, int32_t scancode, int32_t codes[2]);
