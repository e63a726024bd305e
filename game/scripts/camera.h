#pragma once
// The size of the game camera's view (view 0), which o_view sets up at room start and the camera,
// view and fade scripts take as constants; and the test that lets a Draw event skip what cannot show.
#include "game/code/code.h"
#include "world/views/camera_builtins.h"

namespace game {

constexpr double kViewWidth = 320;
constexpr double kViewHeight = 240;

// Self's box grown by `margin` pixels on every side misses the game camera's view. A Draw event
// whose every draw stays inside that grown box draws nothing that shows then (the drawing culls
// it all), so it may end at once. Reads only the camera and the box.
bool FarOutsideView(const Code& c, double margin);

// An edge (a box coordinate) compared with a real limit as the runtime compares the two values:
// below it (side -1: edge < limit) or above it (side 1: edge > limit).
inline bool Beyond(double edge, double limit, int side)
{
    const int order = Real_CompareWithin(edge, limit, Math_Epsilon, false);
    return side < 0 ? order < 0 : order > 0;
}
inline bool Beyond(const Value& edge, double limit, int side)
{
    if (!edge.IsReal()) return side < 0 ? edge < Value(limit) : edge > Value(limit);
    return Beyond(edge.raw().real, limit, side);
}

// The game camera's place: what the scripts cam_x and cam_y return, read here with no script call
// of their own (neither runs game code nor reports: a camera that does not exist reads as -1).
Value CameraX(const Code& c);
Value CameraY(const Code& c);
// The game camera (view_camera[0]), and its place read from it: code that wants both axes reads
// the camera once (reading a place changes no view). A camera given as a number (as GameCamera
// gives it) is read in place, as the built-ins camera_get_view_x and _y read it.
Value GameCamera();
Value CameraX(const Code& c, const Value& camera);
Value CameraY(const Code& c, const Value& camera);
// Both axes of the game camera's place at once, read in place: always reals (-1 on both axes
// while view 0 has no camera).
using CameraViewPlace = direct::CameraViewPos;
CameraViewPlace GameCameraPlace();

// What the scripts cam_set_pos and x_in_cam do, with no script call of their own: with real
// arguments neither runs game code nor reports. SetCameraPlace puts the game camera's top-left
// corner at (x, y); KeepInCamera keeps self's x at least m pixels inside the sides of the view of
// `camera` (the game camera, as read by the caller) and gives 1 when it stands on the left limit,
// -1 on the right one (the left is tested first), 0 between them.
void SetCameraPlace(const Code& c, const Value& x, const Value& y);
double KeepInCamera(const Code& c, const Value& camera, const Value& m);

}  // namespace game
