// o_dalix: its first state and tuning, the aim scheme of `try_shot` (one table over the state, the
// facing and the held directions), the shot timer and the burst's count, hits and landings, the
// energy refill, the dodge, the hover, the death, and the ground logic played through the keys in
// the character room.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/character_room.h"
#include "support/draw_room.h"

namespace dalix_test {

using game::Code;
using game::Value;
using namespace game;
using namespace character_room;

constexpr int32_t kDalix = 9;
constexpr int32_t kDalixShadow = 98;
constexpr int32_t kNormal = 198, kStrong = 108;

const Text kStand{"stand"};
const Text kStand2{"stand2"};
const Text kWalk{"walk"};
const Text kJump{"jump"};
const Text kFall{"fall"};
const Text kFall2{"fall2"};
const Text kRush{"rush"};
const Text kAirush{"airush"};
const Text kFloat{"float"};
const Text kClimb{"climb"};
const Text kClimb2{"climb2"};
const Text kDodge{"dodge"};
const Text kDodge2{"dodge2"};
const Text kAdodge{"adodge"};
const Text kHurt{"hurt"};
const Text kDie{"die"};
const Text kShot{"shot"};
const Text kShotUp{"shot_up"};
const Text kShotDown{"shot_down"};
const Text kShotUp45{"shot_up45"};
const Text kShotDown45{"shot_down45"};
const Text kShotUp30{"shot_up30"};
const Text kAshot{"ashot"};
const Text kAshotUp{"ashot_up"};
const Text kAshotUp30{"ashot_up30"};
const Text kCshot{"cshot"};
const Text kCshotUp30{"cshot_up30"};
const Text kCshotDown45{"cshot_down45"};

// Dalix in the character room, standing on a flat floor unless the case says otherwise.
struct DalixRoom : CharacterRoom {
    // The previous case's bullets go first.
    void Spawn(double x = 100, double y = kOnFloor, const Level& level = kFlat, double hp = 30)
    {
        kCode.with(kNormal, [](Code& b) { b.call(fn_instance_destroy); });
        CharacterRoom::Spawn(kDalix, x, y, level, hp);
    }
    void Switch(const Text& state) const { Me().run(mvl_Script_anim_switch, state); }
    Value Call(const CodeLinkVariable& method) const { return Me().invoke(Me()[method]); }
    std::vector<double> Box() const { return {Me()[v_mask_index].real(), Me()[v_hw].real(), Me()[v_hh].real()}; }
    double Energy() const { return global(v_mp)[0].real(); }
    void Energy(double mp) const { global(v_mp)[0] = mp; }
    // Bullets: all of them, and the strong ones (a child of the normal bullet).
    static int Bullets() { return GameHarness::Count(kNormal); }
    static int Strong() { return GameHarness::Count(kStrong); }
    // The ids of the after-images that exist now, added to `seen`; how many were new.
    static int NewShadows(std::set<double>& seen)
    {
        int added = 0;
        kCode.with(kDalixShadow, [&](Code& s) { added += seen.insert(s[v_id].real()).second; });
        return added;
    }
};

// Dalix in the air: no floor under it, a ladder left of it where a case needs one, falling from
// (100, 60) unless the case sets another state.
void Airborne(DalixRoom& room, const Text& state, bool ladder = false)
{
    room.Spawn(100, 60, ladder ? Ladder(96, 16, 64) : Level{});
    room.Switch(state);
    room.Me()[v_yspd] = 0;
    room.Me()[v_hang_time] = 0;
}

TEST(Dalix, ANewDalixStandsOrStandsTiredWithItsTuning)
{
    DalixRoom room;
    for (auto [hp, state] : {std::pair{8.0, "stand2"}, std::pair{9.0, "stand"}}) {
        SCOPED_TRACE(hp);
        room.Spawn(100, kOnFloor, kFlat, hp);
        const Code c = room.Me();
        EXPECT_EQ(room.Anim(), state);
        EXPECT_EQ(room.Box(), (std::vector<double>{156, 6, 23}));
        const std::pair<const CodeLinkVariable*, double> tuning[] = {
            {&v_mp_tm, 1},     {&v_walk_spd, 1.5},  {&v_rush_spd, 3.6},   {&v_acc, 1.5},  {&v_jump_spd, -4.8}, {&v_jump_grav, 0.8},
            {&v_float_spd, 1}, {&v_climb_spd, 1.4}, {&v_shadow, 98},      {&v_double, 1}, {&v_shot_tm, 0},     {&v_gobj, 165},
            {&v_lobj, 163},    {&v_ashot_tm, 100},  {&v_ashot_time, 100}, {&v_count, 0},  {&v_powerCnt, 3},    {&v_depth, 4}};
        for (const auto& [variable, value] : tuning) EXPECT_DOUBLE_EQ(c[*variable].real(), value) << variable->name;
        // cos 45 degrees in single precision.
        EXPECT_DOUBLE_EQ(c[v_float_spd2].real(), static_cast<double>(0.70710677f));
    }
}

// ---- aiming ----

// One call of try_shot from a state, facing one way, with the directions held: the state it ends
// in, the facing, and whether the state was restarted (its frame counter back at 0, firing again).
TEST(DalixAim, TheStateAndTheHeldDirectionsPickTheAim)
{
    DalixRoom room;
    room.Spawn();
    const Code c = room.Me();
    struct Case {
        const Text& from;
        double facing, xd, yd;
        const char* to;
        double facingAfter;
        bool restarted;
    };
    const Case cases[] = {
        // The first aim of a burst, from the ground, air and ladder idle states.
        {kStand, 1, -1, 0, "shot", -1, false},
        {kStand, 1, -1, -1, "shot_up45", -1, false},
        {kStand, 1, 0, -1, "shot_up", 1, false},
        {kStand, -1, 0, 1, "shot_down", -1, false},
        {kStand2, -1, 1, 1, "shot_down45", 1, false},
        {kWalk, 1, 0, 0, "shot", 1, false},
        {kJump, 1, 1, -1, "ashot_up45", 1, false},
        {kFall2, -1, 0, 0, "ashot", -1, false},
        {kFloat, 1, 0, 1, "ashot_down", 1, false},
        {kClimb, 1, -1, 0, "cshot", -1, false},
        {kClimb2, 1, 0, -1, "cshot_up", 1, false},
        // Forward: backward turns and goes on; a vertical direction starts turning.
        {kShot, 1, -1, 0, "shot", -1, true},
        {kShot, 1, 0, -1, "shot_up30", 1, false},
        {kShot, 1, -1, 1, "shot_down30", -1, false},
        {kShot, 1, 0, 0, "shot", 1, true},
        {kAshot, -1, 0, 1, "ashot_down30", -1, false},
        // Straight up and down: backward turns and restarts, forward or the opposite direction
        // turns back.
        {kShotUp, 1, -1, 0, "shot_up", -1, true},
        {kShotUp, 1, -1, 1, "shot_up", -1, true},
        {kShotUp, 1, 1, 0, "shot_up60a", 1, false},
        {kShotUp, 1, 0, 1, "shot_up60a", 1, false},
        {kShotUp, 1, 0, -1, "shot_up", 1, true},
        {kShotUp, 1, 0, 0, "shot_up", 1, true},
        {kAshotUp, 1, 1, 0, "ashot_up60a", 1, false},
        {kShotDown, -1, 0, -1, "shot_down60a", -1, false},
        {kShotDown, -1, -1, 0, "shot_down60a", -1, false},
        {kShotDown, -1, 1, 0, "shot_down", 1, true},
        // 45 degrees: up and forward hold, up alone turns further, forward alone or down turns
        // back, nothing holds.
        {kShotUp45, 1, 1, -1, "shot_up45", 1, true},
        {kShotUp45, 1, 0, -1, "shot_up60", 1, false},
        {kShotUp45, 1, 0, 0, "shot_up45", 1, true},
        {kShotUp45, 1, 1, 0, "shot_up30a", 1, false},
        {kShotUp45, 1, 0, 1, "shot_up30a", 1, false},
        {kShotUp45, 1, -1, -1, "shot_up45", -1, true},
        {kShotDown45, -1, -1, 1, "shot_down45", -1, true},
        {kShotDown45, -1, 0, 1, "shot_down60", -1, false},
        {kShotDown45, -1, 0, -1, "shot_down30a", -1, false},
        {kShotDown45, -1, -1, 0, "shot_down30a", -1, false},
        {kCshotDown45, 1, 0, 1, "cshot_down60", 1, false},
        // Outside the table nothing changes.
        {kShotUp30, 1, 0, -1, "shot_up30", 1, false},
        {kRush, 1, -1, 1, "rush", 1, false},
        {kHurt, 1, 0, 0, "hurt", 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.from.text()) + " facing " + std::to_string(k.facing) + " xd " + std::to_string(k.xd) + " yd " +
                     std::to_string(k.yd));
        room.Switch(kDodge2);
        room.Switch(k.from);
        c[v_image_xscale] = k.facing;
        c[v_xd] = k.xd;
        c[v_yd] = k.yd;
        c[v_shot_tm] = 0;
        c[v_anim_time] = 3;
        EXPECT_TRUE(room.Call(v_try_shot).truthy());
        EXPECT_EQ(room.Anim(), k.to);
        EXPECT_EQ(c[v_image_xscale].real(), k.facingAfter);
        if (room.Anim() == k.from.text()) {
            EXPECT_EQ(c[v_anim_time].real() == 0, k.restarted);
        }
    }
}

// The timer: a second call in the same step fires nothing and leaves the count; an intermediate
// aim changes nothing but still takes the next 5 steps.
TEST(DalixAim, OneShotInFiveSteps)
{
    DalixRoom room;
    room.Spawn();
    const Code c = room.Me();
    const double now = global(v_time).real();
    EXPECT_TRUE(room.Call(v_try_shot).truthy());
    EXPECT_FALSE(room.Call(v_try_shot).truthy());
    EXPECT_EQ(room.Anim(), "shot");
    EXPECT_EQ(room.Bullets(), 1);
    EXPECT_EQ(c[v_count].real(), 1);
    EXPECT_EQ(c[v_shot_tm].real(), now + 5);

    room.Switch(kShotUp30);
    const int bullets = room.Bullets();
    c[v_shot_tm] = 0;
    EXPECT_TRUE(room.Call(v_try_shot).truthy());
    EXPECT_EQ(room.Anim(), "shot_up30");
    EXPECT_EQ(room.Bullets(), bullets);
    EXPECT_EQ(c[v_shot_tm].real(), now + 5);
    EXPECT_FALSE(room.Call(v_try_shot).truthy());
}

// A burst opened from standing with the count at 0: 1, 2, 3, 4, 1, ...; from a count of 3 on the
// bullet is the strong one.
TEST(DalixAim, TheBurstGoesNormalNormalStrongStrong)
{
    DalixRoom room;
    room.Spawn();
    const Code c = room.Me();
    std::vector<double> counts;
    std::vector<bool> strong;
    for (int shot = 0; shot < 8; ++shot) {
        c[v_shot_tm] = 0;
        const int before = room.Strong();
        room.Call(v_try_shot);
        counts.push_back(c[v_count].real());
        strong.push_back(room.Strong() > before);
    }
    EXPECT_EQ(room.Bullets(), 8);
    EXPECT_EQ(counts, (std::vector<double>{1, 2, 3, 0, 1, 2, 3, 0})) << "the count wraps after the fourth shot has fired";
    EXPECT_EQ(strong, (std::vector<bool>{false, false, true, true, false, false, true, true}));
}

// ---- hits and landings ----

TEST(Dalix, AHitRecoilsOnTheGroundOrInTheAir)
{
    DalixRoom room;
    room.Spawn();
    const Code c = room.Me();
    struct Case {
        const Text& state;
        const char* recoil;
    };
    const Case cases[] = {{kStand, "hurt"}, {kWalk, "hurt"},   {kShot, "hurt"},   {kRush, "hurt"},
                          {kJump, "ahurt"}, {kFloat, "ahurt"}, {kAshot, "ahurt"}, {kClimb, "ahurt"}};
    for (const Case& k : cases) {
        for (double facing : {1, -1}) {
            SCOPED_TRACE(std::string(k.state.text()) + " " + std::to_string(facing));
            room.Switch(k.state);
            ScriptRoom::Builtin("audio_stop_all", {});
            c[v_image_xscale] = facing;
            c[v_miss] = 0, c[v_fire] = 1, c[v_double] = 1, c[v_ashot_time] = 50, c[v_yspd] = 2;
            room.Call(v_hurt);
            EXPECT_EQ(room.Anim(), k.recoil);
            EXPECT_EQ(c[v_miss].real(), 1);
            EXPECT_EQ(c[v_fire].real(), 0);
            EXPECT_EQ(c[v_double].real(), 0);
            EXPECT_EQ(c[v_ashot_time].real(), 0);
            EXPECT_DOUBLE_EQ(c[v_xspd].real(), -0.5 * facing);
            EXPECT_EQ(c[v_yspd].real(), 0);
            EXPECT_TRUE(Playing(53));
            room.Switch(kStand);
        }
    }
}

// A fall lands standing with sound 67; an air recoil goes on as a ground recoil at the same frame;
// an air dodge recovers in "dodge2", its safety over; the other air states ignore it.
TEST(Dalix, LandingEndsFallsRecoilsAndAirDodges)
{
    DalixRoom room;
    room.Spawn();
    const Code c = room.Me();
    struct Case {
        const Text& state;
        const char* after;
    };
    const Case cases[] = {{kFall, "stand"},  {kFall2, "stand"},   {kAdodge, "dodge2"}, {kJump, "jump"},
                          {kFloat, "float"}, {kAirush, "airush"}, {kAshot, "ashot"},   {kDie, "die"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state.text());
        global(v_hp)[0] = 30;
        room.Switch(kStand);
        room.Switch(k.state);
        ScriptRoom::Builtin("audio_stop_all", {});
        room.Call(v_land);
        EXPECT_EQ(room.Anim(), k.after);
        EXPECT_EQ(Playing(67), std::string(k.after) == "stand");
    }
    global(v_hp)[0] = 30;
    room.Switch(kStand);
    room.Switch(kAdodge);
    room.Call(v_land);
    EXPECT_EQ(c[v_miss].real(), 0);
    EXPECT_EQ(c[v_skilling].real(), 0);

    ExpectAirRecoilLandsAtTheSameFrame(room);
}

// ---- energy ----

// +2 a step up to 70; nothing while the active member is dead or a dodge holds the refill.
TEST(Dalix, TheGaugeRefillsTwoAStepToSeventy)
{
    DalixRoom room;
    room.Spawn();
    room.Energy(69);
    room.Run(1);
    EXPECT_EQ(room.Energy(), 70);
    room.Run(1);
    EXPECT_EQ(room.Energy(), 70);

    room.Energy(10);
    room.Run(3);
    EXPECT_EQ(room.Energy(), 16);
    global(v_hp)[0] = 0;
    room.Run(3);
    EXPECT_EQ(room.Energy(), 16);
    global(v_hp)[0] = 30;
    room.Me()[v_skilling] = 1;
    room.Run(3);
    EXPECT_EQ(room.Energy(), 16);
}

// ---- the dodge ----

// The ground dodge: the whole gauge, untouchable, 3 a step along the held direction, after-images
// at 0, 5, 10 and 15, "dodge2" at 20 and standing 5 later; the gauge is full again 35 steps after
// the refill resumes.
TEST(DalixDodge, TheGroundDodgeSpendsTheGaugeAndLeavesFourAfterImages)
{
    DalixRoom room;
    room.Spawn();
    const Code c = room.Me();
    std::set<double> seen;
    c[v_xd] = -1;
    room.Switch(kDodge);
    EXPECT_EQ(room.Energy(), 0);
    EXPECT_EQ(c[v_image_xscale].real(), -1);
    EXPECT_EQ(c[v_xspd].real(), -3);
    EXPECT_EQ(c[v_double].real(), 0);
    EXPECT_TRUE(Playing(2));
    std::vector<int> shadows{};
    if (room.NewShadows(seen)) shadows.push_back(0);
    for (int step = 1; step <= 25; ++step) {
        room.Run(1);
        if (room.NewShadows(seen)) shadows.push_back(step);
        if (step < 20) {
            ASSERT_EQ(room.Anim(), "dodge") << step;
            EXPECT_EQ(c[v_miss].real(), 1) << step;
            EXPECT_EQ(room.Energy(), 0) << step;
        } else if (step < 25) {
            ASSERT_EQ(room.Anim(), "dodge2") << step;
            EXPECT_EQ(c[v_miss].real(), 0) << step;
        }
    }
    EXPECT_EQ(shadows, (std::vector<int>{0, 5, 10, 15}));
    EXPECT_EQ(room.Anim(), "stand");
    EXPECT_EQ(room.Energy(), 10) << "the refill resumed in the step after the dodge";
    room.Run(29);
    EXPECT_EQ(room.Energy(), 68);
    room.Run(1);
    EXPECT_EQ(room.Energy(), 70);
}

// The air dodge leaves its after-images at 0, 7, 14 and 21 and falls at 28; any way out of a
// dodge, the death included, lets the gauge refill again.
TEST(DalixDodge, TheAirDodgeFallsAfterTwentyEightSteps)
{
    DalixRoom room;
    Airborne(room, kJump);
    const Code c = room.Me();
    std::set<double> seen;
    room.Switch(kAdodge);
    std::vector<int> shadows{};
    if (room.NewShadows(seen)) shadows.push_back(0);
    for (int step = 1; step <= 28; ++step) {
        room.Run(1);
        if (room.NewShadows(seen)) shadows.push_back(step);
        if (step < 28) {
            ASSERT_EQ(room.Anim(), "adodge") << step;
        }
    }
    EXPECT_EQ(shadows, (std::vector<int>{0, 7, 14, 21}));
    EXPECT_EQ(room.Anim(), "fall");
    EXPECT_EQ(c[v_miss].real(), 0);
    EXPECT_EQ(c[v_skilling].real(), 0);

    room.Switch(kDodge);
    room.Switch(kDie);
    EXPECT_EQ(c[v_skilling].real(), 0);
}

// ---- the hover, the timed states and the death ----

// The hover stops the character and loops its sound for at most 80 steps, then falls with the
// speeds at 0; every way out, the character's end included, stops the sound.
TEST(Dalix, TheHoverLastsAtMostEightySteps)
{
    DalixRoom room;
    Airborne(room, kJump);
    const Code c = room.Me();
    c[v_xspd] = 1.5, c[v_yspd] = -2;
    room.Switch(kFloat);
    EXPECT_EQ(c[v_xspd].real(), 0);
    EXPECT_EQ(c[v_yspd].real(), 0);
    EXPECT_TRUE(Playing(38));
    room.Hold({kK});
    room.Run(79);
    EXPECT_EQ(room.Anim(), "float");
    c[v_xspd] = 1;
    room.Run(1);
    EXPECT_EQ(room.Anim(), "fall");
    EXPECT_EQ(c[v_xspd].real(), 0);
    EXPECT_FALSE(Playing(38));

    room.Switch(kFloat);
    c[v_miss] = 0;
    room.Call(v_hurt);
    EXPECT_FALSE(Playing(38));
    room.Switch(kFloat);
    ScriptRoom::Builtin("instance_destroy", {room.me});
    EXPECT_FALSE(Playing(38));
}

// "stand2" shows four frames of 20 steps; "fall" becomes "fall2" after 8.
TEST(Dalix, TheTimedMovementStates)
{
    DalixRoom room;
    room.Spawn(100, kOnFloor, kFlat, 8);
    const Code c = room.Me();
    room.Switch(kStand);
    room.Switch(kStand2);
    std::vector<double> frames;
    for (int step = 1; step <= 80; ++step) {
        room.Run(1);
        if (step % 20 == 19 || step % 20 == 0) frames.push_back(c[v_image_index].real());
    }
    EXPECT_EQ(frames, (std::vector<double>{73, 74, 74, 75, 75, 76, 76, 73}));
    Airborne(room, kJump);
    room.Switch(kFall);
    room.Run(7);
    EXPECT_EQ(room.Anim(), "fall");
    room.Run(1);
    EXPECT_EQ(room.Anim(), "fall2");
}

// The death empties the active member's health and recoverable health but not its gauge, and asks
// the music to stop.
TEST(Dalix, DeathEmptiesHealthButNotTheGauge)
{
    DalixRoom room;
    room.Spawn();
    const Code c = room.Me();
    room.Energy(50);
    c[v_count] = 2, c[v_fire] = 1, c[v_xspd] = 1, c[v_miss_time] = 5;
    room.Switch(kDie);
    EXPECT_EQ(GameHarness::Global("hp")[0].real(), 0);
    EXPECT_EQ(GameHarness::Global("rp")[0].real(), 0);
    EXPECT_EQ(room.Energy(), 50);
    EXPECT_EQ(c[v_count].real(), 0);
    EXPECT_EQ(c[v_fire].real(), 0);
    EXPECT_EQ(c[v_miss].real(), 1);
    EXPECT_EQ(c[v_miss_time].real(), 0);
    EXPECT_EQ(c[v_xspd].real(), 0);
    EXPECT_TRUE(Playing(15));
    EXPECT_EQ(kCode.at(GameHarness::First(kAudio))[v_PrimaryTrack][0].real(), 3) << "the music is asked to stop";
}

// ---- the ground shot states ----

// A start method, its spawn point along the facing and its direction each way; whether it stops
// the character.
struct StartCase {
    const CodeLinkVariable& start;
    double dx, dy, right, left;
    bool stops = false;
};

// Each start method both ways: one bullet from its spawn point at its direction, strong or normal
// by the count; it leaves the count and the timer alone, and the speeds unless it stops.
void ExpectStartMethods(DalixRoom& room, std::initializer_list<StartCase> cases)
{
    room.Spawn();
    const Code c = room.Me();
    for (const StartCase& k : cases) {
        for (double facing : {1, -1}) {
            for (double count : {2, 3}) {
                SCOPED_TRACE(std::string(k.start.name) + " facing " + std::to_string(facing) + " count " + std::to_string(count));
                kCode.with(kNormal, [](Code& b) { b.call(fn_instance_destroy); });
                c[v_image_xscale] = facing;
                c[v_count] = count;
                c[v_shot_tm] = 7;
                c[v_yspd] = 1.4;
                room.Call(k.start);
                ASSERT_EQ(room.Bullets(), 1);
                EXPECT_EQ(room.Strong(), count >= 3 ? 1 : 0);
                const Code::Target b = kCode.at(GameHarness::First(kNormal));
                EXPECT_NEAR(b[v_x].real(), 100 + k.dx * facing, kPosTol);
                EXPECT_NEAR(b[v_y].real(), kOnFloor + k.dy, kPosTol);
                EXPECT_DOUBLE_EQ(b[v_direction].real(), facing > 0 ? k.right : k.left);
                EXPECT_EQ(c[v_count].real(), count);
                EXPECT_EQ(c[v_shot_tm].real(), 7);
                EXPECT_EQ(c[v_yspd].real(), k.stops ? 0 : 1.4);
            }
        }
    }
}

TEST(DalixShots, TheNineStartMethodsFireFromTheirSpawnPoints)
{
    DalixRoom room;
    ExpectStartMethods(room, {{v_shot_start, 20, -17, 0, 180},
                              {v_shot_up_start, 5, -33, 90, 90},
                              {v_shot_down_start, 7, 2, 270, 270},
                              {v_shot_up45_start, 14, -27, 45, 135},
                              {v_shot_down45_start, 18, -4, 315, 225},
                              {v_shot_up30_start, 15, -24, 30, 150},
                              {v_shot_down30_start, 19, -9, 330, 210},
                              {v_shot_up60_start, 10, -30, 60, 120},
                              {v_shot_down60_start, 13, -6, 300, 240}});
}

// A bullet fired in a step: the step, the state then, and the bullet's direction.
struct Fired {
    int step;
    std::string state;
    double direction;
    bool operator==(const Fired&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Fired& f) { return o << "{" << f.step << ", " << f.state << ", " << f.direction << "}"; }

// Runs `steps` steps and lists the bullets fired in them, numbering the steps from `first`.
std::vector<Fired> Fire(DalixRoom& room, int first, int steps)
{
    std::vector<Fired> fired;
    for (int step = first; step < first + steps; ++step) {
        std::set<double> before;
        kCode.with(kNormal, [&](Code& b) { before.insert(b[v_id].real()); });
        room.Run(1);
        kCode.with(kNormal, [&](Code& b) {
            if (!before.count(b[v_id].real())) fired.push_back({step, room.Anim(), b[v_direction].real()});
        });
    }
    return fired;
}

// With the attack held in "shot", up alone sweeps the aim through 30, 45, 60 to straight up, one
// bullet per state (the intermediate ones carry on by their update 4 steps in, the principal ones
// by try_shot 5 steps after), and forward sweeps it back; the same downward, facing left.
TEST(DalixShots, AHeldAttackSweepsTheAimOneStateAtATime)
{
    DalixRoom room;
    struct Case {
        double facing;
        int32_t vertical, forward;
        std::vector<Fired> away, back;
    };
    const Case cases[] = {
        {1,
         kW,
         kD,
         {{0, "shot_up30", 30}, {4, "shot_up45", 45}, {9, "shot_up60", 60}, {13, "shot_up", 90}, {18, "shot_up", 90}},
         {{0, "shot_up60a", 60}, {4, "shot_up45", 45}, {9, "shot_up30a", 30}, {13, "shot", 0}, {18, "shot", 0}}},
        {-1,
         kS,
         kA,
         {{0, "shot_down30", 210}, {4, "shot_down45", 225}, {9, "shot_down60", 240}, {13, "shot_down", 270}, {18, "shot_down", 270}},
         {{0, "shot_down60a", 240}, {4, "shot_down45", 225}, {9, "shot_down30a", 210}, {13, "shot", 180}, {18, "shot", 180}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.facing);
        room.Spawn();
        room.Me()[v_image_xscale] = k.facing;
        room.Hold({kJ});
        room.Run(1);
        ASSERT_EQ(room.Anim(), "shot");
        room.Run(4);
        room.Hold({k.vertical});
        std::vector<Fired> away = Fire(room, 0, 22);
        EXPECT_EQ(away, k.away);
        room.Release({k.vertical});
        room.Hold({k.forward});
        room.Run(1);
        std::vector<Fired> back = Fire(room, 0, 22);
        EXPECT_EQ(back, k.back);
        EXPECT_EQ(room.X(), 100) << "a principal aim does not walk";
    }
}

// An intermediate aim let go: its one bullet, then standing at its count of 5. A principal aim
// fired once stands at its count of 8; its update at 4 does nothing.
TEST(DalixShots, ShotStatesEndStandingWhenTheAttackIsLetGo)
{
    DalixRoom room;
    room.Spawn();
    room.Switch(kShot);
    room.Switch(kShotUp30);
    ASSERT_EQ(room.Bullets(), 2);
    room.Run(4);
    EXPECT_EQ(room.Anim(), "shot_up30");
    room.Run(1);
    EXPECT_EQ(room.Anim(), "stand");
    EXPECT_EQ(room.Bullets(), 2);

    room.Spawn();
    room.Press({kJ});
    EXPECT_EQ(room.Anim(), "shot");
    room.Run(6);
    EXPECT_EQ(room.Anim(), "shot");
    EXPECT_EQ(room.Me()[v_image_index].real(), 10);
    room.Run(1);
    EXPECT_EQ(room.Anim(), "stand");
    EXPECT_EQ(room.Bullets(), 1);
}

// Fire with a direction held from standing: one bullet, walking on; from walking with none held:
// one bullet, standing. In a principal aim a held direction does not move the character, in an
// intermediate one it turns it.
TEST(DalixShots, FiringFromStandingOrWalking)
{
    DalixRoom room;
    room.Spawn();
    room.Hold({kD, kJ});
    room.Run(1);
    EXPECT_EQ(room.Anim(), "walk");
    EXPECT_EQ(room.Bullets(), 1);
    EXPECT_EQ(room.Xspd(), 1.5);

    room.Spawn();
    room.Hold({kD});
    room.Run(2);
    ASSERT_EQ(room.Anim(), "walk");
    room.Release({kD});
    room.Hold({kJ});
    room.Run(1);
    EXPECT_EQ(room.Anim(), "stand");
    EXPECT_EQ(room.Bullets(), 1);

    room.Spawn();
    room.Hold({kJ});
    room.Run(1);
    room.Hold({kA});
    room.Run(1);
    EXPECT_EQ(room.Anim(), "shot");
    EXPECT_EQ(room.X(), 100);
    EXPECT_EQ(room.Me()[v_image_xscale].real(), 1) << "a principal aim turns only when it fires";

    room.Spawn();
    room.Switch(kShotUp30);
    room.Hold({kA});
    room.Run(1);
    EXPECT_EQ(room.Me()[v_image_xscale].real(), -1);
    EXPECT_EQ(room.X(), 100);
}

// ---- the ground logic ----

// Walking reaches 1.5 in one step and stops in one.
TEST(DalixGround, WalkingStartsAndStopsInOneStep)
{
    DalixRoom room;
    room.Spawn();
    room.Hold({kA});
    room.Run(1);
    EXPECT_EQ(room.Anim(), "walk");
    EXPECT_EQ(room.Xspd(), -1.5);
    EXPECT_EQ(room.X(), 98.5);
    room.Release({kA});
    room.Run(1);
    EXPECT_EQ(room.Anim(), "stand");
    room.Run(1);
    EXPECT_EQ(room.Xspd(), 0);
    EXPECT_EQ(room.X(), 97);
}

// The dash: 3.6 from the first step of its controls for 22 steps, its facing kept, deaf to the
// dash and attack buttons, an after-image every 5 steps; then 7 steps of "rush2", which stops at
// once, with the standing box back.
TEST(DalixGround, TheDashRunsTwentyTwoStepsWithoutTurning)
{
    DalixRoom room;
    room.Spawn();
    const Code c = room.Me();
    std::set<double> seen;
    room.Hold({kA});
    room.Press({kL});
    EXPECT_EQ(room.Anim(), "rush");
    EXPECT_EQ(c[v_image_xscale].real(), -1);
    EXPECT_EQ(room.Box(), (std::vector<double>{214, 6, 15}));
    room.Release({kA});
    room.Hold({kD, kJ});
    std::vector<int> shadows;
    for (int step = 2; step <= 22; ++step) {
        if (step == 10) room.Press({kL});
        else room.Run(1);
        if (room.NewShadows(seen)) shadows.push_back(step);
        EXPECT_EQ(room.Xspd(), -3.6) << step;
        EXPECT_EQ(c[v_image_xscale].real(), -1) << step;
        if (step < 22) {
            ASSERT_EQ(room.Anim(), "rush") << step;
        }
    }
    EXPECT_EQ(shadows, (std::vector<int>{6, 11, 16, 21}));
    EXPECT_EQ(room.Bullets(), 0);
    EXPECT_EQ(room.Anim(), "rush2");
    EXPECT_EQ(room.Box(), (std::vector<double>{195, 6, 23}));
    room.Release({kD, kJ});
    room.Run(1);
    EXPECT_EQ(room.Xspd(), 0);
    room.Run(5);
    EXPECT_EQ(room.Anim(), "rush2");
    room.Run(1);
    EXPECT_EQ(room.Anim(), "stand");
}

// The ground dodge covers 60 pixels in its 20 steps.
TEST(DalixGround, SpecialOnAFullGaugeDodgesSixtyPixels)
{
    DalixRoom room;
    room.Spawn();
    room.Press({kH});
    EXPECT_EQ(room.Anim(), "dodge");
    EXPECT_EQ(room.X(), 103);
    room.Run(19);
    EXPECT_EQ(room.Anim(), "dodge2");
    EXPECT_EQ(room.X(), 160);
    room.Run(1);
    EXPECT_EQ(room.X(), 160) << "the recovery stops at once";
}

// One step of keys from standing: the jump first, then the dodge on a gauge full to the point,
// then the dash, the shot and the walk.
TEST(DalixGround, TheKeysOfOneStepFromStanding)
{
    DalixRoom room;
    struct Case {
        const char* name;
        std::initializer_list<int32_t> keys;
        double mp;
        const char* after;
    };
    // The gauge as the ground logic sees it, after the step's refill has added its 2.
    const Case cases[] = {{"jump, special and dash", {kK, kH, kL}, 70, "jump"}, {"special and dash", {kH, kL}, 70, "dodge"},
                          {"special and dash at 69", {kH, kL}, 69, "rush"},     {"special and attack at 69", {kH, kJ}, 69, "shot"},
                          {"special and right at 69", {kH, kD}, 69, "walk"},    {"dash and attack", {kL, kJ}, 70, "rush"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        room.Spawn();
        room.Energy(k.mp - 2);
        room.Press(k.keys);
        EXPECT_EQ(room.Anim(), k.after);
    }
}

// A jump from any ground state but the dash restores the air move and the air shooting; the dash's
// jump restores only the air move.
TEST(DalixGround, JumpsRestoreTheAirMoveAndTheAirShooting)
{
    DalixRoom room;
    for (const Text* from : {&kStand, &kWalk, &kShot, &kShotUp30, &kRush}) {
        SCOPED_TRACE(from->text());
        room.Spawn();
        room.Switch(*from);
        room.Me()[v_double] = 0;
        room.Me()[v_ashot_time] = 7;
        room.Press({kK});
        EXPECT_EQ(room.Anim(), "jump");
        EXPECT_EQ(room.Yspd(), -4.8);
        EXPECT_EQ(room.Me()[v_double].real(), 1);
        EXPECT_EQ(room.Me()[v_ashot_time].real(), from == &kRush ? 7 : 100);
    }
}

// Up takes a ladder 10 pixels over the feet, down one under them, both snapped to its x + 8.
TEST(DalixGround, LaddersUpAndDown)
{
    DalixRoom room;
    room.Spawn(100, kOnFloor, kFlat + Ladder(96, kFloor - 48, kFloor - 16));
    room.Press({kW});
    EXPECT_EQ(room.Anim(), "climb");
    EXPECT_EQ(room.X(), 104);

    room.Spawn(100, kFloor - 1, Row(kGroundTop, 0, 96, kFloor) + Row(kGroundTop, 112, 320, kFloor) + Ladder(96, kFloor, kFloor + 48));
    room.Press({kS});
    EXPECT_EQ(room.Anim(), "climb4");
    EXPECT_EQ(room.X(), 104);
}

// Walking off an edge drops a pixel into "fall" with the air move and the air shooting back; a
// recoil pushed off an edge goes on in the air at the same frame.
TEST(DalixGround, OffAnEdgeTheCharacterFalls)
{
    DalixRoom room;
    room.Spawn(100, kOnFloor, Row(kGroundTop, 0, 112, kFloor));
    room.Me()[v_double] = 0;
    room.Me()[v_ashot_time] = 0;
    room.Hold({kD});
    double lastX = room.X();
    for (int step = 0; step < 30 && room.Anim() != "fall"; ++step) {
        lastX = room.X();
        room.Run(1);
    }
    ASSERT_EQ(room.Anim(), "fall");
    EXPECT_EQ(room.X(), lastX);
    EXPECT_EQ(room.Y(), kOnFloor + 1);
    EXPECT_EQ(room.Me()[v_double].real(), 1);
    EXPECT_EQ(room.Me()[v_ashot_time].real(), 100);

    room.Spawn(114, kOnFloor, Row(kGroundTop, 0, 112, kFloor));
    room.Me()[v_image_xscale] = -1;
    room.Call(v_hurt);
    for (int step = 0; step < 30 && room.Anim() == "hurt"; ++step) room.Run(1);
    EXPECT_EQ(room.Anim(), "ahurt");
    EXPECT_GT(room.Me()[v_anim_time].real(), 0);
}

TEST(DalixGround, UnderScriptControlNothingMovesOnTheGround)
{
    DalixRoom room;
    room.Spawn();
    room.Me()[v_auto] = 1;
    room.Me()[v_xspd] = 2;
    kCode.with(kGroundTop, [](Code& s) { s.call(fn_instance_destroy); });
    room.Run(5);
    EXPECT_EQ(room.Anim(), "stand");
    EXPECT_EQ(room.X(), 100);
    EXPECT_EQ(room.Y(), kOnFloor);
}

// ---- the air logic ----

// A held jump rises, holds at 0 at the top and falls; let go while rising, "jump" brakes by 0.8 a
// step but a fall thrown upwards does not; no fall passes 6; the air dodge sinks by 0.2 a step,
// upwards too; the hover, the air dash and a burst hang.
TEST(DalixAir, RisingFallingAndHanging)
{
    DalixRoom room;
    room.Spawn();
    ExpectHeldJump(room, "jump");

    struct Brake {
        const char* name;
        std::vector<double> after;  // yspd in the steps after the release
    };
    for (const Brake& k : {Brake{"jump", {-3.34, -2.54}}, Brake{"fall", {-3.92, -3.70}}}) {
        SCOPED_TRACE(k.name);
        room.Spawn();
        room.Hold({kK});
        room.Run(4);
        if (std::string(k.name) == "fall") {
            room.Switch(kFall);
            room.Me()[v_yspd] = -4.14;
        }
        room.Release({kK});
        for (double expected : k.after) {
            room.Run(1);
            EXPECT_NEAR(room.Yspd(), expected, 1e-9);
        }
    }

    Airborne(room, kFall);
    room.Me()[v_yspd] = 5.9;
    room.Run(3);
    EXPECT_EQ(room.Yspd(), 6);

    struct Pull {
        const Text& state;
        double yspd, after;
    };
    for (const Pull& k : {Pull{kAdodge, -1, -0.8}, Pull{kAdodge, 1, 1.2}, Pull{kFloat, 0, 0}, Pull{kAirush, 0, 0}, Pull{kAshot, 0, 0}}) {
        SCOPED_TRACE(k.state.text());
        Airborne(room, kFall);
        room.Me()[v_fire] = 1;  // the burst's flag; a dodge clears it
        room.Switch(k.state);
        room.Me()[v_yspd] = k.yspd;
        room.Hold({kK, kJ});  // the hover and the burst last while their buttons are held
        room.Run(1);
        EXPECT_NEAR(room.Yspd(), k.after, 1e-6);
        room.Release({kK, kJ});
    }
}

// One step of keys in the air: the dodge on a full gauge first (in the hover only a let-go jump
// before it), then the air dash, the hover, a burst and the ladder; the first that applies ends the
// step's controls.
TEST(DalixAir, TheKeysOfOneStepInTheAir)
{
    DalixRoom room;
    struct Case {
        const char* name;
        const Text& from;
        std::initializer_list<int32_t> keys;
        double mp;      // the gauge as the air logic sees it, after the step's refill
        bool ladder;    // a ladder 10 pixels over the feet
        bool timerRuns; // try_shot refuses
        double airShots;
        const char* after;
        double doubleAfter;
    };
    const Case cases[] = {
        {"everything on a full gauge", kFall, {kH, kL, kK, kJ, kW}, 70, true, false, 100, "adodge", 0},
        {"special at 69 and dash", kFall2, {kH, kL}, 69, false, false, 100, "airush", 0},
        {"dash and jump", kFall, {kL, kK}, 69, false, false, 100, "airush", 0},
        {"jump", kJump, {kK}, 69, false, false, 100, "float", 0},
        {"attack and up at a ladder", kFall, {kJ, kW}, 69, true, false, 100, "ashot_up", 0},
        {"attack refused, up at a ladder", kFall, {kJ, kW}, 69, true, true, 100, "climb", 1},
        {"attack refused at the top of a jump", kJump, {kJ}, 69, false, true, 100, "fall", 1},
        {"attack with no air shooting left", kFall, {kJ}, 69, false, false, 0, "fall", 1},
        {"up with no ladder", kFall, {kW}, 69, false, false, 100, "fall", 1},
        {"hover: special and attack", kFloat, {kK, kH, kJ}, 70, false, false, 100, "adodge", 0},
        {"hover: attack", kFloat, {kK, kJ}, 70, false, false, 100, "ashot", 0},
        {"hover: jump let go before special", kFloat, {kH}, 70, false, false, 100, "fall", 0},
        {"hover: up at a ladder", kFloat, {kK, kW}, 69, true, false, 100, "float", 0},
        {"air dash: up at a ladder", kAirush, {kW}, 69, true, false, 100, "climb", 0},
        {"air dash: special", kAirush, {kH, kW}, 70, true, false, 100, "adodge", 0},
        {"burst: special", kAshot, {kH, kJ}, 70, false, false, 100, "adodge", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Airborne(room, kFall, k.ladder);
        const Code c = room.Me();
        c[v_double] = &k.from == &kFall || &k.from == &kFall2 || &k.from == &kJump ? 1 : 0;
        room.Switch(k.from);
        c[v_yspd] = 0;
        c[v_ashot_time] = k.airShots;
        c[v_shot_tm] = k.timerRuns ? global(v_time) + 3 : Value(0);
        room.Energy(k.mp - 2);
        room.Press(k.keys);
        EXPECT_EQ(room.Anim(), k.after);
        EXPECT_EQ(c[v_double].real(), k.doubleAfter);
        EXPECT_EQ(c[v_fire].real(), std::string(k.after).starts_with("ashot") ? 1 : 0);
        if (std::string(k.after) == "climb") {
            EXPECT_EQ(room.X(), 104);
        }
    }
}

// A bullet fired in a step: the step, the state then, its direction, whether it is the strong
// one, and where it was made.
struct Shot {
    int step;
    std::string state;
    double direction;
    bool strong;
    double x, y;
};

// Runs `steps` steps and lists the bullets fired in them, numbering the steps from `first`.
std::vector<Shot> Shots(DalixRoom& room, int first, int steps)
{
    std::vector<Shot> fired;
    std::set<double> seen;
    kCode.with(kNormal, [&](Code& b) { seen.insert(b[v_id].real()); });
    for (int step = first; step < first + steps; ++step) {
        room.Run(1);
        kCode.with(kNormal, [&](Code& b) {
            if (seen.insert(b[v_id].real()).second)
                fired.push_back({step, room.Anim(), b[v_direction].real(), b[v_object_index] == kStrong, b[v_xstart].real(), b[v_ystart].real()});
        });
    }
    return fired;
}

// J in a fall stops the character at once and fires forward; held, it hangs there firing every 5
// steps, normal, normal, strong, strong, and falls in the 100th step after the one that opened the
// burst, with nothing left for another; let go, it falls at once.
TEST(DalixAir, AHeldBurstHangsUntilItsHundredStepsAreSpent)
{
    DalixRoom room;
    Airborne(room, kFall);
    const Code c = room.Me();
    c[v_yspd] = 3;
    c[v_count] = 2;
    const double x = room.X(), y = room.Y();
    room.Hold({kJ});
    std::vector<Shot> fired = Shots(room, 0, 100);
    EXPECT_EQ(room.Anim(), "ashot");
    room.Run(1);
    ASSERT_GE(fired.size(), 4u);
    EXPECT_EQ(fired[0].state, "ashot");
    EXPECT_EQ(fired[0].direction, 0);
    EXPECT_NEAR(fired[0].x, x + 20, kPosTol);
    EXPECT_NEAR(fired[0].y, y - 17, kPosTol);
    std::vector<int> steps;
    std::vector<bool> strong;
    for (const Shot& s : fired) steps.push_back(s.step), strong.push_back(s.strong);
    EXPECT_EQ(steps, (std::vector<int>{0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95}));
    EXPECT_EQ(std::vector<bool>(strong.begin(), strong.begin() + 8), (std::vector<bool>{false, false, true, true, false, false, true, true}));
    EXPECT_EQ(room.Anim(), "fall") << "the 100th step after the opening one";
    EXPECT_EQ(room.X(), x);
    EXPECT_EQ(room.Y(), y);
    EXPECT_EQ(c[v_ashot_time].real(), 0);
    EXPECT_EQ(c[v_fire].real(), 0);
    room.Run(10);
    EXPECT_TRUE(room.Anim().starts_with("fall"));
    EXPECT_GT(room.Y(), y);
    EXPECT_EQ(fired.size(), 20u);

    Airborne(room, kFall);
    room.Hold({kJ});
    room.Run(3);
    ASSERT_EQ(room.Anim(), "ashot");
    room.Release({kJ});
    room.Run(1);
    EXPECT_EQ(room.Anim(), "fall");
    EXPECT_EQ(room.Me()[v_ashot_time].real(), 0);
    EXPECT_EQ(room.Me()[v_fire].real(), 0);
}

// With the attack held in "ashot", up alone sweeps the aim through 30, 45 and 60 degrees to
// straight up and forward sweeps it back, as on the ground, without moving; the same downward
// facing left. An intermediate state sets no speed; the update that turns on holds the next shot
// 5 steps.
TEST(DalixAir, AHeldAttackSweepsTheAimInTheAir)
{
    DalixRoom room;
    struct Case {
        double facing;
        int32_t vertical, forward;
        std::vector<std::pair<int, double>> away, back;  // step, direction
    };
    const Case cases[] = {
        {1, kW, kD, {{0, 30}, {4, 45}, {9, 60}, {13, 90}, {18, 90}}, {{0, 60}, {4, 45}, {9, 30}, {13, 0}, {18, 0}}},
        {-1, kS, kA, {{0, 210}, {4, 225}, {9, 240}, {13, 270}, {18, 270}}, {{0, 240}, {4, 225}, {9, 210}, {13, 180}, {18, 180}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.facing);
        Airborne(room, kFall);
        room.Me()[v_image_xscale] = k.facing;
        const double x = room.X(), y = room.Y();
        room.Hold({kJ});
        room.Run(5);
        room.Hold({k.vertical});
        std::vector<std::pair<int, double>> away, back;
        for (const Shot& s : Shots(room, 0, 22)) away.push_back({s.step, s.direction});
        EXPECT_EQ(away, k.away);
        room.Release({k.vertical});
        room.Hold({k.forward});
        room.Run(1);
        for (const Shot& s : Shots(room, 0, 22)) back.push_back({s.step, s.direction});
        EXPECT_EQ(back, k.back);
        EXPECT_EQ(room.X(), x);
        EXPECT_EQ(room.Y(), y);
        room.Release({k.forward, kJ});
    }

    Airborne(room, kFall);
    const Code c = room.Me();
    c[v_xspd] = 2, c[v_yspd] = -1;
    room.Switch(kAshotUp30);
    EXPECT_EQ(room.Xspd(), 2);
    EXPECT_EQ(room.Yspd(), -1);
    c[v_xspd] = 0, c[v_yspd] = 0;
    room.Hold({kJ});
    room.Run(4);
    ASSERT_EQ(room.Anim(), "ashot_up30");
    room.Run(1);
    EXPECT_EQ(room.Anim(), "ashot_up45");
    EXPECT_EQ(c[v_shot_tm].real(), global(v_time).real() + 4) << "5 after the step's clock, which has moved on since";
}

// Let go in the step in which an intermediate state would turn on, the burst ends before it: no
// further bullet. A dodge in a burst keeps what is left of the air shooting for a later burst.
TEST(DalixAir, LettingGoOrDodgingEndsABurst)
{
    DalixRoom room;
    Airborne(room, kFall);
    room.Hold({kJ});
    room.Run(5);
    room.Hold({kW});
    room.Run(1);
    ASSERT_EQ(room.Anim(), "ashot_up30");
    room.Run(3);
    const int bullets = room.Bullets();
    room.Release({kJ});
    room.Run(1);
    EXPECT_EQ(room.Anim(), "fall");
    EXPECT_EQ(room.Bullets(), bullets);

    Airborne(room, kFall);
    const Code c = room.Me();
    room.Hold({kJ});
    room.Run(11);
    ASSERT_EQ(room.Anim(), "ashot");
    EXPECT_EQ(c[v_ashot_time].real(), 90);
    room.Press({kH});
    EXPECT_EQ(room.Anim(), "adodge");
    EXPECT_EQ(c[v_fire].real(), 0);
    const double left = c[v_ashot_time].real();
    EXPECT_EQ(left, 90);
    room.Release({kJ});
    room.Run(28);
    ASSERT_EQ(room.Anim(), "fall");
    room.Hold({kJ});
    room.Run(1);
    EXPECT_EQ(room.Anim(), "ashot");
    room.Run(1);
    EXPECT_EQ(c[v_ashot_time].real(), left - 1);
}

// The hover: K in the air with the air move left; it drifts 1 a step along one axis, 0.7071 along
// each on a diagonal, stops with no direction, and falls at once when K is let go, its sound
// stopped.
TEST(DalixAir, TheHoverDriftsWhileTheJumpIsHeld)
{
    DalixRoom room;
    Airborne(room, kFall);
    room.Me()[v_xspd] = 1.5;
    room.Hold({kK});
    room.Run(1);
    ASSERT_EQ(room.Anim(), "float");
    EXPECT_EQ(room.Xspd(), 0);
    EXPECT_EQ(room.Yspd(), 0);
    EXPECT_TRUE(Playing(38));
    struct Case {
        std::initializer_list<int32_t> keys;
        double xspd, yspd, facing;
    };
    const double d = static_cast<double>(0.70710677f);
    const Case cases[] = {{{kW}, 0, -1, 1}, {{kA}, -1, 0, -1}, {{kD, kS}, d, d, 1}, {{kA, kW}, -d, -d, -1}, {{}, 0, 0, -1}};
    for (const Case& k : cases) {
        const double x = room.X(), y = room.Y();
        room.Hold(k.keys);
        room.Run(1);
        EXPECT_EQ(room.Anim(), "float");
        EXPECT_NEAR(room.Xspd(), k.xspd, 1e-6);
        EXPECT_NEAR(room.Yspd(), k.yspd, 1e-6);
        EXPECT_NEAR(room.X(), x + k.xspd, kPosTol);
        EXPECT_NEAR(room.Y(), y + k.yspd, kPosTol);
        EXPECT_EQ(room.Me()[v_image_xscale].real(), k.facing);
        room.Release(k.keys);
    }
    room.Release({kK});
    room.Run(1);
    EXPECT_EQ(room.Anim(), "fall");
    EXPECT_FALSE(Playing(38));
}

// The death, as the player base's; an invisible character moves sideways but never falls or lands.
TEST(DalixAir, TheDeathAndTheInvisibleCharacter)
{
    DalixRoom room;
    room.Spawn();
    ExpectDeathSequence(room);

    room.Spawn(100, 150);
    ASSERT_EQ(room.Anim(), "fall");
    room.Me()[v_visible] = false;
    const double y = room.Y();
    room.Hold({kD});
    room.Run(10);
    EXPECT_EQ(room.X(), 115);
    EXPECT_EQ(room.Y(), y);
    EXPECT_TRUE(room.Anim().starts_with("fall"));
}

// ---- the ladder ----

// Dalix hanging on a ladder (x 96, y 64 to 143) over a floor at 160, its feet at y 120; the
// ladder's foot sits on the floor.
void OnLadder(DalixRoom& room)
{
    room.Spawn(100, kOnFloor, kFlat + Ladder(96, 64, 144));
    room.Press({kW});
    ASSERT_EQ(room.Anim(), "climb");
    room.Me()[v_y] = 120;
}

// Jump with up held climbs on; with down or nothing it lets go into a fall with no speed, the air
// move and the air shooting whole.
TEST(DalixLadder, AJumpLetsGoUnlessClimbingUp)
{
    DalixRoom room;
    struct Case {
        const char* name;
        std::initializer_list<int32_t> held;
        const char* after;
    };
    for (const Case& k : {Case{"up", {kW}, "climb2"}, Case{"no direction", {}, "fall"}, Case{"down", {kS}, "fall"}}) {
        SCOPED_TRACE(k.name);
        OnLadder(room);
        const Code c = room.Me();
        c[v_double] = 0;
        c[v_ashot_time] = 0;
        room.Hold(k.held);
        room.Press({kK});
        EXPECT_EQ(room.Anim(), k.after);
        const bool fell = std::string(k.after) == "fall";
        if (fell) {
            EXPECT_EQ(room.Xspd(), 0);
            EXPECT_EQ(room.Yspd(), 0);
            EXPECT_EQ(room.Y(), 120);
        } else {
            EXPECT_NEAR(room.Y(), 120 - 1.4, kPosTol);
        }
        EXPECT_EQ(c[v_double].real(), fell ? 1 : 0);
        EXPECT_EQ(c[v_ashot_time].real(), fell ? 100 : 0);
    }
}

// Up past the top: the feet on the first whole row over the ladder, climbing off, then standing.
// Down to the foot: the ladder under the feet is no floor, the floor is; down off a ladder that
// ends in the air: lowered until 14 over the feet is clear, then a fall with the allowances whole.
TEST(DalixLadder, TheEndsOfTheLadder)
{
    DalixRoom room;
    room.Spawn(100, kOnFloor, kFlat + Ladder(96, 96, 144));
    room.Hold({kW});
    for (int step = 0; step < 60 && room.Anim() != "climb3"; ++step) room.Run(1);
    ASSERT_EQ(room.Anim(), "climb3");
    EXPECT_EQ(room.Y(), 95);
    room.Run(6);
    EXPECT_EQ(room.Anim(), "stand");
    EXPECT_EQ(room.Y(), 95);

    room.Release({kW});
    room.Hold({kS});
    room.Run(6);
    ASSERT_EQ(room.Anim(), "climb");
    for (int step = 0; step < 60 && room.Anim() != "stand"; ++step) room.Run(1);
    EXPECT_EQ(room.Anim(), "stand");
    EXPECT_EQ(room.Y(), kOnFloor);

    room.Spawn(100, 95, Row(kGroundTop, 0, 96, kFloor) + Row(kGroundTop, 112, 320, kFloor) + Ladder(96, 96, 112));
    room.Hold({kS});
    room.Run(6);
    ASSERT_EQ(room.Anim(), "climb");
    room.Me()[v_double] = 0;
    room.Me()[v_ashot_time] = 0;
    for (int step = 0; step < 40 && room.Anim() != "fall"; ++step) room.Run(1);
    ASSERT_EQ(room.Anim(), "fall");
    EXPECT_EQ(room.Y(), 128 + 14);
    EXPECT_EQ(room.Me()[v_double].real(), 1);
    EXPECT_EQ(room.Me()[v_ashot_time].real(), 100);
}

// J while climbing fires and holds the climb for the step; the count goes on from the last burst;
// refused by the timer, the climb goes on in the same step.
TEST(DalixLadder, FiringHoldsTheClimb)
{
    DalixRoom room;
    OnLadder(room);
    const Code c = room.Me();
    c[v_count] = 2;
    room.Hold({kW});
    room.Run(2);
    const double y = room.Y();
    room.Hold({kJ});
    room.Run(1);
    EXPECT_EQ(room.Anim(), "cshot_up");
    EXPECT_EQ(room.Y(), y);
    EXPECT_EQ(room.Yspd(), 0);
    EXPECT_EQ(room.Strong(), 1) << "the third shot of the count";
    room.Release({kJ});
    room.Run(8);
    ASSERT_EQ(room.Anim(), "climb2");

    c[v_shot_tm] = global(v_time) + 3;
    const double y2 = room.Y();
    room.Press({kJ});
    EXPECT_EQ(room.Anim(), "climb2");
    EXPECT_NEAR(room.Y(), y2 - 1.4, kPosTol);
}

// With the attack held in "cshot", up alone sweeps the aim as on the ground, holding still; in an
// intermediate state a held direction turns the character and a jump lets go before its update.
TEST(DalixLadder, AHeldAttackSweepsTheAimOnTheLadder)
{
    DalixRoom room;
    OnLadder(room);
    room.Hold({kJ});
    room.Run(1);
    ASSERT_EQ(room.Anim(), "cshot");
    room.Run(4);
    room.Hold({kW});
    std::vector<std::pair<int, std::string>> fired;
    for (const Shot& s : Shots(room, 0, 19)) fired.push_back({s.step, s.state});
    EXPECT_EQ(fired, (std::vector<std::pair<int, std::string>>{{0, "cshot_up30"}, {4, "cshot_up45"}, {9, "cshot_up60"}, {13, "cshot_up"}, {18, "cshot_up"}}));
    EXPECT_EQ(room.Y(), 120);

    OnLadder(room);
    room.Hold({kJ});
    room.Run(5);
    room.Hold({kS});
    room.Run(1);
    ASSERT_EQ(room.Anim(), "cshot_down30");
    room.Release({kS});
    room.Hold({kA});
    room.Run(1);
    EXPECT_EQ(room.Me()[v_image_xscale].real(), -1);
    EXPECT_EQ(room.X(), 104);
    room.Run(2);
    const int bullets = room.Bullets();
    room.Press({kK});
    EXPECT_EQ(room.Anim(), "fall");
    EXPECT_EQ(room.Bullets(), bullets) << "the step in which the update would have turned on";
}

// A principal state fired once hangs on at its count of 8; let go in an intermediate state, it
// hangs on at its count of 5 with no further bullet.
TEST(DalixLadder, LadderShotsEndHangingOnTheLadder)
{
    DalixRoom room;
    OnLadder(room);
    room.Press({kJ});
    ASSERT_EQ(room.Anim(), "cshot");
    room.Run(6);
    EXPECT_EQ(room.Anim(), "cshot");
    room.Run(1);
    EXPECT_EQ(room.Anim(), "climb");
    EXPECT_EQ(room.Bullets(), 1);

    OnLadder(room);
    room.Switch(kCshot);
    room.Switch(kCshotUp30);
    ASSERT_EQ(room.Bullets(), 2);
    room.Run(4);
    EXPECT_EQ(room.Anim(), "cshot_up30");
    room.Run(1);
    EXPECT_EQ(room.Anim(), "climb");
    EXPECT_EQ(room.Bullets(), 2);
}

// The ladder's nine start methods: the principal ones stop the climb.
TEST(DalixLadder, TheNineStartMethodsFireFromTheirSpawnPoints)
{
    DalixRoom room;
    ExpectStartMethods(room, {{v_cshot_start, 20, -15, 0, 180, true},
                              {v_cshot_up_start, 2, -31, 90, 90, true},
                              {v_cshot_down_start, 2, 4, 270, 270, true},
                              {v_cshot_up45_start, 11, -26, 45, 135, true},
                              {v_cshot_down45_start, 15, -4, 315, 225, true},
                              {v_cshot_up30_start, 15, -23, 30, 150},
                              {v_cshot_down30_start, 19, -6, 330, 210},
                              {v_cshot_up60_start, 8, -30, 60, 120},
                              {v_cshot_down60_start, 8, -3, 300, 240}});
}

// ---- drawing ----

namespace draw {

using namespace draw_room;

constexpr int32_t kDalixSprite = 14, kSpark = 97, kFlash = 160, kJet = 142;

const Text kHurt{"hurt"};
const Text kAhurt{"ahurt"};

// Each frame in the table sits dx forward (along the facing) and dy down, the others exactly at
// the origin (at a time when the jet is off).
TEST(DalixDraw, FramesSitOffTheOriginAlongTheFacing)
{
    DrawRoom room;
    struct Case {
        double frame;
        int dx, dy;
    };
    const Case cases[] = {{0, 0, 0},  {28, 0, 0}, {29, 0, 1}, {30, 0, 0}, {44, 0, 0}, {45, 0, 5}, {46, -3, 0},
                          {47, 0, 0}, {50, 0, 3}, {70, 0, 3}, {71, 0, 2}, {72, 0, 3}, {73, 0, 0}};
    for (const Case& k : cases) {
        for (int facing : {1, -1}) {
            if (facing == -1 && k.dx == 0 && k.frame != 0) continue;
            SCOPED_TRACE(testing::Message() << "frame " << k.frame << " facing " << facing);
            room.Pose(mvl_Object_o_dalix_Draw_0, kDalixSprite, kStand, k.frame);
            room.Me()[v_image_xscale] = facing;
            room.Show(2);
            const uint32_t c = Colour(kDalixSprite, static_cast<int32_t>(k.frame));
            const int x = facing * k.dx;
            EXPECT_EQ(room.Across(110, 120, 200), (std::vector<Span>{{c, 144 + x, 175 + x}}));
            EXPECT_EQ(room.Down(155 + x, 70, 150), (std::vector<Span>{{c, 89 + k.dy, 120 + k.dy}}));
        }
    }
}

// Over the hover and air shot frames (28 to 42) the jet shows two steps in four, 4 pixels behind
// and 4 above the feet, opaque over a body drawn with its alpha.
TEST(DalixDraw, TheJetOverTheHoverAndTheAirShots)
{
    DrawRoom room;
    const uint32_t jet = Colour(kJet, 0);
    for (double frame : {27, 28, 35, 42, 43}) {
        for (double t : {0, 1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << "frame " << frame << " time " << t);
            room.Pose(mvl_Object_o_dalix_Draw_0, kDalixSprite, kFloat, frame);
            room.Show(t);
            const bool on = frame >= 28 && frame <= 42 && t < 2;
            const uint32_t body = Colour(kDalixSprite, static_cast<int32_t>(frame));
            EXPECT_EQ(room.Across(100, 130, 190), on ? (std::vector<Span>{{jet, 140, 171}, {body, 172, 175}}) : (std::vector<Span>{{body, 144, 175}}));
        }
    }
    room.Pose(mvl_Object_o_dalix_Draw_0, kDalixSprite, kFloat, 35);
    room.Me()[v_image_xscale] = -1;
    room.Me()[v_image_alpha] = 0.5;
    room.Show(4);
    const uint32_t body = Colour(kDalixSprite, 35);
    EXPECT_EQ(room.Down(176, 80, 125), (std::vector<Span>{{jet, 85, 116}}));
    EXPECT_EQ(room.At(150, 100), jet);
    uint32_t half = 0;
    for (int i = 0; i < 3; ++i) half |= static_cast<uint32_t>(std::lround(((body >> (8 * i)) & 0xFFu) * 0.5)) << (8 * i);
    EXPECT_TRUE(Near(room.At(146, 100), half)) << std::hex << room.At(146, 100) << " " << half;
    EXPECT_TRUE(Near(room.At(160, 118), half));
}

// While safe after a hit the character and its jet are hidden on the steps where the clock mod 6 is
// below 3; in the recoil the spark shows over its first nine frames and on odd frames the flash
// stands in for the body and the jet.
TEST(DalixDraw, TheBlinkAndTheRecoil)
{
    DrawRoom room;
    std::vector<bool> shown;
    for (double t = 60; t < 66; ++t) {
        room.Pose(mvl_Object_o_dalix_Draw_0, kDalixSprite, kFloat, 35);
        room.Me()[v_miss_time] = t + 10;
        room.Show(t);
        shown.push_back(!room.Across(100, 130, 190).empty() || !room.Down(142, 70, 130).empty());
    }
    EXPECT_EQ(shown, (std::vector<bool>{false, false, false, true, true, true}));

    const Span body{Colour(kDalixSprite, 77), 89, 120}, flash{Colour(kFlash, 0), 89, 120};
    const auto spark = [](int frame) { return Span{Colour(kSpark, frame), 88, 88}; };
    struct Case {
        const Text& anim;
        double index;
        std::vector<Span> column;
    };
    const Case cases[] = {
        {kHurt, 0, {spark(0), body}}, {kHurt, 1, {spark(0), flash}}, {kHurt, 4, {spark(1), body}}, {kHurt, 7, {spark(2), flash}},
        {kHurt, 8, {spark(2), body}}, {kHurt, 9, {flash}},           {kAhurt, 3, {spark(1), flash}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.anim.text() << " " << k.index);
        room.Pose(mvl_Object_o_dalix_Draw_0, kDalixSprite, k.anim, 77, 0, k.index);
        room.Show(0);
        EXPECT_EQ(room.Down(155, 70, 130), k.column);
    }
    room.Pose(mvl_Object_o_dalix_Draw_0, kDalixSprite, kHurt, 35, 0, 1);
    room.Show(0);
    EXPECT_EQ(room.At(174, 100), Colour(kFlash, 0)) << "the flash, not the body";
    EXPECT_EQ(room.At(142, 100), 0u) << "no jet";
}

}  // namespace draw

}  // namespace dalix_test
