// The boss frame of the stage controllers: the warning and the entrance of stage 0's boss with its
// health bar, the stage clear after its death, a stage won before, a death in the victory wait,
// the hand-off rows of all ten controllers as one table, and the extra rows of stages 7, 8 and 9.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/draw_spy.h"
#include "support/stage_room.h"

namespace boss_entrance_test {

using game::Code;
using game::Value;
using namespace game;
using namespace stage_room;

constexpr int32_t kX = 97, kBoss = 44, kEnemyShot = 28, kPlat = 12;
constexpr int32_t kStageMusic = 22, kBossMusic = 9;
constexpr int32_t kWarningSound = 37, kFillSound = 30, kJingle = 17, kLastJingle = 44;
constexpr int32_t kWarningSprite = 42, kBarEnd = 173, kBarBack = 221, kPoint = 186, kClearPicture = 213;

const Code kCode(nullptr, nullptr);
double Step() { return StageRoom::Ctl()[v_step].real(); }

// Stage 0 at its last checkpoint, the camera held on the boss screen as the gate leaves it, with
// o_x standing on the screen's floor.
struct BossScreen : StageRoom {
    explicit BossScreen(std::initializer_list<int> won = {}) : StageRoom(0, 7, won)
    {
        Ctl()[v_min_x] = 3840;
        Ctl()[v_max_x] = 3840;
        SetCam(3840, 720);
        hero = Create(3950, 911, kX);
        Run(1);
    }
    Code::Target Hero() const { return kCode.at(hero); }
    Value hero;
};

// The bar's draws of the last frame: the end piece, the background, the points (told from the
// HUD's ticks by their row). The points are drawn as one rectangle of them, which ends where the
// first point does and is 3 pixels wide for each; it is taken apart into the points it stands
// for, first (rightmost) first, as {sprite, frame, x, y}.
struct Bar {
    std::vector<std::vector<double>> end, back, points;
};
Bar DrawnBar()
{
    const double cx = StageRoom::CamX(), cy = StageRoom::CamY();
    Bar b;
    b.end = draw_spy::Calls("draw_sprite", kBarEnd);
    b.back = draw_spy::Calls("draw_sprite_stretched", kBarBack);
    std::erase_if(b.back, [&](const std::vector<double>& a) { return a[3] != cy + 220; });
    EXPECT_TRUE(draw_spy::Calls("draw_sprite", kPoint).empty()) << "no point on its own";
    for (const auto& a : draw_spy::Calls("draw_sprite_stretched", kPoint)) {
        if (a[3] != cy + 221) continue;
        EXPECT_EQ(a[2] + a[4], cx + 297) << "the row's right edge";
        EXPECT_EQ(a[5], 6);
        for (int k = 0; k < a[4] / 3; ++k) b.points.push_back({a[0], a[1], cx + 294 - 3 * k, a[3]});
    }
    for (auto& e : b.end) EXPECT_TRUE(e[2] == cx + 296 && e[3] == cy + 216);
    return b;
}

// The door into the boss room: music off, the warning sound, the player held; the warning blinks
// 24 steps on and 24 off for 180 steps; then the boss comes in facing left with 30 points, its
// music on, and the bar fills a point every 2 steps with sound 30 looping until it holds 30; the
// fight begins and the bar follows the boss's health.
TEST(BossEntrance, WarningThenTheBossAndItsBarFill)
{
    BossScreen room;
    const Code c = StageRoom::Ctl();
    c[v_step] = 7;
    EXPECT_TRUE(Playing(kStageMusic));
    StageRoom::Handoff();
    EXPECT_EQ(Step(), 8);
    EXPECT_TRUE(Playing(kWarningSound));
    EXPECT_EQ(room.Hero()[v_auto].real(), 1);
    EXPECT_EQ(c[v_alarm][1].real(), 180);

    draw_spy::Install();
    bool blinkRight = true, held = true;
    for (int i = 0; i < 179; ++i) {
        draw_spy::g_calls.clear();
        room.Run(1);
        const auto warn = draw_spy::Calls("draw_sprite", kWarningSprite);
        const bool on = std::fmod(GameHarness::Global("time").real(), 48) < 24;
        blinkRight &= warn.size() == (on ? 1u : 0u);
        if (!warn.empty()) blinkRight &= warn[0][2] == StageRoom::CamX() + 160 && warn[0][3] == StageRoom::CamY() + 64;
        held &= room.Hero()[v_auto].real() == 1;
    }
    EXPECT_TRUE(blinkRight);
    EXPECT_TRUE(held);
    EXPECT_FALSE(Playing(kStageMusic));
    EXPECT_EQ(Step(), 8);
    EXPECT_EQ(GameHarness::Count(kBoss), 0);

    draw_spy::g_calls.clear();
    room.Run(1);
    EXPECT_EQ(Step(), 9);
    ASSERT_EQ(GameHarness::Count(kBoss), 1);
    const Code::Target b = kCode.at(c[v_boss]);
    EXPECT_EQ(b[v_x].real(), 4104);
    EXPECT_EQ(b[v_image_xscale].real(), -1);
    EXPECT_EQ(b[v_hp].real(), 30);
    EXPECT_EQ(c[v_bar_w].real(), 91);
    EXPECT_EQ(c[v_boss_hp].real(), 0);
    EXPECT_TRUE(Playing(kBossMusic));
    EXPECT_TRUE(Playing(kFillSound));
    EXPECT_TRUE(draw_spy::Calls("draw_sprite", kWarningSprite).empty());

    room.Run(58);
    draw_spy::g_calls.clear();
    room.Run(1);
    EXPECT_EQ(Step(), 9);
    EXPECT_EQ(c[v_boss_hp].real(), 29);
    EXPECT_TRUE(Playing(kFillSound));
    EXPECT_EQ(room.Hero()[v_auto].real(), 1);
    const Bar bar = DrawnBar();
    ASSERT_EQ(bar.end.size(), 1u);
    ASSERT_EQ(bar.back.size(), 1u);
    EXPECT_EQ(bar.back[0][2], StageRoom::CamX() + 297 - 91);
    EXPECT_EQ(bar.back[0][4], 91);
    EXPECT_EQ(bar.back[0][5], 8);
    ASSERT_EQ(bar.points.size(), 29u);
    EXPECT_EQ(bar.points.back()[2], StageRoom::CamX() + 294 - 3 * 28);

    room.Run(1);
    EXPECT_EQ(Step(), 10) << "60 steps after the entrance";
    EXPECT_FALSE(Playing(kFillSound));
    EXPECT_EQ(room.Hero()[v_auto].real(), 0);
    EXPECT_EQ(b[v_miss].real(), 0) << "the boss fights";
    b[v_hp] = 20;
    room.Run(1);
    EXPECT_EQ(c[v_boss_hp].real(), b[v_hp].real());
}

// The boss's health grows by 3 for each stage among 0 to 5 already won (not for 6 to 8).
TEST(BossEntrance, TheBossIsStrongerForEachStageWon)
{
    struct Case {
        std::initializer_list<int> won;
        double hp, width;
    };
    const Case cases[] = {{{}, 30, 91}, {{1, 2}, 36, 109}, {{0, 1, 2, 3, 4, 5}, 48, 145}, {{6, 7, 8}, 30, 91}};
    StageRoom room(0, 7);
    for (const Case& k : cases) {
        global(v_clear) = Value::Array({0, 0, 0, 0, 0, 0, 0, 0, 0});
        room.Enter(0, 7, k.won);
        const Code c = StageRoom::Ctl();
        c[v_step] = 8;
        c[v_alarm][1] = 1;
        room.Run(1);
        EXPECT_EQ(kCode.at(c[v_boss])[v_hp].real(), k.hp);
        EXPECT_EQ(c[v_bar_w].real(), k.width);
    }
}

// The bosses of stages 1, 2, 4 and 6 through their controllers' rows, each on its stage's boss
// screen: the door's warning, then the boss at its place (those of stages 1 to 5 facing left with
// 30 + 3 per stage won among 0 to 5; stage 6's block boss with its own 50, built by init(3032)),
// its music and the bar filling to its health; once full the fight begins; a killing shot ends it
// through the boss's own death, and the stage's clear sequence follows.
TEST(BossEntrance, TheBossesOfStages1246ComeInAndTheirDeathsClearTheStage)
{
    struct Case {
        int stage;
        int32_t object;
        double x, y;
        double screenX, floor;  // the boss screen's left edge and its floor's top
        double heroX;
        std::initializer_list<int> won;
        double hp, xscale, music;
        int d;  // the door's state; the entrance, bar, fight and victory wait follow it
    };
    const Case cases[] = {
        {1, 11, 4744, 1152, 4480, 1152, 4520, {0, 2}, 36, -1, kBossMusic, 4},
        {2, 53, 6352, 1152, 6080, 1152, 6120, {}, 30, -1, kBossMusic, 6},
        {4, 30, 4424, 192, 4160, 192, 4200, {0, 1, 2, 3, 5}, 45, -1, kBossMusic, 7},
        {6, 26, 2958, 96, 2880, 192, 3160, {0, 1, 2, 3, 4, 5}, 50, 1, 18, 6},
    };
    constexpr int32_t kBuster = 116, kBlock = 0;
    StageRoom room(0);
    draw_spy::Install();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stage);
        global(v_clear) = Value::Array({0, 0, 0, 0, 0, 0, 0, 0, 0});
        ScriptRoom::Builtin("audio_stop_all", {});
        room.Enter(k.stage, 0, k.won);
        const Code c = StageRoom::Ctl();
        const double camY = k.floor - 192;
        c[v_min_x] = k.screenX;
        c[v_max_x] = k.screenX;
        c[v_min_y] = camY;
        c[v_max_y] = camY;
        StageRoom::SetCam(k.screenX, camY);
        const Code::Target hero = kCode.at(StageRoom::Create(k.heroX, k.floor - 1, kX));
        room.Run(1);

        c[v_step] = k.d;
        StageRoom::Handoff();
        EXPECT_EQ(Step(), k.d + 1);
        EXPECT_EQ(c[v_alarm][1].real(), 180);
        EXPECT_TRUE(Playing(kWarningSound));
        EXPECT_EQ(hero[v_auto].real(), 1);
        c[v_alarm][1] = 1;  // the warning's length is the frame's, shown on stage 0
        room.Run(1);
        EXPECT_EQ(Step(), k.d + 2);
        ASSERT_EQ(GameHarness::Count(k.object), 1);
        const Value boss = c[v_boss].get();
        const Code::Target b = kCode.at(boss);
        EXPECT_EQ(b[v_x].real(), k.x);
        EXPECT_EQ(b[v_ystart].real(), k.y);
        EXPECT_EQ(b[v_image_xscale].real(), k.xscale);
        EXPECT_EQ(b[v_hp].real(), k.hp);
        EXPECT_EQ(c[v_bar_w].real(), k.hp * 3 + 1);
        EXPECT_TRUE(Playing(k.music));
        EXPECT_TRUE(Playing(kFillSound));
        if (k.object == 26) {
            EXPECT_EQ(b[v_ox].real(), 3106) << "init(3032): the mirror place";
            EXPECT_EQ(GameHarness::Count(kBlock), 19);
        }

        room.Run(2 * static_cast<int>(k.hp) - 2);
        draw_spy::g_calls.clear();
        room.Run(1);
        EXPECT_EQ(Step(), k.d + 2);
        EXPECT_EQ(c[v_boss_hp].real(), k.hp - 1);
        EXPECT_EQ(std::string(b[v_anim].get().text()), "wait");
        const Bar filling = DrawnBar();
        ASSERT_EQ(filling.back.size(), 1u);
        EXPECT_EQ(filling.back[0][4], k.hp * 3 + 1);
        EXPECT_EQ(filling.points.size(), static_cast<size_t>(k.hp - 1));
        draw_spy::g_calls.clear();
        room.Run(1);
        EXPECT_EQ(Step(), k.d + 3) << "the fight";
        EXPECT_EQ(DrawnBar().end.size(), 1u) << "the bar stays in the fight";
        EXPECT_FALSE(Playing(kFillSound));
        EXPECT_EQ(hero[v_auto].real(), 0);
        EXPECT_NE(std::string(b[v_anim].get().text()), "wait") << "work() started it";

        if (k.object == 26) {  // the body opens once all its blocks have come
            for (int i = 0; i < 19; ++i) kCode.invoke(b[v_ok]);
            room.Run(19);
        }
        const Value shot = StageRoom::Create(b[v_x].real(), b[v_y].real() - 10, kBuster);
        kCode.at(shot)[v_speed] = 0;
        kCode.at(shot)[v_ap] = 99;
        room.Run(1);
        EXPECT_EQ(b[v_hp].real(), 0);
        EXPECT_EQ(std::string(b[v_anim].get().text()), "die");
        const int v = k.d + 4;
        EXPECT_EQ(Step(), v) << "the boss's death told the controller";
        EXPECT_EQ(c[v_clear].real(), 1);
        EXPECT_EQ(c[v_alarm][1].real(), 180);

        // The clear sequence, each wait cut to its last step.
        c[v_alarm][1] = 1;
        draw_spy::g_calls.clear();
        room.Run(1);
        EXPECT_EQ(Step(), v + 1);
        EXPECT_FALSE(Playing(k.music));
        EXPECT_TRUE(Playing(kJingle));
        EXPECT_EQ(hero[v_auto].real(), 1);
        EXPECT_EQ(c[v_alarm][1].real(), 360);
        EXPECT_EQ(draw_spy::Calls("draw_sprite", kClearPicture).size(), 1u);
        c[v_alarm][1] = 1;
        room.Run(1);
        EXPECT_EQ(Step(), v + 2);
        EXPECT_EQ(GameHarness::Count(kX), 0) << "teleported out";
        EXPECT_EQ(c[v_alarm][1].real(), 60);
        c[v_alarm][1] = 1;
        room.Run(1);
        EXPECT_EQ(Step(), v + 3);
    }
}

// The boss's death: music off, the controller's clear set, enemy shots left in stage 0; 180 steps
// later the character stops and the jingle plays under the clear picture for 360 steps; then it
// teleports out, and 60 steps later the fade begins.
TEST(BossEntrance, TheStageClearSequence)
{
    BossScreen room;
    const Code c = StageRoom::Ctl();
    c[v_boss] = StageRoom::Create(4104, 912, kBoss);
    c[v_step] = 10;
    const Value shot = StageRoom::Create(3900, 800, kEnemyShot);
    StageRoom::Handoff();
    EXPECT_EQ(Step(), 11);
    EXPECT_EQ(c[v_clear].real(), 1);
    EXPECT_EQ(c[v_alarm][1].real(), 180);
    EXPECT_TRUE(ScriptRoom::Builtin("instance_exists", {shot}).truthy()) << "stage 0 leaves the shots";
    StageRoom::Handoff();
    EXPECT_EQ(Step(), 11) << "a second hand-off does nothing";

    room.Run(179);
    EXPECT_EQ(Step(), 11);
    EXPECT_FALSE(Playing(kStageMusic));
    draw_spy::Install();
    room.Run(1);
    EXPECT_EQ(Step(), 12);
    EXPECT_EQ(room.Hero()[v_auto].real(), 1);
    EXPECT_TRUE(Playing(kJingle));
    const auto picture = draw_spy::Calls("draw_sprite", kClearPicture);
    ASSERT_EQ(picture.size(), 1u);
    EXPECT_EQ(picture[0][2], StageRoom::CamX() + 160);
    EXPECT_EQ(picture[0][3], StageRoom::CamY() + 48);
    room.Run(359);
    EXPECT_EQ(Step(), 12);
    EXPECT_EQ(GameHarness::Count(kX), 1);
    room.Run(1);
    EXPECT_EQ(Step(), 13);
    EXPECT_EQ(GameHarness::Count(kX), 0) << "teleported out";
    room.Run(59);
    EXPECT_EQ(Step(), 13);
    room.Run(1);
    EXPECT_EQ(Step(), 14);
    EXPECT_GT(c[v_alpha].real(), 0);
}

// A stage won before: no warning and no boss; the victory check runs 1 step after the gate, and the
// controller's clear stays 0. A death in the victory wait leaves the stage there, no alarm running.
TEST(BossEntrance, AWonStageSkipsTheBossAndADeathHoldsTheVictory)
{
    {
        BossScreen room({0});
        const Code c = StageRoom::Ctl();
        c[v_step] = 7;
        StageRoom::Handoff();
        EXPECT_EQ(Step(), 11);
        EXPECT_EQ(c[v_alarm][1].real(), 1);
        EXPECT_FALSE(Playing(kWarningSound));
        EXPECT_EQ(room.Hero()[v_auto].real(), 0);
        room.Run(1);
        EXPECT_EQ(Step(), 12);
        EXPECT_TRUE(Playing(kJingle));
        EXPECT_EQ(GameHarness::Count(kBoss), 0);
        EXPECT_EQ(c[v_clear].real(), 0);
    }
    {
        StageRoom room(0, 7);
        const Code c = StageRoom::Ctl();
        c[v_step] = 11;
        c[v_alarm][1] = 3;
        global(v_hp)[0] = 0;
        room.Run(3);
        EXPECT_EQ(Step(), 11);
        EXPECT_LE(c[v_alarm][1].real(), 0) << "not armed again";
        room.Run(200);
        EXPECT_EQ(Step(), 11);
    }
}

// The hand-off rows of every controller, each in its own room: the gate checkpoint (C) with its
// limit, the door (D) of a stage won before (stages 0 to 5 skip to V, 6 to 8 warn), and the boss's
// death (K), after which only stage 0 keeps the enemy shots; stage 9's victory has its own jingle
// and an 840-step pose.
TEST(BossEntrance, EveryControllersHandoffRows)
{
    struct Case {
        int stage, c, d, e, k, v;
        const char* limit;
        double value;
    };
    const Case cases[] = {
        {0, 6, 7, 8, 10, 11, "max_x", 3520}, {1, 3, 4, 5, 7, 8, "max_x", 4160},   {2, 5, 6, 7, 9, 10, "max_x", 5760},
        {3, 4, 6, 7, 9, 10, "max_y", 720},   {4, 6, 7, 8, 10, 11, "max_x", 3840}, {5, 5, 7, 8, 10, 11, "min_y", 0},
        {6, -1, 6, 7, 9, 10, nullptr, 0},    {7, -1, 14, 15, 17, 18, nullptr, 0}, {8, 3, 4, 5, 7, 8, nullptr, 0},
        {9, -1, -1, 10, 14, 15, nullptr, 0},
    };
    StageRoom room(0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stage);
        global(v_clear) = Value::Array({0, 0, 0, 0, 0, 0, 0, 0, 0});
        ScriptRoom::Builtin("audio_stop_all", {});
        room.Enter(k.stage, 0, {k.stage});
        const Code c = StageRoom::Ctl();
        if (k.c >= 0) {
            c[v_step] = k.c;
            StageRoom::Handoff();
            EXPECT_EQ(Step(), k.c + 1);
            EXPECT_EQ(GameHarness::Global("born_step").real(), k.c + 1);
            if (k.limit) {
                EXPECT_EQ(GameHarness::Var(StageRoom::Ctl().self, k.limit).real(), k.value);
            }
        }
        if (k.d >= 0) {
            c[v_step] = k.d;
            StageRoom::Handoff();
            const bool skips = k.stage <= 5;
            EXPECT_EQ(Step(), skips ? k.v : k.e);
            EXPECT_EQ(c[v_alarm][1].real(), skips ? 1 : 180);
            EXPECT_EQ(Playing(kWarningSound), !skips);
        }
        c[v_alarm][1] = -1;
        c[v_step] = k.k;
        const double cx = StageRoom::CamX(), cy = StageRoom::CamY();
        const Value shot = StageRoom::Create(cx + 100, cy + 100, kEnemyShot);
        StageRoom::Handoff();
        EXPECT_EQ(Step(), k.v);
        EXPECT_EQ(c[v_alarm][1].real(), 180);
        EXPECT_EQ(c[v_clear].real(), 1);
        EXPECT_EQ(ScriptRoom::Builtin("instance_exists", {shot}).truthy(), k.stage == 0);
        if (k.stage == 9) {
            c[v_alarm][1] = 1;
            room.Run(1);
            EXPECT_EQ(Step(), 16);
            EXPECT_TRUE(Playing(kLastJingle));
            EXPECT_EQ(c[v_alarm][1].real(), 840);
        }
    }
}

// Stage 7's mid-boss deaths take an arena floor away each; stage 8's hold gives control back and
// removes the block; stage 9's rematch death removes its door, and the check 90 steps later stops
// a living winner only.
TEST(BossEntrance, TheExtraRowsOfStages7To9)
{
    StageRoom room(7);
    {
        const Code c = StageRoom::Ctl();
        const Value a = StageRoom::Create(100, 100, kPlat), b = StageRoom::Create(200, 100, kPlat);
        c[v_plat] = Value::Array({a, b});
        c[v_step] = 4;
        StageRoom::Handoff();
        EXPECT_EQ(Step(), 5);
        EXPECT_EQ(c[v_max_y].real(), 480);
        EXPECT_FALSE(ScriptRoom::Builtin("instance_exists", {a}).truthy());
        c[v_step] = 10;
        StageRoom::Handoff();
        EXPECT_EQ(Step(), 11);
        EXPECT_EQ(c[v_max_y].real(), 960);
        EXPECT_FALSE(ScriptRoom::Builtin("instance_exists", {b}).truthy());
        EXPECT_EQ(c[v_clear].real(), 0);
    }
    room.Enter(8, 0);
    {
        const Code c = StageRoom::Ctl();
        const Value wall = StageRoom::Create(100, 100, kPlat);
        const Value body = ScriptRoom::Builtin("instance_create_depth", {50, 50, 0, room.body});
        kCode.at(body)[v_auto] = 1;
        c[v_wall] = wall;
        c[v_step] = 2;
        c[v_alarm][1] = 1;
        room.Run(1);
        EXPECT_EQ(Step(), 3);
        EXPECT_EQ(kCode.at(body)[v_auto].real(), 0);
        EXPECT_FALSE(ScriptRoom::Builtin("instance_exists", {wall}).truthy());
    }
    room.Enter(9, 0);
    {
        const Code c = StageRoom::Ctl();
        const Value d0 = StageRoom::Create(100, 100, kPlat), d1 = StageRoom::Create(200, 100, kPlat);
        c[v_door] = Value::Array({d0, d1});
        c[v_door_index] = 1;
        c[v_step] = 6;
        const Value shot = StageRoom::Create(StageRoom::CamX() + 50, StageRoom::CamY() + 50, kEnemyShot);
        StageRoom::Handoff();
        EXPECT_EQ(Step(), 7);
        EXPECT_FALSE(ScriptRoom::Builtin("instance_exists", {shot}).truthy());
        EXPECT_FALSE(ScriptRoom::Builtin("instance_exists", {d1}).truthy());
        EXPECT_TRUE(ScriptRoom::Builtin("instance_exists", {d0}).truthy());
        EXPECT_EQ(c[v_door_index].real(), -1);
        EXPECT_EQ(c[v_alarm][1].real(), 90);
        global(v_hp)[0] = 0;
        c[v_alarm][1] = 1;
        room.Run(1);
        EXPECT_EQ(Step(), 7) << "after a death";
        global(v_hp)[0] = 30;
        c[v_alarm][1] = 1;
        room.Run(1);
        EXPECT_EQ(Step(), 8);
    }
}

}  // namespace boss_entrance_test
