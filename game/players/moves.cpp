// The moves the playable characters share.
#include "game/players/moves.h"

#include "game/scripts/maths.h"

namespace game::moves {

namespace {

const Text kWalk{"walk"};
const Text kRush{"rush"};
const Text kJump{"jump"};
const Text kFall{"fall"};
const Text kRjump{"rjump"};
const Text kClimb{"climb"};
const Text kClimb2{"climb2"};
const Text kClimb3{"climb3"};
const Text kClimb4{"climb4"};
const Text kHurt{"hurt"};
const Text kAhurt{"ahurt"};

constexpr double kSolid = 66;
constexpr double kGroundTop = 185;
constexpr double kLadder = 190;
constexpr double kExplosion = 131;
constexpr double kGame = 150;
constexpr double kAudio = 57;
constexpr double kWhite = 16777215;
// A ladder is looked for this far above the feet going up; a character on it stands at its x + 8.
constexpr double kLadderReach = 10;
constexpr double kLadderCentre = 8;
// Off the bottom of a ladder the feet go down until this point above them is clear of it.
constexpr double kLadderDropHead = 14;
// A settling at either end of a ladder moves the feet a pixel at a time, a few pixels in any room;
// it gives up after this many, where a broken room would otherwise hold it for ever.
constexpr int kSettleLimit = 32;
constexpr double kSpark = 97;
constexpr double kFlash = 160;
// The spark shows over the recoil's first nine frames, this far above the feet.
constexpr double kSparkFrames = 9, kSparkHeight = 24;
// Gravity never takes a fall past this speed.
constexpr double kMaxFall = 6;
// Steps between two after-images.
constexpr double kShadowSteps = 5;
constexpr double kDashJumpSound = 2;
constexpr double kLandSound = 67;
constexpr double kRushSound = 23;
// The boxes: standing (whose mask each character names), and low for the dash.
constexpr double kStandHw = 6, kStandHh = 23;
constexpr double kDashMask = 214, kDashHw = 6, kDashHh = 15;
// The head of the standing box starts this far above the feet.
constexpr double kHeadTop = 16;
// Steps of safety after a hurt recoil.
constexpr double kAfterHurt = 80;
// `anim_event` of the ground and the air logic.
constexpr double kGround = 2;
constexpr double kAir = 3;
// The death sequence: its length, the step the character vanishes, the period of the bursts, the
// rise per step, the explosions of a burst and their height above the origin.
constexpr double kDeathSteps = 180, kVanish = 120, kBurstPeriod = 8, kDeathRise = 0.2, kBurstSize = 3, kBurstHeight = 16;

// Onto the ladder found at (x, y + dy), centred on it, still, in `state`. True when one was found.
bool TakeLadder(const Code& c, double dy, const Text& state)
{
    // The query point is dy from the feet, but only x is changed below: y stays as it was, so the
    // caller or the next state must bring the feet onto the ladder.
    const Value ladder = c.call(fn_instance_position, c[v_x], c[v_y] + dy, kLadder);
    if (!ladder) return false;
    c[v_xspd] = 0;
    c[v_yspd] = 0;
    c[v_x] = c.at(ladder)[v_x] + kLadderCentre;
    c.run(mvl_Script_anim_switch, state);
    return true;
}

}  // namespace

RValue& StandStart(Script& c)
{
    c[v_yspd] = 0;
    return c.ret();
}

RValue& Stand(Script& c)
{
    c.invoke(c[v_stand]);
    return c.ret();
}

// LadderDown finds its ladder one pixel below the feet and leaves y alone. This adds that pixel,
// so that climbing starts at the point where the ladder was found.
RValue& Climb4Update(Script& c)
{
    c[v_y] += 1;
    c.run(mvl_Script_anim_switch, kClimb);
    return c.ret();
}

// Ends the recoil when the first argument is 0; any other value changes nothing. Clearing miss and
// setting miss_time hands over from the recoil to the blinking that DrawRecoil does: at clock
// 1000, miss_time becomes 1080.
RValue& HurtUpdate(Script& c)
{
    if (c.arg(0) != 0) return c.ret();
    c[v_miss] = 0;
    c[v_miss_time] = global(v_time) + kAfterHurt;
    const Value x = c[v_x], y = c[v_y], hw = c[v_hw];
    // The box is inclusive at both ends, hence the - 1: x 100 and hw 6 give columns 94 to 105,
    // twelve in all.
    const Value ground = c.call(fn_collision_rectangle, x - hw, y, x + hw - 1, y + 1, kGroundTop, false, true);
    // The same instance must not also reach into the six pixels above the feet; otherwise the
    // character is inside it rather than on top, and falls.
    if (ground && !c.call(fn_collision_rectangle, x - hw, y - 6, x + hw - 1, y, ground, false, true)) {
        c.invoke(c[v_stand]);
        return c.ret();
    }
    c.run(mvl_Script_anim_switch, kFall);
    return c.ret();
}

void Face(const Code& c)
{
    if (c[v_xd] != 0) c[v_image_xscale] = c[v_xd];
}

void Walk(const Code& c)
{
    c[v_xspd] += c[v_xd] * c[v_acc];
    if (c.abs(c[v_xspd]) > c[v_walk_spd]) c[v_xspd] = c.sign(c[v_xspd]) * c[v_walk_spd];
}

// The speed shrinks by k * acc and stops at zero, so braking cannot turn into motion the other
// way. With k 1 and acc 1.5, 3.6 goes to 2.1, 0.6 and then 0.
void Brake(const Code& c, double k)
{
    if (c[v_xspd] == 0) return;
    c[v_xspd] = c.sign(c[v_xspd]) * Max(c, 0, c.abs(c[v_xspd]) - k * c[v_acc]);
}

// Unlike Walk, this sets the speed outright: no build-up, and a dead stop as soon as no direction
// is held.
void Steer(const Code& c, const Value& speed)
{
    if (c[v_xd] != 0) {
        c[v_image_xscale] = c[v_xd];
        c[v_xspd] = c[v_xd] * speed;
    } else {
        c[v_xspd] = 0;
    }
}

// StartDash sets the counter to 5, so the first after-image comes on the fifth call and then one
// on every fifth.
void AfterImage(const Code& c)
{
    c[v_shadow_time] -= 1;
    if (c[v_shadow_time] <= 0) {
        c[v_shadow_time] = kShadowSteps;
        c.invoke(c[v_create_shadow]);
    }
}

bool LadderUp(const Code& c) { return c[v_yd] == -1 && TakeLadder(c, -kLadderReach, kClimb); }
bool LadderDown(const Code& c) { return c[v_yd] == 1 && TakeLadder(c, 1, kClimb4); }

void Jump(const Code& c, bool grantDouble)
{
    if (grantDouble) c[v_double] = 1;
    c[v_yspd] = c[v_jump_spd];
    // A hang left over from an earlier apex would make Gravity return early and hold the new jump
    // at full speed.
    c[v_hang_time] = 0;
    c.run(mvl_Script_anim_switch, kJump);
}

// Unlike Jump, this leaves the double jump as it is.
void DashJump(const Code& c)
{
    c[v_yspd] = c[v_jump_spd];
    c[v_hang_time] = 0;
    c.run(mvl_Script_play_sound, kDashJumpSound, 1);
    c.run(mvl_Script_anim_switch, kRjump);
}

void DashSpeed(const Code& c)
{
    // With Tune's values the push is 7.5 a step against a limit of 3.6, so even a character moving
    // at -3.6 reaches full speed the other way in one step.
    c[v_xspd] += c[v_image_xscale] * c[v_acc] * 5;
    if (c.abs(c[v_xspd]) > c[v_rush_spd]) c[v_xspd] = c.sign(c[v_xspd]) * c[v_rush_spd];
}

void WalkOrBrake(const Code& c)
{
    if (c[v_xd] != 0) {
        Walk(c);
        c.run(mvl_Script_anim_switch, kWalk);
    } else {
        Brake(c, 1);
    }
}

// The order is the priority: ladder, jump, dash, the character's own act, then walking. Each one
// that takes the step returns, so no two of them start together; act returns true when it has done
// so.
void StandOrWalk(const Code& c, bool walking, bool grantDouble, bool (*act)(const Code&))
{
    Face(c);
    if (LadderUp(c) || LadderDown(c)) return;
    if (c[v_jp_one]) {
        Jump(c, grantDouble);
        return;
    }
    if (c[v_rs]) {
        c.run(mvl_Script_anim_switch, kRush);
        return;
    }
    if (act(c)) return;
    if (!walking) {
        WalkOrBrake(c);
    } else if (c[v_xd] == 0) {
        c.invoke(c[v_stand]);
    } else {
        Face(c);
        Walk(c);
    }
}

void LeaveGround(const Code& c, bool grantDouble)
{
    c[v_y] += 1;
    if (grantDouble) c[v_double] = 1;
    // A recoil goes on in its air form, and Land turns it back on touchdown. It returns before the
    // fall is started, which would cut the recoil short.
    if (c[v_anim] == kHurt) {
        c.run(mvl_Script_anim_switch_keep, kAhurt);
        return;
    }
    c.run(mvl_Script_deact_hitbox);
    c.run(mvl_Script_anim_switch, kFall);
}

void Gravity(const Code& c, bool rising, bool weightless) { Gravity(c, rising, weightless, c[v_grav]); }

// Positive speed is downwards. Letting go of jump while rising brakes with jump_grav, even when
// weightless; otherwise pull applies unless weightless.
void Gravity(const Code& c, bool rising, bool weightless, const Value& pull)
{
    const Value now = global(v_time);
    if (c[v_hang_time] != 0) {
        // Both the waiting and the clearing step return without gravity. An apex at clock T sets
        // hang_time to T + 1, so T + 1 and T + 2 pass at zero speed and the fall begins at T + 3.
        if (c[v_hang_time] < now) c[v_hang_time] = 0;
        return;
    }
    const Value before = c[v_yspd];
    if (before < 0 && !c[v_jp] && rising) c[v_yspd] = Min(c, before + c[v_jump_grav], kMaxFall);
    else if (!weightless) c[v_yspd] = Min(c, before + pull, kMaxFall);
    // The step that crosses zero is cut to exactly zero, so that each rise ends in the hang
    // instead of going straight into a fall.
    if (before < 0 && c[v_yspd] >= 0) {
        c[v_yspd] = 0;
        c[v_hang_time] = now + 1;
    }
}

// Visibility is tested after the sideways move; a character hidden by then neither moves
// vertically nor lands.
void AirMotion(const Code& c)
{
    c.run(mvl_Script_move_x);
    if (c[v_visible] && c.run(mvl_Script_move_y)) c.invoke(c[v_land]);
}

// Needs Die to have set count to 0. From the step the character vanishes, the calls do nothing but
// count until reborn is invoked.
void DeathSequence(const Code& c)
{
    if (c[v_count] >= kDeathSteps) {
        c.invoke(c.at(kGame)[v_reborn]);
        return;
    }
    c[v_count] += 1;
    if (c[v_count] == kVanish) c[v_visible] = false;
    if (!c[v_visible]) return;
    c[v_y] -= kDeathRise;
    // Bursts come at counts 1, 9, 17 and so on up to 113, the last one before the character
    // vanishes at 120.
    if (c[v_count] % kBurstPeriod != 1) return;
    const double third = 360 / kBurstSize;
    for (double i = 0; i < kBurstSize; ++i) {
        const Value e = c.run(mvl_Script_create, c[v_x], c[v_y] - kBurstHeight, kExplosion);
        // Each explosion gets a random direction within its own third of the circle, 0 to 120, 120
        // to 240 or 240 to 360, so a burst spreads to all sides.
        c.at(e)[v_direction] = c.call(fn_random_range, i * third, (i + 1) * third);
    }
}

// Animations listed in standing end here, with their hitbox. An air recoil goes on as the ground
// one, and any other animation carries on through the landing.
void Land(const Code& c, const TextSwitch& standing)
{
    const Value anim = c[v_anim];
    if (standing.Select(anim) >= 0) {
        c.run(mvl_Script_deact_hitbox);
        c.run(mvl_Script_play_sound, kLandSound, 1);
        c.invoke(c[v_stand]);
    } else if (anim == kAhurt) {
        c.run(mvl_Script_anim_switch_keep, kHurt);
    }
}

void Flinch(const Code& c, double sound, bool loseDouble)
{
    c[v_miss] = 1;
    // The push is against the facing, whichever side the blow came from.
    c[v_xspd] = -c[v_image_xscale] * 0.5;
    c[v_yspd] = 0;
    if (loseDouble) c[v_double] = 0;
    c.run(mvl_Script_deact_hitbox);
    c.run(mvl_Script_play_sound, sound, 3);
    c.run(mvl_Script_anim_switch, c[v_anim_event] == kGround ? kHurt : kAhurt);
}

// Puts on the low box, which EndDash must take off again. On the ground the speed is left to
// DashSpeed; an air dash starts at full speed and drops its vertical motion.
void StartDash(const Code& c, bool airDash)
{
    Face(c);
    c.run(mvl_Script_play_sound, kRushSound, 1);
    if (airDash && c[v_anim_event] == kAir) {
        c[v_xspd] = c[v_image_xscale] * c[v_rush_spd];
        c[v_yspd] = 0;
    }
    c.run(mvl_Script_set_mask, kDashMask, kDashHw, kDashHh);
    c[v_shadow_time] = kShadowSteps;
}

void EndDash(const Code& c, double standMask, bool headRoom)
{
    c.call(fn_audio_stop_sound, kRushSound);
    c.run(mvl_Script_set_mask, standMask, kStandHw, kStandHh);
    if (!headRoom) return;
    // Read after set_mask has been given the standing sizes, since the room needed is that of the
    // standing box.
    const Value x = c[v_x], y = c[v_y], hw = c[v_hw], hh = c[v_hh];
    const Value solid = c.call(fn_collision_rectangle, x - hw, y - hh, x + hw - 1, y - kHeadTop, kSolid, false, true);
    // Puts the top of the box at the solid's lower edge: a bottom of 100 with hh 23 gives y 123.
    if (solid) c[v_y] = c.at(solid)[v_bbox_bottom] + hh;
}

void Die(const Code& c, double sound)
{
    c.run(mvl_Script_play_sound, sound, 3);
    const Value i = global(v_ri);
    global(v_hp)[i] = 0;
    global(v_rp)[i] = 0;
    c[v_count] = 0;
    c[v_miss] = 1;
    // With miss_time at 0, DrawRecoil does not blink the dying character.
    c[v_miss_time] = 0;
    c[v_xspd] = 0;
    c[v_yspd] = 0;
    c.run(mvl_Script_deact_hitbox);
    c.invoke(c.at(kAudio)[v_bgm_stop]);
}

bool OnLadder(const Code& c, const Value& y) { return c.call(fn_position_meeting, c[v_x], y, kLadder).truthy(); }

// True means the step is finished and y is final, so Climb must not add yspd as well. Both the
// feet after the move and the point above them have to be clear of ladders.
bool ClimbOffTop(const Code& c)
{
    if (OnLadder(c, c[v_y] + c[v_yspd]) || OnLadder(c, c[v_y] - kLadderReach)) return false;
    c[v_y] = c.call(fn_floor, c[v_y]);
    // With a ladder starting at row 100 and y at 100.6, the floor gives 100, still on it, and one
    // pixel up leaves the feet at 99.
    for (int i = 0; i < kSettleLimit && OnLadder(c, c[v_y]); ++i) c[v_y] -= 1;
    c.run(mvl_Script_anim_switch, kClimb3);
    return true;
}

bool ClimbOffBottom(const Code& c, void (*release)(const Code&))
{
    if (!OnLadder(c, c[v_y] - kLadderReach + c[v_yspd]) && !OnLadder(c, c[v_y])) {
        c[v_y] = c.call(fn_ceil, c[v_y]);
        // For a ladder ending at row 199 and feet at 210, the point at 196 is still on it; the
        // feet go down to 214, where 200 is clear.
        for (int i = 0; i < kSettleLimit && OnLadder(c, c[v_y] - kLadderDropHead); ++i) c[v_y] += 1;
        release(c);
        return true;
    }
    const Value ground = c.call(fn_instance_position, c[v_x], c[v_y] + c[v_yspd], kGroundTop);
    // The query for ground can answer with a ladder, which must not stop the climb.
    if (!ground || c.at(ground)[v_object_index] == kLadder) return false;
    c[v_y] = c.call(fn_floor, c[v_y]);
    // Lowers the feet until the pixel below them touches this very ground, so that the stand
    // starts resting on it.
    for (int i = 0; i < kSettleLimit && !c.call(fn_position_meeting, c[v_x], c[v_y] + 1, ground); ++i) c[v_y] += 1;
    c.invoke(c[v_stand]);
    return true;
}

void Climb(const Code& c, void (*release)(const Code&), bool (*act)(const Code&))
{
    Face(c);
    if (c[v_yd] != 0) {
        c[v_yspd] = c[v_yd] * c[v_climb_spd];
        c.run(mvl_Script_anim_switch, kClimb2);
    } else {
        c[v_yspd] = 0;
        c.run(mvl_Script_anim_switch, kClimb);
    }
    // Jump lets go when still or climbing down; while climbing up it is ignored.
    if (c[v_jp_one] && c[v_yspd] >= 0) {
        c[v_xspd] = 0;
        c[v_yspd] = 0;
        release(c);
        return;
    }
    if (act(c)) return;
    if (c[v_yspd] < 0 && ClimbOffTop(c)) return;
    if (c[v_yspd] > 0 && ClimbOffBottom(c, release)) return;
    // The move comes last because both end checks expect y before the move and add yspd
    // themselves.
    c[v_y] += c[v_yspd];
}

// Sets the values Walk, DashSpeed, Jump and Climb read; the grav that Gravity falls back on is not
// among them.
void Tune(const Code& c, double mpTm, double shadow, double gobj, double lobj)
{
    c[v_mp_tm] = mpTm;
    c[v_walk_spd] = 1.5;
    c[v_rush_spd] = 3.6;
    c[v_acc] = 1.5;
    c[v_jump_spd] = -4.8;
    c[v_jump_grav] = 0.8;
    c[v_climb_spd] = 1.4;
    c[v_shadow] = shadow;
    c[v_gobj] = gobj;
    c[v_lobj] = lobj;
}

// Ranges include both ends and the first match wins. With the rows {12, 12, -2, 0} and {13, 14, 3,
// 0}, frame 12 gives (-2, 0), while 12.5 lies between them and gives no shift.
std::pair<double, double> ShiftOf(const Value& f, std::span<const Shift> shifts)
{
    for (const Shift& s : shifts)
        if (f >= s.first && f <= s.last) return {s.dx, s.dy};
    return {0, 0};
}

// Returns false when the character's own picture is to be left out: in the off beats of the blink
// and on the odd frames of a recoil, where the flash stands in for it.
bool DrawRecoil(const Code& c)
{
    if (c[v_miss_time] > global(v_time) && c.run(mvl_Script_less_time, 6, 3)) return false;
    if (c[v_anim] != kHurt && c[v_anim] != kAhurt) return true;
    const Value x = c[v_x], y = c[v_y], xs = c[v_image_xscale], ys = c[v_image_yscale];
    const Value i = c[v_anim_index];
    // Frames 0 to 2 show spark picture 0, 3 to 5 picture 1 and 6 to 8 picture 2.
    if (i < kSparkFrames) c.run(mvl_Script_draw_spr, kSpark, c.call(fn_floor, i / 3), x, y - kSparkHeight, xs, ys);
    if (i % 2 != 1) return true;
    c.run(mvl_Script_draw_spr, kFlash, 0, x, y, xs, ys);
    return false;
}

void DrawAfterImage(const Code& c, double shader, const Value& frame, const Value& dx, const Value& dy)
{
    const Value xs = c[v_image_xscale];
    c.call(fn_shader_set, shader);
    // Multiplying dx by the facing mirrors the shift: 3 to the right becomes 3 to the left when xs
    // is -1.
    c.call(fn_draw_sprite_ext, c[v_sprite_index], frame, c[v_x] + xs * dx, c[v_y] + dy, xs, c[v_image_yscale], 0, kWhite, c[v_image_alpha]);
    // Without the reset, whatever is drawn next would go through this shader too.
    c.call(fn_shader_reset);
}

}  // namespace game::moves
