// o_boss06 and its blocks, in the stage 6 boss screen (x 2880 to 3200, floor at 192, the camera at
// x 2880): the blocks made by `init` and their flight, the pace at which `work` sends them, the
// body shown by the nineteenth arrival, its open window with the two aimed shots, and the side
// change that sends the blocks again.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/boss_room.h"

namespace boss06_test {

using game::Code;
using game::Value;
using namespace game;
using namespace boss_room;

constexpr int32_t kBoss = 26, kBlock = 0, kShot = 68;
constexpr int32_t kFlying = 66;
constexpr double kCentre = 3032;
const Arena kScreen{.width = 3400, .height = 480, .left = 2880, .right = 3184, .floor = 192, .camX = 2880, .camY = 0};

struct Home {
    double x, y, sprite;
};
const Home kHomes[] = {
    {2912, 136, 34}, {2912, 120, 114}, {2912, 152, 223}, {2912, 104, 20},  {2928, 120, 257}, {2928, 136, 91},  {2928, 104, 193},
    {2928, 88, 252}, {2944, 152, 18},  {2944, 136, 115}, {2944, 120, 184}, {2944, 88, 246},  {2944, 104, 184}, {2960, 136, 268},
    {2960, 104, 92}, {2960, 120, 67},  {2960, 88, 243},  {2960, 152, 234}, {2976, 120, 62},
};

// The boss as stage 6 brings it in: created at (2958, 96), then init(3032) at once.
Value Bring(double hp = 50)
{
    const Value boss = BossRoom::Make(kBoss, 2958, 96);
    kCode.at(boss)[v_hp] = hp;
    kCode.invoke(kCode.at(boss)[v_init], kCentre);
    return boss;
}

Code::Target Block(const Code::Target& boss, int k) { return kCode.at(boss[v_part][k].get()); }

// The body stands where it was made, hidden, harmless and unhittable, with its mirrored place; the
// nineteen blocks stand at their homes' heights 8 px beyond the view's right edge, showing their
// pieces, with their own mirrored homes.
TEST(Boss06, InitMakesNineteenBlocksWaitingBeyondTheView)
{
    BossRoom room(3040, kScreen);
    const Value boss = Bring();
    const Code::Target b = kCode.at(boss);
    EXPECT_EQ(Anim(b), "wait");
    EXPECT_EQ(b[v_x].real(), 2958);
    EXPECT_EQ(b[v_y].real(), 96);
    EXPECT_EQ(b[v_ox].real(), 3106);
    EXPECT_EQ(b[v_hp].real(), 50);
    EXPECT_EQ(b[v_ap].real(), 0);
    EXPECT_EQ(b[v_miss].real(), 1);
    EXPECT_FALSE(b[v_visible].get().truthy());
    EXPECT_EQ(b[v_image_xscale].real(), 1);
    ASSERT_EQ(GameHarness::Count(kBlock), 19);
    for (int k = 0; k < 19; ++k) {
        SCOPED_TRACE(k);
        const Code::Target p = Block(b, k);
        EXPECT_EQ(p[v_x].real(), 2880 + 328);
        EXPECT_EQ(p[v_y].real(), kHomes[k].y);
        EXPECT_EQ(p[v_xstart].real(), kHomes[k].x);
        EXPECT_EQ(p[v_ox].real(), 2 * kCentre - kHomes[k].x);
        EXPECT_EQ(p[v_sprite_index].real(), kHomes[k].sprite);
        EXPECT_EQ(p[v_ap].real(), 6);
        EXPECT_EQ(p[v_depth].real(), 15);
    }
    room.Run(60);
    EXPECT_EQ(GameHarness::Count(kBlock), 19) << "outside the view they stay";
    EXPECT_EQ(Anim(b), "wait");
}

// A block sent with side 1 opens (frames 5 and 4, 4 steps each), flies left at 4 px per step
// through its flight loop and, 110 px from home, arrives on its 28th flying step 2 px past it,
// telling the boss; it closes (frames 4 and 5) back into its piece. Standing, it never animates.
TEST(Boss06, ABlockFliesToItsHomeAndTellsTheBoss)
{
    BossRoom room(3040, kScreen);
    const Value boss = Bring();
    const Code::Target b = kCode.at(boss);
    b[v_count] = 0;
    const Code::Target p = Block(b, 0);
    p[v_alarm][0] = 1;
    room.Run(2);
    EXPECT_EQ(p[v_sprite_index].real(), 34);
    EXPECT_EQ(p[v_image_index].real(), 0);

    p[v_x] = 2912 + 110;
    kCode.invoke(p[v_move], 1);
    struct Row {
        int step;
        double sprite, frame, state, x;
    };
    const Row rows[] = {
        {1, kFlying, 5, 0, 3022},  {4, kFlying, 4, 0, 3022},  {7, kFlying, 4, 0, 3022},  {8, kFlying, 0, 1, 3018},
        {12, kFlying, 1, 1, 3002}, {24, kFlying, 0, 1, 2954}, {34, kFlying, 2, 1, 2914}, {35, kFlying, 4, 2, 2910},
        {39, kFlying, 5, 2, 2910}, {43, 34, 0, 0, 2910},      {60, 34, 0, 0, 2910},
    };
    int step = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.step);
        room.Run(r.step - step);
        step = r.step;
        EXPECT_EQ(p[v_sprite_index].real(), r.sprite);
        EXPECT_EQ(p[v_image_index].real(), r.frame);
        EXPECT_EQ(p[v_step].real(), r.state);
        EXPECT_EQ(p[v_x].real(), r.x);
        EXPECT_EQ(b[v_count].real(), r.step >= 35 ? 1 : 0);
    }
}

// `work` sends one block per 28 steps, or per 20 at 25 health or less, each toward the body's
// side; the body stays hidden and harmless meanwhile.
TEST(Boss06, WorkSendsTheBlocksAtThePaceOfItsHealth)
{
    struct Case {
        double hp;
        int period;
        const char* state;
    };
    for (const Case& k : {Case{50, 28, "move"}, Case{25, 20, "move2"}}) {
        SCOPED_TRACE(k.hp);
        BossRoom room(3040, kScreen);
        const Value boss = Bring(k.hp);
        const Code::Target b = kCode.at(boss);
        BossRoom::Work(boss);
        EXPECT_EQ(Anim(b), k.state);
        EXPECT_EQ(b[v_step].real(), 0);
        EXPECT_EQ(b[v_count].real(), 0);
        std::vector<int> sent;
        for (int n = 1; n <= 3 * k.period; ++n) {
            room.Run(1);
            for (int i = static_cast<int>(sent.size()); i < 19; ++i)
                if (Block(b, i)[v_sprite_index].real() == kFlying) sent.push_back(n);
        }
        EXPECT_EQ(sent, (std::vector<int>{k.period, 2 * k.period, 3 * k.period}));
        EXPECT_EQ(Block(b, 0)[v_image_xscale].real(), 1);
        EXPECT_FALSE(b[v_visible].get().truthy());
        EXPECT_EQ(b[v_ap].real(), 0);
        EXPECT_EQ(b[v_miss].real(), 1);
    }
}

// The nineteenth arrival, and only it, shows the body, harmful, and opens it.
TEST(Boss06, TheNineteenthArrivalShowsTheBody)
{
    BossRoom room(3040, kScreen);
    const Value boss = Bring(25);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    std::vector<double> counts;
    int n = 0;
    for (; Anim(b) != "shot" && n < 500; ++n) {
        room.Run(1);
        if (counts.empty() || counts.back() != b[v_count].real()) counts.push_back(b[v_count].real());
        if (Anim(b) != "shot") {
            ASSERT_FALSE(b[v_visible].get().truthy()) << n;
        }
    }
    EXPECT_EQ(counts.size(), 20u) << "one arrival at a time, from 0 to 19";
    EXPECT_EQ(counts.back(), 19);
    EXPECT_EQ(n, 19 * 20 + 7 + 58) << "the last block, sent at 380, flies from its 8th step on, 232 px at 4";
    EXPECT_TRUE(b[v_visible].get().truthy());
    EXPECT_EQ(b[v_ap].real(), 6);
    for (int k = 0; k < 19; ++k) {
        EXPECT_LE(Block(b, k)[v_x].real(), kHomes[k].x);
        EXPECT_GT(Block(b, k)[v_x].real(), kHomes[k].x - 4);
    }
}

// Open: hittable only from frame counter 20 to 120, each hit followed by 15 steps of immunity;
// aimed shots at 6 px per step at 30 and 90. At 140 the body jumps to its mirrored place facing
// the other way and `work` sends the blocks again, at the pace its health now sets; a block whose
// target lies behind it arrives in its first flying step.
TEST(Boss06, TheOpenBodyFiresTwiceThenChangesSides)
{
    BossRoom room(3040, kScreen);
    const Value boss = Bring(27);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    for (int k = 0; k < 19; ++k) kCode.invoke(b[v_ok]);
    ASSERT_EQ(Anim(b), "shot");
    EXPECT_EQ(b[v_image_index].real(), 2);
    std::vector<int> hits, shots;
    NewOnes fresh(kShot);
    const double bodyX = b[v_x].real(), bodyY = b[v_y].real();
    for (int n = 1; n <= 140; ++n) {
        if (GameHarness::Count(kBuster) == 0) BossRoom::ShotAt(bodyX, bodyY - 16);
        const double hp = b[v_hp].real();
        room.Run(1);
        if (b[v_hp].real() < hp) hits.push_back(n);
        for (const Code::Target& s : fresh.Take()) {
            shots.push_back(n);
            EXPECT_EQ(s[v_xstart].real(), bodyX);
            EXPECT_EQ(s[v_ystart].real(), bodyY);
            EXPECT_EQ(s[v_speed].real(), 6);
            EXPECT_NEAR(s[v_direction].real(), Direction(bodyX, bodyY, 3040, 191 - 12), 1e-3);
        }
        if (n == 20) {
            EXPECT_EQ(b[v_hurt_time].real(), Time() + 5);
        }
    }
    EXPECT_EQ(hits, (std::vector<int>{20, 35, 50, 65, 80, 95, 110}));
    EXPECT_EQ(shots, (std::vector<int>{30, 90}));
    EXPECT_EQ(b[v_image_xscale].real(), -1);
    EXPECT_EQ(b[v_x].real(), 3106);
    EXPECT_EQ(b[v_y].real(), 96);
    EXPECT_EQ(Anim(b), "move2") << "20 health now";
    EXPECT_FALSE(b[v_visible].get().truthy());
    EXPECT_EQ(b[v_ap].real(), 0);
    EXPECT_EQ(b[v_miss].real(), 1);
    EXPECT_EQ(b[v_count].real(), 0);
    room.Run(20 + 8);
    const Code::Target first = Block(b, 0);
    EXPECT_EQ(first[v_image_xscale].real(), -1);
    EXPECT_EQ(first[v_step].real(), 2) << "3208 is past its mirrored home 3152 already";
    EXPECT_EQ(first[v_x].real(), 3212);
    EXPECT_EQ(b[v_count].real(), 1);
}

}  // namespace boss06_test
