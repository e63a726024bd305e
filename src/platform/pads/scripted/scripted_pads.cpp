// The scripted pads back end: pads a test plugs in, moves and pulls out.
#include "platform/pads/scripted_pads.h"

#include <algorithm>

#include "platform/pads/backend.h"

namespace {

// Keeps pads and joysticks purely in memory: the PadsScripted_ routines write the records, and the
// back end's virtual methods copy them out to the pads front. Both sides meet through
// Pads_CurrentBackend, so the routines work only after Pads_Open has opened the scripted kind.
// Plugging and pulling raise one shared flag that the next Update reports and clears; changes of
// values do not raise it.
class ScriptedPads final : public PadsBackend {
public:
    struct User {
        bool present = false;
        int32_t kind = PAD_KIND_GAMEPAD;
        PadState state;
        PadsScriptedVibration vibration;
    };
    struct Stick {
        PadJoystickInfo info;
        PadJoystickState state;
        bool failing = false;
    };

    PadsBackendKind Kind() const override { return PadsBackendKind::kScripted; }

    bool Update() override
    {
        // Several plugs and pulls between two calls are reported as one change.
        const bool was = changed;
        changed = false;
        return was;
    }

    bool GetState(int user, PadState* state) override
    {
        if (!users[user].present) return false;
        *state = users[user].state;
        return true;
    }

    bool GetKind(int user, int32_t* kind) override
    {
        if (!users[user].present) return false;
        *kind = users[user].kind;
        return true;
    }

    void SetVibration(int user, uint16_t left, uint16_t right) override
    {
        PadsScriptedVibration& v = users[user].vibration;
        v.left = left;
        v.right = right;
        // Counts each call, even one that repeats the same speeds, so a test can see how often the
        // input layer asks.
        ++v.sends;
    }

    void ListJoysticks(std::vector<PadJoystickInfo>* out) override
    {
        for (const Stick& s : sticks) out->push_back(s.info);
    }

    bool ReadJoystick(int32_t id, PadJoystickState* state) override
    {
        const Stick* s = Find(id);
        // A failing joystick stays in the list; only its reads return false.
        if (!s || s->failing) return false;
        *state = s->state;
        return true;
    }

    Stick* Find(int32_t id)
    {
        auto it = std::find_if(sticks.begin(), sticks.end(), [id](const Stick& s) { return s.info.id == id; });
        // The pointer goes into the vector, so it is good only until a joystick is added or
        // removed.
        return it == sticks.end() ? nullptr : &*it;
    }

    User users[kPadUsers];
    std::vector<Stick> sticks;
    int32_t nextId = 1;
    bool changed = false;
};

ScriptedPads* Scripted()
{
    PadsBackend* b = Pads_CurrentBackend();
    // The kind is checked before the cast because the open back end may be of another class.
    return b && b->Kind() == PadsBackendKind::kScripted ? static_cast<ScriptedPads*>(b) : nullptr;
}

ScriptedPads::User* UserSlot(int user)
{
    ScriptedPads* s = Scripted();
    return s && user >= 0 && user < kPadUsers ? &s->users[user] : nullptr;
}

}  // namespace

std::unique_ptr<PadsBackend> PadsBackend_CreateScripted() { return std::make_unique<ScriptedPads>(); }

// Replaces the whole slot, so values and the send count start again from zero; set the state after
// plugging in, not before.
void PadsScripted_PlugIn(int user, int32_t kind)
{
    if (ScriptedPads::User* u = UserSlot(user)) {
        *u = ScriptedPads::User{true, kind, {}, {}};
        Scripted()->changed = true;
    }
}

void PadsScripted_PullOut(int user)
{
    if (ScriptedPads::User* u = UserSlot(user)) {
        // Only the presence goes: the last vibration record can still be read until the slot is
        // plugged again.
        u->present = false;
        Scripted()->changed = true;
    }
}

void PadsScripted_SetState(int user, const PadState& state)
{
    if (ScriptedPads::User* u = UserSlot(user)) u->state = state;
}

PadsScriptedVibration PadsScripted_Vibration(int user)
{
    const ScriptedPads::User* u = UserSlot(user);
    return u ? u->vibration : PadsScriptedVibration{};
}

int32_t PadsScripted_PlugInJoystick(const PadJoystickInfo& info)
{
    ScriptedPads* s = Scripted();
    if (!s) return -1;
    ScriptedPads::Stick stick;
    stick.info = info;
    // Ids start at 1 and only count up, so a pulled joystick's id is not given to a later one
    // while this back end stays open.
    stick.info.id = s->nextId++;
    // A zeroed hat would read as 0 degrees, which is up, not centred.
    for (uint32_t& hat : stick.state.hats) hat = PAD_HAT_CENTRED;
    s->sticks.push_back(stick);
    s->changed = true;
    return stick.info.id;
}

void PadsScripted_PullOutJoystick(int32_t id)
{
    ScriptedPads* s = Scripted();
    if (!s) return;
    std::erase_if(s->sticks, [id](const ScriptedPads::Stick& stick) { return stick.info.id == id; });
    s->changed = true;
}

// Replaces the whole state, so the caller must put PAD_HAT_CENTRED in the hats that are at rest.
void PadsScripted_SetJoystick(int32_t id, const PadJoystickState& state)
{
    if (ScriptedPads* s = Scripted())
        if (ScriptedPads::Stick* stick = s->Find(id)) stick->state = state;
}

void PadsScripted_FailJoystick(int32_t id, bool fail)
{
    if (ScriptedPads* s = Scripted())
        if (ScriptedPads::Stick* stick = s->Find(id)) stick->failing = fail;
}
