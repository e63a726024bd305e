#pragma once
// Keyboard and mouse events on instances: once per step, in the keyboard, joystick and mouse stages
// of the update, the input state of the step (input/io.h) becomes Keyboard (5), Key Press (9), Key
// Release (10) and Mouse (6) events.
//
// Keyboard: for every key 8 to 255, Keyboard while held or pressed and Key Press when pressed, then
// Key Release when released; then each type's any-key (1) or no-key (0) event. Mouse: in games of
// the newer format the gesture step first (input/gesture.h); then the mouse's room position is taken, then held, pressed and released events of the left, right and middle
// buttons (at the mouse: subtypes 0-9, on every instance: 12, 13, 50-58), mouse enter and leave (10,
// 11), and the wheel (60, 61). The held events run before the pressed ones in games of the older
// format and after them in games of the newer one.
#include <cstdint>

void IO_DispatchKeyboardEvents();
// The legacy joystick events' stage (input/legacy_joystick.h): Mouse events of the first two
// joysticks, on every instance whose object has them.
void Joystick_PollEvents();
void IO_DispatchMouseEvents();

// A Mouse event on the instances of its objects whose precise collision test holds at a room point.
void Event_DispatchMouseAtPoint(int32_t subtype, float x, float y);
// Mouse enter (6, 10) and leave (6, 11) at a room point: each instance of an object with either
// event is tested once per step; enter runs on those the mouse has just come over, leave on those it
// has just left (an instance tested for the first time while the mouse is not over it gets one
// leave).
void IO_DispatchMouseEnterLeave(float x, float y);
