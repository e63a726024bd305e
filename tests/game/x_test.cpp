// o_x and o_x2, one table for both where they are twins: the first state and the state table's
// timing, normal and special shots, hits, landing, the dash and o_x2's air moves, the energy
// refill and the death. Their ground, air and ladder logic are the moves tests' (x_moves_test): here
// each case stands the character on a floor, enters the states itself and calls the methods the
// logic would call.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/player_room.h"
#include "support/sound_priority.h"

namespace x_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kX = 97;
constexpr int32_t kX2 = 110;
constexpr int32_t kAudio = 57;
constexpr int32_t kBuster = 116;
constexpr int32_t kSolid = 66;
constexpr int32_t kGroundTop = 185;
constexpr double kX0 = 100, kY0 = 100;

const Text kWalk{"walk"};
const Text kJump{"jump"};
const Text kJump2{"jump2"};
const Text kFall2{"fall2"};
const Text kRfall{"rfall"};
const Text kRush{"rush"};
const Text kRush2{"rush2"};
const Text kAirush{"airush"};
const Text kFloat{"float"};
const Text kFloat2{"float2"};
const Text kFloat3{"float3"};
const Text kClimb{"climb"};
const Text kClimb2{"climb2"};
const Text kShot{"shot"};
const Text kShot2{"shot2"};
const Text kCshot{"cshot"};
const Text kCshot2{"cshot2"};
const Text kHurt{"hurt"};
const Text kAhurt{"ahurt"};

// One character per case, for each of the twins.
struct Twin {
    int32_t object;
    const char* name;
    int32_t special;  // its special shot
    bool armoured;
};
const Twin kTwins[] = {{kX, "o_x", 45, false}, {kX2, "o_x2", 193, true}};

bool Playing(int32_t sound) { return ScriptRoom::Builtin("audio_is_playing", {sound}).truthy(); }
std::string Anim(const Code& c) { return c[v_anim].get().text(); }
const Code kCode(nullptr, nullptr);

// The controllers and the music controller, with gameplay running; the cases' characters are
// created in it one after the other.
struct XRoom : PlayerRoom {
    XRoom()
    {
        Put(kAudio);
        Start();
    }
    // A new character at (100, 100) after one step, standing on a floor of ground tops, the
    // previous one and every instance the case made gone, the team full with the active member's
    // health `hp`.
    void Spawn(const Twin& twin, double hp = 30)
    {
        for (int32_t object : {twin.object == kX ? kX2 : kX, twin.object, kBuster, 45, 193, 153, 158, kSolid, kGroundTop})
            kCode.with(object, [](Code& s) { s.call(fn_instance_destroy); });
        ScriptRoom::Builtin("audio_stop_all", {});
        global(v_ri) = 0;
        global(v_hp) = Value::Array({hp, 30});
        global(v_rp) = Value::Array({30, 30});
        global(v_mp) = Value::Array({70, 70});
        for (double x = 0; x < 320; x += 16) Create(x, kY0 + 1, kGroundTop);
        me = Create(kX0, kY0, twin.object);
        Run(1);
    }
    Code Me() const { return Code(reinterpret_cast<CInstance*>(kCode.at(me).object()), nullptr); }
    void Switch(const Value& state) const { Me().run(mvl_Script_anim_switch, state); }
    bool Call(const CodeLinkVariable& method) const { return Me().invoke(Me()[method]).truthy(); }

    Value me;
};

// The case once for each twin, each on a new character in one room.
void ForEachTwin(const std::function<void(XRoom&, const Twin&, const Code&)>& body)
{
    XRoom room;
    for (const Twin& t : kTwins) {
        SCOPED_TRACE(t.name);
        room.Spawn(t);
        body(room, t, room.Me());
    }
}

// The instances of an object, each with its position and direction.
struct Shot {
    double x, y, direction;
};
std::vector<Shot> Shots(int32_t object)
{
    std::vector<Shot> shots;
    kCode.with(object, [&](Code& s) { shots.push_back({s[v_x].real(), s[v_y].real(), s[v_direction].real()}); });
    return shots;
}

TEST(X, ANewCharacterStandsOrStandsTiredWithItsTuning)
{
    XRoom room;
    for (const Twin& t : kTwins) {
        for (auto [hp, state, frame] : {std::tuple{9.0, "stand", 0.0}, std::tuple{8.0, "stand2", 48.0}}) {
            SCOPED_TRACE(std::string(t.name) + " " + state);
            room.Spawn(t, hp);
            const Code c = room.Me();
            EXPECT_EQ(Anim(c), state);
            EXPECT_EQ(c[v_image_index].real(), frame);
            EXPECT_EQ(c[v_yspd].real(), 0);
            EXPECT_EQ(c[v_mask_index].real(), 195);
            EXPECT_EQ(c[v_hw].real(), 6);
            EXPECT_EQ(c[v_hh].real(), 23);
            EXPECT_EQ(c[v_shadow].real(), t.armoured ? 177 : 182);
            EXPECT_EQ(c[v_gobj].real(), t.armoured ? 186 : 196);
            EXPECT_EQ(c[v_lobj].real(), t.armoured ? 84 : 5);
            EXPECT_EQ(c[v_double].exists(), t.armoured);
            EXPECT_EQ(c[v_float].exists(), t.armoured);
            EXPECT_EQ(c[v_airush_update].exists(), t.armoured);
        }
    }
}

// "stand": frame 0 for 150 steps, then 1, 2 and 1 for 4 steps each, and round again.
TEST(X, StandWaitsOnItsFirstFrame)
{
    XRoom room;
    for (const Twin& t : kTwins) {
        SCOPED_TRACE(t.name);
        room.Spawn(t);
        room.Switch(kWalk);
        room.Switch(kStand);
        std::vector<std::pair<int, double>> changes;
        double last = room.Me()[v_image_index].real();
        for (int step = 1; step <= 170; ++step) {
            room.Run(1);
            const double now = room.Me()[v_image_index].real();
            if (now != last) changes.push_back({step, now});
            last = now;
        }
        EXPECT_EQ(changes, (std::vector<std::pair<int, double>>{{150, 1}, {154, 2}, {158, 1}, {162, 0}}));
    }
}

// The update of "shot2" sees the frames 1, 2 and 3 and then 0, which ends the pose.
std::vector<std::pair<int, double>> g_updates;
int g_step = 0;
Value g_shotUpdate;

RValue& RecordUpdate(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Script c(self, other, result, argc, args, "mvl_Script_record_update_test");
    g_updates.push_back({g_step, c.arg(0).real()});
    c.invoke(g_shotUpdate, c.arg(0));
    return c.ret();
}

TEST(X, TheSpecialPoseUpdatesOnItsFramesAndEndsStanding)
{
    ForEachTwin([](XRoom& room, const Twin& t, const Code& c) {
        const Code::Target state = c.at(c.call(fn_ds_map_find_value, c[v_anim_map], kShot2));
        g_shotUpdate = state[v_update];
        state[v_update] = c.method(RecordUpdate);
        g_updates.clear();
        room.Switch(kShot2);
        std::vector<double> frames;
        for (g_step = 1; g_step <= 26; ++g_step) {
            room.Run(1);
            frames.push_back(c[v_image_index].real());
        }
        EXPECT_EQ(g_updates, (std::vector<std::pair<int, double>>{{8, 1}, {16, 2}, {21, 3}, {26, 0}}));
        EXPECT_EQ(frames[7], 5);
        EXPECT_EQ(frames[20], 7);
        EXPECT_EQ(Anim(c), "stand");
        g_shotUpdate = Value();
    });
}

TEST(X, NormalShotsAreLimitedOnScreen)
{
    XRoom room;
    struct Case {
        const Twin& twin;
        int live;
        bool fires;
    };
    const Case cases[] = {{kTwins[0], 2, true}, {kTwins[0], 3, false}, {kTwins[1], 3, true}, {kTwins[1], 4, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.twin.name) + " with " + std::to_string(k.live));
        room.Spawn(k.twin);
        room.Switch(kWalk);
        for (int i = 0; i < k.live; ++i) PlayerRoom::Create(kX0, 50 + 10 * i, kBuster);
        EXPECT_EQ(room.Call(v_try_shot), k.fires);
        EXPECT_EQ(GameHarness::Count(kBuster), k.live + (k.fires ? 1 : 0));
    }
}

// Attack held in every step: a shot every 8 steps; the pose lasts 16 steps after the last one.
TEST(X, HeldAttackFiresEveryEightStepsAndThePoseOutlastsTheLastShot)
{
    XRoom room;
    for (const Twin& t : kTwins) {
        SCOPED_TRACE(t.name);
        room.Spawn(t);
        room.Switch(kWalk);
        std::vector<int> fired;
        for (int step = 0; step < 20; ++step) {
            if (room.Call(v_try_shot)) fired.push_back(step);
            room.Run(1);
        }
        EXPECT_EQ(fired, (std::vector<int>{0, 8, 16}));
        const Code c = room.Me();
        EXPECT_EQ(c[v_fire].real(), 1);
        room.Run(11);
        EXPECT_EQ(c[v_fire].real(), 1) << "15 steps after the last shot";
        room.Run(1);
        EXPECT_EQ(c[v_fire].real(), 0) << "16 steps after it";
    }
}

// Attack in a pose state enters (or restarts) the shot pose, whose start fires; on a ladder the
// held direction turns the shot.
TEST(X, AttackInAPoseStateFiresFromThePosesStart)
{
    XRoom room;
    struct Case {
        const Text& state;
        const Text& pose;
        double facing;
    };
    const Case cases[] = {{kStand, kShot, 1},  {kStand2, kShot, -1},  {kShot2, kShot, 1},   {kShot, kShot, -1},
                          {kClimb, kCshot, 1}, {kClimb2, kCshot, -1}, {kCshot2, kCshot, 1}, {kCshot, kCshot, -1}};
    for (const Twin& t : kTwins) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(t.name) + " in " + k.state.text());
            room.Spawn(t);
            const Code c = room.Me();
            room.Switch(k.state);
            c[v_anim_time] = 5;
            c[v_image_xscale] = k.facing;
            c[v_yspd] = 1;
            // The shots that entering the case's state fired.
            kCode.with(kBuster, [](Code& s) { s.call(fn_instance_destroy); });
            ASSERT_TRUE(room.Call(v_try_shot));
            EXPECT_EQ(Anim(c), k.pose.text());
            EXPECT_EQ(c[v_anim_time].real(), 0) << "entered or restarted";
            const std::vector<Shot> shots = Shots(kBuster);
            ASSERT_EQ(shots.size(), 1u);
            EXPECT_EQ(shots[0].x, kX0 + 11 * k.facing);
            EXPECT_EQ(shots[0].y, kY0 - 12);
            EXPECT_EQ(shots[0].direction, k.facing > 0 ? 0 : 180);
            EXPECT_EQ(c[v_yspd].real(), &k.pose == &kCshot ? 0 : 1) << "a ladder shot stops the climb";
        }
    }
}

// Shots made while moving leave from the muzzle of the pose: the walk's arm bobs with its frames.
TEST(X, ShotsOnTheMoveLeaveFromThePosesMuzzle)
{
    XRoom room;
    struct Case {
        const Text& state;
        int frame;
        double dx, dy;
        bool armouredOnly;
    };
    const Case cases[] = {
        {kWalk, 0, 12, -13, false}, {kWalk, 1, 12, -13, false},  {kWalk, 2, 12, -12, false},  {kWalk, 3, 12, -12, false},
        {kWalk, 4, 12, -13, false}, {kWalk, 5, 12, -13, false},  {kWalk, 6, 12, -12, false},  {kWalk, 7, 12, -12, false},
        {kRush, 0, 16, -7, false},  {kJump2, 0, 12, -15, false}, {kRfall, 0, 12, -15, false}, {kFloat2, 0, 12, -14, true},
    };
    for (const Twin& t : kTwins) {
        room.Spawn(t);
        const Code c = room.Me();
        for (const Case& k : cases) {
            if (k.armouredOnly && !t.armoured) continue;
            for (double facing : {1, -1}) {
                SCOPED_TRACE(std::string(t.name) + " " + k.state.text() + " " + std::to_string(k.frame) + " " + std::to_string(facing));
                room.Switch(k.state);
                c[v_anim_index] = k.frame;
                c[v_image_xscale] = facing;
                c[v_shot_tm] = 0;
                ASSERT_TRUE(room.Call(v_try_shot));
                const std::vector<Shot> shots = Shots(kBuster);
                ASSERT_EQ(shots.size(), 1u);
                EXPECT_EQ(shots[0].x, kX0 + k.dx * facing);
                EXPECT_EQ(shots[0].y, kY0 + k.dy);
                EXPECT_EQ(shots[0].direction, facing > 0 ? 0 : 180);
                EXPECT_EQ(Anim(c), k.state.text()) << "no pose of its own";
                kCode.with(kBuster, [](Code& s) { s.call(fn_instance_destroy); });
            }
        }
    }
}

// The special shot takes a full gauge and empties it, wins over a normal shot in the same step,
// and holds the next normal shot back for 20 steps; its pose lasts 26.
TEST(X, TheSpecialShotSpendsAFullGauge)
{
    ForEachTwin([](XRoom& room, const Twin& t, const Code& c) {
        global(v_mp)[0] = 69;
        EXPECT_FALSE(room.Call(v_try_sp_shot));
        EXPECT_EQ(GameHarness::Global("mp")[0].real(), 69);
        EXPECT_EQ(Anim(c), "stand");

        global(v_mp)[0] = 70;
        EXPECT_TRUE(room.Call(v_try_sp_shot));
        EXPECT_FALSE(room.Call(v_try_shot)) << "attack in the same step";
        EXPECT_EQ(GameHarness::Global("mp")[0].real(), 0);
        EXPECT_EQ(Anim(c), "shot2");
        const std::vector<Shot> specials = Shots(t.special);
        ASSERT_EQ(specials.size(), 1u);
        EXPECT_EQ(specials[0].x, kX0 + 11);
        EXPECT_EQ(specials[0].y, kY0 - 12);
        EXPECT_EQ(GameHarness::Count(kBuster), 0);

        int firstNormal = -1, poseEnd = -1;
        for (int step = 1; step <= 30; ++step) {
            room.Run(1);
            if (firstNormal < 0 && c[v_shot_tm] <= global(v_time)) firstNormal = step;
            if (poseEnd < 0 && c[v_fire] == 0) poseEnd = step;
        }
        EXPECT_EQ(firstNormal, 20);
        EXPECT_EQ(poseEnd, 26);
    });
}

// The special shot made on the move is the twin's own, from the normal shot's muzzle; its flash
// becomes the twin's rocket.
TEST(X, TheSpecialShotOnTheMoveIsTheTwinsOwn)
{
    ForEachTwin([](XRoom& room, const Twin& t, const Code& c) {
        room.Switch(kJump);
        c[v_image_xscale] = -1;
        global(v_mp)[0] = 70;
        EXPECT_TRUE(room.Call(v_try_sp_shot));
        EXPECT_EQ(Anim(c), "jump");
        const std::vector<Shot> specials = Shots(t.special);
        ASSERT_EQ(specials.size(), 1u);
        EXPECT_EQ(specials[0].x, kX0 - 12);
        EXPECT_EQ(specials[0].y, kY0 - 15);
        EXPECT_EQ(kCode.at(GameHarness::First(t.special))[v_image_xscale].real(), -1);
        // The flash plays once and hands over to its shot, sent the same way.
        room.Run(10);
        EXPECT_EQ(GameHarness::Count(t.special), 0);
        const std::vector<Shot> shots = Shots(t.armoured ? 158 : 153);
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_EQ(shots[0].direction, 180);
    });
}

// A hit pushes back against the facing; on the ground the recoil is "hurt", elsewhere "ahurt".
TEST(X, AHitRecoilsOnTheGroundOrInTheAir)
{
    XRoom room;
    struct Case {
        const Text& state;
        const char* recoil;
        bool armouredOnly;
    };
    const Case cases[] = {{kWalk, "hurt", false},   {kStand, "hurt", false},   {kJump, "ahurt", false}, {kFall, "ahurt", false},
                          {kClimb, "ahurt", false}, {kClimb2, "ahurt", false}, {kFloat, "ahurt", true}};
    for (const Twin& t : kTwins) {
        room.Spawn(t);
        const Code c = room.Me();
        for (const Case& k : cases) {
            if (k.armouredOnly && !t.armoured) continue;
            for (double facing : {1, -1}) {
                SCOPED_TRACE(std::string(t.name) + " " + k.state.text() + " " + std::to_string(facing));
                room.Switch(k.state);
                ScriptRoom::Builtin("audio_stop_all", {});
                c[v_image_xscale] = facing;
                c[v_miss] = 0;
                c[v_yspd] = 2;
                if (t.armoured) c[v_double] = 1;
                room.Call(v_hurt);
                EXPECT_EQ(Anim(c), k.recoil);
                EXPECT_EQ(c[v_miss].real(), 1);
                EXPECT_DOUBLE_EQ(c[v_xspd].real(), -0.5 * facing);
                EXPECT_EQ(c[v_yspd].real(), 0);
                EXPECT_TRUE(Playing(31));
                if (t.armoured) {
                    EXPECT_EQ(c[v_double].real(), 0) << "no air move left";
                }
                room.Switch(kStand2);
            }
        }
    }
}

// An enemy shot reaches the twins' recoil through the player base's hit rules.
TEST(X, AnEnemyShotHurtsThroughThePlayerBase)
{
    ForEachTwin([](XRoom& room, const Twin&, const Code& c) {
        const Value shot = PlayerRoom::Create(kX0, kY0 - 8, room.enemyShot);
        kCode.at(shot)[v_xd] = 1;
        room.Run(1);
        EXPECT_EQ(Anim(c), "hurt");
        EXPECT_EQ(c[v_image_xscale].real(), -1);
        EXPECT_EQ(GameHarness::Global("hp")[0].real(), 29);
        EXPECT_FALSE(PlayerRoom::Exists(shot));
        room.Run(1);
        EXPECT_EQ(GameHarness::Global("hp")[0].real(), 29) << "immune during the recoil";
    });
}

// Landing: a fall ends standing with its sound, an air recoil goes on as a ground recoil at the
// same frame and time; other states ignore it.
TEST(X, LandingEndsAFallOrGroundsTheRecoil)
{
    ForEachTwin([](XRoom& room, const Twin& t, const Code& c) {
        room.Switch(kAhurt);
        room.Run(7);
        const double index = c[v_anim_index].real(), time = c[v_anim_time].real();
        ASSERT_GT(index, 0);
        room.Call(v_land);
        EXPECT_EQ(Anim(c), "hurt");
        EXPECT_EQ(c[v_anim_event].real(), 2);
        EXPECT_EQ(c[v_anim_index].real(), index);
        EXPECT_EQ(c[v_anim_time].real(), time);

        for (auto [hp, state] : {std::pair{30.0, "stand"}, std::pair{8.0, "stand2"}}) {
            global(v_hp)[0] = hp;
            room.Switch(kFall2);
            ScriptRoom::Builtin("audio_stop_all", {});
            room.Call(v_land);
            EXPECT_EQ(Anim(c), state);
            EXPECT_TRUE(Playing(67));
            EXPECT_EQ(SoundPriority(67), 1);
        }

        room.Switch(kJump2);
        ScriptRoom::Builtin("audio_stop_all", {});
        room.Call(v_land);
        EXPECT_EQ(Anim(c), "jump2");
        EXPECT_FALSE(Playing(67));
    });
}

// 30 steps into a recoil the character is safe for 80 more steps and stands on a ground top
// under its feet, or falls when its feet are sunk into one or there is none (where the recoil
// went on in the air).
TEST(X, TheRecoilEndsStandingOnAGroundTopOrFalling)
{
    XRoom room;
    struct Case {
        const char* name;
        double groundTop;  // the ground top's top edge relative to the feet; 0: no ground top
        const char* recoil;
        const char* after;
    };
    // The ground top is wide enough for the recoil's push.
    const Case cases[] = {{"feet on the ground top", kY0 + 1, "hurt", "stand"},
                          {"feet in its top row", kY0, "ahurt", "fall"},
                          {"feet sunk in it", kY0 - 3, "ahurt", "fall"},
                          {"no ground top", 0, "ahurt", "fall"}};
    for (const Twin& t : kTwins) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(t.name) + " " + k.name);
            room.Spawn(t);
            const Code c = room.Me();
            kCode.with(kGroundTop, [](Code& s) { s.call(fn_instance_destroy); });
            if (k.groundTop)
                for (double x = kX0 - 40; x < kX0 + 40; x += 16) PlayerRoom::Create(x, k.groundTop, kGroundTop);
            room.Call(v_hurt);
            ASSERT_EQ(Anim(c), "hurt");
            room.Run(29);
            EXPECT_EQ(Anim(c), k.recoil);
            EXPECT_EQ(c[v_miss].real(), 1);
            const double before = GameHarness::Global("time").real();
            room.Run(1);
            EXPECT_EQ(Anim(c), k.after);
            EXPECT_EQ(c[v_miss].real(), 0);
            EXPECT_EQ(c[v_miss_time].real(), before + 80);
        }
    }
}

// The dash: 22 steps low, 7 steps of its end standing, then a stand; every exit from it stands
// the box up again and stops its sound.
TEST(X, TheDashRunsLowThenStandsUp)
{
    ForEachTwin([](XRoom& room, const Twin& t, const Code& c) {
        const auto box = [&] { return std::vector<double>{c[v_mask_index].real(), c[v_hw].real(), c[v_hh].real()}; };
        room.Switch(kRush);
        EXPECT_EQ(box(), (std::vector<double>{214, 6, 15}));
        EXPECT_TRUE(Playing(23));
        EXPECT_EQ(c[v_shadow_time].real(), 5);
        room.Run(21);
        EXPECT_EQ(Anim(c), "rush");
        room.Run(1);
        EXPECT_EQ(Anim(c), "rush2");
        EXPECT_EQ(box(), (std::vector<double>{195, 6, 23}));
        EXPECT_FALSE(Playing(23));
        room.Run(6);
        EXPECT_EQ(Anim(c), "rush2");
        room.Run(1);
        EXPECT_EQ(Anim(c), "stand");

        room.Switch(kRush);
        room.Switch(kJump);
        EXPECT_EQ(box(), (std::vector<double>{195, 6, 23})) << "left early by a jump";
        EXPECT_FALSE(Playing(23));
    });
}

// The held direction turns the dash; o_x2's air dash sets off at dash speed, holds its height and
// falls after 22 steps.
TEST(X, TheAirDashSetsOffAlongTheHeldDirection)
{
    XRoom room;
    room.Spawn(kTwins[1]);
    const Code c = room.Me();
    room.KeyDown(room.Frame() + 1, 65);  // A: left
    room.Run(1);
    c[v_yspd] = 2;
    room.Switch(kAirush);
    EXPECT_EQ(c[v_image_xscale].real(), -1);
    EXPECT_DOUBLE_EQ(c[v_xspd].real(), -3.6);
    EXPECT_EQ(c[v_yspd].real(), 0);
    EXPECT_EQ(c[v_anim_event].real(), 3);
    room.Run(21);
    EXPECT_EQ(Anim(c), "airush");
    room.Run(1);
    EXPECT_EQ(Anim(c), "fall");
    EXPECT_EQ(c[v_hh].real(), 23);

    // A ground dash leaves the speeds to the ground logic.
    room.Switch(kStand);
    c[v_xspd] = 0;
    room.Switch(kRush);
    EXPECT_EQ(c[v_xspd].real(), 0);
}

// Leaving a dash under a solid that reaches into the band 16 to 23 pixels above the feet: o_x2
// stands up below it, o_x keeps its place. A solid just outside either edge moves neither.
TEST(X, O_x2StandsUpBelowASolidOverItsHead)
{
    XRoom room;
    struct Case {
        const char* name;
        double solidTop;  // relative to the feet
        bool moved;
    };
    const Case cases[] = {{"solid down to 16 above the feet", -16, true},
                          {"solid down to 15", -15, false},
                          {"solid from 23 above the feet", -30, true},
                          {"solid from 24", -31, false}};
    for (const Twin& t : kTwins) {
        for (const Case& k : cases) {
            for (const Text* dash : {&kRush, &kAirush}) {
                if (dash == &kAirush && !t.armoured) continue;
                SCOPED_TRACE(std::string(t.name) + " " + k.name + " " + dash->text());
                room.Spawn(t);
                const Code c = room.Me();
                const Value solid = PlayerRoom::Create(kX0 - 8, kY0 + k.solidTop, kSolid);
                room.Switch(*dash);
                room.Switch(kStand2);
                const double expected = t.armoured && k.moved ? kCode.at(solid)[v_bbox_bottom].real() + 23 : kY0;
                EXPECT_EQ(c[v_y].real(), expected);
            }
        }
    }
}

// The hover keeps its looped sound between its three states and stops it when it is left.
TEST(X, TheHoverSoundLastsAcrossTheHoverStates)
{
    XRoom room;
    room.Spawn(kTwins[1]);
    const Code c = room.Me();
    room.Switch(kJump);
    c[v_xspd] = 1.5;
    room.Call(v_float);
    EXPECT_EQ(Anim(c), "float");
    EXPECT_EQ(c[v_double].real(), 0);
    EXPECT_EQ(c[v_xspd].real(), 0);
    EXPECT_EQ(c[v_act_time].real(), 110);
    EXPECT_TRUE(Playing(38));
    room.Switch(kFloat2);
    room.Switch(kFloat3);
    EXPECT_TRUE(Playing(38));
    room.Switch(kFall);
    EXPECT_FALSE(Playing(38));
}

// Energy: o_x a point every 2 steps, o_x2 two every 5; the refill keeps re-arming itself while
// it adds nothing.
TEST(X, EnergyRefillsAtEachTwinsPace)
{
    XRoom room;
    struct Case {
        const Twin& twin;
        int full;  // steps from empty to full
    };
    for (const Case& k : {Case{kTwins[0], 140}, Case{kTwins[1], 175}}) {
        SCOPED_TRACE(k.twin.name);
        room.Spawn(k.twin);
        const Code c = room.Me();
        global(v_mp)[0] = 0;
        std::vector<double> waits{c[v_mp_tm].real()};  // each new wait of the refill
        int full = -1;
        for (int step = 1; step <= 180 && full < 0; ++step) {
            room.Run(1);
            if (c[v_mp_tm] != waits.back()) waits.push_back(c[v_mp_tm].real());
            if (GameHarness::Global("mp")[0] == 70) full = step;
        }
        EXPECT_NEAR(full, k.full, 2);
        if (k.twin.armoured) {
            ASSERT_GT(waits.size(), 10u);
            for (size_t i = 0; i < waits.size(); ++i) EXPECT_EQ(waits[i], i % 2 ? 3 : 2) << i;
        } else {
            EXPECT_EQ(waits, std::vector<double>{2});
        }
        for (auto [hp, skilling] : {std::pair{0.0, 0.0}, std::pair{30.0, 1.0}}) {
            global(v_hp)[0] = hp;
            c[v_skilling] = skilling;
            global(v_mp)[0] = 10;
            room.Run(12);
            EXPECT_EQ(GameHarness::Global("mp")[0].real(), 10);
            EXPECT_GT(c[v_alarm][4].real(), 0) << "still armed";
        }
    }
}

TEST(X, DeathEmptiesTheActiveMemberAndStopsTheMusic)
{
    ForEachTwin([](XRoom& room, const Twin& t, const Code& c) {
        global(v_ri) = 1;
        global(v_rp)[1] = 30;
        c[v_xspd] = 1, c[v_yspd] = 2, c[v_miss_time] = 5;
        room.Switch(kDie);
        EXPECT_EQ(GameHarness::Global("hp")[1].real(), 0);
        EXPECT_EQ(GameHarness::Global("rp")[1].real(), 0);
        EXPECT_EQ(GameHarness::Global("hp")[0].real(), 30) << "the resting member keeps its health";
        EXPECT_EQ(c[v_miss].real(), 1);
        EXPECT_EQ(c[v_miss_time].real(), 0);
        EXPECT_EQ(c[v_xspd].real(), 0);
        EXPECT_EQ(c[v_yspd].real(), 0);
        EXPECT_EQ(c[v_count].real(), 0);
        EXPECT_TRUE(Playing(6));
        EXPECT_EQ(kCode.at(GameHarness::First(kAudio))[v_PrimaryTrack][0].real(), 3) << "the music is asked to stop";
    });
}

}  // namespace x_test
