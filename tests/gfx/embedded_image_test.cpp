// The program's own images: the table's layout and extent, and each image becoming a texture whose
// read-back on the offscreen GPU shows the pixels it was drawn with.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/display.h"
#include "gfx/embedded_image.h"
#include "gfx/gpu_texture.h"
#include "gfx/program_images.h"
#include "support/display_fixture.h"

namespace embedded_image_test {

// Checks the built-in image table twice, as raw bytes and through the texture path, with
// ProgramImages_Pixels as the reference for the pixels. Word() copies four bytes out, so a field
// can be read at any alignment, in the machine's own byte order. The fixture registers the table
// before each test and removes it afterwards, since lookups depend on that shared registration.
// Only the texture test needs a device, and it skips without one.
int32_t Word(const uint8_t* at)
{
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

class EmbeddedImageTest : public ::testing::Test {
protected:
    void SetUp() override { EmbeddedImage_SetTable(ProgramImages_Table); }
    void TearDown() override { EmbeddedImage_SetTable(nullptr); }
};

TEST_F(EmbeddedImageTest, TheTableHoldsSeventeenImagesOfTheExpectedKindsAndSizes)
{
    const uint8_t* table = ProgramImages_Table();
    ASSERT_EQ(Word(table), 17);
    size_t end = 0;
    for (int32_t i = 0; i < 17; ++i) {
        // After the count come pairs of size and offset, with the offset measured from the table's
        // start. For image 2 the size is at byte 20 and the offset at byte 24.
        const uint8_t* block = table + Word(table + 8 + 8 * i);
        // Taking the largest end keeps the check independent of the order in which the blocks are
        // stored.
        end = std::max(end, static_cast<size_t>(Word(table + 8 + 8 * i) + Word(table + 4 + 8 * i)));
        SCOPED_TRACE(i);
        if (i == 16) {
            EXPECT_EQ(std::memcmp(block, "\x89PNG", 4), 0);
        } else {
            EXPECT_EQ(std::memcmp(block, "RAW ", 4), 0);
            EXPECT_EQ(Word(block + 4), i == 15 ? 256 : 64);
            EXPECT_EQ(Word(block + 8), i == 15 ? 128 : 64);
            EXPECT_EQ(Word(block + 12), 0) << "32-bit RGBA";
        }
    }
    EXPECT_EQ(end, ProgramImages_TableSize());

    // The extent runs from the table's start to the end of its last image.
    EXPECT_TRUE(EmbeddedImage_Contains(table));
    EXPECT_TRUE(EmbeddedImage_Contains(table + end - 1));
    EXPECT_FALSE(EmbeddedImage_Contains(table + end));
    EXPECT_FALSE(EmbeddedImage_Contains(table - 1));
    EXPECT_FALSE(EmbeddedImage_Contains(nullptr));
    // The address is the same as before; only the registration decides whether it counts as inside
    // the table.
    EmbeddedImage_SetTable(nullptr);
    EXPECT_FALSE(EmbeddedImage_Contains(table));
    EXPECT_EQ(EmbeddedImage_CreateTexture(1), nullptr) << "no table registered";
}

TEST_F(EmbeddedImageTest, ShapesDifferAndShowTheirShapeInAlpha)
{
    int32_t w, h;
    std::vector<std::vector<uint8_t>> images;
    for (int32_t i = 0; i < 17; ++i) images.push_back(ProgramImages_Pixels(i, &w, &h));
    for (int32_t i = 1; i < 17; ++i)
        for (int32_t j = 0; j < i; ++j) EXPECT_NE(images[i], images[j]) << i << " and " << j;
    // The row length is fixed at 64, so this suits only the images of that width. Pixel (60, 32)
    // has its alpha at (32 * 64 + 60) * 4 + 3 = 8435.
    auto alpha = [&](int32_t i, int32_t x, int32_t y) { return images[i][(y * 64 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(2, 32, 32), 255) << "the disk is solid in the middle";
    EXPECT_EQ(alpha(2, 0, 0), 0) << "and clear in the corner";
    EXPECT_EQ(alpha(6, 32, 32), 0) << "the circle is an outline";
    EXPECT_EQ(alpha(6, 60, 32), 255);
    EXPECT_TRUE(ProgramImages_Pixels(17, &w, &h).empty());
    // An index past the end also sets the width to 0 instead of leaving the last image's value in
    // it.
    EXPECT_EQ(w, 0);
}

TEST_F(EmbeddedImageTest, EachImageBecomesATextureThatReadsBackItsPixels)
{
    DisplayFixture display{GRDeviceBackend::kOffscreen, 32, 32};
    if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
    EXPECT_EQ(EmbeddedImage_CreateTexture(-1), nullptr);
    EXPECT_EQ(EmbeddedImage_CreateTexture(17), nullptr);
    for (int32_t i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        D3DTexture* t = EmbeddedImage_CreateTexture(i);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(EmbeddedImage_Contains(t->source)) << "the texture borrows the table's block";
        int32_t w, h;
        const std::vector<uint8_t> want = ProgramImages_Pixels(i, &w, &h);
        ASSERT_EQ(t->width, w);
        ASSERT_EQ(t->height, h);
        // The texture has to be resident before its pixels can be read back from the device.
        Graphics::EnsureD3DTexture(t, false, 0);
        ASSERT_TRUE(t->IsResident());
        // One 32-bit value per pixel: the 256 x 128 image takes 32768 of them, or 131072 bytes to
        // compare.
        std::vector<uint32_t> got(static_cast<size_t>(w) * h);
        ASSERT_TRUE(Graphics::ReadTextureRegion(t, 0, 0, w, h, got.data()));
        ASSERT_EQ(std::memcmp(got.data(), want.data(), want.size()), 0);
        EXPECT_TRUE(Graphics::FreeTexture(t));
    }
}

}  // namespace embedded_image_test
