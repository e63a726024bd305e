// o_item: the parent of the health pickups, and its two children o_item00 (2 points) and o_item01
// (10 points). A pickup rests on the ground or falls onto it; a dropped one (an enemy's loot) lasts
// 300 steps, blinks for 120 more and goes; the player takes it while the active member lives and
// the character is shown.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/main.h"

using namespace game;

namespace {

constexpr double kPlayer = 172;
constexpr double kLifeSteps = 300;
constexpr double kBlinkSteps = 120;
constexpr double kPickupSound = 52;

// A pickup dropped by a defeated enemy: it falls from where it was made and its lifetime starts.
RValue& mvl_Script_drop_mvl_Object_o_item_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_drop_mvl_Object_o_item_Create_0");
    c[v_y] += 1;
    c[v_land] = 0;
    c[v_alarm][0] = kLifeSteps;
    return c.ret();
}

// A child's Create: the parent's, then the collision box of its own sprite.
void Box(const Code& c, double hw, double hh)
{
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, c[v_sprite_index], hw, hh);
}

// What taking the pickup gives: health for the active member, and the pickup sound.
void Heal(const Code& c, double points)
{
    c.invoke(c.at(kPlayer)[v_add_hp], points);
    c.run(mvl_Script_play_sound, kPickupSound, 2);
}

}  // namespace

void mvl_Object_o_item_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = 3;
    c[v_step] = 0;
    c[v_image_speed] = 0.2;
    c[v_y] -= 1;
    c[v_yspd] = 0;
    c[v_land] = 1;
    c[v_grav] = 0.2;
    c[v_drop] = c.method(mvl_Script_drop_mvl_Object_o_item_Create_0);
}

// The lifetime of a dropped pickup: first it starts blinking, then it goes.
void mvl_Object_o_item_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_step] == 0) {
        c[v_step] = 1;
        c[v_alarm][0] = kBlinkSteps;
    } else {
        c.call(fn_instance_destroy);
    }
}

// Drawn in front of and behind the platforms by turns; a resting pickup falls once its ground is
// gone, a falling one lands on the first surface below: a ground top or the top of a solid (the
// shared fall lands on ground tops only), on which it then rests.
void mvl_Object_o_item_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = 11 - c[v_depth];
    if (c[v_land] == 1) {
        if (!OnLand(c) && !actor::OnSolid(c)) c[v_land] = 0;
    } else {
        actor::Fall(c);
        if (actor::MoveYOntoSolids(c)) c[v_land] = 1;
    }
}

void mvl_Object_o_item_Collision_o_player(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (global(v_hp)[global(v_ri)] > 0 && c.at(other)[v_visible]) {
        c.call(fn_instance_destroy);
        c.call(fn_event_user, 0);
    }
}

// Shown while it is not blinking, and for 2 steps of every 4 while it is.
void mvl_Object_o_item_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_step] == 0 || c.run(mvl_Script_less_time, 4, 2).truthy()) c.call(fn_draw_self);
}

void mvl_Object_o_item00_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Box(c, 3, 5);
}

void mvl_Object_o_item00_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Heal(c, 2);
}

void mvl_Object_o_item01_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Box(c, 7, 13);
}

void mvl_Object_o_item01_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Heal(c, 10);
}
