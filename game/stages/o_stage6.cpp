// o_stage6: the controller of stage 6, its boss o_boss06, which builds itself from blocks. Its
// checkpoint table and section script are rows of the shared kinds; in the corridor of the second
// half an enemy comes in at the view's right edge at the player's height. Its boss frame is the
// stage's row of the shared table.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"
#include "game/scripts/main.h"
#include "game/stages/boss_rows.h"
#include "game/stages/sections.h"
#include "game/stages/spawners.h"

using namespace game;
using namespace game::stage;

namespace {

constexpr int kStage = 6;
constexpr double kAudio = 57;
constexpr double kMusic = 25;
constexpr double kPlayer = 172;
constexpr double kCorridorEnemy = 152;
// The corridor: right of x 2272, from y 256 down to (not including) 448.
constexpr double kCorridorX = 2272;
constexpr double kCorridorTop = 256;
constexpr double kCorridorBottom = 448;

constexpr Checkpoint kCheckpoints[] = {
    {.born = 0, .x = 128, .y = 671, .maxX = 1920, .minY = 480},
    {.born = 3, .x = 2320, .y = 63, .minX = 2240, .maxX = 2240},
    {.born = 6, .x = 2640, .y = 191, .minX = 2560, .maxX = 2560, .maxY = 0},
};

const Section kSections[] = {
    {.step = 0, .test = Test::kEdge, .limits = {{&v_min_y, 0}}, .next = 1},
    {.step = 1, .test = Test::kClimb, .y = 192, .maxX = 2240, .next = 2},
    {.step = 2, .glide = Glide::kUp, .test = Test::kEdge, .limits = {{&v_max_y, 480}}, .born = true, .next = 3},
    {.step = 3, .test = Test::kDrop, .y = 544, .maxX = 2560, .next = 4},
    {.step = 4, .glide = Glide::kDown, .test = Test::kEdge, .limits = {{&v_min_y, 0}}, .next = 5},
    {.step = 5, .test = Test::kClimb, .y = 192, .born = true, .next = 6},
    {.step = 6, .glide = Glide::kUp},
    {.step = 9, .test = Test::kBossBar},
    {.step = 13, .test = Test::kFade, .flag = kStage},
};

// While the living player is in the corridor, one enemy at a time from the view's right edge.
void CorridorSpawner(const Code& c, const Value& cx)
{
    if (!HasPlayer(c)) return;
    const Code::Target p = c.at(kPlayer);
    if (!(p[v_x] > kCorridorX && p[v_y] >= kCorridorTop && p[v_y] < kCorridorBottom)) return;
    SendFromRightEdge(c, kCorridorEnemy, cx);
}

}  // namespace

void mvl_Object_o_stage6_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.invoke(c.at(kAudio)[v_bgm_play], kMusic);
    c[v_step_time] = 0;
    StartAtCheckpoint(c, kCheckpoints);
}

void mvl_Object_o_stage6_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossAlarm(c, kStage);
}

void mvl_Object_o_stage6_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Value cx = CameraX(c);
    RunSection(c, kSections);
    CorridorSpawner(c, cx);
}

void mvl_Object_o_stage6_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossEvent(c, kStage);
}

void mvl_Object_o_stage6_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossDraw(c, kStage);
}
