// The pads front: back-end choice and the routines that forward to the open back end.
#include "platform/pads/pads.h"

#include "core/console.h"
#include "platform/pads/backend.h"

namespace {

// Holds the one open pads back end and forwards each call to it. Pads_Open swaps the back end,
// Pads_Update takes in device changes, and the reads that follow see the new set. User slots are
// checked here and the state and list outputs are reset here, so a back end can index its slots
// directly and fill in only what it has.
std::unique_ptr<PadsBackend>& Backend()
{
    static std::unique_ptr<PadsBackend> backend;
    return backend;
}

bool ValidUser(int user) { return user >= 0 && user < kPadUsers; }

}  // namespace

PadsBackend* Pads_CurrentBackend() { return Backend().get(); }

PadsBackendKind Pads_Open(PadsBackendKind wanted)
{
    // Closed before the new one is created, so the old devices are released before the new back
    // end opens any.
    Pads_Close();
    std::unique_ptr<PadsBackend>& b = Backend();
    if (wanted == PadsBackendKind::kSdl) {
        std::string why;
        b = PadsBackend_CreateSdl(&why);
        if (!b) ReleaseConsole->Output("Game pads unavailable (%s): running without pads\n", why.c_str());
    } else if (wanted == PadsBackendKind::kScripted) {
        b = PadsBackend_CreateScripted();
    }
    if (!b) b = PadsBackend_CreateNull();
    return b->Kind();
}

void Pads_Close() { Backend().reset(); }
bool Pads_IsOpen() { return Backend() != nullptr; }
PadsBackendKind Pads_GetBackend() { return Backend() ? Backend()->Kind() : PadsBackendKind::kNull; }

bool Pads_Update() { return Backend() && Backend()->Update(); }

bool Pads_GetState(int user, PadState* state)
{
    *state = PadState{};
    // The slot test comes first because the back ends index their user arrays without a check of
    // their own.
    return ValidUser(user) && Backend() && Backend()->GetState(user, state);
}

bool Pads_GetKind(int user, int32_t* kind) { return ValidUser(user) && Backend() && Backend()->GetKind(user, kind); }

void Pads_SetVibration(int user, uint16_t left, uint16_t right)
{
    if (ValidUser(user) && Backend()) Backend()->SetVibration(user, left, right);
}

void Pads_ListJoysticks(std::vector<PadJoystickInfo>* out)
{
    // The back ends only append, so without this a reused vector would keep the last listing.
    out->clear();
    if (Backend()) Backend()->ListJoysticks(out);
}

bool Pads_ReadJoystick(int32_t id, PadJoystickState* state)
{
    *state = PadJoystickState{};
    return Backend() && Backend()->ReadJoystick(id, state);
}

// Mask 3 (up and right) gives 4500; in mask 7 up and down cancel and right gives 9000; mask 5 is
// centred.
uint32_t Pads_HatAngle(uint8_t mask)
{
    // Opposite directions cancel; what is left is one of eight directions or none.
    const bool up = (mask & 1) && !(mask & 4), down = (mask & 4) && !(mask & 1);
    const bool right = (mask & 2) && !(mask & 8), left = (mask & 8) && !(mask & 2);
    if (up) return right ? 4500 : left ? 31500 : 0;
    if (down) return right ? 13500 : left ? 22500 : 18000;
    if (right) return 9000;
    if (left) return 27000;
    return PAD_HAT_CENTRED;
}
