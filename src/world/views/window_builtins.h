#pragma once
// The window built-ins: caption, colour, cursor, fullscreen, border, position and size, the mouse
// in window and view coordinates, the window handle and the clipboard. They work on the window
// layer's window (SDL or null) and keep what the window does not hold in the world's record.
//
// The graphics family's registration takes these rows by name in its own order (window_set_visible
// .. window_views_mouse_set); the window handle and clipboard rows are the miscellaneous family's
// (shell/misc_builtins.cpp).
#include "script/builtins.h"

#include <span>

std::span<const BuiltinRow> World_WindowBuiltinRows();

BuiltinFunction_t F_WindowHandle, F_WindowDevice, F_ClipboardHasText, F_ClipboardGetText, F_ClipboardSetText;

// In wallpaper mode the desktop places the window: window_center and window_set_position leave it
// alone. Start-up sets it with the runner's wallpaper mode.
void WindowBuiltins_SetWallpaperMode(bool on);

// The cursor-table index of a window_set_cursor kind, -1 for a kind that names none.
int32_t Window_CursorIndexOfKind(int32_t kind);
