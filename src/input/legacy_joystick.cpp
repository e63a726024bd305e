// The old joystick events over the pads layer's first two joysticks.
#include "input/legacy_joystick.h"

#include <vector>

#include "input/input_state.h"
#include "platform/pads/pads.h"

namespace {

constexpr uint32_t kProbeRequest = 0x10000;
constexpr int32_t kFirstSubtype[kLegacyJoysticks] = {16, 31};  // left; then right, up, down, a gap, buttons
constexpr uint16_t kLow = 20000, kHigh = 44000;

LegacyJoystickState& State() { return g_Input.legacyJoystick; }

// Joysticks 1 and 2 are the two oldest the pads layer lists.
void Probe(LegacyJoystickState& j)
{
    std::vector<PadJoystickInfo> list;
    Pads_ListJoysticks(&list);
    // Only bits 0 and 1 are rebuilt, so a pending probe request in bit 16 is left alone.
    j.presence &= ~uint32_t{3};
    for (int n = 0; n < kLegacyJoysticks; ++n) {
        PadJoystickState unused;
        j.ids[n] = n < static_cast<int>(list.size()) ? list[static_cast<size_t>(n)].id : -1;
        // Being listed is not enough: a joystick whose trial read fails gets no presence bit, and
        // the poll skips it until a later probe.
        if (j.ids[n] >= 0 && Pads_ReadJoystick(j.ids[n], &unused)) j.presence |= 1u << n;
    }
}

}  // namespace

void Joystick_Poll(int32_t (*countHandlers)(), void (*raise)(int32_t subtype))
{
    if (!g_Input.pads.joysticksOn) return;
    LegacyJoystickState& j = State();
    // A negative gate means undecided. The answer is kept as 1 or 0, so the handlers are counted
    // once; while joysticks are off the gate stays undecided.
    if (j.gate < 0) j.gate = countHandlers() > 0 ? 1 : 0;
    if (j.gate == 0) return;
    if (j.presence & kProbeRequest) {
        j.presence &= ~kProbeRequest;
        Probe(j);
    }
    for (int n = 0; n < kLegacyJoysticks; ++n) {
        PadJoystickState s;
        if (!(j.presence & (1u << n)) || !Pads_ReadJoystick(j.ids[n], &s)) continue;
        const int32_t first = kFirstSubtype[n];
        // The comparisons are strict, so exactly 20000 or 44000 raises nothing. The axes are
        // tested separately: a diagonal raises two events, again at each poll while it is held.
        if (s.position[0] < kLow) raise(first);
        if (s.position[0] > kHigh) raise(first + 1);
        if (s.position[1] < kLow) raise(first + 2);
        if (s.position[1] > kHigh) raise(first + 3);
        // The 5 skips four directions and the gap: for joystick 2, b = 0 gives 31 + 5 = 36 and b =
        // 7 gives 43.
        for (int b = 0; b < 8; ++b)
            if (s.buttons[b]) raise(first + 5 + b);
    }
}

void Joystick_Probe()
{
    LegacyJoystickState& j = State();
    if (j.gate == 1) Probe(j);
}

uint32_t Joystick_Presence() { return State().presence; }
