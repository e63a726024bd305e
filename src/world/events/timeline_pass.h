#pragma once
// The timeline stage of the game step: every active instance of the current room whose timeline
// runs advances its timeline position by its timeline speed and runs the moments it passes.
#include <cstdint>

class CInstance;
class InstanceList;

// Whether some active instance of the current room has timeline_running set. The game step asks
// this at its start and runs the timeline pass only when it was true (the pre-step pass answers it
// for a step with a room, world/rooms/room_switch.h).
bool Run_AnyTimelineRunning();
// The same question over a list's instances from index `first` on.
bool Instances_AnyTimelineRunning(const InstanceList& list, int first);

// The timeline pass over the current room's active instances, in list order. It skips instances
// that are removed, deactivated or being destroyed, instances created during the pass, and
// instances whose timeline is not running, names no timeline or has no moments. With P the
// position, S the speed and Q the previous position: S > 0 runs the moments from the first at or
// after P up to (not including) the first at or after P + S; S < 0 runs, in decreasing order, the
// moments from the last at or before P down to (not including) the first at or after P + S; S = 0
// runs those from the first at or after Q up to the first at or after P. Then, unless a moment
// moved the position, the position becomes P + S; the previous position becomes P; a looping
// timeline that ran past its last moment (or, going backwards, below 0) starts over at 0 (or at
// its last moment's step).
void Run_TimelinePass();

// Runs one moment of a timeline on self (nothing while a room change is pending, for a timeline or
// moment that does not exist, or for a moment without an event), with the current event set to
// type 100000, number the moment's step and object the timeline index, restored afterwards. A
// script moment runs its script function without arguments; an event moment runs its code.
void Event_PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timelineIndex, int32_t momentIndex);
