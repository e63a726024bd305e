// How o_x and o_x2 look: their Draw events, and the after-image o_x_shadow (also o_x2's, 177,
// through inheritance) that the player base leaves behind a dash.
//
// A character's sprite holds the firing pose of each frame a fixed distance from the plain frame;
// some frames are drawn a few pixels low so that the feet stay on the ground. While the character
// is safe after a hit it blinks; the hurt states add the hit spark and the flash, which stands in
// for the body every other animation frame; o_x2's hover adds the flame under its feet.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/players/moves.h"

using namespace game;

namespace {

const Text kStand{"stand"};
const Text kStand2{"stand2"};
const Text kWalk{"walk"};
const Text kRush{"rush"};
const Text kRush2{"rush2"};
const Text kJump{"jump"};
const Text kJump2{"jump2"};
const Text kFall{"fall"};
const Text kFall2{"fall2"};
const Text kRjump{"rjump"};
const Text kRjump2{"rjump2"};
const Text kRfall{"rfall"};
const Text kRfall2{"rfall2"};
const Text kFloat{"float"};
const Text kFloat2{"float2"};
const Text kFloat3{"float3"};

constexpr double kFlame = 119;
constexpr double kShadowShader = 3;
constexpr double kWhite = 16777215;
// The first hover frame of o_x2 ("float", "float2", "float3": 56, 57, 58).
constexpr double kHoverFrame = 56;
// The after-image draws behind the characters, fading a little every step.
constexpr double kShadowDepth = 8;
constexpr double kFade = 0.06;

// The frame the body shows: while firing, the firing pose of the state's frame (o_x2's hover
// frames too, when `armoured`).
Value BodyFrame(const Code& c, bool armoured)
{
    const Value f = c[v_image_index];
    if (!c[v_fire]) return f;
    enum { kWalks, kStands, kDashes, kAirborne, kHovers };
    static const TextSwitch poses{{kWalk, kWalks},      {kStand, kStands},   {kStand2, kStands},   {kRush, kDashes},
                                  {kRush2, kDashes},    {kJump, kAirborne},  {kJump2, kAirborne},  {kFall, kAirborne},
                                  {kFall2, kAirborne},  {kRjump, kAirborne}, {kRjump2, kAirborne}, {kRfall, kAirborne},
                                  {kRfall2, kAirborne}, {kFloat, kHovers},   {kFloat2, kHovers},   {kFloat3, kHovers}};
    switch (poses.Select(c[v_anim])) {
        case kWalks: return f + 8;
        case kStands: return 4;
        case kDashes: return f + 2;
        case kAirborne: return f + 4;
        case kHovers: return armoured ? f + 3 : f;
        default: return f;
    }
}

// How far below `y` a frame is drawn: the jumps and falls by `airDrop`, the climbing frames by 6,
// the dash frames (and, for the characters, the hurt frame 54) by 1.
double FrameDrop(const Value& f, double airDrop, bool hurtFrame)
{
    if (f >= 24 && f <= 28) return airDrop;
    if (f >= 36 && f <= 47) return 6;
    if (f == 32 || f == 34 || (hurtFrame && f == 54)) return 1;
    return 0;
}

// o_x2's hover flame, six steps on and six off; the body bobs a pixel with it. The flame follows
// the hover frame: under the feet, behind them, ahead of them.
double HoverFlame(const Code& c, const Value& f)
{
    if (!c.run(mvl_Script_less_time, 12, 6)) return 3;
    const Value k = (f - kHoverFrame) % 3;
    const Value x = c[v_x], y = c[v_y], xs = c[v_image_xscale];
    Value px = x, py = y;
    if (k == 1) {
        px = x - 6 * xs;
        py = y - 2;
    } else if (k == 2) {
        px = x + 6 * xs;
    }
    c.run(mvl_Script_draw_spr, kFlame, k, px, py, xs, c[v_image_yscale]);
    return 4;
}

template <bool Armoured>
void DrawCharacter(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    if (!moves::DrawRecoil(c)) return;
    const Value x = c[v_x], y = c[v_y], xs = c[v_image_xscale], ys = c[v_image_yscale];
    const Value f = c[v_image_index];
    double dy = FrameDrop(f, 4, true);
    if (Armoured && dy == 0 && f >= kHoverFrame) dy = HoverFlame(c, f);
    c.call(fn_draw_sprite_ext, c[v_sprite_index], BodyFrame(c, Armoured), x, y + dy, xs, ys, 0, kWhite, 1);
}

}  // namespace

void mvl_Object_o_x_Draw_0(CInstance* self, CInstance* other) { DrawCharacter<false>(self, other, __func__); }
void mvl_Object_o_x2_Draw_0(CInstance* self, CInstance* other) { DrawCharacter<true>(self, other, __func__); }

// ---- o_x_shadow ----

// It keeps the frame it was given.
void mvl_Object_o_x_shadow_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = kShadowDepth;
    c[v_image_speed] = 0;
}

// Gone at its 17th step.
void mvl_Object_o_x_shadow_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_image_alpha] -= kFade;
    if (c[v_image_alpha] <= 0) c.call(fn_instance_destroy);
}

// Tinted by the after-image shader; the jump and fall frames sit 2 pixels low here.
void mvl_Object_o_x_shadow_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    moves::DrawAfterImage(c, kShadowShader, BodyFrame(c, false), 0, FrameDrop(c[v_image_index], 2, false));
}
