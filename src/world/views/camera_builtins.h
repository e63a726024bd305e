#pragma once
// The camera and view built-ins: camera_* over the camera table (world/views/camera_manager.h) and
// view_get_* / view_set_* over the built-in view variables of the current room. Start-up registers
// them once, before the family stages.
//
// The camera_* built-ins set their result to -1 first; it stays -1 after a wrong argument count
// (reported with the row's message), for a camera id that names no camera (silently), and for the
// setters.
void Camera_RegisterBuiltins();

// The direct forms compiled game code calls without the function table, for a camera id held as a
// real: camera_get_view_x and camera_get_view_y, which give the place of the camera the id names
// (truncated to a whole number, as the built-ins read it) or -1 for none, and share their routine
// with the built-ins. camera_get_view_pos gives both axes with one look-up of the camera, each
// what its built-in gives (-1 on both for none).
namespace direct {
double camera_get_view_x(double camera);
double camera_get_view_y(double camera);
struct CameraViewPos {
    double x, y;
};
CameraViewPos camera_get_view_pos(double camera);
}  // namespace direct
