// The miscellaneous family's registration, in its fixed row order.
#include "shell/misc_builtins.h"

#include "gfx/image_save_builtins.h"
#include "script/builtins.h"
#include "script/clock_builtins.h"
#include "script/date.h"
#include "script/error.h"
#include "script/struct_builtins.h"
#include "shell/extension.h"
#include "shell/external_call.h"
#include "shell/game_file.h"
#include "world/views/debug_builtins.h"
#include "world/events/events.h"
#include "world/instances/variable_instance_builtins.h"
#include "world/views/window_builtins.h"
#include "world/world_hooks.h"

namespace {

constexpr uint32_t kInfoNoExternalCalls = 0x1000;  // info flag bit 12

}  // namespace

// The sequence of calls is the family's row order, so a row moved or inserted here shifts the ones
// after it.
void Misc_RegisterFamily(const MiscFamilyFacts& facts)
{
    Event_RegisterFunctions();
    // A set bit leaves the three names unregistered instead of giving them a no-op: flags of
    // 0x1000 skip them, flags of 0x0FFF add them.
    if (!(facts.infoFlags & kInfoNoExternalCalls)) {
        // The -1 stands where other rows give their argument count, as this call takes a varying
        // number.
        Code_Function_Add("external_define", F_ExternalDefine, -1, false);
        Code_Function_Add("external_call", F_ExternalCall, -1, false);
        Code_Function_Add("external_free", F_ExternalFree, 1, false);
    }
    Code_Function_Add("window_handle", F_WindowHandle, 0, false);
    Code_Function_Add("window_device", F_WindowDevice, 0, false);
    Debug_RegisterBuiltins();
    Code_Function_Add("debug_get_callstack", F_DebugGetCallstack, 0, false);
    if (facts.version2) GR_RegisterGifBuiltins();
    Alarm_RegisterFunctions();
    Variable_RegisterGlobalBuiltins();
    VariableInstance_RegisterBuiltins();
    Struct_RegisterBuiltins();
    // The version is tested a second time because the collector's rows come after the variable and
    // struct rows, apart from the GIF ones.
    if (facts.version2) Collector_RegisterBuiltins();
    Code_Function_Add("clipboard_has_text", F_ClipboardHasText, 0, false);
    Code_Function_Add("clipboard_set_text", F_ClipboardSetText, 1, false);
    Code_Function_Add("clipboard_get_text", F_ClipboardGetText, 0, false);
    Date_RegisterBuiltins();
    Clock_RegisterMiscBuiltins();
    Extension_RegisterBuiltins();
}

void Misc_RegisterFunctions()
{
    const GameFileHeader& header = GameFile_Header();
    // The header must be loaded by now, since both conditions come from it. The braces fill
    // MiscFamilyFacts by position, so its field order matters.
    Misc_RegisterFamily({header.infoFlags, header.version2});
}
