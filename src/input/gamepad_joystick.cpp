// Raw joysticks (slots 4 to 11): the pool of pads they are given, listing them again after a device
// change, and reading them every step, through their mapping when the database knows them.
#include <algorithm>

#include "core/console.h"
#include "input/gamepad.h"
#include "input/input_state.h"

namespace {

// Lends a fixed pool of pads to the raw joysticks that the pads back end lists. DInput_Init makes
// the pool and takes the first list; DInput_AssignPads then hands out pads and fills the slots,
// which must exist by then. DInput_Poll turns raw readings into pad values, and DInput_Reenumerate
// keeps pads with their joysticks when the list changes. All work on g_Input.pads, where freePads
// is the stack that pads are taken from and returned to.
constexpr int32_t kPoolButtons = 128;
constexpr int32_t kPoolAxes = 40;
// The code printed with a joystick that stopped answering (input lost).
constexpr uint32_t kLostDevice = 0x8007001E;

// Hat direction masks of the eight sectors of a hat angle, and none.
constexpr int32_t kSectorMask[9] = {1, 3, 2, 6, 4, 12, 8, 9, 0};

// The counts are clamped here because ReadInto fills fixed arrays of these sizes and loops up to
// the stored counts without testing them again.
JoystickRecord MakeRecord(const PadJoystickInfo& info)
{
    JoystickRecord r;
    r.info = info;
    r.info.axisCount = std::clamp(info.axisCount, 0, kPadJoystickAxes);
    r.info.buttonCount = std::clamp(info.buttonCount, 0, kPadJoystickButtons);
    r.info.hatCount = std::clamp(info.hatCount, 0, kPadJoystickHats);
    return r;
}

// A pad from the free stack bound to the joystick and named after its mapping, else the product.
void GivePad(JoystickRecord& r)
{
    std::vector<Gamepad_Class*>& free = g_Input.pads.freePads;
    // An empty stack leaves the record without a pad, so DInput_Poll and DInput_Reenumerate test
    // r.pad before using it.
    if (free.empty()) return;
    r.pad = free.back();
    free.pop_back();
    r.pad->BindGuid(r.info.guid);
    r.pad->SetDescription(r.pad->Mapping() ? r.pad->Mapping()->name.c_str() : r.info.name.c_str());
}

// The records newest first, as the back end lists them oldest first.
std::vector<JoystickRecord> ListNewestFirst()
{
    std::vector<PadJoystickInfo> infos;
    Pads_ListJoysticks(&infos);
    std::vector<JoystickRecord> records;
    records.reserve(infos.size());
    for (auto it = infos.rbegin(); it != infos.rend(); ++it) records.push_back(MakeRecord(*it));
    return records;
}

// Takes an angle with 36000 units to the circle; a low word of 0xFFFF means centred. Adding half a
// sector (2250) rounds to the nearest direction: 9000 gives 11250 / 4500 = 2, mask 2, while 35000
// wraps to 1250, sector 0, mask 1.
int32_t HatMask(uint32_t angle)
{
    if ((angle & 0xFFFF) == 0xFFFF) return 0;
    const uint32_t sector = ((angle + 2250) % 36000) / 4500;
    return kSectorMask[std::min<uint32_t>(sector, 8)];
}

// Lays the pad out as 17 standard buttons and 4 stick axes, then the raw buttons and axes the
// mapping does not read. With 12 raw buttons, 10 of them mapped, the pad gets 17 + 2 = 19 buttons.
void ApplyMapping(Gamepad_Class* pad, const GamepadMapping& m, const float* axes, int32_t axisCount, const float* buttons,
                  int32_t buttonCount, const int32_t* hats, int32_t hatCount)
{
    constexpr int32_t kMappedButtons = 17, kMappedAxes = 4;
    constexpr int32_t kAxisKeys[kMappedAxes] = {MAPKEY_LEFTX, MAPKEY_LEFTY, MAPKEY_RIGHTX, MAPKEY_RIGHTY};
    float outButtons[kMappedButtons + kPadJoystickButtons];
    float outAxes[kMappedAxes + kPadJoystickAxes];
    const auto mapped = [&](int32_t key) {
        return getMappedPadValueForMappingInput(m, key, axes, axisCount, buttons, buttonCount, hats, hatCount);
    };
    for (int32_t k = 0; k < 16; ++k) outButtons[k] = mapped(k);
    // Back is key 28, outside the run 0 to 15, so it is placed by hand at index 16.
    outButtons[16] = mapped(MAPKEY_BACK);
    for (int32_t k = 0; k < kMappedAxes; ++k) outAxes[k] = mapped(kAxisKeys[k]);
    bool axisRead[kPadJoystickAxes], buttonRead[kPadJoystickButtons];
    GamepadMapping_MarkAxes(m, axisRead, axisCount);
    GamepadMapping_MarkButtons(m, buttonRead, buttonCount);
    int32_t nb = kMappedButtons, na = kMappedAxes;
    for (int32_t i = 0; i < buttonCount; ++i)
        if (!buttonRead[i]) outButtons[nb++] = buttons[i];
    for (int32_t i = 0; i < axisCount; ++i)
        if (!axisRead[i]) outAxes[na++] = axes[i];
    pad->Resize(nb, na);
    pad->SetValues(outButtons, outAxes);
}

void ReadInto(JoystickRecord& r, const PadJoystickState& s)
{
    const int32_t nb = r.info.buttonCount, na = r.info.axisCount, nh = r.info.hatCount;
    float buttons[kPadJoystickButtons], axes[kPadJoystickAxes];
    int32_t hats[kPadJoystickHats];
    for (int32_t i = 0; i < nb; ++i) buttons[i] = s.buttons[i] != 0 ? 1.0f : 0.0f;
    // The low 16 bits are a signed number in thousandths: 0xFE0C is -500 and becomes -0.5.
    for (int32_t i = 0; i < na; ++i) axes[i] = static_cast<float>(static_cast<int16_t>(s.axes[i] & 0xFFFF)) / 1000.0f;
    for (int32_t i = 0; i < nh; ++i) hats[i] = HatMask(s.hats[i]);
    if (const GamepadMapping* m = r.pad->Mapping()) {
        ApplyMapping(r.pad, *m, axes, na, buttons, nb, hats, nh);
    } else {
        r.pad->ResizeWithHats(nb, na, nh);
        r.pad->SetValuesWithHats(buttons, axes, hats);
    }
}

}  // namespace

int32_t DInput_HatMask(uint32_t angle) { return HatMask(angle); }

void DInput_CreatePadPool()
{
    GamepadsState& p = g_Input.pads;
    p.pool.clear();
    p.freePads.clear();
    for (int32_t i = 0; i < kJoystickPoolPads; ++i) {
        p.owned.push_back(std::make_unique<Gamepad_Class>(kPoolButtons, kPoolAxes));
        p.pool.push_back(p.owned.back().get());
    }
    // The stack's top (its back) is pool pad 0, so that the first joystick lands in slot 4.
    for (auto it = p.pool.rbegin(); it != p.pool.rend(); ++it) p.freePads.push_back(*it);
}

// Returns the number of joysticks, or -1 when they are switched off or the back end is not loaded.
// An existing pool is reused.
int32_t DInput_Init(bool rawJoysticks)
{
    GamepadsState& p = g_Input.pads;
    if (!rawJoysticks) {
        p.joysticksOn = false;
        Gamepad_CreateSlots(0);
        return -1;
    }
    if (p.pool.empty()) DInput_CreatePadPool();
    // Without the pads back end there are no joysticks, but the pool's slots still exist.
    p.joysticksOn = XInput_IsLoaded();
    p.joysticks.clear();
    if (p.joysticksOn) p.joysticks = ListNewestFirst();
    Gamepad_CreateSlots(kJoystickPoolPads);
    return p.joysticksOn ? static_cast<int32_t>(p.joysticks.size()) : -1;
}

// The first n records take pads from the stack, while slots get pool pads by index, with or
// without a joystick behind them. With a full stack both run in the same order.
void DInput_AssignPads(int32_t n)
{
    GamepadsState& p = g_Input.pads;
    int32_t given = 0;
    for (JoystickRecord& r : p.joysticks) {
        if (given++ >= n) break;
        GivePad(r);
    }
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(p.pool.size()); ++i) {
        const size_t slot = static_cast<size_t>(kStandardPadSlots + i);
        if (slot < p.slots.size()) p.slots[slot] = p.pool[static_cast<size_t>(i)];
    }
}

void DInput_Reenumerate()
{
    GamepadsState& p = g_Input.pads;
    if (!p.joysticksOn) return;
    std::vector<JoystickRecord> known = std::move(p.joysticks);
    std::vector<JoystickRecord> list = ListNewestFirst();
    for (JoystickRecord& r : list) {
        auto it = std::find_if(known.begin(), known.end(), [&](const JoystickRecord& k) { return k.info.id == r.info.id; });
        if (it != known.end()) {
            // The whole old record is kept, pad included, so a joystick that is still there stays
            // in its slot. What remains in known has been removed.
            r = *it;
            known.erase(it);
        } else {
            GivePad(r);
        }
    }
    for (JoystickRecord& gone : known) {
        if (!gone.pad) continue;
        gone.pad->SetConnected(false);
        gone.pad->SetDescription("");
        // Goes on top of the stack, so the next new joystick takes the pad freed last.
        p.freePads.push_back(gone.pad);
    }
    p.joysticks = std::move(list);
}

void DInput_Poll()
{
    for (JoystickRecord& r : g_Input.pads.joysticks) {
        PadJoystickState state;
        if (!Pads_ReadJoystick(r.info.id, &state)) {
            // The record stays in the list, so the next poll tries again and a good reading
            // connects the pad once more.
            if (r.pad) r.pad->SetConnected(false);
            OutputConsole->Output("Lost device -> %s - %08x\n", r.info.instanceName.c_str(), kLostDevice);
            continue;
        }
        if (!r.pad) continue;
        ReadInto(r, state);
        r.pad->SetConnected(true);
    }
}

// Only the records go; pads and slots stay. With joysticksOn false, DInput_Reenumerate returns at
// once.
void DInput_Shutdown()
{
    g_Input.pads.joysticks.clear();
    g_Input.pads.joysticksOn = false;
}
