// o_plat06: the hovering gun platform. It drifts half a pixel a step inside the rectangle that its
// placed instance's creation code gives it through `init`(dx, dy), choosing a new vertical
// direction every 48 steps, fires one shot to each side every 240 steps while on screen (some
// creation codes bring the first volley to 120), lands a falling player on itself and carries a
// standing one on both axes.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"
#include "game/scripts/main.h"
#include "game/stages/platforms.h"

using namespace game;
using namespace game::stage;

namespace {

constexpr double kPlayer = 172;
constexpr double kShotPeriod = 240;
constexpr double kShot = 192;
constexpr double kShotSpeed = 3;
constexpr double kLegs = 123;  // the sprite under the platform
// Pixels covered between two direction decisions.
constexpr double kLeg = 24;
// Beyond its box by more than this, nothing the platform draws shows.
constexpr double kDrawMargin = 64;

// init(dx, dy): on each axis from the placed position to the position plus the offset. It starts
// toward the offset horizontally; vertically it either stays or goes toward it.
RValue& mvl_Script_init_mvl_Object_o_plat06_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_plat06_Create_0");
    const Value spd = c[v_spd], x = c[v_x], y = c[v_y];
    const Value dx = c.arg(0), dy = c.arg(1);
    if (dx <= 0) {
        c[v_min_x] = x + dx;
        c[v_max_x] = x;
        c[v_xspd] = -spd;
    } else {
        c[v_min_x] = x;
        c[v_max_x] = x + dx;
        c[v_xspd] = spd;
    }
    if (dy <= 0) {
        c[v_min_y] = y + dy;
        c[v_max_y] = y;
        c[v_yspd] = c.call(fn_choose, -spd, 0);
    } else {
        c[v_min_y] = y;
        c[v_max_y] = y + dy;
        c[v_yspd] = c.call(fn_choose, 0, spd);
    }
    return c.ret();
}

// One straight enemy shot from beside the platform, to the side xd.
void Shoot(const Code& c, double dx, double xd, double direction)
{
    const Value shot = c.run(mvl_Script_create, c[v_x] + dx, c[v_y] + 10, kShot);
    c.invoke(c.at(shot)[v_init], xd, kShotSpeed, direction);
}

// At a decision: back from a side it has reached, and a new vertical speed that never leaves the
// rectangle's top or bottom edge outward.
void Decide(const Code& c)
{
    const Value spd = c[v_spd];
    if (c[v_x] <= c[v_min_x] || c[v_x] >= c[v_max_x]) c[v_xspd] = -c[v_xspd].get();
    if (c[v_y] <= c[v_min_y]) c[v_yspd] = c.call(fn_choose, 0, spd);
    else if (c[v_y] >= c[v_max_y]) c[v_yspd] = c.call(fn_choose, -spd, 0);
    else c[v_yspd] = c.call(fn_choose, -spd, 0, spd);
}

}  // namespace

void mvl_Object_o_plat06_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_image_speed] = 0.05;
    c[v_shot_time] = kShotPeriod;
    c[v_dis] = 0;
    c[v_spd] = 0.5;
    c[v_mdis] = kLeg / c[v_spd];
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_plat06_Create_0);
}

// The volley count runs on out of view; the volley itself only in view.
void mvl_Object_o_plat06_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_shot_time].subtractGet(1) <= 0) {
        c[v_shot_time] = kShotPeriod;
        if (c.run(mvl_Script_in_view).truthy()) {
            Shoot(c, 9, 1, 0);
            Shoot(c, -9, -1, 180);
        }
    }
    c.moveBy(c[v_xspd], c[v_yspd]);
    // The carry runs game code: after it the landing is probed again.
    const PlayerProbes probes = ProbePlayers(c, true);
    bool lands = probes.landMe;
    if (probes.onMe) {
        CarryFoundPlayer(c, true);
        lands = PlayerLandMe(c, true);
    }
    if (lands) {
        c.with(kPlayer, [&](Code& p) {
            p[v_yspd] = 0;
            p.invoke(p[v_land]);
            p[v_y] = c[v_y] - 1;
        });
    }
    if (c[v_dis].addGet(1) >= c[v_mdis]) {
        c[v_dis] = 0;
        Decide(c);
    }
}

// The platform, and under it its legs, mirrored and shifted 2 pixels every 5 steps. Both stay
// within a few pixels of its box; far out of view nothing shows.
void mvl_Object_o_plat06_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (FarOutsideView(c, kDrawMargin)) return;
    c.call(fn_draw_self);
    const Value f = 2 * c.run(mvl_Script_num_time, 10, 5) - 1;
    c.run(mvl_Script_draw_spr, kLegs, 0, c[v_x] + 2 * f, c[v_y] + 21, f, c[v_image_yscale]);
}
