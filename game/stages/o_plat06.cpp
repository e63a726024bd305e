// o_plat06: the gun platform over a pit. Its placed instance's creation code gives it its travel
// through `init`(dx, dy) and, on some, an earlier first volley through `shot_time`.
//
// This is its least form: the travel's rectangle and speeds and the volley every 240 steps while in
// view; the platform does not move or carry anyone yet.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {

constexpr double kShotPeriod = 240;
constexpr double kShot = 192;
constexpr double kShotSpeed = 3;

// init(dx, dy): on each axis from the placed position to the position plus the offset, first
// toward the offset's sign (a zero or negative offset toward the smaller end).
RValue& mvl_Script_init_mvl_Object_o_plat06_Create_0(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_init_mvl_Object_o_plat06_Create_0");
    const auto axis = [&](const Value& d, const CodeLinkVariable& pos, const CodeLinkVariable& lo, const CodeLinkVariable& hi,
                          const CodeLinkVariable& speed) {
        const Value p = c[pos];
        if (d <= 0) {
            c[lo] = p + d;
            c[hi] = p;
            c[speed] = -c[v_spd].get();
        } else {
            c[lo] = p;
            c[hi] = p + d;
            c[speed] = c[v_spd];
        }
    };
    axis(c.arg(0), v_x, v_min_x, v_max_x, v_xspd);
    axis(c.arg(1), v_y, v_min_y, v_max_y, v_yspd);
    return c.ret();
}

// One straight enemy shot from beside the platform: horizontal sense xd, 3 pixels a step. The shot
// has no `init` of its own yet, so the platform sets the three values that `init` takes.
void Shoot(const Code& c, double dx, double xd, double direction)
{
    const Code::Target shot = c.at(c.run(mvl_Script_create, c[v_x] + dx, c[v_y] + 10, kShot));
    shot[v_xd] = xd;
    shot[v_speed] = kShotSpeed;
    shot[v_direction] = direction;
}

}  // namespace

void mvl_Object_o_plat06_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c[v_shot_time] = kShotPeriod;
    c[v_dis] = 0;
    c[v_spd] = 0.5;
    c[v_init] = c.method(mvl_Script_init_mvl_Object_o_plat06_Create_0);
}

// The volley count runs on out of view; the volley, one shot to each side, only in view.
void mvl_Object_o_plat06_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_shot_time] -= 1;
    if (c[v_shot_time] <= 0) {
        c[v_shot_time] = kShotPeriod;
        if (c.run(mvl_Script_in_view).truthy()) {
            Shoot(c, 9, 1, 0);
            Shoot(c, -9, -1, 180);
        }
    }
}
