// o_stage7: the controller of stage 7, the tower of two mid-boss arenas before its boss o_boss09.
// Its section script brings each mid-boss in and starts its bar; the bar-filling rows are the
// stage's row of the shared table, and the death of a mid-boss takes its arena's floor away so
// that the player falls on into the next part.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "game/stages/boss_rows.h"
#include "game/stages/sections.h"

using namespace game;
using namespace game::stage;

namespace {

constexpr int kStage = 7;
constexpr double kAudio = 57;
constexpr double kMusic = 41;
constexpr double kArenaFloor = 36;

// The floors of the two arenas, which the controller lays at every start; each mid-boss comes in
// standing on its arena's floor.
struct Floor {
    double x, y;
};
constexpr Floor kFloors[] = {{992, 432}, {1632, 912}};

constexpr Checkpoint kCheckpoints[] = {
    {.born = 0, .x = 128, .y = 127, .maxX = 960, .maxY = 0},
    {.born = 6, .x = 1008, .y = 607, .minX = 960, .maxX = 1600, .minY = 480, .oneScreen = true},
    {.born = 12, .x = 1648, .y = 1087, .minX = 1600, .maxX = 2240, .minY = 960, .oneScreen = true},
    {.born = 14, .x = 2400, .y = 2591, .minX = 2240, .maxX = 2240, .floor = true},
};

const Section kSections[] = {
    {.step = 0, .test = Test::kEdge, .limits = {{&v_max_y, 240}}, .next = 1},
    // Each arena: the player dropping in is held while the camera settles on the arena, then the
    // section is cleaned and the mid-boss comes with its bar.
    {.step = 1, .test = Test::kDrop, .y = 304, .next = 2, .hold = true},
    {.step = 2, .glide = Glide::kDown, .test = Test::kArena, .clean = true, .next = 3, .boss = 41, .bossX = 1042, .bossY = 432},
    {.step = 4, .test = Test::kBossBar},
    {.step = 5, .test = Test::kDrop, .y = 544, .maxX = 1600, .born = true, .next = 6},
    {.step = 6, .glide = Glide::kDown, .test = Test::kEdge, .limits = {{&v_max_y, 720}}, .next = 7},
    {.step = 7, .test = Test::kDrop, .y = 784, .next = 8, .hold = true},
    {.step = 8, .glide = Glide::kDown, .test = Test::kArena, .clean = true, .next = 9, .boss = 38, .bossX = 1680, .bossY = 912},
    {.step = 10, .test = Test::kBossBar},
    {.step = 11, .test = Test::kDrop, .y = 1024, .maxX = 2240, .born = true, .next = 12},
    {.step = 12, .glide = Glide::kDown, .test = Test::kEdge, .limits = {{&v_max_y, 2400}}, .next = 13},
    {.step = 13, .test = Test::kDrop, .y = 2464, .born = true, .next = 14},
    {.step = 14, .glide = Glide::kDown},
    {.step = 17, .test = Test::kBossBar},
    {.step = 21, .test = Test::kFade, .flag = kStage},
};

// A mid-boss died at `state`: the stage moves on, the camera may go lower and the floor goes.
struct ArenaEnd {
    int state, next;
    double maxY;
    int plat;
};
constexpr ArenaEnd kArenaEnds[] = {{4, 5, 480, 0}, {10, 11, 960, 1}};

}  // namespace

// Every start lays both arena floors, also behind arenas already won; a restart never brings a
// mid-boss back.
void mvl_Object_o_stage7_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.invoke(c.at(kAudio)[v_bgm_play], kMusic);
    c[v_plat] = Value::Array({c.run(mvl_Script_create, kFloors[0].x, kFloors[0].y, kArenaFloor),
                              c.run(mvl_Script_create, kFloors[1].x, kFloors[1].y, kArenaFloor)});
    StartAtCheckpoint(c, kCheckpoints);
}

void mvl_Object_o_stage7_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossAlarm(c, kStage);
}

void mvl_Object_o_stage7_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    RunSection(c, kSections);
}

void mvl_Object_o_stage7_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    for (const ArenaEnd& a : kArenaEnds)
        if (c[v_step] == a.state) {
            c[v_step] = a.next;
            c[v_max_y] = a.maxY;
            c.call(fn_instance_destroy, c[v_plat][a.plat].get());
            return;
        }
    BossEvent(c, kStage);
}

void mvl_Object_o_stage7_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossDraw(c, kStage);
}
