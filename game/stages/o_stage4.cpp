// o_stage4: the controller of stage 4: climbs and drops through narrow sections, then the corridor
// of the two boss gates and the boss screen of o_boss04. Its checkpoint table and section script
// are rows of the shared kinds; its boss frame is the stage's row of the shared table. A right-edge
// spawner works in the last section before the first gate and between the gates.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"
#include "game/scripts/main.h"
#include "game/stages/boss_rows.h"
#include "game/stages/sections.h"

using namespace game;
using namespace game::stage;

namespace {

constexpr int kStage = 4;
constexpr double kAudio = 57;
constexpr double kMusic = 29;
constexpr double kGate = 184;
constexpr double kPlayer = 172;
constexpr double kEnemy = 187;

constexpr Checkpoint kCheckpoints[] = {
    {.born = 0, .x = 128, .y = 671, .maxX = 640, .minY = 480},
    {.born = 3, .x = 1312, .y = 95, .minX = 1280, .maxX = 1280, .maxY = 480},
    {.born = 6, .x = 2032, .y = 191, .minX = 1920, .maxX = 2880, .maxY = 0},
    {.born = 7, .x = 3280, .y = 159, .minX = 3200, .maxX = 3840, .maxY = 0, .gate = kGate, .gateY = 96},
};

const Section kSections[] = {
    {.step = 0, .test = Test::kEdge, .limits = {{&v_min_y, 0}}, .next = 1},
    {.step = 1, .test = Test::kClimb, .y = 160, .maxX = 1280, .next = 2},
    {.step = 2, .glide = Glide::kUp, .test = Test::kEdge, .limits = {{&v_max_y, 480}}, .born = true, .next = 3},
    {.step = 3, .test = Test::kDrop, .y = 544, .maxX = 1920, .next = 4},
    {.step = 4, .glide = Glide::kDown, .test = Test::kEdge, .limits = {{&v_min_y, 0}}, .next = 5},
    {.step = 5, .test = Test::kClimb, .y = 208, .maxX = 2880, .born = true, .next = 6},
    {.step = 6, .glide = Glide::kUp},
    {.step = 10, .test = Test::kBossBar},
    {.step = 14, .test = Test::kFade, .flag = kStage},
};

// The spawner's states and how far right the camera may be in each.
struct Reach {
    double step, camX;
};
constexpr Reach kSpawnReach[] = {{6, 2880}, {7, 3824}};

}  // namespace

void mvl_Object_o_stage4_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.invoke(c.at(kAudio)[v_bgm_play], kMusic);
    c[v_step_time] = 0;
    StartAtCheckpoint(c, kCheckpoints);
}

void mvl_Object_o_stage4_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossAlarm(c, kStage);
}

// The section row, then the spawner: with a living player, in its states while the camera is not
// past their reach and no enemy of its own is alive, it counts; its count carries across states.
void mvl_Object_o_stage4_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    RunSection(c, kSections);
    if (!HasPlayer(c)) return;
    const Value cx = CameraX(c);
    for (const Reach& r : kSpawnReach) {
        if (c[v_step] == r.step && cx <= r.camX) {
            if (!ObjectExists(c, kEnemy)) CountToSpawn(c, kEnemy, c.at(kPlayer)[v_y] - 28);
            return;
        }
    }
}

void mvl_Object_o_stage4_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossEvent(c, kStage);
}

void mvl_Object_o_stage4_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossDraw(c, kStage);
}
