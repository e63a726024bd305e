// The indestructible walker: its wake-up, its patrol speeds by the player's height, the turns at a
// ledge and at a wall, and the stun that stands in for its death.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/player_room.h"

namespace walker_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kWalker = 71, kGroundTop = 185, kSolid = 66, kBuster = 116;
constexpr int32_t kExplosion = 149, kSmall = 23, kLarge = 126;

const Code kCode(nullptr, nullptr);

std::string Anim(const Code& t) { return t[v_anim].get().text(); }

struct WalkerRoom : PlayerRoom {
    // A ledge of ground tops from x0 to x1 (exclusive) with its top at y.
    void Ledge(float x0, float x1, float y)
    {
        for (float x = x0; x < x1; x += 16) Put(kGroundTop, x, y);
    }
    // A walker standing on a ledge whose top is at y (Create lifts it onto y - 1).
    int32_t Walker(float x, float y) { return Put(kWalker, x, y); }
    // A still player shot of 1 damage on the walker's body.
    static Value Shot(const Code& w)
    {
        const Value s = Create(w[v_x].real(), w[v_y].real() - 3, kBuster);
        kCode.at(s)[v_speed] = 0;
        return s;
    }
};

TEST(Walker, AsleepItNeitherMovesNorTakesHits)
{
    WalkerRoom room;
    room.Ledge(64, 160, 200);
    const int32_t id = room.Walker(100, 200);
    room.Start();
    const Code w = ScriptRoom::As(id);
    w[v_it] = 10000;  // it wakes when a player passes x 10000
    EXPECT_EQ(w[v_ap].real(), 3);
    EXPECT_EQ(w[v_hp].real(), 1);
    EXPECT_EQ(w[v_y].real(), 199);
    const Value shot = WalkerRoom::Shot(w);
    room.Run(5);
    EXPECT_EQ(w[v_x].real(), 100);
    EXPECT_FALSE(w[v_visible].get().truthy());
    EXPECT_EQ(w[v_met].real(), 0);
    EXPECT_TRUE(PlayerRoom::Exists(shot)) << "a sleeping walker does not use up a shot";
    EXPECT_EQ(Anim(w), "move");
}

// Awake in step 1 facing the view's middle, it walks 0.5 px a step; on a ledge it turns before the
// edge, and against a wall it stops at the wall and turns.
TEST(Walker, ItPatrolsItsLedgeAndTurnsAtEdgesAndWalls)
{
    WalkerRoom room;
    room.Ledge(64, 128, 100);
    room.Ledge(160, 320, 200);
    room.Put(kSolid, 240, 192);
    const int32_t onLedge = room.Walker(100, 100), toWall = room.Walker(200, 200);
    room.Start();
    const Code a = ScriptRoom::As(onLedge), b = ScriptRoom::As(toWall);
    room.Run(1);
    EXPECT_TRUE(a[v_visible].get().truthy());
    EXPECT_EQ(a[v_image_xscale].real(), 1) << "left of the view's middle it walks right";
    EXPECT_EQ(a[v_x].real(), 100) << "it wakes without moving";
    room.Run(1);
    EXPECT_EQ(a[v_x].real(), 100.5);
    double aMin = 1000, aMax = 0, bMax = 0;
    bool aTurnedBack = false, bTurned = false;
    for (int i = 0; i < 200; ++i) {
        room.Run(1);
        aMin = std::min(aMin, a[v_x].real());
        aMax = std::max(aMax, a[v_x].real());
        bMax = std::max(bMax, b[v_x].real());
        if (aMin < 90 && a[v_image_xscale].real() == 1) aTurnedBack = true;
        if (b[v_image_xscale].real() == -1) bTurned = true;
        ASSERT_EQ(a[v_y].real(), 99);
        ASSERT_EQ(b[v_y].real(), 199);
    }
    // Its front edge (x + 8 facing right, x - 8 facing left) never leaves the ledge's 64..127.
    EXPECT_LE(aMax + 8, 128.5);
    EXPECT_GE(aMin - 8, 63.5);
    EXPECT_GE(aMax, 119) << "it walks up to the edge";
    EXPECT_TRUE(aTurnedBack);
    EXPECT_TRUE(bTurned);
    EXPECT_EQ(bMax, 232) << "stopped in contact with the wall at 240";
}

// Only a player at exactly its height speeds it up, in the way it already walks: three walkers on
// ledges one pixel apart, the player level with the middle one.
TEST(Walker, APlayerAtItsHeightMakesItCharge)
{
    struct Case {
        float x, ledge;
        double speed;
    };
    const Case cases[] = {{40, 150, 2.5}, {90, 151, 0.5}, {140, 149, 0.5}};
    WalkerRoom room;
    std::vector<int32_t> ids;
    for (const Case& k : cases) {
        room.Ledge(k.x - 24, k.x + 24, k.ledge);
        ids.push_back(room.Walker(k.x, k.ledge));
    }
    const int32_t player = room.Put(room.character, 300, 100);
    room.Start();
    room.Run(1);
    ScriptRoom::As(player)[v_y] = 149;
    room.Run(1);
    for (size_t i = 0; i < ids.size(); ++i) {
        const Code w = ScriptRoom::As(ids[i]);
        EXPECT_EQ(w[v_image_xscale].real(), 1);
        EXPECT_EQ(w[v_x].real(), cases[i].x + cases[i].speed) << "on the ledge at " << cases[i].ledge;
    }
}

// A fatal hit stuns it for 120 steps: no explosion nor pickup, shots pass unused, its touch still
// hurts; then it walks on with 1 point, the same way, and a new hit stuns it again.
TEST(Walker, AFatalHitStunsItInsteadOfKillingIt)
{
    WalkerRoom room;
    room.Ledge(0, 320, 200);
    const int32_t id = room.Walker(100, 200);
    const int32_t player = room.Put(room.character, 300, 100);
    room.Start();
    const Code w = ScriptRoom::As(id), p = ScriptRoom::As(player);
    room.Run(3);
    ASSERT_EQ(w[v_image_xscale].real(), 1);
    WalkerRoom::Shot(w);
    room.Run(1);
    EXPECT_EQ(Anim(w), "stop");
    EXPECT_EQ(w[v_miss].real(), 1);
    EXPECT_EQ(w[v_hp].real(), 0);
    EXPECT_EQ(GameHarness::Count(kExplosion), 0);
    EXPECT_EQ(GameHarness::Count(kSmall) + GameHarness::Count(kLarge), 0);
    const double x = w[v_x].real();
    const Value passing = WalkerRoom::Shot(w);
    room.Run(1);
    EXPECT_TRUE(PlayerRoom::Exists(passing)) << "a stunned walker lets shots through";
    PlayerRoom::Remove({passing});
    // Its touch hurts by its ap of 3.
    global(v_hp)[0] = 30;
    p[v_x] = x;
    p[v_y] = 199;
    room.Run(1);
    EXPECT_EQ(GameHarness::Global("hp")[0].real(), 27);
    p[v_x] = 300;
    p[v_y] = 100;
    room.Run(117);
    EXPECT_EQ(Anim(w), "stop");
    EXPECT_EQ(w[v_x].real(), x);
    room.Run(1);
    EXPECT_EQ(Anim(w), "move");
    EXPECT_EQ(w[v_hp].real(), 1);
    EXPECT_EQ(w[v_miss].real(), 0);
    EXPECT_EQ(w[v_image_xscale].real(), 1);
    room.Run(1);
    EXPECT_EQ(w[v_x].real(), x + 0.5);
    WalkerRoom::Shot(w);
    room.Run(1);
    EXPECT_EQ(Anim(w), "stop");
    EXPECT_TRUE(ScriptRoom::Builtin("instance_exists", {id}).truthy());
}

}  // namespace walker_test
