// The pop-up fan turret: what raises it, its 130-step round of rise, two fans and lowering on a
// floor and on a ceiling, its masks by phase, and the fans skipped out of view.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/player_room.h"

namespace turret_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kTurret = 128, kBullet = 192;
constexpr double kLowMask = 90, kRaisedMask = 194;

const Code kCode(nullptr, nullptr);

std::string Anim(const Code& t) { return t[v_anim].get().text(); }

struct TurretRoom : PlayerRoom {
    // A floor turret at (100, 200) and, when asked, a ceiling turret at (200, 40); the player at
    // (px, py).
    TurretRoom(double px, double py, bool ceiling = false)
    {
        floor = Put(kTurret, 100, 200);
        if (ceiling) {
            top = Put(kTurret, 200, 40);
            Template().instances.back().yscale = -1;
        }
        player = Put(character, static_cast<float>(px), static_cast<float>(py));
        Start();
    }
    // The bullets made in each step: step (from the room's start), x, y, direction, speed, xd.
    struct Fired {
        int step;
        double x, y, direction, speed, xd;
    };
    std::vector<Fired> RunRecording(int steps)
    {
        std::vector<Fired> fired;
        for (int i = 0; i < steps; ++i) {
            Run(1);
            ++step;
            kCode.with(kBullet, [&](Code& s) {
                if (seen.insert(s[v_id].real()).second)
                    fired.push_back({step, s[v_xstart].real(), s[v_ystart].real(), std::fmod(s[v_direction].real() + 360, 360),
                                     s[v_speed].real(), s[v_xd].real()});
            });
        }
        return fired;
    }
    int32_t floor = -1, top = -1, player = -1;
    std::set<double> seen;
    int step = 0;
};

// Only the distance across counts, at any height.
TEST(Turret, APlayerWithin80PxAcrossRaisesIt)
{
    struct Case {
        double px, py;
        const char* anim;
    };
    for (const Case& k : {Case{180, 200, "up"}, Case{20, 20, "up"}, Case{100, -300, "up"}, Case{181, 200, "idle"}, Case{19, 199, "idle"}}) {
        SCOPED_TRACE(testing::Message() << k.px << ", " << k.py);
        TurretRoom room(k.px, k.py);
        const Code t = ScriptRoom::As(room.floor);
        EXPECT_EQ(t[v_hp].real(), 3);
        EXPECT_EQ(t[v_y].real(), 199);
        room.Run(1);
        EXPECT_TRUE(t[v_visible].get().truthy());
        EXPECT_EQ(Anim(t), "idle") << "it wakes without rising";
        room.Run(1);
        EXPECT_EQ(Anim(t), k.anim);
    }
}

// Rising in step 2: 5 steps up, fans 30 and 60 steps into "shot" from 10 px above its origin
// (below, hanging), 90 steps raised on mask 194, 35 steps down, and up again: 130 a round.
TEST(Turret, ItFiresTwoFansARoundOnAFloorAndFromACeiling)
{
    TurretRoom room(150, 120, true);
    const Code t = ScriptRoom::As(room.floor), c = ScriptRoom::As(room.top);
    EXPECT_EQ(c[v_y].real(), 40) << "hanging where it was placed";
    EXPECT_EQ(t[v_mask_index].real(), kLowMask);
    std::vector<TurretRoom::Fired> fired = room.RunRecording(6);
    EXPECT_EQ(Anim(t), "shot");
    EXPECT_EQ(t[v_mask_index].real(), kRaisedMask);
    const std::vector<TurretRoom::Fired> more = room.RunRecording(194);
    fired.insert(fired.end(), more.begin(), more.end());
    ASSERT_EQ(fired.size(), 40u);
    // Per turret, the fans by step: each bullet as (direction, xd, y, speed).
    using Bullet = std::tuple<double, double, double, double>;
    std::map<int, std::multiset<Bullet>> floorFans, ceilingFans;
    for (const TurretRoom::Fired& f : fired)
        (f.x == 100 ? floorFans : ceilingFans)[f.step].insert({std::round(f.direction), f.xd, f.y, f.speed});
    const std::multiset<Bullet> floorFan = {{0, 1, 189, 4}, {45, 1, 189, 4}, {90, 0, 189, 4}, {135, -1, 189, 4}, {180, -1, 189, 4}};
    const std::multiset<Bullet> ceilingFan = {{180, -1, 50, 4}, {225, -1, 50, 4}, {270, 0, 50, 4}, {315, 1, 50, 4}, {0, 1, 50, 4}};
    for (const auto* fans : {&floorFans, &ceilingFans}) {
        std::vector<int> steps;
        for (const auto& [step, fan] : *fans) {
            steps.push_back(step);
            EXPECT_EQ(fan, fans == &floorFans ? floorFan : ceilingFan) << "the fan of step " << step;
        }
        EXPECT_EQ(steps, (std::vector<int>{36, 66, 166, 196}));
    }
}

// Out of view the fans are skipped; the phases keep their time and the masks follow them.
TEST(Turret, OutOfViewItSkipsTheFansButKeepsItsRound)
{
    TurretRoom room(150, 120);
    const Code t = ScriptRoom::As(room.floor);
    EXPECT_EQ(room.RunRecording(10).size(), 0u);
    t[v_x] = 400;
    EXPECT_EQ(room.RunRecording(86).size(), 0u);
    EXPECT_EQ(Anim(t), "down");
    EXPECT_EQ(t[v_mask_index].real(), kLowMask);
    room.RunRecording(35);
    EXPECT_EQ(Anim(t), "idle");
    t[v_x] = 100;
    room.RunRecording(1);
    EXPECT_EQ(Anim(t), "up") << "the player is still within 80 px";
}

}  // namespace turret_test
