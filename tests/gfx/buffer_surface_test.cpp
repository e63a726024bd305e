// Buffers and surfaces on the offscreen GPU: a surface's pixels appended to a buffer row by row,
// rows a fixed buffer cannot take dropped, uploads that need the whole surface, and the pixel sizes
// of the surface formats.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/value_convert.h"
#include "data/buffer.h"
#include "data/buffer_table.h"
#include "gfx/buffer_surface_builtins.h"
#include "gfx/gpu_texture.h"
#include "gfx/surface.h"
#include "gfx/surface_builtins.h"
#include "gfx/surface_pixels.h"
#include "gfx/texture_table.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/display_fixture.h"
#include "support/error_capture.h"

namespace buffer_surface_test {

// Drives the buffer and surface builtins by their script names and compares the bytes that travel
// between a small GPU surface and script buffers. The fixture registers the builtins, creates a
// surface and fills it with a known pattern; its tests then copy in one or both directions and
// read the buffers back byte by byte. The format-size test stands apart: it calls its C++ function
// directly and needs no device. R wraps a number as a script argument.
Value R(double x) { return Value::Real(x); }

class BufferSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Code_Function_Clear();
        Surface_RegisterBuiltins();
        Buffer_RegisterBuiltins();
        BufferSurface_RegisterBuiltins();
        if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
        display.BeginFrame();
        surface = GR_Surface_Create(4, 2, -1, TEXFMT_RGBA8);
        ASSERT_GE(surface, 0);
        // Values run from 1 to 94 (3 * 31 + 1), so none wraps, repeats or is zero, and a shifted
        // or unwritten byte shows up in the comparisons.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(3 * i + 1);
        const SurfaceEntry* e = GR_Surface_Find(surface);
        // The pattern goes straight into the texture, so the download test does not depend on
        // buffer_set_surface.
        ASSERT_TRUE(Graphics::WriteTexturePixels(pixels.data(), GR_Texture_GetD3D(e->texture), 0, 0, 4, 2));
    }
    // GoogleTest runs this even when SetUp skips, so builtins registered before the device check
    // are still cleared. The display member is destroyed only afterwards.
    void TearDown() override
    {
        Buffer_FreeAll();
        Surface_Reset();
        Code_Function_Clear();
    }
    static double Call(const char* name, const std::vector<Value>& args) { return RValue_ToReal(Test_Call(name, args).p()); }
    static std::vector<uint8_t> Bytes(double buffer, int from, int count)
    {
        std::vector<uint8_t> out;
        for (int i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(Call("buffer_peek", {R(buffer), R(from + i), R(1)})));
        return out;
    }

    DisplayFixture display{GRDeviceBackend::kOffscreen, 16, 16};
    int32_t surface = -1;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(32);  // 4 x 2 rgba8, rows top first
};

TEST_F(BufferSurfaceTest, PixelsLandAtTheOffsetRowByRow)
{
    // Starts at one byte, so the copy has to enlarge it; offset 8 plus 32 pixel bytes puts the
    // position at 40.
    const double grow = Call("buffer_create", {R(1), R(1), R(1)});
    Test_Call("buffer_get_surface", {R(grow), R(surface), R(8)});
    EXPECT_EQ(Call("buffer_tell", {R(grow)}), 40);
    EXPECT_EQ(Bytes(grow, 8, 32), pixels);

    // A fixed buffer with room for one row and a half takes the first row and drops the second.
    const double fixed = Call("buffer_create", {R(28), R(0), R(1)});
    Test_Call("buffer_get_surface", {R(fixed), R(surface), R(4)});
    // 28 - 4 leaves 24 bytes for rows of 16, so the position stops at 4 + 16 = 20, and the
    // untouched zeros after it show that no partial row is written.
    EXPECT_EQ(Call("buffer_tell", {R(fixed)}), 20);
    EXPECT_EQ(Bytes(fixed, 4, 16), std::vector<uint8_t>(pixels.begin(), pixels.begin() + 16));
    EXPECT_EQ(Bytes(fixed, 20, 8), std::vector<uint8_t>(8, 0));
}

TEST_F(BufferSurfaceTest, AnUploadNeedsTheWholeSurfaceFromTheOffset)
{
    const double source = Call("buffer_create", {R(36), R(0), R(1)});
    // Pokes 200 down to 165, all above the surface's highest byte of 94, so old and uploaded
    // pixels cannot be confused.
    for (int i = 0; i < 36; ++i) Test_Call("buffer_poke", {R(source), R(i), R(1), R(200 - i)});
    Test_Call("buffer_set_surface", {R(source), R(surface), R(5)});  // one byte short: nothing
    const double back = Call("buffer_create", {R(32), R(0), R(1)});
    Test_Call("buffer_get_surface", {R(back), R(surface), R(0)});
    EXPECT_EQ(Bytes(back, 0, 32), pixels);

    // 36 - 4 is exactly the 32 bytes the surface needs, so this is the boundary case that
    // succeeds.
    Test_Call("buffer_set_surface", {R(source), R(surface), R(4)});
    Test_Call("buffer_get_surface", {R(back), R(surface), R(0)});
    EXPECT_EQ(Bytes(back, 0, 32), Bytes(source, 4, 32));

    ErrorScope errors{false};
    Test_Call("buffer_set_surface", {R(source), R(surface + 9), R(0)});
    EXPECT_NE(errors.Take().find("surface does not exist " + std::to_string(surface + 9)), std::string::npos);
    Test_Call("buffer_get_surface", {R(77), R(surface), R(0)});
    EXPECT_NE(errors.Take().find("Illegal Buffer Index 77"), std::string::npos);
}

TEST(BufferSurfaceFormats, PixelSizes)
{
    const struct {
        int32_t format;
        int32_t bytes;
    } kCases[] = {
        {TEXFMT_RGBA8, 4},  {TEXFMT_R32F, 4},     {TEXFMT_R16F, 2},      {TEXFMT_RGBA4, 2}, {TEXFMT_RG8, 2},
        {TEXFMT_RGBA16F, 8}, {TEXFMT_RGBA32F, 16}, {TEXFMT_R8, 1},        {1, 1},            {-5, 1},
    };
    // The table's last two entries are bare numbers, one of them negative, and both expect a size
    // of 1.
    for (const auto& c : kCases) EXPECT_EQ(Buffer_SurfaceFormatPixelSize(c.format), c.bytes) << c.format;
}

}  // namespace buffer_surface_test
