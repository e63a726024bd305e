#pragma once
// Window positions mapped into room coordinates through the views the room drawer recorded as
// regions (world/view.h), for the mouse: which view a window point lies in, the point in that
// view's room coordinates, and each mouse device's room position.
//
// The letterbox offsets of the application surface come from gfx/gui_size.h; the window size from
// the window layer. Without a current room points come back as window positions.
#include <cstdint>

struct RoomPoint {
    int32_t x;
    int32_t y;
};

// The point mapped through region n (0 .. 7): the region must be in use with a port of some size;
// false (out untouched) otherwise.
bool Window_MapPointThroughView(int32_t region, int32_t windowX, int32_t windowY, RoomPoint* out);
// The highest region that draws to the screen and holds the point, -1 when none does (or no room).
int32_t Window_FindViewAt(int32_t windowX, int32_t windowY);
// The point in room coordinates: through the highest region that holds it, else through the lowest
// qualifying region; without regions, scaled from the window onto the room; without a room, as is.
RoomPoint Window_WindowToRoom(int32_t windowX, int32_t windowY);
// Room x and y of mouse device 0 .. 9 (0 for others); the raw window position without a room.
int32_t IO_GetDeviceMouseX(int32_t device);
int32_t IO_GetDeviceMouseY(int32_t device);
