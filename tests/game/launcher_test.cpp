// The shell launchers and their shells: the 180 steps before each shell, the count held while a
// shell lives, the burst into a blast and four bombs in view only, the shell shot down, and the
// alternate launcher's own object.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/player_room.h"

namespace launcher_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kLauncher = 74, kAltLauncher = 76, kShell = 143, kAltShell = 33;
constexpr int32_t kBlast = 31, kBomb = 29, kExplosion = 149, kBuster = 116;

const Code kCode(nullptr, nullptr);

// Steps until an instance of the object exists (at most `limit`).
int RunUntilThere(PlayerRoom& room, int32_t object, int limit)
{
    int n = 0;
    while (GameHarness::Count(object) == 0 && n < limit) {
        room.Run(1);
        ++n;
    }
    return n;
}

// The first shell 180 steps after the launcher is made, climbing from 8.5 px a step; on its 38th
// step it bursts where it is into a blast and four bombs 2 px lower in a fan; the next shell
// comes 180 steps after the burst.
TEST(Launcher, ItLaunchesShellsThatBurstIntoABlastAndFourBombs)
{
    PlayerRoom room;
    const int32_t launcher = room.Put(kLauncher, 160, 230);
    room.Start();
    EXPECT_FALSE(ScriptRoom::As(launcher)[v_visible].get().truthy());
    const int first = RunUntilThere(room, kShell, 300);
    const Code s(GameHarness::First(kShell), nullptr);
    ASSERT_NE(s.self, nullptr);
    EXPECT_EQ(s[v_x].real(), 160);
    EXPECT_TRUE(s[v_visible].get().truthy());
    EXPECT_EQ(s[v_met].real(), 1);
    EXPECT_EQ(s[v_miss].real(), 0);
    const int32_t id = s[v_id].i();
    int flight = 0;
    double y = 230, yspd = -8.5;
    while (ScriptRoom::Inst(id) && flight < 60) {
        room.Run(1);
        ++flight;
        yspd += 0.2;
        y += yspd;
    }
    EXPECT_EQ(flight, 38);
    ASSERT_EQ(GameHarness::Count(kBlast), 1);
    const Code blast(GameHarness::First(kBlast), nullptr);
    EXPECT_EQ(blast[v_x].real(), 160);
    EXPECT_NEAR(blast[v_y].real(), y, 1e-3);
    std::multiset<std::pair<double, double>> bombs;
    kCode.with(kBomb, [&](Code& b) {
        EXPECT_NEAR(b[v_ystart].real(), y + 2, 1e-3);
        bombs.insert({b[v_xspd].real(), std::round(b[v_yspd].real() * 10) / 10});
    });
    ASSERT_EQ(bombs.size(), 4u);
    const double up = bombs.begin()->second == -3.8 || bombs.begin()->second == -3.5 ? 0 : 0.3;
    EXPECT_EQ(bombs, (std::multiset<std::pair<double, double>>{
                         {-1.8, -3.8 + up}, {1.8, -3.8 + up}, {-0.9, -3.5 + up}, {0.9, -3.5 + up}}));
    EXPECT_EQ(GameHarness::Count(kExplosion), 0) << "a burst is no death";
    EXPECT_EQ(RunUntilThere(room, kShell, 300), 180);
    EXPECT_EQ(first, 180);
}

// While a shell lives the count stands; a burst out of view makes nothing; a shell shot down dies
// as an enemy without bursting.
TEST(Launcher, OutOfViewShellsBurstIntoNothingAndShotDownTheyOnlyDie)
{
    PlayerRoom room;
    const int32_t far = room.Put(kLauncher, 500, 230);
    const int32_t near = room.Put(kLauncher, 100, 230);
    room.Start();
    RunUntilThere(room, kShell, 300);
    ASSERT_EQ(GameHarness::Count(kShell), 2);
    const Code f = ScriptRoom::As(far), n = ScriptRoom::As(near);
    room.Run(5);
    EXPECT_EQ(f[v_time].real(), 0) << "held while its shell lives";
    const Code shell = ScriptRoom::As(n[v_son].i());
    const Value hit = PlayerRoom::Create(100, shell[v_y].real() - 10 + shell[v_yspd].real() + 0.2, kBuster);
    kCode.at(hit)[v_speed] = 0;
    room.Run(1);
    EXPECT_EQ(GameHarness::Count(kExplosion), 1);
    room.Run(40);
    EXPECT_EQ(GameHarness::Count(kShell), 0);
    EXPECT_EQ(GameHarness::Count(kBlast), 0);
    EXPECT_EQ(GameHarness::Count(kBomb), 0);
}

// The alternate launcher makes object 33 with the same timing.
TEST(Launcher, TheAlternateLauncherMakesItsOwnShell)
{
    PlayerRoom room;
    const int32_t alt = room.Put(kAltLauncher, 160, 230);
    room.Start();
    EXPECT_EQ(ScriptRoom::As(alt)[v_obj].real(), kAltShell);
    const int steps = RunUntilThere(room, kAltShell, 300);
    ASSERT_EQ(GameHarness::Count(kAltShell), 1);
    EXPECT_EQ(GameHarness::Count(kShell), 1) << "it is a shell of the same family";
    const Code s(GameHarness::First(kAltShell), nullptr);
    EXPECT_EQ(s[v_yspd].real(), -8.5 + 0.2 * 0);
    EXPECT_EQ(steps, 180);
}

}  // namespace launcher_test
