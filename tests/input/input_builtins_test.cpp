// The keyboard, mouse and gamepad built-ins: their registration order, what they read of the step,
// the live keyboard and the synthesised keys, the clears, and the pad built-ins' ranges and reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gc.h"
#include "input/gamepad.h"
#include "input/gamepad_builtins.h"
#include "input/gamepad_mapping.h"
#include "input/interaction_builtins.h"
#include "input/io.h"
#include "platform/pads/scripted_pads.h"
#include "platform/window/window.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/value_fixtures.h"

namespace input_builtins_test {

// Runs the keyboard, mouse and gamepad built-ins by name through the function table and compares
// their results with the input state behind them. A test or its fixture registers a family of
// built-ins, and input then goes in through the IO_On handlers, the window's live keys or the
// scripted pads. IO_Update folds that input into a step, which most of the checks then read. The
// function table, window queue, input state and pads are global, so the fixture clears them around
// a test. The gamepad fixture extends the plain one and relies on its tear-down to close the pads.
Value R(double x) { return Value::Real(x); }
Value S(const char* s) { return Value::Str(s); }

// Leaves the function table empty after set-up, so a test registers the family it needs and row
// indices count from 0.
class InputBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        Code_Function_Clear();
        Window_ClearEvents();
        IO_ResetState();
        IO_Init();
        // The first update after IO_Init starts the message copy from the step and drops what the
        // IO_On handlers stored before it. Without this call the first key a test presses would be
        // lost.
        IO_Update();  // the first step's sync
    }
    void TearDown() override
    {
        Code_Function_Clear();
        Window_ClearEvents();
        // The tests set live keys directly and through keyboard_key_press. Letting go of the 256
        // codes keeps a held key from showing up in the next test's keyboard_check_direct.
        for (int32_t k = 0; k < 256; ++k) Window_SetKeyDown(k, false);
        IO_ResetState();
        Pads_Close();
        GC_FullCollect();
    }
    // Takes the real field whatever the kind of the result, so a boolean also compares with 0 or
    // 1. A test that cares about the kind uses Test_Call itself.
    static double Call(const char* name, const std::vector<Value>& args = {}) { return Test_Call(name, args)->real; }
    static std::string Text(const char* name, const std::vector<Value>& args = {}) { return Test_Call(name, args).Text(); }
    // Walks the table by row index, so a name's position in the vector is its place in the
    // registration order.
    static std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < Code_Function_Count(); ++i) {
            const char* name = nullptr;
            Code_Function_GetRow(i, &name, nullptr, nullptr);
            names.push_back(name);
        }
        return names;
    }
};

// keyboard_clear is in both tables. With false it lies before index 41, which is the last row
// there, and with true it lies at 41. The newer rows are therefore put in among the older ones and
// not added after them, and a changed order shifts the indices checked here.
TEST_F(InputBuiltins, InteractionFamilyRegistersInOrderWithNewerRowsOnlyForNewerGames)
{
    Interaction_RegisterBuiltins("Game", false);
    std::vector<std::string> older = Names();
    ASSERT_EQ(older.size(), 42u);
    EXPECT_EQ(older.front(), "show_message");
    EXPECT_EQ(older[21], "keyboard_get_numlock");
    EXPECT_EQ(older.back(), "browser_input_capture");
    // Registration also passes its first argument on as the window caption.
    EXPECT_EQ(Window_GetCaption(), "Game");
    // Empties the table so that the indices below count the second registration alone.
    Code_Function_Clear();
    Interaction_RegisterBuiltins("", true);
    std::vector<std::string> newer = Names();
    EXPECT_EQ(newer[37], "keyboard_virtual_show");
    EXPECT_EQ(newer[41], "keyboard_clear");
    EXPECT_EQ(newer[46], "gesture_drag_time");
    EXPECT_EQ(newer.back(), "gesture_get_tap_count");
}

TEST_F(InputBuiltins, KeyboardChecksReadTheStep)
{
    Interaction_RegisterBuiltins("", false);
    IO_OnKeyDown(65, false);
    IO_Update();
    EXPECT_EQ(Call("keyboard_check", {R(65)}), 1);
    // Code 1 asks for any key and code 0 for no key, so with 65 held they read 1 and 0.
    EXPECT_EQ(Call("keyboard_check", {R(1)}), 1);
    EXPECT_EQ(Call("keyboard_check", {R(0)}), 0);
    EXPECT_EQ(Call("keyboard_check_pressed", {R(65)}), 1);
    EXPECT_EQ(Call("keyboard_check_released", {R(65)}), 0);
    // Codes outside 0 to 255, such as 300 and -5, read as not held. A fractional code is turned
    // into a whole one, 65.4 into 65.
    EXPECT_EQ(Call("keyboard_check", {R(300)}), 0);
    EXPECT_EQ(Call("keyboard_check", {R(-5)}), 0);
    EXPECT_EQ(Call("keyboard_check", {R(65.4)}), 1);

    Call("keyboard_set_map", {R(66), R(65)});
    EXPECT_EQ(Call("keyboard_get_map", {R(66)}), 65);
    // A code outside the table maps to itself and is not an error.
    EXPECT_EQ(Call("keyboard_get_map", {R(300)}), 300);
    Call("keyboard_unset_map");
    EXPECT_EQ(Call("keyboard_get_map", {R(66)}), 66);

    // Takes effect in the current step, with no update in between.
    Call("keyboard_clear", {R(65)});
    EXPECT_EQ(Call("keyboard_check", {R(65)}), 0);
    IO_OnKeyDown(66, false);
    // Key 66 is so far in the message copy alone. io_clear empties that copy too, so the next
    // update has nothing to fold in.
    Call("io_clear");
    IO_Update();
    EXPECT_EQ(Call("keyboard_check", {R(66)}), 0);
}

TEST_F(InputBuiltins, DirectChecksAndSynthesisedKeysUseTheLiveKeyboard)
{
    Interaction_RegisterBuiltins("", false);
    EXPECT_EQ(Call("keyboard_check_direct", {R(1)}), 0);
    Window_SetKeyDown(7, true);
    Window_SetKeyDown(255, true);
    EXPECT_EQ(Call("keyboard_check_direct", {R(1)}), 0);  // codes 0-7 and 255 are not asked
    // Asked for by its own code, key 7 does answer, so the skipped codes concern the any-key
    // question and not a direct one.
    EXPECT_EQ(Call("keyboard_check_direct", {R(7)}), 1);

    // A synthesised press does two things: it sets the live key at once and queues a message for
    // the next step. Hence the direct check reads 1 before the update while the step check still
    // reads 0.
    Call("keyboard_key_press", {R(65)});
    EXPECT_EQ(Call("keyboard_check", {R(65)}), 0);  // a message: the next step sees it
    EXPECT_EQ(Call("keyboard_check_direct", {R(65)}), 1);
    IO_Update();
    EXPECT_EQ(Call("keyboard_check_pressed", {R(65)}), 1);
    Call("keyboard_key_release", {R(65)});
    IO_Update();
    EXPECT_EQ(Call("keyboard_check_released", {R(65)}), 1);
    EXPECT_EQ(Call("keyboard_check_direct", {R(65)}), 0);

    // The null back end gives NumLock a state to toggle without a real window. It is opened for
    // this part of the test and must be shut down below, since TearDown does not do it.
    Window_Init(WindowBackendKind::kNull);
    EXPECT_EQ(Call("keyboard_get_numlock"), 0);
    Call("keyboard_set_numlock", {Value::Bool(true)});
    EXPECT_EQ(Call("keyboard_get_numlock"), 1);
    EXPECT_EQ(Window_PendingEvents(), 2u);  // NumLock down and up
    // Asking for the state NumLock already has sends no key, so the count stays at 2.
    Call("keyboard_set_numlock", {Value::Bool(true)});
    EXPECT_EQ(Window_PendingEvents(), 2u);
    Window_Shutdown();
}

TEST_F(InputBuiltins, MouseChecksWheelAndClears)
{
    Interaction_RegisterBuiltins("", false);
    IO_OnMouseDown(1, 0, 0);
    IO_OnMouseDown(3, 0, 0);
    IO_OnWheelDown();
    IO_Update();
    // Button -1 asks for any button and 0 for none. 6 names no button and reads 0.
    EXPECT_EQ(Call("mouse_check_button", {R(-1)}), 1);
    EXPECT_EQ(Call("mouse_check_button", {R(0)}), 0);
    EXPECT_EQ(Call("mouse_check_button", {R(6)}), 0);
    EXPECT_EQ(Call("mouse_check_button_pressed", {R(3)}), 1);
    EXPECT_EQ(Call("mouse_wheel_down"), 1);
    EXPECT_EQ(Call("mouse_wheel_up"), 0);
    // The clear uses the same codes: 0 clears nothing, 1 clears that button and leaves 3 held, and
    // -1 clears whatever is down.
    Call("mouse_clear", {R(0)});
    EXPECT_EQ(Call("mouse_check_button", {R(1)}), 1);
    Call("mouse_clear", {R(1)});
    EXPECT_EQ(Call("mouse_check_button", {R(1)}), 0);
    EXPECT_EQ(Call("mouse_check_button", {R(3)}), 1);
    Call("mouse_clear", {R(-1)});
    EXPECT_EQ(Call("mouse_check_button", {R(-1)}), 0);
    // One more fold does not bring the buttons back, so the clear reached the message copy as well
    // as the step.
    IO_Update();
    EXPECT_EQ(Call("mouse_check_button", {R(-1)}), 0);
    Call("device_mouse_dbclick_enable", {Value::Bool(false)});
    EXPECT_FALSE(IO_DoubleClickEnabled());
}

// Nothing here installs a dialog back end, so the calls must come back with their cancelled
// results and not wait for an answer.
TEST_F(InputBuiltins, WithoutADialogBackEndEveryDialogIsCancelled)
{
    ErrorScope errors(false);
    Interaction_RegisterBuiltins("", false);
    EXPECT_EQ(Call("show_question", {S("?")}), 0);
    EXPECT_EQ(Text("get_string", {S("?"), S("x")}), "");
    EXPECT_EQ(Text("get_open_filename", {S("*.txt"), S("")}), "");
}

class GamepadBuiltins : public InputBuiltins {
protected:
    void SetUp() override
    {
        // Has to run first: it empties the function table and would otherwise wipe the gamepad
        // rows registered below.
        InputBuiltins::SetUp();
        Pads_Open(PadsBackendKind::kScripted);
        GamepadStartup startup;
        startup.backend = PadsBackendKind::kScripted;
        Gamepad_RegisterBuiltins(startup);
        DInput_CreatePadPool();
        DInput_Init(true);
    }
};

TEST_F(GamepadBuiltins, ReadThePadsThroughTheConstants)
{
    EXPECT_EQ(Call("gamepad_is_supported"), 1);
    // The count is of slots, 0 to 11, and not of connected pads: none is plugged in yet.
    EXPECT_EQ(Call("gamepad_get_device_count"), 12);
    EXPECT_EQ(Call("gamepad_is_connected", {R(0)}), 0);
    PadsScripted_PlugIn(0);
    PadState s;
    s.buttons = PAD_BUTTON_A;
    s.thumbLY = 32767;
    s.thumbRX = 16384;
    PadsScripted_SetState(0, s);
    IO_Update();
    // By this second update the button is held and no longer newly pressed, which is why the
    // pressed check below reads 0 while the plain check reads 1.
    IO_Update();
    EXPECT_EQ(Call("gamepad_is_connected", {R(0)}), 1);
    EXPECT_EQ(Text("gamepad_get_description", {R(0)}), "XInput STANDARD GAMEPAD");
    EXPECT_EQ(Text("gamepad_get_description", {R(-1)}), "");
    EXPECT_EQ(Call("gamepad_button_check", {R(0), R(PAD_FACE1)}), 1);
    // A is the one button set in the state, so raw index 12 and PAD_FACE1 lead to the same button.
    EXPECT_EQ(Call("gamepad_button_check", {R(0), R(12)}), 1);
    EXPECT_EQ(Call("gamepad_button_check_pressed", {R(0), R(PAD_FACE1)}), 0);
    // Slot 7 has no pad and 99 is no slot. Both read 0 without an error.
    EXPECT_EQ(Call("gamepad_button_check", {R(7), R(PAD_FACE1)}), 0);
    EXPECT_EQ(Call("gamepad_button_check", {R(99), R(PAD_FACE1)}), 0);
    EXPECT_EQ(Call("gamepad_button_value", {R(0), R(PAD_FACE1)}), 1);
    // The vertical axis changes sign, so a positive thumbLY reads negative. The right stick gives
    // exactly 16384 / 32768 = 0.5. On that scale 32767 gives 0.99997, hence the tolerance of 1e-4
    // here.
    EXPECT_NEAR(Call("gamepad_axis_value", {R(0), R(PAD_AXIS_LV)}), -1, 1e-4);
    EXPECT_EQ(Call("gamepad_axis_value", {R(0), R(PAD_AXIS_RH)}), 0.5);
    EXPECT_EQ(Call("gamepad_button_count", {R(0)}), 16);
    EXPECT_EQ(Call("gamepad_axis_count", {R(0)}), 4);
    EXPECT_EQ(Call("gamepad_hat_count", {R(0)}), 0);
    EXPECT_EQ(Call("gamepad_hat_value", {R(0), R(0)}), 0);
    EXPECT_EQ(Call("gamepad_button_count", {R(1)}), 0);
    EXPECT_EQ(Text("gamepad_get_guid", {R(99)}), "device index out of range");
    EXPECT_EQ(Text("gamepad_get_guid", {R(0)}), "none");
    EXPECT_EQ(Text("gamepad_get_mapping", {R(0)}), "no mapping");
    // 12 is the first index past the last slot, so it gets the range text, while slot 0 gets the
    // text for a pad without a mapping.
    EXPECT_EQ(Text("gamepad_get_mapping", {R(12)}), "device index out of range");
    EXPECT_EQ(Call("gamepad_set_vibration", {R(0), R(2), R(0.25)}), 0);
    // The left value 2 is limited to 1, and the right value 0.25 passes unchanged.
    EXPECT_EQ(Gamepad_Get(0)->LeftMotor(), 1.0f);
    EXPECT_EQ(Gamepad_Get(0)->RightMotor(), 0.25f);
    EXPECT_EQ(Call("gamepad_set_colour", {R(0), R(255)}), 0);
}

TEST_F(GamepadBuiltins, TuningSettersReportValuesOutsideZeroToOne)
{
    Test_ExpectReports({{"gamepad_set_axis_deadzone", {R(0), R(1.5)}, "Axis dead zone is outside the accepted range"},
                        {"gamepad_set_button_threshold", {R(0), R(-0.1)}, "Button threshold is outside the accepted range"}});
    // The refused values were not stored: the getters still give 0 and 0.5, the values from before
    // the calls. The bounds 0 and 1 themselves are accepted below.
    EXPECT_EQ(Call("gamepad_get_axis_deadzone", {R(0)}), 0);
    EXPECT_EQ(Call("gamepad_get_button_threshold", {R(0)}), 0.5);
    Call("gamepad_set_axis_deadzone", {R(0), R(1)});
    Call("gamepad_set_button_threshold", {R(0), R(0)});
    EXPECT_EQ(Call("gamepad_get_axis_deadzone", {R(0)}), 1);
    EXPECT_EQ(Call("gamepad_get_button_threshold", {R(0)}), 0);
    Call("gamepad_set_axis_deadzone", {R(50), R(5)});  // out of range: nothing, no report
    EXPECT_EQ(Call("gamepad_get_axis_deadzone", {R(50)}), 0);
}

TEST_F(GamepadBuiltins, MappingsAndOptions)
{
    ConsoleCapture console(OutputConsole);
    // No pad is plugged into slot 4, yet it takes a mapping. The text comes back rewritten: the
    // platform in lower case and ahead of the bindings, with a comma at the end.
    Call("gamepad_test_mapping", {R(4), S("03000000300f00000a01000000000000,Test,a:b3,platform:Linux")});
    EXPECT_EQ(Text("gamepad_get_mapping", {R(4)}), "03000000300f00000a01000000000000,Test,platform:linux,a:b3,");
    Call("gamepad_remove_mapping", {R(4)});
    EXPECT_EQ(Text("gamepad_get_mapping", {R(4)}), "no mapping");

    // The database may already hold mappings, so the test compares counts before and after. Of the
    // two strings one is added and the other is reported on the console.
    const int32_t before = GamepadMappingDb_Count();
    Call("gamepad_add_hardware_mapping_from_string", {S("g,From string,b:b1,")});
    Call("gamepad_add_hardware_mapping_from_string", {S("not a mapping")});
    EXPECT_EQ(GamepadMappingDb_Count(), before + 1);
    EXPECT_NE(console.text().find("Unable to parse mapping string - not a mapping\n"), std::string::npos);
    // rfind from position 0 can match only at the start of the text, so the added mapping must be
    // listed first. Its missing platform field has been filled in.
    EXPECT_EQ(Text("gamepad_get_hardware_mappings").rfind("g,From string,platform:linux,b:b1,\n", 0), 0u);
    EXPECT_EQ(Call("gamepad_add_hardware_mapping_from_file", {S("no_such_file.txt")}), 0);

    EXPECT_EQ(Test_Call("gamepad_set_option", {R(0), S("led"), R(1)})->kind, KIND_BOOL);
    EXPECT_EQ(Test_Call("gamepad_set_option", {R(0), S("led"), R(1)})->real, 0);
    EXPECT_NE(console.text().find("Failed to set option 'led' for gamepad 0.\n"), std::string::npos);
    // A failed read gives undefined, while a failed set gives a boolean 0.
    EXPECT_EQ(Test_Call("gamepad_get_option", {R(2), S("led")})->kind, KIND_UNDEFINED);
    EXPECT_NE(console.text().find("Could not get option 'led' for gamepad 2.\n"), std::string::npos);
}

TEST_F(GamepadBuiltins, WithoutPadsTheValueBuiltinsSayItOnce)
{
    // Takes down the scripted pads the fixture opened, loads the null back end and builds the pad
    // pool again on top of it.
    IO_ResetState();
    Pads_Close();
    XInput_Load(PadsBackendKind::kNull);
    DInput_CreatePadPool();
    DInput_Init(true);
    // Starts after the reload, so the text comes from the built-in calls below alone.
    ConsoleCapture console(OutputConsole);
    EXPECT_EQ(Call("gamepad_is_supported"), 0);
    EXPECT_EQ(Call("gamepad_get_device_count"), 12);
    EXPECT_EQ(Call("gamepad_button_check", {R(0), R(PAD_FACE1)}), 0);
    EXPECT_EQ(Call("gamepad_axis_value", {R(0), R(PAD_AXIS_LH)}), 0);
    // Compares the whole text and does not search it, so a second copy of the line from the axis
    // call would fail the test.
    EXPECT_EQ(console.text(), "!!!!! xinput1_3.dll not found. Gamepad support disabled");
}

}  // namespace input_builtins_test
