// o_boss11, the final machine, and its cannon o_boss12: the parts made and carried, the health of
// the live part, the flights and their turns as one table, the swing of the second part and the
// drawing of the light and the flame; the cannon's facing, shells, hurt window and death that
// hides it and tells the stage on its second ring; and the two-part fight of stage 9.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/boss_room.h"
#include "support/draw_spy.h"
#include "support/stage_room.h"

namespace boss11_test {

using game::Code;
using game::Value;
using namespace game;
using namespace boss_room;

constexpr int32_t kMachine = 176, kCannon = 109, kEye = 25, kShell = 105, kSecondForm = 135;
constexpr int32_t kLight = 222, kFlame = 226, kHurtSprite = 160;
constexpr double kCamX = 960, kCamY = 240, kFloor = 432;

const Text kFlyState{"fly"};
const Text kBackState{"back"};
const Text kFly2State{"fly2"};
const Text kShotState{"shot"};
const Text kNotANumber{"none"};

// Stage 9's last screen: the camera at (960, 240), the floor at 432.
Arena Screen(bool controller = false)
{
    return Arena{.width = 1400, .height = 700, .left = kCamX, .right = kCamX + 320, .floor = kFloor, .camX = kCamX, .camY = kCamY, .controller = controller};
}

double GetHp(const Code::Target& body) { return kCode.invoke(body[v_gethp]).real(); }

// Made at (1232, 360) it stays there, drawn and unhittable, waiting. The cannon is made at (x - 43,
// y + 16), drawn but unhittable; the eye at (x - 32, y - 12), hidden; from the first step the eye
// rides at (x - 40, y - 1). `gethp` is the cannon's health while that is above 0 (or cannot be
// compared), else the eye's. Shots pass the machine; its touch costs 5.
TEST(Boss11, ItCarriesItsPartsAndMeasuresTheLiveOne)
{
    BossRoom room(1000, Screen());
    const Value body = BossRoom::Make(kMachine, 1232, 360);
    const Code::Target b = kCode.at(body);
    EXPECT_EQ(b[v_y].real(), 360);
    EXPECT_EQ(b[v_ap].real(), 5);
    EXPECT_EQ(b[v_miss].real(), 1);
    EXPECT_TRUE(b[v_visible].get().truthy());
    EXPECT_EQ(Anim(b), "wait");
    ASSERT_EQ(GameHarness::Count(kCannon), 1);
    ASSERT_EQ(GameHarness::Count(kEye), 1);
    const Code::Target pao = kCode.at(b[v_pao]), eye = kCode.at(b[v_eye]);
    EXPECT_EQ(pao[v_xstart].real(), 1189);
    EXPECT_EQ(pao[v_ystart].real(), 376);
    EXPECT_EQ(eye[v_xstart].real(), 1200);
    EXPECT_EQ(eye[v_ystart].real(), 348);
    EXPECT_TRUE(pao[v_visible].get().truthy());
    EXPECT_EQ(pao[v_miss].real(), 1);
    EXPECT_FALSE(eye[v_visible].get().truthy());
    room.Run(1);
    EXPECT_EQ(pao[v_x].real(), 1189);
    EXPECT_EQ(pao[v_y].real(), 376);
    EXPECT_EQ(eye[v_x].real(), 1192);
    EXPECT_EQ(eye[v_y].real(), 359);
    room.Run(50);
    EXPECT_EQ(b[v_x].real(), 1232);
    EXPECT_EQ(b[v_y].real(), 360);
    EXPECT_EQ(Anim(pao), "wait");

    EXPECT_EQ(GetHp(b), 50);
    eye[v_hp] = 37;
    pao[v_hp] = 12;
    EXPECT_EQ(GetHp(b), 12);
    pao[v_hp] = 0;
    EXPECT_EQ(GetHp(b), 37);
    pao[v_hp] = kNotANumber;
    EXPECT_EQ(GetHp(b), 37);
    pao[v_hp] = 50;

    const Value shot = BossRoom::ShotAt(1240, 345, 3);
    room.Run(1);
    EXPECT_EQ(b[v_hp].real(), 1);
    EXPECT_EQ(b[v_miss].real(), 1);
    EXPECT_TRUE(BossRoom::Exists(shot));
    BossRoom::Remove({shot});

    const Code::Target hero = kCode.at(room.Character());
    hero[v_x] = 1245;
    hero[v_y] = 360;
    hero[v_miss] = 0;
    const double health = global(v_hp)[0].real();
    room.Run(1);
    EXPECT_EQ(global(v_hp)[0].real(), health - 5);
}

// `work` flies the machine left at 0.8 px a step and starts the cannon (hittable, "shot"). One step
// of each flight from a place and speed: "fly" turns on reaching or passing 128 px right of the
// view's left edge going left, or where it was made going right, and only then; "fly2" turns at
// 64 px; "back" goes home at 2 px a step and stops on it.
TEST(Boss11, ItsFlightsTurnAtTheirBounds)
{
    BossRoom room(1000, Screen());
    const Value body = BossRoom::Make(kMachine, 1232, 360);
    const Code::Target b = kCode.at(body);
    const Code::Target pao = kCode.at(b[v_pao]);
    room.Run(1);
    BossRoom::Work(body);
    EXPECT_EQ(Anim(b), "fly");
    EXPECT_EQ(pao[v_miss].real(), 0);
    EXPECT_EQ(Anim(pao), "shot");
    room.Run(1);
    EXPECT_NEAR(b[v_x].real(), 1231.2, 1e-3);
    EXPECT_EQ(b[v_xspd].real(), -0.8);
    EXPECT_NEAR(pao[v_x].real(), 1231.2 - 43, 1e-3);

    struct Case {
        const Text* state;
        double x, xspd, endX, endXspd;
    };
    const Case cases[] = {
        {&kFlyState, 1088.8, -0.8, 1088, 0.8},     {&kFlyState, 1088.5, -0.8, 1087.7, 0.8},
        {&kFlyState, 1089.6, -0.8, 1088.8, -0.8},  {&kFlyState, 1088, 0.8, 1088.8, 0.8},
        {&kFlyState, 1231.2, 0.8, 1232, -0.8},     {&kFlyState, 1231.5, 0.8, 1232.3, -0.8},
        {&kFlyState, 1232.8, -0.8, 1232, -0.8},    {&kFly2State, 1088, -0.8, 1087.2, -0.8},
        {&kFly2State, 1024.8, -0.8, 1024, 0.8},    {&kFly2State, 1231.2, 0.8, 1232, -0.8},
        {&kBackState, 1231, 0, 1232, 0},           {&kBackState, 1200, 0, 1202, 0},
        {&kBackState, 1232, 0, 1232, 0},           {&kBackState, 1240, 0, 1240, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.state->text()) + " " + std::to_string(k.x) + " " + std::to_string(k.xspd));
        Self(body).run(mvl_Script_anim_switch, *k.state);
        b[v_swing_time] = 0;
        b[v_x] = k.x;
        b[v_xspd] = k.xspd;
        room.Run(1);
        EXPECT_NEAR(b[v_x].real(), k.endX, 1e-3);  // positions are kept in single precision
        EXPECT_NEAR(b[v_xspd].real(), k.endXspd, 1e-9);
    }
}

// `work2` starts the eye (shown, hittable, shooting) and the second flight: y is where the machine
// was made on the first step, 16 px lower when `swing_time` is 45 (a sine of two degrees a step),
// and the eye rides along. The light switches height every 4 steps of the clock; the flame shows in
// the second frame, its frame changing every 10 steps in "fly2", frame 0 in "back", none in "fly".
TEST(Boss11, TheSecondFlightSwingsAndTheFlameBurns)
{
    BossRoom room(1000, Screen());
    const Value body = BossRoom::Make(kMachine, 1232, 360);
    const Code::Target b = kCode.at(body);
    const Code::Target eye = kCode.at(b[v_eye]);
    room.Run(1);
    draw_spy::Install();
    BossRoom::Work(body);
    for (int n = 0; n < 8; ++n) {
        draw_spy::g_calls.clear();
        room.Run(1);
        EXPECT_EQ(draw_spy::Calls("draw_sprite", kLight).size(), 1u);
        EXPECT_TRUE(draw_spy::Calls("draw_sprite", kFlame).empty());
    }
    Self(body).run(mvl_Script_anim_switch, kBackState);
    draw_spy::g_calls.clear();
    room.Run(1);
    const auto backFlame = draw_spy::Calls("draw_sprite", kFlame);
    ASSERT_EQ(backFlame.size(), 1u);
    EXPECT_EQ(backFlame[0][1], 0);

    kCode.invoke(b[v_work2]);
    EXPECT_EQ(Anim(b), "fly2");
    EXPECT_TRUE(eye[v_visible].get().truthy());
    EXPECT_EQ(eye[v_miss].real(), 0);
    EXPECT_EQ(Anim(eye), "shot");
    std::vector<double> flameFrames;
    for (int n = 0; n < 60; ++n) {
        draw_spy::g_calls.clear();
        room.Run(1);
        const double y = b[v_y].real(), x = b[v_x].real();
        ASSERT_NEAR(y, 360 + 16 * std::sin(2 * n * M_PI / 180), 1e-3) << n;
        if (n == 0) {
            EXPECT_EQ(y, 360);
        }
        if (n == 45) {
            EXPECT_EQ(y, 376);
        }
        EXPECT_EQ(eye[v_x].real(), x - 40);
        EXPECT_EQ(eye[v_y].real(), y - 1);
        const auto light = draw_spy::Calls("draw_sprite", kLight);
        ASSERT_EQ(light.size(), 1u);
        const bool high = std::fmod(Time(), 8) < 4;
        EXPECT_EQ(light[0], (std::vector<double>{kLight, 0, x + 41, high ? y - 8 : y + 7}));
        const auto flame = draw_spy::Calls("draw_sprite", kFlame);
        ASSERT_EQ(flame.size(), 1u);
        EXPECT_EQ(flame[0][2], x - 6);
        EXPECT_EQ(flame[0][3], y);
        flameFrames.push_back(flame[0][1]);
    }
    EXPECT_EQ(b[v_swing_time].real(), 60);
    for (size_t n = 0; n < flameFrames.size(); ++n) EXPECT_EQ(flameFrames[n], (n + 1) / 10 % 2) << n;
}

// The cannon faces the player while it has health (a player on its x is on its left). Started, it
// fires a shell every 30 steps from 6 px ahead and 7 up, across at the distance from the shell to
// the player over 42 steps and up at 5; none while there is no living player, the rhythm going on.
TEST(Boss12, ItFacesThePlayerAndFiresAShellEvery30Steps)
{
    struct Case {
        double px, side;
    };
    for (const Case& k : {Case{290, 1}, Case{100, -1}, Case{200, -1}, Case{206, 1}}) {
        SCOPED_TRACE(k.px);
        BossRoom room(k.px);
        const Value cannon = BossRoom::Make(kCannon, 200, 150);
        const Code::Target p = kCode.at(cannon);
        EXPECT_EQ(p[v_hp].real(), 50);
        EXPECT_EQ(p[v_ap].real(), 5);
        room.Run(1);
        EXPECT_EQ(p[v_image_xscale].real(), k.side);
        p[v_miss] = 0;
        Self(cannon).run(mvl_Script_anim_switch, kShotState);
        NewOnes shells(kShell);
        std::vector<int> steps;
        for (int n = 1; n <= 150; ++n) {
            global(v_hp)[0] = n > 60 && n <= 90 ? 0 : 30;
            room.Run(1);
            for (const Code::Target& s : shells.Take()) {
                steps.push_back(n);
                const double sx = 200 + 6 * k.side;
                EXPECT_EQ(s[v_xstart].real(), sx);
                EXPECT_EQ(s[v_ystart].real(), p[v_y].real() - 7);
                EXPECT_NEAR(s[v_xspd].real(), k.side * std::abs(sx - k.px) / 42, 1e-9);
                EXPECT_EQ(s[v_yspd].real(), -5);
            }
        }
        EXPECT_EQ(steps, (std::vector<int>{30, 60, 120, 150}));
    }
}

// A hit flashes it (the hurt sprite 12 px below its origin on 2 steps of every 4) and ignores
// hits until 25 steps of the clock later; a hit of exactly its health kills it.
TEST(Boss12, AHitShieldsItFor25Steps)
{
    BossRoom room(60);
    const Value cannon = BossRoom::Make(kCannon, 200, 150);
    const Code::Target p = kCode.at(cannon);
    p[v_miss] = 0;
    room.Run(1);
    draw_spy::Install();
    const double y = p[v_y].real();
    BossRoom::ShotAt(200, y - 10, 2);
    room.Run(1);
    const double t = Time();
    EXPECT_EQ(p[v_hp].real(), 48);
    EXPECT_EQ(p[v_hurt_time].real(), t + 25);
    EXPECT_EQ(p[v_miss_time].real(), t + 25);
    int flashes = 0;
    while (Time() < t + 24) {
        const Value ignored = BossRoom::ShotAt(200, y - 10, 2);
        draw_spy::g_calls.clear();
        room.Run(1);
        EXPECT_FALSE(BossRoom::Exists(ignored)) << "a single-hit shot is used up";
        const auto flash = draw_spy::Calls("draw_sprite_ext", kHurtSprite);
        const bool on = std::fmod(Time(), 4) < 2;
        ASSERT_EQ(flash.size(), on ? 1u : 0u);
        EXPECT_EQ(draw_spy::Calls("draw_self").size(), on ? 0u : 1u);
        if (on) {
            EXPECT_EQ(flash[0][3], y + 12);
            ++flashes;
        }
    }
    EXPECT_EQ(p[v_hp].real(), 48);
    EXPECT_EQ(flashes, 12);
    BossRoom::ShotAt(200, y - 10, 48);
    room.Run(1);
    EXPECT_EQ(Time(), t + 25);
    EXPECT_EQ(p[v_hp].real(), 0);
    EXPECT_EQ(Anim(p), "die");
}

// Destroyed on the machine, the cannon hides at once (unhittable, health 0) and no longer turns;
// a ring of eight explosions leaves 16 px above it on the next step and another 20 steps later,
// when it goes to "hide" and tells the stage controller, once. It stays until the machine goes,
// whose going takes both parts.
TEST(Boss12, ItsDeathHidesItAndTellsTheStageOnTheSecondRing)
{
    BossRoom room(1000, Screen(true));
    const Value body = BossRoom::Make(kMachine, 1232, 360);
    const Code::Target b = kCode.at(body);
    const Value cannon = b[v_pao].get();
    const Code::Target p = kCode.at(cannon);
    room.Run(1);
    BossRoom::Work(body);
    room.Run(3);
    BossRoom::ShotAt(p[v_x].real(), p[v_y].real() - 10, 99);
    room.Run(1);
    EXPECT_EQ(Anim(p), "die");
    EXPECT_EQ(p[v_hp].real(), 0);
    EXPECT_EQ(p[v_miss].real(), 1);
    EXPECT_FALSE(p[v_visible].get().truthy());
    EXPECT_EQ(g_handoffs, 0);
    NewOnes sparks(kSpark);
    std::vector<int> rings;
    for (int n = 1; n <= 60; ++n) {
        room.Run(1);
        const auto ring = sparks.Take();
        if (ring.empty()) continue;
        rings.push_back(n);
        ASSERT_EQ(ring.size(), 8u);
        for (size_t i = 0; i < ring.size(); ++i) {
            EXPECT_NEAR(ring[i][v_xstart].real(), p[v_x].real(), 0.8 + 1e-3) << "where the machine holds it";
            EXPECT_EQ(ring[i][v_ystart].real(), p[v_y].real() - 16);
            EXPECT_EQ(ring[i][v_direction].real(), 45.0 * i);
        }
        EXPECT_EQ(g_handoffs, n == 1 ? 0 : 1);
        if (n == 21) {
            EXPECT_EQ(Anim(p), "hide");
        }
    }
    EXPECT_EQ(rings, (std::vector<int>{1, 21}));
    EXPECT_EQ(g_handoffs, 1);
    EXPECT_EQ(GetHp(b), 50) << "the eye's";
    const double facing = p[v_image_xscale].real();
    kCode.at(room.Character())[v_x] = facing > 0 ? 1000 : 1270;
    room.Run(2);
    EXPECT_EQ(p[v_image_xscale].real(), facing);
    EXPECT_TRUE(BossRoom::Exists(cannon));
    const Value eye = b[v_eye].get();
    BossRoom::Remove({body});
    EXPECT_FALSE(BossRoom::Exists(cannon));
    EXPECT_FALSE(BossRoom::Exists(eye));
}

// Stage 9's final fight, driven by scripted hits: the machine comes in at (1232, 360) and the bar
// fills to the cannon's 50; `work` starts the first part. The cannon's death (on its second ring)
// holds the player, unhittable, sends the machine home and fills the bar again to the eye's 50;
// `work2` starts the second part. The eye's death wins the stage and brings in the second form 4 px
// left of the machine; its second ring removes the eye, and the machine takes the cannon with it.
TEST(Boss11, TheTwoPartFightOfStage9)
{
    constexpr int32_t kX = 97, kBuster = 116;
    stage_room::StageRoom room(9);
    const Code c = stage_room::StageRoom::Ctl();
    stage_room::StageRoom::HoldCam(kCamX, kCamY);
    const Code::Target hero = kCode.at(stage_room::StageRoom::Create(1000, kFloor - 1, kX));
    hero[v_miss_time] = 1e9;  // the shells and shots never end the case
    room.Run(1);
    c[v_step] = 10;
    c[v_alarm][1] = 1;
    room.Run(1);
    ASSERT_EQ(c[v_step].real(), 11);
    ASSERT_EQ(GameHarness::Count(kMachine), 1);
    const Value body = c[v_boss].get();
    const Code::Target b = kCode.at(body);
    EXPECT_EQ(b[v_x].real(), 1232);
    EXPECT_EQ(b[v_y].real(), 360);
    EXPECT_EQ(c[v_bar_w].real(), 151);
    const Code::Target pao = kCode.at(b[v_pao]), eye = kCode.at(b[v_eye]);
    room.Run(99);
    EXPECT_EQ(c[v_boss_hp].real(), 49);
    EXPECT_EQ(Anim(b), "wait");
    room.Run(1);
    EXPECT_EQ(c[v_step].real(), 12);
    EXPECT_EQ(c[v_boss_hp].real(), 50);
    EXPECT_EQ(Anim(b), "fly");
    EXPECT_EQ(Anim(pao), "shot");
    room.Run(40);
    EXPECT_LT(b[v_x].real(), 1232);

    const auto hit = [&](const Code::Target& part) {
        const Value s = stage_room::StageRoom::Create(part[v_x].real(), part[v_y].real() - 10, kBuster);
        kCode.at(s)[v_speed] = 0;
        kCode.at(s)[v_ap] = 99;
        room.Run(1);
    };
    hit(pao);
    EXPECT_EQ(Anim(pao), "die");
    EXPECT_EQ(c[v_step].real(), 12);
    room.Run(20);
    EXPECT_EQ(c[v_step].real(), 12);
    room.Run(1);
    EXPECT_EQ(c[v_step].real(), 13) << "told on the second ring";
    EXPECT_EQ(hero[v_miss].real(), 1);
    EXPECT_EQ(Anim(b), "back");
    EXPECT_EQ(c[v_boss_hp].real(), 0);
    EXPECT_EQ(c[v_bar_w].real(), 151);
    room.Run(99);
    EXPECT_EQ(c[v_boss_hp].real(), 49);
    EXPECT_EQ(b[v_x].real(), 1232) << "home";
    EXPECT_EQ(Anim(b), "back");
    room.Run(1);
    EXPECT_EQ(c[v_step].real(), 14);
    EXPECT_EQ(c[v_boss_hp].real(), 50);
    EXPECT_EQ(Anim(b), "fly2");
    EXPECT_EQ(hero[v_miss].real(), 0);
    EXPECT_TRUE(eye[v_visible].get().truthy());
    EXPECT_EQ(Anim(eye), "shot");
    room.Run(30);

    hit(eye);
    EXPECT_EQ(c[v_step].real(), 15) << "the victory wait";
    EXPECT_EQ(c[v_clear].real(), 1);
    EXPECT_FALSE(b[v_visible].get().truthy());
    ASSERT_EQ(GameHarness::Count(kSecondForm), 1);
    const Code::Target form = kCode.at(First(kSecondForm));
    EXPECT_EQ(form[v_xstart].real(), b[v_x].real() - 4);
    EXPECT_EQ(form[v_ystart].real(), b[v_y].real());
    room.Run(21);
    EXPECT_EQ(GameHarness::Count(kEye), 0);
    EXPECT_EQ(GameHarness::Count(kMachine), 0);
    EXPECT_EQ(GameHarness::Count(kCannon), 0);
    EXPECT_EQ(GameHarness::Count(kSecondForm), 1);
}

}  // namespace boss11_test
