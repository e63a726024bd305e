// o_blt_e09: the bouncing bomb the bosses throw. It leaves upward at 6 px a step, falls back under
// gravity, rebounds from walls at half its horizontal speed and, on landing, bursts into sixteen
// drifting blasts (130). A hit on the player leaves it flying.
#include "game/enemies/o_blt_e09.h"

#include "game/code/actor_states.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kBlast = 130;
constexpr double kBurstLift = 5;
constexpr double kRingStep = 45;

// init(dir, spd): the thrower's facing and the signed horizontal speed (its sign is the way it goes).
RValue& mvl_Script_init_mvl_Object_o_blt_e09_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_e09_Create_0");
    c[v_image_xscale] = c.arg(0);
    c[v_xd] = c.arg(0);
    c[v_xspd] = c.arg(1);
    return c.ret();
}

// The burst: the ring of blasts from 5 px up.
RValue& mvl_Script_boom_mvl_Object_o_blt_e09_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_boom_mvl_Object_o_blt_e09_Create_0");
    c.run(mvl_Script_play_sound, 21, 2);
    blasts::Ring(c, c[v_x], c[v_y] - kBurstLift);
    c.call(fn_instance_destroy);
    return c.ret();
}

}  // namespace

namespace game::blasts {

void Ring(const Code& c, const Value& x, const Value& y)
{
    for (int i = 0; i < 8; ++i) {
        Value b = c.run(mvl_Script_create, x, y, kBlast);
        c.invoke(c.at(b)[v_init], 1.6, i * kRingStep);
        b = c.run(mvl_Script_create, x, y, kBlast);
        c.invoke(c.at(b)[v_init], 0.8, i * kRingStep + 22.5);
    }
}

}  // namespace game::blasts

void mvl_Object_o_blt_e09_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, c[v_sprite_index].get(), 7, 6);
    c.run(mvl_Script_init_spd);
    c[v_once] = 0;
    c[v_ap] = 5;
    c[v_grav] = 0.3;
    c[v_yspd] = -6;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_e09_Create_0);
    c[v_boom] = c.method(mvl_Script_boom_mvl_Object_o_blt_e09_Create_0);
}

// move_y reports only a landing; a ceiling met while rising just stops the rise.
void mvl_Object_o_blt_e09_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::Fall(c);
    if (c.run(mvl_Script_move_x).truthy()) c[v_xspd] = c[v_xspd] / -2;
    if (c.run(mvl_Script_move_y).truthy()) c.invoke(c[v_boom]);
}
