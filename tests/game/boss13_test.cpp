// o_boss13, the final machine's eye, and its orbiting shot o_blt_e28: the hidden wait, the shot
// every 120 steps at a living player, the shot's curling path, the 25-step hurt window with its
// low flash, and the death that hides the machine, brings in the second form and wins the stage.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/boss_room.h"
#include "support/draw_spy.h"
#include "support/stage_room.h"

namespace boss13_test {

using game::Code;
using game::Value;
using namespace game;
using namespace boss_room;

constexpr int32_t kEye = 25, kOrbiter = 112, kMachine = 176, kSecondForm = 135;
constexpr double kDeg = M_PI / 180;

// The machine's gethp, which the stage's bar reads during the fight: its health as the bar shows it.
RValue& MachineHealth(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    game::Script c(self, other, result, argc, args, "MachineHealth");
    return c.ret(50);
}

// Before `work` it is neither drawn nor hittable (a shot passes unspent); after it, it shows and
// fires every 120 steps one orbiting shot (`ap` 6, no side) from its place toward 12 px above a
// living player, turning on the player's side; a due shot without one is skipped.
TEST(Boss13, ItWaitsHiddenThenShootsEvery120Steps)
{
    for (const double px : {280.0, 40.0}) {
        SCOPED_TRACE(px);
        BossRoom room(px);
        BossRoom::Make(kMachine, 192, 150);
        const Value eye = BossRoom::Make(kEye, 160, 138);
        const Code::Target e = kCode.at(eye);
        EXPECT_EQ(e[v_hp].real(), 50);
        EXPECT_EQ(e[v_miss].real(), 1);
        EXPECT_FALSE(e[v_visible].get().truthy());
        EXPECT_EQ(Anim(e), "wait");
        const Value passing = BossRoom::ShotAt(160, 137, 5);
        room.Run(1);
        EXPECT_EQ(e[v_hp].real(), 50);
        EXPECT_TRUE(BossRoom::Exists(passing));
        BossRoom::Remove({passing});

        BossRoom::Work(eye);
        EXPECT_TRUE(e[v_visible].get().truthy());
        EXPECT_EQ(e[v_miss].real(), 0);
        EXPECT_EQ(Anim(e), "shot");
        NewOnes fresh(kOrbiter);
        const Code::Target player = kCode.at(room.Character());
        std::vector<int> steps;
        for (int n = 1; n <= 360; ++n) {
            global(v_hp)[0] = n > 200 && n <= 240 ? 0 : 30;
            room.Run(1);
            for (const Code::Target& s : fresh.Take()) {
                steps.push_back(n);
                EXPECT_EQ(s[v_ap].real(), 6);
                EXPECT_EQ(s[v_xd].real(), 0);
                EXPECT_EQ(s[v_image_xscale].real(), px > 160 ? 1 : -1);
                EXPECT_NEAR(s[v_dir].real(), Direction(160, e[v_y].real(), player[v_x].real(), player[v_y].real() - 12), 1e-3);
            }
        }
        EXPECT_EQ(steps, (std::vector<int>{120, 360}));
    }
}

// The shot circles 20 px around a centre that starts 20 px ahead of it and travels its direction
// at 2.4 px per step, 20 degrees a step against its turn sense; it starts opposite its direction,
// so one aimed at 180 starts at angle 0 (and exactly 180 takes the lower branch).
TEST(Boss13, TheOrbitingShotCurlsTowardItsTarget)
{
    struct Case {
        double dir, turn, ang;
    };
    const Case cases[] = {{180, 1, 0}, {0, 1, 180}, {90, -1, 270}, {270, 1, 90}, {200, -1, 20}, {179.5, 1, 359.5}};
    BossRoom room(60);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dir);
        const Value shot = BossRoom::Create(160, 120, kOrbiter);
        const Code::Target s = kCode.at(shot);
        kCode.invoke(s[v_init], k.turn, k.dir);
        EXPECT_EQ(s[v_ang].real(), k.ang);
        EXPECT_EQ(s[v_image_xscale].real(), k.turn);
        EXPECT_EQ(s[v_speed].real(), 0);
        const double cx = 160 + 20 * std::cos(k.dir * kDeg), cy = 120 - 20 * std::sin(k.dir * kDeg);
        EXPECT_NEAR(s[v_cx].real(), cx, 1e-3);
        EXPECT_NEAR(s[v_cy].real(), cy, 1e-3);
        for (int n = 1; n <= 18; ++n) {
            room.Run(1);
            const double ang = (k.ang - 20 * k.turn * n) * kDeg;
            const double ccx = cx + 2.4 * n * std::cos(k.dir * kDeg), ccy = cy - 2.4 * n * std::sin(k.dir * kDeg);
            ASSERT_NEAR(s[v_x].real(), ccx + 20 * std::cos(ang), 1e-2) << n;
            ASSERT_NEAR(s[v_y].real(), ccy - 20 * std::sin(ang), 1e-2) << n;
        }
        BossRoom::Remove({shot});
    }
    // Leaving view 0 ends it.
    const Value away = BossRoom::Create(300, 120, kOrbiter);
    kCode.invoke(kCode.at(away)[v_init], 1, 0);
    int n = 0;
    while (BossRoom::Exists(away) && n < 100) room.Run(1), ++n;
    EXPECT_LT(n, 40);
}

// A hit flashes it and ignores further hits for 25 steps; the flash is the hurt sprite 12 px below
// its origin on 2 steps of every 4, its own sprite otherwise.
TEST(Boss13, AHitFlashesItLowFor25Steps)
{
    BossRoom room(60);
    const Value eye = BossRoom::Make(kEye, 160, 138);
    const Code::Target e = kCode.at(eye);
    BossRoom::Work(eye);
    room.Run(1);
    draw_spy::Install();
    BossRoom::ShotAt(160, e[v_y].real(), 2);
    room.Run(1);
    EXPECT_EQ(e[v_hp].real(), 48);
    EXPECT_EQ(e[v_hurt_time].real(), Time() + 25);
    EXPECT_EQ(e[v_miss_time].real(), Time() + 25);
    int flashes = 0, selves = 0;
    for (int n = 1; n <= 24; ++n) {
        BossRoom::ShotAt(160, e[v_y].real(), 2);
        draw_spy::g_calls.clear();
        room.Run(1);
        for (const auto& a : draw_spy::Calls("draw_sprite_ext", 160)) {
            EXPECT_EQ(a[2], 160);
            EXPECT_EQ(a[3], e[v_y].real() + 12);
            ++flashes;
        }
        for (const draw_spy::Call& c : draw_spy::g_calls) selves += c.name == "draw_self";
    }
    EXPECT_EQ(e[v_hp].real(), 48);
    EXPECT_EQ(flashes, 12);
    EXPECT_EQ(selves, 12);
    BossRoom::ShotAt(160, e[v_y].real(), 2);
    room.Run(1);
    EXPECT_EQ(e[v_hp].real(), 46);
}

// Stage 9's fight against the eye: the killing hit hides the eye and every machine, makes them
// unhittable, puts the second form 4 px left of the (first) machine's origin and wins the stage, all
// in that step; the rings leave 16 px above the eye.
TEST(Boss13, ItsDeathHidesTheMachineBringsTheSecondFormAndWinsTheStage)
{
    constexpr int32_t kSpark = 131;
    stage_room::StageRoom room(9);
    const Code c = stage_room::StageRoom::Ctl();
    stage_room::StageRoom::HoldCam(960, 240);
    const Value machine = stage_room::StageRoom::Create(1232, 360, kMachine);
    const Value other = stage_room::StageRoom::Create(1100, 300, kMachine);
    kCode.at(machine)[v_visible] = true;
    const Value eye = stage_room::StageRoom::Create(1200, 348, kEye);
    const Code::Target e = kCode.at(eye);
    c[v_boss] = machine;
    kCode.at(machine)[v_gethp] = Code(ScriptRoom::Inst(kCode.at(machine)[v_id].i()), nullptr).method(MachineHealth);
    c[v_step] = 14;  // the fight against the eye, its bar full
    c[v_bar_w] = 151;
    c[v_boss_hp] = 50;
    BossRoom::Work(eye);
    room.Run(1);
    BossRoom::ShotAt(1200, e[v_y].real(), 99);
    room.Run(1);
    EXPECT_EQ(Anim(e), "die");
    EXPECT_FALSE(e[v_visible].get().truthy());
    EXPECT_EQ(e[v_miss].real(), 1);
    for (const Value& m : {machine, other}) {
        EXPECT_FALSE(kCode.at(m)[v_visible].get().truthy());
        EXPECT_EQ(kCode.at(m)[v_miss].real(), 1);
    }
    ASSERT_EQ(GameHarness::Count(kSecondForm), 1);
    const Code::Target form = kCode.at(First(kSecondForm));
    EXPECT_EQ(form[v_xstart].real(), kCode.at(machine)[v_x].real() - 4);
    EXPECT_EQ(form[v_ystart].real(), kCode.at(machine)[v_y].real());
    EXPECT_EQ(c[v_step].real(), 15) << "the victory wait";
    EXPECT_EQ(c[v_clear].real(), 1);
    const double x = e[v_x].real(), y = e[v_y].real();
    NewOnes sparks(kSpark);
    room.Run(1);
    const auto ring = sparks.Take();
    ASSERT_EQ(ring.size(), 8u);
    EXPECT_EQ(ring[0][v_xstart].real(), x);
    EXPECT_EQ(ring[0][v_ystart].real(), y - 16);
}

}  // namespace boss13_test
