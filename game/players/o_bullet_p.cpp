// o_bullet_p and its shots o_blt_p00 to o_blt_p05: the player's projectiles. A shot only flies,
// moved by the runner's built-in motion; the enemies it touches read its attack fields (`ap`, the
// damage; `once`, 1 when the first enemy it touches uses it up). The creator calls the shot's
// `init` right after creating it: with the facing for the straight shots, an angle for the others.
// o_blt_p04 and o_blt_p05 take the rest of their code from their parents, o_blt_p01 and o_blt_p03.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

// The fastest o_blt_p01 flies; reaching it ends its acceleration.
constexpr double kTopSpeed = 12;

// Facing d (1 right, -1 left): the sprite mirrored with it, the flight along it.
void Face(const Code& c, const Value& d)
{
    c[v_image_xscale] = d;
    c[v_direction] = 90 - 90 * d;
}

// Angle a in degrees: the sprite turned to it, the flight along it.
void Aim(const Code& c, const Value& a)
{
    c[v_image_angle] = a;
    c[v_direction] = a;
}

RValue& mvl_Script_init_mvl_Object_o_blt_p00_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_p00_Create_0");
    Face(c, c.arg(0));
    return c.ret();
}

// The gravity pulls along the flight: the shot speeds up the way it flies.
RValue& mvl_Script_init_mvl_Object_o_blt_p01_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_p01_Create_0");
    Face(c, c.arg(0));
    c[v_gravity_direction] = c[v_direction];
    return c.ret();
}

RValue& mvl_Script_init_mvl_Object_o_blt_p02_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_p02_Create_0");
    Aim(c, c.arg(0));
    return c.ret();
}

RValue& mvl_Script_init_mvl_Object_o_blt_p03_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_p03_Create_0");
    Aim(c, c.arg(0));
    return c.ret();
}

// A shot that leaves the game camera's view is gone.
void Leave(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    c.call(fn_instance_destroy);
}

}  // namespace

// ---- o_bullet_p: the attack fields every shot starts with ----

void mvl_Object_o_bullet_p_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = 3;
    c[v_ap] = 1;
    c[v_once] = 1;
}

// ---- o_blt_p00: the buster shot ----

void mvl_Object_o_blt_p00_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_play_sound, 64, 2);
    c[v_speed] = 5;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_p00_Create_0);
}

void mvl_Object_o_blt_p00_Other_40(CInstance* self, CInstance* other) { Leave(self, other, __func__); }

// ---- o_blt_p01: a piercing shot that accelerates up to its top speed ----

void mvl_Object_o_blt_p01_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_once] = 0;
    c[v_ap] = 3;
    c.run(mvl_Script_play_sound, 5, 3);
    c[v_speed] = 2;
    c[v_image_speed] = 0.5;
    c[v_gravity] = 0.4;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_p01_Create_0);
}

// The first step that sees the speed past the top holds it there and ends the acceleration.
void mvl_Object_o_blt_p01_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_speed] > kTopSpeed) {
        c[v_speed] = kTopSpeed;
        c[v_gravity] = 0;
    }
}

void mvl_Object_o_blt_p01_Other_40(CInstance* self, CInstance* other) { Leave(self, other, __func__); }

// ---- o_blt_p02: a piercing aimed shot, silent ----

void mvl_Object_o_blt_p02_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_ap] = 3;
    c[v_once] = 0;
    c[v_speed] = 6;
    c[v_image_speed] = 0.5;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_p02_Create_0);
}

void mvl_Object_o_blt_p02_Other_40(CInstance* self, CInstance* other) { Leave(self, other, __func__); }

// ---- o_blt_p03: an aimed shot ----

void mvl_Object_o_blt_p03_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_ap] = 1;
    c[v_speed] = 7;
    c.run(mvl_Script_play_sound, 46, 2);
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_blt_p03_Create_0);
}

void mvl_Object_o_blt_p03_Other_40(CInstance* self, CInstance* other) { Leave(self, other, __func__); }

// ---- o_blt_p04: o_blt_p01 that hits harder and pulls harder ----

void mvl_Object_o_blt_p04_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_ap] = 4;
    c[v_gravity] = 0.6;
}

// ---- o_blt_p05: o_blt_p03 that hits harder and pierces ----

void mvl_Object_o_blt_p05_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_ap] = 2;
    c[v_once] = 0;
}
