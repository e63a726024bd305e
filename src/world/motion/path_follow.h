#pragma once
// Path following: the per-instance path state and the two operations on it, starting a path and
// advancing along it by one step. The instance owns the state (the path part of its path and
// timeline record) and applies the results: these functions only say where the instance goes.
//
// Following ends by a start with a negative path index, by the stop end action, by an end action
// outside 0..3, or when the path is deleted or emptied (every later step then does nothing).
#include <cstdint>

// The path fields of an instance, in the order and with the defaults of its path and timeline
// record. Fractions are of the path length; speeds are length units per step (negative runs
// backwards); the orientation is in degrees, counter-clockwise on the screen.
struct PathFollowState {
    int32_t path_index = -1;
    float path_position = 0;          // 0..1
    float path_positionprevious = 0;  // 0..1
    float path_speed = 0;
    float path_scale = 0;
    float path_orientation = 0;
    int32_t path_endaction = 0;  // PathEndAction
    float path_origin_x = 0;     // where the path's first point is placed
    float path_origin_y = 0;
};

enum PathEndAction : int32_t {
    PATH_END_STOP = 0,
    PATH_END_RESTART = 1,
    PATH_END_CONTINUE = 2,
    PATH_END_REVERSE = 3,
};

// The clamp of the path position setters: into 0..1, NaN to 0.
float PathFollow_ClampFraction(float v);

// Where the instance goes: `move` false leaves it where it is.
struct PathPlacement {
    bool move = false;
    float x = 0;
    float y = 0;
};

// Starts following path `path` from the instance position (x, y). A negative index only stores
// it (this is how following is stopped). An index that names no path of positive length, or a
// negative or NaN scale, leaves path_index -1. Relative: the path's first point is placed on the
// instance, which stays. Absolute: the instance moves onto the path's own coordinates, on its end
// when the speed is negative, else on its start.
PathPlacement PathFollow_Start(PathFollowState& s, int32_t path, float speed, float scale, float orientation, bool relative,
                               int32_t endAction, float x, float y);

struct PathStep {
    bool ended = false;  // an end of the path was reached with a path speed other than 0
    bool move = false;   // false: not following (nothing changed)
    float x = 0;         // the instance's new position
    float y = 0;
};

// One step of following: advances the path position by speed x (point speed / 100) / scale along
// the path, applies the end action at an end, and gives the instance's new position (also in the
// step that ends the path, which places the instance on the end point once more).
//
// A path scale of 0 shrinks the path to its origin: the position does not advance, no end is
// reached, and the instance is placed on the origin. An advance that is not a number (a NaN speed
// or point speed) leaves the position unchanged too.
PathStep PathFollow_Advance(PathFollowState& s);
