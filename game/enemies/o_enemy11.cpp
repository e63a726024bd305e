// o_enemy11: the bobbing flyer that some stage controllers release at the view's right edge. It
// crosses the view leftward on a sine wave about the height it was made at and goes once it has
// passed the left edge; the enemy parent gives its hits, death and contact damage.
#include "game/enemies/o_enemy11.h"

#include "game/code/actor_states.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"

using namespace game;

namespace {

const Text kFly{"fly"};

constexpr double kSpeed = -1.2;
constexpr double kAmplitude = 36;
// Units of `swing_time` per degree of the wave: a step is 2.5 degrees.
constexpr double kWaveRate = 0.4;
constexpr double kPastLeftEdge = 8;

const actor::StateRow kStates[] = {
    {kFly, 3, {0, 1}, {5, 6}, nullptr, nullptr},
};

}  // namespace

namespace game::bobbing {

void Start(const Code& c)
{
    c[v_y] += 1;
    c[v_ap] = 4;
    c[v_miss] = 0;
    c[v_visible] = true;
    c[v_met] = 1;
    c[v_image_xscale] = -1;
    c[v_xspd] = kSpeed;
    c[v_swing_time] = 0;
}

void Fly(const Code& c)
{
    c[v_x] += c[v_xspd];
    c[v_y] = c.run(mvl_Script_swing, c[v_ystart] - kAmplitude, c[v_ystart] + kAmplitude, 0, kWaveRate);
    c[v_swing_time] += 1;
    if (c[v_x] < CameraX(c) - kPastLeftEdge) c.call(fn_instance_destroy);
}

}  // namespace game::bobbing

void mvl_Object_o_enemy11_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    bobbing::Start(c);
}

void mvl_Object_o_enemy11_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kFly);
}

void mvl_Object_o_enemy11_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    bobbing::Fly(c);
}
