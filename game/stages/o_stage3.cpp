// o_stage3: the controller of stage 3: a strip along the bottom, two climbs, the boss gate at the
// top and a shaft down to the boss screen of o_boss03. Its checkpoint table and section script are
// rows of the shared kinds; its boss frame is the stage's row of the shared table. Two right-edge
// spawners take turns by section and share one count: A in the lower sections, B in the upper one.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"
#include "game/scripts/main.h"
#include "game/stages/boss_rows.h"
#include "game/stages/sections.h"

using namespace game;
using namespace game::stage;

namespace {

constexpr int kStage = 3;
constexpr double kAudio = 57;
constexpr double kMusic = 36;
constexpr double kGate = 63;
constexpr double kPlayer = 172;
constexpr double kEnemyA = 127;
constexpr double kEnemyB = 155;
constexpr double kUpper = 4;  // the state of the upper section, spawner B's

constexpr Checkpoint kCheckpoints[] = {
    {.born = 0, .x = 128, .y = 1151, .maxX = 1920, .minY = 960},
    {.born = 2, .x = 1976, .y = 671, .minX = 1920, .maxX = 3520, .minY = 480, .maxY = 480},
    {.born = 4, .x = 3576, .y = 191, .minX = 3520, .maxX = 4800, .maxY = 0},
    {.born = 5, .x = 5200, .y = 159, .minX = 5120, .maxX = 5120, .maxY = 720, .gate = kGate, .gateY = 96},
};

// The first gate's hand-off comes in state 4 and records checkpoint 5; the shaft down to the
// second gate follows.
const Section kSections[] = {
    {.step = 0, .test = Test::kEdge, .limits = {{&v_min_y, 480}}, .next = 1},
    {.step = 1, .test = Test::kClimb, .y = 672, .maxX = 3520, .born = true, .next = 2},
    {.step = 2, .glide = Glide::kUp, .test = Test::kEdge, .limits = {{&v_min_y, 0}}, .next = 3},
    {.step = 3, .test = Test::kClimb, .y = 192, .maxX = 4800, .born = true, .next = 4},
    {.step = 4, .glide = Glide::kUp},
    {.step = 5, .test = Test::kDrop, .y = 784, .next = 6},
    {.step = 6, .glide = Glide::kDown},
    {.step = 9, .test = Test::kBossBar},
    {.step = 13, .test = Test::kFade, .flag = kStage},
};

}  // namespace

void mvl_Object_o_stage3_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.invoke(c.at(kAudio)[v_bgm_play], kMusic);
    c[v_step_time] = 0;
    StartAtCheckpoint(c, kCheckpoints);
}

void mvl_Object_o_stage3_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossAlarm(c, kStage);
}

// The section row, then, with a living player, spawner A (its enemy 28 pixels above the player)
// or, where A's conditions do not all hold, spawner B (its enemy at the fixed height 136).
void mvl_Object_o_stage3_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    RunSection(c, kSections);
    if (!HasPlayer(c)) return;
    const Value cx = CameraX(c);
    const bool upper = c[v_step] == kUpper;
    if (cx >= 2368 && cx <= 3520 && !upper && !ObjectExists(c, kEnemyA)) {
        CountToSpawn(c, kEnemyA, c.at(kPlayer)[v_y] - 28);
        return;
    }
    if (upper && cx <= 4480 && !ObjectExists(c, kEnemyB)) CountToSpawn(c, kEnemyB, 136);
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
