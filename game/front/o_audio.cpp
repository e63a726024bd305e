// o_audio: the music controller. Here only its stop request, which the player's death start makes.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

// bgm_stop(fade): entry 0 of the primary track becomes 3 (stopping), entry 2 the fade (0 when
// absent).
RValue& mvl_Script_bgm_stop_mvl_Object_o_audio_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_bgm_stop_mvl_Object_o_audio_Create_0");
    c[v_PrimaryTrack][0] = 3;
    c[v_PrimaryTrack][2] = c.arg(0).isUndefined() ? Value(0) : c.arg(0);
    return c.ret();
}

}  // namespace

void mvl_Object_o_audio_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_PrimaryTrack] = Value::Array({0, -1, 0});
    c[v_bgm_stop] = c.method(mvl_Script_bgm_stop_mvl_Object_o_audio_Create_0);
}
