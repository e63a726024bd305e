// o_boss01 and its rocks: the rocks' flight and shattering, the boss's stand and cycle of attacks,
// its hops, lob and high jump with the aimed throw, the landing's quake and dropped rock, its
// drawing, and the boss without a player.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/boss_room.h"
#include "support/draw_spy.h"
#include "support/sound_priority.h"

namespace boss01_test {

using game::Code;
using game::Value;
using namespace game;
using namespace boss_room;

constexpr int32_t kBoss = 11, kRock = 58, kAimedRock = 119, kFragment = 160;
constexpr int32_t kBossSprite = 16, kHeldRock = 93;
constexpr int32_t kLandSound = 19;

const Text kStand{"stand"};
const Text kJump{"jump"};
const Text kToss{"toss"};

double Deg(double d) { return d * M_PI / 180; }
// The fragments of one rock, in the order they were made, each as the (speed, direction) it was
// launched with: their horizontal speed is untouched by gravity, and their vertical speed has gained
// 0.3 for each step they moved.
std::vector<std::pair<double, double>> Fragments(double* ox, double* oy)
{
    std::vector<std::pair<double, double>> out;
    for (const Code::Target& f : NewOnes(kFragment).Take()) {
        const double hs = f[v_speed].real() * std::cos(Deg(f[v_direction].real()));
        const double moved = f[v_y].real() != f[v_ystart].real() ? 1 : 0;
        const double vs = -f[v_speed].real() * std::sin(Deg(f[v_direction].real())) - 0.3 * moved;
        out.push_back({std::hypot(hs, vs), Direction(0, 0, hs, vs)});
        *ox = f[v_xstart].real();
        *oy = f[v_ystart].real();
    }
    return out;
}

// Each rock shatters on a ground top into five fragments 14 px above where it broke, in the fan
// (3.2, 110), (3.2, 70), (2.8, 130), (2.8, 50), (3.6, 90). The arcing rock passes a ground top
// while rising and breaks on one on its way down; dropped, it falls 0.3, 0.6, 0.9 px...; the aimed
// rock breaks on a ground top it climbs through.
TEST(Rocks, TheyShatterOnGroundTopsIntoAFanOfFive)
{
    struct Case {
        const char* name;
        int32_t object;
        double x, y, a0, a1, a2;
        double breakY;  // the top of the ground top it breaks on
    };
    const Case cases[] = {
        {"tossed up through a ledge", kRock, 100, 150, 1, 0, -6, 120},
        {"dropped", kRock, 200, 16, -1, 0, 0, 200},
        {"aimed up through a ledge", kAimedRock, 300, 190, 1, 80, 0, 150},
    };
    const std::vector<std::pair<double, double>> fan = {{3.2, 110}, {3.2, 70}, {2.8, 130}, {2.8, 50}, {3.6, 90}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BossRoom room(0);
        // A ledge: ground tops 48 px wide at 120 (over the tossed rock) and at 150 (over the aimed one).
        for (double x = 80; x < 128; x += 16) BossRoom::Create(x, 120, kGround);
        for (double x = 288; x < 336; x += 16) BossRoom::Create(x, 150, kGround);
        const Value rock = BossRoom::Create(k.x, k.y, k.object);
        if (k.object == kRock) kCode.invoke(kCode.at(rock)[v_init], k.a0, k.a1, k.a2);
        else kCode.invoke(kCode.at(rock)[v_init], k.a0, k.a1);
        EXPECT_EQ(kCode.at(rock)[v_ap].real(), 4);
        EXPECT_EQ(kCode.at(rock)[v_once].real(), 0);
        EXPECT_EQ(kCode.at(rock)[v_image_xscale].real(), k.a0);
        std::vector<double> ys;
        for (int i = 0; i < 3; ++i) {
            room.Run(1);
            ys.push_back(kCode.at(rock)[v_y].real());
        }
        if (std::string(k.name) == "dropped") {
            EXPECT_NEAR(ys[1] - ys[0], 0.6, 1e-5) << "positions are single precision";
            EXPECT_NEAR(ys[2] - ys[1], 0.9, 1e-5);
        }
        double minY = ys.back();
        for (int n = 0; BossRoom::Exists(rock); ++n) {
            ASSERT_LT(n, 200);
            minY = std::min(minY, kCode.at(rock)[v_y].real());
            room.Run(1);
        }
        if (k.object == kRock && k.a2 < 0) {
            EXPECT_NEAR(minY, k.y - 57, 0.5) << "it rose through the ledge";
        }
        double ox = 0, oy = 0;
        const auto frags = Fragments(&ox, &oy);
        ASSERT_EQ(frags.size(), fan.size());
        for (size_t i = 0; i < fan.size(); ++i) {
            EXPECT_NEAR(frags[i].first, fan[i].first, 1e-4) << i;
            EXPECT_NEAR(frags[i].second, fan[i].second, 1e-3) << i;
        }
        EXPECT_GE(oy + 14 + 1, k.breakY);
        EXPECT_LE(oy + 14, k.breakY + 15);
    }
}

// Working, it stands 55 steps turning to the player, then attacks in the order hop, hop, lob,
// hop, hop, high jump (`ai` 0 to 5), and again from the first.
TEST(Boss01, ItStands55StepsThenRunsItsCycleOfSixAttacks)
{
    BossRoom room(60);
    const Value boss = room.Boss(kBoss, 250);
    const Code::Target b = kCode.at(boss);
    EXPECT_EQ(Anim(b), "wait");
    EXPECT_EQ(b[v_mask_index].real(), 116);
    EXPECT_EQ(b[v_ai].real(), -1);
    b[v_image_xscale] = 1;
    BossRoom::Work(boss);
    EXPECT_EQ(b[v_miss].real(), 0);
    room.Run(54);
    EXPECT_EQ(Anim(b), "stand");
    EXPECT_EQ(b[v_image_xscale].real(), -1) << "it faces the player";
    room.Run(1);
    EXPECT_EQ(Anim(b), "squat");
    EXPECT_EQ(b[v_ai].real(), 0);

    b[v_stand_tm] = 1;
    std::string states = "squat";
    std::vector<double> ais;
    std::string last = "squat";
    for (int n = 0; n < 900 && ais.size() < 6; ++n) {
        room.Run(1);
        const std::string now = Anim(b);
        if (now == last) continue;
        if (last == "stand") ais.push_back(b[v_ai].real());
        states += " " + now;
        last = now;
    }
    EXPECT_EQ(ais, (std::vector<double>{1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(states.substr(0, states.find(" squat", states.find("atoss"))),
              "squat jump stand squat jump stand toss stand squat jump stand squat jump stand squat jump atoss jump stand");
}

// A hop: a 16-step squat (the step that enters it counts), then 1 px per step toward the player
// rising at 4 and landing 40 steps later on its floor; a hop into a wall stops flush against it and
// lands all the same.
TEST(Boss01, AHopGoesTowardThePlayerAndStopsAtAWall)
{
    struct Case {
        double bx, px, landX;
    };
    for (const Case& k : {Case{250, 60, 210}, Case{40, 8, 6}}) {
        SCOPED_TRACE(k.bx);
        BossRoom room(k.px);
        const Value boss = room.Boss(kBoss, k.bx);
        const Code::Target b = kCode.at(boss);
        BossRoom::Work(boss);
        b[v_act_time] = 1;
        EXPECT_EQ(room.RunUntil(b, "squat"), 1);
        EXPECT_EQ(room.RunUntil(b, "jump"), 15);
        EXPECT_EQ(b[v_xspd].real(), -1);
        EXPECT_EQ(b[v_yspd].real(), -4);
        EXPECT_EQ(room.RunUntil(b, "stand"), 40);
        EXPECT_EQ(b[v_y].real(), 199) << "landed on its floor";
        EXPECT_EQ(b[v_x].real(), k.landX);
    }
}

// Every landing plays its sound, shakes the camera 30 steps and drops a rock straight down from 16
// px below the view's top onto the player's column, kept 32 px inside the view's sides.
TEST(Boss01, ALandingShakesTheCameraAndDropsARockOverThePlayer)
{
    struct Case {
        double px, rockX;
    };
    for (const Case& k : {Case{100, 100}, Case{10, 32}, Case{300, 288}}) {
        SCOPED_TRACE(k.px);
        BossRoom room(k.px, Arena{.camX = 0, .camY = 40});
        const Value boss = BossRoom::Make(kBoss, 160, 150);
        const Code::Target b = kCode.at(boss);
        BossRoom::Work(boss);
        Self(boss).run(mvl_Script_anim_switch, kJump);
        ScriptRoom::Builtin("audio_stop_all", {});
        room.RunUntil(b, "stand", 60);
        EXPECT_EQ(b[v_y].real(), 199);
        EXPECT_TRUE(Playing(kLandSound));
        EXPECT_EQ(SoundPriority(kLandSound), 1);
        const Code::Target stage = kCode.at(player_room::kStage);
        EXPECT_EQ(stage[v_quake].real(), 1);
        EXPECT_EQ(stage[v_alarm][11].real(), 30);
        ASSERT_EQ(GameHarness::Count(kRock), 1);
        const Code::Target rock = kCode.at(First(kRock));
        EXPECT_EQ(rock[v_xstart].real(), k.rockX);
        EXPECT_EQ(rock[v_ystart].real(), 40 + 16);
        EXPECT_EQ(rock[v_xspd].real(), 0);
        EXPECT_EQ(rock[v_xd].real(), b[v_image_xscale].real());
    }
}

// The lob: frame 4 shows 30 steps (the step that enters it counts), then a rock leaves 27 px above the boss at -6 with the distance
// to the player over 43 steps as its speed; 20 steps later the boss stands again.
TEST(Boss01, TheLobThrowsARockThatCoversTheDistanceIn43Steps)
{
    BossRoom room(60);
    const Value boss = room.Boss(kBoss, 232);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    b[v_ai] = 1;
    b[v_act_time] = 1;
    EXPECT_EQ(room.RunUntil(b, "toss"), 1);
    EXPECT_EQ(b[v_image_index].real(), 4);
    room.Run(28);
    EXPECT_EQ(GameHarness::Count(kRock), 0);
    room.Run(1);
    ASSERT_EQ(GameHarness::Count(kRock), 1);
    const Code::Target rock = kCode.at(First(kRock));
    EXPECT_EQ(rock[v_xstart].real(), 232);
    EXPECT_EQ(rock[v_ystart].real(), 199 - 27);
    EXPECT_NEAR(rock[v_xspd].real(), -172.0 / 43, 1e-9);
    EXPECT_EQ(rock[v_xd].real(), -1);
    EXPECT_EQ(room.RunUntil(b, "stand"), 20);
}

// The high jump: straight up at 7, 119 px in 34 steps; on its 35th step it turns to the throw, whose
// aimed rock leaves on the throw's 10th step from 27 px above the boss toward 2 px above the player
// at 8 px per step; it falls on in "jump" and lands standing.
TEST(Boss01, TheHighJumpThrowsAnAimedRockFromItsTop)
{
    BossRoom room(60);
    const Value boss = room.Boss(kBoss, 200);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    b[v_ai] = 4;
    b[v_act_time] = 1;
    room.RunUntil(b, "jump");
    EXPECT_EQ(b[v_xspd].real(), 0);
    EXPECT_EQ(b[v_yspd].real(), -7);
    double top = 199;
    int n = 0;
    while (Anim(b) == "jump" && n < 60) {
        room.Run(1);
        ++n;
        top = std::min(top, b[v_y].real());
    }
    EXPECT_EQ(n, 35);
    EXPECT_EQ(Anim(b), "atoss");
    EXPECT_NEAR(top, 199 - 119, 1e-4);
    room.Run(8);
    EXPECT_EQ(GameHarness::Count(kAimedRock), 0);
    room.Run(1);
    ASSERT_EQ(GameHarness::Count(kAimedRock), 1);
    const Code::Target rock = kCode.at(First(kAimedRock));
    const double rx = rock[v_xstart].real(), ry = rock[v_ystart].real();
    EXPECT_EQ(rx, 200);
    EXPECT_EQ(ry, b[v_y].real() - 27) << "27 px above the falling boss";
    EXPECT_EQ(rock[v_speed].real(), 8);
    EXPECT_EQ(rock[v_xd].real(), -1);
    const double yAtThrow = ry;
    EXPECT_NEAR(rock[v_direction].real(), Direction(rx, yAtThrow, 60, 199 - 2), 1e-3);
    EXPECT_EQ(room.RunUntil(b, "jump"), 10);
    room.RunUntil(b, "stand");
    EXPECT_EQ(b[v_y].real(), 199);
}

// Without a living player it stands still in "stand" without counting down; a lob under way ends
// without a rock; a landing still sounds and shakes but drops nothing.
TEST(Boss01, WithoutAPlayerItStandsAndThrowsNothing)
{
    BossRoom room(0);
    const Value boss = room.Boss(kBoss, 200);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    room.Run(200);
    EXPECT_EQ(Anim(b), "stand");
    EXPECT_EQ(b[v_act_time].real(), 55);
    Self(boss).run(mvl_Script_anim_switch, kToss);
    EXPECT_EQ(room.RunUntil(b, "stand"), 50);
    b[v_y] = 150;
    Self(boss).run(mvl_Script_anim_switch, kJump);
    ScriptRoom::Builtin("audio_stop_all", {});
    room.RunUntil(b, "stand", 60);
    EXPECT_TRUE(Playing(kLandSound));
    EXPECT_EQ(kCode.at(player_room::kStage)[v_quake].real(), 1);
    EXPECT_EQ(GameHarness::Count(kRock) + GameHarness::Count(kAimedRock), 0);
}

// The rock in hand under the body while frame 4 shows, in flash steps too; frame 5 drawn 6 px
// forward; the hurt sprite in place of the body on flash steps.
TEST(Boss01, ItDrawsTheHeldRockAndLeansIntoTheThrow)
{
    BossRoom room(60);
    const Value boss = room.Boss(kBoss, 200);
    const Code::Target b = kCode.at(boss);
    b[v_image_xscale] = 1;
    draw_spy::Install();
    struct Case {
        double frame;
        bool flash;
        double rockX;  // 0: no rock
        double bodyX;  // 0: the hurt sprite instead
    };
    const Case cases[] = {{4, false, 190, 200}, {5, false, 0, 206}, {0, false, 0, 200}, {4, true, 190, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.frame << (k.flash ? " flash" : ""));
        b[v_image_index] = k.frame;
        b[v_hurt_time] = k.flash ? Time() + 100 : 0;
        b[v_anim_time] = 0;  // no frame change of "wait" meanwhile
        for (int i = 0; i < 4; ++i) {
            draw_spy::g_calls.clear();
            room.Run(1);
            const bool flashStep = k.flash && std::fmod(Time(), 4) < 2;
            if (k.flash && !flashStep) continue;
            const auto rocks = draw_spy::Calls("draw_sprite_ext", kHeldRock);
            ASSERT_EQ(rocks.size(), k.rockX ? 1u : 0u);
            if (k.rockX) {
                EXPECT_EQ(rocks[0][2], k.rockX);
                EXPECT_EQ(rocks[0][3], 199 - 27);
            }
            const auto body = draw_spy::Calls("draw_sprite_ext", kBossSprite);
            EXPECT_EQ(body.size(), k.bodyX ? 1u : 0u);
            if (k.bodyX && !body.empty()) {
                EXPECT_EQ(body[0][2], k.bodyX);
            }
            EXPECT_EQ(draw_spy::Calls("draw_sprite_ext", 160).size(), k.bodyX ? 0u : 1u);
        }
    }
}

// Its rematch variant (object 72) takes its whole frame: the states and methods its own air logic
// relies on are there, and `work` starts the stand.
TEST(Boss01, TheRematchVariantFindsWhatItReliesOn)
{
    BossRoom room(60);
    const Value boss = room.Boss(72, 200);
    const Code::Target b = kCode.at(boss);
    EXPECT_EQ(Anim(b), "wait");
    for (const char* state : {"stand", "jump", "atoss", "die"}) {
        EXPECT_TRUE(ScriptRoom::Builtin("ds_map_exists", {b[v_anim_map].get(), Value(Text{state})}).truthy()) << state;
    }
    for (const CodeLinkVariable* method : {&v_stand_start, &v_squat_update, &v_toss_update, &v_atoss_update, &v_die_start, &v_die_update}) {
        EXPECT_TRUE(b[*method].exists());
    }
    BossRoom::Work(boss);
    EXPECT_EQ(Anim(b), "stand");
    EXPECT_EQ(b[v_mask_index].real(), 116);
}

}  // namespace boss01_test
