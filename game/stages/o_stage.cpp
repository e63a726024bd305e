// o_stage: the parent of the stage controllers, in the form the player needs so far: the tables of
// the entrance and arrival actors by character number, the stage-clear flag, and the arrival of the
// active member at the checkpoint's spawn point (born_x, born_y, which the stage controllers set).
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

void mvl_Object_o_stage_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_clear] = 0;
    c[v_role_born] = Value::Array({142, 188, 197, 15});
    c[v_role_come] = Value::Array({154, 117, 124, 2});
}

// The entrance actor of the active member's character.
void mvl_Object_o_stage_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.run(mvl_Script_create, c[v_born_x], c[v_born_y], c[v_role_born][global(v_role)[global(v_ri)]]);
}
