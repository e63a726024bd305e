// o_stage0: the controller of stage 0. A strip along the bottom, two ladder shafts up, a drop into
// the corridor of the two boss gates and the boss screen of o_boss00. Its checkpoint table and
// section script are rows of the shared kinds; its boss frame is the stage's row of the shared
// table.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/stages/boss_rows.h"
#include "game/stages/sections.h"

using namespace game;
using namespace game::stage;

namespace {

constexpr int kStage = 0;
constexpr double kAudio = 57;
constexpr double kMusic = 22;
constexpr double kGate = 87;

constexpr Checkpoint kCheckpoints[] = {
    {.born = 0, .x = 128, .y = 2111, .maxX = 960, .minY = 1920},
    {.born = 2, .x = 1032, .y = 1167, .minX = 960, .maxX = 1600, .minY = 960, .oneScreen = true},
    {.born = 4, .x = 1672, .y = 207, .minX = 1600, .maxX = 2240, .minY = 0, .oneScreen = true},
    {.born = 7, .x = 2960, .y = 879, .minX = 2880, .maxX = 3520, .minY = 720, .oneScreen = true, .gate = kGate, .gateY = 816},
};

const Section kSections[] = {
    {.step = 0, .test = Test::kEdge, .limits = {{&v_min_y, 960}}, .next = 1},
    {.step = 1, .test = Test::kClimb, .y = 1168, .maxX = 1600, .clean = true, .born = true, .next = 2},
    {.step = 2, .glide = Glide::kUp, .test = Test::kEdge, .limits = {{&v_min_y, 0}}, .next = 3},
    {.step = 3, .test = Test::kClimb, .y = 208, .maxX = 2240, .clean = true, .born = true, .next = 4},
    {.step = 4, .glide = Glide::kUp, .test = Test::kEdge, .limits = {{&v_max_y, 720}}, .next = 5},
    {.step = 5, .test = Test::kDrop, .y = 784, .maxX = 2560, .next = 6},
    {.step = 6, .glide = Glide::kDown},
    {.step = 10, .test = Test::kBossBar},
    {.step = 14, .test = Test::kFade, .flag = kStage},
};

}  // namespace

void mvl_Object_o_stage0_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.invoke(c.at(kAudio)[v_bgm_play], kMusic);
    StartAtCheckpoint(c, kCheckpoints);
}

void mvl_Object_o_stage0_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossAlarm(c, kStage);
}

void mvl_Object_o_stage0_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    RunSection(c, kSections);
}

void mvl_Object_o_stage0_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossEvent(c, kStage);
}

void mvl_Object_o_stage0_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossDraw(c, kStage);
}
