// o_blt_e18: the heavy shot of the walking bosses. It moves 3 px a step to its side, shows seven
// sprites two steps each and, each time the cycle starts over, hops 40 px further at once.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kFrameSteps = 2;
constexpr double kCycle = 7;
constexpr double kHop = 40;

// init(xd): the side it goes to, and the direction that points there.
RValue& mvl_Script_init_mvl_Object_o_blt_e18_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_e18_Create_0");
    c[v_xd] = c.arg(0);
    c[v_image_xscale] = c.arg(0);
    c[v_direction] = 90 - 90 * c.arg(0);
    return c.ret();
}

}  // namespace

void mvl_Object_o_blt_e18_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_ap] = 8;
    c[v_once] = 0;
    c[v_spr] = Value::Array({78, 36, 107, 187, 271, 250, 242});
    c[v_alarm][0] = kFrameSteps;
    c[v_img] = 0;
    c[v_speed] = 3;
    c.run(mvl_Script_play_sound, 13, 2);
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_e18_Create_0);
}

// The next sprite of the cycle; back at the first, the hop.
void mvl_Object_o_blt_e18_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_alarm][0] = kFrameSteps;
    c[v_img] = (c[v_img] + 1) % kCycle;
    if (c[v_img] == 0) c[v_x] += c[v_xd] * kHop;
    c[v_sprite_index] = c[v_spr][c[v_img]];
}
