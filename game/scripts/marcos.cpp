// The script file `marcos`: one script that does nothing (nothing in the game calls it).
#include "game/link/entries.h"
#include "game/scripts/binder.h"

using namespace game;

RValue& mvl_Script_marcos(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_marcos");
    return c.ret();
}

RValue& mvl_GlobalScript_marcos(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_GlobalScript_marcos");
    BindScripts(c, {{v_marcos, mvl_Script_marcos}});
    return c.ret();
}
