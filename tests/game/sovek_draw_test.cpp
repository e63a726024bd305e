// How o_sovek looks, read back from the offscreen GPU: the frames drawn off the origin along the
// facing, the blink after a hit, and the hit spark and flash of the recoil. The placeholder sprites
// colour each frame of each sprite apart, so a pixel tells which frame of which sprite stands
// there.
#include <gtest/gtest.h>

#include <vector>

#include "support/draw_room.h"

namespace sovek_draw_test {

using game::Code;
using namespace game;
using namespace draw_room;

constexpr int32_t kSovekSprite = 13;
constexpr int32_t kSpark = 97, kFlash = 160;

const Text kStand{"stand"};
const Text kHurt{"hurt"};
const Text kAhurt{"ahurt"};

// Each frame in the table sits dx forward (along the facing) and dy down; the others exactly at
// the origin. Facing left mirrors the shifts: frame 63 sits 12 pixels right of x.
TEST(SovekDraw, FramesSitOffTheOriginAlongTheFacing)
{
    DrawRoom room;
    struct Case {
        double frame;
        int dx, dy;
    };
    const Case cases[] = {{0, 0, 0},   {12, -2, 0}, {21, 6, 0},  {22, 7, 4},   {24, 7, 4},  {36, 0, 0},   {37, 0, 5},  {48, 0, 5},
                          {57, 0, -4}, {58, 0, 1},  {59, 0, 11}, {60, 0, 13},  {61, -6, 17}, {62, -8, 9}, {63, -12, 0}, {64, -4, 0},
                          {65, 0, 1},  {67, 0, 0},  {68, 0, 8},  {84, 0, 8},   {85, 0, 0},   {89, 0, 3},  {91, 0, 3},   {92, 0, 0}};
    for (const Case& k : cases) {
        for (int facing : {1, -1}) {
            if (facing == -1 && k.dx == 0 && k.frame != 0) continue;
            SCOPED_TRACE(testing::Message() << "frame " << k.frame << " facing " << facing);
            room.Pose(mvl_Object_o_sovek_Draw_0, kSovekSprite, kStand, k.frame);
            room.Me()[v_image_xscale] = facing;
            room.Show(0);
            const uint32_t c = Colour(kSovekSprite, static_cast<int32_t>(k.frame));
            const int x = facing * k.dx;
            EXPECT_EQ(room.Across(110, 120, 200), (std::vector<Span>{{c, 144 + x, 175 + x}}));
            EXPECT_EQ(room.Down(155 + x, 70, 150), (std::vector<Span>{{c, 89 + k.dy, 120 + k.dy}}));
        }
    }
}

// While safe after a hit the character is hidden on the steps where the clock mod 6 is below 3,
// with the recoil's spark and flash; once the safety ends at the clock it shows.
TEST(SovekDraw, TheCharacterBlinksWhileSafe)
{
    DrawRoom room;
    for (const Text* anim : {&kStand, &kHurt}) {
        SCOPED_TRACE(anim->text());
        room.Pose(mvl_Object_o_sovek_Draw_0, kSovekSprite, *anim, 97, 0, 1);
        std::vector<bool> shown;
        for (double t = 60; t < 66; ++t) {
            room.Me()[v_miss_time] = t + 10;
            room.Show(t);
            shown.push_back(!room.Down(155, 70, 130).empty());
        }
        EXPECT_EQ(shown, (std::vector<bool>{false, false, false, true, true, true}));
        room.Me()[v_miss_time] = 60;
        room.Show(60);
        EXPECT_FALSE(room.Down(155, 70, 130).empty());
    }
}

// In the recoil the spark shows its three frames over three animation frames each, the body over
// it; on odd frames the flash stands in for the body, and at frame 9 only the flash is left.
TEST(SovekDraw, TheHurtSparkAndFlash)
{
    DrawRoom room;
    const Span body{Colour(kSovekSprite, 97), 89, 120}, flash{Colour(kFlash, 0), 89, 120};
    const auto spark = [](int frame) { return Span{Colour(kSpark, frame), 88, 88}; };
    struct Case {
        const Text& anim;
        double index;
        std::vector<Span> column;
    };
    const Case cases[] = {
        {kHurt, 0, {spark(0), body}},  {kHurt, 1, {spark(0), flash}}, {kHurt, 2, {spark(0), body}}, {kHurt, 4, {spark(1), body}},
        {kHurt, 7, {spark(2), flash}}, {kHurt, 8, {spark(2), body}},  {kHurt, 9, {flash}},          {kAhurt, 3, {spark(1), flash}},
        {kAhurt, 6, {spark(2), body}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.anim.text() << " " << k.index);
        room.Pose(mvl_Object_o_sovek_Draw_0, kSovekSprite, k.anim, 97, 0, k.index);
        room.Show(0);
        EXPECT_EQ(room.Down(155, 70, 130), k.column);
    }
}

}  // namespace sovek_draw_test
