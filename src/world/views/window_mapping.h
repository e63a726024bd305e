#pragma once
// Window points as the room and the GUI layer see them: the application surface's place in the
// window (letterboxed to its aspect ratio), the visible views drawing to the screen (the regions the
// view pass records, world/views/view.h) and their ports, cameras and rotations, and the mouse devices'
// positions mapped through them.
//
// The application surface and the GUI layer are the draw stage's (world/rooms/room_draw.h): the surface's
// size is the one the last draw stage gave the renderer (before that, the render size), and window
// points reach GUI units through the inverse of the GUI view matrix the Draw GUI events use. Without
// a window the surface's size stands for the window's.
#include <cstdint>

// The application surface's rectangle inside the window, in window pixels: letterboxed to its aspect
// ratio and centred (offsets truncated); the whole window when the surface is off or was not made.
struct WindowRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};
WindowRect Window_GetAppSurfacePosition();
// The window's client size in pixels; the application surface's without a window.
void Window_GetClientOrSurfaceSize(float* width, float* height);

// A window point through view region n (0 .. 7): the room point; false for a region not in use or
// with an empty port.
bool Window_MapPointThroughView(int32_t region, int32_t x, int32_t y, float* roomX, float* roomY);
// A room point through view region n (0 .. 7) into the region's port, in surface pixels: through
// the camera in the layer format (unchanged when the camera is missing), else the inverse of the
// view's scaling and rotation. The rounded point itself for a region not in use or with an empty
// view.
void Window_MapRoomPointToWindow(int32_t region, float x, float y, float* windowX, float* windowY);
// The topmost visible view drawing to the screen that contains the window point; -1 when none, or
// without a room.
int32_t Window_FindViewAt(int32_t x, int32_t y);
// A window point in room coordinates: through the topmost view that contains it (else the lowest
// such view), through the room's scaling into the window when no view draws, unchanged without a
// room.
void Window_WindowToRoom(int32_t x, int32_t y, float* roomX, float* roomY);
// Mouse device 0-9 in room coordinates (its raw window position without a room); 0 for other
// devices.
int32_t IO_GetDeviceMouseX(int32_t device);
int32_t IO_GetDeviceMouseY(int32_t device);
// A window point in GUI coordinates.
void IO_TransformGesturePoint(float x, float y, float* guiX, float* guiY);
// display_get_gui_width and _height: the size display_set_gui_size gave, else the window's when
// maximised or without an application surface, else the surface's; divided by the maximised scale
// (0 counts as 1) and truncated towards zero.
int32_t Window_GetGuiWidth();
int32_t Window_GetGuiHeight();
