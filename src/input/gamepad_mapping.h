#pragma once
// Gamepad mappings: which raw axes, buttons and hat directions of a joystick play the standard
// roles (face buttons, shoulders, triggers, sticks, d-pad, start, back, guide). A mapping is one
// line of SDL's game controller mapping text:
//
//   GUID,name,key:value,key:value,...
//
// keyed by the 32-hex-digit GUID of the device and a platform. Values are "a<n>" (axis n, "~" after
// the number marks it inverted), "b<n>" (button n) or "h<n>.<mask>" (hat n, directions in mask), each
// with an optional leading "+" or "-" for the positive or negative half. The database holds the
// lines of the built-in text, of "gamecontrollerdb.txt" and of the files scripts add; the newest
// line for a GUID hides older ones.
//
// Reading, writing and the database never fail on bad text: a line or value that does not parse
// is reported on OutputConsole and skipped.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Platform codes of the "platform" field.
constexpr int32_t GAMEPAD_PLATFORM_WINDOWS = 0;
constexpr int32_t GAMEPAD_PLATFORM_MAC = 1;
constexpr int32_t GAMEPAD_PLATFORM_ANDROID = 4;
constexpr int32_t GAMEPAD_PLATFORM_LINUX = 6;
// The code of the platform this runner runs on: lines of other platforms are never found, and a
// line without a platform field gets this one.
constexpr int32_t GAMEPAD_PLATFORM_CURRENT = GAMEPAD_PLATFORM_LINUX;

// Mapping keys (entry numbers). 0-15 and 28 are buttons, LEFTX, LEFTY, RIGHTX and RIGHTY full
// axes, the "+" keys positive halves and the "-" keys negative halves.
enum GamepadMappingKey : int32_t {
    MAPKEY_A = 0,
    MAPKEY_B,
    MAPKEY_X,
    MAPKEY_Y,
    MAPKEY_LEFTSHOULDER,
    MAPKEY_RIGHTSHOULDER,
    MAPKEY_LEFTTRIGGER,
    MAPKEY_RIGHTTRIGGER,
    MAPKEY_GUIDE,
    MAPKEY_START,
    MAPKEY_LEFTSTICK,
    MAPKEY_RIGHTSTICK,
    MAPKEY_DPUP,
    MAPKEY_DPDOWN,
    MAPKEY_DPLEFT,
    MAPKEY_DPRIGHT,
    MAPKEY_LEFTX,  // 16
    MAPKEY_LEFTX_POSITIVE,
    MAPKEY_LEFTX_NEGATIVE,
    MAPKEY_LEFTY,  // 19
    MAPKEY_LEFTY_POSITIVE,
    MAPKEY_LEFTY_NEGATIVE,
    MAPKEY_RIGHTX,  // 22
    MAPKEY_RIGHTX_POSITIVE,
    MAPKEY_RIGHTX_NEGATIVE,
    MAPKEY_RIGHTY,  // 25
    MAPKEY_RIGHTY_POSITIVE,
    MAPKEY_RIGHTY_NEGATIVE,
    MAPKEY_BACK,  // 28
    kGamepadMappingKeys
};
// The key's text ("a", "+leftx", ...).
const char* GamepadMapping_KeyName(int32_t key);

// Source types and flags of an entry.
constexpr int32_t MAPSRC_NONE = 0;
constexpr int32_t MAPSRC_AXIS = 1;
constexpr int32_t MAPSRC_BUTTON = 2;
constexpr int32_t MAPSRC_HAT = 3;
constexpr int32_t MAPFLAG_POSITIVE = 1;
constexpr int32_t MAPFLAG_NEGATIVE = 2;
constexpr int32_t MAPFLAG_INVERTED = 4;  // read and kept; no reading uses it

struct GamepadMappingEntry {
    int32_t type = MAPSRC_NONE;
    int32_t index = -1;
    int32_t hatMask = -1;
    int32_t flags = 0;
};

struct GamepadMapping {
    std::string guid;
    std::string name;
    int32_t platform = GAMEPAD_PLATFORM_CURRENT;
    bool ownedByDatabase = false;
    GamepadMappingEntry entries[kGamepadMappingKeys];
};

// One mapping line (no line break in it). Null when it has fewer than two commas. Keys outside the
// table are ignored; a bad value prints "Unable to parse gamepad mapping value - %s" and leaves its
// entry as it was.
std::unique_ptr<GamepadMapping> GamepadMapping_Parse(std::string_view line);
// GUID, name, "platform:" and the platform's name, then "key:value," for every entry in key order
// that has a source (half and inversion marks are not written).
std::string GamepadMapping_ToText(const GamepadMapping& mapping);

// A key's value from raw values: the first of its sources that applies decides. Sources: the key
// itself, and for the four full axes first their "+" and "-" halves. A full axis gives -1..1, a
// button key or positive half 0..1, a negative half -1..0; nothing that applies gives 0.
float getMappedPadValueForMappingInput(const GamepadMapping& mapping, int32_t key, const float* axes, int32_t axisCount,
                                       const float* buttons, int32_t buttonCount, const int32_t* hats, int32_t hatCount);
// Clears length flags, then sets flag i for every axis (button) entry whose index i is below length.
void GamepadMapping_MarkAxes(const GamepadMapping& mapping, bool* flags, int32_t length);
void GamepadMapping_MarkButtons(const GamepadMapping& mapping, bool* flags, int32_t length);

// ---- the database ------------------------------------------------------------------------------
// Adds every line of the text (lines end at CR or LF; "#" starts a comment line). Returns the
// number of mappings added; lines that do not parse print "Unable to parse mapping string - %s\n".
int32_t GamepadMappingDb_AddText(std::string_view text);
// The file's text, from the save area when it is there, else from the game's folder; a missing
// file adds nothing, and so does a name that leaves the folders (absolute, or with a ".." step).
int32_t GamepadMappingDb_AddFile(const char* name);
// The folders GamepadMappingDb_AddFile looks in (either may be empty: not looked in).
void GamepadMappingDb_SetFolders(const std::string& saveFolder, const std::string& bundleFolder);
// The newest mapping of this platform for the GUID (compared without regard to case), or null.
const GamepadMapping* GamepadMappingDb_Find(const uint8_t guid[16]);
// Every mapping as a line with "\n", newest first.
std::string GamepadMappingDb_AllText();
int32_t GamepadMappingDb_Count();
// Empties the database (the pads must have let go of its mappings).
void GamepadMappingDb_Clear();

// The built-in mapping text loaded at start-up.
extern const char* const kGamepadBuiltinMappings;

// The GUID bytes as 32 lower-case hex digits.
std::string Gamepad_GuidText(const uint8_t guid[16]);
