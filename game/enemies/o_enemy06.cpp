// o_enemy06: the pop-up turret, on a floor or, placed upside down (`image_yscale` -1), hanging from
// a ceiling. Awake, it rises when the player is within 80 px across at any height: 5 steps up,
// 90 steps raised (six 15-step cycles, a fan of five bullets 192 at 4 px a step over the half-plane
// it faces at the ends of the second and fourth, only in view), 35 steps down, and up again while
// the player stays near: 130 steps a round. Lowered its mask is sprite 90, raised sprite 194.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kIdle{"idle"};
const Text kUp{"up"};
const Text kShot{"shot"};
const Text kDown{"down"};

constexpr double kLogicEvent = 2;
constexpr double kLowMask = 90;
constexpr double kRaisedMask = 194;
constexpr double kBullet = 192;
constexpr double kBulletSpeed = 4;
constexpr double kMuzzle = 10;
constexpr double kReach = 80;
// The shot cycles of one rise; a fan ends every second one but the last.
constexpr double kShotCycles = 6;
constexpr int kFan = 5;

const actor::StateRow kStates[] = {
    {kIdle, kLogicEvent, {0}, {}, nullptr, nullptr},
    {kUp, kLogicEvent, {1}, {5}, nullptr, &v_up_update},
    {kShot, kLogicEvent, {2, 3, 4}, {5, 10, 15}, nullptr, &v_shot_update},
    {kDown, kLogicEvent, {1, 0}, {5, 35}, nullptr, &v_down_update},
};

// Raised: the larger mask, and the shot cycles counted from 0.
RValue& mvl_Script_up_update_mvl_Object_o_enemy06_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_up_update_mvl_Object_o_enemy06_Other_10");
    c[v_mask_index] = kRaisedMask;
    c[v_step] = 0;
    c.run(mvl_Script_anim_switch, kShot);
    return c.ret();
}

// The end of each shot cycle (i 0): after the sixth it lowers; after the second and fourth, in
// view, a fan from 10 px ahead of its origin, its first bullet along the floor (ceiling) forward.
RValue& mvl_Script_shot_update_mvl_Object_o_enemy06_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_shot_update_mvl_Object_o_enemy06_Other_10");
    if (c.arg(0) != 0) return c.ret();
    c[v_step] += 1;
    if (c[v_step] >= kShotCycles) {
        c[v_mask_index] = kLowMask;
        c.run(mvl_Script_anim_switch, kDown);
        return c.ret();
    }
    if (c[v_step] % 2 != 0 || !c.run(mvl_Script_in_view).truthy()) return c.ret();
    const Value ys = c[v_image_yscale];
    for (int k = 0; k < kFan; ++k) {
        const Value bullet = c.run(mvl_Script_create, c[v_x], c[v_y] - ys * kMuzzle, kBullet);
        const Value xd = k < 2 ? ys : k == 2 ? Value(0) : -ys;
        c.invoke(c.at(bullet)[v_init], xd, kBulletSpeed, k * 45 + 90 - ys * 90);
    }
    return c.ret();
}

RValue& mvl_Script_down_update_mvl_Object_o_enemy06_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_down_update_mvl_Object_o_enemy06_Other_10");
    if (c.arg(0) == 0) c.run(mvl_Script_anim_switch, kIdle);
    return c.ret();
}

}  // namespace

// The parent lifts it a pixel; a ceiling turret hangs where it was placed.
void mvl_Object_o_enemy06_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_hp] = 3;
    c[v_mask_index] = kLowMask;
    if (c[v_image_yscale] == -1) c[v_y] += 1;
}

void mvl_Object_o_enemy06_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_up_update, mvl_Script_up_update_mvl_Object_o_enemy06_Other_10},
                           {v_shot_update, mvl_Script_shot_update_mvl_Object_o_enemy06_Other_10},
                           {v_down_update, mvl_Script_down_update_mvl_Object_o_enemy06_Other_10}});
}

void mvl_Object_o_enemy06_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kIdle);
}

// The wake-up; then a lowered turret rises for a player near across. The other states run
// through their update methods.
void mvl_Object_o_enemy06_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_met] == 0) {
        actor::WakeWhenCome(c);
        return;
    }
    if (c[v_anim] == kIdle && c.run(mvl_Script_calc_daxy).truthy() && c[v_ax] <= kReach) c.run(mvl_Script_anim_switch, kUp);
}
