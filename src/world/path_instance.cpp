/*
 * Moves instances along paths by copying the path fields of an instance's record into a
 * PathFollowState, letting the path code work on that copy and writing the result back. Starting a
 * path may also place the instance at once, while advancing moves it one step and tells the caller
 * whether the path ended. The start gets its record through PathTimeline(), but the advance does
 * nothing for an instance without one.
 */
#include "world/path_instance.h"

#include "world/instance.h"
#include "world/path_follow.h"

namespace {

PathFollowState LoadState(const PathTimelineRecord& r) {
    PathFollowState s;
    s.path_index = r.path_index;
    s.path_position = r.path_position;
    s.path_positionprevious = r.path_positionprevious;
    s.path_speed = r.path_speed;
    s.path_scale = r.path_scale;
    s.path_orientation = r.path_orientation;
    s.path_endaction = r.path_endaction;
    s.path_origin_x = r.path_origin_x;
    s.path_origin_y = r.path_origin_y;
    return s;
}

// Mirrors LoadState field by field; a field missing from either would lose its changes.
void StoreState(PathTimelineRecord& r, const PathFollowState& s) {
    r.path_index = s.path_index;
    r.path_position = s.path_position;
    r.path_positionprevious = s.path_positionprevious;
    r.path_speed = s.path_speed;
    r.path_scale = s.path_scale;
    r.path_orientation = s.path_orientation;
    r.path_endaction = s.path_endaction;
    r.path_origin_x = s.path_origin_x;
    r.path_origin_y = s.path_origin_y;
}

}  // namespace

void PathFollow_StartInstance(CInstance* inst, int32_t path, float speed, float scale, float orientation,
                              bool relative, int32_t endAction) {
    PathTimelineRecord& record = *inst->PathTimeline();
    PathFollowState s = LoadState(record);
    const PathPlacement at = PathFollow_Start(s, path, speed, scale, orientation, relative, endAction, inst->x, inst->y);
    StoreState(record, s);
    if (at.move) inst->SetPosition(at.x, at.y);
}

bool PathFollow_AdvanceInstance(CInstance* inst) {
    if (!inst->path_timeline) return false;
    PathTimelineRecord& record = *inst->path_timeline;
    PathFollowState s = LoadState(record);
    const PathStep step = PathFollow_Advance(s);
    // Without a move the changed copy is dropped and the record keeps its old values.
    if (!step.move) return false;
    StoreState(record, s);
    // hspeed and vspeed take this step's move (deriving speed and direction), then speed 0 clears
    // both again: the direction is left pointing along the move.
    inst->SetHSpeed(step.x - inst->x);
    inst->SetVSpeed(step.y - inst->y);
    inst->SetSpeed(0);
    inst->SetPosition(step.x, step.y);
    return step.ended;
}
