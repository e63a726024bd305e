#pragma once
// Path following on an instance: the instance side of starting a path and of one step along it.
// The path state lives in the instance's path and timeline record; the frame body performs the
// End Of Path event (Other event 8) when the step reports an end.
#include <cstdint>

class CInstance;

// Starts following `path` (the record is created when missing). path_start(path, speed, endaction,
// absolute) calls it as (self, path, speed, 1, 0, !absolute, endaction), path_end as
// (self, -1, 0, 1, 0, false, 0). An absolute start moves the instance onto the path.
void PathFollow_StartInstance(CInstance* inst, int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);

// One step along the path: places the instance on its new point, points its direction along the
// move and leaves speed, hspeed and vspeed at 0 (so its own motion does not move it further).
// True when an end of the path was reached this step with a path speed other than 0. Without a
// record, or when the path index names no path of positive length, nothing changes (false).
bool PathFollow_AdvanceInstance(CInstance* inst);
