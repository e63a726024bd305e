#pragma once
// The window built-ins: caption, colour, cursor, fullscreen, border, position and size, the mouse
// in window and view coordinates, the window handle and the clipboard. They work on the window
// layer's window (SDL or null) and keep what the window does not hold in the world's record.
//
// The rows are registered by WindowBuiltins_Register in the graphics family's order (window_set_visible
// .. window_views_mouse_set), without the rows the graphics family's own routines answer
// (window_get_showicons, window_get_stayontop, window_get_sizeable, window_get_visible_rects); the
// window handle and clipboard rows are the miscellaneous family's (shell/misc_builtins.cpp).
#include "script/builtins.h"

void WindowBuiltins_Register();

BuiltinFunction_t F_WindowHandle, F_WindowDevice, F_ClipboardHasText, F_ClipboardGetText, F_ClipboardSetText;

// The cursor-table index of a window_set_cursor kind, -1 for a kind that names none.
int32_t Window_CursorIndexOfKind(int32_t kind);
