// Keyboard and mouse state: the window procedure's calls on the message copy, the per-step fold
// into the step copy, the queries, setters and clears, and the input subsystem's lifecycle.
#include "input/io.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/utf8.h"
#include "data/ds_native.h"
#include "input/gamepad.h"
#include "input/input_recorder.h"
#include "input/input_state.h"
#include "input/virtual_keys.h"
#include "platform/window/window.h"

// Keeps two copies of the keyboard and mouse in g_Input. Window events go through the IO_On
// handlers, which mostly write the message copy; once a step IO_Update folds that copy into the
// step copy, which the queries read. Held states are copied over, while pressed and released edges
// are merged and then wiped from the message copy, so an edge lasts one step. A setter or clear
// that must outlive the next fold therefore writes both copies. The remap table starts as identity
// because a zeroed one would turn every key into code 0.
InputState::InputState()
{
    for (int32_t i = 0; i < kIOKeys; ++i) step.keyRemap[i] = i;
}

// The one instance for the whole run. IO_ResetState rebuilds it in place, so its address does not
// change.
InputState g_Input;

namespace {

constexpr int32_t kShiftKey = 16;
// These codes never come from the remap table; FoldShiftSides works them out from the live
// keyboard.
constexpr int32_t kShiftSides[2] = {160, 161};
constexpr int32_t kBackspace = 8;
// Characters below this are remembered as the last character but not added to the typed string.
constexpr int32_t kFirstPrintable = 32;

IO_InputState& Step() { return g_Input.step; }
IO_MessageState& Msg() { return g_Input.message; }

bool ValidKey(int32_t code) { return code >= 0 && code < kIOKeys; }
bool ValidDevice(int32_t device) { return device >= 0 && device < kIOMouseDevices; }
bool ValidButton(int32_t button) { return button >= 1 && button <= kIOMouseButtons; }
// Button 2 of device 3 lies at 3 * 5 + 1 = 16. Both arguments must have been checked before, since
// nothing is checked here.
int32_t ButtonSlot(int32_t button, int32_t device) { return device * kIOMouseButtons + (button - 1); }

// The result may be out of range, either because the code was or because a script mapped it to
// such a target, so callers check it again before indexing.
int32_t Remap(int32_t code) { return ValidKey(code) ? Step().keyRemap[code] : code; }

// Taking the array by reference gives its true size; a plain pointer does not compile here instead
// of clearing too little.
template <size_t N>
void Zero(uint8_t (&table)[N])
{
    std::memset(table, 0, N);
}

// Pending edges join the step's: an edge folded earlier in the step is kept.
void OrInto(uint8_t* to, const uint8_t* from, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) to[i] |= from[i];
}

// The three forms of a key check over one table: 0 none, 1 any, 2-255 that key.
bool KeyCheck(const uint8_t (&table)[kIOKeys], int32_t code)
{
    // Codes 0 and 1 are questions about the whole table and are never looked up as keys, though
    // their own entries still count in the scan.
    if (code == 0 || code == 1) {
        const bool any = std::any_of(std::begin(table), std::end(table), [](uint8_t b) { return b != 0; });
        return code == 1 ? any : !any;
    }
    return code >= 2 && code < kIOKeys && table[code] != 0;
}

// The same over buttons 1-5 of a device: -1 any, 0 none, 1-5 that button.
bool MouseCheck(const uint8_t* table, int32_t button, int32_t device)
{
    if (!ValidDevice(device)) return false;
    // The five entries of this device only: device 3 starts at entry 15.
    const uint8_t* buttons = table + device * kIOMouseButtons;
    if (button == -1 || button == 0) {
        const bool any = std::any_of(buttons, buttons + kIOMouseButtons, [](uint8_t b) { return b != 0; });
        return button == -1 ? any : !any;
    }
    return ValidButton(button) && buttons[button - 1] != 0;
}

void ClearKeyboardOf(IO_InputState& s)
{
    Zero(s.keyHeld), Zero(s.keyPressed), Zero(s.keyReleased);
    // The typed string and the key map are not part of this clear; IO_Clear empties the string
    // itself.
    s.keyboardKey = s.keyboardLastKey = s.keyboardLastChar = 0;
    s.anyKeyPressed = s.anyKeyReleased = s.anyKeyHeld = 0;
}

void ClearKeyboardOf(IO_MessageState& m)
{
    Zero(m.keyHeld), Zero(m.keyPressed), Zero(m.keyReleased);
    // previousKey goes too, so no key from before the clear is remembered as the one to fall back
    // to.
    m.keyboardKey = m.keyboardLastKey = m.previousKey = m.keyboardLastChar = 0;
}

void ClearStepDevice(int32_t device)
{
    IO_InputState& s = Step();
    // The device must be valid. Its raw position is kept, since only buttons and wheel are
    // cleared.
    s.mouseButton[device] = s.mouseLastButton[device] = 0;
    for (int32_t b = 1; b <= kIOMouseButtons; ++b) {
        const int32_t i = ButtonSlot(b, device);
        s.buttonHeld[i] = s.buttonPressed[i] = s.buttonReleased[i] = 0;
    }
    s.wheelUp[device] = s.wheelDown[device] = 0;
}

void ClearMessageMouse()
{
    IO_MessageState& m = Msg();
    // The mouse position stays, so the next fold goes on reporting where the mouse last was.
    m.mouseButton = m.mouseLastButton = 0;
    Zero(m.buttonHeld), Zero(m.buttonPressed), Zero(m.buttonReleased);
    m.wheelUp = m.wheelDown = 0;
}

void SetString(uint32_t* string, int32_t* length, const uint32_t* from, int32_t n)
{
    // n may be at most kIOKeyboardStringMax: the arrays have one entry more, which takes the
    // closing 0.
    std::copy(from, from + n, string);
    string[n] = 0;
    *length = n;
}

// Left and right Shift, which the window reports only as the generic Shift: a side is down when
// the keyboard says so while the message copy holds Shift.
void FoldShiftSides()
{
    IO_MessageState& m = Msg();
    for (int32_t code : kShiftSides) {
        // Both conditions are needed. The live keyboard can be ahead of the queued events, and
        // without the second test a side could go down before Shift itself does.
        if (Window_IsKeyDown(code) && m.keyHeld[kShiftKey]) {
            m.keyHeld[code] = 1;
            m.keyReleased[code] = 0;
            // The step copy still holds the previous step here, so comparing with it makes the
            // edge: in the first step with the side down this sets pressed, in the next one the
            // side is already held and no new press appears.
            if (!Step().keyHeld[code]) m.keyPressed[code] = 1;
        } else {
            m.keyHeld[code] = 0;
            m.keyPressed[code] = 0;
            // Reports a release only if the last step held the side; otherwise every step with
            // Shift up would report one.
            if (Step().keyHeld[code]) m.keyReleased[code] = 1;
        }
    }
}

// The first fold starts the message copy from the step copy, so that both start equal.
void SyncMessageFromStep()
{
    // Whatever handlers wrote to these fields before the first step is overwritten. The mouse
    // position is not among them and survives.
    IO_InputState& s = Step();
    IO_MessageState& m = Msg();
    m.keyboardLastChar = s.keyboardLastChar;
    SetString(m.keyboardString, &g_Input.messageStringLength, s.keyboardString, g_Input.keyboardStringLength);
    m.keyboardLastKey = s.keyboardLastKey;
    m.keyboardKey = s.keyboardKey;
    std::memcpy(m.keyHeld, s.keyHeld, kIOKeys);
    std::memcpy(m.keyPressed, s.keyPressed, kIOKeys);
    std::memcpy(m.keyReleased, s.keyReleased, kIOKeys);
    m.mouseLastButton = s.mouseLastButton[0];
    m.mouseButton = s.mouseButton[0];
    // Device 0 occupies the first five entries of the step table, so a plain copy of five is
    // enough.
    std::memcpy(m.buttonHeld, s.buttonHeld, kIOMouseButtons);
    std::memcpy(m.buttonPressed, s.buttonPressed, kIOMouseButtons);
    std::memcpy(m.buttonReleased, s.buttonReleased, kIOMouseButtons);
    m.wheelUp = s.wheelUp[0];
    m.wheelDown = s.wheelDown[0];
    // Set once; IO_ResetState makes it true again by rebuilding g_Input.
    g_Input.sync = false;
}

// The message copy into the step copy.
void PollWindowInput()
{
    IO_InputState& s = Step();
    IO_MessageState& m = Msg();
    s.rawX[0] = s.windowMouseX = m.mouseX;
    s.rawY[0] = s.windowMouseY = m.mouseY;
    // Only the position is refreshed. The pressed state of touch record 0 stays as the mouse-down
    // or mouse-up handler left it.
    g_TouchPointers[0].x = m.mouseX;
    g_TouchPointers[0].y = m.mouseY;
    // Must run while the step copy still has the last step's held keys and before the key tables
    // are copied below.
    FoldShiftSides();

    s.keyboardLastChar = m.keyboardLastChar;
    // The whole string is replaced, so text put into the step copy alone would be lost here.
    SetString(s.keyboardString, &g_Input.keyboardStringLength, m.keyboardString, g_Input.messageStringLength);
    s.keyboardLastKey = m.keyboardLastKey;
    s.keyboardKey = m.keyboardKey;
    // Held states are overwritten, not merged, since a merge could never let a key go up.
    std::memcpy(s.keyHeld, m.keyHeld, kIOKeys);
    OrInto(s.keyPressed, m.keyPressed, kIOKeys);
    OrInto(s.keyReleased, m.keyReleased, kIOKeys);

    s.mouseLastButton[0] = m.mouseLastButton;
    s.mouseButton[0] = m.mouseButton;
    std::memcpy(s.buttonHeld, m.buttonHeld, kIOMouseButtons);
    OrInto(s.buttonPressed, m.buttonPressed, kIOMouseButtons);
    OrInto(s.buttonReleased, m.buttonReleased, kIOMouseButtons);
    s.wheelUp[0] = m.wheelUp;
    s.wheelDown[0] = m.wheelDown;

    // Touch points 1-9: bit 0 of the touch-down word is button 1, bit 1 button 2.
    for (int32_t d = 1; d < kIOMouseDevices; ++d) {
        // A changed bit is an edge. With previous 0 and word 1, changed is 1 and button 1 is
        // pressed; in the next step 1 and 1 give 0, so it is only held; then word 0 against 1
        // gives 1 again, a release.
        const uint32_t word = m.touchDown[d], changed = word ^ m.touchDownPrevious[d];
        for (int32_t bit = 0; bit < 2; ++bit) {
            const int32_t i = ButtonSlot(bit + 1, d);
            const bool down = (word >> bit) & 1, edge = (changed >> bit) & 1;
            s.buttonHeld[i] = down;
            if (edge && down) s.buttonPressed[i] = 1;
            if (edge && !down) s.buttonReleased[i] = 1;
        }
        // Becomes the base for the next fold; without it the same press would be reported in each
        // step.
        m.touchDownPrevious[d] = word;
    }

    // The edges are used up here, so the next step does not see them again. Held states stay, as
    // they change only when an event or a clear changes them.
    Zero(m.keyPressed), Zero(m.keyReleased);
    Zero(m.buttonPressed), Zero(m.buttonReleased);
    m.wheelUp = m.wheelDown = 0;
}

}  // namespace

// ---- lifecycle ---------------------------------------------------------------------------------
void IO_Init(const IO_FrameFileRequest& frameFile)
{
    // IO_Clear does not reach these records, so they are reset separately.
    std::fill(std::begin(g_TouchPointersPrevious), std::end(g_TouchPointersPrevious), WindowTouchPointer{});
    IO_Clear();
    // Clearing input leaves the key map alone, which is why it gets its own reset.
    IO_ResetKeyMap();
    FrameFile_Open(frameFile);
}

// Meant to run once per step: it starts by dropping the last step's edges, so a second call would
// lose presses that scripts have not read yet.
void IO_Update()
{
    IO_InputState& s = Step();
    Zero(s.keyPressed), Zero(s.keyReleased);
    Zero(s.buttonPressed), Zero(s.buttonReleased);
    Zero(s.wheelUp), Zero(s.wheelDown);
    if (FrameFile_Playing()) {
        // The played file is this step's whole input: the window, the pads and the virtual keys
        // are not read.
        FrameFile_ReadStep();
    } else {
        // The first step's sync comes before the window's queue is drained: what was handled
        // before it is dropped, what still waits in the queue is this step's.
        if (g_Input.sync) SyncMessageFromStep();
        IO_DrainWindowEvents();
        // Must follow the drain, or the events just taken from the queue would show one step late.
        PollWindowInput();
        Gamepad_Poll();
        // Comes after the fold, which has moved touch record 0 to this step's mouse position.
        VirtualKey_Update();
        // Runs last so that a recorded block has the step's final tables, and a played block lies
        // over the live input instead of being overwritten by it. The window is still drained
        // during playback, so the message copy keeps up.
        if (g_Input.recorder.recording) IO_RecordFrame();
        else if (g_Input.recorder.playing) IO_PlaybackFrame();
    }
    // Reached from both branches and after the recorder, so the file gets the tables as scripts
    // will see them.
    FrameFile_WriteStep();
}

void IO_Shutdown()
{
    Gamepad_Shutdown();
    // The next game run loads the database again.
    GamepadMappingDb_Clear();
    FrameFile_Close();
}

void IO_ResetState()
{
    // Must come before the rebuild: the frame file is a raw FILE pointer that no destructor
    // closes.
    IO_Shutdown();
    const IO_AsyncPoster poster = g_Input.asyncPoster;  // a connection, not state
    // From here until construct_at there is no live object, so nothing may use g_Input in between.
    // Destroying it frees its strings and vectors, which a plain overwrite would leak.
    std::destroy_at(&g_Input);
    std::construct_at(&g_Input);
    g_Input.asyncPoster = poster;
}

void IO_SetAsyncPoster(IO_AsyncPoster poster) { g_Input.asyncPoster = poster; }

void IO_PostSystemEvent(int32_t map)
{
    // The map belongs to this function from the call on: it goes to the poster or is destroyed, so
    // the caller must not use it afterwards.
    if (g_Input.asyncPoster) g_Input.asyncPoster(map, IO_ASYNC_SYSTEM_EVENT);
    else DsMap_Destroy(map);
}

// ---- window input ------------------------------------------------------------------------------
void IO_DrainWindowEvents()
{
    // Events are handled in the order the queue gives them, which matters for a press and release
    // of the same key.
    WindowEvent e;
    while (Window_PopEvent(&e)) IO_HandleWindowEvent(e);
}

void IO_HandleWindowEvent(const WindowEvent& e)
{
    switch (e.kind) {
        case WindowEventKind::kKeyDown: IO_OnKeyDown(e.code, e.repeat); break;
        case WindowEventKind::kKeyUp: IO_OnKeyUp(e.code); break;
        case WindowEventKind::kChar: IO_OnChar(e.code); break;
        case WindowEventKind::kMouseMove: IO_OnMouseMove(e.x, e.y); break;
        case WindowEventKind::kMouseDown: IO_OnMouseDown(e.code, e.x, e.y); break;
        case WindowEventKind::kMouseUp: IO_OnMouseUp(e.code, e.x, e.y); break;
        // Only the sign of the amount counts, and 0 sets neither flag.
        case WindowEventKind::kMouseWheel:
            if (e.code > 0) IO_OnWheelUp();
            else if (e.code < 0) IO_OnWheelDown();
            break;
        // Both copies are wiped without setting released flags, so the switch itself gives no
        // release edge. The typed string stays.
        case WindowEventKind::kFocus:
            // The application was switched to or away from: nothing stays held.
            IO_ClearKeyboard();
            IO_ClearMouseDevice(0);
            break;
        case WindowEventKind::kTouchDown: IO_OnTouch(e.code, true, e.x, e.y); break;
        case WindowEventKind::kTouchMove: IO_OnTouchMove(e.code, e.x, e.y); break;
        case WindowEventKind::kTouchUp: IO_OnTouch(e.code, false, e.x, e.y); break;
    }
}

void IO_PumpMessages()
{
    // The window has to collect its messages first, or the drain would find only older events. Key
    // and button presses go to the message copy, so scripts see them after the next fold.
    Window_ProcessMessages();
    IO_DrainWindowEvents();
}

void IO_OnKeyDown(int32_t code, bool repeat)
{
    // The mapped code is the one stored and checked, so a key mapped to an invalid target is
    // ignored from here on.
    code = Remap(code);
    if (!ValidKey(code)) return;
    IO_MessageState& m = Msg();
    // Remembered so that IO_OnKeyUp can go back to it. An auto-repeat makes previousKey the same
    // as the current key.
    m.previousKey = m.keyboardKey;
    m.keyboardKey = m.keyboardLastKey = code;
    // Must be tested before the held flag is set. After a clear, an auto-repeat of a key that is
    // still down marks it held again but gives no new press.
    if (!m.keyHeld[code] && !repeat) m.keyPressed[code] = 1;
    m.keyHeld[code] = 1;
}

void IO_OnKeyUp(int32_t code)
{
    code = Remap(code);
    if (!ValidKey(code)) return;
    IO_MessageState& m = Msg();
    // With 65 down and then 66, releasing 66 makes 65 current again if it is still held. If 66
    // repeated, previousKey is 66 too; its held flag is still set here, so the comparison with
    // code is what gives 0.
    if (code == m.keyboardKey) {
        // The key held before becomes the current key again, unless it is this one.
        if (ValidKey(m.previousKey) && m.keyHeld[m.previousKey]) m.keyboardKey = m.previousKey == code ? 0 : m.previousKey;
        else m.keyboardKey = 0;
    }
    m.keyHeld[code] = 0;
    // Set whether or not the key was held. A pending press is kept, so a quick tap shows both
    // edges in one step.
    m.keyReleased[code] = 1;
}

void IO_OnChar(int32_t c)
{
    IO_MessageState& m = Msg();
    int32_t& length = g_Input.messageStringLength;
    m.keyboardLastChar = c;
    // When the string is nearly full it starts over with its last character, and the new one
    // becomes the second. This also happens before a backspace, and it keeps the writes below
    // inside the array.
    if (length >= kIOKeyboardStringMax - 1) {
        m.keyboardString[0] = m.keyboardString[length - 1];
        length = 1;
    }
    // Removes one code point, and nothing when the string is empty.
    if (c == kBackspace) {
        if (length > 0) --length;
    } else if (c >= kFirstPrintable) {
        m.keyboardString[length++] = static_cast<uint32_t>(c);
    }
    m.keyboardString[length] = 0;
}

void IO_OnMouseDown(int32_t button, int32_t x, int32_t y)
{
    if (!ValidButton(button)) return;
    IO_MessageState& m = Msg();
    m.mouseButton = m.mouseLastButton = button;
    // Tested before the held flag is set, so a repeated button-down gives no second press.
    if (!m.buttonHeld[button - 1]) m.buttonPressed[button - 1] = 1;
    m.buttonHeld[button - 1] = 1;
    // The left button also holds touch record 0 (the virtual keys test the touch records).
    if (button == 1) g_TouchPointers[0] = {TOUCH_STATE_PRESSED, x, y, 0, 0};
}

void IO_OnMouseUp(int32_t button, int32_t x, int32_t y)
{
    if (!ValidButton(button)) return;
    IO_MessageState& m = Msg();
    // No earlier button is remembered, unlike with keys: the current button becomes 0 even if
    // another one is still down.
    m.mouseButton = 0;
    m.buttonHeld[button - 1] = 0;
    // A press not yet folded is withdrawn, so a click that begins and ends between two folds shows
    // only its release.
    m.buttonPressed[button - 1] = 0;
    m.buttonReleased[button - 1] = 1;
    if (button == 1) g_TouchPointers[0] = {0, x, y, 0, 0};
}

// A flag and not a count: several notches between two folds look like one.
void IO_OnWheelUp() { Msg().wheelUp = 1; }
void IO_OnWheelDown() { Msg().wheelDown = 1; }

void IO_OnMouseMove(int32_t x, int32_t y)
{
    Msg().mouseX = x;
    Msg().mouseY = y;
}

void IO_OnTouch(int32_t device, bool down, int32_t x, int32_t y)
{
    if (!ValidDevice(device)) return;
    // The position is stored for a release as well, so it shows where the finger left.
    IO_OnTouchMove(device, x, y);
    if (down) Msg().touchDown[device] |= 1;
    else Msg().touchDown[device] &= ~1u;
}

void IO_OnTouchMove(int32_t device, int32_t x, int32_t y)
{
    if (!ValidDevice(device)) return;
    // Goes straight to the step copy, so the new position can be read before the next fold. For
    // device 0 that fold replaces it with the mouse position.
    Step().rawX[device] = x;
    Step().rawY[device] = y;
}

// ---- queries -----------------------------------------------------------------------------------
bool IO_KeyDown(int32_t code) { return ValidKey(code) && Step().keyHeld[code]; }
// The range check comes first and stops the lookup. Code 0 is an ordinary entry here, not the "no
// key" question of IO_KeyboardCheckPressed.
bool IO_KeyPressed(int32_t code) { return ValidKey(code) && Step().keyPressed[code]; }
bool IO_KeyReleased(int32_t code) { return ValidKey(code) && Step().keyReleased[code]; }
bool IO_KeyboardCheck(int32_t code) { return KeyCheck(Step().keyHeld, code); }
bool IO_KeyboardCheckPressed(int32_t code) { return KeyCheck(Step().keyPressed, code); }
bool IO_KeyboardCheckReleased(int32_t code) { return KeyCheck(Step().keyReleased, code); }

bool IO_ButtonDown(int32_t button, int32_t device)
{
    return ValidButton(button) && ValidDevice(device) && Step().buttonHeld[ButtonSlot(button, device)];
}
bool IO_ButtonPressed(int32_t button, int32_t device)
{
    return ValidButton(button) && ValidDevice(device) && Step().buttonPressed[ButtonSlot(button, device)];
}
bool IO_ButtonReleased(int32_t button, int32_t device)
{
    return ValidButton(button) && ValidDevice(device) && Step().buttonReleased[ButtonSlot(button, device)];
}
bool IO_MouseCheck(int32_t button, int32_t device) { return MouseCheck(Step().buttonHeld, button, device); }
bool IO_MouseCheckPressed(int32_t button, int32_t device) { return MouseCheck(Step().buttonPressed, button, device); }
bool IO_MouseCheckReleased(int32_t button, int32_t device) { return MouseCheck(Step().buttonReleased, button, device); }
bool IO_WheelUp(int32_t device) { return ValidDevice(device) && Step().wheelUp[device]; }
bool IO_WheelDown(int32_t device) { return ValidDevice(device) && Step().wheelDown[device]; }
// Reads its own flag and does not scan the key table, so it can differ from IO_KeyboardCheck(1).
bool IO_AnyKeyHeld() { return Step().anyKeyHeld != 0; }
bool IO_AnyKeyPressed() { return Step().anyKeyPressed != 0; }
bool IO_AnyKeyReleased() { return Step().anyKeyReleased != 0; }

int32_t IO_GetKeyMap(int32_t code) { return ValidKey(code) ? Step().keyRemap[code] : code; }

void IO_SetKeyMap(int32_t code, int32_t target)
{
    // The target is not checked: mapping 65 to -1 is stored, and the key handlers then ignore key
    // 65.
    if (ValidKey(code)) Step().keyRemap[code] = target;
}

void IO_ResetKeyMap()
{
    for (int32_t i = 0; i < kIOKeys; ++i) Step().keyRemap[i] = i;
}

// ---- the built-in variables' state -------------------------------------------------------------
int32_t IO_GetKey() { return Step().keyboardKey; }

void IO_SetKey(int32_t k)
{
    // Only the step copy changes, so the value lasts until the next fold brings the window's
    // current key back.
    if (ValidKey(k)) Step().keyboardKey = k;
}

int32_t IO_GetLastKey() { return Step().keyboardLastKey; }

void IO_SetLastKey(int32_t k)
{
    // Written to both copies so that the next fold does not undo it; k is taken without a range
    // check.
    Step().keyboardLastKey = Msg().keyboardLastKey = k;
    // The next fold then reports no current key unless another key-down arrives first.
    Msg().keyboardKey = 0;
}

int32_t IO_GetLastChar() { return Step().keyboardLastChar; }

void IO_SetLastChar(int32_t c)
{
    // Keeps the low byte as a signed number: 321 becomes 65, and 200 becomes -56.
    const auto byte = static_cast<int8_t>(c & 0xFF);
    Step().keyboardLastChar = Msg().keyboardLastChar = byte;
}

const char* IO_GetKeyboardString()
{
    // The returned pointer is into this shared buffer, so it holds only until the next call or
    // IO_ResetState; callers that keep the text must copy it.
    std::string& out = g_Input.keyboardStringText;
    out.clear();
    char bytes[4];
    for (int32_t i = 0; i < g_Input.keyboardStringLength; ++i) {
        char* cursor = bytes;
        UTF8_PutChar(&cursor, Step().keyboardString[i]);
        out.append(bytes, static_cast<size_t>(cursor - bytes));
    }
    return out.c_str();
}

void IO_SetKeyboardString(const char* text)
{
    // Text beyond this many code points is dropped, and a null text gives an empty string. A
    // string of full length fits, but the next typed character makes IO_OnChar start over.
    uint32_t points[kIOKeyboardStringMax];
    int32_t n = 0;
    for (const char* p = text ? text : ""; *p && n < kIOKeyboardStringMax;) points[n++] = UTF8_GetChar(&p);
    SetString(Step().keyboardString, &g_Input.keyboardStringLength, points, n);
    // The message copy needs the same text, or the next fold would put the old string back.
    SetString(Msg().keyboardString, &g_Input.messageStringLength, points, n);
}

int32_t IO_GetMouseButton(int32_t device) { return ValidDevice(device) ? Step().mouseButton[device] : 0; }

void IO_SetMouseButton(int32_t button, int32_t device)
{
    // A script cannot set 0 this way, as that is not a valid button. For device 0 the value lasts
    // until the next fold; the fold does not write this field for other devices.
    if (ValidButton(button) && ValidDevice(device)) Step().mouseButton[device] = button;
}

int32_t IO_GetMouseLastButton(int32_t device) { return ValidDevice(device) ? Step().mouseLastButton[device] : 0; }

void IO_SetMouseLastButton(int32_t button, int32_t device)
{
    if (ValidButton(button) && ValidDevice(device)) Step().mouseLastButton[device] = button;
}

// The raw tables have their own bound, kIORawDevices, so ValidDevice is not the right test here.
int32_t IO_GetRawMouseX(int32_t device) { return device >= 0 && device < kIORawDevices ? Step().rawX[device] : 0; }
int32_t IO_GetRawMouseY(int32_t device) { return device >= 0 && device < kIORawDevices ? Step().rawY[device] : 0; }
void IO_SetRawMouse(int32_t device, int32_t x, int32_t y)
{
    if (device < 0 || device >= kIORawDevices) return;
    // The window mouse position is a separate field and does not follow. For device 0 the next
    // fold overwrites what is set here.
    Step().rawX[device] = x;
    Step().rawY[device] = y;
}
int32_t IO_GetWindowMouseX() { return Step().windowMouseX; }
int32_t IO_GetWindowMouseY() { return Step().windowMouseY; }

void IO_SetDoubleClickEnabled(bool on) { g_Input.doubleClickEnabled = on; }
bool IO_DoubleClickEnabled() { return g_Input.doubleClickEnabled; }

void IO_SetMouseRoomPosition(IO_RoomPoint current)
{
    // The old value must be saved before it is replaced. Each call shifts the pair, so a second
    // call in a step makes "previous" the position of the first.
    g_Input.mouseRoomPrevious = g_Input.mouseRoom;
    g_Input.mouseRoom = current;
}
IO_RoomPoint IO_GetMouseRoomPosition() { return g_Input.mouseRoom; }
IO_RoomPoint IO_GetMouseRoomPrevious() { return g_Input.mouseRoomPrevious; }

// ---- clears ------------------------------------------------------------------------------------
void IO_Clear()
{
    IO_ClearKeyboard();
    // Text and length are kept apart, so both have to be reset, in both copies. Devices above 0,
    // the key map and the mouse position are left alone.
    Step().keyboardString[0] = Msg().keyboardString[0] = 0;
    g_Input.keyboardStringLength = g_Input.messageStringLength = 0;
    IO_ClearMouseDevice(0);
}

void IO_ClearKeyboard()
{
    ClearKeyboardOf(Step());
    // Clearing the step copy alone would not last, since the next fold copies the held keys back
    // from here.
    ClearKeyboardOf(Msg());
}

void IO_ClearKey(int32_t code)
{
    if (!ValidKey(code)) return;
    // Only the key's table entries go; if it is the current or last key, those fields still name
    // it.
    Step().keyHeld[code] = Step().keyPressed[code] = Step().keyReleased[code] = 0;
    Msg().keyHeld[code] = Msg().keyPressed[code] = Msg().keyReleased[code] = 0;
}

void IO_ClearMouseDevice(int32_t device)
{
    if (!ValidDevice(device)) return;
    ClearStepDevice(device);
    // The message copy has buttons for device 0 only. On other devices a finger still down is
    // marked held again by the next fold, without a new press.
    if (device == 0) ClearMessageMouse();
}

void IO_ClearMouseButton(int32_t button, int32_t device)
{
    if (!ValidButton(button) || !ValidDevice(device)) return;
    const int32_t i = ButtonSlot(button, device);
    Step().buttonHeld[i] = Step().buttonPressed[i] = Step().buttonReleased[i] = 0;
    // The current and last button fields and the wheel are not changed by this.
    if (device == 0) Msg().buttonHeld[button - 1] = Msg().buttonPressed[button - 1] = Msg().buttonReleased[button - 1] = 0;
}
