// The simple enemy shots: children of o_bullet_e (or of another shot) whose Create changes a few
// settings and binds an `init` that gives the runner's motion its speed and direction; nothing of
// their own moves them. The placed hazard o_blt_e02 takes a full health bar and stays for good. o_blt_e00 (114) is also the parent of
// o_blt_e00d (68), o_blt_e20 (81), o_blt_e21 (132) and of the code-less straight shots 4 and 192, which take its Create (its sound
// included) and its `init`. The stationary hazard o_blt_e15 and the blasts o_blt_e07a end on their
// own; the shield o_blt_e25 stays outside the view, its owner moves and removes it.
#include <algorithm>
#include <cstddef>
#include <string>

#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

// init(xd, speed, direction), and the same drawn along its path.
void Straight(const Script& c)
{
    c[v_xd] = c.arg(0);
    c[v_speed] = c.arg(1);
    c[v_direction] = c.arg(2);
}

void Pointed(const Script& c)
{
    Straight(c);
    c[v_image_angle] = c[v_direction];
}

// init(speed, direction)
void Launched(const Script& c)
{
    c[v_speed] = c.arg(0);
    c[v_direction] = c.arg(1);
}

// init(side): straight to the right (1), the left (-1) or up (0).
void Sideways(const Script& c)
{
    c[v_xd] = c.arg(0);
    c[v_direction] = 90 - 90 * c.arg(0);
}

// The `init` of one shot: a method named after its object, whose body is one of the three above.
template <size_t N>
struct Name {
    constexpr Name(const char (&text)[N]) { std::copy_n(text, N, s); }
    char s[N];
};

template <Name Object, void (*Body)(const Script&)>
RValue& Init(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    static const std::string frame = std::string("mvl_Script_init_mvl_Object_") + Object.s + "_Create_0";
    Script c(self, other, result, argc, args, frame.c_str());
    Body(c);
    return c.ret();
}

// The parent's Create, then the shot's damage.
void Inherit(const Code& c, double ap)
{
    c.call(fn_event_inherited);
    c[v_ap] = ap;
}

}  // namespace

// ---- o_blt_e00 and the straight shots that derive from it ----

void mvl_Object_o_blt_e00_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Inherit(c, 2);
    c.run(mvl_Script_play_sound, 43, 2);
    c[v_init] = c.method(Init<"o_blt_e00", Straight>);
}

void mvl_Object_o_blt_e00d_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Inherit(c, 6);
}

void mvl_Object_o_blt_e20_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Inherit(c, 4);
}

void mvl_Object_o_blt_e21_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Inherit(c, 3);
}

// ---- straight shots of their own ----

void mvl_Object_o_blt_e22_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Inherit(c, 6);
    c[v_once] = 0;
    c.run(mvl_Script_play_sound, 12, 2);
    c[v_init] = c.method(Init<"o_blt_e22", Pointed>);
}

void mvl_Object_o_blt_e26_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Inherit(c, 5);
    c[v_init] = c.method(Init<"o_blt_e26", Straight>);
}

void mvl_Object_o_blt_e08_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_play_sound, 27, 2);
    c[v_ap] = 6;
    c[v_init] = c.method(Init<"o_blt_e08", Pointed>);
}

void mvl_Object_o_blt_e17_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Inherit(c, 3);
    c[v_speed] = 3.2;
    c[v_image_speed] = 0.5;
    c[v_init] = c.method(Init<"o_blt_e17", Sideways>);
}

// ---- a fragment under gravity, blasts, standing hazards, a shield ----

void mvl_Object_o_blt_e06_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Inherit(c, 4);
    c[v_depth] = 3;
    c[v_gravity] = 0.3;
    c[v_once] = 0;
    c[v_init] = c.method(Init<"o_blt_e06", Launched>);
}

// The blast of the bombs and of the enemies that blow themselves up: it stands unless `init` sends
// it, and lasts one pass of its frames. Several made in one step leave one sound 21 playing.
void mvl_Object_o_blt_e07_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_image_speed] = 0.8;
    c.run(mvl_Script_play_sound, 21, 2);
    c[v_once] = 0;
    c[v_ap] = 2;
    c[v_speed] = 0;
    c[v_init] = c.method(Init<"o_blt_e07", Launched>);
}

void mvl_Object_o_blt_e07_Other_7(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_instance_destroy);
}

void mvl_Object_o_blt_e07a_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_image_speed] = 0.4;
    c[v_once] = 0;
    c[v_ap] = 5;
    c[v_init] = c.method(Init<"o_blt_e07a", Launched>);
}

void mvl_Object_o_blt_e07a_Other_7(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_instance_destroy);
}

// Lives 120 steps.
void mvl_Object_o_blt_e15_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_image_speed] = 0.4;
    c[v_ap] = 4;
    c[v_once] = 0;
    c[v_alarm][0] = 120;
}

void mvl_Object_o_blt_e15_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_instance_destroy);
}

// Placed in the rooms; a touch takes a whole health bar (30).
void mvl_Object_o_blt_e02_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_once] = 0;
    c[v_ap] = 30;
    c[v_normal] = 0;
}

void mvl_Object_o_blt_e02_Other_40(CInstance* self, CInstance* other) { Event c(self, other, __func__); }

void mvl_Object_o_blt_e25_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_once] = 0;
}

void mvl_Object_o_blt_e25_Other_40(CInstance* self, CInstance* other) { Event c(self, other, __func__); }
