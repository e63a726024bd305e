// The global built-ins of the built-in variable table (arguments, constants, room, score and
// caption state, room backgrounds and views, input, time, events, errors), and the platform,
// rollback and live-wallpaper rows registered after them.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <type_traits>
#include <utility>

#include "core/array.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/utf8.h"
#include "data/file_paths.h"
#include "data/files_state.h"
#include "gfx/debug_overlay.h"
#include "gfx/font.h"
#include "input/io.h"
#include "platform/system/system.h"
#include "platform/window/window.h"
#include "script/arguments.h"
#include "script/calls.h"
#include "script/date.h"
#include "script/error.h"
#include "script/error_report.h"
#include "net/rollback_session.h"
#include "script/rollback_state.h"
#include "world/rollback/rollback.h"
#include "world/instances/builtin_variables.h"
#include "world/instances/instance.h"
#include "world/instances/instance_list.h"
#include "world/instances/instance_table.h"
#include "world/rooms/room.h"
#include "world/views/window_mapping.h"
#include "world/rooms/world_state.h"

namespace {

// These numbers form the type and number pairs handed to the performAll hook: 7 with 6 from
// SV_Lives, and 7 with 9 from SV_Health.
constexpr int32_t kEventOtherType = 7;
constexpr int32_t kEventNoMoreLives = 6;
constexpr int32_t kEventNoMoreHealth = 9;
// Bounds the index in GV_Argument and SV_Argument and also sets how many numbered rows
// RegisterArguments adds: 16 gives argument0 to argument15.
constexpr int32_t kArgumentSlots = 16;

// The small writers below return true so that a getter can fill its result and report a successful
// read in one statement. A getter returns false just where the read itself has to fail.
inline bool Real(RValue* out, double v)
{
    RValue_FromReal(out, v);
    return true;
}
inline bool Undefined(RValue* out)
{
    out->kind = KIND_UNDEFINED;
    return true;
}
// Null text becomes an empty string, so getters can pass on fields and results that may not be
// set.
inline bool String(RValue* out, const char* text)
{
    RValue_InitString(out, text ? text : "");
    return true;
}
// Keeps the value as a 64-bit integer instead of turning it into a double, which holds whole
// numbers exactly only up to 2 to the power 53.
inline bool Int64(RValue* out, int64_t v)
{
    out->i64 = v;
    out->kind = KIND_INT64;
    return true;
}
// A stored string: a copy of the value held (a reference to the same string), else the default.
inline bool Stored(RValue* out, const RValue& held, const char* fallback)
{
    // The kind doubles as the "has been set" mark: whatever is not a string counts as unset and
    // the fallback is read instead.
    if (RValue_GetKind(&held) == KIND_STRING) {
        RValue_Copy(out, &held);
        return true;
    }
    return String(out, fallback);
}
// Whatever kind is written, the held value ends up as a string, which is what Stored tests for. A
// number written to a caption therefore reads back as text and not as the default.
inline void Store(RValue& held, const RValue* value)
{
    if (RValue_GetKind(value) == KIND_STRING) {
        RValue_Overwrite(&held, value);
    } else {
        // The conversion runs before the old value is destroyed, so the held value stays intact
        // until its replacement is ready.
        RValue text;
        RValue_InitString(&text, Arg_GetString(1, value, 0));
        RValue_Destroy(&held);
        held = text;
    }
}
// Flag fields: set when the rounded value is greater than 0.5.
inline bool FlagValue(const RValue* v) { return std::nearbyint(BuiltinVar_ToReal(v)) > 0.5; }

// Each hook may be null, so callers test the pointer before the call and have a fallback or skip
// the step. A new use of a hook needs the same test.
const BuiltinVariableHooks& Hooks() { return Variable_BuiltIn_Hooks(); }
// This is a separate question from whether Room_Current() gives a record: RoomWidth() and its
// neighbours still handle a null record after this test has passed.
bool RoomRunning() { return Room_IsCurrent(); }
// The unsigned cast lets one comparison reject both ends: -1 turns into 4294967295 and gives slot
// 0, 8 gives slot 0 as well, and 7 stays 7. The result can index the eight-element arrays without
// another check.
int32_t Slot8(int32_t i) { return static_cast<uint32_t>(i) < 8 ? i : 0; }

// ---- arguments ----
bool GV_ArgumentRelative(CInstance*, int32_t, RValue* out) { return Real(out, g_World.builtins.global.argumentRelative ? 1 : 0); }
bool GV_ArgumentCount(CInstance*, int32_t, RValue* out) { return Real(out, g_ArgumentCount); }

bool GV_Argument(CInstance*, int32_t i, RValue* out)
{
    // An index outside 0 to 15 falls back to slot 0 before the count is checked. With three
    // arguments given, index 2 reads the third, index 3 fails below, and index 20 reads the first.
    const int32_t n = static_cast<uint32_t>(i) < kArgumentSlots ? i : 0;
    if (n >= g_ArgumentCount || !g_pArguments) {
        Error_Report("illegal access of argument, argument is not provided to script");
        // The read fails with out left unwritten, so the caller must not use it. The numbered rows
        // differ: GV_ArgumentN gives undefined for a missing argument and succeeds.
        return false;
    }
    RValue_Copy(out, &g_pArguments[n]);
    return true;
}
bool SV_Argument(CInstance*, int32_t i, RValue* v)
{
    const int32_t n = static_cast<uint32_t>(i) < kArgumentSlots ? i : 0;
    // A write to an argument that was not given is dropped and still counts as success, while the
    // matching read reports an error. No slot is created, so g_ArgumentCount stays as it is.
    if (n < g_ArgumentCount && g_pArguments) RValue_Overwrite(&g_pArguments[n], v);
    return true;
}

template <int N>
bool GV_ArgumentN(CInstance*, int32_t, RValue* out)
{
    // N is fixed at compile time and lies within 0 to 15, so the count and the pointer are all
    // that is left to check. With two arguments, argument1 has a value and argument2 reads as
    // undefined.
    if (N >= g_ArgumentCount || !g_pArguments) return Undefined(out);
    RValue_Copy(out, &g_pArguments[N]);
    return true;
}
template <int N>
bool SV_ArgumentN(CInstance* self, int32_t i, RValue* v)
{
    // Here the index does not choose the argument, as it does in SV_Argument, because N already
    // has. It is passed on to Array_SetValue together with the instance, and the value goes in
    // through that call instead of a plain overwrite.
    if (N < g_ArgumentCount && g_pArguments) Array_SetValue(&g_pArguments[N], v, reinterpret_cast<QZObjectBase*>(self), i);
    return true;
}
// The fold over the comma operator runs left to right, so the rows are added in the order
// argument0, argument1 and so on, each with its own instance of the getter and setter templates.
template <int... N>
void RegisterArguments(std::integer_sequence<int, N...>)
{
    // One buffer is refilled for each name, so this relies on Variable_BuiltIn_Add keeping its own
    // copy of the text and not the pointer. The longest name, argument15, needs 11 bytes with its
    // terminator.
    char name[16];
    ((std::snprintf(name, sizeof(name), "argument%d", N), Variable_BuiltIn_Add(name, GV_ArgumentN<N>, SV_ArgumentN<N>, true)), ...);
}

// ---- constants ----
bool GV_DebugMode(CInstance*, int32_t, RValue* out) { return Real(out, g_World.builtins.global.debuggerOff ? 0 : 1); }
bool GV_PointerInvalid(CInstance*, int32_t, RValue* out)
{
    // Going through intptr_t widens -1 to the pointer's size first, so all bits of the pointer are
    // set on 32-bit and 64-bit builds alike.
    out->ptr = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
    out->kind = KIND_PTR;
    return true;
}
bool GV_PointerNull(CInstance*, int32_t, RValue* out)
{
    out->ptr = nullptr;
    out->kind = KIND_PTR;
    return true;
}
bool GV_Undefined(CInstance*, int32_t, RValue* out) { return Undefined(out); }
bool GV_NaN(CInstance*, int32_t, RValue* out) { return Real(out, std::numeric_limits<double>::quiet_NaN()); }
bool GV_Infinity(CInstance*, int32_t, RValue* out) { return Real(out, std::numeric_limits<double>::infinity()); }

// ---- room and game ----
bool GV_Room(CInstance*, int32_t, RValue* out) { return Real(out, Hooks().roomIndex ? Hooks().roomIndex() : -1); }
bool SV_Room(CInstance*, int32_t, RValue* v)
{
    const int32_t index = BuiltinVar_ToInt(v);
    // With the hook in place the room change is its business. Without it the index is just noted
    // in roomRequest, and nothing here switches rooms or checks that the index exists.
    if (Hooks().roomGoto) Hooks().roomGoto(index);
    else g_World.builtins.roomRequest = index;
    return true;
}
bool GV_RoomFirst(CInstance*, int32_t, RValue* out) { return Real(out, Hooks().roomFirst ? Hooks().roomFirst() : -1); }
bool GV_RoomLast(CInstance*, int32_t, RValue* out) { return Real(out, Hooks().roomLast ? Hooks().roomLast() : -1); }
// Shared by transition_kind, transition_steps and event_action, which read as 0 whatever was
// written before.
bool GV_Zero(CInstance*, int32_t, RValue* out) { return Real(out, 0); }
// The value is ignored and a console message is printed. Returning true lets the script that made
// the assignment carry on.
bool SV_TransitionKind(CInstance*, int32_t, RValue*)
{
    DebugConsole->Output("BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    return true;
}
bool SV_TransitionSteps(CInstance*, int32_t, RValue*) { return true; }

bool GV_Score(CInstance*, int32_t, RValue* out) { return Real(out, g_World.builtins.global.score); }
bool SV_Score(CInstance*, int32_t, RValue* v)
{
    g_World.builtins.global.score = BuiltinVar_ToInt(v);
    return true;
}
bool GV_Lives(CInstance*, int32_t, RValue* out) { return Real(out, g_World.builtins.global.lives); }
bool SV_Lives(CInstance*, int32_t, RValue* v)
{
    BuiltinGlobalState& state = g_World.builtins.global;
    // The old value has to be taken before the assignment, since the event depends on the step
    // from one value to the next and not on the new value alone.
    const double before = state.lives;
    state.lives = BuiltinVar_ToInt(v);
    // Fires on the way from above 0 to below 1: 1 to 0 runs the event, 0 to -1 does not run it
    // again. The new value is already stored, so event code reads it and may set lives once more,
    // which enters this setter again.
    if (before > 0 && state.lives < 1 && Hooks().performAll) Hooks().performAll(kEventOtherType, kEventNoMoreLives);
    return true;
}
bool GV_Health(CInstance*, int32_t, RValue* out) { return Real(out, g_World.builtins.global.health); }
bool SV_Health(CInstance*, int32_t, RValue* v)
{
    BuiltinGlobalState& state = g_World.builtins.global;
    const double before = state.health;
    state.health = BuiltinVar_ToReal(v);
    // Health keeps its fraction, unlike lives, so the limit is 0 itself: going from 10 to 0.5 runs
    // nothing, and going on from 0.5 to 0 runs the event once.
    if (before > 0 && state.health <= 0 && Hooks().performAll) Hooks().performAll(kEventOtherType, kEventNoMoreHealth);
    return true;
}

bool GV_GameId(CInstance*, int32_t, RValue* out) { return Real(out, g_World.builtins.global.gameId); }
bool GV_GameDisplayName(CInstance*, int32_t, RValue* out) { return String(out, g_World.builtins.global.gameDisplayName); }
bool GV_GameProjectName(CInstance*, int32_t, RValue* out) { return String(out, g_World.builtins.global.gameProjectName); }
// The save area, with its final "/" ("" while no game gives it a name).
bool GV_GameSaveId(CInstance*, int32_t, RValue* out) { return String(out, LoadSave_SaveRoot().c_str()); }
bool GV_WorkingDirectory(CInstance*, int32_t, RValue* out) { return String(out, WorkingFolder_Get()); }
bool GV_TempDirectory(CInstance*, int32_t, RValue* out) { return String(out, FileM_GetTempDirectory().c_str()); }
bool GV_ProgramDirectory(CInstance*, int32_t, RValue* out) { return String(out, g_World.builtins.global.programDirectory); }

// Outside a running room the count is -1, which tells "no room" apart from a room with 0 active
// instances.
bool GV_InstanceCount(CInstance*, int32_t, RValue* out) { return Real(out, RoomRunning() ? Room_ActiveInstances().Count() : -1); }
bool GV_InstanceId(CInstance*, int32_t i, RValue* out)
{
    if (!RoomRunning()) return Real(out, -1);
    const InstanceList& list = Room_ActiveInstances();
    // Two different markers come back: -1 when no room is running and -4 for an index outside the
    // list. With three active instances, indexes 0 to 2 give ids and 3 gives -4.
    if (i < 0 || i >= list.Count()) return Real(out, -4);
    return Real(out, list.At(i)->id);
}

// ---- the current room ----
// Size and persistence: the running room record's, else the least-form record's.
int32_t& RoomWidth() { return Room_Current() ? Room_Current()->width : g_World.builtins.room.width; }
// Returning a reference lets the getter read and the setter assign through the same choice of
// record, so the two cannot disagree about where the value lives.
int32_t& RoomHeight() { return Room_Current() ? Room_Current()->height : g_World.builtins.room.height; }
bool& RoomPersistent() { return Room_Current() ? Room_Current()->persistent : g_World.builtins.room.persistent; }

bool GV_RoomWidth(CInstance*, int32_t, RValue* out) { return Real(out, RoomRunning() ? RoomWidth() : -1); }
bool SV_RoomWidth(CInstance*, int32_t, RValue* v)
{
    // Without a running room the write is dropped but still succeeds. Dropping it keeps the
    // fallback record from picking up a size while no room is there.
    if (RoomRunning()) RoomWidth() = BuiltinVar_ToInt(v);
    return true;
}
bool GV_RoomHeight(CInstance*, int32_t, RValue* out) { return Real(out, RoomRunning() ? RoomHeight() : -1); }
bool SV_RoomHeight(CInstance*, int32_t, RValue* v)
{
    if (RoomRunning()) RoomHeight() = BuiltinVar_ToInt(v);
    return true;
}
bool GV_RoomCaption(CInstance*, int32_t, RValue* out)
{
    // The no-room marker is the number -1 and not a string, so a reader of the caption can meet
    // either kind.
    if (!RoomRunning()) return Real(out, -1);
    return String(out, g_World.builtins.room.caption);
}
bool SV_RoomCaption(CInstance*, int32_t, RValue* v)
{
    if (!RoomRunning()) return true;
    // The new text is duplicated before the old caption is freed. The field then owns the copy
    // until the next write or BuiltinState_Reset() frees it, so it must hold memory from this
    // allocator or null.
    char* copy = MemoryManager_StrDup(Arg_GetString(1, v, 0), __FILE__, __LINE__);
    MemoryManager_Free(g_World.builtins.room.caption);
    g_World.builtins.room.caption = copy;
    return true;
}
bool GV_RoomSpeed(CInstance*, int32_t, RValue* out)
{
    if (GameSpeed_IsVersion2Timing()) return Real(out, GameSpeed_GetFPS());
    // The speed has three possible sources, tried in order: the game speed clock under version 2
    // timing, then the hook, then the record kept here.
    return Real(out, Hooks().roomSpeed ? Hooks().roomSpeed() : g_World.builtins.room.speed);
}
bool SV_RoomSpeed(CInstance*, int32_t, RValue* v)
{
    const int32_t speed = BuiltinVar_ToInt(v);
    // INT32_MIN also stands for NaN here, which is refused with the same message.
    if (speed <= 0) {
        Error_Report("Trying to set the room speed to a value <= 0.");
        return false;
    }
    // Follows the same order as GV_RoomSpeed, and exactly one place is written. The roomSpeed and
    // setRoomSpeed hooks should be installed together: with just one of them, a written speed goes
    // to one place and is read from another.
    if (GameSpeed_IsVersion2Timing()) GameSpeedClock_SetRate(g_GameSpeed, speed);
    else if (Hooks().setRoomSpeed) Hooks().setRoomSpeed(speed);
    else g_World.builtins.room.speed = speed;
    return true;
}
// Gives three results: -1 without a running room, otherwise 1 or 0 for the flag.
bool GV_RoomPersistent(CInstance*, int32_t, RValue* out) { return Real(out, RoomRunning() ? (RoomPersistent() ? 1 : 0) : -1); }
bool SV_RoomPersistent(CInstance*, int32_t, RValue* v)
{
    if (RoomRunning()) RoomPersistent() = FlagValue(v);
    return true;
}
bool GV_BackgroundColor(CInstance*, int32_t, RValue* out)
{
    // Writing -1.0 keeps the conditional in double. With an unsigned 32-bit colour and a plain -1,
    // both sides would become unsigned and the marker would read as 4294967295.
    return Real(out, RoomRunning() ? g_World.builtins.room.backgroundColor : -1.0);
}
bool SV_BackgroundColor(CInstance*, int32_t, RValue* v)
{
    if (RoomRunning()) g_World.builtins.room.backgroundColor = Arg_GetUint32(1, v, 0);
    return true;
}
bool GV_BackgroundShowColor(CInstance*, int32_t, RValue* out)
{
    return Real(out, RoomRunning() ? (g_World.builtins.room.showBackgroundColor ? 1 : 0) : -1);
}
bool SV_BackgroundShowColor(CInstance*, int32_t, RValue* v)
{
    if (RoomRunning()) g_World.builtins.room.showBackgroundColor = FlagValue(v);
    return true;
}

// Fields of the eight backgrounds and views: element i (0 to 7, else 0) of the current room.
template <typename Record, typename T>
double FieldValue(const Record& r, T Record::*field)
{
    // The member pointer selects the field, so one template covers the bool, integer and float
    // fields; a bool comes out as 0 or 1.
    return static_cast<double>(r.*field);
}
template <typename T>
void StoreField(T& field, const RValue* v)
{
    // The declared type of the field picks the conversion, so changing a type in the record also
    // changes what a write does. Writing 0.7 sets a bool and stays 0.7 in a float; writing 0.5
    // leaves a bool false, because rounding to even gives 0.
    if constexpr (std::is_same_v<T, bool>) field = FlagValue(v);
    else if constexpr (std::is_same_v<T, float>) field = BuiltinVar_ToFloat(v);
    else if constexpr (std::is_same_v<T, uint32_t>) field = Arg_GetUint32(1, v, 0);
    else field = BuiltinVar_ToInt(v);
}

// The field is a template argument, not a runtime one, so every row gets a plain function with the
// signature the table expects.
template <auto Field>
bool GV_Background(CInstance*, int32_t i, RValue* out)
{
    if (!RoomRunning()) return Real(out, -1);
    // An index outside 0 to 7 reads element 0 instead of failing: background_x[9] gives the same
    // value as background_x[0].
    return Real(out, FieldValue(g_World.builtins.room.backgrounds[Slot8(i)], Field));
}
template <auto Field>
bool SV_Background(CInstance*, int32_t i, RValue* v)
{
    // The element is chosen by the same folding as in the getter, so a write with index 9 changes
    // background 0.
    if (RoomRunning()) StoreField(g_World.builtins.room.backgrounds[Slot8(i)].*Field, v);
    return true;
}
// The size of a background's image: no background assets are loaded here, so 0 in a room.
bool GV_BackgroundSize(CInstance*, int32_t, RValue* out) { return Real(out, RoomRunning() ? 0 : -1); }

template <auto Field>
bool GV_View(CInstance*, int32_t i, RValue* out)
{
    if (!RoomRunning()) return Real(out, -1);
    return Real(out, FieldValue(g_World.builtins.room.views[Slot8(i)], Field));
}
// MarksChange is set at registration: true for the view's position, size, port and angle, false
// for visibility, borders, speeds, object, surface and camera. A new view row has to choose one.
template <auto Field, bool MarksChange>
bool SV_View(CInstance*, int32_t i, RValue* v)
{
    if (!RoomRunning()) return true;
    StoreField(g_World.builtins.room.views[Slot8(i)].*Field, v);
    // Raised on every such write, even when the new value equals the old one, and one flag serves
    // all eight views.
    if (MarksChange) g_World.builtins.room.viewsChanged = true;
    return true;
}
bool GV_ViewEnabled(CInstance*, int32_t, RValue* out)
{
    return Real(out, RoomRunning() ? (g_World.builtins.room.viewsEnabled ? 1 : 0) : -1);
}
bool SV_ViewEnabled(CInstance*, int32_t, RValue* v)
{
    if (RoomRunning()) g_World.builtins.room.viewsEnabled = FlagValue(v);
    return true;
}
bool GV_ViewCurrent(CInstance*, int32_t, RValue* out) { return Real(out, RoomRunning() ? g_World.builtins.room.viewCurrent : -1); }
// Outside a running room this gives 0, not the -1 of the other view rows, because it shares
// BuiltinRoom_ViewCamera() with callers elsewhere. Writes to view_camera take the ordinary SV_View
// path.
bool GV_ViewCamera(CInstance*, int32_t i, RValue* out) { return Real(out, BuiltinRoom_ViewCamera(i)); }

// ---- input ----
bool GV_MouseX(CInstance*, int32_t, RValue* out) { return Real(out, IO_GetDeviceMouseX(0)); }
bool GV_MouseY(CInstance*, int32_t, RValue* out) { return Real(out, IO_GetDeviceMouseY(0)); }
// The pair for plain integer fields of the global state; a further field of that kind needs just a
// registration row.
template <int32_t BuiltinGlobalState::*Field>
bool GV_StateInt(CInstance*, int32_t, RValue* out)
{
    return Real(out, g_World.builtins.global.*Field);
}
template <int32_t BuiltinGlobalState::*Field>
bool SV_StateInt(CInstance*, int32_t, RValue* v)
{
    g_World.builtins.global.*Field = BuiltinVar_ToInt(v);
    return true;
}
// The input state's values (device 0 for the mouse); writes are rounded to integers.
template <int32_t (*Get)()>
bool GV_Input(CInstance*, int32_t, RValue* out)
{
    return Real(out, Get());
}
// The setter function is a template argument, so an input function that takes one integer can be
// registered directly, as IO_SetKey is.
template <void (*Set)(int32_t)>
bool SV_Input(CInstance*, int32_t, RValue* v)
{
    Set(BuiltinVar_ToInt(v));
    return true;
}
// The mouse functions take a device number, which does not fit the shapes GV_Input and SV_Input
// accept. These four wrappers fix the device at 0.
int32_t MouseButton() { return IO_GetMouseButton(0); }
int32_t MouseLastButton() { return IO_GetMouseLastButton(0); }
void SetMouseButton(int32_t b) { IO_SetMouseButton(b, 0); }
void SetMouseLastButton(int32_t b) { IO_SetMouseLastButton(b, 0); }
bool GV_KeyboardLastChar(CInstance*, int32_t, RValue* out)
{
    // A character set from a byte above 127 reads back as that byte's code point.
    const int32_t c = IO_GetLastChar();
    // One UTF-8 character takes at most four bytes, and the zero fill provides the terminator
    // after whatever UTF8_PutChar writes.
    char text[8] = {};
    char* cursor = text;
    // A negative value is a byte that was sign-extended: -23 masked with 0xFF gives 233, the code
    // point U+00E9. Without the mask the cast would turn it into a huge number that is no code
    // point.
    UTF8_PutChar(&cursor, static_cast<uint32_t>(c < 0 ? c & 0xFF : c));
    return String(out, text);
}
bool SV_KeyboardLastChar(CInstance*, int32_t, RValue* v)
{
    // The first byte of a string value.
    const char* text = RValue_GetKind(v) == KIND_STRING ? RValue_GetCString(v) : "";
    // The cast keeps bytes above 127 positive, so 0xC3 is passed as 195 and not as -61. Just one
    // byte is taken, so a character of several UTF-8 bytes is not stored whole.
    IO_SetLastChar(static_cast<unsigned char>(text[0]));
    return true;
}
bool GV_KeyboardString(CInstance*, int32_t, RValue* out) { return String(out, IO_GetKeyboardString()); }
bool SV_KeyboardString(CInstance*, int32_t, RValue* v)
{
    // Another kind than a string gives no text: the string becomes empty.
    IO_SetKeyboardString(RValue_GetKind(v) == KIND_STRING ? RValue_GetCString(v) : nullptr);
    return true;
}

// ---- display of score, lives and health ----
template <bool BuiltinGlobalState::*Field>
bool GV_StateFlag(CInstance*, int32_t, RValue* out)
{
    return Real(out, g_World.builtins.global.*Field ? 1 : 0);
}
template <bool BuiltinGlobalState::*Field>
bool SV_StateFlag(CInstance*, int32_t, RValue* v)
{
    g_World.builtins.global.*Field = FlagValue(v);
    // Any write to show_score, true or false, records that the game made the choice itself. The
    // comparison is between compile-time constants, so show_lives and show_health leave the mark
    // alone.
    if (Field == &BuiltinGlobalState::showScore) g_World.builtins.global.showScoreSetByGame = true;
    return true;
}
// The default is supplied at read time and not stored, so captionScore itself stays unset until a
// script writes it. Lives and health captions work alike.
bool GV_CaptionScore(CInstance*, int32_t, RValue* out) { return Stored(out, g_World.builtins.global.captionScore, "Score: "); }
bool SV_CaptionScore(CInstance*, int32_t, RValue* v)
{
    Store(g_World.builtins.global.captionScore, v);
    return true;
}
bool GV_CaptionLives(CInstance*, int32_t, RValue* out) { return Stored(out, g_World.builtins.global.captionLives, "Lives: "); }
bool SV_CaptionLives(CInstance*, int32_t, RValue* v)
{
    Store(g_World.builtins.global.captionLives, v);
    return true;
}
bool GV_CaptionHealth(CInstance*, int32_t, RValue* out) { return Stored(out, g_World.builtins.global.captionHealth, "Health: "); }
bool SV_CaptionHealth(CInstance*, int32_t, RValue* v)
{
    Store(g_World.builtins.global.captionHealth, v);
    return true;
}

// ---- time ----
bool GV_Fps(CInstance*, int32_t, RValue* out) { return Real(out, Hooks().fps ? Hooks().fps() : g_World.builtins.global.fps); }
bool GV_FpsReal(CInstance*, int32_t, RValue* out) { return Real(out, Hooks().fpsReal ? Hooks().fpsReal() : DebugOverlay_FpsReal()); }
// The division is done in whole numbers before the conversion to double, so the fraction is cut
// off: 1999 reads as 1.
bool GV_CurrentTime(CInstance*, int32_t, RValue* out) { return Real(out, static_cast<double>(Timer_GetTime() / 1000)); }

// Field is an index into the values array below and must be 0 to 6. The order there has to match
// the numbers used in the registration rows, or the names would give the wrong parts of the date.
template <int Field>
bool GV_CurrentDate(CInstance*, int32_t, RValue* out)
{
    std::tm t{};
    Date_CurrentTime(&t);  // in the date time zone
    // The tm structure counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    // The weekday is passed on as it is, with 0 for Sunday.
    const int values[] = {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec};
    return Real(out, values[Field]);
}

// ---- events and errors ----
template <int Which>
bool GV_Event(CInstance*, int32_t, RValue* out)
{
    // Starting at -1 gives a defined answer when there is no hook to fill in the type, number and
    // object.
    int32_t v[3] = {-1, -1, -1};
    if (Hooks().currentEvent) Hooks().currentEvent(&v[0], &v[1], &v[2]);
    return Real(out, v[Which]);
}
bool GV_ErrorOccurred(CInstance*, int32_t, RValue* out) { return Real(out, Error_Occurred() ? 1 : 0); }
bool SV_ErrorOccurred(CInstance*, int32_t, RValue* v)
{
    // Compares without rounding first, so exactly 0.5 sets the flag here, while FlagValue() would
    // turn 0.5 into false.
    Error_SetOccurred(BuiltinVar_ToReal(v) >= 0.5);
    return true;
}
// While errorLast holds a string it wins over the error module's text, so after a script writes
// error_last, later errors do not show through this name until the stored value is cleared.
bool GV_ErrorLast(CInstance*, int32_t, RValue* out) { return Stored(out, g_World.builtins.global.errorLast, Error_GetLastText()); }
bool SV_ErrorLast(CInstance*, int32_t, RValue* v)
{
    Store(g_World.builtins.global.errorLast, v);
    return true;
}

bool GV_ApplicationSurface(CInstance*, int32_t, RValue* out) { return Real(out, g_World.builtins.global.applicationSurface); }
bool GV_FontTexturePageSize(CInstance*, int32_t, RValue* out) { return Int64(out, g_World.builtins.global.fontTexturePageSize); }
bool SV_FontTexturePageSize(CInstance*, int32_t, RValue* v)
{
    g_World.builtins.global.fontTexturePageSize = Arg_GetInt32(1, v, 0);
    // The setting lives in two places: the field is what scripts read back, and the font code has
    // to be told separately. The narrowing cast loses nothing, as the value has just come from
    // Arg_GetInt32.
    Font_SetCachePageSize(static_cast<int32_t>(g_World.builtins.global.fontTexturePageSize));  // the glyph caches' size limit
    return true;
}
bool GV_AudioBusMain(CInstance*, int32_t, RValue* out)
{
    QZObjectBase* bus = Hooks().audioBusMain ? Hooks().audioBusMain() : nullptr;
    // A missing bus is an ordinary state here, so the read succeeds with undefined.
    // GV_WallpaperConfig treats a missing object as a failed read instead.
    if (!bus) return Undefined(out);
    out->obj = bus;
    out->flags = 0;
    out->kind = KIND_OBJECT;
    return true;
}

// ---- platform, rollback, live wallpaper ----
bool GV_OsType(CInstance*, int32_t, RValue* out) { return Real(out, 0); }
// Stands for "not applicable" in the os_device and os_browser rows.
bool GV_MinusOne(CInstance*, int32_t, RValue* out) { return Real(out, -1); }
bool GV_OsVersion(CInstance*, int32_t, RValue* out) { return Real(out, System_GetOsVersion()); }
// The window's client size; the recorded size when there is no window.
bool GV_BrowserWidth(CInstance*, int32_t, RValue* out)
{
    // The window is asked on every read, so the value follows a resize without the recorded width
    // having to be updated.
    return Real(out, Window_Exists() ? Window_GetClientSize().width : g_World.builtins.global.windowWidth);
}
bool GV_BrowserHeight(CInstance*, int32_t, RValue* out)
{
    return Real(out, Window_Exists() ? Window_GetClientSize().height : g_World.builtins.global.windowHeight);
}
bool GV_RollbackCurrentFrame(CInstance*, int32_t, RValue* out) { return Int64(out, g_Rollback.currentFrame); }
bool GV_RollbackConfirmedFrame(CInstance*, int32_t, RValue* out)
{
    // The confirmed frame belongs to the session, so without one the answer is -1, while the
    // current frame is read from g_Rollback whether or not a session exists.
    return Int64(out, g_Rollback.session ? g_Rollback.session->GetConfirmedFrame() : -1);
}
bool GV_RollbackEventId(CInstance*, int32_t, RValue* out) { return Int64(out, g_Rollback.eventId); }
bool GV_RollbackEventParam(CInstance*, int32_t, RValue* out)
{
    // The parameter can be of any kind, so the value is copied whole and not converted to a number
    // or a string.
    RValue_Copy(out, &g_Rollback.eventParam);
    return true;
}
bool GV_RollbackGameRunning(CInstance*, int32_t, RValue* out)
{
    // Gives a true boolean kind, unlike the flag rows above, which read as the numbers 1 and 0.
    RValue_FromBool(out, g_Rollback.running);
    return true;
}
bool GV_RollbackApiServer(CInstance*, int32_t, RValue* out)
{
    char text[256];
    // Longer text is cut to fit: the prefix takes 8 of the 255 usable characters, which leaves 247
    // for the host.
    std::snprintf(text, sizeof(text), "https://%s", g_World.builtins.global.rollbackApiHost);
    return String(out, text);
}
// The live configuration itself: the game changes it through this struct. No configuration yet:
// the read fails.
bool GV_WallpaperConfig(CInstance*, int32_t, RValue* out)
{
    QZObjectBase* config = Hooks().wallpaperConfig ? Hooks().wallpaperConfig() : nullptr;
    if (!config) {
        // The result is set to undefined even though the read fails, so out does not keep an old
        // value.
        Undefined(out);
        return false;
    }
    out->obj = config;
    out->flags = 0;
    out->kind = KIND_OBJECT;
    return true;
}

}  // namespace

// The index is folded like everywhere else, so view 9 gives the camera of view 0, and 0 is the
// answer when no room is running.
int32_t BuiltinRoom_ViewCamera(int32_t view) { return RoomRunning() ? g_World.builtins.room.views[Slot8(view)].camera : 0; }

void BuiltinState_Reset()
{
    BuiltinsState& b = g_World.builtins;
    BuiltinGlobalState& state = b.global;
    // The assignment at the end overwrites the whole structure without releasing anything first,
    // so these values and the room caption must be let go before it. A new field that owns a
    // string or other memory has to be added to this part.
    for (RValue* v : {&state.captionScore, &state.captionLives, &state.captionHealth, &state.errorLast})
        RValue_Destroy(v);
    MemoryManager_Free(b.room.caption);
    // Everything goes back to its initial value, including score, views, pending room request,
    // game names and program directory. Whatever start-up code fills in must therefore be set
    // after a reset, not before.
    b = BuiltinsState{};
}

void BuiltinVariables_RegisterGlobal()
{
    // A null setter leaves a row without a write function, which is how the read-only names below
    // are marked.
    auto add = [](const char* name, BuiltinVariableGetter g, BuiltinVariableSetter s) { Variable_BuiltIn_Add(name, g, s, true); };
    using B = BuiltinRoomBackground;
    using V = BuiltinRoomView;
    using S = BuiltinGlobalState;
    add("argument_relative", GV_ArgumentRelative, nullptr);
    add("argument", GV_Argument, SV_Argument);
    // Adds the sixteen numbered names at this point, between argument and argument_count in the
    // registration order.
    RegisterArguments(std::make_integer_sequence<int, kArgumentSlots>{});
    add("argument_count", GV_ArgumentCount, nullptr);
    add("debug_mode", GV_DebugMode, nullptr);
    add("pointer_invalid", GV_PointerInvalid, nullptr);
    add("pointer_null", GV_PointerNull, nullptr);
    add("undefined", GV_Undefined, nullptr);
    add("NaN", GV_NaN, nullptr);
    add("infinity", GV_Infinity, nullptr);
    add("room", GV_Room, SV_Room);
    add("room_first", GV_RoomFirst, nullptr);
    add("room_last", GV_RoomLast, nullptr);
    add("transition_kind", GV_Zero, SV_TransitionKind);
    add("transition_steps", GV_Zero, SV_TransitionSteps);
    add("score", GV_Score, SV_Score);
    add("lives", GV_Lives, SV_Lives);
    add("health", GV_Health, SV_Health);
    add("game_id", GV_GameId, nullptr);
    add("game_display_name", GV_GameDisplayName, nullptr);
    add("game_project_name", GV_GameProjectName, nullptr);
    add("game_save_id", GV_GameSaveId, nullptr);
    add("working_directory", GV_WorkingDirectory, nullptr);
    add("temp_directory", GV_TempDirectory, nullptr);
    add("program_directory", GV_ProgramDirectory, nullptr);
    add("instance_count", GV_InstanceCount, nullptr);
    add("instance_id", GV_InstanceId, nullptr);
    add("room_width", GV_RoomWidth, SV_RoomWidth);
    add("room_height", GV_RoomHeight, SV_RoomHeight);
    add("room_caption", GV_RoomCaption, SV_RoomCaption);
    add("room_speed", GV_RoomSpeed, SV_RoomSpeed);
    add("room_persistent", GV_RoomPersistent, SV_RoomPersistent);
    add("background_color", GV_BackgroundColor, SV_BackgroundColor);
    add("background_showcolor", GV_BackgroundShowColor, SV_BackgroundShowColor);
    // Both spellings use the same functions and so the same stored state: a write through one is
    // seen through the other.
    add("background_colour", GV_BackgroundColor, SV_BackgroundColor);
    add("background_showcolour", GV_BackgroundShowColor, SV_BackgroundShowColor);
    add("background_visible", GV_Background<&B::visible>, SV_Background<&B::visible>);
    add("background_foreground", GV_Background<&B::foreground>, SV_Background<&B::foreground>);
    add("background_index", GV_Background<&B::index>, SV_Background<&B::index>);
    add("background_x", GV_Background<&B::x>, SV_Background<&B::x>);
    add("background_y", GV_Background<&B::y>, SV_Background<&B::y>);
    add("background_width", GV_BackgroundSize, nullptr);
    add("background_height", GV_BackgroundSize, nullptr);
    add("background_htiled", GV_Background<&B::htiled>, SV_Background<&B::htiled>);
    add("background_vtiled", GV_Background<&B::vtiled>, SV_Background<&B::vtiled>);
    add("background_xscale", GV_Background<&B::xscale>, SV_Background<&B::xscale>);
    add("background_yscale", GV_Background<&B::yscale>, SV_Background<&B::yscale>);
    add("background_hspeed", GV_Background<&B::hspeed>, SV_Background<&B::hspeed>);
    add("background_vspeed", GV_Background<&B::vspeed>, SV_Background<&B::vspeed>);
    add("background_blend", GV_Background<&B::blend>, SV_Background<&B::blend>);
    add("background_alpha", GV_Background<&B::alpha>, SV_Background<&B::alpha>);
    add("view_enabled", GV_ViewEnabled, SV_ViewEnabled);
    add("view_current", GV_ViewCurrent, nullptr);
    add("view_visible", GV_View<&V::visible>, SV_View<&V::visible, false>);
    add("view_xview", GV_View<&V::xview>, SV_View<&V::xview, true>);
    add("view_yview", GV_View<&V::yview>, SV_View<&V::yview, true>);
    add("view_wview", GV_View<&V::wview>, SV_View<&V::wview, true>);
    add("view_hview", GV_View<&V::hview>, SV_View<&V::hview, true>);
    add("view_xport", GV_View<&V::xport>, SV_View<&V::xport, true>);
    add("view_yport", GV_View<&V::yport>, SV_View<&V::yport, true>);
    add("view_wport", GV_View<&V::wport>, SV_View<&V::wport, true>);
    add("view_hport", GV_View<&V::hport>, SV_View<&V::hport, true>);
    add("view_angle", GV_View<&V::angle>, SV_View<&V::angle, true>);
    add("view_hborder", GV_View<&V::hborder>, SV_View<&V::hborder, false>);
    add("view_vborder", GV_View<&V::vborder>, SV_View<&V::vborder, false>);
    add("view_hspeed", GV_View<&V::hspeed>, SV_View<&V::hspeed, false>);
    add("view_vspeed", GV_View<&V::vspeed>, SV_View<&V::vspeed, false>);
    add("view_object", GV_View<&V::object>, SV_View<&V::object, false>);
    add("view_surface_id", GV_View<&V::surfaceId>, SV_View<&V::surfaceId, false>);
    // The one view row whose getter and setter come from different families: the read goes through
    // BuiltinRoom_ViewCamera(), the write straight to the camera field.
    add("view_camera", GV_ViewCamera, SV_View<&V::camera, false>);
    add("mouse_x", GV_MouseX, nullptr);
    add("mouse_y", GV_MouseY, nullptr);
    add("mouse_button", GV_Input<MouseButton>, SV_Input<SetMouseButton>);
    add("mouse_lastbutton", GV_Input<MouseLastButton>, SV_Input<SetMouseLastButton>);
    add("keyboard_key", GV_Input<IO_GetKey>, SV_Input<IO_SetKey>);
    add("keyboard_lastkey", GV_Input<IO_GetLastKey>, SV_Input<IO_SetLastKey>);
    add("keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar);
    add("keyboard_string", GV_KeyboardString, SV_KeyboardString);
    add("cursor_sprite", GV_StateInt<&S::cursorSprite>, SV_StateInt<&S::cursorSprite>);
    add("show_score", GV_StateFlag<&S::showScore>, SV_StateFlag<&S::showScore>);
    add("show_lives", GV_StateFlag<&S::showLives>, SV_StateFlag<&S::showLives>);
    add("show_health", GV_StateFlag<&S::showHealth>, SV_StateFlag<&S::showHealth>);
    add("caption_score", GV_CaptionScore, SV_CaptionScore);
    add("caption_lives", GV_CaptionLives, SV_CaptionLives);
    add("caption_health", GV_CaptionHealth, SV_CaptionHealth);
    add("fps", GV_Fps, nullptr);
    add("fps_real", GV_FpsReal, nullptr);
    add("current_time", GV_CurrentTime, nullptr);
    // The number is the position in the values array of GV_CurrentDate, from 0 for the year to 6
    // for the second.
    add("current_year", GV_CurrentDate<0>, nullptr);
    add("current_month", GV_CurrentDate<1>, nullptr);
    add("current_day", GV_CurrentDate<2>, nullptr);
    add("current_weekday", GV_CurrentDate<3>, nullptr);
    add("current_hour", GV_CurrentDate<4>, nullptr);
    add("current_minute", GV_CurrentDate<5>, nullptr);
    add("current_second", GV_CurrentDate<6>, nullptr);
    // The numbers select from the type, number and object that the currentEvent hook fills in, in
    // that order.
    add("event_type", GV_Event<0>, nullptr);
    add("event_number", GV_Event<1>, nullptr);
    add("event_object", GV_Event<2>, nullptr);
    add("event_action", GV_Zero, nullptr);
    add("error_occurred", GV_ErrorOccurred, SV_ErrorOccurred);
    add("error_last", GV_ErrorLast, SV_ErrorLast);
    add("application_surface", GV_ApplicationSurface, nullptr);
    add("font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize);
    add("audio_bus_main", GV_AudioBusMain, nullptr);
}

void BuiltinVariables_RegisterPlatform()
{
    // Takes no setter at all, so all rows of this group are read-only. The wallpaper configuration
    // can still be changed through the object its getter returns.
    auto add = [](const char* name, BuiltinVariableGetter g) { Variable_BuiltIn_Add(name, g, nullptr, true); };
    add("os_type", GV_OsType);
    add("os_device", GV_MinusOne);
    add("os_version", GV_OsVersion);
    add("os_browser", GV_MinusOne);
    add("browser_width", GV_BrowserWidth);
    add("browser_height", GV_BrowserHeight);
    add("rollback_current_frame", GV_RollbackCurrentFrame);
    add("rollback_confirmed_frame", GV_RollbackConfirmedFrame);
    add("rollback_event_id", GV_RollbackEventId);
    add("rollback_event_param", GV_RollbackEventParam);
    add("rollback_game_running", GV_RollbackGameRunning);
    add("rollback_api_server", GV_RollbackApiServer);
    add("wallpaper_config", GV_WallpaperConfig);
}
