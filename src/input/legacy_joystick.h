#pragma once
// The old joystick events: Mouse events (type 6) of fixed subtypes for the first two joysticks of
// the pads layer (the oldest plugged in), beside the gamepad built-ins.
//
//               left  right  up  down  buttons 1-8
//   joystick 1   16    17    18   19     21-28
//   joystick 2   31    32    33   34     36-43
//
// A direction is raised when its axis lies beyond 20000 or 44000 of the 0..65535 range (x below
// 20000 left, above 44000 right; y likewise up and down), a button while it is down. Whether any
// object has one of these events is decided once, at the first poll, and kept for the run; a game
// without them never reads a joystick. Nothing is raised with -nodirectinput. Main thread only.
#include <cstdint>

// The subtypes, for the handler count and the tests.
constexpr int32_t kJoystickEventSubtypes[] = {16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28,
                                              31, 32, 33, 34, 36, 37, 38, 39, 40, 41, 42, 43};

// Once per step, at the update's joystick stage (Joystick_PollEvents, world/events/input_events.h):
// `countHandlers` (asked once) gives how many objects have one of the subtypes; `raise` runs the
// Mouse event of a subtype on every instance that has it.
void Joystick_Poll(int32_t (*countHandlers)(), void (*raise)(int32_t subtype));
// After a device change: the joysticks present are looked for again (once the gate is open).
void Joystick_Probe();
// The presence word: bit 16 asks for a probe at the next poll, bits 0 and 1 mark joysticks 1 and 2.
uint32_t Joystick_Presence();
