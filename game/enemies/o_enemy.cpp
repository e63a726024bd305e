// o_enemy: the parent of the enemies and bosses. A placed enemy sleeps (invisible, shots pass it)
// until a child wakes it. Its body hurts the player by `ap` on contact; the player's shots and
// melee hitboxes hurt it through its `get_hurt`, after which the child's user event 4 (death) or 5
// (hurt) runs. The parent's own death leaves an explosion and sometimes a health pickup; its own
// hurt flashes the enemy for 5 steps and makes it ignore hits for 10, both on the game clock.
#include "game/enemies/o_enemy.h"

#include "game/code/actor_states.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kSolid = 66;
constexpr double kExplosion = 149;
constexpr double kSmallPickup = 23;
constexpr double kLargePickup = 126;
constexpr double kGuardSound = 3;
constexpr double kHitSound = 11;
constexpr double kFlashShader = 2;
// Steps between two points of regeneration, and between two deflect sounds.
constexpr double kRegenSteps = 210;
constexpr double kGuardSoundGap = 10;
// The hurt flash, and the immunity that lasts that much longer.
constexpr double kFlashSteps = 5;
constexpr double kImmuneAfterFlash = 5;
// In percent: the chance of a drop, and the share of large pickups among the drops.
constexpr double kDropRate = 8;
constexpr double kLargeShare = 10;
constexpr double kDeathEvent = 4;
constexpr double kHurtEvent = 5;

// get_hurt(d): the damage taken; true when it was fatal. The recoverable part keeps half the gap
// above the new health (rounded up) and starts coming back.
RValue& mvl_Script_get_hurt_mvl_Object_o_enemy_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_get_hurt_mvl_Object_o_enemy_Create_0");
    const Value d = c.arg(0);
    if (c[v_hp] <= d) {
        c[v_hp] = 0;
        c[v_rp] = 0;
        return c.ret(true);
    }
    c[v_hp] -= d;
    if (c[v_rp] > 0) {
        c[v_rp] = c[v_hp] + c.call(fn_ceil, (c[v_rp] - c[v_hp]) / 2);
        c[v_alarm][0] = kRegenSteps;
    }
    return c.ret(false);
}

// A hit by the player's shot or hitbox once past the sleeping and single-hit tests: ignored within
// the enemy's immunity; a guarding enemy deflects it (its sound at most once per 10 steps), any
// other takes the attacker's `ap` and runs its death or hurt hook.
void TakeHit(const Code& c, const Code::Target& attacker)
{
    if (c[v_miss_time] > global(v_time)) return;
    if (c[v_wudi]) {
        if (c[v_wudi_time] <= global(v_time)) {
            c[v_wudi_time] = global(v_time) + kGuardSoundGap;
            c.run(mvl_Script_play_sound, kGuardSound, 1);
        }
        return;
    }
    c.run(mvl_Script_play_sound, kHitSound, 3);
    const bool fatal = c.invoke(c[v_get_hurt], attacker[v_ap]).truthy();
    c.call(fn_event_user, fatal ? kDeathEvent : kHurtEvent);
}

}  // namespace

namespace game::enemy {

void DropPickup(const Code& c)
{
    if (c.call(fn_position_meeting, actor::BoxCentreX(c), actor::BoxCentreY(c), kSolid).truthy()) return;
    if (!(c.call(fn_random, 100) < c[v_brate])) return;
    const double pickup = c.call(fn_random, 100) < kLargeShare ? kLargePickup : kSmallPickup;
    const Value item = c.run(mvl_Script_create, actor::BoxCentreX(c), actor::BoxCentreY(c), pickup);
    c.invoke(c.at(item)[v_drop]);
}

}  // namespace game::enemy

void mvl_Object_o_enemy_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = 6;
    c[v_image_speed] = 0;
    c[v_hp] = 1;
    c[v_rp] = 0;
    c[v_ap] = 1;
    c[v_xspd] = 0;
    c[v_xspd_ex] = 0;
    c[v_xspd_rate] = 1;
    c[v_yspd] = 0;
    c[v_miss] = 1;
    c[v_visible] = false;
    c[v_wudi] = 0;
    c[v_wudi_time] = 0;
    c[v_hurt_time] = 0;
    c[v_miss_time] = 0;
    c[v_y] -= 1;
    c[v_in] = 0;
    c[v_it] = -1;
    c[v_met] = 0;
    c[v_grav] = 0.2;
    c[v_brate] = kDropRate;
    c.run(mvl_Script_anim_init);
    c.call(fn_event_user, 0);
    c.call(fn_event_user, 1);
    c[v_get_hurt] = c.method(mvl_Script_get_hurt_mvl_Object_o_enemy_Create_0);
}

// Regeneration: a point back every 210 steps up to the recoverable level.
void mvl_Object_o_enemy_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_rp] > c[v_hp]) {
        c[v_hp] += 1;
        c[v_alarm][0] = kRegenSteps;
    }
}

void mvl_Object_o_enemy_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.run(mvl_Script_anim_update);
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

// User event 4, the default death: the enemy goes (the event still reads its box), an explosion
// stays at the box's centre and, unless that centre is inside a wall, a pickup may drop there.
void mvl_Object_o_enemy_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_instance_destroy);
    c.run(mvl_Script_create, actor::BoxCentreX(c), actor::BoxCentreY(c), kExplosion);
    enemy::DropPickup(c);
}

// User event 5, the default hurt: a 5-step flash, and hits ignored for 10 steps.
void mvl_Object_o_enemy_Other_15(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_hurt_time] = global(v_time) + kFlashSteps;
    c[v_miss_time] = c[v_hurt_time] + kImmuneAfterFlash;
}

// The flash draws the sprite through the game's flash shader.
void mvl_Object_o_enemy_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_hurt_time] > global(v_time)) {
        c.call(fn_shader_set, kFlashShader);
        c.call(fn_draw_self);
        c.call(fn_shader_reset);
    } else {
        c.call(fn_draw_self);
    }
}

void mvl_Object_o_enemy_CleanUp_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.run(mvl_Script_anim_destroy);
}
