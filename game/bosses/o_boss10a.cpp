// o_boss10a: the spawn that the flying boss releases as it loses health. It flies in from the top,
// the left or the right of the view, then circles the boss's flight box clockwise at 1 px a step
// (right along the top, down the right side, left along the bottom, up the left side), through
// solids and ground alike, always facing the player and carrying its shield (object 65) on it.
// It is a plain enemy otherwise: the parent's hits, 5-step flash and 10-step immunity; shot down
// it leaves one explosion, takes its shield with it and drops nothing.
#include "game/bosses/box_flight.h"
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kFly{"fly"};

constexpr double kExplosion = 149;
constexpr double kOverlay = 185;
constexpr double kFlashShader = 2;

const actor::StateRow kStates[] = {
    {kFly, 3, {0}, {}, nullptr, nullptr},
};

// init(min_x, max_x, min_y, max_y): the box it circles.
RValue& mvl_Script_init_mvl_Object_o_boss10a_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_boss10a_Create_0");
    box_flight::KeepBox(c);
    return c.ret();
}

}  // namespace

void mvl_Object_o_boss10a_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_ap] = 4;
    c[v_hp] = 8;
    c[v_spd] = 1;
    c[v_visible] = true;
    c[v_miss] = 0;
    box_flight::Enter(c);
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_boss10a_Create_0);
}

// User event 1: its one state.
void mvl_Object_o_boss10a_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kFly);
}

// User event 3, the flight around its box.
void mvl_Object_o_boss10a_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    box_flight::Fly(c);
}

// User event 4, the death: it goes (the event still reads its box), one explosion stays at the
// box's centre, and its shield goes with it.
void mvl_Object_o_boss10a_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_instance_destroy);
    c.run(mvl_Script_create, actor::BoxCentreX(c), actor::BoxCentreY(c), kExplosion);
    c.call(fn_instance_destroy, c[v_shield]);
}

// The spawn with its overlay (sprite 185) on it, both through the flash shader while the hurt
// flash runs.
void mvl_Object_o_boss10a_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const bool flash = c[v_hurt_time] > global(v_time);
    if (flash) c.call(fn_shader_set, kFlashShader);
    c.call(fn_draw_self);
    c.run(mvl_Script_draw_spr, kOverlay, 0, c[v_x], c[v_y], c[v_image_xscale], 1);
    if (flash) c.call(fn_shader_reset);
}
