// The "Gamepad.." family: the pad built-ins, then the mapping database and the pads back end.
#include "input/gamepad_builtins.h"

#include <cstdlib>

#include "core/console.h"
#include "core/ref_string.h"
#include "input/gamepad.h"
#include "input/gamepad_mapping.h"
#include "script/arguments.h"
#include "script/builtins.h"
#include "script/error.h"

namespace {

const char* const kOutOfRange = "device index out of range";

void Real(RValue& r, double v) { RValue_FromReal(&r, v); }

// The pad named by argument 0, or null when the index is out of range.
Gamepad_Class* Pad(int argc, RValue* args, int32_t* slot = nullptr)
{
    // Null also means an empty slot inside the table, so callers test the pad before using it. The
    // index goes out through slot because the constant translation and the option messages need
    // the number, not the pad.
    const int32_t index = Arg_GetInt32(argc, args, 0);
    if (slot) *slot = index;
    return Gamepad_Get(index);
}

void F_IsSupported(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, XInput_IsLoaded() ? 1 : 0); }
// Counts slots, empty and disconnected ones included; gamepad_is_connected tells which are in use.
void F_GetDeviceCount(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, Gamepad_Count()); }

void F_IsConnected(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const Gamepad_Class* pad = Pad(argc, args);
    Real(r, pad && pad->IsConnected() ? 1 : 0);
}

void F_GetDescription(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const Gamepad_Class* pad = Pad(argc, args);
    RValue_SetString(&r, pad ? pad->Description() : "");
}

// The two tunings: readers give 0 out of range; setters take 0 to 1 and report anything else.
template <float Gamepad_Class::*Field>
void GetTuning(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const Gamepad_Class* pad = Pad(argc, args);
    Real(r, pad ? pad->*Field : 0);
}
// Field is a pointer to member given as a template argument, so each tuning gets its own handler
// from one body, and comparing it picks the message.
template <float Gamepad_Class::*Field>
void SetTuning(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result is set first, so that both early returns below leave a 0.
    Real(r, 0);
    Gamepad_Class* pad = Pad(argc, args);
    const float v = Arg_GetFloat(argc, args, 1);
    if (!pad) return;
    // Both ends are allowed: 0 and 1 are stored, while 1.5 is reported and the old tuning stays.
    if (v < 0 || v > 1) {
        Error_Report("%s", Field == &Gamepad_Class::buttonThreshold ? "Button threshold is outside the accepted range"
                                                                    : "Axis dead zone is outside the accepted range");
        return;
    }
    pad->*Field = v;
}

// Count is ButtonCount, AxisCount or HatCount, which themselves give 0 for a disconnected pad, so
// a 0 does not tell an absent pad from a disconnected one.
template <int32_t (Gamepad_Class::*Count)() const>
void F_Count(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const Gamepad_Class* pad = Pad(argc, args);
    Real(r, pad ? (pad->*Count)() : 0);
}

// The value built-ins: the missing back end reported first, then argument 1 read on the pad of
// argument 0 (with its slot, for the pad constants); 0 out of range.
template <class Read>
void ReadPad(RValue& r, int argc, RValue* args, Read read)
{
    // Called before the pad is looked up, so the missing back end is reported even when the index
    // is bad.
    XInput_ReportMissing();
    int32_t slot = 0;
    const Gamepad_Class* pad = Pad(argc, args, &slot);
    const int32_t code = Arg_GetInt32(argc, args, 1);
    // read runs only when there is a pad. It gets the slot as well, because the same constant
    // stands for different indices on standard and joystick pads.
    Real(r, pad ? read(*pad, slot, code) : 0);
}

// Test is a template argument, so the lambda needs no capture. gamepad_button_check(0, 32769) is
// translated to index 12, and ButtonDown compares that button's value with the threshold: at 0.5,
// a value of 0.8 gives 1 and 0.3 gives 0.
template <bool (Gamepad_Class::*Test)(int32_t) const>
void F_ButtonTest(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    ReadPad(r, argc, args, [](const Gamepad_Class& pad, int32_t slot, int32_t code) {
        return (pad.*Test)(Gamepad_TranslateButton(slot, code)) ? 1.0 : 0.0;
    });
}

void F_ButtonValue(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // No threshold applies: constant 32775 on slot 0 becomes index 10, and a stored 0.25 comes
    // back as 0.25, although gamepad_button_check gives 0 for it at the default threshold of 0.5.
    ReadPad(r, argc, args, [](const Gamepad_Class& pad, int32_t slot, int32_t code) {
        return double(pad.ButtonValue(Gamepad_TranslateButton(slot, code)));
    });
}

void F_AxisValue(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    // Negation and dead zone are applied inside AxisValue. Constant 32786 on slot 0 carries the
    // negate flag, so a stored -0.5 reads as 0.5 while the dead zone is 0.
    ReadPad(r, argc, args,
            [](const Gamepad_Class& pad, int32_t slot, int32_t code) { return double(pad.AxisValue(Gamepad_TranslateAxis(slot, code))); });
}

// The hat number is not translated.
void F_HatValue(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    ReadPad(r, argc, args, [](const Gamepad_Class& pad, int32_t, int32_t hat) { return double(pad.HatValue(hat)); });
}

void F_RemoveMapping(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Gamepad_Class* pad = Pad(argc, args)) pad->RemoveMapping();
}

void F_TestMapping(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    Gamepad_Class* pad = Pad(argc, args);
    const char* text = Arg_GetString(argc, args, 1);
    if (pad) pad->TestMapping(text);
}

void F_GetMapping(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const Gamepad_Class* pad = Pad(argc, args);
    // An absent pad and a pad without a mapping give two different texts. Both come back as
    // ordinary strings, so a script must tell them from a real mapping line.
    if (!pad) RValue_SetString(&r, kOutOfRange);
    else if (!pad->Mapping()) RValue_SetString(&r, "no mapping");
    else RValue_SetString(&r, GamepadMapping_ToText(*pad->Mapping()).c_str());
}

void F_GetGuid(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    const Gamepad_Class* pad = Pad(argc, args);
    if (!pad) RValue_SetString(&r, kOutOfRange);
    else RValue_SetString(&r, pad->Guid().empty() ? "none" : pad->Guid().c_str());
}

void F_SetVibration(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    XInput_ReportMissing();
    Real(r, 0);
    Gamepad_Class* pad = Pad(argc, args);
    const float left = Arg_GetFloat(argc, args, 1), right = Arg_GetFloat(argc, args, 2);
    // The pad clamps the strengths, so 1.5 becomes 1 without the report the tuning setters give.
    // They are only stored here, not sent to a device.
    if (pad) pad->SetVibration(left, right);
}

// The line joins the database (a line that does not parse is reported and left out).
void F_AddMappingFromString(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GamepadMappingDb_AddText(Arg_GetString(argc, args, 0));
}

void F_AddMappingFromFile(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    Real(r, GamepadMappingDb_AddFile(Arg_GetString(argc, args, 0)));
}

void F_GetHardwareMappings(RValue& r, CInstance*, CInstance*, int, RValue*) { RValue_SetString(&r, GamepadMappingDb_AllText().c_str()); }

void F_SetColour(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    XInput_ReportMissing();
    Real(r, 0);
    Arg_GetInt32(argc, args, 0);
    Arg_GetInt32(argc, args, 1);
}

// The option name: a string argument, else none.
const char* OptionName(int argc, RValue* args)
{
    // The kind is checked first, so a number is not turned into a name. A null name matches
    // nothing in FindOption, and the caller then prints its failure line.
    return argc > 1 && RValue_GetKind(&args[1]) == KIND_STRING ? Arg_GetString(argc, args, 1) : nullptr;
}

void F_SetOption(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    XInput_ReportMissing();
    RValue_FromBool(&r, false);
    int32_t slot = 0;
    Gamepad_Class* pad = Pad(argc, args, &slot);
    if (!pad) return;
    const char* name = OptionName(argc, args);
    // Takes the place of a missing third argument, so that args is not read past its end.
    RValue undefined{{0}, 0, KIND_UNDEFINED};
    if (pad->SetOption(name, argc > 2 ? &args[2] : &undefined)) RValue_FromBool(&r, true);
    else OutputConsole->Output("Failed to set option '%s' for gamepad %d.\n", name ? name : "", slot);
}

void F_GetOption(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    XInput_ReportMissing();
    int32_t slot = 0;
    Gamepad_Class* pad = Pad(argc, args, &slot);
    if (!pad) return;
    const char* name = OptionName(argc, args);
    if (const Gamepad_Class::Option* option = pad->FindOption(name)) RValue_Copy(&r, &option->value);
    else OutputConsole->Output("Could not get option '%s' for gamepad %d.\n", name ? name : "", slot);
}

using G = Gamepad_Class;
// Each row gives the script name, the handler and the number of arguments. The template handlers
// appear once for each member they serve, and both spellings of the colour setter share one
// handler.
const BuiltinRow kRows[] = {
    {"gamepad_is_supported", F_IsSupported, 0},
    {"gamepad_get_device_count", F_GetDeviceCount, 0},
    {"gamepad_is_connected", F_IsConnected, 1},
    {"gamepad_get_description", F_GetDescription, 1},
    {"gamepad_get_button_threshold", GetTuning<&G::buttonThreshold>, 1},
    {"gamepad_set_button_threshold", SetTuning<&G::buttonThreshold>, 2},
    {"gamepad_get_axis_deadzone", GetTuning<&G::axisDeadzone>, 1},
    {"gamepad_set_axis_deadzone", SetTuning<&G::axisDeadzone>, 2},
    {"gamepad_button_count", F_Count<&G::ButtonCount>, 1},
    {"gamepad_button_check", F_ButtonTest<&G::ButtonDown>, 2},
    {"gamepad_button_check_pressed", F_ButtonTest<&G::ButtonPressed>, 2},
    {"gamepad_button_check_released", F_ButtonTest<&G::ButtonReleased>, 2},
    {"gamepad_button_value", F_ButtonValue, 2},
    {"gamepad_axis_count", F_Count<&G::AxisCount>, 1},
    {"gamepad_axis_value", F_AxisValue, 2},
    {"gamepad_hat_value", F_HatValue, 2},
    {"gamepad_hat_count", F_Count<&G::HatCount>, 1},
    {"gamepad_remove_mapping", F_RemoveMapping, 1},
    {"gamepad_test_mapping", F_TestMapping, 2},
    {"gamepad_get_mapping", F_GetMapping, 1},
    {"gamepad_get_guid", F_GetGuid, 1},
    {"gamepad_set_vibration", F_SetVibration, 3},
    {"gamepad_add_hardware_mapping_from_string", F_AddMappingFromString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_AddMappingFromFile, 1},
    {"gamepad_get_hardware_mappings", F_GetHardwareMappings, 0},
    {"gamepad_set_color", F_SetColour, 2},
    {"gamepad_set_colour", F_SetColour, 2},
    {"gamepad_set_option", F_SetOption, 3},
    {"gamepad_get_option", F_GetOption, 2},
};

}  // namespace

void Gamepad_RegisterBuiltins(const GamepadStartup& startup)
{
    Code_Function_AddRows(kRows);
    GamepadMappingDb_AddText(kGamepadBuiltinMappings);
    // The folders are set before the file is added, because its bare name says nothing of where it
    // lies.
    GamepadMappingDb_SetFolders(startup.saveFolder, startup.bundleFolder);
    // The result is ignored, so startup goes on whether or not the file adds anything.
    GamepadMappingDb_AddFile("gamecontrollerdb.txt");
    // The environment's mapping lines join the database too.
    if (const char* env = std::getenv("SDL_GAMECONTROLLERCONFIG"); env && *env) GamepadMappingDb_AddText(env);
    // The back end opens last, so that a BindGuid made from here on can match lines from all three
    // sources.
    XInput_Load(startup.backend);
}
