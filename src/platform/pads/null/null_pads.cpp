// The null pads back end: no pads are ever plugged in.
#include "platform/pads/backend.h"

namespace {

class NullPads final : public PadsBackend {
public:
    PadsBackendKind Kind() const override { return PadsBackendKind::kNull; }
    bool Update() override { return false; }
    // The false return is the whole answer: the state is left as the caller had it, as in GetKind
    // and ReadJoystick.
    bool GetState(int, PadState*) override { return false; }
    bool GetKind(int, int32_t*) override { return false; }
    void SetVibration(int, uint16_t, uint16_t) override {}
    // Appends nothing and does not clear the list, so earlier entries stay.
    void ListJoysticks(std::vector<PadJoystickInfo>*) override {}
    bool ReadJoystick(int32_t, PadJoystickState*) override { return false; }
};

}  // namespace

std::unique_ptr<PadsBackend> PadsBackend_CreateNull() { return std::make_unique<NullPads>(); }
