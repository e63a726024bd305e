// o_enemy: the parent of the enemies and bosses. A placed enemy sleeps (invisible, shots pass it)
// until it comes into view. Its body hurts the player by `ap` on contact; the player's shots and
// melee hitboxes hurt it through its `get_hurt`.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kGuardSound = 3;

// A hit by the player's shot or hitbox: ignored within the enemy's immunity; a guarding enemy
// deflects it with a sound, any other takes the attacker's `ap`.
void TakeHit(const Code& c, const Code::Target& attacker)
{
    if (c[v_miss_time] > global(v_time)) return;
    if (c[v_wudi]) c.run(mvl_Script_play_sound, kGuardSound, 1);
    else c.invoke(c[v_get_hurt], attacker[v_ap]);
}

}  // namespace

void mvl_Object_o_enemy_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_ap] = 1;
    c[v_xspd] = 0;
    c[v_xspd_ex] = 0;
    c[v_xspd_rate] = 1;
    c[v_yspd] = 0;
    c[v_miss] = 1;
    c[v_visible] = false;
    c[v_wudi] = 0;
    c[v_miss_time] = 0;
    c[v_met] = 0;
    c[v_in] = 0;
    c[v_it] = -1;
    c[v_grav] = 0.2;
}

// A shot passes a sleeping enemy; an awake one uses up a single-hit shot even when it ignores it.
void mvl_Object_o_enemy_Collision_o_bullet_p(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_miss]) return;
    const Code::Target shot = c.at(other);
    if (shot[v_once]) c.call(fn_instance_destroy, shot[v_id]);
    TakeHit(c, shot);
}

// A hitbox is never used up: while it overlaps, it hits again once the immunity has passed.
void mvl_Object_o_enemy_Collision_o_hitbox_p(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_miss]) return;
    TakeHit(c, c.at(other));
}
