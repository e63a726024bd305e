// o_enemy14: the bursting twin of the bobbing flyer, released at the view's right edge. It flies
// the same wave leftward on one still frame and goes the same way past the left edge; shot down,
// it bursts into a ring of sixteen blasts from its origin in place of the enemy's explosion, and
// may leave a pickup as any enemy does.
#include "game/code/actor_states.h"
#include "game/enemies/o_blt_e09.h"
#include "game/enemies/o_enemy.h"
#include "game/enemies/o_enemy11.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kFly{"fly"};

const actor::StateRow kStates[] = {
    {kFly, 3, {0}, {}, nullptr, nullptr},
};

}  // namespace

void mvl_Object_o_enemy14_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    bobbing::Start(c);
}

void mvl_Object_o_enemy14_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kFly);
}

void mvl_Object_o_enemy14_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    bobbing::Fly(c);
}

// The death: gone (the event still reads its place and box), the ring, and perhaps a pickup.
void mvl_Object_o_enemy14_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_instance_destroy);
    blasts::Ring(c, c[v_x], c[v_y]);
    enemy::DropPickup(c);
}
