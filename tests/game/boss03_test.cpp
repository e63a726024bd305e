// o_boss03: the toss of its wait, the jump choice as one table, the landings with their two
// volleys and the pairs of every fourth, the throw without a player, its drawing with the held
// bomb, and the boss as stage 3 and stage 9's hub bring it in and as their fights end.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game/stages/boss_rows.h"
#include "support/boss_room.h"
#include "support/draw_spy.h"
#include "support/stage_room.h"

namespace boss03_test {

using game::Code;
using game::Value;
using namespace game;
using namespace boss_room;

constexpr int32_t kBoss = 144, kBomb = 148, kBossSprite = 172, kHeldSprite = 69, kHurtSprite = 160;
constexpr double kFloor = 200;

bool Jumping(const std::string& s) { return s == "jump" || s == "jump2" || s == "jump3"; }

// The boss's Draw event, run directly.
void DrawBoss(const Value& boss)
{
    CInstance* inst = reinterpret_cast<CInstance*>(kCode.at(boss).object());
    mvl_Object_o_boss03_Draw_0(inst, inst);
}

// The place of the first recorded draw_sprite_ext of the sprite among the calls (-1: none).
int Order(double sprite)
{
    for (size_t i = 0; i < draw_spy::g_calls.size(); ++i)
        if (draw_spy::g_calls[i].name == "draw_sprite_ext" && draw_spy::g_calls[i].args[0] == sprite) return static_cast<int>(i);
    return -1;
}

// Made, it holds the bomb (frame 1) for 20 steps, then tosses it from 23 px above its origin: up
// at 2 px a step, slowing by 0.1, and back down; when the bomb is back in the hand it holds it in
// "wait2" (frame 1) for good, the bomb not moved on that step. Its values: 4 to the touch, mask
// 171 (6, 21), unhittable.
TEST(Boss03, ItTossesItsBombOnceWhileItWaits)
{
    BossRoom room(0);
    const Value boss = BossRoom::Make(kBoss, 160, kFloor);
    const Code::Target b = kCode.at(boss);
    const double y = b[v_y].real(), rest = y - 23;
    EXPECT_EQ(y, kFloor - 1);
    EXPECT_EQ(b[v_ap].real(), 4);
    EXPECT_EQ(b[v_mask_index].real(), 171);
    EXPECT_EQ(b[v_hw].real(), 6);
    EXPECT_EQ(b[v_hh].real(), 21);
    EXPECT_EQ(b[v_miss].real(), 1);
    EXPECT_TRUE(b[v_visible].get().truthy());
    EXPECT_EQ(b[v_by].real(), rest);
    EXPECT_EQ(Anim(b), "wait");
    room.Run(19);
    EXPECT_EQ(b[v_image_index].real(), 1);
    EXPECT_EQ(b[v_by].real(), rest);
    room.Run(1);
    EXPECT_EQ(b[v_image_index].real(), 0) << "the toss";

    double yd = -2, by = rest, top = rest;
    int steps = 0;
    while (Anim(b) == "wait" && steps < 100) {
        room.Run(1), ++steps;
        yd += 0.1;
        if (Anim(b) == "wait") by += yd;
        ASSERT_NEAR(b[v_by].real(), by, 1e-9) << steps;
        top = std::min(top, by);
    }
    EXPECT_EQ(Anim(b), "wait2");
    EXPECT_NEAR(top, rest - 19, 1e-9) << "up 1.9 + 1.8 + ... + 0.1";
    EXPECT_GE(b[v_by].real() + b[v_yd].real(), rest - 1e-9) << "back at the hand";
    EXPECT_LE(steps, 40);
    EXPECT_EQ(b[v_image_index].real(), 1);
    room.Run(200);
    EXPECT_EQ(Anim(b), "wait2");
    EXPECT_EQ(b[v_image_index].real(), 1);
    EXPECT_EQ(b[v_x].real(), 160);
    EXPECT_EQ(b[v_y].real(), y);
}

// `work` in the middle of the toss makes it hittable and jumps; the bomb stays where the toss left
// it, and the toss does not go on.
TEST(Boss03, WorkDuringTheTossLeavesTheBombWhereItWas)
{
    BossRoom room(100);
    const Value boss = room.Boss(kBoss, 200);
    const Code::Target b = kCode.at(boss);
    room.Run(30);
    ASSERT_EQ(b[v_image_index].real(), 0);
    const double by = b[v_by].real();
    ASSERT_LT(by, b[v_y].real() - 23);
    BossRoom::Work(boss);
    EXPECT_EQ(b[v_miss].real(), 0);
    EXPECT_TRUE(Jumping(Anim(b)));
    room.Run(5);
    EXPECT_EQ(b[v_by].real(), by);
}

// The jump choice, over many seeds per case: each gives a speed, a rise and a state its case
// allows, and together the seeds give all of them. The camera stands at x 100, so the view's sides
// are 100 and 420: within 80 px of a side (not exactly 80) it jumps back toward the middle; with
// the player within 64 px it may hop at 1 px a step (always "jump"); else it jumps a random way.
// A player at exactly its x is on its left. Without a player it jumps straight up.
TEST(Boss03, TheJumpChoice)
{
    using Outcome = std::tuple<double, double, std::string>;
    struct Case {
        const char* name;
        double x, px;  // px 0: no player
        std::set<Outcome> allowed;
    };
    const auto product = [](std::initializer_list<double> xs, std::initializer_list<double> ys, auto state) {
        std::set<Outcome> out;
        for (double xs1 : xs)
            for (double ys1 : ys) out.insert({xs1, ys1, state(xs1)});
        return out;
    };
    const std::initializer_list<double> rises{-4.5, -5.5, -6.5};
    const Case cases[] = {
        {"no player", 250, 0, {{0, -5, "jump"}}},
        {"near the left side, player right", 179, 300, product({2, 3}, rises, [](double) { return "jump2"; })},
        {"near the left side, player left", 179, 150, product({2, 3}, rises, [](double) { return "jump3"; })},
        {"near the right side, player left", 341, 200, product({-2, -3}, rises, [](double) { return "jump2"; })},
        {"near the right side, player right", 341, 400, product({-2, -3}, rises, [](double) { return "jump3"; })},
        {"player near", 250, 300, product({-2.5, -1.5, -1, 1, 1.5, 2.5}, rises, [](double s) {
             return std::abs(s) <= 1 ? "jump" : s > 0 ? "jump2" : "jump3";
         })},
        {"player on its x", 250, 250, product({-2.5, -1.5, -1, 1, 1.5, 2.5}, rises, [](double s) {
             return std::abs(s) <= 1 ? "jump" : s < 0 ? "jump2" : "jump3";
         })},
        {"player far", 250, 400, product({-2.5, -1.5, 1.5, 2.5}, {-5, -6}, [](double s) { return s > 0 ? "jump2" : "jump3"; })},
        {"exactly 80 from the left side", 180, 300, product({-2.5, -1.5, 1.5, 2.5}, {-5, -6}, [](double s) { return s > 0 ? "jump2" : "jump3"; })},
        {"exactly 80 from the right side", 340, 200, product({-2.5, -1.5, 1.5, 2.5}, {-5, -6}, [](double s) { return s < 0 ? "jump2" : "jump3"; })},
    };
    BossRoom room(60, Arena{.camX = 100});
    const Code::Target hero = kCode.at(room.Character());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        global(v_hp)[0] = k.px > 0 ? 30 : 0;
        if (k.px > 0) hero[v_x] = k.px;
        const Value boss = BossRoom::Make(kBoss, k.x, kFloor);
        const Code::Target b = kCode.at(boss);
        std::set<Outcome> seen;
        for (int seed = 1; seed <= 120; ++seed) {
            ScriptRoom::Builtin("random_set_seed", {seed});
            b[v_image_xscale] = 0;
            kCode.invoke(b[v_jump]);
            const Outcome o{b[v_xspd].real(), b[v_yspd].real(), Anim(b)};
            ASSERT_TRUE(k.allowed.count(o)) << std::get<0>(o) << " " << std::get<1>(o) << " " << std::get<2>(o);
            if (k.px > 0) {
                EXPECT_EQ(b[v_image_xscale].real(), k.px > k.x ? 1 : -1) << "facing the player";
            }
            seen.insert(o);
        }
        EXPECT_EQ(seen, k.allowed);
        BossRoom::Remove({boss});
    }
    global(v_hp)[0] = 30;
}

struct Volley {
    int step;
    std::vector<Code::Target> bombs;
};

// Four landings after `work`: each starts "throw" (the landing step is its first), with a volley on
// its 20th step and another on its 60th, 40 apart, and the next jump on its 90th. The first three throw one bomb a volley from
// 17 px above the boss, facing the player, at the player's distance over 42 steps; the fourth
// throws a near (1 to 2 px a step) and a far (3 to 5) bomb a volley, and `ai` is 0 again when the
// next jump starts.
TEST(Boss03, EachLandingThrowsTwoVolleys)
{
    BossRoom room(100, Arena{.left = 0, .right = 320});
    const Value boss = room.Boss(kBoss, 230);
    const Code::Target b = kCode.at(boss);
    const Code::Target hero = kCode.at(room.Character());
    BossRoom::Work(boss);
    NewOnes bombs(kBomb);
    for (int landing = 1; landing <= 4; ++landing) {
        SCOPED_TRACE(landing);
        ASSERT_LT(room.RunUntil(b, "throw"), 200);
        EXPECT_EQ(b[v_ai].real(), landing);
        EXPECT_EQ(b[v_xspd].real(), 0);
        EXPECT_EQ(b[v_y].real(), kFloor - 1);
        bombs.Take();
        std::vector<Volley> volleys;
        int n = 0;
        while (Anim(b) == "throw" && n < 200) {
            room.Run(1), ++n;
            std::vector<Code::Target> fresh = bombs.Take();
            if (fresh.empty()) continue;
            const double dx = hero[v_x].real() > b[v_x].real() ? 1 : -1;
            EXPECT_EQ(b[v_image_xscale].real(), dx);
            for (const Code::Target& m : fresh) {
                EXPECT_EQ(m[v_xstart].real(), b[v_x].real());
                EXPECT_EQ(m[v_ystart].real(), b[v_y].real() - 17);
                EXPECT_EQ(m[v_image_xscale].real(), dx);
            }
            if (landing < 4) {
                ASSERT_EQ(fresh.size(), 1u);
                EXPECT_NEAR(fresh[0][v_xspd].real(), (hero[v_x].real() - b[v_x].real()) / 42, 1e-9);
            } else {
                ASSERT_EQ(fresh.size(), 2u);
                const double nearSpeed = fresh[0][v_xspd].real() * dx, farSpeed = fresh[1][v_xspd].real() * dx;
                EXPECT_TRUE(nearSpeed >= 1 && nearSpeed < 2) << nearSpeed;
                EXPECT_TRUE(farSpeed >= 3 && farSpeed < 5) << farSpeed;
            }
            volleys.push_back({n, fresh});
        }
        ASSERT_EQ(volleys.size(), 2u);
        EXPECT_EQ(volleys[0].step, 19);
        EXPECT_EQ(volleys[1].step, 59);
        EXPECT_EQ(n, 89) << "the next jump";
        EXPECT_TRUE(Jumping(Anim(b)));
        EXPECT_EQ(b[v_ai].real(), landing < 4 ? landing : 0);
        EXPECT_EQ(b[v_step].real(), 2);
    }
}

// A player at exactly its x: it faces left and the bomb goes straight up (speed 0). Without a
// player: straight jumps, nothing thrown, and both passes still run before the next jump.
TEST(Boss03, ThrowsAtAPlayerOnItsXAndNoneWithoutOne)
{
    {
        BossRoom room(160);
        const Value boss = room.Boss(kBoss, 160);
        const Code::Target b = kCode.at(boss);
        b[v_image_xscale] = 1;
        NewOnes bombs(kBomb);
        kCode.invoke(b[v_throw_update], 1);
        const auto fresh = bombs.Take();
        ASSERT_EQ(fresh.size(), 1u);
        EXPECT_EQ(b[v_image_xscale].real(), -1);
        EXPECT_EQ(fresh[0][v_image_xscale].real(), -1);
        EXPECT_EQ(fresh[0][v_xspd].real(), 0);
    }
    BossRoom room(0);
    const Value boss = room.Boss(kBoss, 160);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    EXPECT_EQ(Anim(b), "jump");
    EXPECT_EQ(b[v_xspd].real(), 0);
    EXPECT_EQ(b[v_yspd].real(), -5);
    for (int landing = 1; landing <= 4; ++landing) {
        ASSERT_LT(room.RunUntil(b, "throw"), 200);
        EXPECT_EQ(room.RunUntil(b, "jump"), 89);
        EXPECT_EQ(b[v_step].real(), 2);
        EXPECT_EQ(b[v_x].real(), 160);
    }
    EXPECT_EQ(GameHarness::Count(kBomb), 0);
    EXPECT_EQ(b[v_ai].real(), 0);
}

// The bomb is drawn under the body where each frame holds it, with the boss's facing: in the toss
// at `by`, held 8 px ahead and 17 up, in the wind-up 6 ahead and 17 up, in the jumps 6 ahead and
// 23 up; not in the throw frame, whose body stands 4 px ahead; neither bomb nor body while the
// hurt flash shows.
TEST(Boss03, ItDrawsTheHeldBombWhereEachFrameHoldsIt)
{
    BossRoom room(60);
    const Value boss = room.Boss(kBoss, 200);
    const Code::Target b = kCode.at(boss);
    const double x = 200, y = kFloor - 1, by = 150;
    b[v_by] = by;
    draw_spy::Install();
    struct Case {
        double frame;
        bool held;
        double hx, hy, bodyX;
    };
    const Case cases[] = {
        {0, true, x - 8, by, x},       {1, true, x - 8, y - 17, x}, {2, true, x - 6, y - 17, x},
        {3, false, 0, 0, x - 4},       {4, true, x - 6, y - 23, x}, {5, true, x - 6, y - 23, x},
        {6, true, x - 6, y - 23, x},
    };
    room.Run(1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        draw_spy::g_calls.clear();
        b[v_image_index] = k.frame;
        DrawBoss(boss);
        const auto held = draw_spy::Calls("draw_sprite_ext", kHeldSprite);
        const auto body = draw_spy::Calls("draw_sprite_ext", kBossSprite);
        ASSERT_EQ(held.size(), k.held ? 1u : 0u);
        ASSERT_EQ(body.size(), 1u);
        if (k.held) {
            EXPECT_EQ(held[0], (std::vector<double>{kHeldSprite, 0, k.hx, k.hy, -1, 1, 0, 0xFFFFFF, 1}));
            EXPECT_LT(Order(kHeldSprite), Order(kBossSprite)) << "the bomb first";
        }
        EXPECT_EQ(body[0][1], k.frame);
        EXPECT_EQ(body[0][2], k.bodyX);
        EXPECT_EQ(body[0][3], y);
    }
    // The flash: the hurt sprite alone.
    b[v_image_index] = 1;
    b[v_hurt_time] = Time() + 100;
    while (!kCode.run(mvl_Script_less_time, 4, 2).truthy()) room.Run(1);
    b[v_image_index] = 1;
    draw_spy::g_calls.clear();
    DrawBoss(boss);
    EXPECT_EQ(draw_spy::Calls("draw_sprite_ext", kHurtSprite).size(), 1u);
    EXPECT_TRUE(draw_spy::Calls("draw_sprite_ext", kHeldSprite).empty());
    EXPECT_TRUE(draw_spy::Calls("draw_sprite_ext", kBossSprite).empty());
}

// Killed in the air it switches to "die" at once and hangs there, unseen, until its second ring;
// the placeholder controller hears of it once, in the step of the killing hit.
TEST(Boss03, ADeathInTheAirHoldsItWhereItDied)
{
    BossRoom room(100, Arena{.controller = true});
    const Value boss = room.Boss(kBoss, 200);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    room.Run(8);
    ASSERT_TRUE(Jumping(Anim(b)));
    const double x = b[v_x].real(), y = b[v_y].real();
    ASSERT_LT(y, kFloor - 10);
    BossRoom::ShotAt(x, y - 10, 99);
    room.Run(1);
    EXPECT_EQ(Anim(b), "die");
    EXPECT_EQ(g_handoffs, 1);
    EXPECT_FALSE(b[v_visible].get().truthy());
    const double dx = b[v_x].real(), dy = b[v_y].real();
    room.Run(20);
    EXPECT_EQ(b[v_x].real(), dx);
    EXPECT_EQ(b[v_y].real(), dy);
    room.Run(1);
    EXPECT_FALSE(BossRoom::Exists(boss));
    EXPECT_EQ(g_handoffs, 1);
}

// As stage 3 brings it in (its door, then the boss screen of room 9 at (5696, 912), facing left,
// 30 + 3 per stage won among 0 to 5) and as stage 9's hub makes it behind door 3 (at (880, 432),
// 45): it stands on the floor, tossing, unhittable while the bar fills; then it jumps and fights,
// and a killing shot starts the stage's clear (the end of the rematch).
TEST(Boss03, ItsControllersBringItInAndItsDeathEndsTheFight)
{
    struct Case {
        const char* name;
        int stage;
        double x, y, screenX, heroX;
        std::initializer_list<int> won;
        double hp;
        int d;  // the door's state; -1: the hub's rematch
    };
    const Case cases[] = {
        {"stage 3", 3, 5696, 912, 5440, 5500, {1, 4}, 36, 6},
        {"behind door 3 of stage 9", 9, 880, 432, 640, 680, {0, 1, 2, 3}, 45, -1},
    };
    constexpr int32_t kX = 97, kBuster = 116, kRematchBar = 5, kRematchFight = 6, kRematchWon = 7;
    stage_room::StageRoom room(0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        global(v_clear) = Value::Array({0, 0, 0, 0, 0, 0, 0, 0, 0});
        ScriptRoom::Builtin("audio_stop_all", {});
        room.Enter(k.stage, 0, k.won);
        EXPECT_EQ(GameHarness::CurrentRoom(), stage_room::kFirstStageRoom + k.stage);
        const Code c = stage_room::StageRoom::Ctl();
        const double camY = k.y - 192;
        c[v_min_x] = k.screenX;
        c[v_max_x] = k.screenX;
        c[v_min_y] = camY;
        c[v_max_y] = camY;
        stage_room::StageRoom::SetCam(k.screenX, camY);
        const Code::Target hero = kCode.at(stage_room::StageRoom::Create(k.heroX, k.y - 1, kX));
        room.Run(1);

        int fight = kRematchFight;
        if (k.d >= 0) {
            c[v_step] = k.d;
            stage_room::StageRoom::Handoff();
            ASSERT_EQ(c[v_step].real(), k.d + 1);
            c[v_alarm][1] = 1;
            room.Run(1);
            fight = k.d + 3;
        } else {
            c[v_boss] = stage_room::StageRoom::Create(k.x, k.y, kBoss);
            kCode.at(c[v_boss])[v_image_xscale] = -1;
            kCode.at(c[v_boss])[v_hp] = k.hp;
            stage::StartBar(c, k.hp);
            c[v_step] = kRematchBar;
            c[v_door] = Value::Array({-4, -4, -4, -4, -4, -4});
            c[v_door_index] = 3;
        }
        ASSERT_EQ(c[v_step].real(), fight - 1);
        ASSERT_EQ(GameHarness::Count(kBoss), 1);
        const Value boss = c[v_boss].get();
        const Code::Target b = kCode.at(boss);
        EXPECT_EQ(b[v_x].real(), k.x);
        EXPECT_EQ(b[v_ystart].real(), k.y);
        EXPECT_EQ(b[v_image_xscale].real(), -1);
        EXPECT_EQ(b[v_hp].real(), k.hp);

        room.Run(2 * static_cast<int>(k.hp) - 1);
        EXPECT_EQ(c[v_step].real(), fight - 1);
        EXPECT_EQ(c[v_boss_hp].real(), k.hp - 1);
        EXPECT_EQ(Anim(b), "wait2") << "the toss is over";
        EXPECT_EQ(b[v_y].real(), k.y - 1) << "standing on the floor";
        EXPECT_EQ(b[v_miss].real(), 1);
        room.Run(1);
        EXPECT_EQ(c[v_step].real(), fight) << "the bar is full";
        EXPECT_EQ(c[v_boss_hp].real(), k.hp);
        EXPECT_EQ(hero[v_auto].real(), 0);
        EXPECT_EQ(b[v_miss].real(), 0);
        EXPECT_TRUE(Jumping(Anim(b)));
        for (int n = 0; Anim(b) != "throw" && n < 200; ++n) room.Run(1);
        ASSERT_EQ(Anim(b), "throw");

        const Value shot = stage_room::StageRoom::Create(b[v_x].real(), b[v_y].real() - 10, kBuster);
        kCode.at(shot)[v_speed] = 0;
        kCode.at(shot)[v_ap] = 99;
        room.Run(1);
        EXPECT_EQ(b[v_hp].real(), 0);
        EXPECT_EQ(Anim(b), "die");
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

}  // namespace boss03_test
