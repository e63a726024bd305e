// The boss frame on the bosses of stages 1, 2, 4 and 6, one row each: shots pass before `work`, the
// hurt window each boss opens, and the death: hidden at once (the block boss's blocks gone with
// it), a ring of explosions a step later from the boss's ring origin, a second ring and the
// removal 20 steps after.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "support/boss_room.h"

namespace bosses_test {

using game::Code;
using game::Value;
using namespace game;
using namespace boss_room;

constexpr int32_t kDeathSound = 0;
constexpr int32_t kBlock = 0;

struct Row {
    const char* name;
    int32_t object;
    double flash, immune;  // the hurt window: steps of flash, steps of immunity
    double ringRise;       // the rings' origin above the boss's
};
const Row kRows[] = {
    {"o_boss01", 11, 35, 35, 16},
    {"o_boss02", 53, 35, 35, 16},
    {"o_boss04", 30, 35, 35, 16},
    {"o_boss06", 26, 5, 15, 0},
};

// Sparks made in the last step at (x, y): their directions.
std::set<double> Ring(double x, double y)
{
    std::set<double> directions;
    kCode.with(kSpark, [&](Code& s) {
        if (s[v_xstart].real() != x || s[v_ystart].real() != y) return;
        if (std::hypot(s[v_x].real() - x, s[v_y].real() - y) > 4.5) return;
        directions.insert(std::round(s[v_direction].real()));
    });
    return directions;
}

TEST(Bosses, EachTakesHitsThroughTheFrameAndDiesInTwoRings)
{
    const Arena screen6{.width = 3400, .height = 480, .left = 2880, .right = 3184, .floor = 192, .camX = 2880, .camY = 0};
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        const bool blocks = r.object == 26;
        BossRoom room(blocks ? 3040 : 60, blocks ? screen6 : Arena{});
        Value boss;
        if (blocks) {
            boss = BossRoom::Make(r.object, 2958, 96);
            kCode.invoke(kCode.at(boss)[v_init], 3032);
            kCode.at(boss)[v_hp] = 3;
        } else {
            boss = room.Boss(r.object, 250, 3);
        }
        const Code::Target b = kCode.at(boss);
        const auto shotOnBoss = [&](double ap) { return BossRoom::ShotAt(b[v_x].real(), b[v_y].real() - 10, ap); };

        const Value early = shotOnBoss(1);
        room.Run(2);
        EXPECT_TRUE(BossRoom::Exists(early)) << "it passes before work()";
        EXPECT_EQ(b[v_hp].real(), 3);
        BossRoom::Remove({early});

        BossRoom::Work(boss);
        if (blocks) {
            for (int k = 0; k < 19; ++k) kCode.invoke(b[v_ok]);
            room.Run(19);  // the body opens: hittable from the 20th step of "shot"
        }
        shotOnBoss(1);
        room.Run(1);
        ASSERT_EQ(b[v_hp].real(), 2);
        EXPECT_EQ(b[v_hurt_time].real(), Time() + r.flash);
        EXPECT_EQ(b[v_miss_time].real(), Time() + r.immune);

        // The killing hit, the first after the window.
        int n = 0;
        while (BossRoom::Exists(boss) && b[v_hp].real() > 0 && n++ < 60) {
            if (GameHarness::Count(kBuster) == 0) shotOnBoss(2);
            ScriptRoom::Builtin("audio_stop_all", {});
            room.Run(1);
        }
        ASSERT_EQ(b[v_hp].real(), 0);
        EXPECT_EQ(n, static_cast<int>(r.immune));
        EXPECT_EQ(Anim(b), "die");
        EXPECT_FALSE(b[v_visible].get().truthy());
        EXPECT_EQ(b[v_miss].real(), 1);
        EXPECT_TRUE(Playing(kDeathSound));
        EXPECT_EQ(GameHarness::Count(kBlock), 0);
        const double ox = b[v_x].real(), oy = b[v_y].real() - r.ringRise;
        const std::set<double> all{0, 45, 90, 135, 180, 225, 270, 315};
        room.Run(1);
        EXPECT_EQ(Ring(ox, oy), all);
        EXPECT_EQ(GameHarness::Count(kSpark), 8);
        room.Run(19);
        EXPECT_TRUE(BossRoom::Exists(boss));
        room.Run(1);
        EXPECT_FALSE(BossRoom::Exists(boss));
        EXPECT_EQ(Ring(ox, oy), all);
    }
}

}  // namespace bosses_test
