// o_stage7: the controller of stage 7, the tower of two mid-boss arenas before its boss o_boss09.
// Its section script brings each mid-boss in and starts its bar; the bar-filling rows are the
// stage's row of the shared table, and the death of a mid-boss takes its arena's floor away so
// that the player falls on into the next part.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/stages/boss_rows.h"

using namespace game;
using namespace game::stage;

namespace {

constexpr int kStage = 7;

// A mid-boss died at `state`: the stage moves on, the camera may go lower and the floor goes.
struct ArenaEnd {
    int state, next;
    double maxY;
    int plat;
};
constexpr ArenaEnd kArenaEnds[] = {{4, 5, 480, 0}, {10, 11, 960, 1}};

}  // namespace

void mvl_Object_o_stage7_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossAlarm(c, kStage);
}

void mvl_Object_o_stage7_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    for (const ArenaEnd& a : kArenaEnds)
        if (c[v_step] == a.state) {
            c[v_step] = a.next;
            c[v_max_y] = a.maxY;
            c.call(fn_instance_destroy, c[v_plat][a.plat].get());
            return;
        }
    BossEvent(c, kStage);
}

void mvl_Object_o_stage7_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossDraw(c, kStage);
}
