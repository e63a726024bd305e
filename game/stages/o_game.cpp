// o_game: the persistent game controller: the game clock `time` and the team's globals, reset at
// the start of a game, refilled on a rebirth.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

// The team's health, recoverable health, energy and change gauge, full; the first member active.
RValue& mvl_Script_reset_attr_mvl_Object_o_game_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_reset_attr_mvl_Object_o_game_Create_0");
    global(v_hp) = Value::Array({30, 30});
    global(v_rp) = Value::Array({30, 30});
    global(v_mp) = Value::Array({70, 70});
    global(v_at) = 18;
    global(v_ri) = 0;
    return c.ret();
}

// A new game: the team x and x2, gameplay not running (the entrance actor starts it), the clock at
// 0, then the team's values.
RValue& mvl_Script_reset_mvl_Object_o_game_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_reset_mvl_Object_o_game_Create_0");
    global(v_role) = Value::Array({0, 1});
    global(v_play) = 0;
    global(v_time) = 0;
    c.invoke(c[v_reset_attr]);
    return c.ret();
}

// After a death: the team's values again and the current stage from its last checkpoint.
RValue& mvl_Script_reborn_mvl_Object_o_game_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_reborn_mvl_Object_o_game_Create_0");
    c.invoke(c[v_reset_attr]);
    c.call(fn_room_goto, global(v_room));
    return c.ret();
}

}  // namespace

void mvl_Object_o_game_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_pause] = 0;
    c[v_reset_attr] = c.method(mvl_Script_reset_attr_mvl_Object_o_game_Create_0);
    c[v_reset] = c.method(mvl_Script_reset_mvl_Object_o_game_Create_0);
    c[v_reborn] = c.method(mvl_Script_reborn_mvl_Object_o_game_Create_0);
    c.invoke(c[v_reset]);
}

// The clock stands still while the game is paused.
void mvl_Object_o_game_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (!c[v_pause]) global(v_time) += 1;
}
