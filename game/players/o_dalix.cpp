// o_dalix: the gunner of the team, a child of o_player. It walks, dashes, jumps, hovers, climbs
// ladders, dodges through hits on a full gauge, and fires a gun aimed in thirteen directions on
// the ground, in the air and on ladders (its shot states are in o_dalix_shots.cpp).
//
// Create runs the player base's Create first (which runs user events 0 and 1 below and stands the
// character), then sets the collision box, the tuning, the shot counters and the methods
// `try_shot`, `hurt` and `land`. User event 0 binds the state methods, user event 1 registers the
// state table; its own Alarm 4 refills the gauge twice as fast as the player base's; user event 2
// is the ground logic, user event 3 the air logic, user event 4 the ladder logic. Clean Up stops
// the hover's sound.
#include "game/players/o_dalix.h"
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/players/moves.h"
#include "game/scripts/main.h"

using namespace game;
using namespace game::moves;

namespace {

const Text kStand{"stand"};
const Text kStand2{"stand2"};
const Text kWalk{"walk"};
const Text kJump{"jump"};
const Text kFall{"fall"};
const Text kFall2{"fall2"};
const Text kRush{"rush"};
const Text kRush2{"rush2"};
const Text kAirush{"airush"};
const Text kFloat{"float"};
const Text kClimb{"climb"};
const Text kClimb2{"climb2"};
const Text kClimb3{"climb3"};
const Text kClimb4{"climb4"};
const Text kDodge{"dodge"};
const Text kDodge2{"dodge2"};
const Text kAdodge{"adodge"};
const Text kHurt{"hurt"};
const Text kAhurt{"ahurt"};
const Text kDie{"die"};

// The after-image, the teleport-out actor of a stage clear and the departure actor of a change.
constexpr double kShadow = 98, kGo = 165, kLeave = 163;
// The collision box Create sets, and the standing box the dash and the dodge restore.
constexpr double kCreateMask = 156, kStandMask = 195, kStandHw = 6, kStandHh = 23;
constexpr double kDodgeSound = 2;
constexpr double kDieSound = 15;
constexpr double kFloatSound = 38;
constexpr double kHurtSound = 53;
// The gauge: full at 70, refilled by 2 a step.
constexpr double kFullMp = 70, kRefill = 2;
// A dodge moves this fast along the facing; in the air it sinks with this pull a step.
constexpr double kDodgeSpeed = 3, kAirDodgePull = 0.2;

Elem Energy() { return global(v_mp)[global(v_ri)]; }

// ---- methods of Create ----

// A hit that does not kill stops the firing and costs the air move and what is left of the air
// shooting.
RValue& Hurt(Script& c)
{
    c[v_fire] = 0;
    c[v_ashot_time] = 0;
    Flinch(c, kHurtSound, true);
    return c.ret();
}

// A landing ends a fall standing; an air dodge recovers on the ground; an air recoil goes on as
// a ground recoil.
RValue& Landing(Script& c)
{
    static const TextSwitch standing{{kFall, 0}, {kFall2, 0}};
    if (c[v_anim] == kAdodge) c.run(mvl_Script_anim_switch, kDodge2);
    else Land(c, standing);
    return c.ret();
}

// ---- state methods ----

RValue& RushStart(Script& c)
{
    StartDash(c, true);
    return c.ret();
}

// Out of a dash the standing box comes back, stepped down out of a solid in its head.
RValue& RushEnd(Script& c)
{
    EndDash(c, kStandMask, true);
    return c.ret();
}

// The hover holds still, with its sound looping, for at most 80 steps; then it falls.
RValue& FloatStart(Script& c)
{
    c[v_xspd] = 0;
    c[v_yspd] = 0;
    c.run(mvl_Script_play_sound_loop, kFloatSound, 1);
    return c.ret();
}

RValue& FloatUpdate(Script& c)
{
    c[v_xspd] = 0;
    c[v_yspd] = 0;
    c.run(mvl_Script_anim_switch, kFall);
    return c.ret();
}

RValue& FloatEnd(Script& c)
{
    c.call(fn_audio_stop_sound, kFloatSound);
    return c.ret();
}

// The dodge spends the whole gauge, holds the refill, takes the air move, and slides along the
// (held) facing untouchable, leaving its first after-image.
RValue& DodgeStart(Script& c)
{
    c.run(mvl_Script_set_mask, kStandMask, kStandHw, kStandHh);
    Energy() = 0;
    c[v_skilling] = 1;
    c[v_double] = 0;
    Face(c);
    c[v_miss] = 1;
    c[v_fire] = 0;
    c[v_xspd] = c[v_image_xscale] * kDodgeSpeed;
    c[v_yspd] = 0;
    c.invoke(c[v_create_shadow]);
    c.run(mvl_Script_play_sound, kDodgeSound, 1);
    return c.ret();
}

// Each new frame of a dodge leaves an after-image; the wrap ends it in `Next`.
template <const Text& Next>
RValue& DodgeUpdate(Script& c)
{
    if (c.arg(0) != 0) c.invoke(c[v_create_shadow]);
    else c.run(mvl_Script_anim_switch, Next);
    return c.ret();
}

// However a dodge ends, hits count again and the gauge refills.
RValue& DodgeEnd(Script& c)
{
    c[v_miss] = 0;
    c[v_skilling] = 0;
    return c.ret();
}

RValue& DalixDieStart(Script& c)
{
    c[v_fire] = 0;
    Die(c, kDieSound);
    return c.ret();
}

// ---- the state table ----

// The movement states; the shot states follow them, then the recoils and the death.
const actor::StateRow kMoveStates[] = {
    {kStand, 2, {0, 1, 2, 1}, {150, 154, 158, 162}, &v_stand_start, nullptr},
    {kStand2, 2, {73, 74, 75, 76}, {20, 40, 60, 80}, &v_stand_start, nullptr},
    {kWalk, 2, {17, 18, 19, 20, 21, 22, 23, 24}, {4, 8, 12, 16, 20, 24, 28, 32}, nullptr, nullptr},
    {kJump, 3, {25}, {}, nullptr, nullptr},
    {kFall, 3, {26}, {8}, nullptr, &v_fall_update},
    {kFall2, 3, {27}, {}, nullptr, nullptr},
    {kRush, 2, {43}, {22}, &v_rush_start, &v_rush_update, &v_rush_end},
    {kRush2, 2, {44}, {7}, nullptr, &v_rush2_update},
    {kAirush, 3, {43}, {22}, &v_rush_start, &v_airush_update, &v_rush_end},
    {kFloat, 3, {28}, {80}, &v_float_start, &v_float_update, &v_float_end},
    {kClimb, 4, {52}, {}, nullptr, nullptr},
    {kClimb2, 4, {53, 54, 55, 56, 57, 50, 51, 52}, {4, 8, 12, 16, 20, 24, 28, 32}, nullptr, nullptr},
    {kClimb3, 4, {58}, {6}, nullptr, &v_climb3_update},
    {kClimb4, 4, {58}, {6}, nullptr, &v_climb4_update},
    {kDodge, 2, {45, 46, 47, 48}, {5, 10, 15, 20}, &v_dodge_start, &v_dodge_update, &v_dodge_end},
    {kDodge2, 2, {49}, {5}, nullptr, &v_rush2_update},
    {kAdodge, 3, {45, 46, 47, 48}, {7, 14, 21, 28}, &v_dodge_start, &v_adodge_update, &v_dodge_end},
};
const actor::StateRow kLastStates[] = {
    {kHurt, 2, {77, 77, 77, 77, 77, 77, 77, 77, 77, 77}, {3, 6, 9, 12, 15, 18, 21, 24, 27, 30}, nullptr, &v_hurt_update},
    {kAhurt, 3, {77, 77, 77, 77, 77, 77, 77, 77, 77, 77}, {3, 6, 9, 12, 15, 18, 21, 24, 27, 30}, nullptr, &v_hurt_update},
    {kDie, 3, {78}, {}, &v_die_start, nullptr},
};

// ---- the logics ----

// The branch of a logic's switch for `anim`: its own states' first, then the family's shot states
// as `principal` and the branch after it; -1 for any other.
int Branch(const TextSwitch& states, const Value& anim, dalix::Family family, int principal)
{
    const int own = states.Select(anim);
    if (own >= 0) return own;
    switch (dalix::KindOf(anim, family)) {
        case dalix::kPrincipalShot: return principal;
        case dalix::kIntermediateShot: return principal + 1;
        default: return -1;
    }
}

// ---- ground logic ----

// A dodge takes the gauge full to the point.
bool DodgeGate(const Code& c) { return c[v_sp] && Energy() == kFullMp; }

// Leaving the ground other than by the dash's jump makes the air shooting allowance whole again.
void RestoreAirShots(const Code& c) { c[v_ashot_time] = c[v_ashot_tm]; }

// The exits of every ground state that takes input, in their order: the jump (which gives the air
// move), the dodge, the dash. True when one was taken.
bool JumpDodgeOrDash(const Code& c)
{
    if (c[v_jp_one]) {
        RestoreAirShots(c);
        Jump(c, true);
    } else if (DodgeGate(c)) {
        c.run(mvl_Script_anim_switch, kDodge);
    } else if (c[v_rs]) {
        c.run(mvl_Script_anim_switch, kRush);
    } else {
        return false;
    }
    return true;
}

// Standing and walking: the facing, the ladders and the exits, then a held attack opens a burst
// with the count at 0, and the walk goes on after it: a direction held from standing walks on
// from the shot state just entered, and a walk let go stands up from it.
void IdleHandler(const Code& c, bool walking)
{
    Face(c);
    if (LadderUp(c) || LadderDown(c) || JumpDodgeOrDash(c)) return;
    if (c[v_at]) {
        c[v_count] = 0;
        c.invoke(c[v_try_shot]);
    }
    if (!walking) {
        WalkOrBrake(c);
    } else if (c[v_xd] != 0) {
        Face(c);
        Walk(c);
    } else {
        c.invoke(c[v_stand]);
    }
}

// The dash holds its facing, shoots nothing and runs its time out; its jump keeps what is left of
// the air shooting.
void RushHandler(const Code& c)
{
    AfterImage(c);
    if (LadderUp(c) || LadderDown(c)) return;
    if (c[v_jp_one]) {
        Jump(c, true);
    } else if (DodgeGate(c)) {
        c.run(mvl_Script_anim_switch, kDodge);
    } else {
        DashSpeed(c);
    }
}

// A shot state brakes; a principal aim fires on while the attack is held (the burst's count goes
// on), an intermediate one turns with the held direction while its update carries the aim on.
void ShotHandler(const Code& c, bool principal)
{
    if (JumpDodgeOrDash(c)) return;
    if (!principal) Face(c);
    else if (c[v_at]) c.invoke(c[v_try_shot]);
    Brake(c, 1);
}

// User event 2. Under script control nothing happens; off the ground the step ends in a fall (a
// recoil goes on in the air) without a horizontal move; otherwise the state's controls, then the
// horizontal move ("dodge" and "hurt" only move).
void GroundLogic(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    if (c[v_auto]) return;
    if (!OnLand(c)) {
        RestoreAirShots(c);
        LeaveGround(c, true);
        return;
    }
    enum { kStands, kWalks, kDashes, kRecovers, kPrincipal, kIntermediate };
    static const TextSwitch states{{kStand, kStands}, {kStand2, kStands}, {kWalk, kWalks},
                                   {kRush, kDashes},  {kRush2, kRecovers}, {kDodge2, kRecovers}};
    switch (Branch(states, c[v_anim], dalix::kGroundShots, kPrincipal)) {
        case kStands: IdleHandler(c, false); break;
        case kWalks: IdleHandler(c, true); break;
        case kDashes: RushHandler(c); break;
        case kRecovers: Brake(c, 5); break;
        case kPrincipal: ShotHandler(c, true); break;
        case kIntermediate: ShotHandler(c, false); break;
        default: break;
    }
    c.run(mvl_Script_move_x);
}

// ---- air logic ----

// A dodge in the air: the gauge full to the point.
bool AirDodge(const Code& c)
{
    if (!DodgeGate(c)) return false;
    c.run(mvl_Script_anim_switch, kAdodge);
    return true;
}

// A held attack with air shooting left opens a burst, its count from 0: the character hangs
// where it is while it fires. True when `try_shot` fired.
bool OpenAirBurst(const Code& c)
{
    if (!c[v_at] || c[v_ashot_time] <= 0) return false;
    c[v_count] = 0;
    if (!c.invoke(c[v_try_shot])) return false;
    c[v_fire] = 1;
    return true;
}

// A jump or a fall: steering, then the first of the dodge, the air dash, the hover (each of which
// spends the one air move), a burst (which spends it too) and a ladder over the head; a rise that
// turns down becomes the fall.
void JumpOrFall(const Code& c, bool rising)
{
    Steer(c, c[v_walk_spd]);
    if (AirDodge(c)) return;
    if (c[v_double] && (c[v_rs] || c[v_jp_one])) {
        c[v_double] = 0;
        c.run(mvl_Script_anim_switch, c[v_rs] ? kAirush : kFloat);
        return;
    }
    if (OpenAirBurst(c)) {
        c[v_double] = 0;
        return;
    }
    if (LadderUp(c)) return;
    if (rising && c[v_yspd] > 0) c.run(mvl_Script_anim_switch, kFall);
}

// The hover lasts while the jump is held; it can dodge or open a burst, else it drifts with the
// held directions, slower along each axis on a diagonal, and stops with none.
void HoverHandler(const Code& c)
{
    if (!c[v_jp]) {
        c.run(mvl_Script_anim_switch, kFall);
        return;
    }
    if (AirDodge(c) || OpenAirBurst(c)) return;
    const Value xd = c[v_xd], yd = c[v_yd];
    if (xd != 0) c[v_image_xscale] = xd;
    const Value speed = xd != 0 && yd != 0 ? c[v_float_spd2] : c[v_float_spd];
    c[v_xspd] = xd != 0 ? c[v_image_xscale] * speed : Value(0);
    c[v_yspd] = yd * speed;
}

// A burst goes on while the attack is held and air shooting is left, each held step spending one;
// a principal aim fires on through `try_shot`, an intermediate one lets its update turn on. Let go
// the burst ends and no other can open in this airborne period; spent, it ends too; either way
// the character falls from where it hung.
void BurstHandler(const Code& c, bool principal)
{
    if (AirDodge(c)) return;
    if (c[v_at]) {
        c[v_ashot_time] -= 1;
        if (c[v_ashot_time] > 0) {
            if (principal) c.invoke(c[v_try_shot]);
            return;
        }
    } else {
        c[v_ashot_time] = 0;
    }
    c[v_fire] = 0;
    c.run(mvl_Script_anim_switch, kFall);
}

// User event 3: vertical speed (the air dodge pulls gently, even upwards; the dash, the hover, the
// death and a burst hang), the state's controls, then the moves; only a visible character moves
// vertically and lands.
void AirLogic(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    const Value anim = c[v_anim];
    static const TextSwitch hanging{{kDie, 0}, {kAirush, 0}, {kFloat, 0}};
    const bool dodging = anim == kAdodge;
    Gravity(c, anim == kJump, !dodging && (hanging.Select(anim) >= 0 || c[v_fire]), dodging ? Value(kAirDodgePull) : c[v_grav].get());
    enum { kJumps, kFalls, kAirDash, kHovers, kDies, kPrincipal, kIntermediate };
    static const TextSwitch states{{kJump, kJumps},     {kFall, kFalls},    {kFall2, kFalls},
                                   {kAirush, kAirDash}, {kFloat, kHovers}, {kDie, kDies}};
    switch (Branch(states, anim, dalix::kAirShots, kPrincipal)) {
        case kJumps: JumpOrFall(c, true); break;
        case kFalls: JumpOrFall(c, false); break;
        case kAirDash:
            AfterImage(c);
            if (!AirDodge(c)) LadderUp(c);
            break;
        case kHovers: HoverHandler(c); break;
        case kDies: DeathSequence(c); break;
        case kPrincipal: BurstHandler(c, true); break;
        case kIntermediate: BurstHandler(c, false); break;
        default: break;  // "adodge", "ahurt": their own methods run them
    }
    AirMotion(c);
}

// ---- ladder logic ----

// Off a ladder by its bottom or a jump: a new airborne period with its air move and its air
// shooting whole.
void Release(const Code& c)
{
    c[v_double] = 1;
    RestoreAirShots(c);
    c.run(mvl_Script_anim_switch, kFall);
}

// A jump lets go of the ladder with no speed.
void JumpOff(const Code& c)
{
    c[v_xspd] = 0;
    c[v_yspd] = 0;
    Release(c);
}

// A held attack on the ladder fires when the timer lets it; the burst's count goes on from the
// last one. A shot holds the climb for the step.
bool LadderShot(const Code& c) { return c[v_at] && c.invoke(c[v_try_shot]); }

// User event 4: climbing, and the ladder shots; a principal aim fires on while the attack is
// held, an intermediate one turns with the held direction while its update carries the aim on;
// either lets go at a jump. "climb3" and "climb4" are run by their update methods.
void LadderLogic(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    enum { kClimbs, kPrincipal, kIntermediate };
    static const TextSwitch states{{kClimb, kClimbs}, {kClimb2, kClimbs}};
    switch (Branch(states, c[v_anim], dalix::kLadderShots, kPrincipal)) {
        case kClimbs: Climb(c, Release, LadderShot); break;
        case kPrincipal:
            if (c[v_jp_one]) JumpOff(c);
            else if (c[v_at]) c.invoke(c[v_try_shot]);
            break;
        case kIntermediate:
            Face(c);
            if (c[v_jp_one]) JumpOff(c);
            break;
        default: break;
    }
}

// ---- drawing ----

// Frames drawn off the origin so that the body stays in place: straight down in the air, the
// dodge, the ladder frames.
const Shift kFrameShifts[] = {{29, 29, 0, 1}, {45, 45, 0, 5}, {46, 46, -3, 0}, {50, 70, 0, 3}, {71, 71, 0, 2}, {72, 72, 0, 3}};
// The hover and the air shots wear the jet, two steps in four, behind the feet.
constexpr double kJet = 142, kJetFirst = 28, kJetLast = 42, kJetBack = 4, kJetUp = 4;
constexpr double kWhite = 16777215;

}  // namespace

void mvl_Object_o_dalix_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, kCreateMask, kStandHw, kStandHh);
    Tune(c, 1, kShadow, kGo, kLeave);
    c[v_float_spd] = 1;
    c[v_float_spd2] = c.call(fn_lengthdir_x, c[v_float_spd], 45);
    c[v_double] = 1;
    c[v_shot_tm] = 0;
    c[v_ashot_tm] = 100;
    c[v_ashot_time] = c[v_ashot_tm];
    c[v_count] = 0;
    c[v_powerCnt] = 3;
    actor::BindMethods(c, {{v_try_shot, Method<"mvl_Script_try_shot_mvl_Object_o_dalix_Create_0", dalix::TryShot>},
                           {v_hurt, Method<"mvl_Script_hurt_mvl_Object_o_dalix_Create_0", Hurt>},
                           {v_land, Method<"mvl_Script_land_mvl_Object_o_dalix_Create_0", Landing>}});
}

// User event 0: the state methods, bound in the order of their list (the shots' between the
// movement's and the recoil's).
void mvl_Object_o_dalix_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {
                              {v_stand_start, Method<"mvl_Script_stand_start_mvl_Object_o_dalix_Other_10", StandStart>},
                              {v_fall_update, Method<"mvl_Script_fall_update_mvl_Object_o_dalix_Other_10", SwitchTo<kFall2>>},
                              {v_rush_start, Method<"mvl_Script_rush_start_mvl_Object_o_dalix_Other_10", RushStart>},
                              {v_rush_update, Method<"mvl_Script_rush_update_mvl_Object_o_dalix_Other_10", SwitchTo<kRush2>>},
                              {v_airush_update, Method<"mvl_Script_airush_update_mvl_Object_o_dalix_Other_10", SwitchTo<kFall>>},
                              {v_float_start, Method<"mvl_Script_float_start_mvl_Object_o_dalix_Other_10", FloatStart>},
                              {v_float_update, Method<"mvl_Script_float_update_mvl_Object_o_dalix_Other_10", FloatUpdate>},
                              {v_float_end, Method<"mvl_Script_float_end_mvl_Object_o_dalix_Other_10", FloatEnd>},
                              {v_rush_end, Method<"mvl_Script_rush_end_mvl_Object_o_dalix_Other_10", RushEnd>},
                              {v_rush2_update, Method<"mvl_Script_rush2_update_mvl_Object_o_dalix_Other_10", Stand>},
                              {v_climb3_update, Method<"mvl_Script_climb3_update_mvl_Object_o_dalix_Other_10", Stand>},
                              {v_climb4_update, Method<"mvl_Script_climb4_update_mvl_Object_o_dalix_Other_10", Climb4Update>},
                              {v_dodge_start, Method<"mvl_Script_dodge_start_mvl_Object_o_dalix_Other_10", DodgeStart>},
                              {v_dodge_update, Method<"mvl_Script_dodge_update_mvl_Object_o_dalix_Other_10", DodgeUpdate<kDodge2>>},
                              {v_dodge_end, Method<"mvl_Script_dodge_end_mvl_Object_o_dalix_Other_10", DodgeEnd>},
                              {v_adodge_update, Method<"mvl_Script_adodge_update_mvl_Object_o_dalix_Other_10", DodgeUpdate<kFall>>},
                          });
    dalix::BindShotMethods(c);
    actor::BindMethods(c, {
                              {v_hurt_update, Method<"mvl_Script_hurt_update_mvl_Object_o_dalix_Other_10", HurtUpdate>},
                              {v_die_start, Method<"mvl_Script_die_start_mvl_Object_o_dalix_Other_10", DalixDieStart>},
                          });
}

// User event 1: the state table, then the first state through the player base's `stand`.
void mvl_Object_o_dalix_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kMoveStates);
    dalix::AddShotStates(c);
    actor::AddStates(c, kLastStates);
    c.invoke(c[v_stand]);
}

// The energy refill: 2 a step up to full, while the active member lives and no dodge holds it.
void mvl_Object_o_dalix_Alarm_4(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_alarm][4] = c[v_mp_tm];
    if (global(v_hp)[global(v_ri)] > 0 && Energy() < kFullMp && !c[v_skilling]) Energy() = c.call(fn_min, Energy() + kRefill, kFullMp);
}

void mvl_Object_o_dalix_Other_12(CInstance* self, CInstance* other) { GroundLogic(self, other, __func__); }
void mvl_Object_o_dalix_Other_13(CInstance* self, CInstance* other) { AirLogic(self, other, __func__); }
void mvl_Object_o_dalix_Other_14(CInstance* self, CInstance* other) { LadderLogic(self, other, __func__); }

// The blink and the recoil's spark and flash, then the body, some frames shifted along the
// facing, with its alpha; over the hover and the air shots the jet blinks, always opaque.
void mvl_Object_o_dalix_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (!DrawRecoil(c)) return;
    const Value f = c[v_image_index], x = c[v_x], y = c[v_y], xs = c[v_image_xscale], ys = c[v_image_yscale];
    const auto [dx, dy] = ShiftOf(f, kFrameShifts);
    c.call(fn_draw_sprite_ext, c[v_sprite_index], f, x + xs * dx, y + dy, xs, ys, 0, kWhite, c[v_image_alpha]);
    if (f >= kJetFirst && f <= kJetLast && c.run(mvl_Script_less_time, 4, 2)) c.run(mvl_Script_draw_spr, kJet, 0, x - xs * kJetBack, y - kJetUp, xs, ys);
}

// The hover's sound stops with the character.
void mvl_Object_o_dalix_CleanUp_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.call(fn_audio_stop_sound, kFloatSound);
}
