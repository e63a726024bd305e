// o_enemy09: the walking bomb. Placed in a stage, it sleeps until the camera reaches it, then walks
// 1.3 px a step toward the view's middle, turning at walls and falling off ledges, and fires a
// straight shot (object 4) ahead every 80 steps while in view. Once it has walked toward the
// player up to or past the player's x it arms: its top (o_enemy09a) flies off 16 px above it, the
// body walks on in a smaller box and 40 steps later bursts into a blast (object 31, only in view)
// and goes. Shot down unarmed it also lets its top go. One that falls into a pit goes silently
// 352 px below the stage's lowest camera position.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/main.h"

using namespace game;

namespace {

const Text kWalk{"walk"};
const Text kFall{"fall"};
const Text kWalk2{"walk2"};
const Text kFall2{"fall2"};

constexpr double kPlayer = 172;
constexpr double kShotObject = 4;
constexpr double kTop = 82;
constexpr double kBlast = 31;
constexpr double kWholeMask = 116, kArmedMask = 72;
constexpr double kHalfWidth = 7, kWholeHalfHeight = 27, kArmedHalfHeight = 15;
constexpr double kShotSpeed = 4;
constexpr double kMuzzleAhead = 2, kMuzzleLift = 18;
constexpr double kTopLift = 16;
constexpr double kBlastLift = 8;
constexpr double kFuse = 40;
constexpr double kBelowStage = 320 + 32;

const actor::StateRow kStates[] = {
    {kWalk, 2, {0, 1}, {5, 10}, nullptr, nullptr},
    {kFall, 3, {0, 1}, {5, 10}, nullptr, nullptr},
    {kWalk2, 2, {2, 3}, {5, 10}, nullptr, nullptr},
    {kFall2, 3, {2, 3}, {5, 10}, nullptr, nullptr},
};

// The shot timer: a shot straight ahead every `shot_tm` steps, skipped out of view.
void ShotTimer(const Code& c)
{
    c[v_act_time] -= 1;
    if (c[v_act_time] > 0) return;
    c[v_act_time] = c[v_shot_tm];
    if (!c.run(mvl_Script_in_view).truthy()) return;
    const Value xs = c[v_image_xscale];
    const Value shot = c.run(mvl_Script_create, c[v_x] + kMuzzleAhead * xs, c[v_y] - kMuzzleLift, kShotObject);
    c.invoke(c.at(shot)[v_init], xs, kShotSpeed, 90 - 90 * xs);
}

// Arming, once it has reached the player's x walking toward it: the fuse, the smaller box, the
// armed frames (`armed`, the walking timer running on) and the top let go. `toward` remembers that
// the player has been ahead of it since it last turned, so that a walker heading away from the
// player does not arm until a wall has turned it and it has walked back to the player's x.
void ArmAtPlayer(const Code& c, const Text& armed)
{
    if (!HasPlayer(c)) return;
    const Value px = c.at(kPlayer)[v_x];
    const Value x = c[v_x], xspd = c[v_xspd];
    if ((xspd > 0 && x < px) || (xspd < 0 && x > px)) c[v_toward] = 1;
    const bool reached = (xspd > 0 && x >= px) || (xspd < 0 && x <= px);
    if (!reached || (x != px && !c[v_toward])) return;
    c[v_act_time] = kFuse;
    c.run(mvl_Script_set_mask, kArmedMask, kHalfWidth, kArmedHalfHeight);
    c.run(mvl_Script_anim_switch_keep, armed);
    c.run(mvl_Script_create, c[v_x], c[v_y] - kTopLift, kTop);
}

// The fuse: at its end the blast (in view) and the body goes without a death; true then.
bool Fuse(const Code& c)
{
    c[v_act_time] -= 1;
    if (c[v_act_time] > 0) return false;
    if (c.run(mvl_Script_in_view).truthy()) c.run(mvl_Script_create, c[v_x], c[v_y] - kBlastLift, kBlast);
    c.call(fn_instance_destroy);
    return true;
}

// A wall ahead turns it around; the player is no longer known to be ahead.
void WalkAcross(const Code& c)
{
    if (!c.run(mvl_Script_move_x).truthy()) return;
    c[v_image_xscale] = -c[v_image_xscale];
    c[v_xspd] = -c[v_xspd];
    c[v_toward] = 0;
}

}  // namespace

void mvl_Object_o_enemy09_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.run(mvl_Script_set_mask, kWholeMask, kHalfWidth, kWholeHalfHeight);
    c[v_hp] = 3;
    c[v_ap] = 3;
    c[v_shot_tm] = 80;
    c[v_walk_spd] = 1.3;
    c[v_toward] = 0;
}

void mvl_Object_o_enemy09_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kWalk);
}

// On the ground: the wake-up (nothing else in that step), the shot timer and arming unarmed, the
// fuse armed, the fall off a ledge, the walk. The state at the start of the step decides, so an
// arming step does not yet burn the fuse.
void mvl_Object_o_enemy09_Other_12(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_met] == 0) {
        if (!actor::WakeFacingView(c)) return;
        c[v_act_time] = c[v_shot_tm];
        c[v_xspd] = c[v_walk_spd] * c[v_image_xscale];
        return;
    }
    if (c[v_anim] == kWalk) {
        ShotTimer(c);
        if (!OnLand(c)) {
            c.run(mvl_Script_anim_switch_keep, kFall);
            return;
        }
        ArmAtPlayer(c, kWalk2);
    } else {
        if (Fuse(c)) return;
        if (!OnLand(c)) {
            c.run(mvl_Script_anim_switch_keep, kFall2);
            return;
        }
    }
    WalkAcross(c);
}

// In the air: the walk across, the shot timer and arming (or the fuse), the fall and the landing.
void mvl_Object_o_enemy09_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    WalkAcross(c);
    if (c[v_anim] == kFall) {
        ShotTimer(c);
        ArmAtPlayer(c, kFall2);
    } else if (Fuse(c)) {
        return;
    }
    actor::Fall(c);
    if (c.run(mvl_Script_move_y).truthy()) c.run(mvl_Script_anim_switch_keep, c[v_anim] == kFall ? kWalk : kWalk2);
    actor::GoneBelowStage(c, kBelowStage);
}

// Shot down: the parent's death, and the top goes free unless it already has.
void mvl_Object_o_enemy09_Other_14(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    if (c[v_anim] == kWalk || c[v_anim] == kFall) c.run(mvl_Script_create, c[v_x], c[v_y] - kTopLift, kTop);
}
