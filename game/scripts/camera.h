#pragma once
// The size of the game camera's view (view 0), which o_view sets up at room start and the camera,
// view and fade scripts take as constants.
namespace game {

constexpr double kViewWidth = 320;
constexpr double kViewHeight = 240;

}  // namespace game
