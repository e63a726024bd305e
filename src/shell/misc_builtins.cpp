// The miscellaneous family's registration, in its fixed row order.
#include "shell/misc_builtins.h"

#include "script/builtins.h"
#include "script/error.h"
#include "script/struct_builtins.h"
#include "script/clock_builtins.h"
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
const Row kDates[] = {
    {"date_current_datetime", 0},
    {"date_create_datetime", 6},
    {"date_valid_datetime", 6},
    {"date_inc_year", 2},
    {"date_inc_month", 2},
    {"date_inc_week", 2},
    {"date_inc_day", 2},
    {"date_inc_hour", 2},
    {"date_inc_minute", 2},
    {"date_inc_second", 2},
    {"date_get_year", 1},
    {"date_get_month", 1},
    {"date_get_week", 1},
    {"date_get_day", 1},
    {"date_get_hour", 1},
    {"date_get_minute", 1},
    {"date_get_second", 1},
    {"date_get_weekday", 1},
    {"date_get_day_of_year", 1},
    {"date_get_hour_of_year", 1},
    {"date_get_minute_of_year", 1},
    {"date_get_second_of_year", 1},
    {"date_year_span", 2},
    {"date_month_span", 2},
    {"date_week_span", 2},
    {"date_day_span", 2},
    {"date_hour_span", 2},
    {"date_minute_span", 2},
    {"date_second_span", 2},
    {"date_compare_datetime", 2},
    {"date_compare_date", 2},
    {"date_compare_time", 2},
    {"date_date_of", 1},
    {"date_time_of", 1},
    {"date_datetime_string", 1},
    {"date_date_string", 1},
    {"date_time_string", 1},
    {"date_days_in_month", 1},
    {"date_days_in_year", 1},
    {"date_leap_year", 1},
    {"date_is_today", 1},
    {"date_set_timezone", 1},
    {"date_get_timezone", 0},
};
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
    AddNoOps(kDates);
    Clock_RegisterMiscBuiltins();
    AddNoOps(kExtensions);
}

void Misc_RegisterFunctions()
{
    const GameFileHeader& header = GameFile_Header();
    Misc_RegisterFamily({header.infoFlags, header.version2});
}
