#pragma once
// Pad slots: every game pad the runner sees lives in a numbered slot (the pad index scripts use).
// Slots 0 to 3 hold the standard pads (16 buttons, 4 axes), slots 4 to 11 the pads of the raw
// joystick pool, resized to each device they serve. A slot's pad keeps the current and previous
// values of its buttons, axes and hats, its tuning (button threshold, axis dead zone), its vibration
// request, its identity (GUID text, description, mapping) and whether it is connected.
//
// Reading: a pad constant (32769 to 32788) becomes a button or axis index per slot
// (Gamepad_TranslateButton, Gamepad_TranslateAxis); an index may carry flag bits that read an
// axis as a button or a button as an axis, a half of an axis, or negate. Reads out of range give 0
// or false, never an error. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "input/io.h"
#include "platform/pads/pads.h"

struct GamepadMapping;

// Pad constants.
constexpr int32_t PAD_FACE1 = 32769;
constexpr int32_t PAD_FACE2 = 32770;
constexpr int32_t PAD_FACE3 = 32771;
constexpr int32_t PAD_FACE4 = 32772;
constexpr int32_t PAD_SHOULDER_L = 32773;
constexpr int32_t PAD_SHOULDER_R = 32774;
constexpr int32_t PAD_TRIGGER_L = 32775;
constexpr int32_t PAD_TRIGGER_R = 32776;
constexpr int32_t PAD_SELECT = 32777;
constexpr int32_t PAD_START = 32778;
constexpr int32_t PAD_STICK_L = 32779;
constexpr int32_t PAD_STICK_R = 32780;
constexpr int32_t PAD_DPAD_UP = 32781;
constexpr int32_t PAD_DPAD_DOWN = 32782;
constexpr int32_t PAD_DPAD_LEFT = 32783;
constexpr int32_t PAD_DPAD_RIGHT = 32784;
constexpr int32_t PAD_AXIS_LH = 32785;
constexpr int32_t PAD_AXIS_LV = 32786;
constexpr int32_t PAD_AXIS_RH = 32787;
constexpr int32_t PAD_AXIS_RV = 32788;

// Flag bits of a translated index. Button reads: an axis read as a button (the negative half with
// PAD_INDEX_NEGATIVE_HALF, else the positive half; bit 0x4000 is ignored). Axis reads: a button
// read as an axis (PAD_INDEX_AXIS_AS_BUTTON), or the result negated (PAD_INDEX_NEGATE).
constexpr int32_t PAD_INDEX_AXIS_AS_BUTTON = 0x1000;
constexpr int32_t PAD_INDEX_NEGATIVE_HALF = 0x2000;
constexpr int32_t PAD_INDEX_IGNORED = 0x4000;
constexpr int32_t PAD_INDEX_NEGATE = 0x8000;

// The standard pads' layout.
constexpr int32_t kStandardPadSlots = 4;
constexpr int32_t kStandardPadButtons = 16;
constexpr int32_t kStandardPadAxes = 4;

// The "gamepad discovered" / "gamepad lost" System events go out through the input layer's poster
// (IO_SetAsyncPoster, input/io.h).

class Gamepad_Class {
public:
    Gamepad_Class(int32_t buttons, int32_t axes);
    ~Gamepad_Class();
    Gamepad_Class(const Gamepad_Class&) = delete;
    Gamepad_Class& operator=(const Gamepad_Class&) = delete;

    // Current values; out-of-range and negative indices read 0 (see the flag bits above).
    float AxisValue(int32_t index) const;
    float ButtonValue(int32_t index) const;
    // Against the button threshold: down now; down now and not before; not down now and down before.
    bool ButtonDown(int32_t index) const;
    bool ButtonPressed(int32_t index) const;
    bool ButtonReleased(int32_t index) const;
    // The direction mask of hat n (1 up, 2 right, 4 down, 8 left, sums for diagonals; 0 outside).
    int32_t HatValue(int32_t n) const;
    // The counts while connected, else 0.
    int32_t ButtonCount() const;
    int32_t AxisCount() const;
    int32_t HatCount() const;

    // The current values become the previous ones, then the given arrays (of the pad's counts;
    // either may be null) become current.
    void SetValues(const float* buttons, const float* axes);
    void SetValuesWithHats(const float* buttons, const float* axes, const int32_t* hats);
    // New counts; kept entries keep their values, new ones start at 0.
    void Resize(int32_t buttons, int32_t axes);
    void ResizeWithHats(int32_t buttons, int32_t axes, int32_t hats);

    // A change posts "gamepad discovered" or "gamepad lost" with the pad's slot; a disconnected pad
    // reads zero values and its options go back to undefined.
    void SetConnected(bool connected);
    bool IsConnected() const { return connected_; }
    // At most 511 bytes are kept.
    void SetDescription(const char* text);
    const char* Description() const { return description_.c_str(); }
    // The GUID text becomes the 16 bytes in lower-case hex; the mapping the database's entry for it
    // (a line on OutputConsole when there is none).
    void BindGuid(const uint8_t guid[16]);
    const std::string& Guid() const { return guid_; }
    // A mapping of the pad's own, parsed from the text (none when it does not parse).
    void TestMapping(const char* text);
    void RemoveMapping();
    const GamepadMapping* Mapping() const { return mapping_; }
    // Strengths clamped to 0..1.
    void SetVibration(float left, float right);
    float LeftMotor() const { return leftMotor_; }
    float RightMotor() const { return rightMotor_; }

    // Named per-pad options; no back end defines any, so the list stays empty.
    struct Option {
        std::string name;
        RValue value{{0}, 0, KIND_UNDEFINED};
        bool changed = false;
    };
    Option* FindOption(const char* name);
    bool SetOption(const char* name, const RValue* value);

    float buttonThreshold = 0.5f;
    float axisDeadzone = 0.0f;

private:
    bool Testable(int32_t index) const;
    float ButtonValueOf(int32_t index, const std::vector<float>& buttons, const std::vector<float>& axes) const;
    void FreeOwnMapping();

    bool connected_ = false;
    std::vector<float> buttons_, previousButtons_;
    std::vector<float> axes_, previousAxes_;
    std::vector<int32_t> hats_, previousHats_;
    const GamepadMapping* mapping_ = nullptr;
    std::unique_ptr<GamepadMapping> ownMapping_;  // made by TestMapping
    std::string guid_;
    std::string description_;
    float leftMotor_ = 0, rightMotor_ = 0;
    std::vector<Option> options_;
};

// ---- the slot table ----------------------------------------------------------------------------
int32_t Gamepad_Count();
// The slot's pad; null for an empty slot or a slot outside 0 .. count - 1.
Gamepad_Class* Gamepad_Get(int32_t slot);
// The slot of a pad, -1 when it is in none.
int32_t Gamepad_SlotOf(const Gamepad_Class* pad);
// Prints "Attempting to set gamepadcount to %d\n"; a new count reallocates the table (new slots
// empty).
void Gamepad_SetCount(int32_t n);
// "gamepad discovered" for every connected pad, in slot order (a restarted game learns of pads
// already present).
void Gamepad_PostDiscoveredAll();
// Every pad goes, the count becomes 0, the raw joystick side is released.
void Gamepad_Shutdown();

// A pad constant as a button or axis index for the slot (codes below 32768 are indices already).
int32_t Gamepad_TranslateButton(int32_t slot, int32_t code);
int32_t Gamepad_TranslateAxis(int32_t slot, int32_t code);

// ---- the standard pads (the XInput stand-in, input/gamepad_standard.cpp) -----------------------
// Opens the pads back end (the pads library of the standard pads) unless one is open already (a
// test may have opened the scripted one).
void XInput_Load(PadsBackendKind kind);
bool XInput_IsLoaded();
// Prints "!!!!! xinput1_3.dll not found. Gamepad support disabled" once when the back end is not
// loaded. The value built-ins call it first.
void XInput_ReportMissing();
// Makes the slot table: 4 + n slots, the standard pads in 0 to 3, the pool's pads in 4 and up
// (n is 0 without raw joysticks, else 8), then the first scan of the standard pads.
void Gamepad_CreateSlots(int32_t n);
// Connects and disconnects the standard pads after a device change.
void XInput_Rescan();
// The per-step pad update: device changes, the raw joysticks, then the standard pads.
void Gamepad_Poll();

// ---- raw joysticks (the DirectInput stand-in, input/gamepad_joystick.cpp) ----------------------
constexpr int32_t kJoystickPoolPads = 8;
// The pool of eight pads (128 buttons, 40 axes) and its free stack, at window creation.
void DInput_CreatePadPool();
// After window creation: lists the raw joysticks, creates the slots (Gamepad_CreateSlots) and gives
// the joysticks their pads. rawJoysticks false (-nodirectinput): only the 4 standard slots, -1.
// Otherwise the number of joysticks.
int32_t DInput_Init(bool rawJoysticks);
// Gives the first n joysticks pool pads, and slots 4 to 3 + n pool pads 0 to n - 1.
void DInput_AssignPads(int32_t n);
// After a device change: known joysticks keep their pads, new ones take free pads, vanished ones
// disconnect theirs and give them back.
void DInput_Reenumerate();
// Once per step: reads every joystick into its pad (through its mapping when it has one).
void DInput_Poll();
void DInput_Shutdown();
// The direction mask of a hat angle (hundredths of a degree; low 16 bits all set: centred).
int32_t DInput_HatMask(uint32_t angle);
