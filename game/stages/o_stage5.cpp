// o_stage5: the controller of stage 5, the tall stage; its boss o_boss05. Its boss frame is the
// stage's row of the shared table.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/stages/boss_rows.h"

using namespace game;
using namespace game::stage;

namespace {

constexpr int kStage = 5;

}  // namespace

void mvl_Object_o_stage5_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossAlarm(c, kStage);
}

void mvl_Object_o_stage5_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossEvent(c, kStage);
}

void mvl_Object_o_stage5_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossDraw(c, kStage);
}
