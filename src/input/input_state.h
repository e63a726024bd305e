#pragma once
// The input subsystem's mutable state in one record, g_Input: the two copies of the keyboard and
// mouse state, the pad slots with their back-end bookkeeping, the mapping database, the gestures,
// the loaded game's input features, the frame file, the input recorder and the virtual keys. IO_ResetState() brings
// it back to its start values.
//
// Internal to the input library: only its .cpp files include this header. Main thread only.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "input/gamepad.h"
#include "input/gamepad_mapping.h"
#include "input/gesture_state.h"
#include "input/io.h"
#include "input/virtual_keys.h"
#include "platform/pads/pads.h"

// The step copy: what scripts, events and the recorders read. Fixed size, zero at start.
struct IO_InputState {
    uint8_t keyHeld[kIOKeys];
    uint8_t keyPressed[kIOKeys];
    uint8_t keyReleased[kIOKeys];
    int32_t keyboardKey;
    int32_t keyboardLastKey;
    int32_t keyboardLastChar;
    uint32_t keyboardString[kIOKeyboardStringMax + 1];  // terminated by 0
    int32_t keyRemap[kIOKeys];
    uint8_t anyKeyPressed, anyKeyReleased, anyKeyHeld;
    int32_t mouseButton[kIOMouseDevices];
    int32_t mouseLastButton[kIOMouseDevices];
    // Entry device * 5 + (button - 1).
    uint8_t buttonHeld[kIOMouseDevices * kIOMouseButtons];
    uint8_t buttonPressed[kIOMouseDevices * kIOMouseButtons];
    uint8_t buttonReleased[kIOMouseDevices * kIOMouseButtons];
    uint8_t wheelUp[kIOMouseDevices];
    uint8_t wheelDown[kIOMouseDevices];
    int32_t rawX[kIORawDevices], rawY[kIORawDevices];
    int32_t windowMouseX, windowMouseY;
    int32_t cursorX, cursorY;  // the mouse on the desktop, taken for the frame file only
};

// The message copy: what the window reported since the last fold. Mouse buttons of device 0 only.
struct IO_MessageState {
    uint8_t keyHeld[kIOKeys];
    uint8_t keyPressed[kIOKeys];  // pending until the next fold
    uint8_t keyReleased[kIOKeys];
    int32_t keyboardKey;
    int32_t keyboardLastKey;
    int32_t previousKey;  // keyboardKey before the latest key-down
    int32_t keyboardLastChar;
    uint32_t keyboardString[kIOKeyboardStringMax + 1];
    int32_t mouseButton, mouseLastButton;
    uint8_t buttonHeld[kIOMouseButtons];
    uint8_t buttonPressed[kIOMouseButtons];
    uint8_t buttonReleased[kIOMouseButtons];
    uint8_t wheelUp, wheelDown;
    int32_t mouseX, mouseY;
    // Touch-down words of devices 0-9 (bit 0 button 1, bit 1 button 2) and their previous values.
    uint32_t touchDown[kIOMouseDevices];
    uint32_t touchDownPrevious[kIOMouseDevices];
};

// One raw joystick the pads back end lists (slots 4 and up).
struct JoystickRecord {
    PadJoystickInfo info;
    Gamepad_Class* pad = nullptr;  // a pool pad, or none when the pool was empty
};

struct GamepadsState {
    std::vector<std::unique_ptr<Gamepad_Class>> owned;  // every pad made, until Gamepad_Shutdown
    std::vector<Gamepad_Class*> slots;                  // the slot table: 0-3 standard pads, 4 and up the pool's
    bool backendLoaded = false;                         // the XInput stand-in is loaded
    bool missingReported = false;
    bool joysticksOn = false;  // the raw joystick side was started (not -nodirectinput)
    // The pool of pads for raw joysticks: fixed order (slots 4 to 11), and the free stack (top last).
    std::vector<Gamepad_Class*> pool;
    std::vector<Gamepad_Class*> freePads;
    std::vector<JoystickRecord> joysticks;  // newest first
    // The mapping database, oldest first (lookups walk it newest first).
    std::vector<std::unique_ptr<GamepadMapping>> mappings;
    // Where "gamecontrollerdb.txt" and script-named mapping files are looked for.
    std::string saveFolder, bundleFolder;
};

// The frame file of -record and -playback (input/frame_file.cpp). Playing wins over recording.
struct FrameFileState {
    bool record = false;
    bool playback = false;
    std::string name;
    std::FILE* file = nullptr;  // unbuffered; open for the whole run
};

// The input recorder behind the zmc_*_input_playback built-ins (input/input_recorder.cpp). Its
// buffers are indices into the buffer table.
struct InputRecorderState {
    std::string name;           // written into the header; empty unless a loaded recording set it
    int32_t reserved = 0;       // written into the header
    int32_t recordBuffer = -1;  // the recording in progress
    int32_t playBuffer = -1;    // the loaded, decompressed recording
    int32_t frames = 0;         // recorded since the start, or the count a loaded header gave
    int32_t frameCountPosition = 0;
    int32_t size = 0;  // bytes of the loaded recording
    int32_t flags = 0;
    bool playing = false;
    bool recording = false;  // never both
};

// The virtual keys (input/virtual_keys.cpp): the table, and which keys a touch lay on last step.
struct VirtualKeysState {
    VirtualKeysState();  // every record zeroed but its index
    VirtualKey keys[kVirtualKeySlots];
    bool touchedBefore[kVirtualKeySlots] = {};
};

// The old joystick events (input/legacy_joystick.cpp).
constexpr int kLegacyJoysticks = 2;
struct LegacyJoystickState {
    uint32_t presence = 0x10000;             // bit 16: probe at the next poll; bits 0, 1: present
    int8_t gate = -1;                        // -1 undecided; then 1 when some object has the events
    int32_t ids[kLegacyJoysticks] = {-1, -1};  // the pads layer's ids of joysticks 1 and 2
};

struct InputState {
    InputState();  // the remap table starts as identity

    IO_InputState step{};
    IO_MessageState message{};
    int32_t keyboardStringLength = 0;  // code points of each copy's typed string
    int32_t messageStringLength = 0;
    bool sync = true;  // the first fold copies the step copy into the message copy
    bool doubleClickEnabled = true;
    std::string keyboardStringText;  // IO_GetKeyboardString's buffer
    IO_RoomPoint mouseRoom, mouseRoomPrevious;
    uint64_t featureMask = ~uint64_t{0};
    GestureState gesture;  // settings, touch histories, recognisers and queued events
    GamepadsState pads;
    FrameFileState frameFile;
    InputRecorderState recorder;
    VirtualKeysState virtualKeys;
    LegacyJoystickState legacyJoystick;
    IO_AsyncPoster asyncPoster = nullptr;
};

extern InputState g_Input;

// Hands a System event's map to the poster, or destroys it when there is none.
void IO_PostSystemEvent(int32_t map);

// The frame file (input/frame_file.cpp): opened by IO_Init, closed by IO_Shutdown.
void FrameFile_Open(const IO_FrameFileRequest& request);
void FrameFile_Close();
bool FrameFile_Playing();
// Reads the next record over the step copy; nothing at the file's end.
void FrameFile_ReadStep();
// Writes the step copy as one record and flushes the file, when it is being recorded.
void FrameFile_WriteStep();
