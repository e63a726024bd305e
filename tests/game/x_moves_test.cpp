// o_x and o_x2 played through the keys: the ground logic (walk, dash, jumps, ledges), the air
// logic (the jump's curve and hold, steering, o_x2's air dash and hover), the death sequence, and
// the ladders. Each case builds its own small level of ground tops (185, 16 x 16), solids (66,
// 16 x 8) and ladders (190, 16 x 16), all with their origin on the top-left corner, and drives a
// new character with held and pressed keys through o_input.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/character_room.h"

namespace x_moves_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;
using namespace character_room;

constexpr int32_t kX = 97, kX2 = 110;

struct Twin {
    int32_t object;
    const char* name;
    bool armoured;
};
const Twin kTwins[] = {{kX, "o_x", false}, {kX2, "o_x2", true}};

// The twin played in the character room.
struct XRoom : CharacterRoom {
    void Spawn(const Twin& twin, double x, double y, const Level& level) { CharacterRoom::Spawn(twin.object, x, y, level); }
};

// The case once for each twin, in one room.
void ForEachTwin(const std::function<void(XRoom&, const Twin&)>& body)
{
    XRoom room;
    for (const Twin& t : kTwins) {
        SCOPED_TRACE(t.name);
        body(room, t);
    }
}

// ---- ground ----

TEST(XGround, WalkingIsAtFullSpeedAtOnceAndStopsInOneStep)
{
    ForEachTwin([](XRoom& room, const Twin& t) {
        room.Spawn(t, 100, kOnFloor, kFlat);
        room.Hold({kD});
        room.Run(1);
        EXPECT_EQ(room.Anim(), "walk");
        EXPECT_DOUBLE_EQ(room.Xspd(), 1.5);
        EXPECT_DOUBLE_EQ(room.X(), 101.5);
        room.Run(1);
        EXPECT_DOUBLE_EQ(room.X(), 103);
        room.Release({kD});
        room.Run(1);
        EXPECT_EQ(room.Anim(), "stand");
        EXPECT_DOUBLE_EQ(room.X(), 104.5) << "the speed is kept in the step that stands";
        room.Run(1);
        EXPECT_EQ(room.Xspd(), 0);
        EXPECT_DOUBLE_EQ(room.X(), 104.5);

        // Turning: the facing follows the held direction at once.
        room.Hold({kA});
        room.Run(1);
        EXPECT_EQ(room.Me()[v_image_xscale].real(), -1);
        EXPECT_DOUBLE_EQ(room.Xspd(), -1.5);
        EXPECT_EQ(room.Y(), kOnFloor);
    });
}

// The first step without ground: a pixel down into "fall" (o_x2 gets its air move back), no
// horizontal move in it.
TEST(XGround, WalkingOffALedgeDropsAPixelIntoAFall)
{
    ForEachTwin([](XRoom& room, const Twin& t) {
        room.Spawn(t, 100, kOnFloor, Row(kGroundTop, 0, 112, kFloor));
        if (t.armoured) room.Me()[v_double] = 0;
        room.Hold({kD});
        double lastX = room.X();
        int step = 0;
        while (room.Anim() != "fall" && step < 30) {
            lastX = room.X();
            room.Run(1);
            ++step;
        }
        ASSERT_EQ(room.Anim(), "fall");
        EXPECT_GT(lastX - 6, 111) << "the box's left column left the last ground top";
        EXPECT_EQ(room.X(), lastX);
        EXPECT_EQ(room.Y(), kOnFloor + 1);
        if (t.armoured) {
            EXPECT_EQ(room.Me()[v_double].real(), 1);
        }
        room.Run(1);
        EXPECT_DOUBLE_EQ(room.X(), lastX + 1.5) << "the fall steers";
    });
}

// A recoil that loses the ground goes on in the air at the same frame and step count.
TEST(XGround, ARecoilOffALedgeGoesOnInTheAir)
{
    ForEachTwin([](XRoom& room, const Twin& t) {
        room.Spawn(t, 112.5, kOnFloor, Row(kGroundTop, 0, 112, kFloor));
        room.Me()[v_image_xscale] = -1;
        room.Me().invoke(room.Me()[v_hurt]);  // pushed back at 0.5 a step, to the right
        ASSERT_EQ(room.Anim(), "hurt");
        int steps = 0;
        double lastX = room.X();
        while (room.Anim() == "hurt" && steps < 20) {
            lastX = room.X();
            room.Run(1);
            ++steps;
        }
        ASSERT_EQ(room.Anim(), "ahurt");
        EXPECT_EQ(room.Me()[v_anim_time].real(), steps);
        EXPECT_EQ(room.Me()[v_anim_index].real(), steps / 3);
        EXPECT_EQ(room.X(), lastX);
        EXPECT_EQ(room.Y(), kOnFloor + 1);
    });
}

TEST(XGround, UnderScriptControlNothingMovesOnTheGround)
{
    ForEachTwin([](XRoom& room, const Twin& t) {
        room.Spawn(t, 100, kOnFloor, kFlat);
        room.Me()[v_auto] = 1;
        room.Me()[v_xspd] = 2;
        kCode.with(kGroundTop, [](Code& s) { s.call(fn_instance_destroy); });
        room.Hold({kD, kK});
        room.Run(5);
        EXPECT_EQ(room.Anim(), "stand");
        EXPECT_EQ(room.X(), 100);
        EXPECT_EQ(room.Y(), kOnFloor);
    });
}

// The dash: 3.6 from its first step, deaf to the other direction; a jump in it is the dash jump,
// unless a solid lies within 16 pixels over the origin.
TEST(XGround, TheDashRunsAtFullSpeedAndJumpsWhereThereIsRoom)
{
    ForEachTwin([](XRoom& room, const Twin& t) {
        room.Spawn(t, 100, kOnFloor, kFlat);
        room.Press({kL});
        EXPECT_EQ(room.Anim(), "rush");
        room.Hold({kA});
        for (int step = 0; step < 5; ++step) {
            room.Run(1);
            EXPECT_DOUBLE_EQ(room.Xspd(), 3.6);
            EXPECT_EQ(room.Me()[v_image_xscale].real(), 1);
        }
        room.Release({kA});

        struct Case {
            const char* name;
            double ceiling;  // top row of a row of solids over the floor
            const char* after;
        };
        const Case cases[] = {{"solid 15 to 22 pixels over the origin", kOnFloor - 22, "rush"},
                              {"solid 16 to 23 pixels over the origin", kOnFloor - 23, "rush"},
                              {"solid 17 to 24 pixels over the origin", kOnFloor - 24, "rjump"}};
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            room.Spawn(t, 100, kOnFloor, kFlat + Row(kSolid, 64, 320, k.ceiling));
            if (t.armoured) room.Me()[v_double] = 0;
            room.Press({kL});
            room.Run(2);
            ScriptRoom::Builtin("audio_stop_all", {});
            const double x = room.X();
            room.Press({kK});
            EXPECT_EQ(room.Anim(), k.after);
            EXPECT_EQ(Playing(2), std::string(k.after) == "rjump");
            if (std::string(k.after) == "rjump") {
                EXPECT_DOUBLE_EQ(room.Yspd(), -4.8);
            } else {
                EXPECT_NEAR(room.X(), x + 3.6, kPosTol) << "the dash goes on";
            }
            if (t.armoured) {
                EXPECT_EQ(room.Me()[v_double].real(), 0) << "a dash jump gives no air move";
            }
        }
    });
}

// Jump and dash pressed together: the jump wins (and gives o_x2 its air move).
TEST(XGround, JumpAndDashTogetherJump)
{
    ForEachTwin([](XRoom& room, const Twin& t) {
        room.Spawn(t, 100, kOnFloor, kFlat);
        if (t.armoured) room.Me()[v_double] = 0;
        room.Press({kK, kL});
        EXPECT_EQ(room.Anim(), "jump");
        EXPECT_DOUBLE_EQ(room.Yspd(), -4.8);
        EXPECT_EQ(room.Me()[v_hang_time].real(), 0);
        if (t.armoured) {
            EXPECT_EQ(room.Me()[v_double].real(), 1);
        }
    });
}

// ---- air ----

// With the jump held: -4.8 at take-off, +0.22 a step, 0.04 at the 22nd air step forced to 0 and
// held there for three steps, then the fall.
TEST(XAir, AHeldJumpRisesHoldsAtTheTopAndFalls)
{
    ForEachTwin([](XRoom& room, const Twin& t) {
        room.Spawn(t, 100, kOnFloor, kFlat);
        ExpectHeldJump(room, "jump2");
    });
}

// Let go while rising, a jump or a dash jump brakes by 0.8 a step; the hold follows, then gravity.
TEST(XAir, ReleasingTheJumpBrakesTheRise)
{
    ForEachTwin([](XRoom& room, const Twin& t) {
        for (bool dashed : {false, true}) {
            SCOPED_TRACE(dashed ? "dash jump" : "jump");
            room.Spawn(t, 100, kOnFloor, kFlat);
            if (dashed) room.Press({kL});
            room.Hold({kK});
            room.Run(4);
            ASSERT_NEAR(room.Yspd(), -4.14, 1e-9);
            room.Release({kK});
            std::vector<double> yspd;
            for (int step = 0; step < 10; ++step) {
                room.Run(1);
                yspd.push_back(room.Yspd());
            }
            const std::vector<double> expected{-3.34, -2.54, -1.74, -0.94, -0.14, 0, 0, 0, 0.22, 0.44};
            for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(yspd[i], expected[i], 1e-9) << i;
            EXPECT_EQ(room.Anim(), dashed ? "rfall" : "fall");
        }
    });
}

TEST(XAir, NoFallPassesSixAStep)
{
    ForEachTwin([](XRoom& room, const Twin& t) {
        room.Spawn(t, 100, 20, {});
        EXPECT_EQ(room.Anim(), "fall");
        EXPECT_EQ(room.Y(), 21);
        double top = 0;
        for (int step = 0; step < 40; ++step) {
            room.Run(1);
            top = std::max(top, room.Yspd());
        }
        EXPECT_EQ(top, 6);
        EXPECT_EQ(room.Yspd(), 6);
    });
}

// No inertia in the air: the held direction gives 1.5 at once (2.6 after a dash jump), and turns.
TEST(XAir, SteeringFollowsTheDirectionAtOnce)
{
    ForEachTwin([](XRoom& room, const Twin& t) {
        for (auto [dashed, speed] : {std::pair{false, 1.5}, std::pair{true, 2.6}}) {
            SCOPED_TRACE(dashed ? "dash jump" : "jump");
            room.Spawn(t, 100, kOnFloor, kFlat);
            if (dashed) room.Press({kL});
            room.Hold({kK});
            room.Run(1);
            room.Hold({kA});
            room.Run(1);
            EXPECT_DOUBLE_EQ(room.Xspd(), -speed);
            EXPECT_EQ(room.Me()[v_image_xscale].real(), -1);
            room.Release({kA});
            room.Hold({kD});
            room.Run(1);
            EXPECT_DOUBLE_EQ(room.Xspd(), speed);
            EXPECT_EQ(room.Me()[v_image_xscale].real(), 1);
            room.Release({kD});
            room.Run(1);
            EXPECT_EQ(room.Xspd(), 0);
        }
    });
}

// A fall lands on the floor standing.
TEST(XAir, AJumpLandsStanding)
{
    ForEachTwin([](XRoom& room, const Twin& t) {
        room.Spawn(t, 100, kOnFloor, kFlat);
        room.Press({kK});
        room.Run(60);
        EXPECT_EQ(room.Anim(), "stand");
        EXPECT_EQ(room.Y(), kOnFloor);
    });
}

// o_x2 in a fall: dash and jump together start the air dash; the air dash holds its height.
TEST(XAir, O_x2sAirDashWinsOverTheHover)
{
    XRoom room;
    room.Spawn(kTwins[1], 100, 40, {});
    ASSERT_EQ(room.Anim(), "fall");
    room.Run(3);
    room.Press({kK, kL});
    EXPECT_EQ(room.Anim(), "airush");
    EXPECT_EQ(room.Me()[v_double].real(), 0);
    EXPECT_EQ(room.Yspd(), 0);
    const double y = room.Y();
    room.Run(5);
    EXPECT_EQ(room.Y(), y);
    EXPECT_DOUBLE_EQ(room.Xspd(), 3.6);
}

// The hover: 110 steps at one height, drifting at 0.9 without turning; a jump press ends it early.
TEST(XAir, O_x2sHoverLastsItsTimeDriftsAndEndsAtAJump)
{
    XRoom room;
    room.Spawn(kTwins[1], 100, 40, {});
    room.Run(3);
    room.Press({kK});
    ASSERT_EQ(room.Anim(), "float");
    EXPECT_EQ(room.Me()[v_double].real(), 0);
    const double y = room.Y();
    struct Drift {
        int32_t key;
        const char* pose;
        double xspd;
    };
    for (const Drift& d : {Drift{kA, "float3", -0.9}, Drift{kD, "float2", 0.9}}) {
        room.Hold({d.key});
        room.Run(1);
        EXPECT_EQ(room.Anim(), d.pose);
        EXPECT_DOUBLE_EQ(room.Xspd(), d.xspd);
        EXPECT_EQ(room.Me()[v_image_xscale].real(), 1);
        room.Release({d.key});
    }
    room.Run(1);
    EXPECT_EQ(room.Anim(), "float");
    EXPECT_EQ(room.Xspd(), 0);
    room.Run(106);
    EXPECT_EQ(room.Anim(), "float") << "109 steps after it began";
    EXPECT_EQ(room.Y(), y);
    room.Run(1);
    EXPECT_EQ(room.Anim(), "fall");

    room.Spawn(kTwins[1], 100, 40, {});
    room.Run(3);
    room.Press({kK});
    room.Run(10);
    room.Press({kK});
    EXPECT_EQ(room.Anim(), "fall");
    EXPECT_EQ(room.Me()[v_double].real(), 0);
}

// No air move in a dash jump, after a hit, or with the token spent.
TEST(XAir, O_x2HasNoAirMoveWithoutItsToken)
{
    XRoom room;
    struct Case {
        const char* name;
        bool dashJump;  // from the floor, else from a fall in the open
        bool hit;       // a hit in the fall, else the token spent by hand
        int steps;
        const char* state;
    };
    const Case cases[] = {{"dash jump", true, false, 1, "rjump"},
                          {"dash fall", true, false, 12, "rfall"},
                          {"after a hit", false, true, 30, "fall"},
                          {"token spent", false, false, 0, "fall"}};
    for (const Case& k : cases) {
        for (int32_t key : {kK, kL}) {
            SCOPED_TRACE(std::string(k.name) + (key == kK ? " jump" : " dash"));
            if (k.dashJump) {
                room.Spawn(kTwins[1], 100, kOnFloor, kFlat);
                room.Press({kL});
                room.Press({kK});
            } else {
                room.Spawn(kTwins[1], 100, 40, {});
                if (k.hit) room.Me().invoke(room.Me()[v_hurt]);
                else room.Me()[v_double] = 0;
            }
            room.Run(k.steps);
            ASSERT_EQ(room.Anim(), k.state);
            room.Press({key});
            EXPECT_EQ(room.Anim(), k.state);
        }
    }
}

// ---- ladders ----

// A ladder of 16-pixel tiles whose bottom row is 10 pixels over the feet is taken (the character
// centred on it, both speeds 0); one a pixel higher is out of reach.
TEST(XLadder, UpTakesALadderTenPixelsOverTheFeet)
{
    XRoom room;
    struct Case {
        double bottomRow;
        const char* after;
        double x;
    };
    for (const Twin& t : kTwins) {
        for (const Case& k : {Case{kOnFloor - 10, "climb", 104}, Case{kOnFloor - 11, "walk", 103}}) {
            SCOPED_TRACE(std::string(t.name) + " " + k.after);
            room.Spawn(t, 100, kOnFloor, kFlat + Ladder(96, k.bottomRow - 63, k.bottomRow - 15));
            room.Hold({kD});
            room.Run(1);
            room.Hold({kW});
            room.Run(1);
            EXPECT_EQ(room.Anim(), k.after);
            EXPECT_DOUBLE_EQ(room.X(), k.x);
            EXPECT_EQ(room.Y(), kOnFloor);
            if (std::string(k.after) == "climb") {
                EXPECT_EQ(room.Xspd(), 0);
                EXPECT_EQ(room.Yspd(), 0);
            }
        }
    }
}

// Up the whole ladder at 1.4 a step; past its top the feet go to the row above it, and after 6
// steps of climbing off the character stands there.
TEST(XLadder, ClimbingUpEndsStandingOnTheLadderTop)
{
    ForEachTwin([](XRoom& room, const Twin& t) {
        room.Spawn(t, 100, kOnFloor, kFlat + Ladder(96, 96, 144));
        room.Hold({kW});
        room.Run(1);
        ASSERT_EQ(room.Anim(), "climb");
        std::vector<double> ys{room.Y()};
        while (room.Anim() != "climb3" && ys.size() < 60) {
            room.Run(1);
            ys.push_back(room.Y());
        }
        ASSERT_EQ(room.Anim(), "climb3");
        for (size_t i = 1; i + 1 < ys.size(); ++i) EXPECT_NEAR(ys[i - 1] - ys[i], 1.4, kPosTol) << i;
        EXPECT_EQ(room.Y(), 95);
        room.Run(4);
        EXPECT_EQ(room.Anim(), "climb3");
        room.Run(1);
        EXPECT_EQ(room.Anim(), "stand");
        room.Run(3);
        EXPECT_EQ(room.Y(), 95) << "standing on the ladder's top";
    });
}

// Down from a ladder's top: 6 steps getting on, a pixel lower, then down at 1.4 a step onto the
// floor at its foot, standing.
TEST(XLadder, ClimbingDownOntoTheFloorStands)
{
    ForEachTwin([](XRoom& room, const Twin& t) {
        room.Spawn(t, 100, 95, kFlat + Ladder(96, 96, 144));
        ASSERT_EQ(room.Anim(), "stand");
        room.Hold({kS});
        room.Run(1);
        EXPECT_EQ(room.Anim(), "climb4");
        EXPECT_EQ(room.X(), 104);
        room.Run(4);
        EXPECT_EQ(room.Anim(), "climb4");
        EXPECT_EQ(room.Y(), 95);
        room.Run(1);
        EXPECT_EQ(room.Anim(), "climb");
        EXPECT_EQ(room.Y(), 96);
        room.Run(1);
        EXPECT_EQ(room.Anim(), "climb2");
        EXPECT_NEAR(room.Y(), 97.4, kPosTol);
        for (int step = 0; step < 60 && room.Anim() == "climb2"; ++step) room.Run(1);
        EXPECT_EQ(room.Anim(), "stand");
        EXPECT_EQ(room.Y(), kOnFloor);
    });
}

// Down a ladder that ends over a gap: once the point 10 pixels over the next feet and the feet are
// both off it, the feet go down until 14 pixels over them is clear, and the character falls.
TEST(XLadder, ClimbingDownOverAGapFalls)
{
    ForEachTwin([](XRoom& room, const Twin& t) {
        room.Spawn(t, 100, 95, Row(kGroundTop, 0, 96, kFloor) + Row(kGroundTop, 112, 320, kFloor) + Ladder(96, 96, 112));
        room.Hold({kS});
        room.Run(6);
        ASSERT_EQ(room.Anim(), "climb");
        double before = room.Y();
        for (int step = 0; step < 40 && room.Anim() != "fall"; ++step) {
            before = room.Y();
            room.Run(1);
        }
        ASSERT_EQ(room.Anim(), "fall");
        EXPECT_GT(before + 1.4 - 10, 127);
        EXPECT_EQ(room.Y(), 128 + 14);
        EXPECT_EQ(room.Xspd(), 0);
    });
}

// Jump on a ladder lets go, except while climbing up; in a ladder shot pose it always lets go.
TEST(XLadder, AJumpLetsGoUnlessClimbingUp)
{
    XRoom room;
    struct Case {
        const char* name;
        std::initializer_list<int32_t> held;
        bool shotFirst;
        const char* after;
    };
    const Case cases[] = {{"up", {kW}, false, "climb2"},
                          {"no direction", {}, false, "fall"},
                          {"down", {kS}, false, "fall"},
                          {"up in a shot pose", {kW}, true, "fall"}};
    for (const Twin& t : kTwins) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(t.name) + " " + k.name);
            room.Spawn(t, 100, kOnFloor, kFlat + Ladder(96, 32, 144));
            room.Hold({kW});
            room.Run(4);
            room.Release({kW});
            room.Run(1);
            if (k.shotFirst) {
                room.Press({kJ});
                ASSERT_EQ(room.Anim(), "cshot");
            }
            room.Hold(k.held);
            const double y = room.Y();
            room.Press({kK});
            EXPECT_EQ(room.Anim(), k.after);
            if (std::string(k.after) == "fall") {
                EXPECT_EQ(room.Xspd(), 0);
                EXPECT_EQ(room.Yspd(), 0);
                EXPECT_EQ(room.Y(), y) << "no climbing move in the step it lets go";
            } else {
                EXPECT_NEAR(room.Y(), y - 1.4, kPosTol);
            }
        }
    }
}

// A shot on the ladder: no climbing move in its step; the pose hangs still and keeps its facing,
// then the climb goes on.
TEST(XLadder, ALadderShotStopsTheClimb)
{
    ForEachTwin([](XRoom& room, const Twin& t) {
        room.Spawn(t, 100, kOnFloor, kFlat + Ladder(96, 32, 144));
        room.Hold({kW});
        room.Run(3);
        const double y = room.Y();
        room.Press({kJ});
        EXPECT_EQ(room.Anim(), "cshot");
        EXPECT_EQ(room.Y(), y);
        EXPECT_EQ(room.Yspd(), 0);
        EXPECT_EQ(GameHarness::Count(116), 1);
        room.Hold({kA});
        room.Run(5);
        EXPECT_EQ(room.Me()[v_image_xscale].real(), 1);
        EXPECT_EQ(room.Y(), y);
        room.Run(10);
        EXPECT_EQ(room.Anim(), "climb");
        room.Run(1);
        EXPECT_EQ(room.Anim(), "climb2");
        EXPECT_EQ(room.Me()[v_image_xscale].real(), -1) << "on the ladder the facing follows at once";
        EXPECT_NEAR(room.Y(), y - 1.4, kPosTol);
    });
}

// Up grabs a ladder from a jump, not while the buster is out.
TEST(XLadder, AJumpGrabsALadderOverhead)
{
    XRoom room;
    for (const Twin& t : kTwins) {
        for (bool firing : {false, true}) {
            SCOPED_TRACE(std::string(t.name) + (firing ? " firing" : ""));
            room.Spawn(t, 100, kOnFloor, kFlat + Ladder(96, 80, 112));
            room.Me()[v_fire] = firing ? 1 : 0;
            room.Hold({kK, kW});
            std::set<std::string> seen;
            for (int step = 0; step < 60; ++step) {
                room.Run(1);
                seen.insert(room.Anim());
            }
            if (firing) {
                EXPECT_EQ(seen.count("climb") + seen.count("climb2"), 0u);
                EXPECT_EQ(room.Anim(), "stand");
                EXPECT_EQ(room.Y(), kOnFloor);
            } else {
                EXPECT_EQ(seen.count("climb"), 1u);
                EXPECT_EQ(room.X(), 104);
                EXPECT_EQ(room.Y(), 79) << "climbed to the top";
            }
        }
    }
}

// The shot poses take no ladder: up held through "shot" and "shot2" leaves them as they are.
TEST(XLadder, TheShotPosesDoNotClimb)
{
    static const Text shot{"shot"}, shot2{"shot2"};
    ForEachTwin([](XRoom& room, const Twin& t) {
        for (const Text* pose : {&shot, &shot2}) {
            SCOPED_TRACE(pose->text());
            room.Spawn(t, 100, kOnFloor, kFlat + Ladder(96, 32, 144));
            room.Me().run(mvl_Script_anim_switch, *pose);
            room.Hold({kW});
            for (int step = 0; step < 15; ++step) {
                room.Run(1);
                EXPECT_EQ(room.Anim(), pose->text()) << step;
            }
            EXPECT_EQ(room.X(), 100);
            room.Release({kW});
        }
    });
}

// o_x2's air dash and hover take a ladder overhead even with the buster out.
TEST(XLadder, O_x2sAirDashAndHoverGrabALadderWhileFiring)
{
    static const Text airush{"airush"};
    XRoom room;
    for (bool hover : {false, true}) {
        SCOPED_TRACE(hover ? "hover" : "air dash");
        room.Spawn(kTwins[1], 100, 120, Ladder(96, 80, 112));
        const Code c = room.Me();
        if (hover) {
            c.invoke(c[v_float]);
        } else {
            c[v_double] = 0;
            c.run(mvl_Script_anim_switch, airush);
        }
        c[v_fire] = 1;
        room.Hold({kW});
        room.Run(1);
        EXPECT_EQ(room.Anim(), "climb");
        EXPECT_EQ(room.X(), 104);
        room.Release({kW});
    }
}

// ---- death ----

// 15 bursts of three explosions, one in each third of the circle, 16 pixels over the rising
// character; it vanishes at 120 and then asks o_game to restart the stage, from 180 on, every step.
TEST(XDeath, TheDeathBurstsVanishesAndRestartsTheStage)
{
    ForEachTwin([](XRoom& room, const Twin& t) {
        room.Spawn(t, 100, kOnFloor, kFlat);
        ExpectDeathSequence(room);
    });
}

TEST(XDeath, AFallDeathShowsNoBursts)
{
    ForEachTwin([](XRoom& room, const Twin& t) {
        room.Spawn(t, 100, 200, {});
        room.Run(30);
        ASSERT_EQ(room.Anim(), "die");
        EXPECT_FALSE(room.Me()[v_visible]);
        const double y = room.Y();
        room.Run(100);
        EXPECT_EQ(GameHarness::Count(kExplosion), 0);
        EXPECT_EQ(room.Y(), y);
    });
}

}  // namespace x_moves_test
