// o_boss00_cut: the figure of stage 0's boss in the pre-fight scene, and the parent of the other
// stages' figures, which bring only their own states. Made by the scene, it hops up, falls until it
// lands, idles 120 steps (frames 0 and 1 every 8 steps) and then stands on frame 1 for good. It is
// never hittable (the enemy parent leaves `miss` set) and is drawn by the enemy parent; the scene's
// room change ends it.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kJump{"jump"};
const Text kIdle{"idle"};
const Text kStand{"stand"};

constexpr double kMask = 171, kHw = 6, kHh = 21;
constexpr double kHop = -2;
constexpr double kGrav = 0.1;

// The idle animation has run through once: it stands.
RValue& mvl_Script_idle_update_mvl_Object_o_boss00_cut_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_idle_update_mvl_Object_o_boss00_cut_Other_10");
    if (c.arg(0) == 0) c.run(mvl_Script_anim_switch, kStand);
    return c.ret();
}

const actor::StateRow kStates[] = {
    {kJump, 3, {5}, {}, nullptr, nullptr},
    {kIdle,
     2,
     {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
     {8, 16, 24, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112, 120},
     nullptr,
     &v_idle_update},
    {kStand, 2, {1}, {}, nullptr, nullptr},
};

}  // namespace

void mvl_Object_o_boss00_cut_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_grav] = kGrav;
    c[v_yspd] = kHop;
    c.run(mvl_Script_set_mask, kMask, kHw, kHh);
    c[v_visible] = true;
}

// User event 0: the idle's update, which the figures made from this one share.
void mvl_Object_o_boss00_cut_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_idle_update, mvl_Script_idle_update_mvl_Object_o_boss00_cut_Other_10}});
}

// User event 1: the states, the figure hopping in.
void mvl_Object_o_boss00_cut_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kJump);
}

// User event 3, "jump": gravity up to 6 px a step; the landing starts the idle.
void mvl_Object_o_boss00_cut_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::Fall(c);
    if (c.run(mvl_Script_move_y).truthy()) c.run(mvl_Script_anim_switch, kIdle);
}
