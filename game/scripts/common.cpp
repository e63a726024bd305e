// The script file `common`: window size, text, instance creation, drawing, sounds and timing
// shortcuts shared by every object.
#include "game/link/entries.h"
#include "game/scripts/binder.h"

using namespace game;

ORV_SCRIPT_LEAST_FORM(window_size)
ORV_SCRIPT_LEAST_FORM(num_string)
ORV_SCRIPT_LEAST_FORM(show_text)
ORV_SCRIPT_LEAST_FORM(show_en_text)
ORV_SCRIPT_LEAST_FORM(show_zh_text)
ORV_SCRIPT_LEAST_FORM(show_shadow_text)
ORV_SCRIPT_LEAST_FORM(show_en_shadow_text)
ORV_SCRIPT_LEAST_FORM(show_zh_shadow_text)
ORV_SCRIPT_LEAST_FORM(create)
ORV_SCRIPT_LEAST_FORM(draw_spr)
ORV_SCRIPT_LEAST_FORM(play_sound)
ORV_SCRIPT_LEAST_FORM(play_sound_loop)
ORV_SCRIPT_LEAST_FORM(less_time)
ORV_SCRIPT_LEAST_FORM(num_time)
ORV_SCRIPT_LEAST_FORM(draw_black)
ORV_SCRIPT_LEAST_FORM(draw_black_view)
ORV_SCRIPT_LEAST_FORM(swing)
ORV_SCRIPT_LEAST_FORM(background_x)
ORV_SCRIPT_LEAST_FORM(background_y)
ORV_SCRIPT_LEAST_FORM(coll_rect)

// `background_x` and `background_y` are the names of built-in variables of the runner, so their
// scripts stay unbound (callable directly); the other eighteen are bound.
RValue& mvl_GlobalScript_common(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_GlobalScript_common");
    BindScripts(c, {{v_window_size, mvl_Script_window_size},
                    {v_num_string, mvl_Script_num_string},
                    {v_show_text, mvl_Script_show_text},
                    {v_show_en_text, mvl_Script_show_en_text},
                    {v_show_zh_text, mvl_Script_show_zh_text},
                    {v_show_shadow_text, mvl_Script_show_shadow_text},
                    {v_show_en_shadow_text, mvl_Script_show_en_shadow_text},
                    {v_show_zh_shadow_text, mvl_Script_show_zh_shadow_text},
                    {v_create, mvl_Script_create},
                    {v_draw_spr, mvl_Script_draw_spr},
                    {v_play_sound, mvl_Script_play_sound},
                    {v_play_sound_loop, mvl_Script_play_sound_loop},
                    {v_less_time, mvl_Script_less_time},
                    {v_num_time, mvl_Script_num_time},
                    {v_draw_black, mvl_Script_draw_black},
                    {v_draw_black_view, mvl_Script_draw_black_view},
                    {v_swing, mvl_Script_swing},
                    {v_coll_rect, mvl_Script_coll_rect}});
    return c.ret();
}
