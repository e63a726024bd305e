#pragma once
// Touch gestures: once per step the gesture manager follows the fingers on the screen and turns
// them into gesture events (type 13) for the objects that have them. A finger is a mouse device
// 0-9 whose button 1 is held, at the device's raw window position (io.h).
//
// One finger gives tap, double tap, drag start, dragging, drag end and flick; two give pinch
// (start, in, out, end) and rotate (start, rotating, end). Each finger has a history of its recent
// samples; each gesture in progress is a recogniser that decides, step by step, what the finger
// does and queues events with a ds map of their data. The events are dispatched in the step they
// were queued, and their maps are destroyed at the start of the next gesture step. Distances are in
// inches through the display's DPI, times in microseconds of the runner's clock (Timer_GetTime);
// the thresholds are the gesture settings (gesture_builtins.h).
//
// What gestures need of instances, events, views and the GUI layer is the world's: it installs the
// hooks below at start-up. Without hooks no object has a gesture event, so nothing is ever made.
// Main thread only.
#include <cstdint>
#include <vector>

// Gesture event kinds: the local event subtype is the kind, the global one 64 + the kind.
enum GestureKind : int32_t {
    GESTURE_TAP = 0,
    GESTURE_DOUBLE_TAP = 1,
    GESTURE_DRAG_START = 2,
    GESTURE_DRAGGING = 3,
    GESTURE_DRAG_END = 4,
    GESTURE_FLICK = 5,
    GESTURE_PINCH_START = 6,
    GESTURE_PINCH_IN = 7,
    GESTURE_PINCH_OUT = 8,
    GESTURE_PINCH_END = 9,
    GESTURE_ROTATE_START = 10,
    GESTURE_ROTATING = 11,
    GESTURE_ROTATE_END = 12,
};
constexpr int32_t GESTURE_KIND_COUNT = 13;
constexpr int32_t GESTURE_GLOBAL_SUBTYPE = 64;
constexpr int32_t GESTURE_MAX_FINGERS = 10;  // mouse devices 0-9

// The event subtype of a kind: the kind itself, or 64 + the kind for the global event; -1 for a
// kind outside 0-12.
int32_t Gesture_EventSubtype(int32_t kind, bool global);

// The world's services. Points are window pixels. Any hook left null answers as a world without
// objects, views or GUI scaling would.
struct GestureWorld {
    // The number of objects that have any gesture event (type 13, subtypes 0-12 and 64-76).
    int32_t (*countObjects)() = nullptr;
    // The ids of the instances under the window point whose objects have the local event
    // `subtype`, appended to the list (without append the list is emptied first; with it an id
    // already there is not added again).
    void (*collectInstances)(int32_t subtype, float x, float y, std::vector<int32_t>* list, bool append) = nullptr;
    // Performs one queued event: the local event on the listed instances, then the global one on
    // every instance that has it, with event_data holding the map meanwhile.
    void (*dispatchEvent)(int32_t kind, int32_t map, const std::vector<int32_t>& instances) = nullptr;
    // A window point in room coordinates through the window-to-room mapping (unchanged: null).
    void (*windowToRoom)(float x, float y, float* roomX, float* roomY) = nullptr;
    // A window point through view n; false when that view does not map it (then windowToRoom).
    bool (*viewToRoom)(int32_t view, float x, float y, float* roomX, float* roomY) = nullptr;
    // The topmost view that draws to the screen under the window point, or -1.
    int32_t (*viewAt)(float x, float y) = nullptr;
    // A window point in GUI coordinates (unchanged: null).
    void (*windowToGui)(float x, float y, float* guiX, float* guiY) = nullptr;
};
void Gesture_SetWorld(const GestureWorld& world);

// The gesture step, run by the mouse-event stage before the mouse events. Nothing happens unless
// some object has a gesture event; that count is taken on the first step and kept until
// Gesture_Shutdown.
void Gesture_Step();
// Deletes every recogniser, every history and every queued event with its map, and forgets the
// object count (the next game counts again). Settings are kept.
void Gesture_Shutdown();

// √((dx / horizontal DPI)² + (dy / vertical DPI)²): a window offset in inches.
float Gesture_InchDistance(float dx, float dy);

// What is in progress (tests, the debugger): live recognisers, touch histories, queued events.
int32_t Gesture_RecogniserCount();
int32_t Gesture_HistoryCount();
int32_t Gesture_QueuedEventCount();
