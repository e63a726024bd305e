// The standard pads (slots 0 to 3): loading the pads back end, creating the slot table, connecting
// pads after a device change, and the per-step pad update.
#include "core/console.h"
#include "input/gamepad.h"
#include "input/input_features.h"
#include "input/input_state.h"
#include "input/legacy_joystick.h"
#include "platform/window/window.h"

namespace {

// Standard pad actions run only with the back end loaded and the game's feature bit set.
bool GateOpen() { return g_Input.pads.backendLoaded && IO_XInputEnabled(); }

// Pads are read only while the game window is the active one (always, without a window).
bool WindowActive() { return !Window_Exists() || Window_HasFocus(); }

const char* KindName(int32_t kind)
{
    switch (kind) {
        case PAD_KIND_GAMEPAD: return "XInput STANDARD GAMEPAD";
        case PAD_KIND_WHEEL: return "XInput WHEEL";
        case PAD_KIND_ARCADE_STICK: return "XInput ARCADE STICK";
        case PAD_KIND_FLIGHT_STICK: return "XInput FLIGHT STICK";
        case PAD_KIND_DANCE_PAD: return "XInput DANCE PAD";
        case PAD_KIND_GUITAR:
        case 7:
        case 11: return "XInput GUITAR";
        case PAD_KIND_DRUM_KIT: return "XInput DRUM KIT";
        case PAD_KIND_ARCADE_PAD: return "XInput ARCADE PAD";
        default: return "XInput device";
    }
}

void Disconnect(Gamepad_Class* pad)
{
    if (pad->IsConnected()) pad->SetDescription("");
    pad->SetConnected(false);
}

}  // namespace

void XInput_Load(PadsBackendKind kind)
{
    if (!Pads_IsOpen()) Pads_Open(kind);
    g_Input.pads.backendLoaded = Pads_GetBackend() != PadsBackendKind::kNull;
}

bool XInput_IsLoaded() { return g_Input.pads.backendLoaded; }

void XInput_ReportMissing()
{
    if (g_Input.pads.backendLoaded || g_Input.pads.missingReported) return;
    OutputConsole->Output("!!!!! %s not found. Gamepad support disabled", "xinput1_3.dll");
    g_Input.pads.missingReported = true;
}

void Gamepad_CreateSlots(int32_t n)
{
    Gamepad_SetCount(kStandardPadSlots + n);
    GamepadsState& p = g_Input.pads;
    for (int32_t i = 0; i < kStandardPadSlots; ++i) {
        p.owned.push_back(std::make_unique<Gamepad_Class>(kStandardPadButtons, kStandardPadAxes));
        p.slots[static_cast<size_t>(i)] = p.owned.back().get();
    }
    if (n > 0) DInput_AssignPads(n);
    if (GateOpen()) XInput_Rescan();
}

void XInput_Rescan()
{
    if (!GateOpen()) return;
    for (int32_t i = 0; i < kStandardPadSlots; ++i) {
        Gamepad_Class* pad = Gamepad_Get(i);
        if (!pad) continue;
        PadState state;
        if (!Pads_GetState(i, &state)) {
            Disconnect(pad);
        } else if (!pad->IsConnected()) {
            pad->SetConnected(true);
            int32_t kind = 0;
            if (Pads_GetKind(i, &kind)) pad->SetDescription(KindName(kind));
        }
    }
}

void Gamepad_Poll()
{
    // Devices plugged in or pulled out since the last step: what the window procedure does on a
    // device change.
    if (Pads_Update()) {
        XInput_Rescan();
        if (g_Input.pads.joysticksOn) DInput_Reenumerate();
        Joystick_Probe();
    }
    if (g_Input.pads.joysticksOn) DInput_Poll();
    // While another window is active the standard pads keep their values, edges included.
    if (!GateOpen() || !WindowActive()) return;
    for (int32_t i = 0; i < kStandardPadSlots; ++i) {
        Gamepad_Class* pad = Gamepad_Get(i);
        if (!pad || !pad->IsConnected()) continue;
        PadState s;
        if (!Pads_GetState(i, &s)) {
            Disconnect(pad);
            continue;
        }
        float buttons[kStandardPadButtons];
        for (int32_t j = 0; j < kStandardPadButtons; ++j) buttons[j] = (s.buttons >> j) & 1 ? 1.0f : 0.0f;
        // Bits 10 and 11 carry no button: the triggers' values stand there.
        buttons[10] = static_cast<float>(s.leftTrigger) * (1.0f / 256);
        buttons[11] = static_cast<float>(s.rightTrigger) * (1.0f / 256);
        const float axes[kStandardPadAxes] = {s.thumbLX * (1.0f / 32768), s.thumbLY * (1.0f / 32768), s.thumbRX * (1.0f / 32768),
                                              s.thumbRY * (1.0f / 32768)};
        pad->SetValues(buttons, axes);
        Pads_SetVibration(i, static_cast<uint16_t>(pad->LeftMotor() * 65535), static_cast<uint16_t>(pad->RightMotor() * 65535));
    }
}
