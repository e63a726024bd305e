// The intro actors of the pre-stage scene (o_boss01_cut to o_boss05_cut, o_morv): dropped at y 64
// over a floor they hop 19 px, fall, land, play their idle once and stand for good, each by its own
// frames and times; over no ground they fall on at 6 px a step. o_boss03_cut tosses and catches the
// item it holds, which ends its idle, and draws the item behind itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "support/boss_room.h"
#include "support/draw_spy.h"

namespace intro_actors_test {

using namespace game;
using namespace boss_room;

constexpr double kDropY = 64;
constexpr double kFloor = 120;
constexpr double kFeet = kFloor - 1;
constexpr int32_t kBoss03Cut = 93;
constexpr double kItem = 69;

// A floor from x 0 to 320 with its top at y 120; x beyond 336 has no ground.
Arena Floor()
{
    Arena a;
    a.right = 320;
    a.floor = kFloor;
    return a;
}

struct Row {
    const char* name;
    int32_t object;
    double jumpFrame;
    std::vector<double> idle;  // the idle's frames, from the landing (idle step 1) on
    std::vector<int> from;     // the idle step on which each frame after the first begins
    int standAt;               // the idle step that already shows the stand frame
    double standFrame;
};
const Row kRows[] = {
    {"o_boss01_cut", 137, 3, {2, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110}, 120, 0},
    {"o_boss02_cut", 86, 7, {1, 0, 1, 2}, {6, 60, 70}, 120, 2},
    {"o_boss03_cut", 93, 4, {1, 0}, {50}, 89, 1},
    {"o_boss04_cut", 75, 5, {2, 0, 2, 3, 4, 3, 4, 3}, {10, 60, 70, 80, 90, 100, 110}, 120, 4},
    {"o_boss05_cut", 88, 3, {2, 0, 1}, {8, 70}, 80, 2},
    {"o_morv", 195, 0, {0, 2, 0, 1, 0, 1}, {60, 70, 80, 90, 100}, 110, 0},
};

// What one actor showed after each step.
struct Shown {
    std::string anim;
    double frame, y;
};

TEST(IntroActors, EachHopsLandsPlaysItsIdleOnceAndStands)
{
    BossRoom room(0, Floor());
    std::vector<Value> actors;
    for (size_t i = 0; i < std::size(kRows); ++i) actors.push_back(BossRoom::Make(kRows[i].object, 30 + 50 * i, kDropY));
    const Value falling = BossRoom::Make(195, 480, kDropY);
    for (size_t i = 0; i < actors.size(); ++i) {
        SCOPED_TRACE(kRows[i].name);
        const Code::Target a = kCode.at(actors[i]);
        EXPECT_EQ(a[v_object_index].real(), kRows[i].object);
        EXPECT_EQ(Anim(a), "jump");
        EXPECT_EQ(a[v_image_index].real(), kRows[i].jumpFrame);
        EXPECT_EQ(a[v_depth].real(), 6);
    }

    std::vector<std::vector<Shown>> shown(actors.size());
    std::vector<double> fallingY;
    for (int step = 1; step <= 200; ++step) {
        room.Run(1);
        for (size_t i = 0; i < actors.size(); ++i) {
            const Code::Target a = kCode.at(actors[i]);
            shown[i].push_back({Anim(a), a[v_image_index].real(), a[v_y].real()});
        }
        fallingY.push_back(kCode.at(falling)[v_y].real());
    }

    for (size_t i = 0; i < actors.size(); ++i) {
        const Row& r = kRows[i];
        SCOPED_TRACE(r.name);
        const std::vector<Shown>& s = shown[i];
        // Made at 64, lifted 1 px by the enemy parent: 19 px up in 19 steps.
        EXPECT_NEAR(s[18].y, kDropY - 1 - 19, 1e-3);
        for (int n = 0; n < 19; ++n) EXPECT_LT(s[n].y, n == 0 ? kDropY - 1 : s[n - 1].y) << n;
        size_t landing = 0;
        while (landing < s.size() && s[landing].anim == "jump") {
            EXPECT_EQ(s[landing].frame, r.jumpFrame) << landing;
            ++landing;
        }
        ASSERT_LT(landing, s.size());
        EXPECT_EQ(s[landing].y, kFeet);
        // Idle step k is s[landing + k - 1].
        auto idle = [&](int k) { return s[landing + static_cast<size_t>(k) - 1]; };
        EXPECT_EQ(idle(1).anim, "idle");
        size_t frame = 0;
        for (int k = 1; k < r.standAt; ++k) {
            if (frame < r.from.size() && k == r.from[frame]) ++frame;
            EXPECT_EQ(idle(k).frame, r.idle[frame]) << "idle step " << k;
        }
        EXPECT_EQ(frame + 1, r.idle.size()) << "every frame shown";
        EXPECT_EQ(idle(r.standAt - 1).anim, "idle");
        EXPECT_EQ(idle(r.standAt).anim, "stand");
        EXPECT_EQ(idle(r.standAt).frame, r.standFrame);
        EXPECT_EQ(s.back().anim, "stand");
        EXPECT_EQ(s.back().frame, r.standFrame);
        EXPECT_EQ(s.back().y, kFeet);
    }

    // Over no ground: still in the air, 6 px a step.
    EXPECT_EQ(Anim(kCode.at(falling)), "jump");
    EXPECT_EQ(kCode.at(falling)[v_yspd].real(), 6);
    for (size_t n = 100; n < fallingY.size(); ++n) EXPECT_NEAR(fallingY[n] - fallingY[n - 1], 6, 1e-9) << n;
}

// The item (sprite 69) of o_boss03_cut as drawn in the last step, and whether the actor's own
// picture was drawn after it.
struct Item {
    double x = -1, y = -1;
    bool behind = false;
};
Item ItemDrawn()
{
    Item item;
    for (const draw_spy::Call& call : draw_spy::g_calls) {
        if (call.name == "draw_sprite" && call.args[0] == kItem) item = {call.args[2], call.args[3], false};
        if (call.name == "draw_self" && item.x >= 0) item.behind = true;
    }
    return item;
}

TEST(IntroActors, Boss03TossesItsItemAndStandsWhenItCatchesIt)
{
    BossRoom room(0, Floor());
    draw_spy::Install();
    const Value actor = BossRoom::Make(kBoss03Cut, 160, kDropY);
    const Code::Target a = kCode.at(actor);
    int idleStep = 0;
    double top = kFeet;
    for (int step = 1; step <= 200 && Anim(a) != "stand"; ++step) {
        draw_spy::g_calls.clear();
        room.Run(1);
        const Item item = ItemDrawn();
        EXPECT_EQ(item.x, 168) << step;
        EXPECT_TRUE(item.behind) << step;
        const double y = a[v_y].real();
        if (Anim(a) == "jump") {
            EXPECT_EQ(item.y, y - 23) << "in the hand, falling in; step " << step;
            continue;
        }
        ++idleStep;
        if (Anim(a) == "stand") break;
        if (idleStep < 50) {
            EXPECT_EQ(item.y, y - 17) << "at rest; idle step " << idleStep;
        } else {
            EXPECT_EQ(a[v_image_index].real(), 0);
            EXPECT_NEAR(item.y, a[v_by].real(), 1e-9);
            top = std::min(top, item.y);
        }
    }
    EXPECT_EQ(idleStep, 89);
    EXPECT_EQ(Anim(a), "stand");
    EXPECT_NEAR(top, kFeet - 23 - 19, 1e-6) << "tossed 19 px up";
    EXPECT_EQ(ItemDrawn().y, kFeet - 17);
    room.Run(60);
    EXPECT_EQ(Anim(a), "stand");
}

// With a gravity too weak to bring the item back before the idle wraps at 120, the item stops in the
// air, the first frame shows again and the next toss starts anew from the hand.
TEST(IntroActors, Boss03TossesAnewWhenTheIdleWrapsFirst)
{
    BossRoom room(0, Floor());
    const Value actor = BossRoom::Make(kBoss03Cut, 160, kDropY);
    const Code::Target a = kCode.at(actor);
    room.RunUntil(a, "idle");
    a[v_grav] = 0.02;
    room.Run(49);
    EXPECT_EQ(a[v_anim_index].real(), 1) << "idle step 50: the toss";
    EXPECT_EQ(a[v_by].real(), kFeet - 23);
    room.Run(70);
    EXPECT_EQ(a[v_anim_index].real(), 0) << "idle step 120: the wrap";
    EXPECT_EQ(a[v_image_index].real(), 1);
    EXPECT_EQ(Anim(a), "idle");
    const double stopped = a[v_by].real();
    EXPECT_LT(stopped, kFeet - 23 - 19) << "still rising";
    room.Run(30);
    EXPECT_EQ(a[v_by].real(), stopped) << "the item stays put";
    room.Run(20);
    EXPECT_EQ(a[v_anim_index].real(), 1) << "idle step 170";
    EXPECT_EQ(a[v_by].real(), kFeet - 23);
    EXPECT_EQ(a[v_yd].real(), -2);
}

}  // namespace intro_actors_test
