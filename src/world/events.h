#pragma once
// Object events and their dispatch: each object's handlers by event type and subtype (inherited
// from its ancestors), performing one event on one instance, and the dispatchers of the frame's
// event stages (step, alarms, other events) over the per-event object lists.
//
// A dispatcher takes the dispatch stamp when it starts and skips instances created after that,
// and instances that are removed, deactivated or being destroyed.
#include <cstdint>

#include "script/code_link.h"  // EventFunction

class CCode;
class CInstance;

// Event types.
enum : int32_t {
    EV_CREATE = 0,
    EV_DESTROY = 1,
    EV_ALARM = 2,
    EV_STEP = 3,
    EV_COLLISION = 4,
    EV_KEYBOARD = 5,
    EV_MOUSE = 6,
    EV_OTHER = 7,
    EV_DRAW = 8,
    EV_KEYPRESS = 9,
    EV_KEYRELEASE = 10,
    EV_TRIGGER = 11,
    EV_CLEANUP = 12,
    EV_GESTURE = 13,
    EV_PRECREATE = 14,
    EV_TYPE_COUNT = 15
};
// Step subtypes.
enum : int32_t { EV_STEP_NORMAL = 0, EV_STEP_BEGIN = 1, EV_STEP_END = 2 };
// Other subtypes.
enum : int32_t {
    EV_OTHER_OUTSIDE = 0,
    EV_OTHER_BOUNDARY = 1,
    EV_OTHER_GAME_START = 2,
    EV_OTHER_GAME_END = 3,
    EV_OTHER_ROOM_START = 4,
    EV_OTHER_ROOM_END = 5,
    EV_OTHER_NO_MORE_LIVES = 6,
    EV_OTHER_ANIMATION_END = 7,
    EV_OTHER_END_OF_PATH = 8,
    EV_OTHER_NO_MORE_HEALTH = 9
};
// Draw subtypes.
enum : int32_t {
    EV_DRAW_NORMAL = 0,
    EV_DRAW_GUI = 64,
    EV_DRAW_BEGIN = 72,
    EV_DRAW_END = 73,
    EV_DRAW_GUI_BEGIN = 74,
    EV_DRAW_GUI_END = 75,
    EV_DRAW_PRE = 76,
    EV_DRAW_POST = 77
};

// One event handler: a compiled event function or a code entry. (The objects chunk's own handler
// records replace this table once objects carry their events.)
class EventHandler {
public:
    EventFunction function = nullptr;
    CCode* code = nullptr;
    // Runs the handler with the instance as self and other as other.
    void Execute(CInstance* self, CInstance* other) const;
};

// Sets (or, with a null function, removes) the handler of an object for an event.
void Event_SetHandler(int32_t objectIndex, int32_t type, int32_t subtype, EventFunction function);
void Event_SetHandlerCode(int32_t objectIndex, int32_t type, int32_t subtype, CCode* code);
// The object's own handler, else its nearest ancestor's; null when none.
const EventHandler* Event_FindHandler(int32_t objectIndex, int32_t type, int32_t subtype);
// Removes every handler and the object lists.
void Event_ClearHandlers();

// The event being performed (event_type, event_number, event_object): -1 outside events; type -2
// while room creation code runs.
extern int32_t g_CurrentEventType;
extern int32_t g_CurrentEventNumber;
extern int32_t g_CurrentEventObject;

// Looks up the object's handler for the event (ancestors included) and runs it with the current
// event globals set, restoring them afterwards. Nesting deeper than 32 is refused with the report
// "PerformEvent recursion depth failure". False when no handler ran.
bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// Performs one event of the instance's object on it; a script exception raised by the handler is
// caught here and goes to the unhandled-exception report.
void Event_Perform(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
// Performs the event on every active instance of the current room, in list order; nothing while a
// room switch is pending.
void Event_PerformAll(int32_t type, int32_t subtype);

// Builds the per-event object lists (objects that have a handler, own or inherited, in index
// order). Setting a handler marks them out of date; dispatchers rebuild them when needed.
void ObjectLists_Build();
void ObjectLists_Free();

// Performs the event on every instance of every object on the event's object list, object by
// object, each object's own instances in list order.
void Event_Dispatch(int32_t type, int32_t subtype);
// Step events of a subtype.
void Event_HandleStep(int32_t subtype);
// Alarms 0 to 11: over the objects that have the alarm event, an alarm of 0 or more counts down by
// one; an instance whose alarm then reads 0 receives the alarm event.
void Event_HandleAlarms();
// Outside-room, boundary and view events (none in this build: no bounding boxes yet).
void Event_HandleOther();
// Collision events (none in this build: the spatial tree is not connected yet).
void Event_HandleCollisions();

// game_end: runs the code entries of the game-end list (GMEN) once, with the global object as
// self and other, then sets the room-switch code to -100 (end of game).
void Command_GameEnd();
// Lets the game-end list run again (a new game data file).
void Command_ResetGameEndList();
