// The script file `main`: the actors' collision boxes, ground probes and pixel-exact motion, their
// hitbox, facing, targeting and wake-up helpers, the view tests, and the section clear.
//
// An actor's origin is the bottom centre of its box: with whole coordinates the box covers the
// columns x - hw .. x + hw - 1 and the rows y - hh + 1 .. y. The level is made of solids (walls and
// ceilings) and one-way ground tops (what a fall lands on); each test names one of them with its
// children, and never finds the calling actor itself.
#include "game/scripts/main.h"

#include <algorithm>
#include <cmath>

#include "game/link/entries.h"
#include "game/scripts/binder.h"
#include "game/scripts/camera.h"
#include "game/scripts/maths.h"
#include "world/rooms/game_builtins.h"

using namespace game;

namespace {

constexpr double kSolid = 66;
constexpr double kGroundTop = 185;
constexpr double kIceFloor = 69;
constexpr double kPlayer = 172;
constexpr double kEnemy = 24;
constexpr double kEnemyShot = 28;
constexpr double kNoone = -4;
// Ground logic and air logic, as an actor's `anim_event` tells them.
constexpr double kOnGround = 2;
constexpr double kInAir = 3;
// How far below the feet the ground probes look.
constexpr double kProbeDepth = 4;

// collision_rectangle over the level, never finding the caller.
Value Rect(const Code& c, const Value& x1, const Value& y1, const Value& x2, const Value& y2, const Value& target)
{
    return c.call(fn_collision_rectangle, x1, y1, x2, y2, target, false, true);
}

// Ground under one column of the box: an instance of obj 4 pixels below the feet whose own origin
// lies below them (the actor may stand inside a tall ground top whose origin is above its feet).
bool GroundAt(const Code& c, const Value& px, double obj)
{
    const Value inst = c.call(fn_instance_position, px, c[v_y] + kProbeDepth, obj);
    return inst.truthy() && c.at(inst)[v_y] > c[v_y];
}

bool GroundUnderBox(const Code& c, double obj)
{
    return GroundAt(c, c[v_x] - c[v_hw], obj) || GroundAt(c, c[v_x] + c[v_hw] - 1, obj);
}

// The landing test of a fall at the current y: a ground top in the feet row or the row below,
// which does not reach into the feet row or the four rows above it (an actor already inside a
// ground top falls through it). Landing puts the feet on its top row and stops the fall.
bool Land(const Code& c)
{
    const Value left = c[v_x] - c[v_hw], right = c[v_x] + c[v_hw] - 1;
    const Value y = c[v_y];
    const Value inst = Rect(c, left, c.floor(y), right, c.floor(y + 1), kGroundTop);
    if (!inst.truthy()) return false;
    if (Rect(c, left, c.floor(y - kProbeDepth), right, c.floor(y), inst).truthy()) return false;
    c[v_y] = c.at(inst)[v_y] - 1;
    c[v_yspd] = 0;
    return true;
}

// Whether self's box lies certainly apart from the rectangle of the corners (x1, y1) and (x2, y2),
// so that a point or rectangle test of these bounds against self finds nothing: more
// than two pixels beyond one of the box's edges, which neither the tests' edge margins (at most a
// pixel) nor the rounding of the bounds to the tests' floats (under a quarter pixel below 2^20)
// can bridge. Any other bounds give false: the test itself decides. The box is read edge by edge
// as far as needed; reading it brings it up to date exactly as the test would, so self must be
// active (a test of an absent instance reads no box).
bool BoxCertainlyMisses(const Code& c, const Value& x1, const Value& y1, const Value& x2, const Value& y2)
{
    constexpr double kGap = 2, kRange = 1 << 20;
    if (!x1.BothReal(y1) || !x2.BothReal(y2)) return false;
    const double ax = x1.real(), ay = y1.real(), bx = x2.real(), by = y2.real();
    if (!(std::fabs(ax) < kRange && std::fabs(ay) < kRange && std::fabs(bx) < kRange && std::fabs(by) < kRange)) return false;
    const double l = std::min(ax, bx), t = std::min(ay, by), r = std::max(ax, bx), b = std::max(ay, by);
    if (b < c[v_bbox_top].real() - kGap) return true;
    if (t > c[v_bbox_bottom].real() + kGap) return true;
    if (r < c[v_bbox_left].real() - kGap) return true;
    return l > c[v_bbox_right].real() + kGap;
}

// Self's bounding box touches the view of the camera whose left edge is cx (an edge counts). The
// camera's y is read only once the box reaches the view's columns: reading it changes nothing,
// and most boxes that miss the view lie beside it.
bool InView(const Code& c, const Value& camera, const Value& cx)
{
    if (!(c[v_bbox_right] >= cx && c[v_bbox_left] <= cx + kViewWidth)) return false;
    const Value cy = CameraY(c, camera);
    return c[v_bbox_top] <= cy + kViewHeight && c[v_bbox_bottom] >= cy;
}

// The two probes' tests of one player p whose logic (its `anim_event`) is `logic`: the player's
// position and box half-width are read once, and the platform's box and then its id only for the
// test. When self is known to be active, a box certainly apart from the probes' points or rows
// needs no test.
bool StandsOnMe(const Code& c, Code& p, const Value& logic, bool selfActive)
{
    if (!(logic == kOnGround)) return false;
    const Value py = p[v_y];
    if (!(c[v_y] > py)) return false;
    const Value px = p[v_x], hw = p[v_hw], probe = py + kProbeDepth;
    const Value left = px - hw, right = px + hw - 1;
    if (selfActive && BoxCertainlyMisses(c, left, probe, right, probe)) return false;
    const Value me = c[v_id];
    return p.call(fn_position_meeting, left, probe, me).truthy() || p.call(fn_position_meeting, right, probe, me).truthy();
}

bool LandsOnMe(const Code& c, Code& p, const Value& logic, bool selfActive)
{
    if (!(logic == kInAir) || !(p[v_yspd] > 0)) return false;
    const Value px = p[v_x], py = p[v_y], hw = p[v_hw];
    const Value left = px - hw, top = py - 1, right = px + hw - 1;
    if (selfActive && BoxCertainlyMisses(c, left, top, right, py)) return false;
    const Value me = c[v_id];
    return Rect(p, left, top, right, py, me).truthy();
}

}  // namespace

// The probes run no game code, and their reads change nothing a probe would not change: each
// player's logic is read once for both.
bool game::PlayerOnMe(const Code& c, bool selfActive)
{
    bool found = false;
    c.with(kPlayer, [&](Code& p) {
        if (!found) found = StandsOnMe(c, p, p[v_anim_event], selfActive);
    });
    return found;
}

bool game::PlayerLandMe(const Code& c, bool selfActive)
{
    bool found = false;
    c.with(kPlayer, [&](Code& p) {
        if (!found) found = LandsOnMe(c, p, p[v_anim_event], selfActive);
    });
    return found;
}

PlayerProbes game::ProbePlayers(const Code& c, bool selfActive)
{
    PlayerProbes found;
    c.with(kPlayer, [&](Code& p) {
        const Value logic = p[v_anim_event];
        if (!found.onMe) found.onMe = StandsOnMe(c, p, logic, selfActive);
        if (!found.landMe) found.landMe = LandsOnMe(c, p, logic, selfActive);
    });
    return found;
}

// ---------------------------------------------------------------------------------------------
// Collision box, ground probes and motion

RValue& mvl_Script_set_mask(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_set_mask");
    c[v_mask_index] = c.arg(0);
    c[v_hw] = c.arg(1);
    c[v_hh] = c.arg(2);
    return c.ret();
}

bool game::OnLand(const Code& c) { return GroundUnderBox(c, kGroundTop); }
bool game::OnIce(const Code& c) { return GroundUnderBox(c, kIceFloor); }

RValue& mvl_Script_on_land(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_on_land");
    return c.ret(OnLand(c));
}

RValue& mvl_Script_on_ice(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_on_ice");
    return c.ret(OnIce(c));
}

// Ground below the point d half-widths to the side (d = image_xscale: under the leading edge).
RValue& mvl_Script_pos_land(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_pos_land");
    return c.ret(GroundAt(c, c[v_x] + c.arg(0) * c[v_hw], kGroundTop));
}

// Run by a carrying platform: a player in ground logic stands on it.
RValue& mvl_Script_player_on_me(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_player_on_me");
    return c.ret(PlayerOnMe(c, false));
}

// Run by a platform: a falling player's two lowest rows overlap it.
RValue& mvl_Script_player_land_me(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_player_land_me");
    return c.ret(PlayerLandMe(c, false));
}

// One step of horizontal motion: 1 when a solid inside the probe (at least a pixel ahead) stopped
// it, the box then standing right next to that solid; a free move keeps its fraction.
RValue& mvl_Script_move_x(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_move_x");
    const Value sp = (c[v_xspd] + c[v_xspd_ex]) * c[v_xspd_rate];
    if (sp == 0) return c.ret(0);
    const Value d = c.sign(sp) * Max(c, c.abs(sp), 1);
    const Value top = c[v_y] - c[v_hh] + 1;
    if (d > 0) {
        const Value inst = Rect(c, c[v_x], top, c[v_x] + c[v_hw] - 1 + d, c[v_y], kSolid);
        if (inst.truthy()) {
            // The contact loop steps toward that one solid; it never passes the solid's far edge.
            const Value limit = c.at(inst)[v_bbox_right];
            c[v_x] = c.floor(c[v_x]);
            while (!Rect(c, c[v_x], top, c[v_x] + c[v_hw], c[v_y], inst).truthy() && c[v_x] <= limit) c[v_x] += 1;
            return c.ret(1);
        }
    } else {
        const Value inst = Rect(c, c[v_x] - c[v_hw] + d, top, c[v_x], c[v_y], kSolid);
        if (inst.truthy()) {
            const Value limit = c.at(inst)[v_bbox_left];
            c[v_x] = c.call(fn_ceil, c[v_x]);
            while (!Rect(c, c[v_x] - c[v_hw] - 1, top, c[v_x], c[v_y], inst).truthy() && c[v_x] >= limit) c[v_x] -= 1;
            return c.ret(1);
        }
    }
    c[v_x] += sp;
    return c.ret(0);
}

// One step of vertical motion: a fall goes pixel by pixel with a landing test before each pixel and
// before the remainder (1 when it landed); a rise moves at once unless a solid is in the way, which
// puts the head right under it (0 either way).
RValue& mvl_Script_move_y(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_move_y");
    const Value yspd = c[v_yspd];
    if (yspd == 0) return c.ret(0);
    if (yspd > 0) {
        Value n = yspd;
        for (;;) {
            n -= 1;
            if (n < 0) break;
            if (Land(c)) return c.ret(1);
            c[v_y] += 1;
        }
        if (Land(c)) return c.ret(1);
        c[v_y] += n + 1;
        return c.ret(0);
    }
    const Value head = c[v_y] - c[v_hh];
    const Value inst = Rect(c, c[v_x] - c[v_hw], head + yspd, c[v_x] + c[v_hw] - 1, head + 1, kSolid);
    if (inst.truthy()) {
        c[v_y] = c.at(inst)[v_bbox_bottom] + c[v_hh];
        c[v_yspd] = 0;
        return c.ret(0);
    }
    c[v_y] += yspd;
    return c.ret(0);
}

RValue& mvl_Script_init_spd(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_spd");
    c[v_xspd] = 0;
    c[v_yspd] = 0;
    c[v_xspd_ex] = 0;
    c[v_xspd_rate] = 1;
    return c.ret();
}

// ---------------------------------------------------------------------------------------------
// Melee hitbox

RValue& mvl_Script_deact_hitbox(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_deact_hitbox");
    if (c[v_hitbox] != kNoone) {
        c.call(fn_instance_destroy, c[v_hitbox]);
        c[v_hitbox] = kNoone;
    }
    return c.ret();
}

// Opens a hitbox (object `hb`) at the offset (dx, dy) in the actor's facing units, mirrored with the
// actor; an open one is closed first, so an actor never owns two.
RValue& mvl_Script_act_hitbox(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_act_hitbox");
    const Value dx = c.arg(0), dy = c.arg(1);
    c.run(mvl_Script_deact_hitbox);
    c[v_hitbox] = c.run(mvl_Script_create, c[v_x] + c[v_image_xscale] * dx, c[v_y] + c[v_image_yscale] * dy, c[v_hb]);
    const Code::Target h = c.at(c[v_hitbox]);
    h[v_dx] = dx;
    h[v_dy] = dy;
    h[v_sprite_index] = c.arg(2);
    h[v_image_xscale] = c[v_image_xscale];
    h[v_image_yscale] = c[v_image_yscale];
    h[v_ap] = c.arg(3);
    return c.ret();
}

// ---------------------------------------------------------------------------------------------
// Facing and targeting (ties face left)

RValue& mvl_Script_view_dir(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_view_dir");
    c[v_image_xscale] = CameraX(c) + kViewWidth / 2 > c[v_x] ? 1 : -1;
    return c.ret();
}

RValue& mvl_Script_player_dir(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_player_dir");
    if (HasPlayer(c)) c[v_image_xscale] = c.at(kPlayer)[v_x] > c[v_x] ? 1 : -1;
    return c.ret();
}

bool game::HasPlayer(const Code& c) { return global(v_hp)[global(v_ri)] > 0 && ObjectExists(c, kPlayer); }

// The built-in reads a real argument by the runtime's integer conversion.
bool game::ObjectExists(const Code& c, double object) { return Instance_Exists(c.self, c.other, Real_TruncInt32(object)); }

RValue& mvl_Script_has_player(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_has_player");
    return c.ret(HasPlayer(c));
}

// Direction (dx, dy: 1 or -1) and distance (ax, ay) to the player; false, changing nothing, without
// a living player.
RValue& mvl_Script_calc_daxy(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_calc_daxy");
    if (!HasPlayer(c)) return c.ret(false);
    const Code::Target p = c.at(kPlayer);
    const Value px = p[v_x], py = p[v_y];
    c[v_dx] = px > c[v_x] ? 1 : -1;
    c[v_dy] = py > c[v_y] ? 1 : -1;
    c[v_ax] = c.abs(px - c[v_x]);
    c[v_ay] = c.abs(py - c[v_y]);
    return c.ret(true);
}

// ---------------------------------------------------------------------------------------------
// View tests, wake-up and the section clear

// The next value of a camera coordinate on its way to a target: onto the target within `snap`
// pixels, else a `rate` of the way there, kept on a quarter-pixel grid.
Value game::ViewLerp(const Code& c, const Value& from, const Value& to, const Value& snap, const Value& rate)
{
    if (from == to) return to;
    // The epsilon read as math_get_epsilon gives it.
    if (c.abs(from - to) - snap <= Value(Math_Epsilon)) return to;
    return Round(c, Lerp(c, from, to, rate) * 4) / 4;
}

RValue& mvl_Script_view_lerp(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_view_lerp");
    return c.ret(ViewLerp(c, c.arg(0), c.arg(1), c.arg(2), c.arg(3)));
}

// The caller's bounding box touches the view (an edge counts).
RValue& mvl_Script_in_view(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_in_view");
    const Value camera = GameCamera();
    return c.ret(InView(c, camera, CameraX(c, camera)));
}

// When a sleeping enemy appears. Every placed enemy has `it` -1 (no trigger) and `in` 0 (any side):
// it wakes once its box touches the view. A trigger coordinate other than -1 wakes it once the
// player has reached that x; an entry side 1 or -1 waits for the view to reach the box from the
// right or the left side.
bool game::IsCome(const Code& c)
{
    // A trigger coordinate needs no camera: it is read (the reads change nothing) only after.
    if (c[v_it] != -1) return HasPlayer(c) && c.at(kPlayer)[v_x] >= c[v_it];
    // Touching the view (an edge counts) is not lying beyond it by any margin.
    if (c[v_in] == 0) return !FarOutsideView(c, 0);
    // Nothing here moves the camera: the view test takes the place read here.
    const Value camera = GameCamera();
    const Value cx = CameraX(c, camera);
    const bool inView = InView(c, camera, cx);
    if (c[v_in] == 1) return inView && c[v_bbox_right] >= cx + kViewWidth;
    return inView && c[v_bbox_left] <= cx;
}

RValue& mvl_Script_is_come(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_is_come");
    return c.ret(IsCome(c));
}

// Removes the enemies that have woken and the ordinary enemy shots; sleeping enemies and shots
// whose `normal` is 0 stay.
RValue& mvl_Script_clean_stage(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_clean_stage");
    c.with(kEnemy, [](Code& e) {
        if (e[v_met]) e.call(fn_instance_destroy);
    });
    c.with(kEnemyShot, [](Code& b) {
        if (b[v_normal]) b.call(fn_instance_destroy);
    });
    return c.ret();
}

RValue& mvl_GlobalScript_main(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_GlobalScript_main");
    BindScripts(c, {{v_set_mask, mvl_Script_set_mask},
                    {v_on_land, mvl_Script_on_land},
                    {v_on_ice, mvl_Script_on_ice},
                    {v_pos_land, mvl_Script_pos_land},
                    {v_player_on_me, mvl_Script_player_on_me},
                    {v_player_land_me, mvl_Script_player_land_me},
                    {v_move_x, mvl_Script_move_x},
                    {v_move_y, mvl_Script_move_y},
                    {v_deact_hitbox, mvl_Script_deact_hitbox},
                    {v_act_hitbox, mvl_Script_act_hitbox},
                    {v_view_dir, mvl_Script_view_dir},
                    {v_player_dir, mvl_Script_player_dir},
                    {v_view_lerp, mvl_Script_view_lerp},
                    {v_in_view, mvl_Script_in_view},
                    {v_has_player, mvl_Script_has_player},
                    {v_calc_daxy, mvl_Script_calc_daxy},
                    {v_is_come, mvl_Script_is_come},
                    {v_clean_stage, mvl_Script_clean_stage},
                    {v_init_spd, mvl_Script_init_spd}});
    return c.ret();
}
