// o_stage2: the controller of stage 2, the ice stage: ice, timed blocks and gun platforms along the
// top, a descent, two corridors and the boss screen of o_boss02. Its checkpoint table and section
// script are rows of the shared kinds; its boss frame is the stage's row of the shared table. Every
// playable character slides on ice in its ground states and is slowed inside the slowing zones,
// and in three stretches an enemy comes in from the camera's right edge, one at a time.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/scripts/camera.h"
#include "game/scripts/main.h"
#include "game/stages/boss_rows.h"
#include "game/stages/sections.h"

using namespace game;
using namespace game::stage;

namespace {

constexpr int kStage = 2;
constexpr double kAudio = 57;
constexpr double kMusic = 51;
constexpr double kGate = 63;
constexpr double kPlayer = 172;
constexpr double kSlowZone = 183;
constexpr double kSlowSound = 60;
constexpr double kEnemy = 94;
constexpr double kOnGround = 2;
constexpr double kIceAcc = 0.05;
constexpr double kSlowRate = 0.6;

constexpr Checkpoint kCheckpoints[] = {
    {.born = 0, .x = 128, .y = 191, .maxX = 2880, .maxY = 0},
    {.born = 1, .x = 2936, .y = 95, .minX = 2880, .maxX = 2880, .maxY = 240},
    {.born = 4, .x = 4576, .y = 575, .minX = 4480, .maxX = 4480, .minY = 480, .maxY = 960},
    {.born = 6, .x = 5200, .y = 1119, .minX = 5120, .maxX = 5760, .minY = 960, .gate = kGate, .gateY = 1056},
};

// Row 1 only lowers the bottom limit, once the player has dropped through the hole left of 2944.
const Section kSections[] = {
    {.step = 0, .test = Test::kEdge, .limits = {{&v_max_y, 240}}, .born = true, .next = 1},
    {.step = 1, .test = Test::kLower, .y = 384, .x = 2944, .limits = {{&v_max_y, 480}}, .next = 2},
    {.step = 2, .test = Test::kDrop, .y = 544, .maxX = 4480, .next = 3},
    {.step = 3, .glide = Glide::kDown, .test = Test::kEdge, .limits = {{&v_max_y, 960}}, .born = true, .next = 4},
    {.step = 4, .test = Test::kDrop, .y = 1024, .maxX = 4800, .next = 5},
    {.step = 5, .glide = Glide::kDown},
    {.step = 9, .test = Test::kBossBar},
    {.step = 13, .test = Test::kFade, .flag = kStage},
};

// The stretches of the camera's x in which the spawner counts.
struct Range {
    double from, to;
};
constexpr Range kSpawnRanges[] = {{1248, 2336}, {3904, 4464}, {5128, 5752}};

}  // namespace

void mvl_Object_o_stage2_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.invoke(c.at(kAudio)[v_bgm_play], kMusic);
    c[v_step_time] = 0;
    StartAtCheckpoint(c, kCheckpoints);
}

void mvl_Object_o_stage2_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossAlarm(c, kStage);
}

// Before every Step, in every state: each character on ice in a ground state gains or loses speed
// by 0.05 a step, elsewhere by its walking speed; inside a slowing zone its horizontal motion is
// scaled by 0.6, with a sound on the way in.
void mvl_Object_o_stage2_Step_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.with(kPlayer, [](Code& p) {
        p[v_acc] = p[v_walk_spd];
        if (p[v_anim_event] == kOnGround && OnIce(p)) p[v_acc] = kIceAcc;
        if (p.call(fn_collision_point, p[v_x], p[v_y], kSlowZone, false, true).truthy()) {
            if (p[v_xspd_rate] == 1) {
                p[v_xspd_rate] = kSlowRate;
                p.run(mvl_Script_play_sound, kSlowSound, 1);
            }
        } else {
            p[v_xspd_rate] = 1;
        }
    });
}

// The section row, then the spawner: with no enemy of its own alive and a living player, it
// counts while the camera is inside one of its stretches.
void mvl_Object_o_stage2_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    RunSection(c, kSections);
    if (ObjectExists(c, kEnemy) || !HasPlayer(c)) return;
    const Value cx = CameraX(c);
    for (const Range& r : kSpawnRanges) {
        if (cx >= r.from && cx <= r.to) {
            CountToSpawn(c, kEnemy, c.at(kPlayer)[v_y] - 28);
            return;
        }
    }
}

void mvl_Object_o_stage2_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossEvent(c, kStage);
}

void mvl_Object_o_stage2_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossDraw(c, kStage);
}
