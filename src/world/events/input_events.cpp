// Keyboard and mouse events on instances, from the step's input state.
#include "world/events/input_events.h"

#include <vector>

#include "input/gesture.h"
#include "input/io.h"
#include "input/legacy_joystick.h"
#include "script/event_state.h"
#include "world/events/event_lists.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/rooms/loaded_game.h"
#include "world/views/window_mapping.h"

namespace {

// Turns the step's key, button and wheel state into events on instances. Each input gives a
// dispatch to every instance whose object has the event, or, for mouse events at a point, only to
// those whose precise collision test holds there. The mouse pass takes one room position and uses
// it for held, pressed, released and enter/leave events alike. Key events start at 8, which leaves
// subtypes 0 and 1 free for no key and any key.
constexpr int32_t kFirstKeyEvent = 8;
constexpr int32_t kMouseNoButton = 3;
constexpr int32_t kMousePressedAny = 12;
constexpr int32_t kMouseReleasedAny = 13;
constexpr int32_t kMouseEnter = 10;
constexpr int32_t kMouseLeave = 11;
constexpr int32_t kMouseWheelUp = 60;
constexpr int32_t kMouseWheelDown = 61;

// Held (or pressed) left, right and middle buttons of device 0, at the mouse and everywhere; the
// no-button event at the mouse when none of them qualifies.
void HeldEvents(float x, float y)
{
    bool any = false;
    for (int32_t b = 1; b <= 3; ++b) {
        // A press counts as held, so a button pressed and let go within one step still gets its
        // held events.
        if (!IO_ButtonDown(b, 0) && !IO_ButtonPressed(b, 0)) continue;
        any = true;
        // Button 2 gives subtype 1 at the mouse and 51 everywhere.
        Event_DispatchMouseAtPoint(b - 1, x, y);
        Event_Dispatch(EV_MOUSE, b + 49);
    }
    if (!any) Event_DispatchMouseAtPoint(kMouseNoButton, x, y);
}

}  // namespace

void IO_DispatchKeyboardEvents()
{
    // Without a keyboard, key press or key release handler every dispatch below finds no object;
    // what they would take (the dispatch stamps) only orders instances against dispatches that
    // run something, so the pass can be left out whole.
    if (!Event_AnyObjectWith(EV_KEYBOARD) && !Event_AnyObjectWith(EV_KEYPRESS) && !Event_AnyObjectWith(EV_KEYRELEASE)) return;
    // The flags start from the input layer's own answer and the loop can only raise them, so a key
    // outside the loop's range can still count as any key.
    bool any = IO_AnyKeyHeld() || IO_AnyKeyPressed();
    bool pressedAny = IO_AnyKeyPressed();
    bool releasedAny = IO_AnyKeyReleased();
    for (int32_t k = kFirstKeyEvent; k < kIOKeys; ++k) {
        // Read before the Keyboard handlers run, so a handler that changes the key state cannot
        // take away this key's Key Press. The release below is read after both dispatches and does
        // see such a change.
        const bool pressed = IO_KeyPressed(k);
        if (IO_KeyDown(k) || pressed) {
            Event_Dispatch(EV_KEYBOARD, k);
            any = true;
        }
        if (pressed) {
            Event_Dispatch(EV_KEYPRESS, k);
            pressedAny = true;
        }
        if (IO_KeyReleased(k)) {
            Event_Dispatch(EV_KEYRELEASE, k);
            releasedAny = true;
        }
    }
    // Each type gets exactly one of its two events: a step with nothing but a release runs
    // Keyboard 0, Key Press 0 and Key Release 1.
    Event_Dispatch(EV_KEYBOARD, any ? 1 : 0);
    Event_Dispatch(EV_KEYPRESS, pressedAny ? 1 : 0);
    Event_Dispatch(EV_KEYRELEASE, releasedAny ? 1 : 0);
}

void Joystick_PollEvents()
{
    Joystick_Poll(
        [] {
            int32_t objects = 0;
            // An object with several joystick events is counted once for each, so the sum shows
            // whether anything listens, not how many objects do.
            for (int32_t subtype : kJoystickEventSubtypes) objects += EventLists_Cell(EV_MOUSE, subtype).count;
            return objects;
        },
        [](int32_t subtype) { Event_Dispatch(EV_MOUSE, subtype); });
}

void IO_DispatchMouseEvents()
{
    const bool newerFormat = World_LoadedGame().layerFormat;
    if (newerFormat) Gesture_Step();
    IO_SetMouseRoomPosition({static_cast<float>(IO_GetDeviceMouseX(0)), static_cast<float>(IO_GetDeviceMouseY(0))});
    const IO_RoomPoint at = IO_GetMouseRoomPosition();
    // One of the two HeldEvents calls runs. For a button 1 press, the older format runs 0 and 50
    // before 4, 12 and 53; the newer format runs them after.
    if (!newerFormat) HeldEvents(at.x, at.y);
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_ButtonPressed(b, 0)) continue;
        Event_DispatchMouseAtPoint(b + 3, at.x, at.y);
        // Inside the loop, so two buttons pressed in one step run the any-button event twice.
        Event_Dispatch(EV_MOUSE, kMousePressedAny);
        Event_Dispatch(EV_MOUSE, b + 52);
    }
    if (newerFormat) HeldEvents(at.x, at.y);
    for (int32_t b = 1; b <= 3; ++b) {
        if (!IO_ButtonReleased(b, 0)) continue;
        Event_DispatchMouseAtPoint(b + 6, at.x, at.y);
        Event_Dispatch(EV_MOUSE, kMouseReleasedAny);
        Event_Dispatch(EV_MOUSE, b + 55);
    }
    IO_DispatchMouseEnterLeave(at.x, at.y);
    if (IO_WheelUp(0)) Event_Dispatch(EV_MOUSE, kMouseWheelUp);
    if (IO_WheelDown(0)) Event_Dispatch(EV_MOUSE, kMouseWheelDown);
}

void Event_DispatchMouseAtPoint(int32_t subtype, float x, float y)
{
    const int64_t stamp = Event_TakeStamp();
    Event_ForEachListed(EV_MOUSE, subtype, stamp, [&](CInstance* inst) {
        // Tested just before its own event, so a handler that moves an instance later in the walk
        // changes whether that one is hit.
        if (inst->CollisionPoint(x, y, true)) Event_Perform(inst, inst, EV_MOUSE, subtype);
    });
}

void IO_DispatchMouseEnterLeave(float x, float y)
{
    const int32_t enterObjects = Event_ObjectCount(EV_MOUSE, kMouseEnter);
    const int32_t leaveObjects = Event_ObjectCount(EV_MOUSE, kMouseLeave);
    if (enterObjects == 0 && leaveObjects == 0) return;
    const int64_t stamp = Event_TakeStamp();
    const auto test = [&](CInstance* inst) {
        // An object with both events is walked twice. A second test would compare against the
        // value just stored and wipe out the change, so the stamp lets only the first one count.
        if (inst->mouse_stamp == stamp || !inst->IsActive()) return;
        inst->mouse_stamp = stamp;
        const int8_t over = inst->CollisionPoint(x, y, true) ? 1 : 0;
        inst->mouse_over_changed = over != inst->mouse_over;
        inst->mouse_over = over;
    };
    if (enterObjects > 0) Event_ForEachListed(EV_MOUSE, kMouseEnter, stamp, test);
    if (leaveObjects > 0) Event_ForEachListed(EV_MOUSE, kMouseLeave, stamp, test);
    // The events run after every test, so that a handler cannot change what the others see.
    std::vector<CInstance*> entered, left;
    Event_ForEachListed(EV_MOUSE, kMouseEnter, stamp, [&](CInstance* inst) {
        if (inst->mouse_stamp == stamp && inst->mouse_over == 1 && inst->mouse_over_changed) entered.push_back(inst);
    });
    Event_ForEachListed(EV_MOUSE, kMouseLeave, stamp, [&](CInstance* inst) {
        if (inst->mouse_stamp == stamp && inst->mouse_over == 0 && inst->mouse_over_changed) left.push_back(inst);
    });
    // A handler run earlier in these loops may have destroyed or deactivated an instance already
    // chosen, so activity is checked again before each event.
    for (CInstance* inst : entered)
        if (inst->IsActive()) Event_Perform(inst, inst, EV_MOUSE, kMouseEnter);
    for (CInstance* inst : left)
        if (inst->IsActive()) Event_Perform(inst, inst, EV_MOUSE, kMouseLeave);
}
