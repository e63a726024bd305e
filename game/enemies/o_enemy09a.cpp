// o_enemy09a: the top of the walking bomb, let go when it arms or is shot down. It rises 4 px a
// step, out of reach of shots, 48 px (or until 16 px below the stage's highest camera position),
// then flies 1.6 px a step at that height, facing the player and turning back once it is more than
// 88 px past the player, and fires at the player every 100 steps while in view. It bobs a pixel
// as it flies, without the hurt flash. It goes silently more than 16 px beyond the highest or
// lowest edge the camera can show.
#include "game/code/actor_states.h"
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/main.h"

using namespace game;

namespace {

const Text kUp{"up"};
const Text kFly{"fly"};

constexpr double kPlayer = 172;
constexpr double kStage = 138;
constexpr double kShotObject = 4;
constexpr double kShotSpeed = 4;
constexpr double kMuzzleAhead = 2, kMuzzleLift = 3;
// The shots aim this far above the player's origin.
constexpr double kAimLift = 12;
constexpr double kRiseStep = 4, kRise = 48;
constexpr double kTopMargin = 16;
constexpr double kTurnPast = 88;
constexpr double kViewHeight = 240;
constexpr double kBeyondView = 16;
// The bob: a pixel up for the first 6 steps of every 12 of the game clock.
constexpr double kBobPeriod = 12, kBobUp = 6;

const actor::StateRow kStates[] = {
    {kUp, 3, {0}, {}, nullptr, nullptr},
    {kFly, 3, {0}, {100}, nullptr, &v_fly_update},
};

// Every 100 steps of flight: a shot aimed from where it starts.
RValue& mvl_Script_fly_update_mvl_Object_o_enemy09a_Other_10(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_fly_update_mvl_Object_o_enemy09a_Other_10");
    if (!c.run(mvl_Script_in_view).truthy() || !HasPlayer(c)) return c.ret();
    const Value xs = c[v_image_xscale];
    const Code::Target shot = c.at(c.run(mvl_Script_create, c[v_x] + kMuzzleAhead * xs, c[v_y] - kMuzzleLift, kShotObject));
    const Code::Target player = c.at(kPlayer);
    const Value dir = c.call(fn_point_direction, shot[v_x], shot[v_y], player[v_x], player[v_y] - kAimLift);
    c.invoke(shot[v_init], xs, kShotSpeed, dir);
    return c.ret();
}

}  // namespace

// Shown and met at once, exactly where it was let go, facing the player.
void mvl_Object_o_enemy09a_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_y] += 1;
    c[v_ap] = 3;
    c[v_visible] = true;
    c[v_met] = 1;
    c[v_fly_spd] = 1.6;
    c.run(mvl_Script_player_dir);
}

void mvl_Object_o_enemy09a_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::BindMethods(c, {{v_fly_update, mvl_Script_fly_update_mvl_Object_o_enemy09a_Other_10}});
}

void mvl_Object_o_enemy09a_Other_11(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    actor::AddStates(c, kStates);
    c.run(mvl_Script_anim_switch, kUp);
}

// The rise, then the flight round the player's x; the state at the start of the step decides, so
// the step that ends the rise does not yet fly across.
void mvl_Object_o_enemy09a_Other_13(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.run(mvl_Script_player_dir);
    const Code::Target stage = c.at(kStage);
    if (c[v_anim] == kUp) {
        c[v_y] -= kRiseStep;
        if (c[v_y] <= c[v_ystart] - kRise || c[v_y] <= stage[v_min_y] + kTopMargin) {
            c[v_miss] = 0;
            c[v_xspd] = c[v_image_xscale] * c[v_fly_spd];
            c.run(mvl_Script_anim_switch, kFly);
        }
    } else {
        c[v_x] += c[v_xspd];
        if (c.run(mvl_Script_calc_daxy).truthy() && c[v_ax] > kTurnPast &&
            ((c[v_dx] > 0 && c[v_xspd] < 0) || (c[v_dx] < 0 && c[v_xspd] > 0)))
            c[v_xspd] = -c[v_xspd];
    }
    if (c[v_y] < stage[v_min_y] - kBeyondView || c[v_y] > stage[v_max_y] + kViewHeight + kBeyondView) c.call(fn_instance_destroy);
}

void mvl_Object_o_enemy09a_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const double bob = c[v_anim] == kFly && c.run(mvl_Script_less_time, kBobPeriod, kBobUp).truthy() ? -1 : 0;
    c.run(mvl_Script_draw_spr, c[v_sprite_index], c[v_image_index], c[v_x], c[v_y] + bob, c[v_image_xscale], 1);
}
