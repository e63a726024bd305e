// The boss frame of the stage controllers as one table: for each stage the states of its gate
// checkpoint (C), boss-room door (D), entrance (E), fight (K) and victory wait (V), the bar-filling
// rows, its music, its boss and how that boss is set up, and its jingle.
#include "game/stages/boss_rows.h"

#include <algorithm>
#include <span>

#include "game/link/entries.h"
#include "game/scripts/camera.h"
#include "game/scripts/draw_rows.h"
#include "game/stages/sections.h"

namespace game::stage {

namespace {

constexpr double kAudio = 57;
constexpr double kPlayer = 172;
constexpr double kEnemyShot = 28;
constexpr double kWarningSound = 37;
constexpr double kFillSound = 30;
constexpr double kWarningSprite = 42;
constexpr double kBarEndSprite = 173;
constexpr double kBarSprite = 221;
constexpr double kPointSprite = 186;
constexpr double kPointHeight = 6;  // a point is 3 x 6 pixels of one colour
constexpr double kClearSprite = 213;
constexpr double kWarning = 180;    // steps of the warning, and of the wait after the boss's death
constexpr double kFillTick = 2;     // steps per point of the bar
constexpr double kTeleport = 60;    // steps from the teleport-out to the fade
constexpr double kBaseHealth = 30;  // a boss of stages 0 to 5, plus 3 per stage cleared among them
constexpr double kHealthPerClear = 3;
constexpr int kScoredStages = 6;
constexpr int kNone = -1;

// One bar-filling row of alarm 1: at `state` a point more; once the bar reaches the boss's health
// (or gethp(), for a boss in two parts) the sound stops, control returns and `start` begins the
// fight at `next` (a second phase also makes the character hittable again).
struct Fill {
    int state, next;
    bool twoParts = false;
    const CodeLinkVariable* start = &v_work;
    bool hittable = false;
};

enum class Health {
    kScaled,      // facing left, 30 + 3 per stage cleared among 0 to 5
    kFacingLeft,  // facing left, its own health
    kOwn,         // its own facing and health
    kTwoParts,    // its own; the bar measures gethp()
};

struct Boss {
    int c = kNone, d = kNone, e = kNone, k = kNone, v = kNone;
    Limit opens;                 // C: the limit the gate checkpoint sets
    bool skipsWhenCleared;       // D: a stage won before goes straight to the victory
    double music, object, x, y;  // E
    Health health;
    std::span<const double> init;  // E: the boss's init(...) right after its creation
    bool clearsShots;              // K: every enemy shot vanishes
    std::span<const Fill> fills;
    std::span<const int> barStates;  // the states that show the bar
    double jingle = 17, hold = 360;  // V
};

// The bar-filling rows and the states that show the bar, by the states of the bar's filling (F)
// and of the fight (K); stages 7 and 9 add their other fights.
constexpr Fill kFill6[] = {{6, 7}};
constexpr Fill kFill8[] = {{8, 9}};
constexpr Fill kFill9[] = {{9, 10}};
constexpr Fill kFillStage7[] = {{3, 4}, {9, 10}, {16, 17}};
constexpr Fill kFillStage9[] = {{5, 6}, {11, 12, true}, {13, 14, true, &v_work2, true}};
constexpr int kBar6[] = {6, 7};
constexpr int kBar8[] = {8, 9};
constexpr int kBar9[] = {9, 10};
constexpr int kBarStage7[] = {16, 17, 3, 4, 9, 10};
constexpr int kBarStage9[] = {11, 12, 13, 14, 5, 6};
constexpr double kInit6[] = {3032};
constexpr double kInit8[] = {4528, 4752, 1024, 1136};

// Stage by stage: C, D, E, K and V; the limit C opens; whether D skips a stage won before; the
// boss's music, object and place; its health; its init; whether its death clears the shots; the
// filling rows and the bar's states; the jingle and pose of stage 9.
const Boss kBosses[] = {
    {6, 7, 8, 10, 11, {&v_max_x, 3520}, true, 9, 44, 4104, 912, Health::kScaled, {}, false, kFill9, kBar9},
    {3, 4, 5, 7, 8, {&v_max_x, 4160}, true, 9, 11, 4744, 1152, Health::kScaled, {}, true, kFill6, kBar6},
    {5, 6, 7, 9, 10, {&v_max_x, 5760}, true, 9, 53, 6352, 1152, Health::kScaled, {}, true, kFill8, kBar8},
    {4, 6, 7, 9, 10, {&v_max_y, 720}, true, 9, 144, 5696, 912, Health::kScaled, {}, true, kFill8, kBar8},
    {6, 7, 8, 10, 11, {&v_max_x, 3840}, true, 9, 30, 4424, 192, Health::kScaled, {}, true, kFill9, kBar9},
    {5, 7, 8, 10, 11, {&v_min_y, 0}, true, 9, 111, 1552, 192, Health::kScaled, {}, true, kFill9, kBar9},
    {kNone, 6, 7, 9, 10, {}, false, 18, 26, 2958, 96, Health::kOwn, kInit6, true, kFill8, kBar8},
    {kNone, 14, 15, 17, 18, {}, false, 18, 102, 2832, 2592, Health::kFacingLeft, {}, true, kFillStage7, kBarStage7},
    {3, 4, 5, 7, 8, {}, false, 56, 62, 4640, 992, Health::kOwn, kInit8, true, kFill6, kBar6},
    {kNone, kNone, 10, 14, 15, {}, false, 4, 176, 1232, 360, Health::kTwoParts, {}, true, kFillStage9, kBarStage9, 44, 840},
};

const Boss& Of(int stage) { return kBosses[stage]; }

void StopMusic(const Code& c) { c.invoke(c.at(kAudio)[v_bgm_stop]); }

// The number of stages among 0 to 5 that are already won.
int ClearedScored()
{
    int n = 0;
    for (int k = 0; k < kScoredStages; ++k) n += global(v_clear)[k].get().truthy() ? 1 : 0;
    return n;
}

Value BossHealth(const Code& c, bool twoParts)
{
    const Code::Target b = c.at(c[v_boss]);
    return twoParts ? c.invoke(b[v_gethp]) : b[v_hp].get();
}

// E: the boss comes in with its music and its bar starts to fill.
void Entrance(const Code& c, const Boss& s, int next)
{
    c[v_step] = next;
    c.invoke(c.at(kAudio)[v_bgm_play], s.music);
    c[v_boss] = c.run(mvl_Script_create, s.x, s.y, s.object);
    const Code::Target b = c.at(c[v_boss]);
    if (!s.init.empty()) {
        const double* a = s.init.data();
        if (s.init.size() == 1) c.invoke(b[v_init], a[0]);
        else c.invoke(b[v_init], a[0], a[1], a[2], a[3]);
    }
    if (s.health == Health::kScaled || s.health == Health::kFacingLeft) b[v_image_xscale] = -1;
    if (s.health == Health::kScaled) b[v_hp] = kBaseHealth + kHealthPerClear * ClearedScored();
    StartBar(c, BossHealth(c, s.health == Health::kTwoParts));
}

void FillRow(const Code& c, const Fill& f)
{
    c[v_boss_hp] += 1;
    if (!(c[v_boss_hp] >= BossHealth(c, f.twoParts))) {
        c[v_alarm][1] = kFillTick;
        return;
    }
    c.call(fn_audio_stop_sound, kFillSound);
    c[v_step] = f.next;
    const bool hittable = f.hittable;
    c.with(kPlayer, [hittable](Code& p) {
        p[v_auto] = 0;
        if (hittable) p[v_miss] = 0;
    });
    c.invoke(c.at(c[v_boss])[*f.start]);
}

}  // namespace

void StartBar(const Code& c, const Value& health)
{
    c[v_boss_hp] = 0;
    c[v_bar_w] = health * 3 + 1;
    c.run(mvl_Script_play_sound_loop, kFillSound, 1);
    c[v_alarm][1] = kFillTick;
}

bool StopWinner(const Code& c, int next)
{
    if (global(v_hp)[global(v_ri)] <= 0) return false;
    c[v_step] = next;
    c.with(kPlayer, [](Code& p) { p.invoke(p[v_stop]); });
    return true;
}

bool BossEvent(const Code& c, int stage)
{
    const Boss& s = Of(stage);
    const int step = c[v_step].i();
    if (step == s.c && s.c != kNone) {
        c[v_step] = s.c + 1;
        if (s.opens.var) c[*s.opens.var] = s.opens.value;
        c.invoke(c[v_set_born]);
    } else if (step == s.d && s.d != kNone) {
        c[v_step] = s.e;
        StopMusic(c);
        if (s.skipsWhenCleared && global(v_clear)[stage].get().truthy()) {
            c[v_step] = s.v;
            c[v_alarm][1] = 1;
        } else {
            c.run(mvl_Script_play_sound, kWarningSound, 3);
            c[v_alarm][1] = kWarning;
            c.with(kPlayer, [](Code& p) { p[v_auto] = 1; });
        }
    } else if (step == s.k) {
        StopMusic(c);
        c[v_step] = s.v;
        c[v_alarm][1] = kWarning;
        c[v_clear] = 1;
        if (s.clearsShots) c.call(fn_instance_destroy, kEnemyShot);
    } else {
        return false;
    }
    return true;
}

bool BossAlarm(const Code& c, int stage)
{
    const Boss& s = Of(stage);
    const int step = c[v_step].i();
    for (const Fill& f : s.fills)
        if (step == f.state) {
            FillRow(c, f);
            return true;
        }
    if (step == s.e) {
        Entrance(c, s, s.e + 1);
    } else if (step == s.v) {
        if (StopWinner(c, s.v + 1)) {
            c.run(mvl_Script_play_sound, s.jingle, 3);
            c[v_alarm][1] = s.hold;
        }
    } else if (step == s.v + 1) {
        c[v_step] = s.v + 2;
        c[v_alarm][1] = kTeleport;
        c.with(kPlayer, [](Code& p) { p.invoke(p[v_go]); });
    } else if (step == s.v + 2) {
        c[v_step] = s.v + 3;
    } else {
        return false;
    }
    return true;
}

void BossDraw(const Code& c, int stage)
{
    const Boss& s = Of(stage);
    c.call(fn_event_inherited);
    const int step = c[v_step].i();
    const bool showsBar = std::find(s.barStates.begin(), s.barStates.end(), step) != s.barStates.end();
    // Outside the warning, the bar and the clear picture the frame draws nothing: the camera (which
    // only draws read) is left unread.
    if (step != s.e && step != s.v + 1 && !showsBar) return;
    const Value camera = GameCamera();
    const Value cx = CameraX(c, camera), cy = CameraY(c, camera);
    if (step == s.e && c.run(mvl_Script_less_time, 48, 24).truthy()) c.call(fn_draw_sprite, kWarningSprite, 0, cx + 160, cy + 64);
    for (int bar : s.barStates) {
        if (step != bar) continue;
        const Value bx = cx + 296, by = cy + 216;
        c.call(fn_draw_sprite, kBarEndSprite, 0, bx, by);
        c.call(fn_draw_sprite_stretched, kBarSprite, 0, bx + 1 - c[v_bar_w], by + 4, c[v_bar_w], 8);
        DrawFlatRow(c, kPointSprite, 0, 0, c[v_boss_hp], bx - 2, by + 5, -3, kPointHeight);
    }
    if (step == s.v + 1) c.call(fn_draw_sprite, kClearSprite, 0, cx + 160, cy + 48);
}

}  // namespace game::stage
