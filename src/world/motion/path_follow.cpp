// Path following: starting a path and advancing along it by one step.
#include "world/motion/path_follow.h"

#include <cmath>

#include "world/motion/path.h"

namespace {

constexpr float kPi = 3.1415927f;

// A path that can be followed: it exists and has a positive length.
const CPath* FollowablePath(int32_t index)
{
    // The length must be positive because PathFollow_Advance divides by it. A path of one point
    // has length 0 and is refused.
    const CPath* path = Path_Get(index);
    return path && path->GetLength() > 0 ? path : nullptr;
}

// Turns (dx, dy) by the orientation and scales it, like a position on the path.
void Orient(const PathFollowState& s, float dx, float dy, float* ox, float* oy)
{
    // Screen y grows downward, hence the signs below: at 90 degrees and scale 1, the offset (10,
    // 0) becomes (0, -10), which points up.
    const float b = s.path_orientation * kPi / 180.0f;
    const float c = std::cos(b), sn = std::sin(b);
    *ox = (c * dx + sn * dy) * s.path_scale;
    *oy = (c * dy - sn * dx) * s.path_scale;
}

// Applies the end action once the position has reached 0 or 1.
void ApplyEndAction(PathFollowState& s, const CPath& path, float p)
{
    // Exact comparison works because p comes out of the clamp as exactly 0 or 1. The sign test
    // keeps a forward follower still waiting at 0 from counting as having run back to the start.
    const bool atStart = p == 0 && s.path_speed < 0;
    const bool atEnd = p == 1 && s.path_speed > 0;
    switch (s.path_endaction) {
        case PATH_END_STOP:
            if (atStart || atEnd) {
                s.path_position = atStart ? 0.0f : 1.0f;
                s.path_index = -1;
            }
            break;
        case PATH_END_RESTART:
            // The clamp has already cut any overshoot, so the follower re-enters exactly at 1 or
            // 0.
            if (atStart) s.path_position = p + 1;
            if (atEnd) s.path_position = p - 1;
            break;
        case PATH_END_CONTINUE:
            if (atStart || atEnd) {
                const PathPoint first = path.GetPosition(0), last = path.GetPosition(1);
                float ex, ey;
                // The origin shifts by the turned and scaled start-to-end vector, so the next lap
                // begins where this one ended. At scale 1 and orientation 0, a path from (0, 0) to
                // (50, 20) with origin (100, 100) ends at (150, 120), which becomes the new
                // origin.
                Orient(s, last.x - first.x, last.y - first.y, &ex, &ey);
                const float sign = atEnd ? 1.0f : -1.0f;
                s.path_origin_x += sign * ex;
                s.path_origin_y += sign * ey;
                s.path_position = atEnd ? p - 1 : p + 1;
            }
            break;
        case PATH_END_REVERSE:
            if (atStart) {
                s.path_position = 0 - p;
                s.path_speed = std::fabs(s.path_speed);
            }
            if (atEnd) {
                s.path_speed = -std::fabs(s.path_speed);
                s.path_position = 2 - p;
            }
            break;
        default:
            // No direction test here: reaching either 0 or 1 stops following and sets the position
            // to 1.
            s.path_position = 1;
            s.path_index = -1;
            break;
    }
}

}  // namespace

float PathFollow_ClampFraction(float v)
{
    if (!(v > 0)) return 0;  // NaN too
    return v < 1 ? v : 1;
}

PathPlacement PathFollow_Start(PathFollowState& s, int32_t path, float speed, float scale, float orientation, bool relative,
                               int32_t endAction, float x, float y)
{
    s.path_index = path;
    if (path < 0) return {};
    const CPath* p = FollowablePath(path);
    if (!p) {
        s.path_index = -1;
        return {};
    }
    const bool backwards = speed < 0;
    s.path_speed = speed;
    s.path_position = backwards ? 1.0f : 0.0f;
    s.path_positionprevious = s.path_position;
    s.path_scale = scale;
    // Speed, position and scale are already stored at this point; orientation, end action and
    // origin keep their old values.
    if (!(scale >= 0)) {  // negative or NaN
        s.path_index = -1;
        return {};
    }
    s.path_orientation = orientation;
    s.path_endaction = endAction;
    if (relative) {
        s.path_origin_x = x;
        s.path_origin_y = y;
        return {};
    }
    const PathPoint start = p->GetPosition(0);
    const PathPoint at = backwards ? p->GetPosition(1) : start;
    // The origin is the first point even when running backwards, since PathFollow_Advance adds
    // offsets measured from that point.
    s.path_origin_x = start.x;
    s.path_origin_y = start.y;
    return {true, at.x, at.y};
}

PathStep PathFollow_Advance(PathFollowState& s)
{
    PathStep step;
    const CPath* path = FollowablePath(s.path_index);
    if (!path) return step;

    if (s.path_scale != 0) {
        const float pointSpeed = path->GetSpeedAt(s.path_position);
        // Dividing by the scale keeps the speed in screen units. Point speed 50, scale 2, path
        // speed 8 and length 100 give 0.02, which on the doubled length of 200 is 4 units, half of
        // 8.
        const float advance = pointSpeed / (s.path_scale * 100.0f) * s.path_speed / path->GetLength();
        // Tested before the clamp, which would turn NaN into 0 and throw the follower back to the
        // start.
        if (!std::isnan(advance)) {
            const float p = PathFollow_ClampFraction(advance + s.path_position);
            s.path_position = p;
            if (!(p > 0 && p < 1)) {
                step.ended = s.path_speed != 0;
                ApplyEndAction(s, *path, p);
            }
        }
    }

    // Read after the end action, so a restart at the end already places the instance on the start.
    // The path pointer stays usable even when the action set path_index to -1.
    const PathPoint at = path->GetPosition(s.path_position);
    const PathPoint start = path->GetPosition(0);
    float ox, oy;
    Orient(s, at.x - start.x, at.y - start.y, &ox, &oy);
    step.move = true;
    step.x = ox + s.path_origin_x;
    step.y = oy + s.path_origin_y;
    return step;
}
