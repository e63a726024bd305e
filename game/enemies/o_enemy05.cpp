// o_enemy05: the heavy jumper. Placed in a stage, it sleeps until the camera reaches it and wakes
// facing the view's middle; every 30 steps of standing it turns to the player (if one lives) and
// jumps 1 px a step forward, low or high, thudding as it lands in view. It takes 20 damage, hits
// for 10 and drops a pickup one time in five. One that falls into a pit goes silently 368 px
// below the stage's lowest camera position.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kStand{"stand"};
const Text kJump{"jump"};

constexpr double kStandMask = 200, kAirMask = 99;
constexpr double kHalfWidth = 10, kHalfHeight = 31;
constexpr double kLandSound = 48;
constexpr double kBelowStage = 320 + 48;

const actor::StateRow kStates[] = {
    {kWait, 2, {0}, {}, nullptr, nullptr},
    {kStand, 2, {0}, {30}, nullptr, &v_stand_update},
    {kJump, 3, {1}, {}, nullptr, nullptr},
};

// Every 30 steps of standing, with or without a player.
RValue& mvl_Script_stand_update_mvl_Object_o_enemy05_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_stand_update_mvl_Object_o_enemy05_Other_10");
    c.run(mvl_Script_set_mask, kAirMask, kHalfWidth, kHalfHeight);
    c.run(mvl_Script_player_dir);
    c[v_xspd] = c[v_image_xscale];
    c[v_yspd] = c.call(fn_choose, -3, -5);
    c.run(mvl_Script_anim_switch, kJump);
    return c.ret();
}

}  // namespace

void mvl_Object_o_enemy05_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, kStandMask, kHalfWidth, kHalfHeight);
    c[v_hp] = 20;
    c[v_ap] = 10;
    c[v_brate] = 20;
}

void mvl_Object_o_enemy05_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_stand_update, mvl_Script_stand_update_mvl_Object_o_enemy05_Other_10}});
}

void mvl_Object_o_enemy05_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kWait);
}

// The wake-up, facing the view's middle; standing itself does nothing.
void mvl_Object_o_enemy05_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_met] || !actor::WakeFacingView(c)) return;
    c.run(mvl_Script_anim_switch, kStand);
}

// The jump: a wall stops it without taking its speed; landing restarts the 30-step count.
void mvl_Object_o_enemy05_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.run(mvl_Script_move_x);
    actor::Fall(c);
    if (c.run(mvl_Script_move_y).truthy()) {
        c.run(mvl_Script_set_mask, kStandMask, kHalfWidth, kHalfHeight);
        if (c.run(mvl_Script_in_view).truthy()) c.run(mvl_Script_play_sound, kLandSound, 1);
        c.run(mvl_Script_anim_switch, kStand);
    }
    actor::GoneBelowStage(c, kBelowStage);
}
