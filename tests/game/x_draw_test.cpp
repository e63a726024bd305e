// How the x characters and their actors look, read back from the offscreen GPU: the blink after a
// hit, the hurt spark and flash, the firing poses and the frames drawn low, o_x2's hover flame,
// the actors' frame offsets, and the fading after-images. The placeholder sprites colour each frame
// of each sprite apart, so a pixel tells which frame of which sprite stands there. The view shows
// the room at three times its size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "support/draw_room.h"
#include "support/player_room.h"

namespace x_draw_test {

using game::Code;
using game::Value;
using namespace game;
using namespace draw_room;

constexpr int32_t kXSprite = 126, kX2Sprite = 134;
constexpr int32_t kSpark = 97, kFlash = 160, kFlame = 119;
constexpr int32_t kShadow = 182, kShadowSprite = 203;
// The x after-image shader's tint (game/assets/shaders.cpp).
constexpr Tint kXTint{0.2, 0.5, 1.0};

const Text kStand{"stand"};
const Text kStand2{"stand2"};
const Text kWalk{"walk"};
const Text kRush{"rush"};
const Text kRush2{"rush2"};
const Text kJump{"jump"};
const Text kFall{"fall"};
const Text kClimb3{"climb3"};
const Text kFloat{"float"};
const Text kFloat2{"float2"};
const Text kHurt{"hurt"};
const Text kDie{"die"};

// The body, one column: which frame, and how low.
std::vector<Span> Body(int32_t sprite, int32_t frame, int dy)
{
    return {{Colour(sprite, frame), static_cast<int>(kY0) - 31 + dy, static_cast<int>(kY0) + dy}};
}

TEST(XDraw, TheFiringPoseAndTheFramesDrawnLow)
{
    DrawRoom room;
    struct Case {
        DrawFn draw;
        int32_t sprite;
        const Text& anim;
        double frame, fire;
        int32_t shown;
        int dy;
    };
    const Case cases[] = {
        {mvl_Object_o_x_Draw_0, kXSprite, kWalk, 9, 1, 17, 0},   {mvl_Object_o_x_Draw_0, kXSprite, kWalk, 9, 0, 9, 0},
        {mvl_Object_o_x_Draw_0, kXSprite, kStand2, 48, 1, 4, 0}, {mvl_Object_o_x_Draw_0, kXSprite, kRush2, 33, 1, 35, 0},
        {mvl_Object_o_x_Draw_0, kXSprite, kRush, 32, 1, 34, 1},  {mvl_Object_o_x_Draw_0, kXSprite, kJump, 24, 0, 24, 4},
        {mvl_Object_o_x_Draw_0, kXSprite, kFall, 26, 1, 30, 4},  {mvl_Object_o_x_Draw_0, kXSprite, kClimb3, 44, 1, 44, 6},
        {mvl_Object_o_x_Draw_0, kXSprite, kClimb3, 47, 0, 47, 6},
        {mvl_Object_o_x_Draw_0, kXSprite, kDie, 54, 1, 54, 1},   {mvl_Object_o_x2_Draw_0, kX2Sprite, kWalk, 10, 1, 18, 0},
        {mvl_Object_o_x2_Draw_0, kX2Sprite, kStand, 1, 1, 4, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.anim.text() << " " << k.frame << " fire " << k.fire);
        room.Pose(k.draw, k.sprite, k.anim, k.frame, k.fire);
        room.Show(0);
        EXPECT_EQ(room.Down(150, 80, 130), Body(k.sprite, k.shown, k.dy));
    }
}

// While safe after a hit the character is hidden on the steps where time mod 6 is below 3.
TEST(XDraw, TheCharacterBlinksWhileSafe)
{
    DrawRoom room;
    room.Pose(mvl_Object_o_x_Draw_0, kXSprite, kStand, 0);
    std::vector<bool> shown;
    for (double t = 60; t < 66; ++t) {
        room.Me()[v_miss_time] = t + 10;
        room.Show(t);
        shown.push_back(!room.Down(150, 80, 130).empty());
    }
    EXPECT_EQ(shown, (std::vector<bool>{false, false, false, true, true, true}));
    room.Me()[v_miss_time] = 61;
    room.Show(61);
    EXPECT_EQ(room.Down(150, 80, 130), Body(kXSprite, 0, 0)) << "no longer safe";
}

// In "hurt" the spark shows its three frames for three animation positions each over the body,
// and on every odd position the flash stands in for the body.
TEST(XDraw, TheHurtSparkAndFlash)
{
    DrawRoom room;
    const Span body{Colour(kXSprite, 54), 90, 121}, flash{Colour(kFlash, 0), 89, 120};
    const auto spark = [](int frame, int last) { return Span{Colour(kSpark, frame), 88, last}; };
    struct Case {
        double index;
        std::vector<Span> column;
    };
    const Case cases[] = {
        {0, {spark(0, 89), body}},
        {1, {spark(0, 88), flash}},
        {4, {spark(1, 89), body}},
        {7, {spark(2, 88), flash}},
        {9, {flash}},
        {10, {body}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        room.Pose(mvl_Object_o_x_Draw_0, kXSprite, kHurt, 54, 0, k.index);
        room.Show(0);
        EXPECT_EQ(room.Down(155, 80, 130), k.column);
    }
}

// o_x2's hover: six steps with the flame (in "float2" behind the feet, 6 pixels back and 2 up) and
// the body 4 low, six without it and the body 3 low.
TEST(XDraw, O_x2sHoverFlameFlickersAndTheBodyBobs)
{
    DrawRoom room;
    room.Pose(mvl_Object_o_x2_Draw_0, kX2Sprite, kFloat2, 57);
    room.Show(12 * 5 + 5);
    const uint32_t flame = Colour(kFlame, 1);
    // The flame's 16 x 16 with its origin at the top centre, at (154, 118): below the body it shows.
    EXPECT_EQ(room.Down(150, 80, 140), (std::vector<Span>{{Colour(kX2Sprite, 57), 93, 124}, {flame, 125, 133}}));
    EXPECT_EQ(room.Across(130, 130, 190), (std::vector<Span>{{flame, 146, 161}}));
    room.Show(12 * 5 + 6);
    EXPECT_EQ(room.Down(150, 80, 140), Body(kX2Sprite, 57, 3));
    room.Pose(mvl_Object_o_x2_Draw_0, kX2Sprite, kFloat, 56, 1);
    room.Me()[v_image_xscale] = -1;
    room.Show(0);
    // Mirrored about the origin column (145..176), and the flame under the feet at (160, 120)
    // (153..168, 120..135).
    EXPECT_EQ(room.Down(156, 80, 140), (std::vector<Span>{{Colour(kX2Sprite, 59), 93, 124}, {Colour(kFlame, 0), 125, 135}}));
}

// The actors are never mirrored; x's arriving ones show frame 5 one pixel low, its leaving ones
// frames 2 and 3 two pixels right; sovek's and dalix's shift the frames of their own sprites.
TEST(XDraw, TheActorsShiftSomeFrames)
{
    DrawRoom room;
    struct Case {
        DrawFn draw;
        int32_t sprite;
        double frame;
        int dx, dy;
    };
    const Case cases[] = {
        {mvl_Object_o_x_born_Draw_0, 169, 4, 0, 0}, {mvl_Object_o_x_born_Draw_0, 169, 5, 0, 1}, {mvl_Object_o_x_come_Draw_0, 183, 5, 0, 1},
        {mvl_Object_o_x_go_Draw_0, 217, 2, 2, 0},   {mvl_Object_o_x_go_Draw_0, 217, 3, 2, 0},   {mvl_Object_o_x_leave_Draw_0, 10, 3, 2, 0},
        {mvl_Object_o_x_leave_Draw_0, 10, 4, 0, 0},
        {mvl_Object_o_sovek_born_Draw_0, 209, 5, 0, 0},
        {mvl_Object_o_dalix_born_Draw_0, 218, 5, 0, 1},
        {mvl_Object_o_dalix_born_Draw_0, 218, 9, 0, -2},
        {mvl_Object_o_dalix_born_Draw_0, 218, 10, 0, 0},
        {mvl_Object_o_dalix_born_Draw_0, 218, 11, 1, 0},
        {mvl_Object_o_dalix_born_Draw_0, 218, 12, 1, 0},
        {mvl_Object_o_sovek_come_Draw_0, 141, 5, 0, 0},
        {mvl_Object_o_dalix_come_Draw_0, 147, 5, 0, 1},
        {mvl_Object_o_sovek_leave_Draw_0, 152, 4, 1, 0},
        {mvl_Object_o_sovek_leave_Draw_0, 152, 5, 1, 0},
        {mvl_Object_o_sovek_leave_Draw_0, 152, 6, 0, 0},
        {mvl_Object_o_dalix_leave_Draw_0, 166, 4, 3, 0},
        {mvl_Object_o_dalix_leave_Draw_0, 166, 5, 3, 0},
        {mvl_Object_o_sovek_go_Draw_0, 146, 4, 1, 0},
        {mvl_Object_o_dalix_go_Draw_0, 148, 1, 0, -4},
        {mvl_Object_o_dalix_go_Draw_0, 148, 3, 3, 0},
        {mvl_Object_o_dalix_go_Draw_0, 148, 6, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.sprite << " frame " << k.frame);
        room.Pose(k.draw, k.sprite, kStand, k.frame);
        room.Me()[v_image_xscale] = -1;
        room.Show(0);
        const uint32_t c = Colour(k.sprite, static_cast<int32_t>(k.frame));
        EXPECT_EQ(room.Across(100, 130, 190), (std::vector<Span>{{c, 144 + k.dx, 175 + k.dx}}));
        EXPECT_EQ(room.Down(150, 80, 130), (std::vector<Span>{{c, 89 + k.dy, 120 + k.dy}}));
    }
}

// An after-image keeps the frame it was given (a dash frame made while firing shows 34, 1 pixel
// low), drawn through the after-image shader, fading 0.06 a step from 1 until its 17th step ends
// it; what is drawn after it is not tinted.
TEST(XDraw, AnAfterImageFadesThroughItsShader)
{
    DrawRoom room;
    room.Pose(mvl_Object_o_x_Draw_0, kXSprite, kStand, 0);
    room.Me()[v_x] = 60;
    const Code code(nullptr, nullptr);
    const Value made = code.run(mvl_Script_create, kX0, kY0, kShadow);
    const Code::Target s = code.at(made);
    EXPECT_EQ(s[v_depth].real(), 8);
    EXPECT_EQ(s[v_image_speed].real(), 0);
    EXPECT_EQ(s[v_image_alpha].real(), 1);
    s[v_image_index] = 32, s[v_fire] = 1, s[v_anim] = kRush;
    std::vector<double> alphas;
    for (int step = 1; step <= 16; ++step) {
        room.Show(step);
        alphas.push_back(s[v_image_alpha].real());
        if (step == 1 || step == 10) {
            SCOPED_TRACE(step);
            const std::vector<Span> column = room.Down(150, 80, 130);
            ASSERT_EQ(column.size(), 1u);
            EXPECT_EQ(column[0].first, 90);
            EXPECT_EQ(column[0].last, 121);
            EXPECT_TRUE(Near(column[0].colour, Tinted(Colour(kShadowSprite, 34), alphas.back(), kXTint))) << std::hex << column[0].colour;
            EXPECT_EQ(room.Down(50, 80, 130), Body(kXSprite, 0, 0)) << "drawn after it, untinted";
        }
    }
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(alphas[i], 1 - 0.06 * (i + 1), 1e-6) << i;
    EXPECT_TRUE(ScriptRoom::Builtin("instance_exists", {made}).truthy());
    room.Show(17);
    EXPECT_FALSE(ScriptRoom::Builtin("instance_exists", {made}).truthy());
}

// An after-image shows the firing pose of its frame like the character, but draws the jump and
// fall frames only 2 pixels low; the ladder frames 6 low, the dash frames 1 low, the hurt frame
// not low at all.
TEST(XDraw, AnAfterImageDrawsItsFramesLow)
{
    DrawRoom room;
    struct Case {
        const Text& anim;
        double frame, fire;
        int32_t shown;
        int dy;
    };
    const Case cases[] = {{kJump, 24, 0, 24, 2}, {kFall, 28, 1, 32, 2},  {kClimb3, 36, 0, 36, 6},
                          {kClimb3, 47, 0, 47, 6}, {kRush, 32, 1, 34, 1}, {kHurt, 54, 0, 54, 0}};
    const Code code(nullptr, nullptr);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.anim.text() << " " << k.frame << " fire " << k.fire);
        room.Pose(mvl_Object_o_x_Draw_0, kXSprite, kStand, 0);
        room.Me()[v_x] = 60;
        const Code::Target s = code.at(code.run(mvl_Script_create, kX0, kY0, kShadow));
        s[v_image_index] = k.frame, s[v_fire] = k.fire, s[v_anim] = k.anim;
        room.Show(1);
        const std::vector<Span> column = room.Down(150, 80, 130);
        ASSERT_EQ(column.size(), 1u);
        EXPECT_EQ(column[0].first, static_cast<int>(kY0) - 31 + k.dy);
        EXPECT_EQ(column[0].last, static_cast<int>(kY0) + k.dy);
        EXPECT_TRUE(Near(column[0].colour, Tinted(Colour(kShadowSprite, k.shown), s[v_image_alpha].real(), kXTint))) << std::hex << column[0].colour;
        code.call(fn_instance_destroy, s[v_id]);
    }
}

// A dash with the real character: an after-image every 5 steps, each where the character was,
// with its frame; the character's own Draw shows the dash frame a pixel low over them.
TEST(XDraw, ADashLeavesAnAfterImageEveryFiveSteps)
{
    player_room::PlayerRoom room(GRDeviceBackend::kOffscreen);
    room.Template().colour = 0;
    room.Start();
    const Code code(nullptr, nullptr);
    // The floor at its own depth, behind the character.
    for (double x = 0; x < 320; x += 16) code.at(player_room::PlayerRoom::Create(x, 201, 185))[v_depth] = 10;
    const Code::Target me = code.at(player_room::PlayerRoom::Create(100, 200, 97));
    room.Run(1);
    room.KeyDown(room.Frame() + 1, 76);
    room.Run(1);
    room.KeyUp(room.Frame() + 1, 76);
    // The dash started in the step of the press (step 1); its first after-image comes 5 steps on.
    std::vector<int> made;
    for (int step = 2; step <= 21; ++step) {
        const int before = GameHarness::Count(kShadow);
        room.Run(1);
        if (GameHarness::Count(kShadow) > before) made.push_back(step);
    }
    EXPECT_EQ(made, (std::vector<int>{6, 11, 16, 21}));
    std::vector<double> xs;
    code.with(kShadow, [&](Code& s) {
        xs.push_back(s[v_x].real());
        EXPECT_EQ(s[v_image_index].real(), 32);
    });
    ASSERT_EQ(xs.size(), 4u);
    for (double sx : xs) EXPECT_LT(sx, me[v_x].real()) << "left behind";
    const int x = static_cast<int>(me[v_x].real());
    const std::vector<uint32_t> pixels = room.FramePixels();
    std::vector<Span> column = DrawRoom::Spans(150, 205, [&](int y) {
        return pixels[static_cast<size_t>(kScale * y + 1) * kWidth + static_cast<size_t>(kScale * (x - 10) + 1)] & 0xFFFFFFu;
    });
    ASSERT_FALSE(column.empty());
    EXPECT_EQ(column[0], (Span{Colour(kXSprite, 32), 170, 201}));
}

}  // namespace x_draw_test
