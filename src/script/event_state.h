#pragma once
// Event numbering and the event being performed: the event types and subtypes every subsystem
// names, and the current-event record that the dispatch (world/events/events.h) keeps and that error
// reports, built-in variables and timelines read.
#include <cstdint>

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

// Event type of a running timeline moment.
constexpr int32_t EV_TIMELINE_MOMENT = 100000;
// The event being performed (event_type, event_number, event_object). The event object is the
// object that defined the running handler (for an inherited handler, the ancestor), so that
// event_inherited continues above it. Outside events: 0, 0, -1; type -2 while room creation code
// runs. Every dispatch restores them on return, also when a script exception passes through.
extern int32_t g_CurrentEventType;
extern int32_t g_CurrentEventNumber;
extern int32_t g_CurrentEventObject;
// `argument_relative`: cleared while every event handler runs.
extern bool g_ArgumentRelative;
