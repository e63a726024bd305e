// The miscellaneous family's registration: its rows in their fixed order, with the external-call
// rows and the GIF and collector rows present only when the game's facts ask for them.
#include <gtest/gtest.h>

#include <vector>

#include "script/builtins.h"
#include "shell/misc_builtins.h"

namespace misc_builtins_test {

// Starts from -1 so that a name missing from the table reads as a negative row, which is how the
// tests below tell an absent row from row 0.
int32_t Row(const char* name)
{
    int32_t id = -1;
    Code_Function_Find(name, &id);
    return id;
}

TEST(MiscBuiltins, RowsInOrderWithTheirConditions)
{
    const char* const order[] = {
        "event_inherited",
        "event_perform_async",
        "event_perform_object",
        "window_handle",
        "show_debug_message",
        "debug_get_callstack",
        "alarm_set",
        "alarm_get",
        "variable_global_set",
        "variable_instance_exists",
        "variable_struct_exists",
        "variable_clone",
        "struct_foreach",
        "static_set",
        "clipboard_get_text",
        "date_get_timezone",
        "game_set_speed",
        "extension_get_option_value",
    };
    Code_Function_Clear();
    Misc_RegisterFamily({0, false});
    int32_t previous = -1;
    // Starting from -1 and asking for a strict rise proves both presence and order, since a
    // missing name gives -1 and fails. Gaps are accepted, so the family may hold other rows
    // between these.
    for (const char* name : order) {
        const int32_t row = Row(name);
        EXPECT_GT(row, previous) << name;
        previous = row;
    }
    EXPECT_GE(Row("external_call"), 0);
    EXPECT_LT(Row("gif_save"), 0);
    EXPECT_LT(Row("gc_collect"), 0);

    // Cleared before the second registration, or the rows of the first would still answer and the
    // absence of external_call could not be seen.
    Code_Function_Clear();
    Misc_RegisterFamily({0x1000, true});
    EXPECT_LT(Row("external_call"), 0);
    EXPECT_GT(Row("gif_open"), Row("debug_get_callstack"));
    EXPECT_LT(Row("gif_open"), Row("alarm_set"));
    EXPECT_GT(Row("gc_collect"), Row("static_set"));
    EXPECT_LT(Row("gc_get_target_frame_time"), Row("clipboard_has_text"));
    Code_Function_Clear();
}

}  // namespace misc_builtins_test
