#pragma once
// The scripted pads back end (PadsBackendKind::kScripted): pads that exist only as what a test
// says. A test plugs standard pads into user slots and raw joysticks into the list, sets their
// values and pulls them out again; the input layer reads them through platform/pads/pads.h as it
// reads real ones. Plugging and pulling are seen by the next Pads_Update, as a device change.
// Every routine does nothing while another back end is open.
#include <cstdint>

#include "platform/pads/pads.h"

// A standard pad of that kind appears in the user slot (0..3), with zero values.
void PadsScripted_PlugIn(int user, int32_t kind = PAD_KIND_GAMEPAD);
void PadsScripted_PullOut(int user);
void PadsScripted_SetState(int user, const PadState& state);
// The motor speeds last asked for the slot (0 when none), and how many times they were sent.
struct PadsScriptedVibration {
    uint16_t left = 0, right = 0;
    int32_t sends = 0;
};
PadsScriptedVibration PadsScripted_Vibration(int user);

// A raw joystick joins the list; its id is given back (info.id is ignored).
int32_t PadsScripted_PlugInJoystick(const PadJoystickInfo& info);
void PadsScripted_PullOutJoystick(int32_t id);
void PadsScripted_SetJoystick(int32_t id, const PadJoystickState& state);
// While set, reads of the joystick fail as they do for a device that stopped answering.
void PadsScripted_FailJoystick(int32_t id, bool fail);
