// The moving platforms: the track platform along its track, its crossing form over a marker (and
// the pause that wakes everything while a crossing runs), and the hovering gun platform with its
// decisions, its volleys and the player it lands and carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "support/character_room.h"
#include "support/draw_spy.h"

namespace moving_platforms_test {

using game::Code;
using game::Value;
using namespace game;
using namespace character_room;

constexpr int32_t kX = 97, kTrack = 18, kCrossing = 133, kMarker = 140, kHover = 20, kShot = 192;
constexpr int32_t kEnter = 13;

Code::Target At(const Value& inst) { return kCode.at(inst); }
bool Active(const Value& inst) { return ScriptRoom::Builtin("instance_exists", {inst}).truthy(); }

// A track platform at (x, y) running toward tx.
Value Track(double x, double y, double tx)
{
    const Value p = CharacterRoom::Create(x, y, kTrack);
    At(p)[v_tx] = tx;
    return p;
}

// It turns before it moves: a track of length 0 alternates -1, +1; a whole-number track ends
// exactly at both ends; a fractional one overshoots its far end by less than a pixel.
TEST(TrackPlatform, ItRunsItsTrackAndTurnsBeforeMoving)
{
    struct Case {
        const char* what;
        double x, tx;
        std::vector<double> xs;  // after each step
    };
    const Case cases[] = {
        {"a track of length 0", 100, 100, {99, 100, 99, 100, 99, 100}},
        {"to the right", 100, 103, {101, 102, 103, 102, 101, 100, 101}},
        {"to the left first", 100, 97, {99, 98, 97, 98, 99, 100, 99}},
        {"a fractional track", 100, 101.5, {101, 102, 101, 100, 101, 102}},
    };
    CharacterRoom room;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Value p = Track(k.x, 300, k.tx);
        std::vector<double> xs;
        for (size_t i = 0; i < k.xs.size(); ++i) {
            room.Run(1);
            xs.push_back(At(p)[v_x].real());
        }
        EXPECT_EQ(xs, k.xs);
        ScriptRoom::Builtin("instance_destroy", {p});
    }
}

// Steps until the character stands (at most 30).
void Land(CharacterRoom& room)
{
    for (int i = 0; i < 30 && room.Anim() != "stand"; ++i) room.Run(1);
    ASSERT_EQ(room.Anim(), "stand");
}

// The player standing on it moves with it through its own motion, keeps its own speed, and stops
// at a wall while the platform goes on.
TEST(TrackPlatform, ItCarriesThePlayerUpToAWall)
{
    CharacterRoom room;
    room.Spawn(kX, 116, kOnFloor, {{kSolid, 140, 144, 2}});
    const Value p = Track(100, kFloor, 200);
    room.Me()[v_y] = kOnFloor, room.Me()[v_yspd] = 0;
    Land(room);
    const double px = At(p)[v_x].real(), x = room.X();
    room.Run(4);
    EXPECT_EQ(At(p)[v_x].real(), px + 4);
    EXPECT_EQ(room.X(), x + 4);
    EXPECT_EQ(room.Xspd(), 0) << "its own speed is given back";
    room.Run(20);
    EXPECT_EQ(At(p)[v_x].real(), px + 24);
    EXPECT_EQ(room.X(), 134) << "against the wall";
    EXPECT_EQ(room.Anim(), "stand");
}

// What carries the player along the track, step by step: the platform or its crossing form, and
// the frame the crossing form shows.
struct Carrier {
    double x;
    bool crossing;
    double frame;
    bool platformAwake;
};
Carrier Now(const Value& platform)
{
    if (GameHarness::Count(kCrossing) > 0) {
        const Code::Target c = kCode.at(kCrossing);
        return {c[v_x].real(), true, c[v_image_index].real(), Active(platform)};
    }
    return {At(platform)[v_x].real(), false, 0, Active(platform)};
}

// Over a marker the crossing form takes over at the platform's x and runs on at its speed: frame 1
// once it has been over the marker 5 steps, frame 0 again past it, and 5 steps past the marker the
// platform is back at its x, asleep until then.
TEST(TrackPlatform, TheCrossingFormTakesOverTheMarker)
{
    CharacterRoom room;
    const Value p = Track(100, kFloor, 300);
    CharacterRoom::Create(130, kFloor + 8, kMarker);
    std::vector<Carrier> steps;
    for (int i = 0; i < 60; ++i) {
        room.Run(1);
        steps.push_back(Now(p));
    }
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i].x, 101 + static_cast<double>(i)) << "one pixel a step, step " << i;
    size_t first = 0, past = 0, back = 0;
    while (first < steps.size() && !steps[first].crossing) ++first;
    for (past = first; past < steps.size() && steps[past].crossing && !(steps[past].frame == 1 && past + 1 < steps.size() && steps[past + 1].frame == 0); ++past) {
    }
    for (back = first; back < steps.size() && steps[back].crossing; ++back) {
    }
    ASSERT_LT(back, steps.size());
    for (size_t i = first; i < back; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].frame, i >= first + 5 && i <= past ? 1 : 0);
    }
    EXPECT_GT(past, first + 5);
    EXPECT_EQ(back, past + 6) << "5 steps past the marker";
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i].platformAwake, i < first || i >= back) << i;
    EXPECT_EQ(GameHarness::Count(kCrossing), 0);
    EXPECT_EQ(GameHarness::Count(kTrack), 1);
}

// Closing the pause wakes every instance, the platform asleep under its crossing form too; it goes
// back to sleep, so the crossing ends with one platform, never a second crossing form.
TEST(TrackPlatform, APauseDuringACrossingLeavesOnePlatform)
{
    CharacterRoom room;
    const Value p = Track(100, 300, 300);
    CharacterRoom::Create(140, 308, kMarker);
    while (GameHarness::Count(kCrossing) == 0) room.Run(1);
    room.Run(3);
    room.Press({kEnter});
    ASSERT_TRUE(kCode.at(150)[v_pause].get().truthy());
    room.Press({kEnter});
    ASSERT_FALSE(kCode.at(150)[v_pause].get().truthy());
    EXPECT_FALSE(Active(p)) << "asleep again";
    int most = 0;
    for (int i = 0; i < 40; ++i) {
        room.Run(1);
        most = std::max(most, GameHarness::Count(kCrossing) + (Active(p) ? 1 : 0));
    }
    EXPECT_EQ(most, 1);
    EXPECT_EQ(GameHarness::Count(kCrossing), 0);
    EXPECT_TRUE(Active(p));
}

// A hover platform at (x, y) with init(dx, dy).
Value Hover(double x, double y, double dx, double dy)
{
    const Value h = CharacterRoom::Create(x, y, kHover);
    kCode.invoke(At(h)[v_init], dx, dy);
    return h;
}

// init gives the rectangle from the placed position toward the offsets; it starts toward dx and
// either stays or goes toward dy.
TEST(HoverPlatform, InitSetsTheRectangleAndTheStartingSpeeds)
{
    struct Case {
        double dx, dy;
        double minX, maxX, minY, maxY, xspd;
        std::set<double> yspd;
    };
    const Case cases[] = {
        {-72, -96, 128, 200, 104, 200, -0.5, {-0.5, 0}},
        {48, 120, 200, 248, 200, 320, 0.5, {0, 0.5}},
        {24, -72, 200, 224, 128, 200, 0.5, {-0.5, 0}},
    };
    CharacterRoom room;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.dx);
        std::set<double> seen;
        for (int i = 0; i < 12; ++i) {
            const Value h = Hover(200, 200, k.dx, k.dy);
            const Code::Target t = At(h);
            EXPECT_EQ(t[v_min_x].real(), k.minX);
            EXPECT_EQ(t[v_max_x].real(), k.maxX);
            EXPECT_EQ(t[v_min_y].real(), k.minY);
            EXPECT_EQ(t[v_max_y].real(), k.maxY);
            EXPECT_EQ(t[v_xspd].real(), k.xspd);
            EXPECT_EQ(t[v_mdis].real(), 48);
            seen.insert(t[v_yspd].real());
            ScriptRoom::Builtin("instance_destroy", {h});
        }
        EXPECT_EQ(seen, k.yspd);
    }
}

// At a decision (every 48th step, after the move) it turns back from a side it has reached and
// picks a vertical speed that never leaves the top or bottom edge outward; between decisions it
// keeps its speeds.
TEST(HoverPlatform, DecisionsKeepItInsideItsRectangle)
{
    struct Case {
        const char* what;
        double x, y, xspd;
        double wantXspd;
        std::set<double> yspd;
    };
    const Case cases[] = {
        {"at the left side, mid height", 100.5, 150, -0.5, 0.5, {-0.5, 0, 0.5}},
        {"at the right side, top", 171.5, 100, 0.5, -0.5, {0, 0.5}},
        {"inside, bottom", 130, 200, 0.5, 0.5, {-0.5, 0}},
    };
    CharacterRoom room;
    const Value h = Hover(100, 100, 72, 100);
    const Code::Target t = At(h);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::set<double> seen;
        for (int i = 0; i < 30; ++i) {
            t[v_x] = k.x, t[v_y] = k.y, t[v_xspd] = k.xspd, t[v_yspd] = 0;
            t[v_dis] = 47;
            room.Run(1);
            EXPECT_EQ(t[v_dis].real(), 0);
            EXPECT_EQ(t[v_xspd].real(), k.wantXspd);
            seen.insert(t[v_yspd].real());
        }
        EXPECT_EQ(seen, k.yspd);
    }
    t[v_dis] = 0, t[v_yspd] = 0.5;
    room.Run(47);
    EXPECT_EQ(t[v_dis].real(), 47);
    EXPECT_EQ(t[v_yspd].real(), 0.5);
}

// Every 240 steps (the first after 120 when the creation code says so) a shot to each side from
// (x +/- 9, y + 10), only while the platform is in view; the count runs on out of view.
TEST(HoverPlatform, VolleysEvery240StepsWhileInView)
{
    struct Case {
        const char* what;
        double x, first;
        bool early;
        int volleys;  // in 480 steps
    };
    const Case cases[] = {
        {"in view", 150, 240, false, 2},
        {"first after 120", 150, 120, true, 2},
        {"out of view", 500, 240, false, 0},
    };
    CharacterRoom room;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Value h = Hover(k.x, 100, 24, 24);
        const Code::Target t = At(h);
        t[v_xspd] = 0, t[v_yspd] = 0, t[v_mdis] = 100000;
        if (k.early) t[v_shot_time] = 120;
        room.Run(static_cast<int>(k.first) - 1);
        EXPECT_EQ(GameHarness::Count(kShot), 0);
        room.Run(1);
        std::vector<std::vector<double>> shots;
        kCode.with(kShot, [&](Code& s) {
            shots.push_back({s[v_xstart].real(), s[v_ystart].real(), s[v_xd].real(), s[v_speed].real(), s[v_direction].real()});
            s.call(fn_instance_destroy);
        });
        if (k.volleys == 0) {
            EXPECT_TRUE(shots.empty());
            EXPECT_EQ(t[v_shot_time].real(), 240) << "the count runs on";
        } else {
            const std::vector<std::vector<double>> want = {{k.x - 9, 110, -1, 3, 180}, {k.x + 9, 110, 1, 3, 0}};
            std::sort(shots.begin(), shots.end());
            EXPECT_EQ(shots, want);
            room.Run(240);
            EXPECT_EQ(GameHarness::Count(kShot), 2);
        }
        kCode.with(kShot, [](Code& s) { s.call(fn_instance_destroy); });
        ScriptRoom::Builtin("instance_destroy", {h});
    }
}

// A falling player lands on it and rides it on both axes, its feet on the platform's top row.
TEST(HoverPlatform, ItLandsAFallingPlayerAndCarriesItBothWays)
{
    CharacterRoom room;
    room.Spawn(kX, 116, 90, Row(kGroundTop, 0, 640, 400));
    const Value h = Hover(100, 120, 72, 72);
    const Code::Target t = At(h);
    t[v_yspd] = 0.5;
    Land(room);
    EXPECT_EQ(room.Y(), t[v_y].real() - 1);
    const double dx = room.X() - t[v_x].real();
    for (int i = 0; i < 20; ++i) {
        room.Run(1);
        EXPECT_EQ(room.Y(), t[v_y].real() - 1) << i;
        EXPECT_EQ(room.X() - t[v_x].real(), dx) << i;
        EXPECT_EQ(room.Xspd(), 0);
    }
    EXPECT_GT(t[v_x].real(), 100);
}

// Its legs (sprite 123) hang 21 px under it: for 5 steps of the clock mirrored and 2 px left, for
// the next 5 facing right and 2 px right.
TEST(HoverPlatform, ItsLegsSwingEveryFiveSteps)
{
    CharacterRoom room;
    const Value h = Hover(200, 100, 24, 24);
    CInstance* inst = reinterpret_cast<CInstance*>(At(h).object());
    draw_spy::Install();
    for (double t : {10, 14, 15, 19, 20}) {
        SCOPED_TRACE(t);
        global(v_time) = t;
        draw_spy::g_calls.clear();
        mvl_Object_o_plat06_Draw_0(inst, inst);
        const std::vector<std::vector<double>> legs = draw_spy::Calls("draw_sprite_ext", 123);
        ASSERT_EQ(legs.size(), 1u);
        const double f = std::fmod(t, 10) < 5 ? -1 : 1;
        EXPECT_EQ(legs[0][1], 0);
        EXPECT_EQ(legs[0][2], 200 + 2 * f);
        EXPECT_EQ(legs[0][3], 121);
        EXPECT_EQ(legs[0][4], f);
    }
}

}  // namespace moving_platforms_test
