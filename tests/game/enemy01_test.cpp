// The guarding fan-shot turret: its wake-up in view, its 186-step cycle of guard and fan, the fan's
// directions facing either way, firing only in view, and hits that count only while it fires.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/player_room.h"

namespace enemy01_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kTurret = 50, kShot = 114, kBuster = 116, kExplosion = 149;

const Code kCode(nullptr, nullptr);

std::string Anim(const Code& t) { return t[v_anim].get().text(); }

struct TurretRoom : PlayerRoom {
    // Turrets placed at (x, 150), facing right (1) or left (-1).
    explicit TurretRoom(std::initializer_list<std::pair<double, double>> turrets)
    {
        std::vector<double> facings;
        for (const auto& [x, facing] : turrets) {
            ids.push_back(Put(kTurret, static_cast<float>(x), 150));
            facings.push_back(facing);
        }
        Start();
        start = Frame();
        for (size_t i = 0; i < ids.size(); ++i) ScriptRoom::As(ids[i])[v_image_xscale] = facings[i];
    }
    // The shots made in each step: step (from the room's start), x, y, direction, speed, xd.
    struct Fired {
        int step;
        double x, y, direction, speed, xd;
    };
    std::vector<Fired> RunRecording(int steps)
    {
        std::vector<Fired> fired;
        for (int i = 0; i < steps; ++i) {
            Run(1);
            kCode.with(kShot, [&](Code& s) {
                if (seen.insert(s[v_id].real()).second)
                    fired.push_back({Frame() - start, s[v_xstart].real(), s[v_ystart].real(), std::fmod(s[v_direction].real() + 360, 360),
                                     s[v_speed].real(), s[v_xd].real()});
            });
        }
        return fired;
    }
    std::vector<int32_t> ids;
    std::set<double> seen;
    int start = 0;
};

TEST(Enemy01, ItWakesInViewGuardedWhereItWasPlaced)
{
    TurretRoom room({{100, 1}, {500, 1}});
    const Code near = ScriptRoom::As(room.ids[0]), far = ScriptRoom::As(room.ids[1]);
    EXPECT_EQ(Anim(near), "wait");
    EXPECT_EQ(near[v_wudi].real(), 1);
    EXPECT_EQ(near[v_y].real(), 150);
    EXPECT_FALSE(near[v_visible].get().truthy());
    room.Run(1);
    EXPECT_EQ(Anim(near), "guard");
    EXPECT_TRUE(near[v_visible].get().truthy());
    EXPECT_EQ(near[v_miss].real(), 0);
    EXPECT_EQ(near[v_met].real(), 1);
    room.Run(100);
    EXPECT_EQ(Anim(far), "wait") << "never on screen, it sleeps";
    EXPECT_EQ(far[v_miss].real(), 1);
}

// Awake in step 1, it guards 80 steps, then fires at steps 8, 38, 68 and 98 of its "shot", from
// 12 px ahead of its origin at 3 px a step, and guards again 106 steps after opening.
TEST(Enemy01, ItFiresAFanOfFourEvery186StepsFacingEitherWay)
{
    TurretRoom room({{100, 1}, {220, -1}});
    const Code right = ScriptRoom::As(room.ids[0]);
    const std::vector<TurretRoom::Fired> fired = room.RunRecording(186);
    ASSERT_EQ(fired.size(), 8u);
    const int steps[] = {88, 118, 148, 178};
    const double rightDirs[] = {45, 15, 345, 315}, leftDirs[] = {135, 165, 195, 225};
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const TurretRoom::Fired& f = fired[i];
        const bool isRight = f.x == 112;
        EXPECT_EQ(f.step, steps[i / 2]);
        EXPECT_EQ(f.x, isRight ? 112 : 208);
        EXPECT_EQ(f.y, 150);
        EXPECT_NEAR(f.direction, isRight ? rightDirs[i / 2] : leftDirs[i / 2], 1e-4);
        EXPECT_EQ(f.speed, 3);
        EXPECT_EQ(f.xd, isRight ? 1 : -1);
    }
    EXPECT_EQ(Anim(right), "guard");
    EXPECT_EQ(right[v_wudi].real(), 1);
    EXPECT_EQ(room.RunRecording(88).size(), 2u) << "the next fan begins 186 steps after the first";
}

// A turret out of view keeps its timing but fires nothing; back in view it fires again.
TEST(Enemy01, OutOfViewItFiresNothingButKeepsItsCycle)
{
    TurretRoom room({{100, 1}});
    const Code t = ScriptRoom::As(room.ids[0]);
    EXPECT_EQ(room.RunRecording(100).size(), 1u) << "the fan's first shot, at step 88";
    t[v_x] = 600;
    EXPECT_EQ(room.RunRecording(86).size(), 0u);
    EXPECT_EQ(Anim(t), "guard");
    t[v_x] = 100;
    EXPECT_EQ(room.RunRecording(88).size(), 1u);
}

// A shot at the guard is deflected and used up; while it fires one hit kills it.
TEST(Enemy01, OnlyItsOpenTurnCanBeHit)
{
    TurretRoom room({{100, 1}});
    const Code t = ScriptRoom::As(room.ids[0]);
    room.Run(40);
    const Value deflected = PlayerRoom::Create(100, 140, kBuster);
    kCode.at(deflected)[v_speed] = 0;
    room.Run(1);
    EXPECT_FALSE(PlayerRoom::Exists(deflected));
    EXPECT_EQ(t[v_hp].real(), 1);
    EXPECT_TRUE(ScriptRoom::Builtin("audio_is_playing", {3}).truthy()) << "the deflect sound";
    room.Run(50);
    ASSERT_EQ(Anim(t), "shot");
    const Value hit = PlayerRoom::Create(100, 140, kBuster);
    kCode.at(hit)[v_speed] = 0;
    room.Run(1);
    EXPECT_FALSE(ScriptRoom::Builtin("instance_exists", {room.ids[0]}).truthy());
    EXPECT_EQ(GameHarness::Count(kExplosion), 1);
}

}  // namespace enemy01_test
