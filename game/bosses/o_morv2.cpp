// o_morv2: the antagonist's figure in the scenes the player is in. Made above a floor, it faces the
// player once, hops up and falls until it lands, then stands in a two-frame idle for good, turning
// to the player every step. It never fights: its body hurts nothing (`ap` 0) and, left unhittable
// by the enemy parent, the player's shots pass through it.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kJump{"jump"};
const Text kIdle{"idle"};

constexpr double kMask = 171, kHw = 6, kHh = 21;
constexpr double kHop = -3;

const actor::StateRow kStates[] = {
    {kJump, 3, {0}, {}, nullptr, nullptr},
    {kIdle, 2, {1, 2}, {10, 20}, nullptr, nullptr},
};

}  // namespace

void mvl_Object_o_morv2_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_ap] = 0;
    c[v_yspd] = kHop;
    c.run(mvl_Script_set_mask, kMask, kHw, kHh);
    c[v_visible] = true;
    c.run(mvl_Script_player_dir);
}

// User event 1: the states, the figure hopping in.
void mvl_Object_o_morv2_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kJump);
}

// User event 2, "idle": it keeps facing the player.
void mvl_Object_o_morv2_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.run(mvl_Script_player_dir);
}

// User event 3, "jump": gravity up to 6 px a step; the landing starts the idle.
void mvl_Object_o_morv2_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::Fall(c);
    if (c.run(mvl_Script_move_y).truthy()) c.run(mvl_Script_anim_switch, kIdle);
}
