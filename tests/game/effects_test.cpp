// The effects: the lead-in flashes that hand over to their shot, the sparks that go when they
// leave the view, the explosion that plays once, and the debris that falls below the camera.
#include <gtest/gtest.h>

#include "support/player_room.h"

namespace effects_test {

using game::Code;
using game::Value;
using namespace game;
using namespace player_room;

constexpr int32_t kFlash = 45, kFlashA = 193, kSpark = 131, kBlast = 149, kDebris = 162;

struct EffectRoom : PlayerRoom {
    EffectRoom() { Start(); }
    static Code::Target At(const Value& inst) { return Code(nullptr, nullptr).at(inst); }
};

// The flash plays its animation, then its shot takes its place with its facing; one without init
// faces right.
TEST(Effects, AFlashBecomesItsShotWithItsFacing)
{
    struct Case {
        int32_t flash;
        double facing;  // 0: init not called
        int32_t shot;
        double wantFacing;
    };
    const Case cases[] = {{kFlash, -1, 153, -1}, {kFlash, 0, 153, 1}, {kFlashA, -1, 158, -1}, {kFlashA, 1, 158, 1}};
    EffectRoom room;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.flash << " facing " << k.facing);
        const Value flash = PlayerRoom::Create(160, 120, k.flash);
        const Code::Target f = EffectRoom::At(flash);
        EXPECT_EQ(f[v_depth].real(), 3);
        EXPECT_EQ(f[v_image_speed].real(), 0.5);
        if (k.facing != 0) Code(nullptr, nullptr).invoke(f[v_init], k.facing);
        int steps = 0;
        while (PlayerRoom::Exists(flash) && steps < 40) {
            room.Run(1);
            ++steps;
        }
        EXPECT_FALSE(PlayerRoom::Exists(flash));
        EXPECT_GE(steps, 7) << "four frames at half speed";
        ASSERT_EQ(GameHarness::Count(k.shot), 1);
        if (k.shot == 158) { EXPECT_EQ(GameHarness::Count(153), 1) << "158 is a 153 too, and the only one"; }
        const Code::Target s = EffectRoom::At(Value::Object(reinterpret_cast<QZObjectBase*>(GameHarness::First(k.shot))));
        EXPECT_EQ(s[v_image_xscale].real(), k.wantFacing);
        ScriptRoom::Builtin("instance_destroy", {153});
    }
}

// A spark flies at 4 px a step and goes once it is out of view: at once when made outside it. The
// explosion goes after its animation.
TEST(Effects, SparksLeaveWithTheViewAndTheExplosionPlaysOnce)
{
    EffectRoom room;
    const Value outside = PlayerRoom::Create(400, 120, kSpark);
    const Value inside = PlayerRoom::Create(160, 120, kSpark);
    EffectRoom::At(inside)[v_direction] = 90;
    room.Run(1);
    EXPECT_FALSE(PlayerRoom::Exists(outside));
    ASSERT_TRUE(PlayerRoom::Exists(inside));
    EXPECT_EQ(EffectRoom::At(inside)[v_y].real(), 116);
    EXPECT_FLOAT_EQ(EffectRoom::At(inside)[v_image_speed].real(), 0.8);
    room.Run(40);
    EXPECT_FALSE(PlayerRoom::Exists(inside)) << "gone above the view";

    const Value blast = PlayerRoom::Create(160, 120, kBlast);
    EXPECT_EQ(EffectRoom::At(blast)[v_depth].real(), 5);
    room.Run(9);
    EXPECT_TRUE(PlayerRoom::Exists(blast)) << "eight frames at 0.8";
    room.Run(2);
    EXPECT_FALSE(PlayerRoom::Exists(blast));
}

// Debris thrown up rises, falls, and goes only once it is more than 240 px below the camera's top;
// a camera that follows it down keeps it. The other blocks' debris behaves the same.
TEST(Effects, DebrisFallsUntilItIsBelowTheCamera)
{
    EffectRoom room;
    for (int32_t object : {kDebris, 129, 173}) {
        SCOPED_TRACE(object);
        const Value piece = PlayerRoom::Create(160, 200, object);
        const Code::Target p = EffectRoom::At(piece);
        EXPECT_FLOAT_EQ(p[v_gravity].real(), 0.3);
        Code(nullptr, nullptr).invoke(p[v_init], 4, 90);
        EXPECT_EQ(p[v_speed].real(), 4);
        double top = 200;
        int steps = 0;
        while (PlayerRoom::Exists(piece) && steps < 100) {
            top = std::min(top, p[v_y].real());
            room.Run(1);
            ++steps;
        }
        EXPECT_LT(top, 180) << "it rose first";
        EXPECT_FALSE(PlayerRoom::Exists(piece));
    }

    // A camera that moves down with the piece keeps it.
    const Value piece = PlayerRoom::Create(160, 230, kDebris);
    const Code::Target p = EffectRoom::At(piece);
    const Code::Target stage = Code(nullptr, nullptr).at(kStage);
    stage[v_max_y] = 10000;
    for (int i = 0; i < 30; ++i) {
        Code(nullptr, nullptr).run(mvl_Script_cam_set_pos, 0, p[v_y].real() - 120);
        stage[v_min_y] = p[v_y].real() - 120;
        room.Run(1);
    }
    EXPECT_TRUE(PlayerRoom::Exists(piece));
    EXPECT_GT(p[v_y].real(), 300) << "far below where a camera at the top would have let it go";
}

}  // namespace effects_test
