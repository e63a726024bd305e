// o_enemy13: the guarded hopping gunner. Hidden until the camera reaches it, it hops 2 px a step
// toward the view's centre, then stands guarded facing the player; every 120 steps standing it
// lowers its guard for 36 steps and fires one straight shot (4) at step 20, in view only. A player
// 176 px or more away across makes it leap at them instead.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kJump{"jump"};
const Text kStand{"stand"};
const Text kShot{"shot"};

constexpr double kGroundEvent = 2;
constexpr double kAirEvent = 3;
constexpr double kMask = 171;
constexpr double kEntrySpeed = 2;
constexpr double kLeapSpeed = 3;
constexpr double kLeapReach = 176;
constexpr double kShotObject = 4;
constexpr double kShotSpeed = 5;
constexpr double kMuzzleAhead = 7;
constexpr double kMuzzleUp = 9;

const actor::StateRow kStates[] = {
    {kWait, kAirEvent, {0}, {}, nullptr, nullptr},
    {kJump, kAirEvent, {3}, {}, nullptr, nullptr},
    {kStand, kGroundEvent, {0}, {120}, nullptr, &v_stand_update},
    {kShot, kGroundEvent, {1, 2, 2}, {10, 20, 36}, &v_shot_start, &v_shot_update},
};

RValue& mvl_Script_stand_update_mvl_Object_o_enemy13_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_stand_update_mvl_Object_o_enemy13_Other_10");
    c.run(mvl_Script_anim_switch, kShot);
    return c.ret();
}

// The guard comes down for the firing pose.
RValue& mvl_Script_shot_start_mvl_Object_o_enemy13_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_start_mvl_Object_o_enemy13_Other_10");
    c[v_wudi] = 0;
    return c.ret();
}

// 2: the shot, in view only; 0: guard up and standing again.
RValue& mvl_Script_shot_update_mvl_Object_o_enemy13_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_update_mvl_Object_o_enemy13_Other_10");
    if (c.arg(0) == 2) {
        if (!c.run(mvl_Script_in_view).truthy()) return c.ret();
        const Value xs = c[v_image_xscale];
        const Value shot = c.run(mvl_Script_create, c[v_x] + kMuzzleAhead * xs, c[v_y] - kMuzzleUp, kShotObject);
        c.invoke(c.at(shot)[v_init], xs, kShotSpeed, 90 - 90 * xs);
    } else if (c.arg(0) == 0) {
        c[v_wudi] = 1;
        c.run(mvl_Script_anim_switch, kStand);
    }
    return c.ret();
}

}  // namespace

// The parent lifts it a pixel; the gunner stands where it was placed, guarded.
void mvl_Object_o_enemy13_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, kMask, 6, 21);
    c[v_hp] = 8;
    c[v_ap] = 4;
    c[v_wudi] = 1;
    c[v_brate] = 12;
    c[v_y] += 1;
}

void mvl_Object_o_enemy13_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_stand_update, mvl_Script_stand_update_mvl_Object_o_enemy13_Other_10},
                           {v_shot_start, mvl_Script_shot_start_mvl_Object_o_enemy13_Other_10},
                           {v_shot_update, mvl_Script_shot_update_mvl_Object_o_enemy13_Other_10}});
}

void mvl_Object_o_enemy13_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kWait);
}

// Standing, it faces the player and leaps at one far across; firing, it holds still.
void mvl_Object_o_enemy13_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_anim] != kStand || !c.run(mvl_Script_calc_daxy).truthy()) return;
    c.run(mvl_Script_player_dir);
    if (c[v_ax] < kLeapReach) return;
    c[v_yspd] = c.call(fn_random_range, -4, -6);
    c[v_xspd] = c[v_image_xscale] * kLeapSpeed;
    c.run(mvl_Script_anim_switch, kJump);
}

// Hidden, the wake-up and the hop toward the view's centre; then the flight until it lands.
void mvl_Object_o_enemy13_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_met] == 0) {
        if (!actor::WakeWhenCome(c)) return;
        c.run(mvl_Script_view_dir);
        c[v_xspd] = c[v_image_xscale] * kEntrySpeed;
        c.run(mvl_Script_anim_switch, kJump);
        return;
    }
    c.run(mvl_Script_move_x);
    actor::Fall(c);
    if (c.run(mvl_Script_move_y).truthy()) c.run(mvl_Script_anim_switch, kStand);
}
