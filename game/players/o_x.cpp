// o_x and o_x2: the two shooters of the team, children of o_player. They are twins: one source
// serves both, and what sets o_x2 apart (its armour) is data in its Twin row: a fourth shot on
// screen, its own special shot and after-image and actors, a slower energy refill, and the air
// moves (the air dash and the hover).
//
// Create runs the player base's Create first (which runs user events 0 and 1 below and stands the
// character), then sets the collision box, the tuning and the shooting and damage methods. User
// event 0 binds the state methods, user event 1 registers the state table. Alarm 0 ends the firing
// pose; o_x2's Alarm 4 is its own energy refill. The ground, air and ladder logic are user events
// 2, 3 and 4.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/players/o_player.h"

using namespace game;

namespace {

const Text kStand{"stand"};
const Text kStand2{"stand2"};
const Text kWalk{"walk"};
const Text kJump{"jump"};
const Text kJump2{"jump2"};
const Text kFall{"fall"};
const Text kFall2{"fall2"};
const Text kRjump{"rjump"};
const Text kRjump2{"rjump2"};
const Text kRfall{"rfall"};
const Text kRfall2{"rfall2"};
const Text kRush{"rush"};
const Text kRush2{"rush2"};
const Text kAirush{"airush"};
const Text kFloat{"float"};
const Text kFloat2{"float2"};
const Text kFloat3{"float3"};
const Text kClimb{"climb"};
const Text kClimb2{"climb2"};
const Text kClimb3{"climb3"};
const Text kClimb4{"climb4"};
const Text kShot{"shot"};
const Text kShot2{"shot2"};
const Text kCshot{"cshot"};
const Text kCshot2{"cshot2"};
const Text kHurt{"hurt"};
const Text kAhurt{"ahurt"};
const Text kDie{"die"};

// What sets the twins apart.
struct Twin {
    const char* object;
    double shotLimit;  // live buster shots at which a normal shot is refused
    double special;    // the special shot's object
    double mpTm;       // steps between two energy points (o_x2's alternates 2 and 3)
    double shadow;     // after-image
    double gobj;       // teleport-out actor at stage clear
    double lobj;       // departure actor of a change
    bool armoured;     // o_x2: the air dash, the hover and the head-room step after a dash
};
constexpr Twin kX{"o_x", 3, 45, 2, 182, 196, 5, false};
constexpr Twin kX2{"o_x2", 4, 193, 3, 177, 186, 84, true};

constexpr double kBuster = 116;
constexpr double kSolid = 66;
constexpr double kGroundTop = 185;
constexpr double kAudio = 57;
// The collision boxes: standing, and low for the dash.
constexpr double kStandMask = 195, kStandHw = 6, kStandHh = 23;
constexpr double kDashMask = 214, kDashHw = 6, kDashHh = 15;
constexpr double kFullMp = 70;
// `anim_event` of the ground and the air logic.
constexpr double kGround = 2;
constexpr double kAir = 3;
// Steps before the next normal shot, and of the firing pose, after a normal and a special shot.
constexpr double kShotWait = 8, kShotPose = 16;
constexpr double kSpecialWait = 20, kSpecialPose = 26;
constexpr double kRushSound = 23;
constexpr double kHoverSound = 38;
// Steps of safety after a hurt recoil.
constexpr double kAfterHurt = 80;

// ---- methods: one compiled function per twin, named after the method and its event ----

template <size_t N>
struct Name {
    constexpr Name(const char (&text)[N]) { std::copy_n(text, N, s); }
    char s[N];
};

using Body = RValue& (*)(Script&, const Twin&);

template <const Twin& T, Name Method, Name EventName, Body B>
RValue& Bound(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    static const std::string frame = std::string("mvl_Script_") + Method.s + "_mvl_Object_" + T.object + "_" + EventName.s;
    Script c(self, other, result, argc, args, frame.c_str());
    return B(c, T);
}

// ---- shooting ----

// The states as shooting sees them.
enum Pose { kOther = -1, kStanding, kShotPose0, kShot2Pose, kCshotPose, kCshot2Pose, kOnLadder, kWalking, kDashing, kAirborne, kHovering };

Pose PoseOf(const Code& c, const Twin& t)
{
    static const TextSwitch poses{
        {kStand, kStanding}, {kStand2, kStanding}, {kShot, kShotPose0}, {kShot2, kShot2Pose}, {kCshot, kCshotPose}, {kCshot2, kCshot2Pose},
        {kClimb, kOnLadder}, {kClimb2, kOnLadder}, {kWalk, kWalking},   {kRush, kDashing},    {kJump, kAirborne},   {kJump2, kAirborne},
        {kFall, kAirborne},  {kFall2, kAirborne},  {kRjump, kAirborne}, {kRjump2, kAirborne}, {kRfall, kAirborne},  {kRfall2, kAirborne},
        {kFloat, kHovering}, {kFloat2, kHovering}, {kFloat3, kHovering}};
    const Pose p = static_cast<Pose>(poses.Select(c[v_anim]));
    return p == kHovering && !t.armoured ? kOther : p;
}

// A shot of `object` from (x, y), sent off along the facing.
void Shoot(const Code& c, const Value& x, const Value& y, double object)
{
    const Value shot = c.run(mvl_Script_create, x, y, object);
    c.invoke(c.at(shot)[v_init], c[v_image_xscale]);
}

// A shot of `object` from the muzzle of a pose that shoots while it moves; none from the other
// poses.
void ShootOnTheMove(const Code& c, Pose pose, double object)
{
    const Value xs = c[v_image_xscale];
    const Value x = c[v_x], y = c[v_y];
    switch (pose) {
        case kWalking: {
            // The arm bobs with the walk: one pixel higher on frames 0, 1, 4 and 5.
            const int32_t f = c[v_anim_index].i();
            Shoot(c, x + 12 * xs, y - (f == 0 || f == 1 || f == 4 || f == 5 ? 13 : 12), object);
            return;
        }
        case kDashing: Shoot(c, x + 16 * xs, y - 7, object); return;
        case kAirborne: Shoot(c, x + 12 * xs, y - 15, object); return;
        case kHovering: Shoot(c, x + 12 * xs, y - 14, object); return;
        default: return;
    }
}

// The firing pose and the wait before the next normal shot.
void Fired(const Code& c, double wait, double pose)
{
    c[v_shot_tm] = global(v_time) + wait;
    c[v_fire] = 1;
    c[v_alarm][0] = pose;
}

RValue& TryShot(Script& c, const Twin& t)
{
    if (global(v_time) < c[v_shot_tm]) return c.ret(false);
    if (c.call(fn_instance_number, kBuster) >= t.shotLimit) return c.ret(false);
    const Pose pose = PoseOf(c, t);
    switch (pose) {
        case kStanding:
        case kShot2Pose: c.run(mvl_Script_anim_switch, kShot); break;
        case kShotPose0:
        case kCshotPose: c.run(mvl_Script_anim_restart); break;
        case kOnLadder:
        case kCshot2Pose: c.run(mvl_Script_anim_switch, kCshot); break;
        default: ShootOnTheMove(c, pose, kBuster); break;
    }
    Fired(c, kShotWait, kShotPose);
    return c.ret(true);
}

// The special shot spends the whole energy gauge; it ignores the normal shot's wait and limit.
RValue& TrySpShot(Script& c, const Twin& t)
{
    const Value i = global(v_ri);
    if (global(v_mp)[i] < kFullMp) return c.ret(false);
    global(v_mp)[i] = 0;
    const Pose pose = PoseOf(c, t);
    switch (pose) {
        case kStanding:
        case kShotPose0: c.run(mvl_Script_anim_switch, kShot2); break;
        case kShot2Pose:
        case kCshot2Pose: c.run(mvl_Script_anim_restart); break;
        case kOnLadder:
        case kCshotPose: c.run(mvl_Script_anim_switch, kCshot2); break;
        default: ShootOnTheMove(c, pose, t.special); break;
    }
    Fired(c, kSpecialWait, kSpecialPose);
    return c.ret(true);
}

// ---- damage, landing, hover ----

// A hit that does not kill: a slow push backwards, hits ignored until the recoil ends.
RValue& Hurt(Script& c, const Twin& t)
{
    c[v_miss] = 1;
    c[v_xspd] = -c[v_image_xscale] * 0.5;
    c[v_yspd] = 0;
    if (t.armoured) c[v_double] = 0;
    c.run(mvl_Script_play_sound, 31, 3);
    c.run(mvl_Script_anim_switch, c[v_anim_event] == kGround ? kHurt : kAhurt);
    return c.ret();
}

// The feet touched ground: a fall ends standing, an air recoil goes on as a ground recoil.
RValue& Land(Script& c, const Twin&)
{
    static const TextSwitch states{{kFall, 0}, {kFall2, 0}, {kRfall, 0}, {kRfall2, 0}, {kAhurt, 1}};
    switch (states.Select(c[v_anim])) {
        case 0:
            c.run(mvl_Script_play_sound, 67, 1);
            c.invoke(c[v_stand]);
            break;
        case 1: c.run(mvl_Script_anim_switch_keep, kHurt); break;
        default: break;
    }
    return c.ret();
}

// o_x2's hover: its one air move, still in the air for `float_tm` steps.
RValue& Hover(Script& c, const Twin&)
{
    c[v_double] = 0;
    c[v_xspd] = 0;
    c[v_yspd] = 0;
    c.run(mvl_Script_play_sound_loop, kHoverSound, 1);
    c[v_act_time] = c[v_float_tm];
    c.run(mvl_Script_anim_switch, kFloat);
    return c.ret();
}

// ---- state methods ----

// The held direction turns the character.
void Face(const Code& c)
{
    if (c[v_xd] != 0) c[v_image_xscale] = c[v_xd];
}

RValue& StandStart(Script& c, const Twin&)
{
    c[v_yspd] = 0;
    return c.ret();
}

// A timed phase ends in the next state.
template <const Text& Next>
RValue& SwitchTo(Script& c, const Twin&)
{
    c.run(mvl_Script_anim_switch, Next);
    return c.ret();
}

RValue& Stand(Script& c, const Twin&)
{
    c.invoke(c[v_stand]);
    return c.ret();
}

// Onto the ladder from its top: one pixel down puts the feet on the ladder.
RValue& Climb4Update(Script& c, const Twin&)
{
    c[v_y] += 1;
    c.run(mvl_Script_anim_switch, kClimb);
    return c.ret();
}

// The dash: low mask, sound, after-images from 5 steps on. o_x2's air dash also sets off at dash
// speed and holds its height.
RValue& RushStart(Script& c, const Twin& t)
{
    Face(c);
    c.run(mvl_Script_play_sound, kRushSound, 1);
    if (t.armoured && c[v_anim_event] == kAir) {
        c[v_xspd] = c[v_image_xscale] * c[v_rush_spd];
        c[v_yspd] = 0;
    }
    c.run(mvl_Script_set_mask, kDashMask, kDashHw, kDashHh);
    c[v_shadow_time] = 5;
    return c.ret();
}

// Any exit from a dash stands the box up again and stops the dash sound. o_x2 then steps down
// out of a solid that reaches into the head of the standing box.
RValue& RushEnd(Script& c, const Twin& t)
{
    c.run(mvl_Script_set_mask, kStandMask, kStandHw, kStandHh);
    c.call(fn_audio_stop_sound, kRushSound);
    if (t.armoured) {
        const Value x = c[v_x], y = c[v_y], hw = c[v_hw], hh = c[v_hh];
        const Value solid = c.call(fn_collision_rectangle, x - hw, y - hh, x + hw - 1, y - 16, kSolid, false, true);
        if (solid) c[v_y] = c.at(solid)[v_bbox_bottom] + hh;
    }
    return c.ret();
}

// Moving between the hover states keeps the hover sound; leaving them stops it.
RValue& FloatEnd(Script& c, const Twin&)
{
    static const TextSwitch hover{{kFloat, 0}, {kFloat2, 0}, {kFloat3, 0}};
    if (hover.Select(c[v_anim_next]) < 0) c.call(fn_audio_stop_sound, kHoverSound);
    return c.ret();
}

// A shot pose fires its shot as it starts; on the ladder the shot goes the held way and the
// climbing stops.
template <bool Ladder, bool Special>
RValue& PoseShot(Script& c, const Twin& t)
{
    if (Ladder) {
        Face(c);
        c[v_yspd] = 0;
    }
    Shoot(c, c[v_x] + c[v_image_xscale] * 11, c[v_y] - 12, Special ? t.special : kBuster);
    return c.ret();
}

// The shot poses end once all their frames were shown.
RValue& ShotUpdate(Script& c, const Twin&)
{
    if (c.arg(0) == 0) c.invoke(c[v_stand]);
    return c.ret();
}

RValue& CshotUpdate(Script& c, const Twin&)
{
    if (c.arg(0) == 0) c.run(mvl_Script_anim_switch, kClimb);
    return c.ret();
}

// The recoil ends after 30 steps with 80 more steps of safety: standing when the feet are on a
// ground top, falling when they are sunk into one or hang in the air.
RValue& HurtUpdate(Script& c, const Twin&)
{
    if (c.arg(0) != 0) return c.ret();
    c[v_miss] = 0;
    c[v_miss_time] = global(v_time) + kAfterHurt;
    const Value x = c[v_x], y = c[v_y], hw = c[v_hw];
    const Value ground = c.call(fn_collision_rectangle, x - hw, y, x + hw - 1, y + 1, kGroundTop, false, true);
    if (ground && !c.call(fn_collision_rectangle, x - hw, y - 6, x + hw - 1, y, ground, false, true)) {
        c.invoke(c[v_stand]);
        return c.ret();
    }
    c.run(mvl_Script_anim_switch, kFall);
    return c.ret();
}

// The death: the active member loses its health and recoverable health, hits end, the character
// stops and the music is asked to stop.
RValue& DieStart(Script& c, const Twin&)
{
    c.run(mvl_Script_play_sound, 6, 3);
    c[v_count] = 0;
    const Value i = global(v_ri);
    global(v_hp)[i] = 0;
    global(v_rp)[i] = 0;
    c[v_miss] = 1;
    c[v_miss_time] = 0;
    c[v_xspd] = 0;
    c[v_yspd] = 0;
    c.invoke(c.at(kAudio)[v_bgm_stop]);
    return c.ret();
}

// ---- the state table ----

struct StateRow {
    const Text& name;
    double event;
    std::initializer_list<Value> image;
    std::initializer_list<Value> time;  // empty: the state has no `time`
    const CodeLinkVariable* start;
    const CodeLinkVariable* update;
    const CodeLinkVariable* end;  // registered right after the state
    bool armouredOnly;
};

// Every state of the twins in the order of registration; the rows marked armoured are o_x2's.
const StateRow kStates[] = {
    {kStand, 2, {0, 1, 2, 1}, {150, 154, 158, 162}, &v_stand_start, nullptr, nullptr, false},
    {kStand2, 2, {48, 49, 50, 49, 51, 52, 53, 52}, {15, 30, 45, 60, 75, 90, 105, 120}, &v_stand_start, nullptr, nullptr, false},
    {kWalk, 2, {8, 9, 10, 11, 12, 13, 14, 15}, {4, 8, 12, 16, 20, 24, 28, 32}, nullptr, nullptr, nullptr, false},
    {kJump, 3, {24}, {10}, nullptr, &v_jump_update, nullptr, false},
    {kJump2, 3, {25}, {}, nullptr, nullptr, nullptr, false},
    {kFall, 3, {26}, {8}, nullptr, &v_fall_update, nullptr, false},
    {kFall2, 3, {27}, {}, nullptr, nullptr, nullptr, false},
    {kRjump, 3, {24}, {10}, nullptr, &v_rjump_update, nullptr, false},
    {kRjump2, 3, {25}, {}, nullptr, nullptr, nullptr, false},
    {kRfall, 3, {26}, {8}, nullptr, &v_rfall_update, nullptr, false},
    {kRfall2, 3, {27}, {}, nullptr, nullptr, nullptr, false},
    {kRush, 2, {32}, {22}, &v_rush_start, &v_rush_update, &v_rush_end, false},
    {kRush2, 2, {33}, {7}, nullptr, &v_rush2_update, nullptr, false},
    {kAirush, 3, {32}, {22}, &v_rush_start, &v_airush_update, &v_rush_end, true},
    {kFloat, 3, {56}, {}, nullptr, nullptr, &v_float_end, true},
    {kFloat2, 3, {57}, {}, nullptr, nullptr, &v_float_end, true},
    {kFloat3, 3, {58}, {}, nullptr, nullptr, &v_float_end, true},
    {kClimb, 4, {38}, {}, nullptr, nullptr, nullptr, false},
    {kClimb2, 4, {39, 40, 41, 42, 43, 36, 37, 38}, {4, 8, 12, 16, 20, 24, 28, 32}, nullptr, nullptr, nullptr, false},
    {kClimb3, 4, {44}, {6}, nullptr, &v_climb3_update, nullptr, false},
    {kClimb4, 4, {44}, {6}, nullptr, &v_climb4_update, nullptr, false},
    {kShot, 2, {3, 4}, {8, 16}, &v_shot_start, &v_shot_update, nullptr, false},
    {kShot2, 2, {3, 5, 6, 7}, {8, 16, 21, 26}, &v_shot2_start, &v_shot_update, nullptr, false},
    {kCshot, 4, {45, 46}, {8, 16}, &v_cshot_start, &v_cshot_update, nullptr, false},
    {kCshot2, 4, {45, 47}, {8, 26}, &v_cshot2_start, &v_cshot_update, nullptr, false},
    {kHurt, 2, {54, 54, 54, 54, 54, 54, 54, 54, 54, 54}, {3, 6, 9, 12, 15, 18, 21, 24, 27, 30}, nullptr, &v_hurt_update, nullptr, false},
    {kAhurt, 3, {54, 54, 54, 54, 54, 54, 54, 54, 54, 54}, {3, 6, 9, 12, 15, 18, 21, 24, 27, 30}, nullptr, &v_hurt_update, nullptr, false},
    {kDie, 3, {55}, {}, &v_die_start, nullptr, nullptr, false},
};

// ---- ground, air and ladder logic ----

constexpr double kLadder = 190;
constexpr double kExplosion = 131;
constexpr double kGame = 150;
// A ladder is looked for this far above the feet going up; a character on it stands at its x + 8.
constexpr double kLadderReach = 10;
constexpr double kLadderCentre = 8;
// Gravity never takes a fall past this speed.
constexpr double kMaxFall = 6;
// Steering speed of a dash jump.
constexpr double kDashJumpSteer = 2.6;
// Steps between two after-images.
constexpr double kShadowSteps = 5;
// Head room a dash jump needs above the origin.
constexpr double kDashJumpRoom = 16;
constexpr double kDashJumpSound = 2;
// The death sequence: its length, the step the character vanishes, the period of the bursts, the
// rise per step, the explosions of a burst and their height above the origin.
constexpr double kDeathSteps = 180, kVanish = 120, kBurstPeriod = 8, kDeathRise = 0.2, kBurstSize = 3, kBurstHeight = 16;
// Off the bottom of a ladder the character goes down until this point above the feet is clear of it.
constexpr double kLadderDropHead = 14;

void AfterImage(const Code& c)
{
    c[v_shadow_time] -= 1;
    if (c[v_shadow_time] <= 0) {
        c[v_shadow_time] = kShadowSteps;
        c.invoke(c[v_create_shadow]);
    }
}

// The special shot first, then the normal one; both may run in one step.
void Shots(const Code& c)
{
    if (c[v_sp]) c.invoke(c[v_try_sp_shot]);
    if (c[v_at]) c.invoke(c[v_try_shot]);
}

// Onto the ladder found at (x, y + dy), centred on it, still, in `state`. True when one was found.
bool TakeLadder(const Code& c, double dy, const Text& state)
{
    const Value ladder = c.call(fn_instance_position, c[v_x], c[v_y] + dy, kLadder);
    if (!ladder) return false;
    c[v_xspd] = 0;
    c[v_yspd] = 0;
    c[v_x] = c.at(ladder)[v_x] + kLadderCentre;
    c.run(mvl_Script_anim_switch, state);
    return true;
}

// Up holds a ladder over the head (10 pixels above the feet).
bool LadderUp(const Code& c) { return c[v_yd] == -1 && TakeLadder(c, -kLadderReach, kClimb); }

// ---- ground logic ----

// Down on a ladder's top (a pixel under the feet) gets onto it from above.
bool LadderDown(const Code& c) { return c[v_yd] == 1 && TakeLadder(c, 1, kClimb4); }

// A plain jump; it gives o_x2 its air move back.
void Jump(const Code& c, const Twin& t)
{
    if (t.armoured) c[v_double] = 1;
    c[v_yspd] = c[v_jump_spd];
    c[v_hang_time] = 0;
    c.run(mvl_Script_anim_switch, kJump);
}

// Walking reaches `walk_spd` at once with the tuning's acceleration.
void Walk(const Code& c)
{
    c[v_xspd] += c[v_xd] * c[v_acc];
    if (c.call(fn_abs, c[v_xspd]) > c[v_walk_spd]) c[v_xspd] = c.call(fn_sign, c[v_xspd]) * c[v_walk_spd];
}

// The speed falls toward 0 by k x `acc` a step and never changes sign.
void Brake(const Code& c, double k)
{
    if (c[v_xspd] == 0) return;
    c[v_xspd] = c.call(fn_sign, c[v_xspd]) * c.call(fn_max, 0, c.call(fn_abs, c[v_xspd]) - k * c[v_acc]);
}

// Standing still, or walking off from a stand or a shot pose.
void WalkOrBrake(const Code& c)
{
    if (c[v_xd] != 0) {
        Walk(c);
        c.run(mvl_Script_anim_switch, kWalk);
    } else {
        Brake(c, 1);
    }
}

// Standing or walking: ladders, the jump, the dash, shots, then walking on or standing still. A
// walk let go stands the character, which brakes from the next step on.
void StandOrWalkHandler(const Code& c, const Twin& t, bool walking)
{
    Face(c);
    if (LadderUp(c) || LadderDown(c)) return;
    if (c[v_jp_one]) Jump(c, t);
    else if (c[v_rs]) c.run(mvl_Script_anim_switch, kRush);
    else {
        Shots(c);
        if (!walking) WalkOrBrake(c);
        else if (c[v_xd] == 0) c.invoke(c[v_stand]);
        else {
            Face(c);
            Walk(c);
        }
    }
}

// The dash keeps the direction it started in; a jump needs head room and leaves `double` alone.
void RushHandler(const Code& c)
{
    AfterImage(c);
    if (LadderUp(c) || LadderDown(c)) return;
    if (c[v_jp_one]) {
        const Value x = c[v_x], y = c[v_y], hw = c[v_hw];
        if (!c.call(fn_collision_rectangle, x - hw, y, x + hw - 1, y - kDashJumpRoom, kSolid, false, true)) {
            c[v_yspd] = c[v_jump_spd];
            c[v_hang_time] = 0;
            c.run(mvl_Script_play_sound, kDashJumpSound, 1);
            c.run(mvl_Script_anim_switch, kRjump);
            return;
        }
    }
    Shots(c);
    c[v_xspd] += c[v_image_xscale] * c[v_acc] * 5;
    if (c.call(fn_abs, c[v_xspd]) > c[v_rush_spd]) c[v_xspd] = c.call(fn_sign, c[v_xspd]) * c[v_rush_spd];
}

void ShotPoseHandler(const Code& c, const Twin& t)
{
    Face(c);
    Shots(c);
    if (c[v_jp_one]) Jump(c, t);
    else WalkOrBrake(c);
}

// No ground under the feet: a pixel down into the air, a recoil going on at the same frame.
void LeaveGround(const Code& c, const Twin& t)
{
    c[v_y] += 1;
    if (t.armoured) c[v_double] = 1;
    if (c[v_anim] == kHurt) c.run(mvl_Script_anim_switch_keep, kAhurt);
    else c.run(mvl_Script_anim_switch, kFall);
}

// User event 2. Under script control nothing happens; off the ground the step ends in the air
// without a horizontal move; otherwise the state's handler, then the horizontal move.
template <const Twin& T>
void GroundLogic(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    if (c[v_auto]) return;
    if (!c.run(mvl_Script_on_land)) {
        LeaveGround(c, T);
        return;
    }
    enum { kStands, kWalks, kDashes, kSlides, kShotPoses };
    static const TextSwitch states{{kStand, kStands}, {kStand2, kStands},  {kWalk, kWalks},     {kRush, kDashes},
                                   {kRush2, kSlides}, {kShot, kShotPoses}, {kShot2, kShotPoses}};
    switch (states.Select(c[v_anim])) {
        case kStands: StandOrWalkHandler(c, T, false); break;
        case kWalks: StandOrWalkHandler(c, T, true); break;
        case kDashes: RushHandler(c); break;
        case kSlides: Brake(c, 5); break;
        case kShotPoses: ShotPoseHandler(c, T); break;
        default: break;  // "hurt": the recoil's push plays out
    }
    c.run(mvl_Script_move_x);
}

// ---- air logic ----

// Gravity (stronger while a jump rises with the button let go), the fall speed's limit, and the
// hold of three steps at the top of a rise. o_x2's air dash and hover, and the death, have no
// gravity.
void VerticalSpeed(const Code& c, const Twin& t)
{
    const Value now = global(v_time);
    if (c[v_hang_time] != 0) {
        if (c[v_hang_time] < now) c[v_hang_time] = 0;
        return;
    }
    static const TextSwitch rising{{kJump, 0}, {kJump2, 0}, {kRjump, 0}, {kRjump2, 0}};
    static const TextSwitch weightless{{kDie, 0}, {kAirush, 1}, {kFloat, 1}, {kFloat2, 1}, {kFloat3, 1}};
    const Value before = c[v_yspd];
    if (before < 0 && !c[v_jp] && rising.Select(c[v_anim]) >= 0) {
        c[v_yspd] = c.call(fn_min, before + c[v_jump_grav], kMaxFall);
    } else {
        const int w = weightless.Select(c[v_anim]);
        if (w < 0 || (w == 1 && !t.armoured)) c[v_yspd] = c.call(fn_min, before + c[v_grav], kMaxFall);
    }
    if (before < 0 && c[v_yspd] >= 0) {
        c[v_yspd] = 0;
        c[v_hang_time] = now + 1;
    }
}

// No inertia in the air: the speed follows the held direction at once.
void Steer(const Code& c, const Value& speed)
{
    if (c[v_xd] != 0) {
        c[v_image_xscale] = c[v_xd];
        c[v_xspd] = c[v_xd] * speed;
    } else {
        c[v_xspd] = 0;
    }
}

// Up grabs a ladder over the head; from a jump or a fall not while the buster is out.
bool LadderGrab(const Code& c, bool whileFiring)
{
    if (!whileFiring && c[v_fire]) return false;
    return LadderUp(c);
}

// o_x2's one air move: the air dash wins over the hover.
bool AirMove(const Code& c, const Twin& t)
{
    if (!t.armoured || !c[v_double]) return false;
    if (c[v_rs]) {
        c[v_double] = 0;
        c.run(mvl_Script_anim_switch, kAirush);
        return true;
    }
    if (c[v_jp_one]) {
        c.invoke(c[v_float]);
        return true;
    }
    return false;
}

// A jump or a fall, plain or dashed; a rise that turns down becomes its fall.
void JumpOrFall(const Code& c, const Twin& t, bool dashed, const Text* fall)
{
    if (dashed) {
        Steer(c, kDashJumpSteer);
        AfterImage(c);
    } else {
        Steer(c, c[v_walk_spd]);
        if (AirMove(c, t)) return;
    }
    Shots(c);
    if (LadderGrab(c, false)) return;
    if (fall && c[v_yspd] > 0) c.run(mvl_Script_anim_switch, *fall);
}

// The hover ends by itself or at a jump press; it keeps its facing and shows the way it drifts.
void HoverHandler(const Code& c)
{
    c[v_act_time] -= 1;
    if (c[v_act_time] <= 0 || c[v_jp_one]) {
        c.run(mvl_Script_anim_switch, kFall);
        return;
    }
    if (LadderGrab(c, true)) return;
    Shots(c);
    if (c[v_xd] == 0) c.run(mvl_Script_anim_switch, kFloat);
    else if (c[v_xd] == c[v_image_xscale]) c.run(mvl_Script_anim_switch, kFloat2);
    else c.run(mvl_Script_anim_switch, kFloat3);
    c[v_xspd] = c[v_xd] * c[v_float_spd];
}

// The death: the character rises slowly in bursts of explosions, one in each third of the circle,
// vanishes, and then asks the game controller to restart the stage, every step until it does.
void DeathHandler(const Code& c)
{
    if (c[v_count] >= kDeathSteps) {
        c.invoke(c.at(kGame)[v_reborn]);
        return;
    }
    c[v_count] += 1;
    if (c[v_count] == kVanish) c[v_visible] = false;
    if (!c[v_visible]) return;
    c[v_y] -= kDeathRise;
    if (c[v_count] % kBurstPeriod != 1) return;
    const double third = 360 / kBurstSize;
    for (double i = 0; i < kBurstSize; ++i) {
        const Value e = c.run(mvl_Script_create, c[v_x], c[v_y] - kBurstHeight, kExplosion);
        c.at(e)[v_direction] = c.call(fn_random_range, i * third, (i + 1) * third);
    }
}

// User event 3, also under script control: vertical speed, the state's handler, then the moves;
// only a visible character moves vertically and lands.
template <const Twin& T>
void AirLogic(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    VerticalSpeed(c, T);
    enum { kJumps, kFalls, kDashJumps, kDashFalls, kAirDash, kHovers, kDies };
    static const TextSwitch states{{kJump, kJumps},      {kJump2, kJumps},      {kFall, kFalls},      {kFall2, kFalls},
                                   {kRjump, kDashJumps}, {kRjump2, kDashJumps}, {kRfall, kDashFalls}, {kRfall2, kDashFalls},
                                   {kAirush, kAirDash},  {kFloat, kHovers},     {kFloat2, kHovers},   {kFloat3, kHovers},
                                   {kDie, kDies}};
    int state = states.Select(c[v_anim]);
    if (!T.armoured && (state == kAirDash || state == kHovers)) state = -1;
    switch (state) {
        case kJumps: JumpOrFall(c, T, false, &kFall); break;
        case kFalls: JumpOrFall(c, T, false, nullptr); break;
        case kDashJumps: JumpOrFall(c, T, true, &kRfall); break;
        case kDashFalls: JumpOrFall(c, T, true, nullptr); break;
        case kAirDash:
            AfterImage(c);
            LadderGrab(c, true);
            break;
        case kHovers: HoverHandler(c); break;
        case kDies: DeathHandler(c); break;
        default: break;  // "ahurt": the recoil's push and gravity play out
    }
    c.run(mvl_Script_move_x);
    if (c[v_visible] && c.run(mvl_Script_move_y)) c.invoke(c[v_land]);
}

// ---- ladder logic ----

bool OnLadder(const Code& c, const Value& y) { return c.call(fn_position_meeting, c[v_x], y, kLadder).truthy(); }

// Up past the top: the feet on the first whole row above the ladder, climbing off.
bool ClimbOffTop(const Code& c)
{
    if (OnLadder(c, c[v_y] + c[v_yspd]) || OnLadder(c, c[v_y] - kLadderReach)) return false;
    c[v_y] = c.call(fn_floor, c[v_y]);
    while (OnLadder(c, c[v_y])) c[v_y] -= 1;
    c.run(mvl_Script_anim_switch, kClimb3);
    return true;
}

// Down past the bottom into a fall, or down onto a ground top that is no ladder.
bool ClimbOffBottom(const Code& c)
{
    if (!OnLadder(c, c[v_y] - kLadderReach + c[v_yspd]) && !OnLadder(c, c[v_y])) {
        c[v_y] = c.call(fn_ceil, c[v_y]);
        while (OnLadder(c, c[v_y] - kLadderDropHead)) c[v_y] += 1;
        c.run(mvl_Script_anim_switch, kFall);
        return true;
    }
    const Value ground = c.call(fn_instance_position, c[v_x], c[v_y] + c[v_yspd], kGroundTop);
    if (!ground || c.at(ground)[v_object_index] == kLadder) return false;
    c[v_y] = c.call(fn_floor, c[v_y]);
    while (!c.call(fn_position_meeting, c[v_x], c[v_y] + 1, ground)) c[v_y] += 1;
    c.invoke(c[v_stand]);
    return true;
}

// Climbing: the held direction turns the character and sets the climb; a jump lets go (not while
// climbing up); a shot stops the climb for the step; the ends of the ladder end the climb.
void LadderHandler(const Code& c)
{
    Face(c);
    if (c[v_yd] != 0) {
        c[v_yspd] = c[v_yd] * c[v_climb_spd];
        c.run(mvl_Script_anim_switch, kClimb2);
    } else {
        c[v_yspd] = 0;
        c.run(mvl_Script_anim_switch, kClimb);
    }
    if (c[v_jp_one] && c[v_yspd] >= 0) {
        c[v_xspd] = 0;
        c[v_yspd] = 0;
        c.run(mvl_Script_anim_switch, kFall);
        return;
    }
    if (c[v_sp] && c.invoke(c[v_try_sp_shot])) return;
    if (c[v_at] && c.invoke(c[v_try_shot])) return;
    if (c[v_yspd] < 0 && ClimbOffTop(c)) return;
    if (c[v_yspd] > 0 && ClimbOffBottom(c)) return;
    c[v_y] += c[v_yspd];
}

// A ladder shot pose hangs still and keeps its facing; a jump lets go whatever is held.
void LadderShotHandler(const Code& c)
{
    if (c[v_jp_one]) {
        c[v_xspd] = 0;
        c[v_yspd] = 0;
        c.run(mvl_Script_anim_switch, kFall);
        return;
    }
    if (c[v_sp] && c.invoke(c[v_try_sp_shot])) return;
    if (c[v_at]) c.invoke(c[v_try_shot]);
}

// User event 4. "climb3" and "climb4" wait for their update methods.
void LadderLogic(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    static const TextSwitch states{{kClimb, 0}, {kClimb2, 0}, {kCshot, 1}, {kCshot2, 1}};
    switch (states.Select(c[v_anim])) {
        case 0: LadderHandler(c); break;
        case 1: LadderShotHandler(c); break;
        default: break;
    }
}

// ---- the twins' events ----

struct MethodRow {
    const CodeLinkVariable& variable;
    ScriptFunction fn;  // null: the twin has no such method
};

template <const Twin& T>
ScriptFunction OnlyArmoured(ScriptFunction fn)
{
    return T.armoured ? fn : nullptr;
}

template <const Twin& T>
void Create(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, kStandMask, kStandHw, kStandHh);
    c[v_mp_tm] = T.mpTm;
    c[v_walk_spd] = 1.5;
    c[v_rush_spd] = 3.6;
    c[v_acc] = 1.5;
    c[v_jump_spd] = -4.8;
    c[v_jump_grav] = 0.8;
    c[v_climb_spd] = 1.4;
    c[v_shadow] = T.shadow;
    c[v_gobj] = T.gobj;
    c[v_lobj] = T.lobj;
    c[v_shot_tm] = 0;
    if (T.armoured) {
        c[v_double] = 1;
        c[v_float_tm] = 110;
        c[v_float_spd] = 0.9;
    }
    const MethodRow methods[] = {
        {v_try_shot, Bound<T, "try_shot", "Create_0", TryShot>},
        {v_try_sp_shot, Bound<T, "try_sp_shot", "Create_0", TrySpShot>},
        {v_hurt, Bound<T, "hurt", "Create_0", Hurt>},
        {v_land, Bound<T, "land", "Create_0", Land>},
        {v_float, OnlyArmoured<T>(Bound<T, "float", "Create_0", Hover>)},
    };
    for (const MethodRow& m : methods)
        if (m.fn) c[m.variable] = c.method(m.fn);
}

// The firing pose ends 16 steps after a normal shot, 26 after a special one.
void EndFiring(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    c[v_fire] = 0;
}

// User event 0: the state methods, bound in table order.
template <const Twin& T>
void BindStateMethods(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    const MethodRow methods[] = {
        {v_stand_start, Bound<T, "stand_start", "Other_10", StandStart>},
        {v_jump_update, Bound<T, "jump_update", "Other_10", SwitchTo<kJump2>>},
        {v_rjump_update, Bound<T, "rjump_update", "Other_10", SwitchTo<kRjump2>>},
        {v_fall_update, Bound<T, "fall_update", "Other_10", SwitchTo<kFall2>>},
        {v_rfall_update, Bound<T, "rfall_update", "Other_10", SwitchTo<kRfall2>>},
        {v_rush_start, Bound<T, "rush_start", "Other_10", RushStart>},
        {v_rush_update, Bound<T, "rush_update", "Other_10", SwitchTo<kRush2>>},
        {v_airush_update, OnlyArmoured<T>(Bound<T, "airush_update", "Other_10", SwitchTo<kFall>>)},
        {v_rush_end, Bound<T, "rush_end", "Other_10", RushEnd>},
        {v_rush2_update, Bound<T, "rush2_update", "Other_10", Stand>},
        {v_float_end, OnlyArmoured<T>(Bound<T, "float_end", "Other_10", FloatEnd>)},
        {v_climb3_update, Bound<T, "climb3_update", "Other_10", Stand>},
        {v_climb4_update, Bound<T, "climb4_update", "Other_10", Climb4Update>},
        {v_shot_start, Bound<T, "shot_start", "Other_10", PoseShot<false, false>>},
        {v_shot_update, Bound<T, "shot_update", "Other_10", ShotUpdate>},
        {v_shot2_start, Bound<T, "shot2_start", "Other_10", PoseShot<false, true>>},
        {v_cshot_start, Bound<T, "cshot_start", "Other_10", PoseShot<true, false>>},
        {v_cshot_update, Bound<T, "cshot_update", "Other_10", CshotUpdate>},
        {v_cshot2_start, Bound<T, "cshot2_start", "Other_10", PoseShot<true, true>>},
        {v_hurt_update, Bound<T, "hurt_update", "Other_10", HurtUpdate>},
        {v_die_start, Bound<T, "die_start", "Other_10", DieStart>},
    };
    for (const MethodRow& m : methods)
        if (m.fn) c[m.variable] = c.method(m.fn);
}

// User event 1: the state table, each state with the methods as user event 0 bound them, then
// the first state through the player base's `stand`.
template <const Twin& T>
void RegisterStates(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    for (const StateRow& row : kStates) {
        if (row.armouredOnly && !T.armoured) continue;
        const Value time = row.time.size() ? Value::Array(row.time) : Value();
        const Value start = row.start ? c[*row.start].get() : Value();
        const Value update = row.update ? c[*row.update].get() : Value();
        c.run(mvl_Script_anim_add, row.name, actor::NewState(c, row.event, Value::Array(row.image), time, start, update));
        if (row.end) c.run(mvl_Script_anim_end, row.name, c[*row.end]);
    }
    c.invoke(c[v_stand]);
}

}  // namespace

// ---- o_x ----

void mvl_Object_o_x_Create_0(CInstance* self, CInstance* other) { Create<kX>(self, other, __func__); }
void mvl_Object_o_x_Alarm_0(CInstance* self, CInstance* other) { EndFiring(self, other, __func__); }
void mvl_Object_o_x_Other_10(CInstance* self, CInstance* other) { BindStateMethods<kX>(self, other, __func__); }
void mvl_Object_o_x_Other_11(CInstance* self, CInstance* other) { RegisterStates<kX>(self, other, __func__); }
void mvl_Object_o_x_Other_12(CInstance* self, CInstance* other) { GroundLogic<kX>(self, other, __func__); }
void mvl_Object_o_x_Other_13(CInstance* self, CInstance* other) { AirLogic<kX>(self, other, __func__); }
void mvl_Object_o_x_Other_14(CInstance* self, CInstance* other) { LadderLogic(self, other, __func__); }

// ---- o_x2 ----

void mvl_Object_o_x2_Create_0(CInstance* self, CInstance* other) { Create<kX2>(self, other, __func__); }
void mvl_Object_o_x2_Alarm_0(CInstance* self, CInstance* other) { EndFiring(self, other, __func__); }

// o_x2's own energy refill: the wait alternates 3 and 2 steps, two points every 5 steps.
void mvl_Object_o_x2_Alarm_4(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_mp_tm] = 5 - c[v_mp_tm];
    c[v_alarm][4] = c[v_mp_tm];
    RefillEnergy(c);
}

void mvl_Object_o_x2_Other_10(CInstance* self, CInstance* other) { BindStateMethods<kX2>(self, other, __func__); }
void mvl_Object_o_x2_Other_11(CInstance* self, CInstance* other) { RegisterStates<kX2>(self, other, __func__); }
void mvl_Object_o_x2_Other_12(CInstance* self, CInstance* other) { GroundLogic<kX2>(self, other, __func__); }
void mvl_Object_o_x2_Other_13(CInstance* self, CInstance* other) { AirLogic<kX2>(self, other, __func__); }
void mvl_Object_o_x2_Other_14(CInstance* self, CInstance* other) { LadderLogic(self, other, __func__); }
