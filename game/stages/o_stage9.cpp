// o_stage9: the controller of stage 9, the fortress. A shaft with flyers sent in at the view's
// edges, the top corridor, then the hub of six doors: standing on a door fades into its arena for
// a rematch with the boss behind it (45 points whatever its own health); each win takes the door
// away and fades back to the hub, and once all six are gone a seventh door leads to the final boss
// o_boss11, which falls in two parts, with a second bar for the second. The bar-filling rows, the
// entrance, the last death and the victory are the stage's row of the shared table; the rematch
// ends and the change of parts stand here.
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

constexpr int kStage = 9;
constexpr double kAudio = 57;
constexpr double kMusic = 58;
constexpr double kFinalWarning = 37;
constexpr double kFinalEntrance = 180;  // steps from the final door to the final boss
constexpr double kPlayer = 172;
constexpr double kEnemyShot = 28;
constexpr double kDoor = 39;
constexpr double kHealthItem = 126;
constexpr double kNoone = -4;
constexpr double kGround = 2;     // the character's anim_event on the ground
constexpr double kDoorReach = 4;  // how far from a door's x its choice reaches
constexpr double kRematchHealth = 45;
constexpr double kRematchEnd = 90;  // steps from a rematch boss's death to the check
constexpr int kChoose = 3, kChosen = 4, kRematchStart = 5, kRematch = 6, kRematchWon = 7, kFinalHub = 9;
constexpr int kFinal = 10, kFirstPart = 12;
constexpr double kPairPeriod = 120;
constexpr double kShaftBelow = 272;  // the shaft's spawner works with the player below this

struct Place {
    double x, y;
};
// The six doors around the hub's middle, and the seventh in it, which leads to the final fight.
constexpr Place kDoors[] = {{400, 304}, {560, 304}, {592, 368}, {560, 432}, {400, 432}, {368, 368}};
constexpr Place kFinalDoor = {480, 352};
constexpr int kFinalIndex = 6;
// The screens: the hub, the rematch arena and the final arena, each one screen from y 240.
constexpr double kHubX = 320, kArenaX = 640, kFinalX = 960, kScreensY = 240;
// Where the character stands on arriving in each.
constexpr Place kInHub = {480, 447}, kInArena = {720, 431}, kInFinal = {1024, 431};
constexpr Place kRematchBoss = {880, 432};
// The three health pickups of every return to the hub.
constexpr Place kPickups[] = {{427, 352}, {536, 352}, {480, 400}};
constexpr PairBand kShaftPair = {{96, 224}, {96, 224}};

const Text kBack{"back"};

constexpr Checkpoint kCheckpoints[] = {
    {.born = 0, .x = 48, .y = 639, .maxX = 0},
    {.born = 1, .x = 80, .y = 191, .oneScreen = true},
    {.born = 3, .x = kInHub.x, .y = kInHub.y, .minX = kHubX, .maxX = kHubX, .minY = kScreensY, .oneScreen = true},
    {.born = kFinalHub, .x = kInHub.x, .y = kInHub.y, .minX = kHubX, .maxX = kHubX, .minY = kScreensY, .oneScreen = true},
};

Value MakeDoor(const Code& c, const Place& at, int index)
{
    const Value d = c.run(mvl_Script_create, at.x, at.y, kDoor);
    c.at(d)[v_index] = index;
    c[v_door][index] = d;
    return d;
}

// The camera pinned on the screen whose left edge is x, from the current top limit.
void PinScreen(const Code& c, double x)
{
    c[v_min_x] = x;
    c[v_max_x] = c[v_min_x];
    c.run(mvl_Script_cam_set_pos, c[v_min_x], c[v_min_y]);
}

// Every character faces right at `at`; in the hub it gets control back.
void PlaceCharacter(const Code& c, const Place& at, bool release)
{
    c.with(kPlayer, [&](Code& p) {
        p[v_image_xscale] = 1;
        p[v_x] = at.x;
        p[v_y] = at.y;
        if (release) p[v_auto] = 0;
    });
}

void EnterHub(const Code& c)
{
    c[v_min_y] = kScreensY;
    c[v_max_y] = c[v_min_y];
    PinScreen(c, kHubX);
    PlaceCharacter(c, kInHub, true);
}

// Leaving the shaft: the corridor opens to the room's right edge.
void OpenCorridor(const Code& c) { c[v_max_x] = global(v_room_width) - kViewWidth; }

bool ReachedHubEntrance(const Code& c)
{
    if (!HasPlayer(c)) return false;
    const Code::Target p = c.at(kPlayer);
    return p[v_x] >= 2192 && p[v_y] < 64 && global(v_hp)[global(v_ri)] > 0;
}

void StopCharacter(const Code& c) { c.invoke(c.at(kPlayer)[v_stop]); }

void IntoHub(const Code& c)
{
    c[v_alpha] = 0;
    c[v_step] = kChoose;
    EnterHub(c);
    c.invoke(c[v_set_born]);
}

// A door is chosen by standing on it, on the ground, within 4 pixels of its x; the character
// stops there.
void DoorTest(const Code& c)
{
    bool chosen = false;
    Value door;
    c.with(kPlayer, [&](Code& p) {
        const Value d = p.call(fn_instance_place, p[v_x], p[v_y] + 1, kDoor);
        if (p[v_anim_event] == kGround && d != kNoone && p.at(d)[v_y] > p[v_y] && p.call(fn_abs, p.at(d)[v_x] - p[v_x]) <= kDoorReach) {
            p.invoke(p[v_stop]);
            chosen = true;
            door = d;
        }
    });
    if (!chosen) return;
    c[v_step] = kChosen;
    c[v_door_index] = c.at(door)[v_index];
}

// The boss behind the chosen door, facing left with 45 points, and its bar; the hub's pickups go.
void StartRematch(const Code& c)
{
    c[v_step] = kRematchStart;
    PinScreen(c, kArenaX);
    PlaceCharacter(c, kInArena, false);
    c[v_boss] = c.run(mvl_Script_create, kRematchBoss.x, kRematchBoss.y, c[v_bossObj][c[v_door_index]].get());
    const Code::Target b = c.at(c[v_boss]);
    b[v_image_xscale] = -1;
    b[v_hp] = kRematchHealth;
    StartBar(c, b[v_hp]);
    c.call(fn_instance_destroy, kHealthItem);
}

// The final door: the music stops and the final boss's entrance begins.
void StartFinal(const Code& c)
{
    c[v_step] = kFinal;
    PinScreen(c, kFinalX);
    PlaceCharacter(c, kInFinal, false);
    c.invoke(c.at(kAudio)[v_bgm_stop]);
    c.run(mvl_Script_play_sound, kFinalWarning, 3);
    c[v_alarm][1] = kFinalEntrance;
}

void ThroughDoor(const Code& c)
{
    c[v_alpha] = 0;
    if (c[v_door_index] < kFinalIndex) StartRematch(c);
    else StartFinal(c);
}

// Back in the hub after a win, with three pickups; once no door is left, the final door appears
// and the hub becomes a checkpoint.
void BackToHub(const Code& c)
{
    c[v_alpha] = 0;
    if (c.call(fn_instance_exists, kDoor).truthy()) {
        c[v_step] = kChoose;
    } else {
        MakeDoor(c, kFinalDoor, kFinalIndex);
        c[v_step] = kFinalHub;
        c.invoke(c[v_set_born]);
    }
    EnterHub(c);
    for (const Place& p : kPickups) c.run(mvl_Script_create, p.x, p.y, kHealthItem);
}

// The final boss's bar follows the health of its current part.
void PartBar(const Code& c) { c[v_boss_hp] = c.invoke(c.at(c[v_boss])[v_gethp]); }

const Section kSections[] = {
    {.step = 0, .test = Test::kClimb, .y = 192, .born = true, .next = 1, .act = OpenCorridor},
    {.step = 1, .glide = Glide::kUp, .test = Test::kWhen, .clean = true, .next = 2, .when = ReachedHubEntrance, .act = StopCharacter},
    {.step = 2, .test = Test::kFade, .act = IntoHub},
    {.step = kChoose, .each = DoorTest},
    {.step = kChosen, .test = Test::kFade, .act = ThroughDoor},
    {.step = kRematch, .test = Test::kBossBar},
    {.step = 8, .test = Test::kFade, .act = BackToHub},
    {.step = kFinalHub, .each = DoorTest},
    {.step = kFirstPart, .each = PartBar},
    {.step = kFirstPart + 2, .each = PartBar},
    {.step = 18, .test = Test::kFade, .room = 16},
};

// While the camera stands at the room's left edge with the living player low in the shaft, two
// flyers every 120 counted steps, one at the view's top and one at its bottom edge.
void ShaftSpawner(const Code& c, const Value& cx, const Value& cy)
{
    if (!HasPlayer(c) || !(cx == 0) || !(c.at(kPlayer)[v_y] > kShaftBelow)) return;
    if (CountTo(c, kPairPeriod)) SendFlyerPair(c, cx, cy, kShaftPair, true);
}

}  // namespace

// Every start makes the six doors; the checkpoint of the last hub replaces them by the final door.
void mvl_Object_o_stage9_Create_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    c.call(fn_event_inherited);
    c.invoke(c.at(kAudio)[v_bgm_play], kMusic);
    for (int i = 0; i < kFinalIndex; ++i) MakeDoor(c, kDoors[i], i);
    c[v_door_index] = -1;
    c[v_bossObj] = Value::Array({44, 72, 53, 144, 30, 73});
    c[v_step_time] = 0;
    StartAtCheckpoint(c, kCheckpoints, Corner::kBottomLeft);
    if (global(v_born_step) == kFinalHub) {
        c.call(fn_instance_destroy, kDoor);
        MakeDoor(c, kFinalDoor, kFinalIndex);
    }
}

// A rematch won: the character stops (after a death, nothing, as at a victory).
void mvl_Object_o_stage9_Alarm_1(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_step] == kRematchWon) {
        StopWinner(c, kRematchWon + 1);
        return;
    }
    BossAlarm(c, kStage);
}

void mvl_Object_o_stage9_Step_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    const Value camera = GameCamera();
    const Value cx = CameraX(c, camera), cy = CameraY(c, camera);
    RunSection(c, kSections);
    ShaftSpawner(c, cx, cy);
}

void mvl_Object_o_stage9_Other_10(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    if (c[v_step] == kRematch) {
        // The rematch boss died: its door goes.
        c[v_step] = kRematchWon;
        c.call(fn_instance_destroy, kEnemyShot);
        c.call(fn_instance_destroy, c[v_door][c[v_door_index]].get());
        c[v_door_index] = -1;
        c[v_alarm][1] = kRematchEnd;
    } else if (c[v_step] == kFirstPart) {
        // The first part is destroyed: the character held and unhittable while the second bar fills.
        c[v_step] = kFirstPart + 1;
        c.with(kPlayer, [](Code& p) {
            p.invoke(p[v_stop]);
            p[v_miss] = 1;
        });
        c.with(c[v_boss], [](Code& b) { b.run(mvl_Script_anim_switch, kBack); });
        StartBar(c, c.invoke(c.at(c[v_boss])[v_gethp]));
    } else {
        BossEvent(c, kStage);
    }
}

void mvl_Object_o_stage9_Draw_0(CInstance* self, CInstance* other)
{
    Event c(self, other, __func__);
    BossDraw(c, kStage);
}
