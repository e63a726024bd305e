// o_stage8: the controller of stage 8, whose boss o_boss10 flies inside a rectangle of its boss
// room. A shaft leads down to the floor corridor, where a block holds the player while four pieces
// come in from far off the room's left edge; then the chase: the controller pushes the pieces to
// the right while enemies come in at the view's right edge. Its boss frame is the stage's row of
// the shared table.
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

constexpr int kStage = 8;
constexpr double kAudio = 57;
constexpr double kMusic = 7;
constexpr double kChaseSound = 8;
constexpr double kPlayer = 172;
constexpr double kSolid = 66;
constexpr double kGate = 51;
constexpr int kHold = 2;
constexpr int kChase = 3;
constexpr double kHoldSteps = 180;
constexpr double kPush = 1.2;

// The block that closes the corridor until the chase.
constexpr double kWallX = 328, kWallY = 1056, kWallScale = 8;
// The chase starts where the player reaches this x.
constexpr double kChaseX = 320;

// The pushed pieces, stacked 16 pixels apart, each 8 pixels further right than the one above.
struct Piece {
    double x, y, object;
};
constexpr Piece kPieces[] = {{-640, 1056, 180}, {-632, 1072, 78}, {-624, 1088, 78}, {-616, 1104, 115}};

// The enemies of the chase, by the camera's left edge: 94 from 96 up to 2240, 127 from 2240 up to
// 3824 (both included).
constexpr double kFirstEnemy = 94, kSecondEnemy = 127;
constexpr double kFirstFrom = 96, kSecondFrom = 2240, kSecondTo = 3824;

constexpr Checkpoint kCheckpoints[] = {
    {.born = 0, .x = 128, .y = 191, .maxX = 0},
    {.born = 1, .x = 128, .y = 1119, .maxX = 3840, .floor = true},
    {.born = 4, .x = 4256, .y = 1119, .minX = 4160, .maxX = 4160, .gate = kGate, .gateY = 1056, .floor = true},
};

bool ReachedTheWall(const Code& c) { return HasPlayer(c) && c.at(kPlayer)[v_x] >= kChaseX; }

// The player is stopped, the chase's sound plays, the pieces come in and the hold begins.
void StartChase(const Code& c)
{
    c.invoke(c.at(kPlayer)[v_stop]);
    c.run(mvl_Script_play_sound, kChaseSound, 3);
    c[v_blt] = Value::Array({c.run(mvl_Script_create, kPieces[0].x, kPieces[0].y, kPieces[0].object),
                             c.run(mvl_Script_create, kPieces[1].x, kPieces[1].y, kPieces[1].object),
                             c.run(mvl_Script_create, kPieces[2].x, kPieces[2].y, kPieces[2].object),
                             c.run(mvl_Script_create, kPieces[3].x, kPieces[3].y, kPieces[3].object)});
    c[v_alarm][1] = kHoldSteps;
}

// The pieces move right; one that no longer exists is skipped (as are all before the chase
// made them).
void Push(const Code& c)
{
    if (!c[v_blt].exists()) return;
    for (int i = 0; i < 4; ++i) c.with(c[v_blt][i].get(), [](Code& b) { b[v_x] += kPush; });
}

// During the chase the pieces stop where they are once the active character has fallen.
void PushWhileAlive(const Code& c)
{
    if (global(v_hp)[global(v_ri)] > 0) Push(c);
}

const Section kSections[] = {
    {.step = 0, .test = Test::kDrop, .y = 1024, .maxX = 3840, .born = true, .next = 1},
    {.step = 1,
     .glide = Glide::kDown,
     .test = Test::kWhen,
     .limits = {{&v_min_x, 96}},
     .next = kHold,
     .when = ReachedTheWall,
     .act = StartChase},
    {.step = kHold, .each = Push},
    {.step = kChase, .each = PushWhileAlive},
    {.step = 7, .test = Test::kBossBar},
    {.step = 11, .test = Test::kFade, .flag = kStage},
};

// During the chase, while the player lives and none of its kind is about, an enemy at the view's
// right edge; the two kinds share one count.
void ChaseSpawner(const Code& c, const Value& cx)
{
    if (!HasPlayer(c) || !(c[v_step] == kChase)) return;
    if (cx >= kFirstFrom && cx < kSecondFrom) SendFromRightEdge(c, kFirstEnemy, cx);
    if (cx >= kSecondFrom && cx <= kSecondTo) SendFromRightEdge(c, kSecondEnemy, cx);
}

}  // namespace

void mvl_Object_o_stage8_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.invoke(c.at(kAudio)[v_bgm_play], kMusic);
    c[v_step_time] = 0;
    c[v_wall] = c.run(mvl_Script_create, kWallX, kWallY, kSolid);
    c.at(c[v_wall])[v_image_yscale] = kWallScale;
    StartAtCheckpoint(c, kCheckpoints);
}

// At the end of the opening hold the block goes and the player gets control.
void mvl_Object_o_stage8_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_step] == kHold) {
        c[v_step] = kChase;
        c.with(kPlayer, [](Code& p) { p[v_auto] = 0; });
        c.call(fn_instance_destroy, c[v_wall].get());
        return;
    }
    BossAlarm(c, kStage);
}

void mvl_Object_o_stage8_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Value cx = CameraX(c);
    RunSection(c, kSections);
    ChaseSpawner(c, cx);
}

void mvl_Object_o_stage8_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossEvent(c, kStage);
}

void mvl_Object_o_stage8_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossDraw(c, kStage);
}
