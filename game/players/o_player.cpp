// o_player: the parent of the playable characters. It reads the input controller into the
// character's intents, takes hits from enemy bodies and enemy shots on the team's health, keeps
// the character inside the view, kills it when it falls out of the view, and carries the methods
// that the stage scripts and the characters' state logic call. A character's Create runs this
// Create first; the other events here run for every character that defines none of its own.
#include "game/players/o_player.h"
#include "game/code/code.h"
#include "game/front/o_input.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"
#include "game/scripts/maths.h"

using namespace game;

namespace {

const Text kStand{"stand"};
const Text kStand2{"stand2"};
const Text kDie{"die"};
const Text kFall{"fall"};

constexpr double kNoone = -4;
constexpr double kHitbox = 60;
constexpr double kInput = 120;
constexpr double kStage = 138;
// The change gauge is full at 18; a change needs it full.
constexpr double kGaugeFull = 18;
constexpr double kMaxHp = 30;
constexpr double kMaxMp = 70;
// At this health or less the character stands tired.
constexpr double kTiredHp = 8;
// Steps before the recoverable health starts to decay again after a hit.
constexpr double kDecaySteps = 210;
// Steps between two points of healing of the resting member, and its sound.
constexpr double kHealSteps = 140;
constexpr double kHealSound = 50;
// The change gauge fills a point every 4 steps, the first 5 steps after a character appears.
constexpr double kGaugeFirst = 5, kGaugeSteps = 4;
// The ground logic, as `anim_event` tells it.
constexpr double kOnGround = 2;
// How far inside the view's sides and below its top the character is held, and how far below
// its bottom it may fall before it dies.
constexpr double kViewMargin = 8;
constexpr double kFallDepth = 40;

Value Active() { return global(v_ri); }

// No intents: the character reads no input in this step.
void ClearIntents(const Code& c)
{
    c[v_xd] = 0;
    c[v_yd] = 0;
    c[v_at] = 0;
    c[v_jp_one] = 0;
    c[v_jp] = 0;
    c[v_rs] = 0;
    c[v_sp] = 0;
}
Value Resting() { return 1 - global(v_ri); }

// The hit rules shared by enemy bodies and enemy shots. Nothing happens while the character is
// under script control or immune, or when the hitter's attack is harmless; otherwise the character
// turns to `face` (0 leaves the facing alone) and the hit either kills it or makes it flinch. True
// when the hit was taken.
bool TakeHit(const Code& c, const Code::Target& hitter, const Value& face)
{
    const Value ap = hitter[v_ap];
    if (c[v_auto] || c[v_miss] || c[v_miss_time] > global(v_time) || ap == 0) return false;
    if (face != 0) c[v_image_xscale] = face;
    if (c.invoke(c[v_get_hurt], ap).truthy()) c.run(mvl_Script_anim_switch, kDie);
    else c.invoke(c[v_hurt]);
    return true;
}

// ---- methods bound in Create ----

// An after-image of the character as it stands now: facing, frame, state and firing pose.
RValue& mvl_Script_create_shadow_mvl_Object_o_player_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_create_shadow_mvl_Object_o_player_Create_0");
    const Code::Target s = c.at(c.run(mvl_Script_create, c[v_x], c[v_y], c[v_shadow]));
    s[v_image_xscale] = c[v_image_xscale];
    s[v_image_index] = c[v_image_index];
    s[v_anim] = c[v_anim];
    s[v_fire] = c[v_fire];
    return c.ret();
}

RValue& mvl_Script_stand_mvl_Object_o_player_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_stand_mvl_Object_o_player_Create_0");
    if (global(v_hp)[Active()] > kTiredHp) c.run(mvl_Script_anim_switch, kStand);
    else c.run(mvl_Script_anim_switch, kStand2);
    return c.ret();
}

// Script control (a boss entrance): no input, hits count again; on the ground the character
// stops and stands, in the air it keeps its state and lands under script control.
RValue& mvl_Script_stop_mvl_Object_o_player_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_stop_mvl_Object_o_player_Create_0");
    c[v_auto] = 1;
    c[v_miss] = 0;
    if (c[v_anim_event] == kOnGround) {
        c[v_xspd] = 0;
        c.invoke(c[v_stand]);
    }
    return c.ret();
}

// Stage clear: the teleport-out actor takes the character's place.
RValue& mvl_Script_go_mvl_Object_o_player_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_go_mvl_Object_o_player_Create_0");
    c.call(fn_instance_destroy);
    c.run(mvl_Script_create, c[v_x], c[v_y], c[v_gobj]);
    return c.ret();
}

// The character change: the departure actor leaves from here, the other member becomes active,
// and its arrival actor comes here, told how the departing character stood (ground, air or
// ladder) and which instance it is; the departing character waits hidden under script control
// until the arrival actor replaces it. Its melee hitbox closes, and the keys read in this step
// are dropped, so that nothing it does while hidden can hurt or shoot.
RValue& mvl_Script_change_mvl_Object_o_player_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_change_mvl_Object_o_player_Create_0");
    const Value leave = c.run(mvl_Script_create, c[v_x], c[v_y], c[v_lobj]);
    c.at(leave)[v_image_xscale] = c[v_image_xscale];
    global(v_ri) = Resting();
    const Value come = c.run(mvl_Script_create, c[v_x], c[v_y], c.at(kStage)[v_role_come][global(v_role)[global(v_ri)]]);
    const Code::Target arrival = c.at(come);
    arrival[v_image_xscale] = c[v_image_xscale];
    arrival[v_ae] = c[v_anim_event];
    arrival[v_pre] = c[v_id];
    c[v_auto] = 1;
    c[v_miss] = 0;
    c[v_visible] = false;
    c.run(mvl_Script_deact_hitbox);
    ClearIntents(c);
    c.run(mvl_Script_anim_switch, kFall);
    return c.ret();
}

// A hit of d on the active member: true when it is fatal (health d or less: health 0, the
// recoverable level untouched). A survived hit takes half the gap, rounded up, between the
// recoverable level and the new health off that level and restarts its decay.
RValue& mvl_Script_get_hurt_mvl_Object_o_player_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_get_hurt_mvl_Object_o_player_Create_0");
    const Value d = c.arg(0);
    const Value i = Active();
    if (global(v_hp)[i] > d) {
        global(v_hp)[i] -= d;
        const Value hp = global(v_hp)[i];
        global(v_rp)[i] = hp + c.call(fn_ceil, (global(v_rp)[i] - hp) / 2);
        c[v_alarm][2] = kDecaySteps;
        return c.ret(false);
    }
    global(v_hp)[i] = 0;
    return c.ret(true);
}

// Health for the active member, up to the full 30; the recoverable level rises with it.
RValue& mvl_Script_add_hp_mvl_Object_o_player_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_add_hp_mvl_Object_o_player_Create_0");
    const Value i = Active();
    global(v_hp)[i] = Min(c, global(v_hp)[i] + c.arg(0), kMaxHp);
    if (global(v_rp)[i] < global(v_hp)[i]) global(v_rp)[i] = global(v_hp)[i];
    return c.ret();
}

}  // namespace

void game::RefillEnergy(const Code& c)
{
    const Value i = Active();
    if (global(v_hp)[i] > 0 && global(v_mp)[i] < kMaxMp && !c[v_skilling]) global(v_mp)[i] += 1;
}

void mvl_Object_o_player_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_depth] = 4;
    c[v_image_speed] = 0;
    c[v_xspd] = 0;
    c[v_xspd_ex] = 0;
    c[v_yspd] = 0;
    c[v_grav] = 0.22;
    c[v_hb] = kHitbox;
    c[v_hitbox] = kNoone;
    c[v_xspd_rate] = 1;
    c[v_hang_time] = 0;
    c[v_fire] = 0;
    c[v_miss] = 0;
    c[v_miss_time] = 0;
    c[v_alarm][4] = 1;
    c[v_skilling] = 0;
    c[v_auto] = 0;
    // The team's timers, armed from the globals that outlive each character.
    if (global(v_at) < kGaugeFull) c[v_alarm][1] = kGaugeFirst;
    if (global(v_rp)[Active()] > global(v_hp)[Active()]) c[v_alarm][2] = kDecaySteps;
    if (global(v_rp)[Resting()] > global(v_hp)[Resting()]) c[v_alarm][3] = kHealSteps;
    c[v_create_shadow] = c.method(mvl_Script_create_shadow_mvl_Object_o_player_Create_0);
    c[v_stand] = c.method(mvl_Script_stand_mvl_Object_o_player_Create_0);
    c[v_stop] = c.method(mvl_Script_stop_mvl_Object_o_player_Create_0);
    c[v_go] = c.method(mvl_Script_go_mvl_Object_o_player_Create_0);
    c[v_change] = c.method(mvl_Script_change_mvl_Object_o_player_Create_0);
    c[v_get_hurt] = c.method(mvl_Script_get_hurt_mvl_Object_o_player_Create_0);
    c[v_add_hp] = c.method(mvl_Script_add_hp_mvl_Object_o_player_Create_0);
    c.run(mvl_Script_anim_init);
    c.call(fn_event_user, 0);
    c.call(fn_event_user, 1);
}

// Extra horizontal speed lasts one step unless something sets it again.
void mvl_Object_o_player_Step_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_xspd_ex] = 0;
}

// The change gauge fills up to full.
void mvl_Object_o_player_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    global(v_at) += 1;
    if (global(v_at) < kGaugeFull) c[v_alarm][1] = kGaugeSteps;
}

// The active member's recoverable health decays toward its health.
void mvl_Object_o_player_Alarm_2(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Value i = Active();
    if (global(v_rp)[i] > global(v_hp)[i]) {
        global(v_rp)[i] -= 1;
        c[v_alarm][2] = kDecaySteps;
    }
}

// The resting member heals up to its recoverable health.
void mvl_Object_o_player_Alarm_3(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Value j = Resting();
    if (global(v_rp)[j] > global(v_hp)[j]) {
        global(v_hp)[j] += 1;
        c[v_alarm][3] = kHealSteps;
        c.run(mvl_Script_play_sound, kHealSound, 1);
    }
}

// The energy refill: one point every `mp_tm` steps; the alarm keeps re-arming itself even while
// nothing is added.
void mvl_Object_o_player_Alarm_4(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_alarm][4] = c[v_mp_tm];
    RefillEnergy(c);
}

void mvl_Object_o_player_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    // The intents: nothing while the character is under script control, before gameplay starts
    // or once the active member is dead. Reading the input sets every intent, so they are cleared
    // only when it is not read (nothing in between reads them).
    if (!c[v_auto] && global(v_play) && global(v_hp)[Active()] > 0) {
        // The controller's slots, read as its query methods read them.
        const Var slots = c.at(kInput)[v_action];
        c[v_xd] = slots[input::kRight] - slots[input::kLeft];
        c[v_yd] = slots[input::kDown] - slots[input::kUp];
        c[v_at] = slots[input::kShot];
        c[v_jp_one] = slots[input::kJumpOne];
        c[v_jp] = slots[input::kJump];
        c[v_rs] = slots[input::kRush];
        c[v_sp] = slots[input::kSpecial];
        // A change needs the full gauge and a stage that is not cleared yet; it empties the gauge.
        if (slots[input::kChange] && global(v_at) == kGaugeFull && !c.at(kStage)[v_clear]) {
            global(v_at) = 0;
            c.invoke(c[v_change]);
        }
    } else {
        ClearIntents(c);
    }
    // Fallen out of the view, whoever controls the character.
    if (global(v_hp)[Active()] > 0 && c[v_y] > CameraY(c) + kViewHeight + kFallDepth) {
        c[v_visible] = false;
        c.run(mvl_Script_anim_switch, kDie);
    }
    c.run(mvl_Script_anim_update);
    // Keeping the character in view moves no camera: view_camera[0] is read once for both axes.
    const Value camera = GameCamera();
    KeepInCamera(c, camera, kViewMargin);
    c[v_y] = Max(c, CameraY(c, camera) + kViewMargin, c[v_y]);
    // The open melee hitbox stays at its offset, mirrored with the character.
    const Value x = c[v_x], y = c[v_y], xs = c[v_image_xscale], ys = c[v_image_yscale];
    c.with(c[v_hitbox], [&](Code& h) {
        h[v_x] = x + h[v_dx] * xs;
        h[v_y] = y + h[v_dy] * ys;
    });
}

// Contact with an enemy: the character turns toward it (left when it stands at the same x).
void mvl_Object_o_player_Collision_o_enemy(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Code::Target enemy = c.at(other);
    TakeHit(c, enemy, enemy[v_x] > c[v_x] ? 1 : -1);
}

// An enemy shot: the character turns toward where it came from (a shot without a horizontal
// direction leaves the facing alone); a single-hit shot is used up. An ignored shot flies on.
void mvl_Object_o_player_Collision_o_bullet_e(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Code::Target shot = c.at(other);
    if (TakeHit(c, shot, -shot[v_xd]) && shot[v_once]) c.call(fn_instance_destroy, shot[v_id]);
}

void mvl_Object_o_player_CleanUp_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.run(mvl_Script_deact_hitbox);
    c.run(mvl_Script_anim_destroy);
}
