// o_sovek: the melee fighter of the team, a child of o_player. It dashes on the ground and in the
// air, jumps a second time in the air, and pays its specials from the energy gauge: the skill from
// the ground, the cyclone from the air. It fights with melee hitboxes: a three-hit combo on the
// ground, an attack in the air and one on a ladder.
//
// Create runs the player base's Create first (which runs user events 0 and 1 below and stands the
// character), then sets the collision box, the tuning and the hit and landing reactions. User event
// 0 binds the state methods (among them the attacks' and the specials'), user event 1 registers the
// state table; the ground, air and ladder logic are user events 2, 3 and 4. Draw shows the body,
// blinking after a hit and flashing in the recoil. Clean Up stops the cyclone's sound.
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
const Text kJump2{"jump2"};
const Text kFall{"fall"};
const Text kFall2{"fall2"};
const Text kRjump{"rjump"};
const Text kRfall{"rfall"};
const Text kRfall2{"rfall2"};
const Text kRush{"rush"};
const Text kRush2{"rush2"};
const Text kAirush{"airush"};
const Text kClimb{"climb"};
const Text kClimb2{"climb2"};
const Text kClimb3{"climb3"};
const Text kClimb4{"climb4"};
const Text kAttack{"attack"};
const Text kAttack2{"attack2"};
const Text kAttack3{"attack3"};
const Text kAiratk{"airatk"};
const Text kRairatk{"rairatk"};
const Text kCattack{"cattack"};
const Text kSkill{"skill"};
const Text kCyclone{"cyclone"};
const Text kRcyclone{"rcyclone"};
const Text kHurt{"hurt"};
const Text kAhurt{"ahurt"};
const Text kDie{"die"};

// The after-image, the teleport-out actor of a stage clear and the departure actor of a change.
constexpr double kShadow = 113, kGo = 100, kLeave = 67;
// The standing collision box.
constexpr double kStandMask = 156, kStandHw = 6, kStandHh = 23;
constexpr double kCycloneSound = 35;
constexpr double kHurtSound = 72;
constexpr double kDieSound = 73;
// The skill takes a full gauge.
constexpr double kFullMp = 70;
// The dash-jump family steers at this speed.
constexpr double kDashJumpSteer = 2.6;
// An air attack turns with the held direction from this frame on; a held attack chains or restarts
// one from this frame on.
constexpr double kAirAttackTurn = 6, kChainFrame = 5;
constexpr double kShadowSteps = 5;

// ---- methods ----

// A hit that does not kill costs the air move.
RValue& Hurt(Script& c)
{
    Flinch(c, kHurtSound, true);
    return c.ret();
}

// A landing ends the falls, the air attacks, the second jump and the cyclone standing.
RValue& Landing(Script& c)
{
    static const TextSwitch standing{{kFall, 0},    {kFall2, 0},  {kRfall, 0},   {kRfall2, 0},  {kAiratk, 0},
                                     {kRairatk, 0}, {kJump2, 0},  {kCyclone, 0}, {kRcyclone, 0}};
    Land(c, standing);
    return c.ret();
}

// The dash, on the ground and in the air, runs `rush_tm` steps; any open hitbox closes.
RValue& RushStart(Script& c)
{
    c.run(mvl_Script_deact_hitbox);
    c[v_act_time] = c[v_rush_tm];
    StartDash(c, true);
    return c.ret();
}

// Out of a dash the character steps down out of a solid in the head of its standing box.
RValue& RushEnd(Script& c)
{
    EndDash(c, kStandMask, true);
    return c.ret();
}

// ---- the attacks ----

// A melee hit: the frame index that opens its hitbox after its sound (priority 1), the hitbox
// (dx, dy, sprite, damage), and the frame index that closes it.
struct Hit {
    double open, sound, dx, dy, sprite, ap, close;
};
constexpr Hit kAttackHit{2, 65, 25, -14, 174, 2, 4};
constexpr Hit kAttack2Hit{1, 20, 16, -14, 81, 2, 3};
constexpr Hit kAttack3Hit{1, 59, 28, -17, 124, 4, 4};
constexpr Hit kAiratkHit{3, 20, 8, -11, 262, 2, 4};
constexpr Hit kRairatkHit{3, 20, 7, -11, 262, 2, 4};
constexpr Hit kCattackHit{3, 20, 20, -11, 85, 2, 4};

// How an attack ends once all its frames were shown.
using Ending = void (*)(const Code&);
void StandUp(const Code& c) { c.invoke(c[v_stand]); }
void EndInTheAir(const Code& c) { c.run(mvl_Script_anim_switch, c[v_yspd] <= 0 ? kJump : kFall); }
void EndInTheDashedAir(const Code& c) { c.run(mvl_Script_anim_switch, c[v_yspd] <= 0 ? kRjump : kRfall); }
void BackOnTheLadder(const Code& c) { c.run(mvl_Script_anim_switch, kClimb); }

// An attack's update: its hit opens and closes on their frames; frame 0 (all shown) ends it.
template <const Hit& H, Ending End>
RValue& HitUpdate(Script& c)
{
    const Value i = c.arg(0);
    if (i == 0) {
        End(c);
    } else if (i == H.open) {
        c.run(mvl_Script_play_sound, H.sound, 1);
        c.run(mvl_Script_act_hitbox, H.dx, H.dy, H.sprite, H.ap);
    } else if (i == H.close) {
        c.run(mvl_Script_deact_hitbox);
    }
    return c.ret();
}

// Each ground hit can turn as it starts.
RValue& AttackStart(Script& c)
{
    Face(c);
    return c.ret();
}

// The ladder attack also stops the climb.
RValue& CattackStart(Script& c)
{
    Face(c);
    c[v_yspd] = 0;
    return c.ret();
}

// ---- the specials ----

constexpr double kSkillShot = 14;
constexpr double kSkillSound = 33;
// The skill's shots leave at this frame index, in this many directions this far apart (a half
// circle), this far ahead of the feet.
constexpr double kSkillFire = 4, kSkillShots = 9, kSkillSpread = 22.5, kSkillMuzzle = 3;
// The cyclone's one hitbox.
constexpr double kCycloneDx = 0, kCycloneDy = -13, kCycloneSprite = 71, kCycloneAp = 3;

Elem Energy() { return global(v_mp)[global(v_ri)]; }

// The skill spends the whole gauge and stops on the spot; the refill waits while it runs.
RValue& SkillStart(Script& c)
{
    Energy() = 0;
    c[v_skilling] = 1;
    c[v_xspd] = 0;
    c[v_yspd] = 0;
    c.run(mvl_Script_deact_hitbox);
    return c.ret();
}

// At its frame the skill fans its shots out over the half circle ahead and above; it stands when
// all its frames were shown.
RValue& SkillUpdate(Script& c)
{
    const Value i = c.arg(0);
    if (i == 0) {
        StandUp(c);
    } else if (i == kSkillFire) {
        c.run(mvl_Script_play_sound, kSkillSound, 2);
        for (double k = 0; k < kSkillShots; ++k) {
            const Value shot = c.run(mvl_Script_create, c[v_x] + c[v_image_xscale] * kSkillMuzzle, c[v_y], kSkillShot);
            c.invoke(c.at(shot)[v_init], k * kSkillSpread);
        }
    }
    return c.ret();
}

// However the skill or the cyclone ends, the refill goes on.
RValue& SpecialEnd(Script& c)
{
    c[v_skilling] = 0;
    return c.ret();
}

// The cyclone costs its price and holds one hitbox open, its sound looping, for as long as it lasts.
RValue& CycloneStart(Script& c)
{
    Energy() -= c[v_cyclone_mp];
    c[v_skilling] = 1;
    c[v_act_time] = 0;
    c.run(mvl_Script_play_sound_loop, kCycloneSound, 1);
    c.run(mvl_Script_act_hitbox, kCycloneDx, kCycloneDy, kCycloneSprite, kCycloneAp);
    return c.ret();
}

RValue& CycloneEnd(Script& c)
{
    c.run(mvl_Script_deact_hitbox);
    c.call(fn_audio_stop_sound, kCycloneSound);
    return SpecialEnd(c);
}

// ---- the state table ----

// Every state in the order of registration, with the end methods of the dashes, the skill and the
// cyclone.
const actor::StateRow kStates[] = {
    {kStand, 2, {0, 1, 2, 1}, {150, 154, 158, 162}, &v_stand_start, nullptr},
    {kStand2, 2, {93, 94, 95, 96, 95, 94}, {15, 30, 45, 60, 75, 90}, &v_stand_start, nullptr},
    {kWalk, 2, {29, 30, 31, 32, 33, 34, 35, 36}, {4, 8, 12, 16, 20, 24, 28, 32}, nullptr, nullptr},
    {kJump, 3, {37}, {}, nullptr, nullptr},
    {kJump2, 3, {49, 50, 51, 52, 53, 54, 55, 56}, {3, 6, 9, 12, 15, 18, 21, 24}, nullptr, nullptr},
    {kFall, 3, {38}, {8}, nullptr, &v_fall_update},
    {kFall2, 3, {39, 40}, {3, 6}, nullptr, nullptr},
    {kRjump, 3, {37}, {}, nullptr, nullptr},
    {kRfall, 3, {38}, {8}, nullptr, &v_rfall_update},
    {kRfall2, 3, {39, 40}, {3, 6}, nullptr, nullptr},
    {kRush, 2, {65, 66}, {3, 6}, &v_rush_start, nullptr, &v_rush_end},
    {kRush2, 2, {67}, {5}, nullptr, &v_rush2_update},
    {kAirush, 3, {65, 66}, {3, 6}, &v_rush_start, nullptr, &v_rush_end},
    {kClimb, 4, {70}, {}, nullptr, nullptr},
    {kClimb2, 4, {71, 72, 73, 74, 75, 68, 69, 70}, {4, 8, 12, 16, 20, 24, 28, 32}, nullptr, nullptr},
    {kClimb3, 4, {76}, {6}, nullptr, &v_climb3_update},
    {kClimb4, 4, {76}, {6}, nullptr, &v_climb4_update},
    {kAttack, 2, {3, 4, 5, 6, 7, 8, 9, 10, 11}, {6, 8, 10, 12, 18, 20, 24, 28, 32}, &v_attack_start, &v_attack_update},
    {kAttack2, 2, {12, 13, 14, 15, 16, 17, 18, 19}, {6, 8, 10, 12, 14, 20, 24, 28}, &v_attack_start, &v_attack2_update},
    {kAttack3, 2, {20, 21, 22, 23, 24, 25, 26, 27, 28}, {6, 8, 10, 12, 17, 19, 21, 25, 28}, &v_attack_start, &v_attack3_update},
    {kAiratk, 3, {41, 42, 43, 44, 45, 46, 47, 48}, {4, 6, 8, 10, 16, 18, 22, 26}, nullptr, &v_airatk_update},
    {kRairatk, 3, {41, 42, 43, 44, 45, 46, 47, 48}, {4, 6, 8, 10, 16, 18, 22, 26}, nullptr, &v_rairatk_update},
    {kCattack, 4, {77, 78, 79, 80, 81, 82, 83, 84}, {6, 8, 10, 16, 18, 22, 26, 30}, &v_cattack_start, &v_cattack_update},
    {kSkill, 2, {85, 86, 87, 88, 89, 90, 91, 92}, {4, 8, 12, 16, 24, 28, 32, 36}, &v_skill_start, &v_skill_update, &v_skill_end},
    {kCyclone, 3, {57, 58, 59, 60, 61, 62, 63, 64}, {1, 2, 3, 4, 5, 6, 7, 8}, &v_cyclone_start, nullptr, &v_cyclone_end},
    {kRcyclone, 3, {57, 58, 59, 60, 61, 62, 63, 64}, {1, 2, 3, 4, 5, 6, 7, 8}, &v_cyclone_start, nullptr, &v_cyclone_end},
    {kHurt, 2, {97, 97, 97, 97, 97, 97, 97, 97, 97, 97}, {3, 6, 9, 12, 15, 18, 21, 24, 27, 30}, nullptr, &v_hurt_update},
    {kAhurt, 3, {97, 97, 97, 97, 97, 97, 97, 97, 97, 97}, {3, 6, 9, 12, 15, 18, 21, 24, 27, 30}, nullptr, &v_hurt_update},
    {kDie, 3, {98}, {}, &v_die_start, nullptr},
};

// ---- gates ----

// The skill from the ground takes a full gauge; the cyclone its price.
bool SkillGate(const Code& c) { return c[v_sp] && Energy() >= kFullMp; }
bool CycloneGate(const Code& c) { return c[v_sp] && Energy() >= c[v_cyclone_mp]; }

// ---- ground logic ----

// Standing and walking: after the ladders, the jump and the dash, the skill and the attack.
bool GroundMoves(const Code& c)
{
    if (SkillGate(c)) {
        c.run(mvl_Script_anim_switch, kSkill);
        return true;
    }
    if (c[v_at]) {
        c.run(mvl_Script_anim_switch, kAttack);
        return true;
    }
    return false;
}

// The dash runs its time out into "rush2"; it turns with the held direction at once, ignores the
// dash and attack buttons, and its jump is the dash jump.
void RushHandler(const Code& c)
{
    c[v_act_time] -= 1;
    if (c[v_act_time] <= 0) {
        c.run(mvl_Script_anim_switch, kRush2);
        return;
    }
    AfterImage(c);
    if (LadderUp(c) || LadderDown(c)) return;
    if (c[v_jp_one]) {
        DashJump(c);
    } else if (SkillGate(c)) {
        c.run(mvl_Script_anim_switch, kSkill);
    } else {
        Face(c);
        DashSpeed(c);
    }
}

// The end of the dash slides to a stop; a special press starts the skill whatever the energy.
void SlideHandler(const Code& c)
{
    Brake(c, 5);
    if (c[v_sp]) c.run(mvl_Script_anim_switch, kSkill);
}

// A ground attack: a jump closes its hitbox; then the dash and the skill, in the third hit the skill
// first; a held attack chains the `next` hit from frame 5.
void AttackHandler(const Code& c, const Text* next)
{
    Brake(c, 1);
    const bool dash = c[v_rs].get().truthy(), skill = SkillGate(c);
    if (c[v_jp_one]) {
        c.run(mvl_Script_deact_hitbox);
        Jump(c, true);
    } else if (dash && (next || !skill)) {
        c.run(mvl_Script_anim_switch, kRush);
    } else if (skill) {
        c.run(mvl_Script_anim_switch, kSkill);
    } else if (next && c[v_at] && c[v_anim_index] >= kChainFrame) {
        c.run(mvl_Script_anim_switch, *next);
    }
}

// User event 2. Under script control nothing happens; off the ground the step ends in the air
// without a horizontal move; otherwise the state's handler, then the horizontal move ("skill" and
// "hurt" only move).
void GroundLogic(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    if (c[v_auto]) return;
    if (!OnLand(c)) {
        LeaveGround(c, true);
        return;
    }
    enum { kStands, kWalks, kDashes, kSlides, kFirst, kSecond, kThird };
    static const TextSwitch states{{kStand, kStands}, {kStand2, kStands}, {kWalk, kWalks},     {kRush, kDashes},
                                   {kRush2, kSlides}, {kAttack, kFirst},  {kAttack2, kSecond}, {kAttack3, kThird}};
    switch (states.Select(c[v_anim])) {
        case kStands: StandOrWalk(c, false, true, GroundMoves); break;
        case kWalks: StandOrWalk(c, true, true, GroundMoves); break;
        case kDashes: RushHandler(c); break;
        case kSlides: SlideHandler(c); break;
        case kFirst: AttackHandler(c, &kAttack2); break;
        case kSecond: AttackHandler(c, &kAttack3); break;
        case kThird: AttackHandler(c, nullptr); break;
        default: break;
    }
    c.run(mvl_Script_move_x);
}

// ---- air logic ----

void DoubleJump(const Code& c)
{
    c[v_double] = 0;
    c[v_yspd] = c[v_jump_spd2];
    c[v_hang_time] = 0;
    c.run(mvl_Script_anim_switch, kJump2);
}

void AirDash(const Code& c)
{
    c[v_double] = 0;
    c.run(mvl_Script_anim_switch, kAirush);
}

// A jump or a fall, plain or dashed: the plain "jump", "fall" and "fall2" offer the one air move
// (the second jump before the air dash), then the cyclone, the air attack, a ladder; a rise that
// turns down becomes its fall.
void JumpOrFall(const Code& c, bool dashed, bool airMove, const Text* fall)
{
    if (dashed) {
        Steer(c, kDashJumpSteer);
        AfterImage(c);
    } else {
        Steer(c, c[v_walk_spd]);
    }
    if (airMove && c[v_double]) {
        if (c[v_jp_one]) {
            DoubleJump(c);
            return;
        }
        if (c[v_rs]) {
            AirDash(c);
            return;
        }
    }
    if (CycloneGate(c)) c.run(mvl_Script_anim_switch, dashed ? kRcyclone : kCyclone);
    else if (c[v_at]) c.run(mvl_Script_anim_switch, dashed ? kRairatk : kAiratk);
    else if (!LadderUp(c) && fall && c[v_yspd] > 0) c.run(mvl_Script_anim_switch, *fall);
}

// An air attack: the speed follows the held direction at once, the facing from frame 6; a held
// attack restarts it from frame 5. The plain one also offers the air move, with its hitbox closed.
void AirAttackHandler(const Code& c, bool dashed)
{
    if (c[v_xd] != 0) {
        c[v_xspd] = c[v_xd] * (dashed ? Value(kDashJumpSteer) : c[v_walk_spd].get());
        if (c[v_anim_index] >= kAirAttackTurn) c[v_image_xscale] = c[v_xd];
    } else {
        c[v_xspd] = 0;
    }
    if (dashed) AfterImage(c);
    if (!dashed && c[v_jp_one] && c[v_double]) {
        c.run(mvl_Script_deact_hitbox);
        DoubleJump(c);
    } else if (CycloneGate(c)) {
        c.run(mvl_Script_anim_switch, dashed ? kRcyclone : kCyclone);
    } else if (!dashed && c[v_rs] && c[v_double]) {
        c.run(mvl_Script_deact_hitbox);
        AirDash(c);
    } else if (c[v_at] && c[v_anim_index] >= kChainFrame) {
        c.run(mvl_Script_anim_restart);
    }
}

// The air dash holds its height for its time, then falls; in the step it ends a ladder can still
// be taken, and the other direction turns it without losing speed.
void AirDashHandler(const Code& c)
{
    AfterImage(c);
    c[v_act_time] -= 1;
    if (c[v_act_time] <= 0) c.run(mvl_Script_anim_switch, kFall);
    if (LadderUp(c)) return;
    if (c[v_xd] == -c[v_image_xscale]) {
        c[v_image_xscale] = c[v_xd];
        c[v_xspd] = -c[v_xspd];
    }
}

// The cyclone keeps its facing; inside it the air move is a second jump or a dash that holds its
// height for `rush_tm` steps, neither leaving the state.
void CycloneHandler(const Code& c)
{
    if (c[v_act_time] > 0) {
        c[v_act_time] -= 1;
        AfterImage(c);
        return;
    }
    c[v_xspd] = c[v_xd] != 0 ? c[v_xd] * c[v_walk_spd] : Value(0);
    if (c[v_jp_one] && c[v_double]) {
        c[v_double] = 0;
        c[v_yspd] = c[v_jump_spd2];
        c[v_hang_time] = 0;
    } else if (c[v_rs] && c[v_double]) {
        c[v_xspd] = (c[v_xd] != 0 ? c[v_xd] : c[v_image_xscale]) * c[v_rush_spd];
        c[v_yspd] = 0;
        c[v_double] = 0;
        c[v_act_time] = c[v_rush_tm];
        c[v_shadow_time] = kShadowSteps;
    }
}

void DashedCycloneHandler(const Code& c)
{
    c[v_xspd] = c[v_xd] != 0 ? c[v_xd] * kDashJumpSteer : Value(0);
    AfterImage(c);
}

// User event 3, also under script control: vertical speed, the state's handler, then the moves.
void AirLogic(CInstance* self, CInstance* other, const char* name)
{
    Event c(self, other, name);
    static const TextSwitch rising{{kJump, 0},   {kRjump, 0},   {kAiratk, 0},   {kRairatk, 0},
                                   {kJump2, 0},  {kCyclone, 0}, {kRcyclone, 0}};
    const Value anim = c[v_anim];
    Gravity(c, rising.Select(anim) >= 0, anim == kDie || anim == kAirush || (anim == kCyclone && c[v_act_time] > 0));
    enum { kJumps, kJumps2, kFalls, kDashJumps, kDashFalls, kAttacks, kDashAttacks, kAirDash, kSpins, kDashSpins, kDies };
    static const TextSwitch states{{kJump, kJumps},        {kJump2, kJumps2},     {kFall, kFalls},       {kFall2, kFalls},
                                   {kRjump, kDashJumps},   {kRfall, kDashFalls},  {kRfall2, kDashFalls}, {kAiratk, kAttacks},
                                   {kRairatk, kDashAttacks}, {kAirush, kAirDash}, {kCyclone, kSpins},    {kRcyclone, kDashSpins},
                                   {kDie, kDies}};
    switch (states.Select(anim)) {
        case kJumps: JumpOrFall(c, false, true, &kFall); break;
        case kJumps2: JumpOrFall(c, false, false, nullptr); break;
        case kFalls: JumpOrFall(c, false, true, nullptr); break;
        case kDashJumps: JumpOrFall(c, true, false, &kRfall); break;
        case kDashFalls: JumpOrFall(c, true, false, nullptr); break;
        case kAttacks: AirAttackHandler(c, false); break;
        case kDashAttacks: AirAttackHandler(c, true); break;
        case kAirDash: AirDashHandler(c); break;
        case kSpins: CycloneHandler(c); break;
        case kDashSpins: DashedCycloneHandler(c); break;
        case kDies: DeathSequence(c); break;
        default: break;  // "ahurt": the recoil's push and gravity play out
    }
    AirMotion(c);
}

// ---- ladder logic ----

// Letting go of a ladder gives the one air move back.
void Release(const Code& c)
{
    c[v_double] = 1;
    c.run(mvl_Script_anim_switch, kFall);
}

// The attack button starts the ladder attack, with no climbing move in its step.
bool LadderAttack(const Code& c)
{
    if (!c[v_at]) return false;
    c.run(mvl_Script_anim_switch, kCattack);
    return true;
}

// The ladder attack: a jump lets go, its hitbox closed; a held attack restarts it from frame 5.
void CattackHandler(const Code& c)
{
    if (c[v_jp_one]) {
        c[v_xspd] = 0;
        c[v_yspd] = 0;
        c.run(mvl_Script_deact_hitbox);
        Release(c);
    } else if (c[v_at] && c[v_anim_index] >= kChainFrame) {
        c.run(mvl_Script_anim_restart);
    }
}

// ---- drawing ----

// Frames drawn off the origin so that the body stays in place: the swings of the combo, the air
// frames, the cyclone's spin, the dash, the ladder frames and the skill.
const Shift kFrameShifts[] = {
    {12, 12, -2, 0}, {21, 21, 6, 0},  {22, 24, 7, 4},  {37, 48, 0, 5},   {57, 57, 0, -4}, {58, 58, 0, 1},  {59, 59, 0, 11}, {60, 60, 0, 13},
    {61, 61, -6, 17}, {62, 62, -8, 9}, {63, 63, -12, 0}, {64, 64, -4, 0}, {65, 66, 0, 1},  {68, 84, 0, 8},  {89, 91, 0, 3},
};
constexpr double kWhite = 16777215;

}  // namespace

void mvl_Object_o_sovek_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, kStandMask, kStandHw, kStandHh);
    Tune(c, 3, kShadow, kGo, kLeave);
    c[v_jump_spd2] = -4.2;
    c[v_rush_tm] = 22;
    c[v_cyclone_mp] = 40;
    c[v_double] = 1;
    actor::BindMethods(c, {{v_hurt, Method<"mvl_Script_hurt_mvl_Object_o_sovek_Create_0", Hurt>},
                           {v_land, Method<"mvl_Script_land_mvl_Object_o_sovek_Create_0", Landing>}});
}

// User event 0: the state methods, bound in the order of their list.
void mvl_Object_o_sovek_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {
                              {v_stand_start, Method<"mvl_Script_stand_start_mvl_Object_o_sovek_Other_10", StandStart>},
                              {v_fall_update, Method<"mvl_Script_fall_update_mvl_Object_o_sovek_Other_10", SwitchTo<kFall2>>},
                              {v_rfall_update, Method<"mvl_Script_rfall_update_mvl_Object_o_sovek_Other_10", SwitchTo<kRfall2>>},
                              {v_rush_start, Method<"mvl_Script_rush_start_mvl_Object_o_sovek_Other_10", RushStart>},
                              {v_rush_end, Method<"mvl_Script_rush_end_mvl_Object_o_sovek_Other_10", RushEnd>},
                              {v_rush2_update, Method<"mvl_Script_rush2_update_mvl_Object_o_sovek_Other_10", Stand>},
                              {v_climb3_update, Method<"mvl_Script_climb3_update_mvl_Object_o_sovek_Other_10", Stand>},
                              {v_climb4_update, Method<"mvl_Script_climb4_update_mvl_Object_o_sovek_Other_10", Climb4Update>},
                              {v_attack_start, Method<"mvl_Script_attack_start_mvl_Object_o_sovek_Other_10", AttackStart>},
                              {v_attack_update, Method<"mvl_Script_attack_update_mvl_Object_o_sovek_Other_10", HitUpdate<kAttackHit, StandUp>>},
                              {v_attack2_update, Method<"mvl_Script_attack2_update_mvl_Object_o_sovek_Other_10", HitUpdate<kAttack2Hit, StandUp>>},
                              {v_attack3_update, Method<"mvl_Script_attack3_update_mvl_Object_o_sovek_Other_10", HitUpdate<kAttack3Hit, StandUp>>},
                              {v_airatk_update, Method<"mvl_Script_airatk_update_mvl_Object_o_sovek_Other_10", HitUpdate<kAiratkHit, EndInTheAir>>},
                              {v_rairatk_update, Method<"mvl_Script_rairatk_update_mvl_Object_o_sovek_Other_10", HitUpdate<kRairatkHit, EndInTheDashedAir>>},
                              {v_cattack_start, Method<"mvl_Script_cattack_start_mvl_Object_o_sovek_Other_10", CattackStart>},
                              {v_cattack_update, Method<"mvl_Script_cattack_update_mvl_Object_o_sovek_Other_10", HitUpdate<kCattackHit, BackOnTheLadder>>},
                              {v_skill_start, Method<"mvl_Script_skill_start_mvl_Object_o_sovek_Other_10", SkillStart>},
                              {v_skill_update, Method<"mvl_Script_skill_update_mvl_Object_o_sovek_Other_10", SkillUpdate>},
                              {v_skill_end, Method<"mvl_Script_skill_end_mvl_Object_o_sovek_Other_10", SpecialEnd>},
                              {v_cyclone_start, Method<"mvl_Script_cyclone_start_mvl_Object_o_sovek_Other_10", CycloneStart>},
                              {v_cyclone_end, Method<"mvl_Script_cyclone_end_mvl_Object_o_sovek_Other_10", CycloneEnd>},
                              {v_hurt_update, Method<"mvl_Script_hurt_update_mvl_Object_o_sovek_Other_10", HurtUpdate>},
                              {v_die_start, Method<"mvl_Script_die_start_mvl_Object_o_sovek_Other_10", DieStart<kDieSound>>},
                          });
}

// User event 1: the state table, then the first state through the player base's `stand`.
void mvl_Object_o_sovek_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.invoke(c[v_stand]);
}

void mvl_Object_o_sovek_Other_12(CInstance* self, CInstance* other) { GroundLogic(self, other, __func__); }
void mvl_Object_o_sovek_Other_13(CInstance* self, CInstance* other) { AirLogic(self, other, __func__); }

// User event 4, the ladder: climbing, and the ladder attack. "climb3" and "climb4" wait for their
// update methods.
void mvl_Object_o_sovek_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    static const TextSwitch states{{kClimb, 0}, {kClimb2, 0}, {kCattack, 1}};
    switch (states.Select(c[v_anim])) {
        case 0: Climb(c, Release, LadderAttack); break;
        case 1: CattackHandler(c); break;
        default: break;
    }
}

// The blink and the recoil's spark and flash, then the body, some frames shifted along the facing.
void mvl_Object_o_sovek_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (!DrawRecoil(c)) return;
    const Value f = c[v_image_index], xs = c[v_image_xscale];
    const auto [dx, dy] = ShiftOf(f, kFrameShifts);
    c.call(fn_draw_sprite_ext, c[v_sprite_index], f, c[v_x] + xs * dx, c[v_y] + dy, xs, c[v_image_yscale], 0, kWhite, 1);
}

// The cyclone's sound stops with the character.
void mvl_Object_o_sovek_CleanUp_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.call(fn_audio_stop_sound, kCycloneSound);
}
