// The script file `main`: masks, ground probes and motion, actor helpers, view tests.
#include "game/link/entries.h"
#include "game/scripts/binder.h"

using namespace game;

ORV_SCRIPT_LEAST_FORM(set_mask)
ORV_SCRIPT_LEAST_FORM(on_land)
ORV_SCRIPT_LEAST_FORM(on_ice)
ORV_SCRIPT_LEAST_FORM(pos_land)
ORV_SCRIPT_LEAST_FORM(player_on_me)
ORV_SCRIPT_LEAST_FORM(player_land_me)
ORV_SCRIPT_LEAST_FORM(move_x)
ORV_SCRIPT_LEAST_FORM(move_y)
ORV_SCRIPT_LEAST_FORM(deact_hitbox)
ORV_SCRIPT_LEAST_FORM(act_hitbox)
ORV_SCRIPT_LEAST_FORM(view_dir)
ORV_SCRIPT_LEAST_FORM(player_dir)
ORV_SCRIPT_LEAST_FORM(view_lerp)
ORV_SCRIPT_LEAST_FORM(in_view)
ORV_SCRIPT_LEAST_FORM(has_player)
ORV_SCRIPT_LEAST_FORM(calc_daxy)
ORV_SCRIPT_LEAST_FORM(is_come)
ORV_SCRIPT_LEAST_FORM(clean_stage)
ORV_SCRIPT_LEAST_FORM(init_spd)

RValue& mvl_GlobalScript_main(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_GlobalScript_main");
    BindScripts(c, {{v_set_mask, mvl_Script_set_mask},
                    {v_on_land, mvl_Script_on_land},
                    {v_on_ice, mvl_Script_on_ice},
                    {v_pos_land, mvl_Script_pos_land},
                    {v_player_on_me, mvl_Script_player_on_me},
                    {v_player_land_me, mvl_Script_player_land_me},
                    {v_move_x, mvl_Script_move_x},
                    {v_move_y, mvl_Script_move_y},
                    {v_deact_hitbox, mvl_Script_deact_hitbox},
                    {v_act_hitbox, mvl_Script_act_hitbox},
                    {v_view_dir, mvl_Script_view_dir},
                    {v_player_dir, mvl_Script_player_dir},
                    {v_view_lerp, mvl_Script_view_lerp},
                    {v_in_view, mvl_Script_in_view},
                    {v_has_player, mvl_Script_has_player},
                    {v_calc_daxy, mvl_Script_calc_daxy},
                    {v_is_come, mvl_Script_is_come},
                    {v_clean_stage, mvl_Script_clean_stage},
                    {v_init_spd, mvl_Script_init_spd}});
    return c.ret();
}
