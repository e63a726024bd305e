// o_boss05 and its variant o_boss05a: the walk and its seeded length, the shooting phases of one,
// one and two shots that face the player and then walk on the old way, the turns inside the view's
// sides with the camera scrolled, the hop at a wall and the shot after every landing, the firing
// frame drawn ahead of the mask, and a boss brought in above the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/boss_room.h"
#include "support/draw_spy.h"

namespace boss05_test {

using game::Code;
using game::Value;
using namespace game;
using namespace boss_room;

constexpr int32_t kBoss = 111, kRematch = 73, kShot = 96, kBossSprite = 135;

const Text kShotState{"shot"};

// The walk: xspd -2.4, facing left, 50 to 90 steps (a real count, the seeded draw) of which the
// last does not move; then the phase: facing the player (to the right), one shot on the 15th step
// of the 50-step cycle at 18 px ahead and 18 up, init(1); at the cycle's end the boss walks on to
// the left. Over four phases the boss fires 1, 1, 2 and 1 shots, the third phase two cycles long.
TEST(Boss05, WalksThenFacesThePlayerAndFiresOneOneThenTwo)
{
    BossRoom room(400);
    const Value boss = room.Boss(kBoss, 300);
    const Code::Target b = kCode.at(boss);
    room.Run(5);
    EXPECT_EQ(Anim(b), "wait");
    EXPECT_EQ(b[v_y].real(), 199) << "standing on the floor";
    BossRoom::Work(boss);
    EXPECT_EQ(Anim(b), "walk");
    EXPECT_EQ(b[v_miss].real(), 0);
    EXPECT_EQ(b[v_xd].real(), -1);
    EXPECT_NEAR(b[v_xspd].real(), -2.4, 1e-9);
    EXPECT_EQ(b[v_image_xscale].real(), -1);
    const double walk = b[v_act_time].real();
    EXPECT_GE(walk, 50);
    EXPECT_LT(walk, 90);
    EXPECT_NE(walk, std::floor(walk)) << "a real count";
    const double x0 = b[v_x].real();
    const int walked = room.RunUntil(b, "shot");
    EXPECT_EQ(walked, static_cast<int>(std::ceil(walk)));
    EXPECT_NEAR(b[v_x].real(), x0 - 2.4 * (walked - 1), 0.01) << "the last walking step stands";
    EXPECT_EQ(b[v_image_xscale].real(), 1) << "it faces the player";

    NewOnes shots(kShot);
    std::vector<int> perPhase;
    for (int phase = 0; phase < 4; ++phase) {
        SCOPED_TRACE(phase);
        int fired = 0, steps = 0;
        while (Anim(b) == "shot" && steps < 200) {
            room.Run(1);
            ++steps;
            for (const Code::Target& s : shots.Take()) {
                ++fired;
                EXPECT_EQ(b[v_anim_time].real(), 15) << "the 15th step of the cycle";
                EXPECT_EQ(b[v_image_index].real(), 7);
                EXPECT_EQ(s[v_xstart].real(), b[v_x].real() + 18);
                EXPECT_EQ(s[v_ystart].real(), b[v_y].real() - 18);
                EXPECT_EQ(s[v_xd].real(), 1);
            }
        }
        perPhase.push_back(fired);
        EXPECT_EQ(steps + 1, fired * 50) << "cycles of 50 steps, the step that entered the phase the first";
        EXPECT_EQ(Anim(b), "walk");
        EXPECT_EQ(b[v_image_xscale].real(), -1) << "it walks on the old way";
        EXPECT_NEAR(b[v_xspd].real(), -2.4, 1e-9);
        b[v_act_time] = 2;
        room.RunUntil(b, "shot");
    }
    EXPECT_EQ(perPhase, (std::vector<int>{1, 1, 2, 1}));
}

// With the camera at x 160, the walk turns at 32 px from the view's sides (o_boss05a: 48): the
// step that starts at or past the margin turns it and moves it back at once.
TEST(Boss05, TurnsInsideTheViewNotTheRoom)
{
    struct Case {
        const char* name;
        int32_t object;
        double margin;
    };
    const Case cases[] = {{"o_boss05", kBoss, 32}, {"o_boss05a", kRematch, 48}};
    const Arena a{.width = 800, .left = 0, .right = 800, .camX = 160};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BossRoom room(0, a);
        const Value boss = room.Boss(k.object, 320);
        const Code::Target b = kCode.at(boss);
        BossRoom::Work(boss);
        double lo = 1e9, hi = -1e9;
        int turns = 0;
        double xspd = b[v_xspd].real();
        for (int i = 0; i < 320 && turns < 3; ++i) {
            b[v_act_time] = 1000;
            lo = std::min(lo, b[v_x].real());
            hi = std::max(hi, b[v_x].real());
            room.Run(1);
            if (b[v_xspd].real() != xspd) {
                ++turns;
                xspd = b[v_xspd].real();
                EXPECT_EQ(b[v_image_xscale].real(), xspd > 0 ? 1 : -1);
                EXPECT_EQ(b[v_xd].real(), xspd > 0 ? 1 : -1);
            }
        }
        EXPECT_EQ(turns, 3);
        EXPECT_LE(lo, 160 + k.margin);
        EXPECT_GT(lo, 160 + k.margin - 2.4);
        EXPECT_GE(hi, 480 - k.margin);
        EXPECT_LT(hi, 480 - k.margin + 2.4);
    }
}

// A wall met while walking: a hop at -4 with the walking speed kept; the landing is followed by a
// shooting phase, its shot on the phase's 15th step.
TEST(Boss05, AWallMakesItHopAndItShootsOnLanding)
{
    BossRoom room(0, {.left = 120});
    const Value boss = room.Boss(kBoss, 200);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    int n = 0;
    while (Anim(b) == "walk" && n++ < 100) {
        b[v_act_time] = 1000;
        room.Run(1);
    }
    ASSERT_EQ(Anim(b), "jump");
    EXPECT_EQ(b[v_x].real() - 6, 120) << "against the wall";
    EXPECT_EQ(b[v_yspd].real(), -4);
    EXPECT_NEAR(b[v_xspd].real(), -2.4, 1e-9);
    const double y = b[v_y].real();
    double top = y;
    n = 0;
    while (Anim(b) == "jump" && n++ < 100) {
        room.Run(1);
        top = std::min(top, b[v_y].real());
    }
    EXPECT_EQ(Anim(b), "shot");
    EXPECT_LT(top, y - 30);
    EXPECT_EQ(b[v_y].real(), y) << "back on the floor";
    room.Run(13);
    EXPECT_EQ(GameHarness::Count(kShot), 0);
    room.Run(1);
    EXPECT_EQ(GameHarness::Count(kShot), 1) << "the 15th step of the phase, the landing's own the first";
}

// The firing frame 7 is drawn 5 px ahead, frame 6 at the origin; the mask stays where it is.
TEST(Boss05, TheFiringFrameIsDrawnAheadOfTheMask)
{
    BossRoom room(0);
    const Value boss = room.Boss(kBoss, 200);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    Self(boss).run(mvl_Script_anim_switch, kShotState);
    draw_spy::Install();
    struct Seen {
        double frame, drawnX, left, right;
    };
    std::vector<Seen> seen;
    for (int i = 0; i < 16; ++i) {
        draw_spy::g_calls.clear();
        room.Run(1);
        const auto body = draw_spy::Calls("draw_sprite_ext", kBossSprite);
        ASSERT_EQ(body.size(), 1u);
        seen.push_back({body[0][1], body[0][2], b[v_bbox_left].real(), b[v_bbox_right].real()});
    }
    const double x = b[v_x].real();
    EXPECT_EQ(seen[13].frame, 6);
    EXPECT_EQ(seen[13].drawnX, x);
    EXPECT_EQ(seen[14].frame, 7);
    EXPECT_EQ(seen[14].drawnX, x - 5) << "facing left";
    EXPECT_EQ(seen[14].left, seen[13].left);
    EXPECT_EQ(seen[14].right, seen[13].right);
}

// Made 40 px above the floor, the waiting boss falls, lands into a shooting phase and walks left
// before work() ever came, unhittable all the while.
TEST(Boss05, ABossMadeInTheAirWalksLeftAfterItsLandingShot)
{
    BossRoom room(0);
    const Value boss = BossRoom::Make(kBoss, 200, 160);
    const Code::Target b = kCode.at(boss);
    room.Run(1);
    EXPECT_EQ(Anim(b), "jump");
    room.RunUntil(b, "shot", 100);
    EXPECT_EQ(b[v_y].real(), 199);
    room.RunUntil(b, "walk", 100);
    EXPECT_EQ(Anim(b), "walk");
    EXPECT_EQ(b[v_image_xscale].real(), -1);
    EXPECT_NEAR(b[v_xspd].real(), -2.4, 1e-9);
    EXPECT_EQ(b[v_miss].real(), 1);
}

}  // namespace boss05_test
