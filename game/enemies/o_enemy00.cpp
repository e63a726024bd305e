// o_enemy00: the swooping flyer. Awake once the camera reaches it, it cruises at its placed height
// (`ystart`) at 1.5 px a step toward the view's middle. A player within 60 px across and 8 to 240 px
// up or down draws a swoop on a line that would reach the player's spot in 26 steps, vertically
// 0.03 faster each step; at the player's depth (`ty`) it climbs back the mirrored way, slowing by as
// much, and cruises on at exactly `ystart`, facing the player. Flying away from a player more than
// 68 px off it turns round. It leaves silently 16 px beyond the camera's vertical range.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

const Text kFly{"fly"};
const Text kSwoop{"swoop"};
const Text kBack{"back"};

constexpr double kPlayer = 172;
constexpr double kStage = 138;
constexpr double kLogicEvent = 3;
constexpr double kCruise = 1.5;
// A swoop: its reach across, the vertical band it starts in, the steps its line takes to the
// player, and the change of its vertical speed per step.
constexpr double kSwoopReach = 60;
constexpr double kNearY = 8;
constexpr double kFarY = 240;
constexpr double kSwoopSteps = 26;
constexpr double kSwoopPull = 0.03;
// Flying away from a player farther than this across, it turns.
constexpr double kTurnReach = 68;
// The band it lives in, around the camera's vertical range (the view is 240 high).
constexpr double kMargin = 16;
constexpr double kViewHeight = 240;

// The same wing beat in every state, kept across the changes.
const actor::StateRow kStates[] = {
    {kFly, kLogicEvent, {0, 1}, {2, 4}, nullptr, nullptr},
    {kSwoop, kLogicEvent, {0, 1}, {2, 4}, nullptr, nullptr},
    {kBack, kLogicEvent, {0, 1}, {2, 4}, nullptr, nullptr},
};

// "fly": swoop at a player in reach, or turn away from one far behind.
void Fly(const Code& c)
{
    if (!c.run(mvl_Script_calc_daxy).truthy() || !(c[v_ay] < kFarY)) return;
    if (c[v_ax] <= kSwoopReach && c[v_ay] > kNearY) {
        c[v_ty] = c.at(kPlayer)[v_y];
        c[v_xspd] = c[v_dx] * c[v_ax] / kSwoopSteps;
        c[v_yspd] = c[v_dy] * c[v_ay] / kSwoopSteps;
        c[v_image_xscale] = c[v_dx];
        c.run(mvl_Script_anim_switch_keep, kSwoop);
    } else if (c[v_ax] > kTurnReach && c.call(fn_sign, c[v_xspd]) == -c[v_dx]) {
        c[v_image_xscale] = -c[v_image_xscale];
        c[v_xspd] = -c[v_xspd];
    }
}

// "swoop" and "back": true once the flyer has reached or passed `to` in the way it moves.
bool Reached(const Code& c, const Value& to) { return c.call(fn_sign, c[v_y] - to) == c.call(fn_sign, c[v_yspd]); }

}  // namespace

// The parent lifts it a pixel; it cruises at its placed height.
void mvl_Object_o_enemy00_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_y] += 1;
    c[v_ap] = 3;
}

void mvl_Object_o_enemy00_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kFly);
}

void mvl_Object_o_enemy00_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_met] == 0) {
        if (!actor::WakeWhenCome(c)) return;
        c.run(mvl_Script_view_dir);
        c[v_xspd] = c[v_image_xscale] * kCruise;
        return;
    }
    const Value anim = c[v_anim];
    if (anim == kFly) {
        Fly(c);
    } else if (anim == kSwoop) {
        c[v_yspd] += c.call(fn_sign, c[v_yspd]) * kSwoopPull;
        if (Reached(c, c[v_ty])) {
            c[v_yspd] = -c[v_yspd];
            c.run(mvl_Script_anim_switch_keep, kBack);
        }
    } else if (anim == kBack) {
        c[v_yspd] -= c.call(fn_sign, c[v_yspd]) * kSwoopPull;
        if (Reached(c, c[v_ystart])) {
            c[v_y] = c[v_ystart];
            c.run(mvl_Script_player_dir);
            c[v_xspd] = c[v_image_xscale] * kCruise;
            c[v_yspd] = 0;
            c.run(mvl_Script_anim_switch_keep, kFly);
        }
    }
    c.moveBy(c[v_xspd], c[v_yspd]);
    const Code::Target stage = c.at(kStage);
    if (c[v_y] < stage[v_min_y] - kMargin || c[v_y] > stage[v_max_y] + kViewHeight + kMargin) c.call(fn_instance_destroy);
}
