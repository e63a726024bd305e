#pragma once
// Game pads: the devices the input layer reads its pad slots from, in two shapes.
//
// Standard pads: up to four pads in fixed user slots 0 to 3, each read as one record in the
// standard layout (a 16-bit button word, two trigger bytes, four signed 16-bit thumb values with Y
// pointing up), with a kind (gamepad, wheel, flight stick ...) and two vibration motors. These are
// the pads the platform knows how to map itself. A pad keeps its user slot while it stays plugged
// in; a new pad takes the lowest free slot.
//
// Raw joysticks: every other game controller, listed with an id that stays the same while it is
// plugged in, its GUID in the mapping form (the key of the mapping database), its names and its
// counts of axes, buttons and hats, and read as one state record (axes in -1000..1000, hats as
// angles, buttons as bytes). Pads beyond the four standard slots are not listed here either.
//
// Three back ends stand behind these routines: SDL2's game controller and joystick interfaces, a
// null back end with no pads, and a scripted back end whose pads a test plugs in and moves
// (platform/pads/scripted_pads.h). Everything here belongs to the main thread.
#include <cstdint>
#include <string>
#include <vector>

enum class PadsBackendKind : int32_t { kNull = 0, kSdl = 1, kScripted = 2 };

// Starts the back end: kSdl falls back to the null back end (with a line on ReleaseConsole) when
// SDL's game controller interface cannot start. A back end already open is closed first. Returns
// the kind that is open.
PadsBackendKind Pads_Open(PadsBackendKind wanted);
// Closes the back end (devices released); safe to call twice.
void Pads_Close();
bool Pads_IsOpen();
PadsBackendKind Pads_GetBackend();

// Once per step, before reading: takes in the devices' new values and finds devices that were
// plugged in or pulled out. True when the set of devices changed since the last call (the reads
// below then see the new set).
bool Pads_Update();

// ---- standard pads -----------------------------------------------------------------------------
constexpr int kPadUsers = 4;

// Button bits of PadState::buttons.
constexpr uint16_t PAD_BUTTON_DPAD_UP = 0x0001;
constexpr uint16_t PAD_BUTTON_DPAD_DOWN = 0x0002;
constexpr uint16_t PAD_BUTTON_DPAD_LEFT = 0x0004;
constexpr uint16_t PAD_BUTTON_DPAD_RIGHT = 0x0008;
constexpr uint16_t PAD_BUTTON_START = 0x0010;
constexpr uint16_t PAD_BUTTON_BACK = 0x0020;
constexpr uint16_t PAD_BUTTON_LEFT_THUMB = 0x0040;
constexpr uint16_t PAD_BUTTON_RIGHT_THUMB = 0x0080;
constexpr uint16_t PAD_BUTTON_LEFT_SHOULDER = 0x0100;
constexpr uint16_t PAD_BUTTON_RIGHT_SHOULDER = 0x0200;
constexpr uint16_t PAD_BUTTON_A = 0x1000;
constexpr uint16_t PAD_BUTTON_B = 0x2000;
constexpr uint16_t PAD_BUTTON_X = 0x4000;
constexpr uint16_t PAD_BUTTON_Y = 0x8000;

struct PadState {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0, rightTrigger = 0;  // 0..255
    int16_t thumbLX = 0, thumbLY = 0;           // Y positive up
    int16_t thumbRX = 0, thumbRY = 0;
};

// Pad kinds.
enum PadKind : int32_t {
    PAD_KIND_UNKNOWN = 0,
    PAD_KIND_GAMEPAD = 1,
    PAD_KIND_WHEEL = 2,
    PAD_KIND_ARCADE_STICK = 3,
    PAD_KIND_FLIGHT_STICK = 4,
    PAD_KIND_DANCE_PAD = 5,
    PAD_KIND_GUITAR = 6,
    PAD_KIND_DRUM_KIT = 8,
    PAD_KIND_ARCADE_PAD = 19,
};

// The pad in user slot 0..3: false (and a zeroed state) when there is none.
bool Pads_GetState(int user, PadState* state);
// The pad's kind; false when there is no pad.
bool Pads_GetKind(int user, int32_t* kind);
// Motor speeds 0..65535 (left: the low-frequency motor). May be called every step: the back end
// sends only what the pad needs to keep running at those speeds.
void Pads_SetVibration(int user, uint16_t left, uint16_t right);

// ---- raw joysticks -----------------------------------------------------------------------------
constexpr int kPadJoystickAxes = 8;
constexpr int kPadJoystickHats = 4;
constexpr int kPadJoystickButtons = 128;
constexpr uint32_t PAD_HAT_CENTRED = 0xFFFFFFFFu;

struct PadJoystickInfo {
    int32_t id = -1;
    uint8_t guid[16] = {};     // the mapping form: bus, vendor, product and version words, no checksum
    std::string name;          // product name
    std::string instanceName;  // where the device sits (its device path), else the product name
    int32_t axisCount = 0;     // at most kPadJoystickAxes are read
    int32_t buttonCount = 0;   // at most kPadJoystickButtons
    int32_t hatCount = 0;      // at most kPadJoystickHats
};

struct PadJoystickState {
    int32_t axes[kPadJoystickAxes] = {};        // -1000..1000
    uint32_t hats[kPadJoystickHats] = {};       // hundredths of a degree clockwise from up, or PAD_HAT_CENTRED
    uint8_t buttons[kPadJoystickButtons] = {};  // non-zero while down
    // The first two axes in the old joystick interface's range, 0 to 65535 (centred at 32767): what
    // the legacy joystick events read.
    uint16_t position[2] = {32767, 32767};
};

// The raw joysticks plugged in, oldest first.
void Pads_ListJoysticks(std::vector<PadJoystickInfo>* out);
// False when the joystick is gone (or the id names none).
bool Pads_ReadJoystick(int32_t id, PadJoystickState* state);

// The hat angle of a direction mask (1 up, 2 right, 4 down, 8 left; 0 centred).
uint32_t Pads_HatAngle(uint8_t mask);
