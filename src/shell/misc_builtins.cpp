// The miscellaneous family's registration, in its fixed row order.
#include "shell/misc_builtins.h"

#include "script/builtins.h"
#include "script/error.h"
#include "script/struct_builtins.h"
#include "script/clock_builtins.h"
#include "script/date.h"
#include "shell/game_file.h"
#include "world/events.h"
#include "world/variable_instance_builtins.h"
#include "world/world_hooks.h"

namespace {

constexpr uint32_t kInfoNoExternalCalls = 0x1000;  // info flag bit 12

struct Row {
    const char* name;
    int32_t argumentCount;
};

// Rows of this family whose routines belong to subsystems not built yet.
void AddNoOps(const Row* rows, int count)
{
    for (int i = 0; i < count; ++i) Code_Function_Add(rows[i].name, Builtin_NoOp, rows[i].argumentCount, false);
}
template <int N>
void AddNoOps(const Row (&rows)[N])
{
    AddNoOps(rows, N);
}

const Row kExternal[] = {{"external_define", -1}, {"external_call", -1}, {"external_free", 1}};
const Row kWindow[] = {{"window_handle", 0}, {"window_device", 0}};
const Row kDebugOutput[] = {{"show_debug_message", -1}, {"show_debug_message_ext", 2}, {"show_debug_overlay", 1}, {"debug_event", -1}};
const Row kGif[] = {{"gif_add_surface", 3}, {"gif_save", 2}, {"gif_save_buffer", 1}, {"gif_open", -1}};
const Row kClipboard[] = {{"clipboard_has_text", 0}, {"clipboard_set_text", 1}, {"clipboard_get_text", 0}};
const Row kExtensions[] = {{"extension_exists", 1},           {"extension_get_version", 1},      {"extension_get_options", 1},
                           {"extension_get_option_count", 1}, {"extension_get_option_names", 1}, {"extension_get_option_value", 2}};

}  // namespace

void Misc_RegisterFamily(const MiscFamilyFacts& facts)
{
    Event_RegisterFunctions();
    if (!(facts.infoFlags & kInfoNoExternalCalls)) AddNoOps(kExternal);
    AddNoOps(kWindow);
    AddNoOps(kDebugOutput);
    Code_Function_Add("debug_get_callstack", F_DebugGetCallstack, 0, false);
    if (facts.version2) AddNoOps(kGif);
    Alarm_RegisterFunctions();
    Variable_RegisterGlobalBuiltins();
    VariableInstance_RegisterBuiltins();
    Struct_RegisterBuiltins();
    if (facts.version2) Collector_RegisterBuiltins();
    AddNoOps(kClipboard);
    Date_RegisterBuiltins();
    Clock_RegisterMiscBuiltins();
    AddNoOps(kExtensions);
}

void Misc_RegisterFunctions()
{
    const GameFileHeader& header = GameFile_Header();
    Misc_RegisterFamily({header.infoFlags, header.version2});
}
