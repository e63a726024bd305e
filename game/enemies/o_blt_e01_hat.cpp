// o_blt_e01_hat: the invisible lobbing emitter placed in the rooms. Every 20 steps from 30 steps
// after it is made, while it is in view and the player is within 80 px across, it lobs a shot
// (o_blt_e01, 3) up at 4 px a step with the speed across that carries it to the player's x in 46
// steps. The rhythm goes on whether it fires or not.
#include "game/code/code.h"
#include "game/link/entries.h"

using namespace game;

namespace {
constexpr double kLob = 3;
constexpr double kFirstTry = 30;
constexpr double kPeriod = 20;
constexpr double kReach = 80;
constexpr double kFlightSteps = 46;
constexpr double kLift = -4;
}  // namespace

void mvl_Object_o_blt_e01_hat_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_visible] = false;
    c[v_alarm][0] = kFirstTry;
}

void mvl_Object_o_blt_e01_hat_Alarm_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c[v_alarm][0] = kPeriod;
    if (!c.run(mvl_Script_calc_daxy).truthy() || !c.run(mvl_Script_in_view).truthy() || c[v_ax] > kReach) return;
    const Value b = c.run(mvl_Script_create, c[v_x], c[v_y], kLob);
    c.invoke(c.at(b)[v_init], c[v_ax] / kFlightSteps * c[v_dx], kLift);
}
