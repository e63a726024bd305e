// o_boss11: the final machine of stage 9, a flying hull that no shot hurts (it never clears its
// `miss`) but whose touch costs 5. It carries two bosses of their own: the cannon `pao` (object
// 109), beaten in the first part of the fight, and the eye `eye` (object 25), beaten in the second.
// Its health for the stage's bar is that of the part still fighting (`gethp`). In the first part
// it shuttles at 0.8 px a step between 128 px right of the view's left edge and where it was made;
// between the parts it glides home at 2 px a step; in the second it shuttles out to 64 px from the
// edge while swinging 16 px up and down. The eye's death takes the machine away, and with it both
// parts.
//
// Create runs the enemy parent's (user event 1 registers the states, the machine waiting in
// "wait"), then makes the parts and binds its methods. User event 3 moves it in every state and
// holds the parts on it; its Draw adds the blinking light and, while it shows its second frame,
// the flame.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"

using namespace game;

namespace {

const Text kWait{"wait"};
const Text kFly{"fly"};
const Text kBack{"back"};
const Text kFly2{"fly2"};
const Text kShot{"shot"};

constexpr double kCannon = 109;
constexpr double kEye = 25;
constexpr double kContact = 5;
constexpr double kSpeed = -0.8;
constexpr double kHomeSpeed = 2;
// The left bounds of the flights, from the view's left edge.
constexpr double kFlyBound = 128, kFly2Bound = 64;
// The swing of "fly2": 16 px about where it was made, two degrees a step.
constexpr double kSwing = 16, kSwingRate = 0.5;
// Where the parts ride: the cannon 43 px left and 16 below; the eye, made 32 left and 12 above,
// rides 40 left and 1 above.
constexpr double kCannonLeft = 43, kCannonDown = 16;
constexpr double kEyeMadeLeft = 32, kEyeMadeUp = 12;
constexpr double kEyeLeft = 40, kEyeUp = 1;
// The light blinks between 8 px above and 7 below, 41 px right, every 4 steps; the flame stands
// 6 px left.
constexpr double kLightSprite = 222, kLightRight = 41, kLightUp = 8, kLightDown = 7;
constexpr double kFlameSprite = 226, kFlameLeft = 6;
constexpr double kFlameFrame = 1;

// The cannon's health while it has a number above 0, else the eye's (0 once both are gone).
RValue& mvl_Script_gethp_mvl_Object_o_boss11_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_gethp_mvl_Object_o_boss11_Create_0");
    Value hp = 0;
    if (c.call(fn_instance_exists, c[v_pao]).truthy()) hp = c.at(c[v_pao])[v_hp];
    if (hp.isNumber() && hp > 0) return c.ret(hp);
    return c.ret(c.call(fn_instance_exists, c[v_eye]).truthy() ? c.at(c[v_eye])[v_hp].get() : Value(0));
}

// The first part: the machine flies and the cannon fights.
RValue& mvl_Script_work_mvl_Object_o_boss11_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_work_mvl_Object_o_boss11_Create_0");
    c[v_xspd] = kSpeed;
    c.run(mvl_Script_anim_switch, kFly);
    c.with(c[v_pao], [](Code& p) {
        p[v_miss] = 0;
        p.run(mvl_Script_anim_switch, kShot);
    });
    return c.ret();
}

// The second part: the machine flies and swings, and the eye fights.
RValue& mvl_Script_work2_mvl_Object_o_boss11_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_work2_mvl_Object_o_boss11_Create_0");
    c[v_xspd] = kSpeed;
    c[v_swing_time] = 0;
    c.run(mvl_Script_anim_switch, kFly2);
    c.with(c[v_eye], [](Code& e) { e.invoke(e[v_work]); });
    return c.ret();
}

const actor::StateRow kStates[] = {
    {kWait, 3, {0}, {}, nullptr, nullptr},
    {kFly, 3, {0}, {}, nullptr, nullptr},
    {kBack, 3, {1}, {}, nullptr, nullptr},
    {kFly2, 3, {1, 1}, {10, 20}, nullptr, nullptr},
};

// x by `xspd`, turning back on reaching `bound` px right of the view's left edge going left, or
// where it was made going right.
void Shuttle(const Code& c, double bound)
{
    c[v_x] += c[v_xspd];
    const Value xspd = c[v_xspd];
    if ((xspd < 0 && c[v_x] <= CameraX(c) + bound) || (xspd > 0 && c[v_x] >= c[v_xstart])) c[v_xspd] = -xspd;
}

}  // namespace

void mvl_Object_o_boss11_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_ap] = kContact;
    c[v_y] += 1;
    c[v_visible] = true;
    c[v_pao] = c.run(mvl_Script_create, c[v_x] - kCannonLeft, c[v_y] + kCannonDown, kCannon);
    c[v_eye] = c.run(mvl_Script_create, c[v_x] - kEyeMadeLeft, c[v_y] - kEyeMadeUp, kEye);
    c[v_gethp] = c.method(mvl_Script_gethp_mvl_Object_o_boss11_Create_0);
    c[v_work] = c.method(mvl_Script_work_mvl_Object_o_boss11_Create_0);
    c[v_work2] = c.method(mvl_Script_work2_mvl_Object_o_boss11_Create_0);
}

// User event 1: the states, the machine waiting.
void mvl_Object_o_boss11_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kWait);
}

// User event 3, every step of every state: the flight of the state, then the parts held on.
void mvl_Object_o_boss11_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Value anim = c[v_anim];
    if (anim == kFly) {
        Shuttle(c, kFlyBound);
    } else if (anim == kBack) {
        if (c[v_x] < c[v_xstart]) c[v_x] = c.call(fn_min, c[v_x] + kHomeSpeed, c[v_xstart]);
    } else if (anim == kFly2) {
        Shuttle(c, kFly2Bound);
        c[v_y] = c.run(mvl_Script_swing, c[v_ystart] - kSwing, c[v_ystart] + kSwing, 0, kSwingRate);
        c[v_swing_time] += 1;
    }
    const Value x = c[v_x], y = c[v_y];
    c.with(c[v_pao], [&](Code& p) {
        p[v_x] = x - kCannonLeft;
        p[v_y] = y + kCannonDown;
    });
    c.with(c[v_eye], [&](Code& e) {
        e[v_x] = x - kEyeLeft;
        e[v_y] = y - kEyeUp;
    });
}

// The hull, the light, and in the second frame the flame (its frame the state's).
void mvl_Object_o_boss11_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_draw_self);
    const Value lightY = c.run(mvl_Script_less_time, 8, 4).truthy() ? c[v_y] - kLightUp : c[v_y] + kLightDown;
    c.call(fn_draw_sprite, kLightSprite, 0, c[v_x] + kLightRight, lightY);
    if (c[v_image_index] == kFlameFrame) c.call(fn_draw_sprite, kFlameSprite, c[v_anim_index], c[v_x] - kFlameLeft, c[v_y]);
}

// The machine takes both parts with it.
void mvl_Object_o_boss11_CleanUp_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.call(fn_instance_destroy, c[v_pao]);
    c.call(fn_instance_destroy, c[v_eye]);
}
