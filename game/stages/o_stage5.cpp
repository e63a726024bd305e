// o_stage5: the controller of stage 5, the tall stage climbed from its bottom; its boss o_boss05.
// Its checkpoint table and section script are rows of the shared kinds; while the player climbs
// through three height bands, pairs of flyers come in at the view's top and bottom edges. Its boss
// frame is the stage's row of the shared table.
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

constexpr int kStage = 5;
constexpr double kAudio = 57;
constexpr double kMusic = 61;
constexpr double kGate = 80;
constexpr double kPlayer = 172;
constexpr double kPairPeriod = 120;

constexpr Checkpoint kCheckpoints[] = {
    {.born = 0, .x = 160, .y = 5007, .maxX = 0, .minY = 3120},
    {.born = 1, .x = 96, .y = 3279, .maxX = 320, .minY = 3120, .oneScreen = true},
    {.born = 3, .x = 416, .y = 1359, .minX = 320, .maxX = 640, .minY = 1200, .oneScreen = true},
    {.born = 6, .x = 1040, .y = 879, .minX = 960, .maxX = 960, .maxY = 720, .gate = kGate, .gateY = 816},
};

const Section kSections[] = {
    {.step = 0, .test = Test::kClimb, .y = 3312, .maxX = 320, .born = true, .next = 1},
    {.step = 1, .glide = Glide::kUp, .test = Test::kEdge, .limits = {{&v_min_y, 1200}}, .next = 2},
    {.step = 2, .test = Test::kClimb, .y = 1392, .maxX = 640, .born = true, .next = 3},
    {.step = 3, .glide = Glide::kUp, .test = Test::kEdge, .limits = {{&v_min_y, 720}}, .next = 4},
    {.step = 4, .test = Test::kClimb, .y = 912, .maxX = 640, .next = 5},
    {.step = 5, .glide = Glide::kUp},
    {.step = 6, .test = Test::kClimb, .y = 160, .next = 7},
    {.step = 7, .glide = Glide::kUp},
    {.step = 10, .test = Test::kBossBar},
    {.step = 14, .test = Test::kFade, .flag = kStage},
};

// The shaft bands, by the player's height (the upper bound outside the band), and where their
// pairs come in.
struct Band {
    double from, to;
    PairBand pair;
};
constexpr Band kBands[] = {
    {3808, 4288, {{32, 96}, {224, 288}}},
    {2832, 3088, {{16, 64}, {240, 304}}},
    {2128, 2592, {{136, 180}, {188, 232}}},
};

// Inside a band, a pair every 120 counted steps, the sides swapped from one pair to the next; the
// count carries over from band to band.
void ShaftSpawner(const Code& c, const Value& cx, const Value& cy)
{
    if (!HasPlayer(c)) return;
    const Value py = c.at(kPlayer)[v_y];
    for (const Band& b : kBands) {
        if (!(py >= b.from && py < b.to)) continue;
        if (!CountTo(c, kPairPeriod)) return;
        SendFlyerPair(c, cx, cy, b.pair, c[v_ai] == 0);
        c[v_ai] = 1 - c[v_ai];
        return;
    }
}

}  // namespace

void mvl_Object_o_stage5_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.invoke(c.at(kAudio)[v_bgm_play], kMusic);
    c[v_step_time] = 0;
    c[v_ai] = 0;
    StartAtCheckpoint(c, kCheckpoints, Corner::kBottomLeft);
}

void mvl_Object_o_stage5_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossAlarm(c, kStage);
}

void mvl_Object_o_stage5_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Value camera = GameCamera();
    const Value cx = CameraX(c, camera), cy = CameraY(c, camera);
    RunSection(c, kSections);
    ShaftSpawner(c, cx, cy);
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
