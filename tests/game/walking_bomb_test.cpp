// The walking bomb and its flying top: the walk toward the view's middle with a shot ahead every
// 80 steps, arming at the player's x with the top let go and the fuse's blast, the top freed by a
// death before arming, and the top's rise, patrol round the player and aimed shots.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/player_room.h"

namespace walking_bomb_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kWalker = 106, kTop = 82, kShot = 4, kBlast = 31, kExplosion = 149, kGroundTop = 185, kBuster = 116;
constexpr int32_t kSolid = 66;

const Code kCode(nullptr, nullptr);

std::string Anim(const Code& t) { return t[v_anim].get().text(); }
int32_t Made(double x, double y, int32_t object) { return kCode.at(PlayerRoom::Create(x, y, object))[v_id].i(); }

struct BombRoom : PlayerRoom {
    // A floor with its top at y 200 across the room, a walker at (wx, 200) and the player at (px, py).
    BombRoom(float wx, float px, float py = 200)
    {
        for (float x = 0; x < 640; x += 16) Put(kGroundTop, x, 200);
        walker = Put(kWalker, wx, 200);
        player = Put(character, px, py);
        Start();
        ScriptRoom::As(player)[v_miss] = 1;  // its touch must not end the player
    }
    int32_t walker = -1, player = -1;
};

// Awake in step 1 facing the view's middle, it walks 1.3 px a step and fires straight ahead at
// 4 px a step from (x + 2, y - 18) 80 steps after waking, and every 80 after; short of the
// player's x it does not arm.
TEST(WalkingBomb, ItWalksAndShootsAheadEvery80Steps)
{
    BombRoom room(60, 310);
    const Code w = ScriptRoom::As(room.walker);
    EXPECT_EQ(w[v_hp].real(), 3);
    EXPECT_EQ(w[v_ap].real(), 3);
    EXPECT_EQ(w[v_mask_index].real(), 116);
    room.Run(1);
    EXPECT_TRUE(w[v_visible].get().truthy());
    EXPECT_EQ(w[v_xspd].real(), 1.3);
    EXPECT_EQ(w[v_x].real(), 60);
    std::set<double> seen;
    std::vector<int> shotSteps;
    for (int step = 1; step <= 170; ++step) {
        room.Run(1);
        kCode.with(kShot, [&](Code& s) {
            if (!seen.insert(s[v_id].real()).second) return;
            shotSteps.push_back(step);
            EXPECT_NEAR(s[v_xstart].real(), w[v_x].real() - 1.3 + 2, 1e-3);
            EXPECT_EQ(s[v_ystart].real(), w[v_y].real() - 18);
            EXPECT_EQ(s[v_speed].real(), 4);
            EXPECT_EQ(s[v_direction].real(), 0);
            EXPECT_EQ(s[v_xd].real(), 1);
        });
    }
    EXPECT_EQ(shotSteps, (std::vector<int>{80, 160}));
    EXPECT_EQ(Anim(w), "walk");
    EXPECT_EQ(GameHarness::Count(kTop), 0);
}

// Reaching the player's x it arms: the smaller box, the armed frames, its top let go 16 px above
// it; 40 steps later the blast 8 px above it in view and it goes without an explosion.
TEST(WalkingBomb, AtThePlayersXItArmsAndBurstsAfter40Steps)
{
    BombRoom room(60, 100);
    const Code w = ScriptRoom::As(room.walker);
    int steps = 0;
    while (Anim(w) == "walk" && steps < 100) {
        room.Run(1);
        ++steps;
    }
    ASSERT_EQ(Anim(w), "walk2");
    EXPECT_GE(w[v_x].real(), 100 + 1.3) << "it walks on in its arming step";
    EXPECT_LT(w[v_x].real(), 100 + 2.6);
    EXPECT_EQ(w[v_mask_index].real(), 72);
    EXPECT_EQ(w[v_hh].real(), 15);
    ASSERT_EQ(GameHarness::Count(kTop), 1);
    const Code top(GameHarness::First(kTop), nullptr);
    EXPECT_EQ(top[v_ystart].real(), w[v_y].real() - 16);
    room.Run(39);
    ASSERT_NE(ScriptRoom::Inst(room.walker), nullptr);
    EXPECT_EQ(GameHarness::Count(kBlast), 0);
    const double x = w[v_x].real(), y = w[v_y].real();
    room.Run(1);
    EXPECT_EQ(ScriptRoom::Inst(room.walker), nullptr);
    ASSERT_EQ(GameHarness::Count(kBlast), 1);
    const Code blast(GameHarness::First(kBlast), nullptr);
    EXPECT_NEAR(blast[v_x].real(), x, 1e-3);
    EXPECT_EQ(blast[v_y].real(), y - 8);
    EXPECT_EQ(GameHarness::Count(kExplosion), 0);
}

// Walking away from the player it does not arm, though it is past the player's x; a wall turns it,
// and it arms once it has walked back to the player's x.
TEST(WalkingBomb, HeadingAwayItArmsOnlyAfterAWallTurnsItBack)
{
    BombRoom room(60, 40);
    for (float y = 160; y < 200; y += 8) PlayerRoom::Create(200, y, kSolid);
    const Code w = ScriptRoom::As(room.walker);
    bool turned = false;
    int steps = 0;
    while (Anim(w) == "walk" && steps < 400) {
        EXPECT_EQ(GameHarness::Count(kTop), 0) << steps;
        room.Run(1);
        ++steps;
        turned = turned || w[v_xspd].real() < 0;
    }
    ASSERT_EQ(Anim(w), "walk2");
    EXPECT_TRUE(turned);
    EXPECT_LE(w[v_x].real(), 40 - 1.3 + 1e-3) << "it arms at the player's x and walks on";
    EXPECT_GT(w[v_x].real(), 40 - 2.6);
    EXPECT_EQ(GameHarness::Count(kTop), 1);
}

// Heading toward the player, it is turned by a wall short of the player's x: the turn forgets that
// the player was ahead, so walking away, now on the far side of the player's x, it does not arm.
TEST(WalkingBomb, TurnedByAWallShortOfThePlayerItDoesNotArmWalkingAway)
{
    BombRoom room(60, 310);
    for (float y = 160; y < 200; y += 8) PlayerRoom::Create(200, y, kSolid);
    const Code w = ScriptRoom::As(room.walker);
    room.Run(1);
    ASSERT_GT(w[v_xspd].real(), 0) << "awake, toward the player";
    int turnedAt = -1;
    for (int step = 2; step <= 200 && ScriptRoom::Inst(room.walker); ++step) {
        room.Run(1);
        if (turnedAt < 0 && w[v_xspd].real() < 0) turnedAt = step;
        ASSERT_EQ(GameHarness::Count(kTop), 0) << step;
        ASSERT_EQ(Anim(w), "walk") << step;
    }
    ASSERT_GT(turnedAt, 0) << "the wall turned it";
    ASSERT_NE(ScriptRoom::Inst(room.walker), nullptr);
    EXPECT_LT(w[v_x].real(), 120) << "it walked well away from the wall";
}

// Shot down unarmed it lets its top go as well; armed, only the explosion.
TEST(WalkingBomb, ShotDownUnarmedItFreesItsTop)
{
    for (bool armed : {false, true}) {
        SCOPED_TRACE(armed);
        BombRoom room(60, armed ? 60 : 310);
        const Code w = ScriptRoom::As(room.walker);
        room.Run(3);
        ASSERT_EQ(Anim(w), armed ? "walk2" : "walk");
        const int tops = GameHarness::Count(kTop);
        w[v_hp] = 1;
        const Value hit = PlayerRoom::Create(w[v_x].real(), w[v_y].real() - 10, kBuster);
        kCode.at(hit)[v_speed] = 0;
        room.Run(1);
        EXPECT_EQ(ScriptRoom::Inst(room.walker), nullptr);
        EXPECT_EQ(GameHarness::Count(kExplosion), 1);
        EXPECT_EQ(GameHarness::Count(kTop), armed ? tops : tops + 1);
    }
}

// The top rises 4 px a step out of reach, 48 px or to 16 px below the highest camera position,
// then flies 1.6 px a step toward the player, turning back more than 88 px past the player.
TEST(WalkingBombTop, ItRisesThenPatrolsRoundThePlayer)
{
    struct Case {
        double minY, y, top;
        int steps;
    };
    for (const Case& k : {Case{0, 150, 102, 12}, Case{80, 130, 94, 9}}) {
        SCOPED_TRACE(k.minY);
        PlayerRoom room;
        room.Put(room.character, 160, 150);
        room.Start();
        kCode.at(kStage)[v_min_y] = k.minY;
        const Code t = ScriptRoom::As(Made(100, k.y, kTop));
        EXPECT_EQ(t[v_y].real(), k.y);
        EXPECT_EQ(t[v_image_xscale].real(), 1);
        room.Run(k.steps - 1);
        EXPECT_EQ(Anim(t), "up");
        EXPECT_EQ(t[v_miss].real(), 1);
        room.Run(1);
        EXPECT_EQ(Anim(t), "fly");
        EXPECT_EQ(t[v_y].real(), k.top);
        EXPECT_EQ(t[v_miss].real(), 0);
        EXPECT_EQ(t[v_xspd].real(), 1.6);
    }
    PlayerRoom room;
    room.Put(room.character, 160, 150);
    room.Start();
    const Code t = ScriptRoom::As(Made(100, 150, kTop));
    double most = 0;
    for (int i = 0; i < 150; ++i) {
        room.Run(1);
        most = std::max(most, t[v_x].real());
    }
    EXPECT_GT(most, 248);
    EXPECT_LT(most, 250);
    EXPECT_LT(t[v_xspd].real(), 0);
    EXPECT_EQ(t[v_y].real(), 102) << "it keeps its height";
}

// Every 100 steps of flight, in view, a shot from (x + 2, y - 3) aimed 12 px above the player.
TEST(WalkingBombTop, ItFiresAtThePlayerEvery100Steps)
{
    PlayerRoom room;
    room.Put(room.character, 60, 200);
    room.Start();
    Made(200, 150, kTop);
    room.Run(12 + 98);
    EXPECT_EQ(GameHarness::Count(kShot), 0) << "the rise's last step counts as the first of flight";
    room.Run(1);
    ASSERT_EQ(GameHarness::Count(kShot), 1);
    const Code s(GameHarness::First(kShot), nullptr);
    const double sx = s[v_xstart].real(), sy = s[v_ystart].real();
    EXPECT_EQ(sy, 102 - 3);
    const double aim = std::atan2(-(188 - sy), 60 - sx) * 180 / M_PI;
    EXPECT_NEAR(s[v_direction].real(), std::fmod(aim + 360, 360), 1e-3);
    EXPECT_EQ(s[v_speed].real(), 4);
}

}  // namespace walking_bomb_test
