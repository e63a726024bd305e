// The script file `animation`: the actors' state machines and sprite animation.
#include "game/link/entries.h"
#include "game/scripts/binder.h"

using namespace game;

ORV_SCRIPT_LEAST_FORM(anim_init)
ORV_SCRIPT_LEAST_FORM(anim_add)
ORV_SCRIPT_LEAST_FORM(anim_switch)
ORV_SCRIPT_LEAST_FORM(anim_switch_keep)
ORV_SCRIPT_LEAST_FORM(anim_restart)
ORV_SCRIPT_LEAST_FORM(anim_update)
ORV_SCRIPT_LEAST_FORM(anim_destroy)
ORV_SCRIPT_LEAST_FORM(anim_end)

RValue& mvl_GlobalScript_animation(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_GlobalScript_animation");
    BindScripts(c, {{v_anim_init, mvl_Script_anim_init},
                    {v_anim_add, mvl_Script_anim_add},
                    {v_anim_switch, mvl_Script_anim_switch},
                    {v_anim_switch_keep, mvl_Script_anim_switch_keep},
                    {v_anim_restart, mvl_Script_anim_restart},
                    {v_anim_update, mvl_Script_anim_update},
                    {v_anim_destroy, mvl_Script_anim_destroy},
                    {v_anim_end, mvl_Script_anim_end}});
    return c.ret();
}
