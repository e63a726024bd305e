// The boss frame on the walking bosses o_boss05, o_boss05a and o_boss09, one row each: shots pass
// before `work`, a hit opens a 35-step window of flash and immunity that a pause holds, damage
// equal to the health kills; the death hides the boss, tells the stage controller once and blows
// it up in two rings of eight. Then each boss brought in by its controller, as its stage does it.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/stages/boss_rows.h"
#include "support/boss_room.h"
#include "support/draw_spy.h"
#include "support/stage_room.h"

namespace walking_bosses_test {

using game::Code;
using game::Value;
using namespace game;

constexpr int32_t kDeathSound = 0, kHurtSprite = 160, kEnter = 13;

struct Row {
    const char* name;
    int32_t object, sprite;
};
const Row kRows[] = {{"o_boss05", 111, 135}, {"o_boss05a", 73, 98}, {"o_boss09", 102, 127}};

using boss_room::kCode;
using boss_room::Time;

void Pause(boss_room::BossRoom& room)
{
    room.KeyDown(room.Frame() + 1, kEnter);
    room.Run(1);
    room.KeyUp(room.Frame() + 1, kEnter);
}

// Before work() shots pass unused. A hit at time t opens the window: every shot up to t + 34 is
// used up for nothing, with the hurt sprite in place of the boss on the steps where time mod 4 < 2;
// a pause does not run the window down. The first hit at t + 35 counts; damage equal to the health
// kills.
TEST(WalkingBosses, HitsCountOnlyInTheFightWithA35StepWindow)
{
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        boss_room::BossRoom room;
        const Value boss = room.Boss(r.object, 250, 3);
        const Code::Target b = kCode.at(boss);
        const auto shotOnBoss = [&](double ap) { return boss_room::BossRoom::ShotAt(b[v_x].real(), b[v_y].real() - 10, ap); };

        const Value early = shotOnBoss(5);
        room.Run(2);
        EXPECT_TRUE(boss_room::BossRoom::Exists(early)) << "it passes before work()";
        EXPECT_EQ(b[v_hp].real(), 3);
        boss_room::BossRoom::Remove({early});

        boss_room::BossRoom::Work(boss);
        EXPECT_EQ(b[v_miss].real(), 0);
        shotOnBoss(1);
        room.Run(1);
        const double t = Time();
        ASSERT_EQ(b[v_hp].real(), 2);
        EXPECT_EQ(b[v_hurt_time].real(), t + 35);
        EXPECT_EQ(b[v_miss_time].real(), t + 35);

        draw_spy::Install();
        std::string drawn;
        bool flashRight = true, usedUp = true, paused = false;
        while (Time() < t + 34) {
            if (!paused && Time() == t + 20) {
                Pause(room);
                room.Run(30);
                Pause(room);
                paused = true;
                EXPECT_EQ(Time(), t + 21) << "the clock stood still in the pause";
                continue;
            }
            const Value s = shotOnBoss(1);
            draw_spy::g_calls.clear();
            room.Run(1);
            usedUp &= !boss_room::BossRoom::Exists(s);
            const bool hurt = !draw_spy::Calls("draw_sprite_ext", kHurtSprite).empty();
            const bool body = !draw_spy::Calls("draw_sprite_ext", r.sprite).empty();
            drawn += hurt ? 'H' : body ? 'B' : '?';
            flashRight &= hurt == (std::fmod(Time(), 4) < 2) && hurt != body;
        }
        EXPECT_TRUE(paused);
        EXPECT_TRUE(usedUp) << "once shots go even in the window";
        EXPECT_TRUE(flashRight) << drawn;
        EXPECT_EQ(b[v_hp].real(), 2) << "the hit at t + 34 is ignored";
        shotOnBoss(2);
        room.Run(1);
        EXPECT_EQ(Time(), t + 35);
        EXPECT_EQ(b[v_hp].real(), 0) << "damage equal to the health kills";
        EXPECT_EQ(boss_room::Anim(b), "die");
    }
}

// The killing hit: sound 0, the boss hidden and no longer hittable, the controller told once; a
// step later eight sparks at (x, y - 16) at 0, 45, ..., 315 degrees, 20 steps later eight more and
// the boss is gone. A second killing hit or death hook restarts nothing; without a controller the
// boss still explodes.
TEST(WalkingBosses, TheDeathTellsTheControllerOnceAndLeavesInTwoRings)
{
    for (const Row& r : kRows)
        for (bool withController : {true, false}) {
            SCOPED_TRACE(std::string(r.name) + (withController ? "" : " without a controller"));
            boss_room::BossRoom room(60, {.controller = withController});
            if (!withController) ScriptRoom::Builtin("instance_destroy", {player_room::kStage});
            const Value boss = room.Boss(r.object, 250, 4);
            const Code::Target b = kCode.at(boss);
            boss_room::BossRoom::Work(boss);
            room.Run(3);
            ScriptRoom::Builtin("audio_stop_all", {});
            boss_room::BossRoom::ShotAt(b[v_x].real(), b[v_y].real() - 10, 4);
            room.Run(1);
            ASSERT_EQ(b[v_hp].real(), 0);
            EXPECT_TRUE(boss_room::Playing(kDeathSound));
            EXPECT_FALSE(b[v_visible].get().truthy());
            EXPECT_EQ(b[v_miss].real(), 1);
            EXPECT_EQ(boss_room::g_handoffs, withController ? 1 : 0);
            const double x = b[v_x].real(), y = b[v_y].real();

            const Value late = boss_room::BossRoom::ShotAt(x, y - 10, 9);
            boss_room::NewOnes sparks(boss_room::kSpark);
            room.Run(1);
            EXPECT_TRUE(boss_room::BossRoom::Exists(late)) << "it passes the dying boss";
            boss_room::Self(boss).call(fn_event_user, 4);
            const auto ring = [&] {
                std::multiset<double> dirs;
                for (const Code::Target& s : sparks.Take()) {
                    EXPECT_EQ(s[v_xstart].real(), x);
                    EXPECT_EQ(s[v_ystart].real(), y - 16);
                    dirs.insert(s[v_direction].real());
                }
                return dirs;
            };
            const std::multiset<double> all{0, 45, 90, 135, 180, 225, 270, 315};
            EXPECT_EQ(ring(), all);
            room.Run(19);
            EXPECT_TRUE(ring().empty());
            EXPECT_TRUE(boss_room::BossRoom::Exists(boss));
            EXPECT_EQ(b[v_x].real(), x) << "the dead boss stays where it died";
            EXPECT_EQ(b[v_y].real(), y);
            room.Run(1);
            EXPECT_FALSE(boss_room::BossRoom::Exists(boss));
            EXPECT_EQ(ring(), all);
            room.Run(5);
            EXPECT_TRUE(ring().empty());
            EXPECT_EQ(boss_room::g_handoffs, withController ? 1 : 0);
        }
}

// Each boss as its stage brings it in, on its screen with o_x standing there: o_boss05 by stage 5's
// door (facing left, 30 + 3 per stage won among 0 to 5), o_boss09 by stage 7's (facing left, its
// own 45), o_boss05a as stage 9's hub makes it behind door 5 (facing left, 45). Each stands on the
// floor, waiting and unhittable, while the bar fills to its health; then it fights, and a killing
// shot tells the controller, which starts the stage's clear (stage 9: the end of the rematch).
TEST(WalkingBosses, TheirControllersBringThemInAndTheirDeathsEndTheFight)
{
    struct Case {
        const char* name;
        int stage;
        int32_t object;
        double x, y;
        double screenX, floor, heroX;
        std::initializer_list<int> won;
        double hp;
        int d;  // the door's state (the entrance, bar, fight and victory wait follow); -1: the hub's rematch
    };
    const Case cases[] = {
        {"o_boss05 in stage 5", 5, 111, 1552, 192, 1280, 192, 1320, {0, 3, 7}, 36, 7},
        {"o_boss09 in stage 7", 7, 102, 2832, 2592, 2560, 2592, 2600, {0, 1, 2, 3, 4, 5}, 45, 14},
        {"o_boss05a behind door 5 of stage 9", 9, 73, 880, 432, 640, 432, 680, {0, 1}, 45, -1},
    };
    constexpr int32_t kX = 97, kBuster = 116, kRematchBar = 5, kRematchFight = 6, kRematchWon = 7;
    stage_room::StageRoom room(0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        global(v_clear) = Value::Array({0, 0, 0, 0, 0, 0, 0, 0, 0});
        ScriptRoom::Builtin("audio_stop_all", {});
        room.Enter(k.stage, 0, k.won);
        const Code c = stage_room::StageRoom::Ctl();
        const double camY = k.floor - 192;
        c[v_min_x] = k.screenX;
        c[v_max_x] = k.screenX;
        c[v_min_y] = camY;
        c[v_max_y] = camY;
        stage_room::StageRoom::SetCam(k.screenX, camY);
        const Code::Target hero = kCode.at(stage_room::StageRoom::Create(k.heroX, k.floor - 1, kX));
        room.Run(1);

        int fight = kRematchFight;
        if (k.d >= 0) {
            c[v_step] = k.d;
            stage_room::StageRoom::Handoff();
            ASSERT_EQ(c[v_step].real(), k.d + 1);
            c[v_alarm][1] = 1;  // the warning's length is the frame's
            room.Run(1);
            fight = k.d + 3;
        } else {
            c[v_boss] = stage_room::StageRoom::Create(k.x, k.y, k.object);
            kCode.at(c[v_boss])[v_image_xscale] = -1;
            kCode.at(c[v_boss])[v_hp] = k.hp;
            stage::StartBar(c, k.hp);
            c[v_step] = kRematchBar;
            c[v_door] = Value::Array({-4, -4, -4, -4, -4, -4});
            c[v_door_index] = 5;
        }
        ASSERT_EQ(c[v_step].real(), fight - 1);
        ASSERT_EQ(GameHarness::Count(k.object), 1);
        const Value boss = c[v_boss].get();
        const Code::Target b = kCode.at(boss);
        EXPECT_EQ(b[v_x].real(), k.x);
        EXPECT_EQ(b[v_ystart].real(), k.y);
        EXPECT_EQ(b[v_image_xscale].real(), -1);
        EXPECT_EQ(b[v_hp].real(), k.hp);
        EXPECT_EQ(c[v_bar_w].real(), k.hp * 3 + 1);

        room.Run(2 * static_cast<int>(k.hp) - 1);
        EXPECT_EQ(c[v_step].real(), fight - 1);
        EXPECT_EQ(c[v_boss_hp].real(), k.hp - 1);
        EXPECT_EQ(boss_room::Anim(b), "wait");
        EXPECT_EQ(b[v_y].real(), k.floor - 1) << "standing on the floor";
        EXPECT_EQ(b[v_miss].real(), 1);
        room.Run(1);
        EXPECT_EQ(c[v_step].real(), fight) << "the bar is full";
        EXPECT_EQ(c[v_boss_hp].real(), k.hp);
        EXPECT_EQ(hero[v_auto].real(), 0);
        EXPECT_EQ(b[v_miss].real(), 0);
        EXPECT_EQ(boss_room::Anim(b), "walk");
        room.Run(5);
        EXPECT_LT(b[v_x].real(), k.x) << "walking left";

        const Value shot = stage_room::StageRoom::Create(b[v_x].real(), b[v_y].real() - 10, kBuster);
        kCode.at(shot)[v_speed] = 0;
        kCode.at(shot)[v_ap] = 99;
        room.Run(1);
        EXPECT_EQ(b[v_hp].real(), 0);
        EXPECT_EQ(boss_room::Anim(b), "die");
        if (k.d >= 0) {
            EXPECT_EQ(c[v_step].real(), k.d + 4) << "the victory wait";
            EXPECT_EQ(c[v_clear].real(), 1);
            EXPECT_EQ(c[v_alarm][1].real(), 180);
        } else {
            EXPECT_EQ(c[v_step].real(), kRematchWon);
            EXPECT_EQ(c[v_alarm][1].real(), 90);
        }
        room.Run(21);
        EXPECT_FALSE(ScriptRoom::Builtin("instance_exists", {boss}).truthy());
    }
}

}  // namespace walking_bosses_test
