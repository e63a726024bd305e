// The timeline stage of the game step.
#include "world/events/timeline_pass.h"

#include <memory>

#include "anim/timeline.h"
#include "core/rvalue.h"
#include "script/calls.h"
#include "script/event_handler.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/rooms/room_switch.h"
#include "world/rooms/world_state.h"

namespace {

// The moments an instance passes in one step, run in order on it (S, P, Q as in the header).
void RunMoments(CInstance* inst, int32_t index, const CTimeLine& timeline, float position, float speed, float previous)
{
    // The caller passes position and speed as copies, so a moment that changes its instance's
    // speed alters the next step, not the range being run here.
    if (speed < 0) {
        // Going backwards: the moments in (P + S, P], from the highest step down.
        const int32_t from = timeline.FindMomentAtOrBefore(position);
        // The moment at P + S is left for the next step. With moments at 0, 5 and 10, position 10
        // and speed -5 give from = 2 and to = 1, so only the moment at 10 runs.
        const int32_t to = timeline.FindMomentAtOrBefore(position + speed);
        for (int32_t m = from; m > to; --m) Event_PerformTimelineMoment(inst, inst, index, m);
        return;
    }
    // Forwards: the moments in [P, P + S); standing still: those in [Q, P).
    const int32_t from = timeline.FindMomentAtOrAfter(speed > 0 ? position : previous);
    // Both bounds are fixed before the first moment runs and the loop does not touch timeline
    // again, because a moment's code may delete it. With moments at 0, 5 and 10, position 5 and
    // speed 5 give from = 1 and to = 2, so 10 waits for the next step.
    const int32_t to = timeline.FindMomentAtOrAfter(speed > 0 ? position + speed : position);
    for (int32_t m = from; m < to; ++m) Event_PerformTimelineMoment(inst, inst, index, m);
}

}  // namespace

bool Run_AnyTimelineRunning() { return Instances_AnyTimelineRunning(Room_ActiveInstances(), 0); }

bool Instances_AnyTimelineRunning(const InstanceList& list, int first)
{
    const int count = list.Count();
    for (int i = first; i < count; ++i) {
        // At does no range check, so the test keeps the look-ahead inside the list.
        if (i + 16 < count) __builtin_prefetch(&list.At(i + 16)->instanceFlags);
        const CInstance* inst = list.At(i);
        if (inst->IsActive() && inst->HasFlag(INSTANCE_FLAG_TIMELINE_RUNNING)) return true;
    }
    return false;
}

void Run_TimelinePass()
{
    // The counter moves on before any moment runs, so that instances created by a moment can be
    // told apart by their later stamp.
    const int64_t stamp = g_World.instances.eventStamp++;
    InstanceList& list = Room_ActiveInstances();
    // Count is read again on each turn because a moment's code may change the list.
    for (int i = 0; i < list.Count(); ++i) {
        CInstance* inst = list.At(i);
        if (!inst->IsActive() || inst->creation_stamp > stamp || !inst->HasFlag(INSTANCE_FLAG_TIMELINE_RUNNING)) continue;
        if (!inst->path_timeline) continue;
        const int32_t index = inst->path_timeline->timeline_index;
        const CTimeLine* timeline = TimeLine_Get(index);
        if (!timeline || timeline->GetMomentCount() == 0) continue;
        const float position = inst->path_timeline->timeline_position;
        const float speed = inst->path_timeline->timeline_speed;
        RunMoments(inst, index, *timeline, position, speed, inst->path_timeline->timeline_previous_position);

        // The moments may have moved the position, or changed or deleted the timeline.
        PathTimelineRecord& record = *inst->PathTimeline();
        if (record.timeline_position == position) record.timeline_position = position + speed;
        record.timeline_previous_position = position;
        timeline = TimeLine_Get(index);
        if (!timeline || !inst->HasFlag(INSTANCE_FLAG_TIMELINE_LOOP)) continue;
        const int32_t last = timeline->GetMomentTime(timeline->GetMomentCount() - 1);
        if (speed >= 0) {
            // The comparison is strict because the forward range leaves out its end. With the last
            // moment at 10 and speed 1, position 10 must survive this step so that the next one
            // runs [10, 11); only then does 11 wrap to 0. Any overshoot is dropped.
            if (record.timeline_position > static_cast<float>(last)) record.timeline_position = 0;
        } else if (record.timeline_position < 0) {
            record.timeline_position = static_cast<float>(last);
        }
    }
}

void Event_PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timelineIndex, int32_t momentIndex)
{
    // Tested for each moment, so once one moment asks for a room change the remaining ones do
    // nothing, while the pass still advances the positions.
    if (Run_GetRoomSwitchCode() != ROOM_SWITCH_NONE) return;
    const CTimeLine* timeline = TimeLine_Get(timelineIndex);
    if (!timeline) return;
    const TimeLineMomentEvent* moment = timeline->GetMomentEvent(momentIndex);
    if (!moment || moment->Empty()) return;
    // Copied: the moment's code may clear or delete its own timeline.
    const std::shared_ptr<CEvent> event = moment->event;
    const bool isScript = moment->isScript;
    const int32_t script = moment->script;

    // The initialisers save the current event on construction and the destructor puts it back on
    // every way out, so it must be declared before the three assignments below.
    struct Scope {
        int32_t type = g_CurrentEventType, number = g_CurrentEventNumber, object = g_CurrentEventObject;
        ~Scope()
        {
            g_CurrentEventType = type;
            g_CurrentEventNumber = number;
            g_CurrentEventObject = object;
        }
    } scope;
    g_CurrentEventType = EV_TIMELINE_MOMENT;
    g_CurrentEventObject = timelineIndex;
    g_CurrentEventNumber = timeline->GetMomentTime(momentIndex);
    if (isScript) {
        RValue result;
        RValue_InitUnset(&result);
        result.flags = 0;
        // Destroys the script's result even when the call leaves by an exception.
        struct Release {
            RValue& v;
            ~Release() { RValue_Destroy(&v); }
        } release{result};
        Script_Perform(script, self, other, 0, result, nullptr);
    } else {
        Event_Execute(event.get(), self, other);
    }
}
