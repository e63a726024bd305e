// The entry and the clockwise circling of a box shared by the stage 8 boss and its spawns.
#include "game/bosses/box_flight.h"

#include "game/link/entries.h"
#include "game/scripts/camera.h"

namespace game::box_flight {

namespace {

constexpr double kShield = 65;
// The entry sides: 1 the top centre of the view moving down, 2 just left of it and 3 just right of
// it, both 112 px below its top, moving across.
constexpr double kTop = 1, kLeft = 2;
constexpr double kOutside = 16;
constexpr double kSideY = 112;

}  // namespace

void KeepBox(const Script& c)
{
    c[v_min_x] = c.arg(0);
    c[v_max_x] = c.arg(1);
    c[v_min_y] = c.arg(2);
    c[v_max_y] = c.arg(3);
}

void Enter(const Code& c)
{
    const Value side = c.call(fn_choose, 1, 2, 3);
    const Value left = CameraX(c), top = CameraY(c);
    if (side == kTop) {
        c[v_x] = left + kViewWidth / 2;
        c[v_y] = top;
        c[v_yspd] = c[v_spd];
    } else if (side == kLeft) {
        c[v_x] = left - kOutside;
        c[v_y] = top + kSideY;
        c[v_xspd] = c[v_spd];
    } else {
        c[v_x] = left + kViewWidth + kOutside;
        c[v_y] = top + kSideY;
        c[v_xspd] = -c[v_spd];
    }
    c[v_shield] = c.run(mvl_Script_create, c[v_x], c[v_y], kShield);
    c.at(c[v_shield])[v_ap] = c[v_ap];
}

void Fly(const Code& c)
{
    c.run(mvl_Script_player_dir);
    const Value spd = c[v_spd];
    if (c[v_xspd] > 0) {
        if (c[v_x] + c[v_xspd] >= c[v_max_x]) {
            c[v_x] = c[v_max_x];
            c[v_xspd] = 0;
            c[v_yspd] = spd;
        } else {
            c[v_x] += c[v_xspd];
        }
    } else if (c[v_xspd] < 0) {
        if (c[v_x] + c[v_xspd] <= c[v_min_x]) {
            c[v_x] = c[v_min_x];
            c[v_xspd] = 0;
            c[v_yspd] = -spd;
        } else {
            c[v_x] += c[v_xspd];
        }
    } else if (c[v_yspd] > 0) {
        if (c[v_y] + c[v_yspd] >= c[v_max_y]) {
            c[v_y] = c[v_max_y];
            c[v_yspd] = 0;
            c[v_xspd] = -spd;
        } else {
            c[v_y] += c[v_yspd];
        }
    } else if (c[v_y] + c[v_yspd] <= c[v_min_y]) {
        c[v_y] = c[v_min_y];
        c[v_yspd] = 0;
        c[v_xspd] = spd;
    } else {
        c[v_y] += c[v_yspd];
    }
    const Code::Target shield = c.at(c[v_shield]);
    shield[v_image_xscale] = c[v_image_xscale];
    shield[v_x] = c[v_x];
    shield[v_y] = c[v_y];
}

}  // namespace game::box_flight
