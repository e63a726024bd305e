// o_enemy16: the vertical strafer. Awake and hittable from creation, it drifts 1.6 px a step
// toward the middle line of the view it was made in, facing the player; when the player is level
// with it (up to 48 px below or 32 px above) it fires a pair of side shots 36 px apart, turns back
// at 6 px a step and is gone on its first step out of view.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"

using namespace game;

namespace {

const Text kFly{"fly"};
const Text kShot{"shot"};
const Text kGo{"go"};

constexpr double kLogicEvent = 3;
constexpr double kDrift = 1.6;
constexpr double kLeave = 6;
constexpr double kViewMiddle = 120;
constexpr double kReachBelow = 48;
constexpr double kReachAbove = 32;
constexpr double kSideShot = 1;
constexpr double kMuzzle = 18;

const actor::StateRow kStates[] = {
    {kFly, kLogicEvent, {0}, {}, nullptr, nullptr},
    {kShot, kLogicEvent, {1, 2, 1}, {5, 15, 20}, nullptr, &v_shot_update},
    {kGo, kLogicEvent, {0}, {}, nullptr, nullptr},
};

// 2: the pair of shots, fired in view or not; 0: the turn back.
RValue& mvl_Script_shot_update_mvl_Object_o_enemy16_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_update_mvl_Object_o_enemy16_Other_10");
    if (c.arg(0) == 2) {
        for (double dy : {-kMuzzle, kMuzzle}) {
            const Value shot = c.run(mvl_Script_create, c[v_x], c[v_y] + dy, kSideShot);
            c.invoke(c.at(shot)[v_init], c[v_image_xscale]);
        }
    } else if (c.arg(0) == 0) {
        c[v_yspd] = c.call(fn_sign, c[v_yspd]) * -kLeave;
        c.run(mvl_Script_anim_switch, kGo);
    }
    return c.ret();
}

}  // namespace

// The parent lifts it a pixel; the strafer stays where it was placed.
void mvl_Object_o_enemy16_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_y] += 1;
    c[v_ap] = 4;
    c[v_yspd] = c[v_y] < CameraY(c) + kViewMiddle ? kDrift : -kDrift;
    c[v_visible] = true;
    c[v_miss] = 0;
    c[v_met] = 1;
}

void mvl_Object_o_enemy16_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_shot_update, mvl_Script_shot_update_mvl_Object_o_enemy16_Other_10}});
}

void mvl_Object_o_enemy16_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kFly);
}

void mvl_Object_o_enemy16_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_y] += c[v_yspd];
    c.run(mvl_Script_player_dir);
    if (c[v_anim] == kFly) {
        if (!c.run(mvl_Script_calc_daxy).truthy()) return;
        if ((c[v_dy] > 0 && c[v_ay] <= kReachBelow) || (c[v_dy] < 0 && c[v_ay] <= kReachAbove)) c.run(mvl_Script_anim_switch, kShot);
    } else if (c[v_anim] == kGo && !c.run(mvl_Script_in_view).truthy()) {
        c.call(fn_instance_destroy);
    }
}
