#pragma once
// The camera and view built-ins: camera_* over the camera table (world/views/camera_manager.h) and
// view_get_* / view_set_* over the built-in view variables of the current room. Start-up registers
// them once, before the family stages.
//
// The camera_* built-ins set their result to -1 first; it stays -1 after a wrong argument count
// (reported with the row's message), for a camera id that names no camera (silently), and for the
// setters.
#include <cstdint>

void Camera_RegisterBuiltins();

// camera_get_view_x and camera_get_view_y of a camera id at once, with no call through the
// function table: -1 on both axes for an id that names no camera.
struct CameraViewPlace {
    double x, y;
};
CameraViewPlace Camera_ViewPlace(int32_t id);
