// o_boss04 and its shot: the walk and its turns at solids, the volley of three after 150 walking
// steps, the counter-shot answering a hit taken while walking, and the shot that speeds up and
// drops a flame over the player.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/boss_room.h"

namespace boss04_test {

using game::Code;
using game::Value;
using namespace game;
using namespace boss_room;

constexpr int32_t kBoss = 30, kShot = 52, kFlame = 104;

// The steps (counted from the first of the case) at which shots left, and where they left from.
struct ShotLog {
    std::vector<int> steps;
    std::vector<std::pair<double, double>> from;
    NewOnes fresh{kShot};
    void Take(int step)
    {
        for (const Code::Target& s : fresh.Take()) {
            steps.push_back(step);
            from.push_back({s[v_xstart].real(), s[v_ystart].real()});
        }
    }
};

const Text kWalk{"walk"};
const Text kShot2{"shot2"};

// Working, it walks left at 1, 2 or 3 px per step, drawn anew at every start of a walk; a solid
// turns its facing, side and speed around together; it never falls, standing in the air.
TEST(Boss04, ItWalksAndTurnsAtSolids)
{
    BossRoom room(200, Arena{.left = 32, .right = 608});
    const Value boss = BossRoom::Make(kBoss, 60, 150);
    const Code::Target b = kCode.at(boss);
    EXPECT_EQ(Anim(b), "wait");
    EXPECT_EQ(b[v_miss].real(), 1);
    BossRoom::Work(boss);
    EXPECT_EQ(Anim(b), "walk");
    EXPECT_EQ(b[v_miss].real(), 0);
    EXPECT_EQ(b[v_act_time].real(), 150);
    EXPECT_EQ(b[v_image_xscale].real(), -1);
    const double speed = -b[v_xspd].real();
    EXPECT_TRUE(speed == 1 || speed == 2 || speed == 3) << speed;
    int n = 0;
    while (b[v_xd].real() < 0 && n < 40) room.Run(1), ++n;
    EXPECT_EQ(b[v_x].real(), 32 + 6) << "flush against the wall";
    EXPECT_EQ(b[v_image_xscale].real(), 1);
    EXPECT_EQ(b[v_xspd].real(), speed);
    room.Run(5);
    EXPECT_EQ(b[v_x].real(), 38 + 5 * speed);
    EXPECT_EQ(b[v_y].real(), 149) << "no gravity";
    EXPECT_EQ(b[v_act_time].real(), 150 - n - 5);

    std::set<double> speeds;
    for (int i = 0; i < 20; ++i) {
        Self(boss).run(mvl_Script_anim_switch, kShot2);
        Self(boss).run(mvl_Script_anim_switch, kWalk);
        EXPECT_EQ(b[v_image_xscale].real(), 1) << "along its walking side";
        speeds.insert(b[v_xspd].real());
    }
    EXPECT_EQ(speeds, (std::set<double>{1, 2, 3}));
}

// When its 150 walking steps are spent it moves once more, then fires three shots facing the
// player, 40 steps apart from the volley's 20th step, from 10 px ahead and 12 px above itself;
// 120 steps after the volley began it walks again, 150 steps.
TEST(Boss04, EveryWalkEndsInAVolleyOfThree)
{
    BossRoom room(400);
    const Value boss = room.Boss(kBoss, 200);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    b[v_act_time] = 1;
    const double x0 = b[v_x].real(), speed = b[v_xspd].real();
    room.Run(1);
    EXPECT_EQ(Anim(b), "shot");
    EXPECT_EQ(b[v_step].real(), 0);
    EXPECT_EQ(b[v_image_xscale].real(), 1) << "it faces the player";
    EXPECT_EQ(b[v_x].real(), x0 + speed) << "the last walking move";
    ShotLog log;
    int n = 1;
    for (; Anim(b) == "shot" && n < 200; ++n) {
        room.Run(1);
        log.Take(n + 1);
    }
    EXPECT_EQ(log.steps, (std::vector<int>{20, 60, 100}));
    for (const auto& [x, y] : log.from) {
        EXPECT_EQ(x, b[v_x].real() + 10);
        EXPECT_EQ(y, 199 - 12);
    }
    EXPECT_EQ(n, 120);
    EXPECT_EQ(Anim(b), "walk");
    EXPECT_EQ(b[v_act_time].real(), 150);
}

// A hit that does not kill it while it walks: 35 steps of flash and immunity, and a counter-shot
// 10 steps later; the walk resumes 20 steps after the hit with its count of steps where it was. A
// hit during the volley fires nothing more.
TEST(Boss04, AHitWhileWalkingIsAnsweredWithOneShot)
{
    BossRoom room(400);
    const Value boss = room.Boss(kBoss, 200);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    room.Run(10);
    BossRoom::ShotAt(b[v_x].real() + b[v_xspd].real(), 190);
    room.Run(1);
    EXPECT_EQ(b[v_hp].real(), 29);
    EXPECT_EQ(b[v_hurt_time].real(), Time() + 35);
    EXPECT_EQ(b[v_miss_time].real(), Time() + 35);
    EXPECT_EQ(Anim(b), "shot2");
    EXPECT_EQ(b[v_image_xscale].real(), 1) << "it faces the player";
    const double count = b[v_act_time].real();
    EXPECT_EQ(count, 139);
    ShotLog log;
    for (int n = 1; n <= 20; ++n) {
        room.Run(1);
        log.Take(n);
    }
    EXPECT_EQ(log.steps, (std::vector<int>{10}));
    EXPECT_EQ(Anim(b), "walk");
    EXPECT_EQ(b[v_act_time].real(), count);
    EXPECT_EQ(b[v_image_xscale].real(), -1) << "back along its walking side";

    // Into the volley, 41 steps in: its next shot is due at 60.
    b[v_act_time] = 1;
    room.Run(40);
    ASSERT_EQ(Anim(b), "shot");
    BossRoom::ShotAt(b[v_x].real(), 190);
    room.Run(1);
    EXPECT_EQ(b[v_hp].real(), 28);
    ShotLog during;
    during.fresh.Take();  // the shots already out
    for (int n = 1; n <= 19; ++n) {
        room.Run(1);
        during.Take(n);
    }
    EXPECT_EQ(Anim(b), "shot");
    EXPECT_EQ(during.steps, (std::vector<int>{19})) << "only the volley's own";
}

// Its shot speeds up by 0.16 px per step to 7, straight along its side, and the first time it is
// less than 8 px from the player horizontally drops one flame 12 px below itself; without a player
// it drops none.
TEST(Boss04, ItsShotSpeedsUpAndDropsOneFlameOverThePlayer)
{
    for (const double px : {160.0, 0.0}) {
        SCOPED_TRACE(px);
        BossRoom room(px);
        const Value shot = BossRoom::Create(100, 150, kShot);
        kCode.invoke(kCode.at(shot)[v_init], 1);
        const Code::Target s = kCode.at(shot);
        EXPECT_EQ(s[v_ap].real(), 5);
        EXPECT_EQ(s[v_once].real(), 0);
        double x = 100, spd = 0;
        int dropAt = -1;
        for (int n = 1; n <= 50; ++n) {
            room.Run(1);
            spd = std::min(spd + 0.16, 7.0);
            x += spd;
            ASSERT_NEAR(s[v_x].real(), x, 1e-3) << n;
            if (dropAt < 0 && GameHarness::Count(kFlame) > 0) dropAt = n;
        }
        EXPECT_EQ(s[v_spd].real(), 7);
        EXPECT_EQ(s[v_y].real(), 150);
        if (px > 0) {
            // 100 + 0.08 n (n + 1) is 152 at n = 25, 8 px from the player: not yet less.
            EXPECT_EQ(dropAt, 26);
            ASSERT_EQ(GameHarness::Count(kFlame), 1);
            const Code::Target f = kCode.at(First(kFlame));
            EXPECT_EQ(f[v_y].real(), 162);
        } else {
            EXPECT_EQ(GameHarness::Count(kFlame), 0);
        }
    }
}

}  // namespace boss04_test
