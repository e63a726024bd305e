// The "Interaction.." family: the keyboard and mouse built-ins, the high-score table's rows, and the
// message, input and file dialogs.
#include "input/interaction_builtins.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "core/value_format.h"
#include "data/highscore_builtins.h"
#include "input/dialogs.h"
#include "input/file_dialogs.h"
#include "input/gesture_builtins.h"
#include "input/io.h"
#include "platform/window/window.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

// Adapts script calls to the input state, the window and the dialogs, and keeps no state of its
// own. The F_ routines take script arguments by position, call the layer below and, where there is
// something to give back, write a real or a string into the result. Ordinary key and mouse checks
// read the step's tables, so their answers change when IO_Update folds new input; the direct check
// and Num Lock ask the window at once. Clears pump waiting messages first, and blocking dialogs
// clear the input after they return. Interaction_RegisterBuiltins binds the routines to their
// script names.
constexpr int32_t kFirstDirectKey = 8;
constexpr int32_t kLastDirectKey = 254;

void Real(RValue& result, double v) { RValue_FromReal(&result, v); }
// Scripts get a truth value as the real 1 or 0, not as a value of a boolean kind.
void Flag(RValue& result, bool v) { RValue_FromReal(&result, v ? 1.0 : 0.0); }

// ---- keyboard ------------------------------------------------------------------------------------
void F_KeyboardCheck(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Flag(r, IO_KeyboardCheck(Arg_GetInt32(argc, args, 0))); }
void F_KeyboardCheckPressed(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // Code 1 asks whether any key went down this step and code 0 whether none did; see KeyCheck in
    // io.cpp.
    Flag(r, IO_KeyboardCheckPressed(Arg_GetInt32(argc, args, 0)));
}
void F_KeyboardCheckReleased(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // A key tapped between two steps answers true here and in the pressed check of the same step,
    // while the held check is already false.
    Flag(r, IO_KeyboardCheckReleased(Arg_GetInt32(argc, args, 0)));
}

// The live keyboard, not the step's tables and not remapped; 1 asks for any key from 8 to 254.
void F_KeyboardCheckDirect(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // Code 0 has no special meaning here: it goes to the window like other codes, whereas
    // keyboard_check takes it as "no key".
    const int32_t key = Arg_GetInt32(argc, args, 0);
    bool down = false;
    if (key == 1) {
        // The loop ends at the first key found down; without the !down test a later key that is up
        // would overwrite the answer.
        for (int32_t k = kFirstDirectKey; k <= kLastDirectKey && !down; ++k) down = Window_IsKeyDown(k);
    } else {
        down = Window_IsKeyDown(key);
    }
    Flag(r, down);
}

// A key press or release made by the program: it reaches the game with the window's input.
void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Nothing is written to the key tables here, so the pressed flag is not set by this call
    // itself but by the event when it is handled and folded.
    Window_SynthesizeKey(Arg_GetInt32(argc, args, 0), true);
}
void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Window_SynthesizeKey(Arg_GetInt32(argc, args, 0), false);
}

void F_KeyboardGetNumlock(RValue& r, CInstance*, CInstance*, int, RValue*) { Flag(r, Window_GetNumLock()); }
void F_KeyboardSetNumlock(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const bool on = Arg_GetBool(argc, args, 0);
    // The window is called only when the wanted state differs from the present one, so asking for
    // the state already set does nothing.
    if (on != Window_GetNumLock()) Window_SetNumLock(on);
}

void F_KeyboardSetMap(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The first argument is the key that is pressed, the second the code it counts as. The map
    // acts when a key event is handled, not when a script asks, so checks must name the target
    // code.
    IO_SetKeyMap(Arg_GetInt32(argc, args, 0), Arg_GetInt32(argc, args, 1));
}
void F_KeyboardGetMap(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { Real(r, IO_GetKeyMap(Arg_GetInt32(argc, args, 0))); }
void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int, RValue*) { IO_ResetKeyMap(); }

void F_KeyboardClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t key = Arg_GetInt32(argc, args, 0);
    // The pump must come before the clear. A key-down still waiting in the window's queue would
    // otherwise be handled later and bring the key back at the next fold.
    IO_PumpMessages();
    IO_ClearKey(key);
}

// ---- mouse ---------------------------------------------------------------------------------------
void F_MouseCheckButton(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // Device 0 is the mouse itself. Button -1 asks for any button and 0 for none, as MouseCheck in
    // io.cpp defines them.
    Flag(r, IO_MouseCheck(Arg_GetInt32(argc, args, 0), 0));
}
void F_MouseCheckButtonPressed(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    Flag(r, IO_MouseCheckPressed(Arg_GetInt32(argc, args, 0), 0));
}
void F_MouseCheckButtonReleased(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    Flag(r, IO_MouseCheckReleased(Arg_GetInt32(argc, args, 0), 0));
}
void F_MouseWheelUp(RValue& r, CInstance*, CInstance*, int, RValue*) { Flag(r, IO_WheelUp(0)); }
void F_MouseWheelDown(RValue& r, CInstance*, CInstance*, int, RValue*) { Flag(r, IO_WheelDown(0)); }

void F_MouseClear(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t button = Arg_GetInt32(argc, args, 0);
    IO_PumpMessages();
    // IO_ClearMouseButton accepts only real button numbers, so -1 is spelled out here as a loop
    // over all of them. A 0 reaches the other branch and is ignored there. The wheel flags stay in
    // both cases.
    if (button == -1) {
        for (int32_t b = 1; b <= kIOMouseButtons; ++b) IO_ClearMouseButton(b, 0);
    } else {
        IO_ClearMouseButton(button, 0);
    }
}

void F_IoClear(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // As in the single clears, pending events are taken in first so that they are wiped too.
    IO_PumpMessages();
    IO_Clear();
}

void F_DeviceMouseDbclickEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    IO_SetDoubleClickEnabled(Arg_GetBool(argc, args, 0));
}

// ---- dialogs -------------------------------------------------------------------------------------
// The text form of argument i (undefined when missing), as an owned string.
std::string TextOf(int argc, RValue* args, int i)
{
    RValue undefined{{0}, 0, KIND_UNDEFINED};
    char* text = RValue_ToNewText(argc > i ? &args[i] : &undefined);
    std::string s = text;
    // RValue_ToNewText hands over a buffer that must go back to the memory manager; the text is
    // copied into s first, so callers have nothing to free.
    MemoryManager_Free(text);
    return s;
}

// The value's text in the message box; nothing the player typed or clicked there reaches the game.
void F_ShowMessage(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The temporary string lives until the end of the full statement, so its c_str() stays valid
    // for the whole call.
    Window_ShowMessage(TextOf(argc, args, 0).c_str());
    IO_Clear();
}

void F_ShowError(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* text = Arg_GetString(argc, args, 0);
    Arg_GetBool(argc, args, 1);  // read, no further effect
    // The text goes through "%s" so that a percent sign in it is printed and not read as a format.
    Error_Report("%s", text);
}

void F_ShowInfo(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Only a console line is written; the result is left alone.
    OutputConsole->Output("show_info(str) not supported\n");
    IO_Clear();
}

void F_LoadInfo(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    OutputConsole->Output("load_info(str) not supported\n");
    // The argument is not read, and the script gets 0 whatever it passed.
    Real(r, 0);
}

void F_ShowQuestion(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // The answer is stored before the input is wiped; IO_Clear touches only input state, so it
    // cannot disturb the result.
    Real(r, Question_Show(TextOf(argc, args, 0).c_str()) ? 1 : 0);
    IO_Clear();
}
void F_GetString(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string entered;
    // The return value is not looked at: after a cancel the script gets what the call left in
    // entered, which starts empty. The second argument may be of another kind than string, since
    // TextOf converts it.
    InputQuery_Show(Arg_GetString(argc, args, 0), TextOf(argc, args, 1).c_str(), &entered);
    RValue_SetString(&r, entered.c_str());
    IO_Clear();
}
// The entered text's leading number (0 when there is none); no value when cancelled.
void F_GetInteger(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string entered;
    // atof keeps a fraction and stops at the first character that does not fit: "3.7" gives 3.7,
    // "12abc" gives 12. On a cancel r is not written, so it keeps what the caller put there.
    if (InputQuery_Show(Arg_GetString(argc, args, 0), TextOf(argc, args, 1).c_str(), &entered)) Real(r, std::atof(entered.c_str()));
    IO_Clear();
}
void F_ShowMessageAsync(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // The script receives the number the request call returns. Unlike show_message, this leaves
    // the input state as it is.
    Real(r, DialogRequest_AddMessage(TextOf(argc, args, 0).c_str()));
}
void F_ShowQuestionAsync(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(r, DialogRequest_AddQuestion(TextOf(argc, args, 0).c_str()));
}
void F_GetStringAsync(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // Also serves get_integer_async, so the default may be a number; TextOf turns it into text.
    Real(r, DialogRequest_AddInput(Arg_GetString(argc, args, 0), TextOf(argc, args, 1).c_str()));
}
void F_GetLoginAsync(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(r, DialogRequest_AddLogin(Arg_GetString(argc, args, 0), Arg_GetString(argc, args, 1)));
}

// The chosen path, or "" when the player cancelled; nothing of the dialog reaches the game.
void FileDialogResult(RValue& r, const std::optional<std::string>& chosen)
{
    // A cancel and an empty path look the same to the script. RValue_SetString is always given a
    // real string, never a null pointer.
    RValue_SetString(&r, chosen ? chosen->c_str() : "");
    IO_Clear();
}
void F_GetOpenFilename(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // The two null pointers stand where the _ext form passes its third and fourth script
    // arguments.
    FileDialogResult(r, FileDialog_Open(Arg_GetString(argc, args, 0), Arg_GetString(argc, args, 1), nullptr, nullptr));
}
void F_GetOpenFilenameExt(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    FileDialogResult(r, FileDialog_Open(Arg_GetString(argc, args, 0), Arg_GetString(argc, args, 1), Arg_GetString(argc, args, 2),
                                        Arg_GetString(argc, args, 3)));
}
void F_GetSaveFilename(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    FileDialogResult(r, FileDialog_Save(Arg_GetString(argc, args, 0), Arg_GetString(argc, args, 1), nullptr, nullptr));
}
void F_GetSaveFilenameExt(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    FileDialogResult(r, FileDialog_Save(Arg_GetString(argc, args, 0), Arg_GetString(argc, args, 1), Arg_GetString(argc, args, 2),
                                        Arg_GetString(argc, args, 3)));
}

void Add(const char* name, BuiltinRoutine routine, int32_t argumentCount) { Code_Function_Add(name, routine, argumentCount, false); }

}  // namespace

// The display name may be null or empty: the pointer is tested before its first character is read,
// and both cases take the fallback caption.
void Interaction_RegisterBuiltins(const char* displayName, bool newerFormat)
{
    // The dialogs take their title from the window caption.
    Window_SetCaption(displayName && *displayName ? displayName : "Made with Mirevo");
    Add("show_message", F_ShowMessage, 1);
    Add("show_question", F_ShowQuestion, 1);
    Add("show_message_async", F_ShowMessageAsync, 1);
    Add("show_question_async", F_ShowQuestionAsync, 1);
    Add("show_error", F_ShowError, 2);
    Add("show_info", F_ShowInfo, 0);
    Add("load_info", F_LoadInfo, 1);
    Add("highscore_clear", F_HighscoreClear, 0);
    Add("highscore_add", F_HighscoreAdd, 2);
    Add("highscore_value", F_HighscoreValue, 1);
    Add("highscore_name", F_HighscoreName, 1);
    Add("draw_highscore", Builtin_NoOp, 4);  // the renderer's routine replaces it (gfx/highscore_draw.h)
    Add("get_integer", F_GetInteger, 2);
    // Shares the string routine, so the entered text is not turned into a number here.
    Add("get_integer_async", F_GetStringAsync, 2);
    Add("get_string", F_GetString, 2);
    Add("get_string_async", F_GetStringAsync, 2);
    Add("get_login_async", F_GetLoginAsync, 2);
    Add("get_open_filename", F_GetOpenFilename, 2);
    Add("get_save_filename", F_GetSaveFilename, 2);
    Add("get_open_filename_ext", F_GetOpenFilenameExt, 4);
    Add("get_save_filename_ext", F_GetSaveFilenameExt, 4);
    Add("keyboard_get_numlock", F_KeyboardGetNumlock, 0);
    Add("keyboard_set_numlock", F_KeyboardSetNumlock, 1);
    Add("keyboard_key_press", F_KeyboardKeyPress, 1);
    Add("keyboard_key_release", F_KeyboardKeyRelease, 1);
    Add("keyboard_set_map", F_KeyboardSetMap, 2);
    Add("keyboard_get_map", F_KeyboardGetMap, 1);
    Add("keyboard_unset_map", F_KeyboardUnsetMap, 0);
    Add("keyboard_check", F_KeyboardCheck, 1);
    Add("keyboard_check_pressed", F_KeyboardCheckPressed, 1);
    Add("keyboard_check_released", F_KeyboardCheckReleased, 1);
    Add("keyboard_check_direct", F_KeyboardCheckDirect, 1);
    Add("mouse_check_button", F_MouseCheckButton, 1);
    Add("mouse_check_button_pressed", F_MouseCheckButtonPressed, 1);
    Add("mouse_check_button_released", F_MouseCheckButtonReleased, 1);
    Add("mouse_wheel_up", F_MouseWheelUp, 0);
    Add("mouse_wheel_down", F_MouseWheelDown, 0);
    // The names resolve in newer games but the calls do nothing. The rows sit between the wheel
    // checks and the clears, so in those games the later rows are registered four places further
    // on.
    if (newerFormat) {
        Add("keyboard_virtual_show", Builtin_NoOp, 4);
        Add("keyboard_virtual_hide", Builtin_NoOp, 0);
        Add("keyboard_virtual_status", Builtin_NoOp, 0);
        Add("keyboard_virtual_height", Builtin_NoOp, 0);
    }
    Add("keyboard_clear", F_KeyboardClear, 1);
    Add("mouse_clear", F_MouseClear, 1);
    Add("io_clear", F_IoClear, 0);
    Add("device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0);
    Add("browser_input_capture", Builtin_NoOp, 1);
    if (newerFormat) Gesture_RegisterBuiltins();
}
