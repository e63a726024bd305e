#pragma once
// Object events and their dispatch: each object's handlers by event type and subtype (inherited
// from its ancestors), performing one event on one instance, and the dispatchers of the frame's
// event stages (step, alarms, other events) over the per-event object lists.
//
// A dispatcher takes the dispatch stamp when it starts and skips instances created after that,
// and instances that are removed, deactivated or being destroyed.
#include <cstdint>

#include "script/code_link.h"  // EventFunction
#include "script/event_state.h"
#include "world/events/instance_visitor.h"

class CEvent;
class CInstance;

// Handlers live in the objects' event maps (CObject::events, world/instances/object_table.h): each object
// holds its own handlers and, resolved when parents are linked, those it inherits.

// Gives an object its own handler of an event, a compiled event function (or, with a null
// function, removes the object's own handler), then links parents again so that descendants
// inherit the change. For handlers the runner and tests set up; a handler may not remove itself.
void Event_SetHandler(int32_t objectIndex, int32_t type, int32_t subtype, EventFunction function);
// The handler an object runs for an event, own or inherited (its `owner_index` names the object
// that defined it); null when none or when no object has the index.
const CEvent* Event_Find(int32_t objectIndex, int32_t type, int32_t subtype);
// Runs a handler with self and other, with `argument_relative` cleared for its duration: its event
// function when set, else its code entry (the result is discarded). The executor's result.
bool Event_Execute(const CEvent* event, CInstance* self, CInstance* other);
// Removes every handler of every object, and the object lists.
void Event_ClearHandlers();

// Nested dispatches allowed; the next one is refused with EVENT_DEPTH_MESSAGE.
constexpr int32_t EVENT_MAX_DEPTH = 32;
constexpr const char* EVENT_DEPTH_MESSAGE = "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting";
constexpr const char* EVENT_NOT_INSTANCE_MESSAGE = "Attempt to dispatch event on non-instance object";

// The dispatches in progress (0 outside events).
int32_t Event_Depth();

// Runs the handler of (type, subtype) that the object of objectIndex has (own or inherited) on
// self, with other as other, saving and restoring the current event around it. Guards, in order:
// a self that is not an instance is reported (EVENT_NOT_INSTANCE_MESSAGE; then the dispatch goes
// on, a null self stops); nothing runs without a current room; while a room change is pending only
// Create, Destroy, Alarm, Other and Pre-Create run, and only for a persistent instance or in a
// persistent room; Clean Up runs whatever is pending, unless a script error is pending; the 33rd
// nested dispatch is refused with EVENT_DEPTH_MESSAGE. False when no handler ran.
// A script exception raised by the handler goes on to the caller.
bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// PerformEvent without the instance and room guards (the asynchronous-event stage).
bool Event_PerformCurrentAsync(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// Performs one event of the instance's object on it (nothing for a null instance); a script
// exception raised by the handler is caught here and goes to the unhandled-exception report.
void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
// PerformEvent on every active instance of the current room that existed when the call began, in
// list order; nothing while a room switch is pending or without a room.
void Event_PerformAll(int32_t type, int32_t subtype);

// event_inherited as compiled code calls it: the current event of the handler's owner's parent.
// Reports EVENT_NOT_INSTANCE_MESSAGE when the current event object names no object.
void Event_Inherited(CInstance* self, CInstance* other);
// event_user as compiled code calls it: User Defined n, the event (7, n + 10) of self's object.
void Event_User(CInstance* self, CInstance* other, int32_t n);
// Register event_inherited, event_perform, event_perform_async, event_user and
// event_perform_object, and alarm_set and alarm_get, at their places in the Misc family.
void Event_RegisterFunctions();
void Alarm_RegisterFunctions();

// Builds the per-event object lists, the collision marks and pairs (world/events/event_lists.h). Setting a
// handler marks them out of date; the dispatchers rebuild them when needed.
void ObjectLists_Build();
void ObjectLists_Free();
// The object list of an event, the lists rebuilt first when they are out of date.
struct ObjectListCell;
const ObjectListCell& Event_ObjectsWith(int32_t type, int32_t subtype);

// Performs the event on every instance of every object on the event's object list, object by
// object, each object's own instances in list order.
void Event_Dispatch(int32_t type, int32_t subtype);
// The walk of the dispatchers, for passes that decide per instance: Event_TakeStamp starts a pass
// (instances created from then on are left out), Event_ForEachListed gives every instance of every
// object on the event's object list that existed at the stamp and is active, object by object.
int64_t Event_TakeStamp();
void Event_ForEachListed(int32_t type, int32_t subtype, int64_t stamp, InstanceVisitor visit);
// The number of objects that have the event (own or inherited).
int32_t Event_ObjectCount(int32_t type, int32_t subtype);
// Whether any object has an event of the type, of any subtype (the lists rebuilt first when out of
// date).
bool Event_AnyObjectWith(int32_t type);
// An asynchronous event (Other, subtype 60 and up) on every instance whose object has it, without
// the room guards of PerformEvent; a script exception goes to the unhandled-exception report.
void Event_DispatchAsync(int32_t subtype);
// Step events of a subtype.
void Event_HandleStep(int32_t subtype);
// Alarms 0 to 11: over the objects that have the alarm event, an alarm of 0 or more counts down by
// one; an instance whose alarm then reads 0 receives the alarm event.
void Event_HandleAlarms();
// Outside-room, boundary and view events (world/events/other_events.h).
void Event_HandleOther();
// The collision pass (world/collision/collision_pass.h): collision events of the pairs that touch.
void Event_HandleCollisions();
// An asynchronous event (data/async_events.h) on the instances: the Other event of the subtype on
// every instance that exists now and whose object has that event, as async_load stands. The
// asynchronous stage reaches it through the dispatcher that World_InstallHooks installs.
void Event_PerformAsync(int32_t subtype);

// game_end: runs the code entries of the game-end list (GMEN) once, with the global object as
// self and other, then sets the room-switch code to -100 (end of game).
void Command_GameEnd();
// Lets the game-end list run again (a new game data file).
void Command_ResetGameEndList();
