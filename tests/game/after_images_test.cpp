// The after-images of sovek and dalix read back from the offscreen GPU: each shifts the frames of
// its table (the horizontal shift along its facing), draws through its own shader, and leaves the
// drawing after it untinted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/draw_room.h"

namespace after_images_test {

using game::Code;
using game::Value;
using namespace game;
using namespace draw_room;

constexpr int32_t kXSprite = 126;
constexpr int32_t kSovekShadow = 113, kSovekShadowSprite = 168;
constexpr int32_t kDalixShadow = 98, kDalixShadowSprite = 175;
// The tints of shaders 1 (sovek) and 0 (dalix).
constexpr Tint kSovekTint{1.0, 0.4, 0.2}, kDalixTint{0.3, 1.0, 0.4};
// The after-image has faded once before it is first drawn.
constexpr double kFirstAlpha = 0.94;

const Text kStand{"stand"};

TEST(AfterImages, SovekAndDalixShiftTheirFramesThroughTheirShaders)
{
    DrawRoom room;
    room.Pose(mvl_Object_o_x_Draw_0, kXSprite, kStand, 0);
    // At x 60 the posed figure covers column 50, which each case reads last, and stays out of
    // columns 120 to 200, where the after-image is looked for.
    room.Me()[v_x] = 60;
    const Code code(nullptr, nullptr);
    struct Case {
        const char* name;
        int32_t object, sprite;
        const Tint& tint;
        double frame, facing;
        int left, top;  // where the frame's box begins, from where an unshifted one would
    };
    // The sideways shift follows the facing: frame 13 gives 3 to the right and -3 to the left. The
    // downward shift does not, as frame 40 facing left still moves down 5. Frame 67 lies between
    // 66 (down 1) and 68 (down 6) and must take neither shift.
    const Case cases[] = {
        {"sovek frame 13 facing left", kSovekShadow, kSovekShadowSprite, kSovekTint, 13, -1, -3, 0},
        {"sovek frame 13 facing right", kSovekShadow, kSovekShadowSprite, kSovekTint, 13, 1, 3, 0},
        {"sovek frame 12", kSovekShadow, kSovekShadowSprite, kSovekTint, 12, 1, -2, 0},
        {"sovek frame 14", kSovekShadow, kSovekShadowSprite, kSovekTint, 14, 1, 3, 0},
        {"sovek frame 21", kSovekShadow, kSovekShadowSprite, kSovekTint, 21, 1, 1, 0},
        {"sovek frame 24 facing left", kSovekShadow, kSovekShadowSprite, kSovekTint, 24, -1, -1, 0},
        {"sovek frame 37", kSovekShadow, kSovekShadowSprite, kSovekTint, 37, 1, 0, 5},
        {"sovek frame 40", kSovekShadow, kSovekShadowSprite, kSovekTint, 40, -1, 0, 5},
        {"sovek frame 48", kSovekShadow, kSovekShadowSprite, kSovekTint, 48, 1, 0, 5},
        {"sovek frame 65", kSovekShadow, kSovekShadowSprite, kSovekTint, 65, 1, 0, 1},
        {"sovek frame 66", kSovekShadow, kSovekShadowSprite, kSovekTint, 66, 1, 0, 1},
        {"sovek frame 68", kSovekShadow, kSovekShadowSprite, kSovekTint, 68, 1, 0, 6},
        {"sovek frame 85", kSovekShadow, kSovekShadowSprite, kSovekTint, 85, 1, 0, 6},
        {"sovek frame 95", kSovekShadow, kSovekShadowSprite, kSovekTint, 95, 1, 0, 3},
        {"sovek frame 97", kSovekShadow, kSovekShadowSprite, kSovekTint, 97, 1, 0, 3},
        {"sovek frame 0, in no row", kSovekShadow, kSovekShadowSprite, kSovekTint, 0, -1, 0, 0},
        {"sovek frame 67, between rows", kSovekShadow, kSovekShadowSprite, kSovekTint, 67, 1, 0, 0},
        {"dalix frame 46 facing left", kDalixShadow, kDalixShadowSprite, kDalixTint, 46, -1, 3, 0},
        {"dalix frame 45", kDalixShadow, kDalixShadowSprite, kDalixTint, 45, 1, 0, 4},
        {"dalix frame 50", kDalixShadow, kDalixShadowSprite, kDalixTint, 50, 1, 0, 3},
        {"dalix frame 58", kDalixShadow, kDalixShadowSprite, kDalixTint, 58, 1, 0, 3},
        {"dalix frame 13, in no row", kDalixShadow, kDalixShadowSprite, kDalixTint, 13, 1, 0, 0},
    };
    // Where an unshifted frame stands, facing right and left: 32 pixels from its origin's column
    // less 16, or mirrored about it.
    std::vector<Span> across[2];
    // Counted on through both loops, so that no two calls of Show get the same number.
    int step = 0;
    for (double facing : {1, -1}) {
        const Value made = code.run(mvl_Script_create, kX0, kY0, kSovekShadow);
        code.at(made)[v_image_xscale] = facing;
        room.Show(++step);
        // Entry 0 is the span facing right, entry 1 the one facing left. The frame is left as
        // created, at 0, which is in no row, so the span is unshifted. The dalix cases are
        // measured against it too.
        across[facing < 0] = room.Across(100, 120, 200);
        ASSERT_EQ(across[facing < 0].size(), 1u);
        code.call(fn_instance_destroy, made);
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Value made = code.run(mvl_Script_create, kX0, kY0, k.object);
        const Code::Target s = code.at(made);
        // Frame and facing are set before the first Show, so the first picture drawn already has
        // them.
        s[v_image_index] = k.frame;
        s[v_image_xscale] = k.facing;
        room.Show(++step);
        const uint32_t colour = Tinted(Colour(k.sprite, static_cast<int32_t>(k.frame)), kFirstAlpha, k.tint);
        // The row read moves down with the frame, so the same line of the picture is met whatever
        // the shift.
        const std::vector<Span> row = room.Across(100 + k.top, 120, 200);
        ASSERT_EQ(row.size(), 1u);
        EXPECT_TRUE(Near(row[0].colour, colour)) << std::hex << row[0].colour << " " << colour;
        const Span& base = across[k.facing < 0][0];
        // Both ends must move by the same amount: the frame is shifted, not stretched or cut.
        EXPECT_EQ(row[0].first, base.first + k.left);
        EXPECT_EQ(row[0].last, base.last + k.left);
        const std::vector<Span> column = room.Down(row[0].first + 4, 80, 130);
        ASSERT_EQ(column.size(), 1u);
        // An unshifted frame fills rows 89 to 120. With a shift of 6 it fills 95 to 126, still
        // inside the rows 80 to 130 that are read.
        EXPECT_EQ(column[0].first, 89 + k.top);
        EXPECT_EQ(column[0].last, 120 + k.top);
        // Compared exactly, not with Near: a shader or alpha still set from the after-image would
        // change this colour.
        EXPECT_EQ(room.Down(50, 80, 130), (std::vector<Span>{{Colour(kXSprite, 0), 89, 120}})) << "drawn after it, untinted";
        // Removed so that the next case again finds a single span in its row.
        code.call(fn_instance_destroy, made);
    }
}

}  // namespace after_images_test
