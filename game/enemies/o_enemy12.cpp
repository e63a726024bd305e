// o_enemy12: the shell its launcher (o_enemy12_hat) fires straight up. It climbs from 8.5 px a step
// under gravity and, once it has slowed to 1 px a step (its 38th step, about 175 px up), bursts:
// a blast (object 31) where it is and four bombs (object 29) falling back in a fan, made only in
// view; the burst is no death (no explosion, no pickup). Shot down in its climb it dies as any
// enemy and does not burst.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kUp{"up"};

constexpr double kBlast = 31;
constexpr double kBomb = 29;
constexpr double kBombDrop = 2;
constexpr double kBurstSpeed = -1;
// The bombs' speeds across and up: the outer pair faster across and a little higher.
constexpr double kBombSpeeds[][2] = {{-1.8, -3.8}, {1.8, -3.8}, {-0.9, -3.5}, {0.9, -3.5}};

const actor::StateRow kStates[] = {
    {kUp, 3, {0}, {}, nullptr, nullptr},
};

}  // namespace

// Awake, shown and hittable at once, exactly at the launcher's place.
void mvl_Object_o_enemy12_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_yspd] = -8.5;
    c[v_visible] = true;
    c[v_met] = 1;
    c[v_miss] = 0;
    c[v_y] += 1;
}

void mvl_Object_o_enemy12_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kUp);
}

// The climb; the burst is tested on the speed after gravity, at the position after the move.
void mvl_Object_o_enemy12_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_yspd] += c[v_grav];
    c[v_y] += c[v_yspd];
    if (c[v_yspd] < kBurstSpeed) return;
    c.call(fn_instance_destroy);
    if (!c.run(mvl_Script_in_view).truthy()) return;
    c.run(mvl_Script_create, c[v_x], c[v_y], kBlast);
    for (const auto& [across, up] : kBombSpeeds) {
        const Value bomb = c.run(mvl_Script_create, c[v_x], c[v_y] + kBombDrop, kBomb);
        c.invoke(c.at(bomb)[v_init], across, up);
    }
}
