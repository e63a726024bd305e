// The runner's built-ins and built-in variables that the front end and the bosses call are all
// registered when the game starts, and every built-in the game's code names is found.
#include <gtest/gtest.h>

#include "core/variable_names.h"
#include "game/code/names.h"
#include "script/builtins.h"
#include "support/game_harness.h"

namespace runner_services_test {

TEST(RunnerServices, EveryBuiltInTheFrontEndAndTheBossesCallIsRegistered)
{
    GameHarness game;
    game.StartGame();
    const char* functions[] = {
        // values, randomness, arithmetic, arrays, texts
        "randomize", "random", "random_range", "choose", "abs", "min", "max", "clamp", "point_direction", "array_length",
        "int64", "string", "chr", "@@NewMVLArray@@", "@@NewMVLObject@@",
        // window, GUI, web
        "window_set_size", "window_center", "display_set_gui_size", "url_open",
        // instances and events
        "instance_create_depth", "instance_destroy", "event_inherited", "event_user",
        // rooms and cameras
        "room_goto", "camera_set_view_size",
        // drawing and fonts
        "draw_self", "draw_sprite", "draw_sprite_ext", "draw_rectangle_color", "make_colour_rgb", "shader_set",
        "shader_reset", "display_reset", "surface_resize", "font_add",
        // keys and pads
        "keyboard_check", "keyboard_check_pressed", "gamepad_is_connected", "gamepad_axis_value", "gamepad_button_check",
        "gamepad_button_check_pressed",
        // sound
        "audio_play_sound", "audio_stop_sound", "audio_stop_all", "audio_is_playing", "audio_sound_get_track_position",
        "audio_sound_set_track_position", "audio_sound_get_gain", "audio_sound_gain",
        // ini files and maps
        "ini_open", "ini_read_real", "ini_write_real", "ini_close", "ds_map_create", "ds_map_set", "ds_map_exists",
        "ds_map_find_value", "ds_map_destroy",
    };
    for (const char* name : functions) {
        int32_t index = -1;
        EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
    }
    const char* variables[] = {
        "x",          "y",           "xstart",     "ystart",     "depth",        "persistent",   "visible",
        "sprite_index", "image_index", "image_speed", "image_xscale", "image_yscale", "mask_index", "bbox_left",
        "bbox_right", "bbox_top",    "bbox_bottom", "direction",  "id",           "alarm",        "application_surface",
        "view_enabled", "view_visible", "view_camera", "keyboard_key",
    };
    for (const char* name : variables) EXPECT_GE(Code_Variable_FindByKind(name, 3), 0) << name;
    int32_t none = -1;
    EXPECT_FALSE(Code_Function_Find("no_such_builtin", &none));
    EXPECT_LT(Code_Variable_FindByKind("no_such_variable", 3), 0);

    // Every built-in the compiled game names resolved to a row.
    for (CodeLinkFunction** f = game::LinkFunctions(); *f; ++f) EXPECT_GE((*f)->index, 0) << (*f)->name;
}

}  // namespace runner_services_test
