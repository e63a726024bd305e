// The keyboard and mouse state: window input folded into the step once per step, the key and button
// tables, the current and last key, the typed string, the remap table, the setters behind the
// built-in variables and the clears.
#include <gtest/gtest.h>

#include <string>

#include "input/io.h"
#include "platform/window/window.h"

namespace io_test {

// Checks how window input becomes the keyboard and mouse state that a game step reads. The IO_On
// handlers and the queued window events write to a message copy, and IO_Update folds that copy
// into the step, so input shows up after the next update. Presses, releases and wheel ticks last
// one step, while held keys and buttons last until a release is folded in. Setters and clears act
// on the step at once, and several of them change the message copy too. The state is global, so
// the fixture resets it before and after a test.
constexpr int32_t kA = 65, kB = 66, kShift = 16, kLeftShift = 160, kRightShift = 161;

class IoTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Serves both set-up and tear-down. The two shift sides are let go as well, because the step
    // reads them from the window's live keys.
    static void Reset()
    {
        Window_ClearEvents();
        Window_SetKeyDown(kLeftShift, false);
        Window_SetKeyDown(kRightShift, false);
        IO_ResetState();
        IO_Init();
        IO_Update();  // the first step's sync
    }
    // Hands over one code point at a time and does not update, so the text reaches the step with
    // the caller's next IO_Update.
    static void Type(const std::u32string& text)
    {
        for (char32_t c : text) IO_OnChar(static_cast<int32_t>(c));
    }
};

// Does without the fixture, whose set-up already runs the first update that this test is about.
TEST(IoStart, FirstStepStartsTheMessageCopyFromTheStepButKeepsQueuedEvents)
{
    Window_ClearEvents();
    IO_ResetState();
    IO_Init();
    IO_OnKeyDown(kA, false);  // handled before the first step: dropped by its sync
    WindowEvent down{WindowEventKind::kKeyDown};
    down.code = kB;
    // Still in the queue when IO_Update begins, and handled after the sync, so this press survives
    // where the direct one is lost.
    Window_PushEvent(down);
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(kA));
    EXPECT_TRUE(IO_KeyPressed(kB));
    IO_ResetState();
}

TEST_F(IoTest, KeyDownAndUpBetweenStepsReadPressedAndReleasedForOneStep)
{
    IO_OnKeyDown(kA, false);
    IO_OnKeyUp(kA);
    IO_Update();
    EXPECT_TRUE(IO_KeyPressed(kA));
    EXPECT_TRUE(IO_KeyReleased(kA));
    EXPECT_FALSE(IO_KeyDown(kA));
    IO_Update();
    EXPECT_FALSE(IO_KeyPressed(kA));
    EXPECT_FALSE(IO_KeyReleased(kA));
    // The last key outlives its release, while the current key falls back to 0 once nothing is
    // held.
    EXPECT_EQ(IO_GetLastKey(), kA);
    EXPECT_EQ(IO_GetKey(), 0);
}

TEST_F(IoTest, HeldLastsUntilTheReleaseIsFoldedAndRepeatsNeverPressAgain)
{
    IO_OnKeyDown(kA, false);
    IO_Update();
    EXPECT_TRUE(IO_KeyPressed(kA));
    EXPECT_TRUE(IO_KeyDown(kA));
    IO_OnKeyDown(kA, true);
    IO_OnKeyDown(kA, false);  // already held: no second press either
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(kA));
    EXPECT_FALSE(IO_KeyPressed(kA));
    IO_OnKeyUp(kA);
    EXPECT_TRUE(IO_KeyDown(kA));  // reaches the step only at the next update
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(kA));
    EXPECT_TRUE(IO_KeyReleased(kA));
}

TEST_F(IoTest, WindowEventsReachTheStepThroughTheQueue)
{
    WindowEvent down{WindowEventKind::kKeyDown};
    down.code = kA;
    Window_PushEvent(down);
    WindowEvent move{WindowEventKind::kMouseMove};
    move.x = 12;
    move.y = -7;
    Window_PushEvent(move);
    IO_Update();
    EXPECT_TRUE(IO_KeyPressed(kA));
    EXPECT_EQ(IO_GetRawMouseX(0), 12);
    EXPECT_EQ(IO_GetRawMouseY(0), -7);
    EXPECT_EQ(IO_GetWindowMouseX(), 12);
    // One update drains the queue, so no event is handled twice.
    EXPECT_EQ(Window_PendingEvents(), 0u);
}

TEST_F(IoTest, CurrentKeyFallsBackToTheKeyHeldBefore)
{
    IO_OnKeyDown(kA, false);
    IO_OnKeyDown(kB, false);
    IO_Update();
    EXPECT_EQ(IO_GetKey(), kB);
    IO_OnKeyUp(kB);
    IO_Update();
    // B is up again and A is still down, so A becomes the current key. The last key stays B,
    // because a release does not change it.
    EXPECT_EQ(IO_GetKey(), kA);
    EXPECT_EQ(IO_GetLastKey(), kB);
    IO_OnKeyUp(kA);
    IO_Update();
    EXPECT_EQ(IO_GetKey(), 0);
}

TEST_F(IoTest, KeysBeyondTheTableAreIgnored)
{
    // 300 and -1 lie outside the 256 codes. They are dropped whole, so they change neither the
    // current key nor the any-key check.
    IO_OnKeyDown(300, false);
    IO_OnKeyDown(-1, false);
    IO_Update();
    EXPECT_EQ(IO_GetKey(), 0);
    EXPECT_FALSE(IO_KeyboardCheck(1));
    EXPECT_FALSE(IO_KeyDown(300));
}

TEST_F(IoTest, RemapChangesEveryTableAndTheKeyVariables)
{
    IO_SetKeyMap(kA, kB);
    IO_SetKeyMap(300, kA);  // ignored
    EXPECT_EQ(IO_GetKeyMap(kA), kB);
    EXPECT_EQ(IO_GetKeyMap(300), 300);
    // The map is applied as the message arrives, so the physical key A is stored as B and leaves
    // no trace under its own code.
    IO_OnKeyDown(kA, false);
    IO_Update();
    EXPECT_TRUE(IO_KeyDown(kB));
    EXPECT_TRUE(IO_KeyPressed(kB));
    EXPECT_FALSE(IO_KeyDown(kA));
    EXPECT_EQ(IO_GetKey(), kB);
    EXPECT_EQ(IO_GetLastKey(), kB);
    // The release goes through the same map. Without that, B would stay held after A was let go.
    IO_OnKeyUp(kA);
    IO_Update();
    EXPECT_TRUE(IO_KeyReleased(kB));
    IO_ResetKeyMap();
    EXPECT_EQ(IO_GetKeyMap(kA), kA);
}

TEST_F(IoTest, KeyChecksTakeNoneAnyOrOneKey)
{
    IO_OnKeyDown(kA, false);
    IO_Update();
    IO_OnKeyUp(kA);
    IO_Update();
    // Released in this step, held by nothing: "no key" holds, "any key" does not.
    EXPECT_TRUE(IO_KeyboardCheck(0));
    EXPECT_FALSE(IO_KeyboardCheck(1));
    EXPECT_TRUE(IO_KeyboardCheckReleased(1));
    // For releases, 0 means that no key was released in this step, and A was. The same question
    // about presses holds below, as nothing was pressed.
    EXPECT_FALSE(IO_KeyboardCheckReleased(0));
    EXPECT_TRUE(IO_KeyboardCheckReleased(kA));
    for (int32_t bad : {300, -5, 256}) EXPECT_FALSE(IO_KeyboardCheckReleased(bad)) << bad;
    EXPECT_TRUE(IO_KeyboardCheckPressed(0));
}

TEST_F(IoTest, TypedStringKeepsCodePointsWithBackspaceAndACap)
{
    Type(U"ab\u00e9\U0001F600");
    // Backspace takes off one code point and not one byte: the last character is four bytes long
    // in UTF-8 and goes as a whole.
    IO_OnChar(8);
    IO_OnChar(13);  // Enter: the last character, not the string
    IO_Update();
    EXPECT_STREQ(IO_GetKeyboardString(), "ab\xc3\xa9");
    EXPECT_EQ(IO_GetLastChar(), 13);
    for (int i = 0; i < 5; ++i) IO_OnChar(8);  // more backspaces than characters
    IO_Update();
    EXPECT_STREQ(IO_GetKeyboardString(), "");

    // With 1023 stored, the next character cuts the string to its last one first.
    Type(std::u32string(1022, U'x') + U"y");
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()).size(), 1023u);
    IO_OnChar('z');
    IO_Update();
    // The string stood at its limit of 1023, so it was first cut to its last character y, and z
    // was then added.
    EXPECT_STREQ(IO_GetKeyboardString(), "yz");
}

TEST_F(IoTest, VariableSettersFollowTheirRules)
{
    IO_SetKey(300);
    EXPECT_EQ(IO_GetKey(), 0);
    IO_SetKey(kA);
    EXPECT_EQ(IO_GetKey(), kA);
    IO_Update();  // the step copy only: the next fold replaces it
    EXPECT_EQ(IO_GetKey(), 0);

    IO_OnKeyDown(kB, false);
    IO_Update();
    // B is still held, yet the current key reads 0 after the next update, because the setter
    // dropped it from the message copy.
    IO_SetLastKey(kA);  // also lets go of the message copy's current key
    EXPECT_EQ(IO_GetLastKey(), kA);
    IO_Update();
    EXPECT_EQ(IO_GetLastKey(), kA);
    EXPECT_EQ(IO_GetKey(), 0);

    IO_SetLastChar(0x1E9);  // the low byte, sign-extended
    // 0x1E9 keeps its low byte 0xE9, which is 233, and as a signed byte that is 233 - 256 = -23.
    EXPECT_EQ(IO_GetLastChar(), -23);

    // Buttons 0 and 6 and device 10 are out of range, and these three calls are ignored.
    IO_SetMouseButton(0, 0);
    IO_SetMouseButton(6, 0);
    IO_SetMouseButton(2, 10);
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    IO_SetMouseButton(2, 0);
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    IO_SetMouseLastButton(3, 9);
    EXPECT_EQ(IO_GetMouseLastButton(9), 3);

    IO_SetKeyboardString("h\xc3\xa9llo");
    IO_OnChar('!');
    IO_Update();
    // The typed character lands behind the text that was set, so the setter reached the message
    // copy too and not just the step.
    EXPECT_STREQ(IO_GetKeyboardString(), "h\xc3\xa9llo!");
    IO_SetKeyboardString(nullptr);
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    IO_SetKeyboardString(std::string(2000, 'q').c_str());
    // The setter cuts 2000 characters to 1024, one more than typing stores.
    EXPECT_EQ(std::string(IO_GetKeyboardString()).size(), 1024u);
}

TEST_F(IoTest, MouseButtonsAndWheel)
{
    // Down and up between two steps: released only.
    IO_OnMouseDown(1, 5, 6);
    IO_OnMouseUp(1, 5, 6);
    IO_Update();
    // Buttons differ from keys here: a key that goes down and up between two steps reads both
    // pressed and released.
    EXPECT_FALSE(IO_ButtonPressed(1, 0));
    EXPECT_TRUE(IO_ButtonReleased(1, 0));
    EXPECT_FALSE(IO_ButtonDown(1, 0));
    EXPECT_EQ(IO_GetMouseLastButton(0), 1);
    EXPECT_EQ(IO_GetMouseButton(0), 0);

    IO_OnMouseDown(2, 0, 0);
    IO_OnWheelUp();
    IO_Update();
    EXPECT_TRUE(IO_ButtonPressed(2, 0));
    // Button -1 asks for any button and 0 for none, so with button 2 down they read true and
    // false. Button 6 and device 10 don't exist and read false.
    EXPECT_TRUE(IO_MouseCheck(-1, 0));
    EXPECT_FALSE(IO_MouseCheck(0, 0));
    EXPECT_TRUE(IO_MouseCheck(2, 0));
    EXPECT_FALSE(IO_MouseCheck(6, 0));
    EXPECT_FALSE(IO_MouseCheck(2, 10));
    EXPECT_TRUE(IO_WheelUp(0));
    EXPECT_FALSE(IO_WheelDown(0));
    IO_Update();
    EXPECT_TRUE(IO_ButtonDown(2, 0));
    EXPECT_FALSE(IO_ButtonPressed(2, 0));
    EXPECT_FALSE(IO_WheelUp(0));
    EXPECT_TRUE(IO_MouseCheck(0, 1));  // no button of touch device 1
}

TEST_F(IoTest, TouchPointsAreMouseDevices)
{
    // A touch acts as button 1 of the device with its number, and its position becomes that
    // device's mouse position.
    IO_OnTouch(3, true, 40, 50);
    IO_Update();
    EXPECT_TRUE(IO_ButtonPressed(1, 3));
    EXPECT_TRUE(IO_ButtonDown(1, 3));
    EXPECT_EQ(IO_GetRawMouseX(3), 40);
    EXPECT_EQ(IO_GetRawMouseY(3), 50);
    IO_Update();
    EXPECT_FALSE(IO_ButtonPressed(1, 3));
    IO_OnTouch(3, false, 41, 51);
    IO_Update();
    EXPECT_TRUE(IO_ButtonReleased(1, 3));
    EXPECT_FALSE(IO_ButtonDown(1, 3));
    IO_OnTouch(12, true, 1, 1);  // no such device
    IO_Update();
}

TEST_F(IoTest, ClearsTakeWhatTheySayAndLeaveTheRest)
{
    IO_OnKeyDown(kA, false);
    IO_OnMouseDown(1, 0, 0);
    IO_OnTouch(2, true, 0, 0);
    Type(U"hi");
    IO_Update();

    IO_ClearKey(kA);
    EXPECT_FALSE(IO_KeyDown(kA));
    // Clearing one key empties its table entries but leaves the current key variable, which still
    // names A.
    EXPECT_EQ(IO_GetKey(), kA);

    IO_ClearKeyboard();
    EXPECT_EQ(IO_GetKey(), 0);
    EXPECT_EQ(IO_GetLastKey(), 0);
    EXPECT_STREQ(IO_GetKeyboardString(), "hi");  // the keyboard clear keeps the string
    EXPECT_TRUE(IO_ButtonDown(1, 0));

    // Goes further than the keyboard clear: the typed string and the buttons of device 0 go as
    // well.
    IO_Clear();
    EXPECT_STREQ(IO_GetKeyboardString(), "");
    EXPECT_FALSE(IO_ButtonDown(1, 0));
    EXPECT_EQ(IO_GetMouseLastButton(0), 0);
    EXPECT_TRUE(IO_ButtonDown(1, 2));  // other devices are left alone
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(kA));  // the message copy was cleared too
    EXPECT_FALSE(IO_ButtonDown(1, 0));

    // A touch device has to be cleared by its own number, as IO_Clear left device 2 held.
    IO_ClearMouseDevice(2);
    EXPECT_FALSE(IO_ButtonDown(1, 2));
}

TEST_F(IoTest, LosingTheFocusLetsGoOfKeysAndButtons)
{
    IO_OnKeyDown(kA, false);
    IO_OnMouseDown(3, 0, 0);
    IO_Update();
    WindowEvent focus{WindowEventKind::kFocus};
    // Handled directly and not through the queue. It lets go of held input without key-up or
    // button-up messages.
    IO_HandleWindowEvent(focus);
    IO_Update();
    EXPECT_FALSE(IO_KeyDown(kA));
    EXPECT_FALSE(IO_ButtonDown(3, 0));
    EXPECT_TRUE(IO_KeyboardCheck(0));
}

TEST_F(IoTest, ShiftSidesFollowTheLiveKeyboardWhileShiftIsHeld)
{
    // The key message carries the plain shift code 16 and not the side. The side comes from the
    // window's live keys, so both have to be set before the update.
    Window_SetKeyDown(kLeftShift, true);
    IO_OnKeyDown(kShift, false);
    IO_Update();
    EXPECT_TRUE(IO_KeyPressed(kLeftShift));
    EXPECT_TRUE(IO_KeyDown(kLeftShift));
    EXPECT_FALSE(IO_KeyDown(kRightShift));
    IO_Update();
    EXPECT_FALSE(IO_KeyPressed(kLeftShift));
    EXPECT_TRUE(IO_KeyDown(kLeftShift));
    // Here too both are let go: the live key for the side and the message for shift itself. The
    // left side then reads released for this step.
    Window_SetKeyDown(kLeftShift, false);
    IO_OnKeyUp(kShift);
    IO_Update();
    EXPECT_TRUE(IO_KeyReleased(kLeftShift));
    EXPECT_FALSE(IO_KeyDown(kLeftShift));
}

}  // namespace io_test
