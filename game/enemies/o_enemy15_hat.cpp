// o_enemy15_hat: the invisible spawner of the rising flyers (136). Its own counter restarts every
// 270 steps; at each restart, if it lies in the band from the view's bottom edge to 88 px below
// it, it releases a column of three 0, 32 and 64 px below itself, all climbing to 256 px above it.
// The top one drifts toward the view's centre while hovering, the bottom one away, the middle one
// not at all. A placed instance's creation code may give the counter a head start.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"

using namespace game;

namespace {
constexpr double kPeriod = 270;
constexpr double kFlyer = 136;
constexpr double kBandTop = 240;
constexpr double kBandBottom = 328;
constexpr double kRise = 256;
constexpr double kSpacing = 32;
constexpr double kViewMiddle = 160;
}  // namespace

void mvl_Object_o_enemy15_hat_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_visible] = false;
    c[v_time] = 0;
}

void mvl_Object_o_enemy15_hat_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_time] += 1;
    if (c[v_time] < kPeriod) return;
    c[v_time] = 0;
    const Value camY = CameraY(c);
    if (c[v_y] < camY + kBandTop || c[v_y] > camY + kBandBottom) return;
    const Value ty = c[v_y] - kRise;
    const double top = c[v_x] > CameraX(c) + kViewMiddle ? -1 : 1;
    const Value first = c.run(mvl_Script_create, c[v_x], c[v_y], kFlyer);
    c.invoke(c.at(first)[v_init], top, ty);
    const Value last = c.run(mvl_Script_create, c[v_x], c[v_y] + 2 * kSpacing, kFlyer);
    c.invoke(c.at(last)[v_init], -top, ty);
    const Value middle = c.run(mvl_Script_create, c[v_x], c[v_y] + kSpacing, kFlyer);
    c.invoke(c.at(middle)[v_init], 0, ty);
    c[v_son] = Value::Array({first, middle, last});
}
