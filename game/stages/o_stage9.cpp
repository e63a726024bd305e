// o_stage9: the controller of stage 9, the fortress. Its section script runs the rematches behind
// the hub's doors and brings the final boss o_boss11 in; the final boss falls in two parts, with a
// second bar for the second. The bar-filling rows, the entrance, the last death and the victory are
// the stage's row of the shared table; the rematch ends and the change of parts stand here.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/stages/boss_rows.h"

using namespace game;
using namespace game::stage;

namespace {

constexpr int kStage = 9;
constexpr double kPlayer = 172;
constexpr double kEnemyShot = 28;
constexpr double kRematchEnd = 90;  // steps from a rematch boss's death to the check
constexpr int kRematch = 6, kRematchWon = 7, kFirstPart = 12;

const Text kBack{"back"};

}  // namespace

// A rematch won: the character stops (after a death, nothing, as at a victory).
void mvl_Object_o_stage9_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_step] == kRematchWon) {
        StopWinner(c, kRematchWon + 1);
        return;
    }
    BossAlarm(c, kStage);
}

void mvl_Object_o_stage9_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_step] == kRematch) {
        // The rematch boss died: its door goes.
        c[v_step] = kRematchWon;
        c.call(fn_instance_destroy, kEnemyShot);
        c.call(fn_instance_destroy, c[v_door][c[v_door_index]].get());
        c[v_door_index] = -1;
        c[v_alarm][1] = kRematchEnd;
    } else if (c[v_step] == kFirstPart) {
        // The first part is destroyed: the character held and unhittable while the second bar fills.
        c[v_step] = kFirstPart + 1;
        c.with(kPlayer, [](Code& p) {
            p.invoke(p[v_stop]);
            p[v_miss] = 1;
        });
        c.with(c[v_boss], [](Code& b) { b.run(mvl_Script_anim_switch, kBack); });
        StartBar(c, c.invoke(c.at(c[v_boss])[v_gethp]));
    } else {
        BossEvent(c, kStage);
    }
}

void mvl_Object_o_stage9_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossDraw(c, kStage);
}
