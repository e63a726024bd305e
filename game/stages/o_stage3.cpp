// o_stage3: the controller of stage 3, its boss o_boss03. Its boss frame is the stage's row of the
// shared table.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/stages/boss_rows.h"

using namespace game;
using namespace game::stage;

namespace {

constexpr int kStage = 3;

}  // namespace

void mvl_Object_o_stage3_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossAlarm(c, kStage);
}

void mvl_Object_o_stage3_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossEvent(c, kStage);
}

void mvl_Object_o_stage3_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossDraw(c, kStage);
}
