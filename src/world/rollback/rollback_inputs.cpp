// Rollback inputs and players: the input definition, the packing of the local devices into a few
// bytes per frame, the decoding of every player's bytes into a struct of named values, the mock
// inputs of the sync test, and the player records and player objects.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "core/array.h"
#include "core/console.h"
#include "core/object.h"
#include "core/variable_names.h"
#include "gfx/bitmap.h"
#include "gfx/sprite.h"
#include "input/gamepad.h"
#include "input/io.h"
#include "script/calls.h"
#include "script/error.h"
#include "script/event_state.h"
#include "script/object_model.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/layers/layer.h"
#include "world/instances/object_table.h"
#include "world/rollback/rollback.h"
#include "world/rollback/rollback_state_io.h"
#include "world/rooms/room.h"
#include "world/views/window_mapping.h"

namespace {

// Carries player input from the local devices to game scripts and keeps the player records and
// objects. A definition list, set by Rollback_DefineInput or Rollback_DefaultInput, fixes the bit
// layout, and Rollback_SizeInputs then sizes the buffers for it. Rollback_EncodeLocalInput packs
// the devices into bytes; Rollback_ShiftInputs moves the synced bytes of all players into current
// and previous; Rollback_DecodeInput turns one player's bytes into a struct. Packing and unpacking
// walk the same list with the same widths, and all of it shares g_Rollback. Player objects are
// built from the records in playerInfo.
enum InputClass { INPUT_DIGITAL, INPUT_TRIGGER, INPUT_AXIS, INPUT_ROOM_MOUSE, INPUT_WINDOW_MOUSE };

// ClassOf, IsPadButton and ReadDigital sort codes by these ranges. Pad buttons run from
// kGamepadFirst up to just below kAxisFirst, with the two triggers taken out.
constexpr int32_t kGamepadFirst = 32769;
constexpr int32_t kTriggerLeft = 32775, kTriggerRight = 32776;
constexpr int32_t kAxisFirst = 32785, kAxisLast = 32788;
constexpr int32_t kRoomMouseX = 40960, kRoomMouseY = 40961, kWindowMouseX = 40962, kWindowMouseY = 40963;
constexpr int32_t kWheelUp = 40964, kWheelDown = 40965;

// Anything not listed counts as digital, also a code that no device knows: such a code takes one
// bit, and ReadDigital reports it as not held.
InputClass ClassOf(int32_t code)
{
    if (code == kTriggerLeft || code == kTriggerRight) return INPUT_TRIGGER;
    if (code >= kAxisFirst && code <= kAxisLast) return INPUT_AXIS;
    if (code == kRoomMouseX || code == kRoomMouseY) return INPUT_ROOM_MOUSE;
    if (code == kWindowMouseX || code == kWindowMouseY) return INPUT_WINDOW_MOUSE;
    return INPUT_DIGITAL;
}

// The bit layout rests on this function: the size calculation, the packing and the unpacking all
// add up its results. A width must hold the largest scaled value of its class, so a change of
// scale in the encoder needs a check here: 250 fits in 8 bits (up to 255), 500 in 9 (up to 511).
int32_t WidthOf(int32_t code)
{
    switch (ClassOf(code)) {
    case INPUT_TRIGGER: return 8;  // the bits of 250
    case INPUT_AXIS: return 9;     // the bits of 500
    case INPUT_ROOM_MOUSE: return 32;
    case INPUT_WINDOW_MOUSE: return 14;  // the bits of 16000
    default: return 1;
    }
}

// ReadDigital tests this before the keyboard range, so codes 1 to 5 are read as mouse buttons
// although they also lie within 0 to 255.
bool IsMouseButton(int32_t code) { return code >= 1 && code <= 5; }
bool IsPadButton(int32_t code) { return code >= kGamepadFirst && code < kAxisFirst && code != kTriggerLeft && code != kTriggerRight; }

// Local input comes from pad slot 0 alone. The result is null when that pad is absent or
// disconnected, so callers test it on each use.
Gamepad_Class* Pad()
{
    if (Gamepad_Count() <= 0) return nullptr;
    Gamepad_Class* pad = Gamepad_Get(0);
    return pad && pad->IsConnected() ? pad : nullptr;
}

// Held, pressed and released of a digital code on the local devices.
struct Digital {
    bool held = false, pressed = false, released = false;
};
// The wheel codes fill in held alone. The encoder uses nothing but held as well, while the mock
// inputs read all three values.
Digital ReadDigital(int32_t code)
{
    Digital d;
    if (IsMouseButton(code)) {
        d = {IO_MouseCheck(code, 0), IO_MouseCheckPressed(code, 0), IO_MouseCheckReleased(code, 0)};
    } else if (IsPadButton(code)) {
        if (Gamepad_Class* pad = Pad()) {
            const int32_t index = Gamepad_TranslateButton(0, code);
            d = {pad->ButtonDown(index), pad->ButtonPressed(index), pad->ButtonReleased(index)};
        }
    } else if (code == kWheelUp) {
        d.held = IO_WheelUp(0);
    } else if (code == kWheelDown) {
        d.held = IO_WheelDown(0);
    } else if (code >= 0 && code <= 255) {
        d = {IO_KeyboardCheck(code), IO_KeyboardCheckPressed(code), IO_KeyboardCheckReleased(code)};
    }
    return d;
}

// Expects a trigger or axis code; whatever is not an axis is looked up as a button. Without a pad
// the result is 0.
float PadValue(int32_t code)
{
    Gamepad_Class* pad = Pad();
    if (!pad) return 0;
    if (ClassOf(code) == INPUT_AXIS) return pad->AxisValue(Gamepad_TranslateAxis(0, code));
    return pad->ButtonValue(Gamepad_TranslateButton(0, code));
}

// Writes the highest bit of the value first, while positions within a byte count from its lowest
// bit. Value 6 in 3 bits at position 0 is written as 1, 1, 0 and leaves the byte at 3. Zero bits
// are cleared explicitly, so old contents don't matter. The caller makes sure that the buffer
// reaches far enough.
void PutBits(std::vector<uint8_t>& bytes, int32_t at, int32_t width, uint32_t value)
{
    for (int32_t i = 0; i < width; ++i) {
        const int32_t p = at + i;
        const bool bit = (value >> (width - 1 - i)) & 1u;
        uint8_t& byte = bytes[static_cast<size_t>(p / 8)];
        byte = bit ? static_cast<uint8_t>(byte | (1u << (p % 8))) : static_cast<uint8_t>(byte & ~(1u << (p % 8)));
    }
}

// Mirrors PutBits: the byte 3 read with width 3 gives 1, 1, 0 and so 6 again. Positions past the
// end read as 0, so a short buffer decodes as zeros.
uint32_t GetBits(const std::vector<uint8_t>& bytes, int32_t at, int32_t width)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < width; ++i) {
        const int32_t p = at + i;
        const size_t byte = static_cast<size_t>(p / 8);
        const uint32_t bit = byte < bytes.size() ? (bytes[byte] >> (p % 8)) & 1u : 0u;
        value = (value << 1) | bit;
    }
    return value;
}

// The used variables of a struct as (name, value) pairs.
std::vector<std::pair<const char*, RValue*>> Members(QZObjectBase* obj)
{
    std::vector<std::pair<int32_t, RValue*>> cells;
    rollback_io::CollectVariables(obj, &cells);
    std::vector<std::pair<const char*, RValue*>> out;
    for (const auto& [id, cell] : cells) out.emplace_back(Code_Variable_GetName(obj, id), cell);
    return out;
}

// Bools count as numbers; NumberOf covers the same four kinds and gives 0 for the rest.
bool IsNumber(const RValue* v)
{
    const uint32_t k = RValue_GetKind(v);
    return k == KIND_REAL || k == KIND_INT32 || k == KIND_INT64 || k == KIND_BOOL;
}
double NumberOf(const RValue* v)
{
    switch (RValue_GetKind(v)) {
    case KIND_INT32: return v->i32;
    case KIND_INT64: return static_cast<double>(v->i64);
    case KIND_REAL:
    case KIND_BOOL: return v->real;
    default: return 0;
    }
}

// Callers do this before their checks, so the script gets a struct even when the player id is
// refused.
void NewStruct(RValue* out)
{
    Struct_Create(*out);
    Struct_InitPlainObject(out->obj);
}

}  // namespace

// Builds the new list aside and stores it at the very end, so a definition that is empty or too
// large leaves the previous one in force.
void Rollback_DefineInput(QZObjectBase* definition)
{
    const auto members = Members(definition);
    if (members.empty()) {
        Error_Report("Empty input definition.");
        return;
    }
    std::vector<InputDefinition> list;
    // Covers the whole definition and not just one label, so a code that appears under two labels
    // is reported too.
    std::set<int32_t> seen;
    int32_t bits = 0;
    auto add = [&](const char* label, const RValue* value) {
        if (!IsNumber(value)) {
            Error_Report("Input definition with label %s is not a real value or array of reals.", label);
            return;
        }
        const auto code = static_cast<int32_t>(NumberOf(value));
        if (!seen.insert(code).second) Error_Report("Input definition contains constant %d twice which is not allowed.", code);
        // A running total: the log line below shows the bits used so far, this entry included, not
        // the width of the entry.
        bits += WidthOf(code);
        DebugConsole->Output("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", label, code, bits);
        list.push_back({label, code});
    };
    for (const auto& [label, value] : members) {
        // An array puts several codes under one label, each with its own bits;
        // Rollback_DecodeInput joins them again. A nested array is no number and is reported by
        // add.
        if (RValue_GetKind(value) == KIND_ARRAY) {
            if (value->arr)
                for (int32_t i = 0; i < value->arr->length; ++i) add(label, &value->arr->items[i]);
        } else {
            add(label, value);
        }
    }
    // Rounds up to whole bytes: two axes and a trigger take 9 + 9 + 8 = 26 bits, and (26 + 7) / 8
    // gives 4.
    const int32_t size = (bits + 7) / 8;
    // A player's input travels in a record of 30 bytes: a definition that needs more is refused.
    if (size > kRollbackMaxInputBytes) {
        Error_Report("Input definition needs %d bytes per player, more than the %d a player can send.", size, kRollbackMaxInputBytes);
        return;
    }
    // The position in this list decides the position in the bytes. Sorted by code, the layout
    // depends on the codes and not on the order in which the struct yields its members.
    std::stable_sort(list.begin(), list.end(), [](const InputDefinition& a, const InputDefinition& b) { return a.code < b.code; });
    g_Rollback.inputs.definitions = std::move(list);
    g_Rollback.inputs.inputSize = size;
}

void Rollback_DefaultInput()
{
    RollbackInputs& in = g_Rollback.inputs;
    // A definition made by the game takes precedence; the defaults just fill an empty list.
    if (!in.definitions.empty()) return;
    in.definitions = {{"w", 87}, {"a", 65}, {"s", 83}, {"d", 68}, {"z", 90},   {"x", 88},
                      {"c", 67}, {"space", 32}, {"up", 38}, {"left", 37}, {"down", 40}, {"right", 39}};
    std::stable_sort(in.definitions.begin(), in.definitions.end(), [](const auto& a, const auto& b) { return a.code < b.code; });
    // Has to match the list above: 12 keys of one bit each make 12 bits, which fill 2 bytes.
    // Adding keys beyond 16 needs a larger value.
    in.inputSize = 2;
}

// Mock codes are read directly from the devices during decoding and are never packed, so there is
// no sorting and no size to work out here. Each label takes a single code, not an array, and a new
// definition replaces the player's earlier one.
void Rollback_DefineMockInput(int32_t player, QZObjectBase* definition)
{
    const auto members = Members(definition);
    if (members.empty()) {
        Error_Report("Empty mock input definition for player_id %d.", player);
        return;
    }
    std::vector<InputDefinition> list;
    for (const auto& [label, value] : members) {
        if (!IsNumber(value)) Error_Report("Mock definition contains non-real value.");
        const auto code = static_cast<int32_t>(NumberOf(value));
        DebugConsole->Output("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n", label, code, player);
        list.push_back({label, code});
    }
    g_Rollback.inputs.mock[player] = std::move(list);
}

// Needs the final inputSize, so it has to run after the input is defined and again whenever the
// definition or the number of players changes.
void Rollback_SizeInputs(int32_t players)
{
    RollbackInputs& in = g_Rollback.inputs;
    players = std::max(players, 0);
    in.players = players;
    const auto size = static_cast<size_t>(std::max(in.inputSize, 0));
    auto resize = [](std::vector<uint8_t>& v, size_t n) {
        // A buffer that already has the right size keeps its contents; any other is filled with
        // zeros throughout, not just in the added part.
        if (v.size() != n) v.assign(n, 0);
    };
    resize(in.local, size);
    for (auto* records : {&in.current, &in.previous}) {
        records->resize(static_cast<size_t>(players));
        for (auto& r : *records) resize(r, size);
    }
    // All players share one flat buffer here, each with its own block: with 4 bytes per player,
    // player 1 has bytes 4 to 7.
    resize(in.synced, size * static_cast<size_t>(players));
    resize(in.lastSynced, size * static_cast<size_t>(players));
}

// The result refers to the shared local buffer, which the next call overwrites; copy the bytes if
// they are needed for longer.
const std::vector<uint8_t>& Rollback_EncodeLocalInput()
{
    RollbackInputs& in = g_Rollback.inputs;
    in.local.assign(static_cast<size_t>(std::max(in.inputSize, 0)), 0);
    int32_t at = 0;
    for (const InputDefinition& def : in.definitions) {
        const int32_t width = WidthOf(def.code);
        // Stops before a field that would run past the buffer, since PutBits does not check. It
        // takes effect when inputSize is smaller than the definitions need.
        if (static_cast<size_t>((at + width + 7) / 8) > in.local.size()) break;
        uint32_t value = 0;
        switch (ClassOf(def.code)) {
        // Scales 0 to 1 up to 250 and drops the fraction: a trigger at 0.5 is sent as 125.
        case INPUT_TRIGGER: value = Pad() ? static_cast<uint32_t>(PadValue(def.code) * 250.0f) : 0; break;
        // Moves -1 to 1 into 0 to 500, as the field has no sign: -1 gives 0, the centre 250, and
        // 0.5 gives 375.
        case INPUT_AXIS: value = Pad() ? static_cast<uint32_t>((PadValue(def.code) + 1.0f) * 500.0f * 0.5f) : 0; break;
        case INPUT_ROOM_MOUSE: {
            float x = 0, y = 0;
            if (def.code == kRoomMouseX) Window_WindowToRoom(IO_GetWindowMouseX(), 0, &x, &y);
            else Window_WindowToRoom(0, IO_GetWindowMouseY(), &x, &y);
            // The step through int32_t keeps negative room positions: -5 travels as its 32-bit
            // pattern, and the decoder's cast back gives -5 again. Fractions are dropped.
            value = static_cast<uint32_t>(static_cast<int32_t>(def.code == kRoomMouseX ? x : y));
            break;
        }
        case INPUT_WINDOW_MOUSE:
            // The mask keeps the value within the 14 bits of its field.
            value = static_cast<uint32_t>(def.code == kWindowMouseX ? IO_GetWindowMouseX() : IO_GetWindowMouseY()) & 0x3FFFu;
            break;
        // Just the held state is sent. Pressed and released are worked out by the decoder from two
        // successive frames.
        case INPUT_DIGITAL: value = ReadDigital(def.code).held ? 1 : 0; break;
        }
        PutBits(in.local, at, width, value);
        at += width;
    }
    return in.local;
}

// Moves the inputs on by one frame and must run once per frame, after synced has received the new
// bytes. A second call with the same bytes makes previous equal to current, and the pressed and
// released values vanish. Rollback_SizeInputs must have sized the records before.
void Rollback_ShiftInputs()
{
    RollbackInputs& in = g_Rollback.inputs;
    const auto size = static_cast<size_t>(std::max(in.inputSize, 0));
    for (int32_t i = 0; i < in.players; ++i) {
        const size_t at = static_cast<size_t>(i) * size;
        if (at + size > in.synced.size() || at + size > in.lastSynced.size()) break;
        in.previous[static_cast<size_t>(i)].assign(in.lastSynced.begin() + static_cast<std::ptrdiff_t>(at),
                                                   in.lastSynced.begin() + static_cast<std::ptrdiff_t>(at + size));
        in.current[static_cast<size_t>(i)].assign(in.synced.begin() + static_cast<std::ptrdiff_t>(at),
                                                  in.synced.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    // Has to come after the loop, which still needs the old bytes for previous.
    in.lastSynced = in.synced;
}

// Reads the fields in the order and widths of the encoder. Digital codes yield three members, the
// label itself and the label with _pressed and _released; the other classes yield one.
void Rollback_DecodeInput(int32_t player, bool syncTest, RValue* out)
{
    NewStruct(out);
    RollbackInputs& in = g_Rollback.inputs;
    if (player < 0 || player >= in.players || static_cast<size_t>(player) >= in.current.size()) {
        Error_Report("Input player_id %d is out of range.", player);
        return;
    }
    QZObjectBase* obj = out->obj;
    std::map<std::string, double> given;
    auto set = [&](const std::string& label, double value) {
        auto it = given.find(label);
        // The first value other than zero wins, and a zero gives way to whatever follows. Take a
        // label with codes 32 and 32769: with the key up and the button down, 0 is stored first
        // and then replaced by 1. The list is sorted by code, so among several active codes the
        // lowest one counts.
        if (it != given.end() && it->second != 0) return;  // several codes under one label combine like an OR
        given[label] = value;
        obj->AddReal(label.c_str(), value, RVALUE_FLAGS_MEMBER);
    };
    const std::vector<uint8_t>& current = in.current[static_cast<size_t>(player)];
    // Has no range check of its own: it relies on Rollback_SizeInputs giving previous and current
    // the same number of records.
    const std::vector<uint8_t>& previous = in.previous[static_cast<size_t>(player)];
    int32_t at = 0;
    for (const InputDefinition& def : in.definitions) {
        const int32_t width = WidthOf(def.code);
        const uint32_t raw = GetBits(current, at, width);
        switch (ClassOf(def.code)) {
        // Undoes the scaling of the encoder: 125 gives 0.5.
        case INPUT_TRIGGER: set(def.label, raw / 250.0); break;
        // Undoes the shift as well: 375 / 500 * 2 - 1 gives 0.5, and 250 gives exactly 0.
        case INPUT_AXIS: set(def.label, raw / 500.0 * 2.0 - 1.0); break;
        case INPUT_ROOM_MOUSE: set(def.label, static_cast<int32_t>(raw)); break;
        case INPUT_WINDOW_MOUSE: set(def.label, raw); break;
        case INPUT_DIGITAL: {
            // The same bit in the previous frame supplies the edge: 0 then 1 is pressed, 1 then 0
            // is released. If previous is still all zeros, a key held in the first frame counts as
            // pressed.
            const bool b = raw != 0, p = GetBits(previous, at, 1) != 0;
            set(def.label, b ? 1 : 0);
            set(def.label + "_pressed", b && !p ? 1 : 0);
            set(def.label + "_released", p && !b ? 1 : 0);
            break;
        }
        }
        // Must advance for each class by the full width, or all later fields would be read from
        // the wrong bits.
        at += width;
    }
    // Mock inputs apply in the sync test alone. They are written after the decoded values and take
    // their state from the local devices, not from the player's bytes.
    if (!syncTest) return;
    auto mock = in.mock.find(player);
    if (mock == in.mock.end()) return;
    for (const InputDefinition& def : mock->second) {
        // Bypasses set, so codes under one label are not combined here. Triggers and axes arrive
        // as a bool that tells whether they are off zero, not as their value.
        auto put = [obj](const std::string& label, bool value) { obj->AddBool(label.c_str(), value ? 1 : 0, RVALUE_FLAGS_MEMBER); };
        switch (ClassOf(def.code)) {
        case INPUT_TRIGGER:
        case INPUT_AXIS:
            // Without a pad nothing is written, so a value decoded under the same label stays as
            // it is.
            if (Pad()) put(def.label, PadValue(def.code) != 0);
            break;
        case INPUT_ROOM_MOUSE: {
            float x = 0, y = 0;
            Window_WindowToRoom(IO_GetWindowMouseX(), IO_GetWindowMouseY(), &x, &y);
            obj->AddReal(def.label.c_str(), def.code == kRoomMouseX ? x : y, RVALUE_FLAGS_MEMBER);
            break;
        }
        case INPUT_WINDOW_MOUSE:
            obj->AddReal(def.label.c_str(), def.code == kWindowMouseX ? IO_GetWindowMouseX() : IO_GetWindowMouseY(), RVALUE_FLAGS_MEMBER);
            break;
        case INPUT_DIGITAL: {
            if (IsPadButton(def.code) && !Pad()) break;
            const Digital d = ReadDigital(def.code);
            put(def.label, d.held);
            put(def.label + "_pressed", d.pressed);
            put(def.label + "_released", d.released);
            break;
        }
        }
    }
}

// Definitions and inputSize survive, as do local, synced and lastSynced. With players at 0 the
// decoder refuses each id until Rollback_SizeInputs runs again.
void Rollback_ResetInputs()
{
    RollbackInputs& in = g_Rollback.inputs;
    in.mock.clear();
    in.current.clear();
    in.previous.clear();
    in.players = 0;
}

// ---- players -------------------------------------------------------------------------------------------

namespace {

constexpr int32_t kAvatarSize = 64;

// The picture a player shows until its own arrives: one frame of 64 x 64 pixels of (32, 32, 32).
int32_t MakeAvatarPlaceholder()
{
    const int32_t index = Sprite_CreateEmpty();
    CSprite* sprite = Sprite_Get(index);
    // Callers recognise a missing picture by the negative index and then skip the delete.
    if (!sprite) return -1;
    const CBitmap32 image = CBitmap32::FromSize(kAvatarSize, kAvatarSize, 0x202020);
    sprite->SetFromPixels(image.GetData(nullptr), kAvatarSize, kAvatarSize, 1, false, false, false, 0, 0, true);
    return index;
}

}  // namespace

// Starts the player's record afresh, whether or not there was one. A record added by this lookup
// must begin with a negative avatarSprite, because the check below would otherwise delete a sprite
// that belongs to something else.
void Rollback_CreatePlayerInfo(int32_t player, bool guest)
{
    RollbackPlayerInfo& info = g_Rollback.playerInfo[player];
    // A record made again replaces its picture rather than keeping one sprite per creation.
    if (info.avatarSprite >= 0) Sprite_Delete(info.avatarSprite);
    info.avatarSprite = MakeAvatarPlaceholder();
    info.name = "player " + std::to_string(player);
    info.avatarUrl.clear();
    info.status = "JOINED";
    info.guest = guest;
    info.userId.clear();
}

// The records hold sprite indexes only, so the sprites have to be deleted before the map is
// emptied and the indexes are lost.
void Rollback_ClearPlayerInfo()
{
    for (const auto& [player, info] : g_Rollback.playerInfo)
        if (info.avatarSprite >= 0) Sprite_Delete(info.avatarSprite);
    g_Rollback.playerInfo.clear();
}

// False without a record, without a sprite, or for a sprite of 1 x 1 pixels. Any other size gives
// true, the 64 x 64 placeholder included.
bool Rollback_AvatarReady(int32_t player)
{
    auto it = g_Rollback.playerInfo.find(player);
    if (it == g_Rollback.playerInfo.end()) return false;
    const CSprite* sprite = Sprite_Get(it->second.avatarSprite);
    return sprite && !(sprite->width == 1 && sprite->height == 1);
}

// An unknown player is ignored; find is used so that no empty record is created by the way.
void Rollback_SetPlayerStatus(int32_t player, const char* text)
{
    auto it = g_Rollback.playerInfo.find(player);
    if (it != g_Rollback.playerInfo.end()) it->second.status = text;
}

namespace {

// In these sessions a player may lack a record: the callers then make up a name such as "local
// player 0" instead of reporting an error.
bool LocalKind() { return g_Rollback.sessionKind == ROLLBACK_KIND_SINGLE || g_Rollback.sessionKind == ROLLBACK_KIND_SYNC_TEST; }

// Leaves out the name, because the callers have a fallback for it that works without a record.
void AddInfo(QZObjectBase* obj, const RollbackPlayerInfo& info)
{
    obj->AddString("player_avatar_url", info.avatarUrl.c_str(), RVALUE_FLAGS_MEMBER);
    obj->AddReal("player_avatar_sprite", info.avatarSprite, RVALUE_FLAGS_MEMBER);
    obj->AddString("player_type", info.guest ? "Guest" : "User", RVALUE_FLAGS_MEMBER);
    obj->AddString("player_user_id", info.userId.c_str(), RVALUE_FLAGS_MEMBER);
}

// Creates the instance at (0, 0), gives it its player variables and then runs its creation events.
// The order matters: code in those events can already read player_id, player_name and the rest.
void CreatePlayerObject(layersys::CLayer* layer, int32_t player)
{
    DebugConsole->Output("Creating player object for player %d.\n", player);
    const int32_t object = g_Rollback.playerObject;
    // -1 means that no player object was defined; the game then creates its own, and just a hint
    // is printed.
    if (object == -1) {
        DebugConsole->Output("If player objects are created manually, make sure they are managed or multiplayer may not work correctly.\n");
        return;
    }
    if (!Object_Exists(object)) {
        DebugConsole->Output("Could not find the provided player object: %d.\n", object);
        return;
    }
    CRoom* room = Room_Current();
    CInstance* inst = room ? room->CreateInstanceOnLayer(0, 0, layer, object) : nullptr;
    if (!inst) return;
    if (!inst->HasFlag(INSTANCE_FLAG_MANAGED)) Error_Report("Player objects must be managed when running multiplayer games.");
    // Stored before the events run, so code in them can already find the instance under its player
    // id.
    g_Rollback.playerInstances[player] = inst->id;
    auto info = g_Rollback.playerInfo.find(player);
    if (info != g_Rollback.playerInfo.end()) {
        inst->AddString("player_name", info->second.name.c_str(), RVALUE_FLAGS_MEMBER);
    } else if (LocalKind()) {
        inst->AddString("player_name", ("local player " + std::to_string(player)).c_str(), RVALUE_FLAGS_MEMBER);
    } else {
        Error_Report("Failed to get user info for player_id %d.", player);
    }
    inst->AddReal("player_id", player, RVALUE_FLAGS_MEMBER);
    inst->AddBool("player_local", player == g_Rollback.localPlayer, RVALUE_FLAGS_MEMBER);
    if (info != g_Rollback.playerInfo.end()) AddInfo(inst, info->second);
    // player_prefs is added in either case, as undefined when nothing is stored, so that scripts
    // can test it without the variable being absent.
    RValue prefs{};
    auto stored = g_Rollback.playerPreferences.find(player);
    if (stored != g_Rollback.playerPreferences.end()) Rollback_DecodePreferences(stored->second, &prefs);
    else prefs.kind = KIND_UNDEFINED;
    inst->AddRValue("player_prefs", &prefs, RVALUE_FLAGS_MEMBER);
    RValue_Destroy(&prefs);
    Event_Perform(inst, inst, EV_PRECREATE, 0);
    Event_Perform(inst, inst, EV_CREATE, 0);
    // Set once both events have run.
    inst->SetFlag(INSTANCE_FLAG_CREATED, true);
}

}  // namespace

void Rollback_CreatePlayerObjects()
{
    DebugConsole->Output("Creating %d player objects in room.\n", static_cast<int>(g_Rollback.playerInstances.size()));
    CRoom* room = Room_Current();
    // Falls back to the layer called "Instances" when no layer name was given. A missing room ends
    // in the same error as a missing layer.
    const char* name = g_Rollback.playerLayer.empty() ? "Instances" : g_Rollback.playerLayer.c_str();
    layersys::CLayer* layer = room ? layersys::CLayerManager::GetLayerFromName(&room->layers, name) : nullptr;
    if (!layer) {
        Error_Report(
            "Could not get the layer to create players. You should pass layer name to the rollback_define_player function or create "
            "Instances layer.");
        return;
    }
    // The ids are copied first because CreatePlayerObject writes to playerInstances and runs game
    // events, which must not disturb a running iteration over the map.
    std::vector<int32_t> players;
    for (const auto& entry : g_Rollback.playerInstances) players.push_back(entry.first);
    for (int32_t player : players) CreatePlayerObject(layer, player);
}

// The range check uses playerCount, not the player count of the inputs. In a local session without
// a record the struct holds the name alone; the avatar, type and user id members need a record.
void Rollback_PlayerInfoStruct(int32_t player, RValue* out)
{
    NewStruct(out);
    if (player < 0 || player >= g_Rollback.playerCount) {
        Error_Report("Info player_id %d is out of range.", player);
        return;
    }
    auto info = g_Rollback.playerInfo.find(player);
    if (info != g_Rollback.playerInfo.end()) {
        out->obj->AddString("player_name", info->second.name.c_str(), RVALUE_FLAGS_MEMBER);
        AddInfo(out->obj, info->second);
    } else if (LocalKind()) {
        out->obj->AddString("player_name", ("local player " + std::to_string(player)).c_str(), RVALUE_FLAGS_MEMBER);
    } else {
        Error_Report("Failed to get user info for player_id %d.", player);
    }
}
