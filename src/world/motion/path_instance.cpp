// Path following on an instance.
#include "world/motion/path_instance.h"

#include "world/instances/instance.h"
#include "world/motion/path_follow.h"

void PathFollow_StartInstance(CInstance* inst, int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction)
{
    PathFollowState& s = *inst->PathTimeline();
    const PathPlacement at = PathFollow_Start(s, path, speed, scale, orientation, relative, endAction, inst->x, inst->y);
    if (at.move) inst->SetPosition(at.x, at.y);
}

bool PathFollow_AdvanceInstance(CInstance* inst)
{
    if (!inst->path_timeline) return false;
    const PathStep step = PathFollow_Advance(*inst->path_timeline);
    if (!step.move) return false;
    // hspeed and vspeed take this step's move (deriving speed and direction), then speed 0 clears
    // both again: the direction is left pointing along the move.
    inst->SetHSpeed(step.x - inst->x);
    inst->SetVSpeed(step.y - inst->y);
    inst->SetSpeed(0);
    inst->SetPosition(step.x, step.y);
    return step.ended;
}
