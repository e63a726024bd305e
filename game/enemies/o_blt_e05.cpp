// The shattering rocks: o_blt_e05 (58) flies its own arc under its gravity 0.3 and breaks on a
// ground top met while not rising; o_blt_e05a (119) flies straight at 8 px per step by the runner's
// motion and breaks on any ground top it crosses. Both break into the same five fragments
// (o_blt_e06) in a fan, 14 px above where they broke; nothing else stops them.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kGroundTop = 185;
constexpr double kFragment = 160;
// The box under the rock's origin that finds a ground top: 24 x 2 px.
constexpr double kProbeLeft = -12, kProbeRight = 11;
constexpr double kFragmentRise = 14;

struct Fragment {
    double speed, direction;
};
constexpr Fragment kFragments[] = {{3.2, 110}, {3.2, 70}, {2.8, 130}, {2.8, 50}, {3.6, 90}};

bool OnGroundTop(const Code& c)
{
    return c.run(mvl_Script_coll_rect, c[v_x] + kProbeLeft, c[v_y], c[v_x] + kProbeRight, c[v_y] + 1, kGroundTop, false).truthy();
}

// What both rocks' Create sets after the parent's: they hurt by 4 and fly on after a hit.
void Rock(const Code& c, ScriptFunction init)
{
    c.call(fn_event_inherited);
    c[v_ap] = 4;
    c[v_once] = 0;
    c[v_init] = c.method(init);
}

// The rock goes; its fragments rise in a fan from 14 px above it.
void Shatter(const Code& c)
{
    c.call(fn_instance_destroy);
    for (const Fragment& f : kFragments) {
        const Value b = c.run(mvl_Script_create, c[v_x], c[v_y] - kFragmentRise, kFragment);
        c.invoke(c.at(b)[v_init], f.speed, f.direction);
    }
}

// init(xd, xspd, yspd)
RValue& mvl_Script_init_mvl_Object_o_blt_e05_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_e05_Create_0");
    c[v_xd] = c.arg(0);
    c[v_image_xscale] = c.arg(0);
    c[v_xspd] = c.arg(1);
    c[v_yspd] = c.arg(2);
    return c.ret();
}

// init(xd, direction)
RValue& mvl_Script_init_mvl_Object_o_blt_e05a_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_blt_e05a_Create_0");
    c[v_xd] = c.arg(0);
    c[v_image_xscale] = c.arg(0);
    c[v_direction] = c.arg(1);
    return c.ret();
}

}  // namespace

// ---- o_blt_e05, the arcing rock ----

void mvl_Object_o_blt_e05_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Rock(c, mvl_Script_init_mvl_Object_o_blt_e05_Create_0);
    c[v_grav] = 0.3;
}

// A rock still rising passes through the ground tops it meets; the step of yspd 0 counts as falling.
void mvl_Object_o_blt_e05_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_x] += c[v_xspd];
    actor::Fall(c);
    c[v_y] += c[v_yspd];
    if (c[v_yspd] >= 0 && OnGroundTop(c)) Shatter(c);
}

// ---- o_blt_e05a, the aimed rock ----

void mvl_Object_o_blt_e05a_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    Rock(c, mvl_Script_init_mvl_Object_o_blt_e05a_Create_0);
    c[v_speed] = 8;
}

// Whatever its direction, climbing too.
void mvl_Object_o_blt_e05a_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (OnGroundTop(c)) Shatter(c);
}
