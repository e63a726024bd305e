// o_boss02: its run (speed, walls, the slow-down and the jump), its shooting flight with the aimed
// first and sixth shots, and its fight without a player.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/boss_room.h"

namespace boss02_test {

using game::Code;
using game::Value;
using namespace game;
using namespace boss_room;

constexpr int32_t kBoss = 53, kShot = 178;

const Text kJump{"jump"};

struct Shot {
    double x, y, speed, direction;
    int step;  // the step of the flight it left in
};

// The shots of a flight as they left, with the step of the flight they left in.
struct ShotLog {
    std::vector<Shot> shots;
    NewOnes fresh{kShot};
    void Take(int step)
    {
        for (const Code::Target& s : fresh.Take())
            shots.push_back({s[v_xstart].real(), s[v_ystart].real(), s[v_speed].real(), s[v_direction].real(), step});
    }
};

// A run goes the way the boss faces at 1 to 4 px per step on its floor, a wall turning both facing
// and speed; 30 steps in it slows to 0.5 the way it goes then, and 40 steps in it jumps at 5.
TEST(Boss02, ItRunsTurnsAtWallsSlowsAndJumps)
{
    struct Case {
        double bx;
        double side;  // the way it runs after its first steps
    };
    for (const Case& k : {Case{400, -1}, Case{12, 1}}) {
        SCOPED_TRACE(k.bx);
        BossRoom room(300);
        const Value boss = room.Boss(kBoss, k.bx);
        const Code::Target b = kCode.at(boss);
        EXPECT_EQ(Anim(b), "wait");
        BossRoom::Work(boss);
        EXPECT_EQ(Anim(b), "run");
        const double speed = std::abs(b[v_xspd].real());
        EXPECT_GE(speed, 1);
        EXPECT_LT(speed, 4);
        room.Run(10);
        EXPECT_EQ(b[v_image_xscale].real(), k.side);
        EXPECT_EQ(b[v_xspd].real(), k.side * speed);
        room.Run(19);
        const double x29 = b[v_x].real();
        room.Run(1);
        EXPECT_EQ(b[v_xspd].real(), k.side * 0.5);
        room.Run(1);
        EXPECT_NEAR(b[v_x].real(), x29 + k.side * (speed + 0.5), 1e-4) << "positions are single precision";
        room.Run(8);
        EXPECT_EQ(Anim(b), "run");
        EXPECT_EQ(b[v_y].real(), 199);
        room.Run(1);
        EXPECT_EQ(Anim(b), "jump");
        EXPECT_EQ(b[v_yspd].real(), -5);
        EXPECT_EQ(b[v_oy].real(), 199);
        EXPECT_EQ(b[v_step].real(), 0);
    }
}

// The flight: at the top of the jump it sinks at 0.8 to the floor and rises again, facing the
// player, until it is 56 px over where it jumped; then it falls and runs. It never moves sideways
// in the air. Shots every 25 steps from 17 steps into the flight, 5 px ahead and 11 up: the first
// and sixth at 3.5 toward 12 px above the player, the others straight ahead at 2.5.
TEST(Boss02, ItFiresFromItsFlightTheFirstAndSixthShotsAimed)
{
    BossRoom room(60);
    const Value boss = room.Boss(kBoss, 300);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    b[v_image_xscale] = 1;  // the jump turns it to the player
    b[v_step] = 0;          // as the end of a run leaves it
    Self(boss).run(mvl_Script_anim_switch, kJump);
    EXPECT_EQ(b[v_image_xscale].real(), -1);
    const double x = b[v_x].real();
    EXPECT_EQ(room.RunUntil(b, "shot"), 25) << "the last rising step of a jump at 5";
    EXPECT_EQ(b[v_yspd].real(), 0.8);
    ShotLog log;
    double top = b[v_y].real(), bottom = top;
    int n = 0;
    std::string path = "shot";
    for (; Anim(b) != "run" && n < 260; ++n) {
        room.Run(1);
        log.Take(n + 1);
        EXPECT_EQ(b[v_x].real(), x);
        top = std::min(top, b[v_y].real());
        bottom = std::max(bottom, b[v_y].real());
        if (Anim(b) != path.substr(path.rfind(' ') + 1)) path += " " + Anim(b);
    }
    EXPECT_EQ(path, "shot fall run");
    EXPECT_NEAR(bottom, 199, 1e-3);
    EXPECT_NEAR(top, 199 - 60, 1);
    ASSERT_EQ(log.shots.size(), 6u);
    for (size_t i = 0; i < log.shots.size(); ++i) {
        SCOPED_TRACE(i);
        const Shot& s = log.shots[i];
        EXPECT_EQ(s.step, 16 + 25 * static_cast<int>(i));
        EXPECT_EQ(s.x, x - 5);
        const bool aimed = i == 0 || i == 5;
        EXPECT_EQ(s.speed, aimed ? 3.5 : 2.5);
        EXPECT_NEAR(s.direction, aimed ? Direction(s.x, s.y, 60, 199 - 12) : 180, 1e-3);
    }
    EXPECT_EQ(b[v_step].real(), 6);
}

// Without a player it runs, jumps and drifts all the same, keeps its facing in the air and fires
// nothing, though it counts its shots.
TEST(Boss02, WithoutAPlayerItFliesButNeverFires)
{
    BossRoom room(0);
    const Value boss = room.Boss(kBoss, 300);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    room.RunUntil(b, "shot", 120);
    const double side = b[v_image_xscale].real();
    room.RunUntil(b, "fall", 200);
    EXPECT_EQ(b[v_image_xscale].real(), side);
    EXPECT_EQ(b[v_step].real(), 6);
    EXPECT_EQ(GameHarness::Count(kShot), 0);
    EXPECT_LT(room.RunUntil(b, "run", 40), 40);
}

}  // namespace boss02_test
