#pragma once
// The shown virtual keys (input/virtual_keys.h) drawn over the frame: called by the frame tick after
// the frame body and before the frame is presented. Each shown key is two opaque white triangles at
// its GUI rectangle mapped into the window: screen x = gx / guiWidth * (windowWidth - 2 * ox) + ox,
// likewise for y, where the GUI size is the one display_set_gui_size gave (the window's where unset)
// and (ox, oy) the application surface's offset in the window.
void VirtualKey_Draw();
