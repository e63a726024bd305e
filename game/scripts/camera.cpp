// The script file `camera`: placing and reading the game camera.
#include "game/link/entries.h"
#include "game/scripts/binder.h"

using namespace game;

ORV_SCRIPT_LEAST_FORM(cam_set_pos)
ORV_SCRIPT_LEAST_FORM(cam_y_add)
ORV_SCRIPT_LEAST_FORM(cam_x)
ORV_SCRIPT_LEAST_FORM(cam_y)
ORV_SCRIPT_LEAST_FORM(x_in_cam)

RValue& mvl_GlobalScript_camera(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_GlobalScript_camera");
    BindScripts(c, {{v_cam_set_pos, mvl_Script_cam_set_pos},
                    {v_cam_y_add, mvl_Script_cam_y_add},
                    {v_cam_x, mvl_Script_cam_x},
                    {v_cam_y, mvl_Script_cam_y},
                    {v_x_in_cam, mvl_Script_x_in_cam}});
    return c.ret();
}
