// o_stage1: the controller of stage 1, the stage of the track platforms over pits: a strip along
// the top, a drop into the corridor of the two boss gates and the boss screen of o_boss01. Its
// checkpoint table and section script are rows of the shared kinds; its boss frame is the stage's
// row of the shared table.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/stages/boss_rows.h"
#include "game/stages/sections.h"

using namespace game;
using namespace game::stage;

namespace {

constexpr int kStage = 1;
constexpr double kAudio = 57;
constexpr double kMusic = 28;
constexpr double kGate = 89;

constexpr Checkpoint kCheckpoints[] = {
    {.born = 0, .x = 128, .y = 191, .maxX = 2880, .maxY = 0},
    {.born = 1, .x = 2616, .y = 127, .minX = 2560, .maxX = 2880, .maxY = 0},
    {.born = 4, .x = 3600, .y = 1119, .minX = 3520, .maxX = 4160, .minY = 960, .gate = kGate, .gateY = 1056},
};

// The first edge is a fixed x: the checkpoint is recorded there while the camera may still scroll
// on to the section's right limit.
const Section kSections[] = {
    {.step = 0, .test = Test::kEdge, .x = 2560, .born = true, .next = 1},
    {.step = 1, .test = Test::kEdge, .limits = {{&v_max_y, 960}}, .next = 2},
    {.step = 2, .test = Test::kDrop, .y = 1024, .maxX = 3200, .next = 3},
    {.step = 3, .glide = Glide::kDown},
    {.step = 7, .test = Test::kBossBar},
    {.step = 11, .test = Test::kFade, .flag = kStage},
};

}  // namespace

void mvl_Object_o_stage1_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.invoke(c.at(kAudio)[v_bgm_play], kMusic);
    StartAtCheckpoint(c, kCheckpoints);
}

void mvl_Object_o_stage1_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossAlarm(c, kStage);
}

void mvl_Object_o_stage1_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    RunSection(c, kSections);
}

void mvl_Object_o_stage1_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossEvent(c, kStage);
}

void mvl_Object_o_stage1_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossDraw(c, kStage);
}
