// Pad slots: the pad object with its values and tuning, the slot table, the pad constants, and the
// connection events.
#include "input/gamepad.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "data/ds_native.h"
#include "input/input_state.h"

namespace {

// The XInput column of the button constants 32769-32784: A, B, X, Y, shoulders, triggers, back,
// start, stick presses, d-pad.
constexpr int32_t kStandardButtonOf[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
// The axis constants 32785-32788 on the standard pads: the vertical axes negated, so that down
// reads positive.
constexpr int32_t kStandardAxisOf[4] = {0, 1 | PAD_INDEX_NEGATE, 2, 3 | PAD_INDEX_NEGATE};

// The bounds keep code - PAD_FACE1 within 0 to 15, the range of kStandardButtonOf; the axis test
// below does the same with 0 to 3 for kStandardAxisOf.
bool IsButtonConstant(int32_t code) { return code >= PAD_FACE1 && code <= PAD_DPAD_RIGHT; }
bool IsAxisConstant(int32_t code) { return code >= PAD_AXIS_LH && code <= PAD_AXIS_RV; }

float At(const std::vector<float>& v, int32_t i) { return i >= 0 && i < static_cast<int32_t>(v.size()) ? v[static_cast<size_t>(i)] : 0.0f; }

void PostSystemEvent(const char* type, int32_t slot)
{
    IO_PostSystemEvent(DsMap_CreateWithEntries({{"event_type", 0, type}, {"pad_index", static_cast<double>(slot)}}));
}

}  // namespace

// ---- the pad -----------------------------------------------------------------------------------
Gamepad_Class::Gamepad_Class(int32_t buttons, int32_t axes)
    : buttons_(static_cast<size_t>(std::max(buttons, 0))),
      previousButtons_(buttons_.size()),
      axes_(static_cast<size_t>(std::max(axes, 0))),
      previousAxes_(axes_.size())
{
}

Gamepad_Class::~Gamepad_Class()
{
    for (Option& o : options_) RValue_Destroy(&o.value);
}

float Gamepad_Class::AxisValue(int32_t index) const
{
    if (index < 0) return 0;
    // A button read as an axis gives its stored value, with neither dead zone nor negation
    // applied.
    if (index & PAD_INDEX_AXIS_AS_BUTTON) return At(buttons_, index & ~PAD_INDEX_AXIS_AS_BUTTON);
    const float sign = (index & PAD_INDEX_NEGATE) ? -1.0f : 1.0f;
    const int32_t j = index & ~PAD_INDEX_NEGATE;
    if (j >= static_cast<int32_t>(axes_.size())) return 0;
    const float v = axes_[static_cast<size_t>(j)];
    const float d = axisDeadzone;
    float result = v;
    // What lies beyond the dead zone is stretched over the full range, so the reading starts at 0
    // at the edge and still reaches 1. With d = 0.2, v = -0.6 gives (0.6 - 0.2) / 0.8 = 0.5, then
    // -0.5. A dead zone of 1 gives a full 1 or -1, which avoids a division by zero.
    if (d > 0) {
        const float magnitude = std::fabs(v);
        if (magnitude < d) result = 0;
        else result = std::copysign(d >= 1 ? 1.0f : (magnitude - d) / (1 - d), v < 0 ? -1.0f : 1.0f);
    }
    return result * sign;
}

// The arrays are parameters so that the same decoding serves both the current and the previous
// values.
float Gamepad_Class::ButtonValueOf(int32_t index, const std::vector<float>& buttons, const std::vector<float>& axes) const
{
    if (index < 0) return 0;
    if (index & PAD_INDEX_AXIS_AS_BUTTON) {
        // The flags come off until j is a plain axis number: 0x3001 is the negative half of axis
        // 1. With that axis at -0.7 and a dead zone of 0.2 the result is 0.7; at +0.7 it is 0.
        // Unlike in AxisValue, the value is not rescaled past the dead zone.
        int32_t j = index & ~(PAD_INDEX_AXIS_AS_BUTTON | PAD_INDEX_IGNORED);
        const bool negativeHalf = (j & PAD_INDEX_NEGATIVE_HALF) != 0;
        j &= ~PAD_INDEX_NEGATIVE_HALF;
        if (j >= static_cast<int32_t>(axes.size())) return 0;
        const float a = axes[static_cast<size_t>(j)], d = axisDeadzone;
        if (negativeHalf) return a < -d ? std::fabs(a) : 0.0f;
        return a > d ? a : 0.0f;
    }
    return At(buttons, index);
}

float Gamepad_Class::ButtonValue(int32_t index) const { return ButtonValueOf(index, buttons_, axes_); }

// At gives 0 for a missing button, and with a threshold of 0 the test 0 >= 0 would call it down;
// this check rules that out.
bool Gamepad_Class::Testable(int32_t index) const
{
    // A plain index outside the buttons is no button at all, whatever the threshold.
    return index >= 0 && ((index & PAD_INDEX_AXIS_AS_BUTTON) || index < static_cast<int32_t>(buttons_.size()));
}

bool Gamepad_Class::ButtonDown(int32_t index) const { return Testable(index) && ButtonValueOf(index, buttons_, axes_) >= buttonThreshold; }

// Compares two snapshots, so a press stays true until the next SetValues, however often it is
// asked. Both are judged by the present threshold, so lowering it under a steady value makes no
// press.
bool Gamepad_Class::ButtonPressed(int32_t index) const
{
    return Testable(index) && ButtonValueOf(index, buttons_, axes_) >= buttonThreshold &&
           ButtonValueOf(index, previousButtons_, previousAxes_) < buttonThreshold;
}

bool Gamepad_Class::ButtonReleased(int32_t index) const
{
    return Testable(index) && ButtonValueOf(index, buttons_, axes_) < buttonThreshold &&
           ButtonValueOf(index, previousButtons_, previousAxes_) >= buttonThreshold;
}

int32_t Gamepad_Class::HatValue(int32_t n) const
{
    return n >= 0 && n < static_cast<int32_t>(hats_.size()) ? hats_[static_cast<size_t>(n)] : 0;
}

int32_t Gamepad_Class::ButtonCount() const { return connected_ ? static_cast<int32_t>(buttons_.size()) : 0; }
int32_t Gamepad_Class::AxisCount() const { return connected_ ? static_cast<int32_t>(axes_.size()) : 0; }
int32_t Gamepad_Class::HatCount() const { return connected_ ? static_cast<int32_t>(hats_.size()) : 0; }

void Gamepad_Class::SetValues(const float* buttons, const float* axes)
{
    // The old values must be saved before the copies overwrite them. A null array leaves its
    // current values standing, so previous then equals current and those values show no press or
    // release. No length is passed: each array must hold as many entries as the pad has.
    previousButtons_ = buttons_;
    previousAxes_ = axes_;
    if (buttons) std::copy(buttons, buttons + buttons_.size(), buttons_.begin());
    if (axes && !axes_.empty()) std::copy(axes, axes + axes_.size(), axes_.begin());
}

void Gamepad_Class::SetValuesWithHats(const float* buttons, const float* axes, const int32_t* hats)
{
    SetValues(buttons, axes);
    // SetValues leaves the hats alone, so their move from current to previous is made here.
    previousHats_ = hats_;
    if (hats) std::copy(hats, hats + hats_.size(), hats_.begin());
}

void Gamepad_Class::Resize(int32_t buttons, int32_t axes)
{
    // Both snapshots are resized together because the press and release tests read them with the
    // same index. A negative count is taken as 0.
    const auto fit = [](std::vector<float>& current, std::vector<float>& previous, int32_t n) {
        const size_t size = static_cast<size_t>(std::max(n, 0));
        if (current.size() == size) return;
        current.resize(size);
        previous.resize(size);
    };
    fit(buttons_, previousButtons_, buttons);
    fit(axes_, previousAxes_, axes);
}

void Gamepad_Class::ResizeWithHats(int32_t buttons, int32_t axes, int32_t hats)
{
    Resize(buttons, axes);
    const size_t size = static_cast<size_t>(std::max(hats, 0));
    if (hats_.size() != size) {
        hats_.resize(size);
        previousHats_.resize(size);
    }
}

void Gamepad_Class::SetConnected(bool connected)
{
    const bool changed = connected != connected_;
    connected_ = connected;
    // Only a real change posts an event, but a repeated disconnect still clears the values below.
    // The pad must already be in the slot table, or the event carries slot -1.
    if (changed) PostSystemEvent(connected ? "gamepad discovered" : "gamepad lost", Gamepad_SlotOf(this));
    if (connected) return;
    for (auto* v : {&buttons_, &previousButtons_, &axes_, &previousAxes_}) std::fill(v->begin(), v->end(), 0.0f);
    std::fill(hats_.begin(), hats_.end(), 0);
    std::fill(previousHats_.begin(), previousHats_.end(), 0);
    for (Option& o : options_) {
        RValue_Destroy(&o.value);
        o.value.kind = KIND_UNDEFINED;
        o.changed = false;
    }
}

void Gamepad_Class::SetDescription(const char* text)
{
    const std::string_view t(text ? text : "");
    const std::string_view kept = t.substr(0, 511);
    if (description_ != kept) description_ = std::string(kept);
}

void Gamepad_Class::FreeOwnMapping()
{
    // mapping_ may point at the pad's own mapping or at one from the database. Only a pointer to
    // the own one is cleared, and before the reset, so that it does not dangle.
    if (ownMapping_ && mapping_ == ownMapping_.get()) mapping_ = nullptr;
    ownMapping_.reset();
}

void Gamepad_Class::BindGuid(const uint8_t guid[16])
{
    guid_ = Gamepad_GuidText(guid);
    FreeOwnMapping();
    mapping_ = GamepadMappingDb_Find(guid);
    if (!mapping_) OutputConsole->Output("No gamepad mapping found for GUID %s\n", guid_.c_str());
}

void Gamepad_Class::TestMapping(const char* text)
{
    FreeOwnMapping();
    // A text that does not parse still replaces what was there: the earlier mapping is not brought
    // back.
    ownMapping_ = GamepadMapping_Parse(text ? text : "");
    mapping_ = ownMapping_.get();
}

void Gamepad_Class::RemoveMapping()
{
    // FreeOwnMapping alone would leave a database mapping in place, so mapping_ is cleared as
    // well.
    FreeOwnMapping();
    mapping_ = nullptr;
}

void Gamepad_Class::SetVibration(float left, float right)
{
    leftMotor_ = std::clamp(left, 0.0f, 1.0f);
    rightMotor_ = std::clamp(right, 0.0f, 1.0f);
}

Gamepad_Class::Option* Gamepad_Class::FindOption(const char* name)
{
    if (!name) return nullptr;
    for (Option& o : options_) {
        // std::equal takes its length from o.name alone, so the lengths must match first or it
        // could read past the end of name.
        if (o.name.size() != std::strlen(name)) continue;
        if (std::equal(o.name.begin(), o.name.end(), name, [](char a, char b) { return std::tolower(a) == std::tolower(b); })) return &o;
    }
    return nullptr;
}

bool Gamepad_Class::SetOption(const char* name, const RValue* value)
{
    Option* o = FindOption(name);
    if (!o) return false;
    RValue_Assign(&o->value, value);
    o->changed = true;
    return true;
}

// ---- the slot table ----------------------------------------------------------------------------
int32_t Gamepad_Count() { return static_cast<int32_t>(g_Input.pads.slots.size()); }

Gamepad_Class* Gamepad_Get(int32_t slot)
{
    return slot >= 0 && slot < Gamepad_Count() ? g_Input.pads.slots[static_cast<size_t>(slot)] : nullptr;
}

int32_t Gamepad_SlotOf(const Gamepad_Class* pad)
{
    const auto& slots = g_Input.pads.slots;
    const auto it = std::find(slots.begin(), slots.end(), pad);
    return it == slots.end() ? -1 : static_cast<int32_t>(it - slots.begin());
}

void Gamepad_SetCount(int32_t n)
{
    OutputConsole->Output("Attempting to set gamepadcount to %d\n", n);
    if (n < 0 || n == Gamepad_Count()) return;
    // The table holds plain pointers: a smaller count drops the last slots without destroying
    // their pads here.
    g_Input.pads.slots.resize(static_cast<size_t>(n), nullptr);
}

void Gamepad_PostDiscoveredAll()
{
    // Posts directly, because SetConnected stays silent when the state does not change.
    for (int32_t slot = 0; slot < Gamepad_Count(); ++slot)
        if (const Gamepad_Class* pad = Gamepad_Get(slot); pad && pad->IsConnected()) PostSystemEvent("gamepad discovered", slot);
}

void Gamepad_Shutdown()
{
    GamepadsState& p = g_Input.pads;
    // The joystick side is shut down while the slots and the pool are still filled.
    if (p.joysticksOn) DInput_Shutdown();
    p.slots.clear();
    p.pool.clear();
    p.freePads.clear();
    p.owned.clear();
}

int32_t Gamepad_TranslateButton(int32_t slot, int32_t code)
{
    if (code < 32768) return code;
    // Constant 32769 becomes 12 on a standard pad but 0 on a joystick pad, where the indices
    // simply follow the order of the constants.
    if (slot >= 0 && slot < kStandardPadSlots) return IsButtonConstant(code) ? kStandardButtonOf[code - PAD_FACE1] : 0;
    return IsButtonConstant(code) ? code - PAD_FACE1 : code;
}

int32_t Gamepad_TranslateAxis(int32_t slot, int32_t code)
{
    if (code < 32768) return code;
    // Constant 32786 becomes 1 with PAD_INDEX_NEGATE on a standard pad, so AxisValue flips its
    // sign; on a joystick pad it becomes a plain 1.
    if (slot >= 0 && slot < kStandardPadSlots) return IsAxisConstant(code) ? kStandardAxisOf[code - PAD_AXIS_LH] : 0;
    return IsAxisConstant(code) ? code - PAD_AXIS_LH : code;
}
