// o_stage8: the controller of stage 8, whose boss o_boss10 flies inside a rectangle of its boss
// room. At the start a block holds the player for a while; then the boss frame is the stage's row
// of the shared table.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/stages/boss_rows.h"

using namespace game;
using namespace game::stage;

namespace {

constexpr int kStage = 8;
constexpr double kPlayer = 172;
constexpr int kHold = 2;

}  // namespace

// At the end of the opening hold the block goes and the player gets control.
void mvl_Object_o_stage8_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_step] == kHold) {
        c[v_step] = kHold + 1;
        c.with(kPlayer, [](Code& p) { p[v_auto] = 0; });
        c.call(fn_instance_destroy, c[v_wall].get());
        return;
    }
    BossAlarm(c, kStage);
}

void mvl_Object_o_stage8_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossEvent(c, kStage);
}

void mvl_Object_o_stage8_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossDraw(c, kStage);
}
