// o_boss08, the second arena boss of stage 7: its cycle of volley, dash, jump with its air volley,
// fall, dash and volley again; its bounces off walls on the ground and in the air; its drawing.
// Its death in its arena is a case of boss07_test.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/boss_room.h"
#include "support/draw_spy.h"

namespace boss08_test {

using game::Code;
using game::Value;
using namespace game;
using namespace boss_room;

constexpr int32_t kBoss = 38, kShot = 81;
constexpr int32_t kMask = 171, kRushMask = 214;

Arena Walled() { return Arena{.left = 32, .right = 608}; }

// From `work` on: the volley's five shots straight at the player 20 steps apart from 16 px ahead
// and 11 above, the dash 120 steps in (low, 2 to 4 px per step along `xd`), after 100 steps the
// jump (mask upright again), its apex 30 steps later, where it hangs at one height drifting 2 px
// per step and fires nine shots down and forward every 16 steps from 10 px ahead and 6 above; the
// fall 160 steps after the apex, the dash on landing, and after that dash the volley.
TEST(Boss08, ItsCycleOfVolleyDashJumpAndAirVolley)
{
    BossRoom room(280, Arena{.left = 32, .right = 300});  // all in view: the shots live
    const Value boss = BossRoom::Make(kBoss, 150, 200);
    const Code::Target b = kCode.at(boss);
    EXPECT_EQ(Anim(b), "wait");
    EXPECT_EQ(b[v_hp].real(), 45);
    EXPECT_EQ(b[v_ap].real(), 0);
    EXPECT_EQ(b[v_miss].real(), 1);
    EXPECT_EQ(b[v_ai].real(), 1);
    BossRoom::Work(boss);
    EXPECT_EQ(b[v_ap].real(), 4);
    EXPECT_EQ(b[v_miss].real(), 0);
    EXPECT_EQ(b[v_xd].real(), 1);

    std::vector<std::pair<std::string, int>> states{{Anim(b), 0}};
    struct Shot {
        int step;
        double dir, dx, dy;  // its first place from the boss's origin
    };
    std::vector<Shot> shots;
    NewOnes fresh(kShot);
    double hover = 0, lastX = 0, side = 0;
    int n = 0;
    while (states.size() < 7 && n < 800) {
        const double x = b[v_x].real();
        room.Run(1);
        ++n;
        for (const Code::Target& s : fresh.Take())
            shots.push_back({n, s[v_direction].real(), s[v_xstart].real() - b[v_x].real(), s[v_ystart].real() - b[v_y].real()});
        if (Anim(b) != states.back().first) {
            states.emplace_back(Anim(b), n);
            if (Anim(b) == "rush") {
                EXPECT_EQ(b[v_mask_index].real(), kRushMask);
                EXPECT_EQ(b[v_hh].real(), 15);
                EXPECT_EQ(b[v_image_xscale].real(), b[v_xd].real());
                const double speed = b[v_xspd].real() * b[v_xd].real();
                EXPECT_TRUE(speed == 2 || speed == 3 || speed == 4) << speed;
            }
            if (Anim(b) == "jump") {
                EXPECT_EQ(b[v_mask_index].real(), kMask);
            }
            if (Anim(b) == "ashot") hover = b[v_y].real(), lastX = b[v_x].real(), side = b[v_xd].real();
        } else if (Anim(b) == "ashot") {
            EXPECT_EQ(b[v_y].real(), hover) << "it hangs at the apex";
            if (b[v_xd].real() == side) {  // else it met a wall
                EXPECT_EQ(b[v_x].real() - lastX, 2 * side) << n;
            }
            lastX = b[v_x].real();
            side = b[v_xd].real();
        } else if (Anim(b) == "shot") {
            EXPECT_EQ(b[v_x].real(), x) << "it stands";
        }
    }
    const std::vector<std::string> cycle{"shot", "rush", "jump", "ashot", "fall", "rush", "shot"};
    ASSERT_EQ(states.size(), cycle.size());
    for (size_t i = 0; i < cycle.size(); ++i) EXPECT_EQ(states[i].first, cycle[i]);
    EXPECT_EQ(states[1].second, 120);
    EXPECT_EQ(states[2].second, 220);
    EXPECT_EQ(states[3].second, 250);
    EXPECT_EQ(states[4].second, 250 + 159) << "the 160th step of the hover";
    EXPECT_EQ(states[6].second - states[5].second, 99) << "the landing's step is the dash's first";
    EXPECT_EQ(b[v_ai].real(), 1);
    EXPECT_LT(hover, 199 - 80);

    ASSERT_EQ(shots.size(), 14u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shots[i].step, 20 * (i + 1));
        EXPECT_EQ(shots[i].dir, 0) << "straight at the player, to the right";
        EXPECT_NEAR(shots[i].dx, 16, 1e-3);
        EXPECT_NEAR(shots[i].dy, -11, 1e-3);
    }
    for (int i = 5; i < 14; ++i) {
        EXPECT_EQ(shots[i].step, 250 + 15 + 16 * (i - 5));
        EXPECT_EQ(shots[i].dir, 315) << "down toward the player's side";
        EXPECT_NEAR(shots[i].dx, 10, 1e-3);
        EXPECT_NEAR(shots[i].dy, -6, 1e-3);
    }
}

// In the volley it faces the player every step; dashing, a solid turns its side, facing and speed;
// hovering, a solid turns its side and drift but its facing stays with the player, and the next
// dash goes the turned way.
TEST(Boss08, WallsTurnItsDashAndItsDrift)
{
    BossRoom room(280, Walled());
    const Value boss = BossRoom::Make(kBoss, 590, 200);
    const Code::Target b = kCode.at(boss);
    BossRoom::Work(boss);
    room.Run(1);
    EXPECT_EQ(b[v_image_xscale].real(), -1);
    Self(boss).run(mvl_Script_anim_switch, Text{"rush"});
    const double speed = b[v_xspd].real();
    ASSERT_GT(speed, 0);
    int n = 0;
    while (b[v_xd].real() > 0 && n < 20) room.Run(1), ++n;
    EXPECT_EQ(b[v_x].real(), 608 - 6);
    EXPECT_EQ(b[v_image_xscale].real(), -1);
    EXPECT_EQ(b[v_xspd].real(), -speed);
    room.Run(1);
    EXPECT_EQ(b[v_x].real(), 602 - speed);

    b[v_x] = 598;
    b[v_y] = 120;
    b[v_xd] = 1;
    Self(boss).run(mvl_Script_anim_switch, Text{"jump"});
    b[v_yspd] = -0.1;  // the apex next step
    room.Run(1);
    ASSERT_EQ(Anim(b), "ashot");
    EXPECT_EQ(b[v_xspd].real(), 2);
    n = 0;
    while (b[v_xd].real() > 0 && n < 10) room.Run(1), ++n;
    EXPECT_EQ(b[v_x].real(), 602);
    EXPECT_EQ(b[v_xspd].real(), -2);
    EXPECT_EQ(b[v_image_xscale].real(), -1) << "toward the player";
    room.Run(3);
    EXPECT_EQ(b[v_x].real(), 596);
    b[v_count] = 9;
    room.RunUntil(b, "rush");
    EXPECT_EQ(b[v_y].real(), 199) << "it fell to the floor";
    EXPECT_EQ(b[v_xd].real(), -1);
    EXPECT_LT(b[v_xspd].real(), 0);
}

// Its own drawing: its frame at its origin with its facing, 3 px further forward in the shooting
// pose (frame 2).
TEST(Boss08, ItsShootingPoseIsDrawnForward)
{
    BossRoom room(280, Walled());
    const Value boss = BossRoom::Make(kBoss, 150, 200);
    const Code::Target b = kCode.at(boss);
    const Code::Target player = kCode.at(room.Character());
    draw_spy::Install();
    for (const char* state : {"wait", "shot"}) {
        for (const double px : {280.0, 40.0}) {
            SCOPED_TRACE(std::string(state) + " " + std::to_string(px));
            player[v_x] = px;
            Self(boss).run(mvl_Script_anim_switch, Text{state});
            draw_spy::g_calls.clear();
            room.Run(1);
            const double frame = std::string(state) == "shot" ? 2 : 0;
            const double xs = std::string(state) == "shot" ? (px > 150 ? 1 : -1) : b[v_image_xscale].real();
            const auto drawn = draw_spy::Calls("draw_sprite_ext", b[v_sprite_index].real());
            ASSERT_EQ(drawn.size(), 1u);
            EXPECT_EQ(drawn[0][1], frame);
            EXPECT_EQ(drawn[0][2], 150 + (frame == 2 ? 3 * xs : 0));
            EXPECT_EQ(drawn[0][4], xs);
        }
    }
}

}  // namespace boss08_test
