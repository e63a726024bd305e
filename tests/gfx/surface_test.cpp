// Surfaces on the offscreen GPU: the table and its ids, the surface stack with its limits and
// messages, drawing into a surface and reading it back, writes and copies, resizing and freeing,
// the application surface's wanted size, and the built-ins' fixed messages.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/debug_log.h"
#include "core/gc.h"
#include "gfx/bitmap.h"
#include "gfx/display.h"
#include "gfx/gpu_texture.h"
#include "gfx/image_decode.h"
#include "gfx/matrix_builtins.h"
#include "gfx/surface.h"
#include "gfx/surface_builtins.h"
#include "gfx/surface_pixels.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/display_fixture.h"
#include "support/error_capture.h"

namespace surface_test {

// Creates surfaces on a 32 x 32 offscreen display, fills them through the surface stack and reads
// their pixels back to see what landed where. Tests go through the script built-ins (Call,
// Test_Call) or straight to the GR_Surface functions; both work on the same surfaces, so an id
// made by one serves the other. A test that provokes an error holds an ErrorScope and takes the
// message after the failing call. The SurfaceRules tests use no fixture and do their own set-up
// and clean-up. Colours are 32-bit values with alpha in the top byte and red in the lowest.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000;

Value R(double x) { return Value::Real(x); }

class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The built-in table is global to the process, so it is emptied before the surface
        // built-ins are added and again in TearDown.
        Code_Function_Clear();
        Surface_RegisterBuiltins();
        // A skip here returns from SetUp and keeps the test body from running, but GoogleTest
        // still calls TearDown, so the clean-up there runs without a device too.
        if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
        display.BeginFrame();
    }
    void TearDown() override
    {
        Surface_Reset();
        Code_Function_Clear();
    }

    // Reads the result's number directly, so it suits only built-ins that answer with a real.
    // Tests that expect an array call Test_Call and compare its text.
    static double Call(const char* name, const std::vector<Value>& args) { return Test_Call(name, args)->real; }
    static int32_t Create(int32_t w, int32_t h) { return GR_Surface_Create(w, h, -1, TEXFMT_RGBA8); }
    // Fills the whole surface with a colour through the surface stack.
    static void Fill(int32_t id, uint32_t colour)
    {
        // A failed ASSERT leaves Fill only, not the test that called it; the caller goes on with
        // the surface unfilled.
        ASSERT_TRUE(GR_Surface_SetTarget(0, id));
        GR_Clear(colour, 1.0f, 0, 7);
        ASSERT_TRUE(GR_Surface_ResetTarget());
    }
    // Gives the surface's pixels row by row, so (x, y) is at y * width + x. The id must name a
    // live surface with four bytes a pixel, as Create makes. The check is an EXPECT because ASSERT
    // needs a function returning void.
    static std::vector<uint32_t> Pixels(int32_t id)
    {
        const SurfaceEntry* e = GR_Surface_Find(id);
        std::vector<uint32_t> out(static_cast<size_t>(e->width) * e->height);
        EXPECT_TRUE(Graphics::ReadTextureRegion(GR_Texture_GetD3D(e->texture), 0, 0, e->width, e->height, out.data()));
        return out;
    }

    // GoogleTest builds a new fixture for each test, so each has its own display. As a member it
    // is destroyed after TearDown, which means the surfaces are reset while the display still
    // exists.
    DisplayFixture display{GRDeviceBackend::kOffscreen, 32, 32};
};

TEST_F(SurfaceTest, IdsGrowAndAreNotReusedAfterAFree)
{
    const int32_t a = Create(8, 8), b = Create(8, 8);
    EXPECT_EQ(b, a + 1);
    // Frees the lower of the two ids: with a = 5 and b = 6 the next surface must be 7, not 5, so a
    // script holding the stale id 5 cannot reach a different surface.
    GR_Surface_Free(a, false);
    EXPECT_FALSE(GR_Surface_Exists(a));
    EXPECT_EQ(Create(4, 4), b + 1);
    EXPECT_EQ(GR_Surface_GetWidth(b), 8);
    EXPECT_EQ(GR_Surface_GetWidth(a), -1);
    EXPECT_EQ(GR_Surface_GetFormat(b), TEXFMT_RGBA8);
}

TEST_F(SurfaceTest, DrawingGoesIntoTheTargetAndTheFrameIsBackAfterTheReset)
{
    const int32_t s = Create(8, 4);
    // The frame is made blue before the surface is made red, so a clear that missed its target
    // would show up as a red frame at the end.
    GR_Clear(kBlue, 1.0f, 0, 7);  // the frame texture
    Fill(s, kRed);
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    for (uint32_t p : Pixels(s)) ASSERT_EQ(p, kRed);
    EXPECT_EQ(display.FramePixel(20, 20), kBlue);
    int32_t viewport[4];
    GR_D3D_GetViewPort(viewport);
    // Element 2 is the width: 8 would mean the surface's viewport had stayed behind after the
    // reset.
    EXPECT_EQ(viewport[2], 32);  // the frame's viewport again
}

TEST_F(SurfaceTest, TheStackHoldsSeventeenEntriesAndEightTargetLevels)
{
    ErrorScope errors(false);
    const int32_t s = Create(4, 4);
    // The same surface is set each time. Seventeen sets pass the limit of eight render-target
    // levels tested below, so setting the surface that is already the target must not use up a
    // level.
    for (int i = 0; i < 17; ++i) ASSERT_TRUE(GR_Surface_SetTarget(0, s)) << i;
    EXPECT_FALSE(GR_Surface_SetTarget(0, s));
    EXPECT_NE(errors.Take().find("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."),
              std::string::npos);
    for (int i = 0; i < 17; ++i) ASSERT_TRUE(GR_Surface_ResetTarget());
    // Popping an empty stack answers false and reports an error, so one reset too many is noticed
    // and does not corrupt the depth.
    EXPECT_FALSE(GR_Surface_ResetTarget());
    EXPECT_NE(errors.Take().find("Unbalanced surface stack. you are trying to pop a surface that has not been set."), std::string::npos);

    // Nine different surfaces nested: the render-target stack takes eight pushes.
    std::vector<int32_t> ids;
    for (int i = 0; i < 9; ++i) ids.push_back(Create(4, 4));
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(GR_Surface_SetTarget(0, ids[static_cast<size_t>(i)]));
    // Only eight entries are on the surface stack here, well under seventeen, so this refusal
    // comes from the render-target levels. Its message starts with a small "s" where the other has
    // a capital, and the case-sensitive find tells the two limits apart.
    EXPECT_FALSE(GR_Surface_SetTarget(0, ids[8]));
    EXPECT_NE(errors.Take().find("surface stack is full - ensure"), std::string::npos);
    // Eight surfaces are still set, so the check answers false; the loop below then pops them
    // until the depth is 0 and the same check passes.
    EXPECT_FALSE(GR_Surface_CheckBalanced());
    EXPECT_NE(errors.Take().find("Unbalanced surface stack. You MUST use surface_reset_target() for each set."), std::string::npos);
    while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
    EXPECT_EQ(GR_Surface_GetTarget(), -1);
    EXPECT_TRUE(GR_Surface_CheckBalanced());
}

TEST_F(SurfaceTest, ExtraSlotsPushNothingAndBadSlotsAreRefusedQuietly)
{
    ErrorScope errors(false);
    const int32_t s = Create(4, 4);
    // Binding to slot 1 succeeds yet leaves the stack depth at 0, so there is no entry for a later
    // surface_reset_target to pop.
    EXPECT_EQ(Call("surface_set_target_ext", {R(1), R(s)}), 1);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(Call("surface_get_target_ext", {R(1)}), s);
    EXPECT_EQ(Call("surface_set_target_ext", {R(4), R(s)}), 0);
    EXPECT_EQ(Call("surface_get_target_ext", {R(4)}), -1);
    EXPECT_EQ(Call("surface_set_target", {R(999)}), 0);
    EXPECT_NE(errors.Take().find("Trying to set a surface target that does not exist."), std::string::npos);
    // A surface bound anywhere cannot be freed.
    Call("surface_free", {R(s)});
    // The surface is bound only in slot 1 and the stack is empty, so the guard against freeing has
    // to look at the slots as well as the stack, although the message speaks only of the stack.
    EXPECT_NE(errors.Take().find("It can not be freed until it has been removed from the surface stack."), std::string::npos);
    EXPECT_TRUE(GR_Surface_Exists(s));
}

TEST_F(SurfaceTest, ReadsOffTheEdgeAreZeroAndWritesRoundTrip)
{
    const int32_t s = Create(16, 16);
    Fill(s, kGreen);
    D3DTexture* t = GR_Texture_GetD3D(GR_Surface_GetTexture(s));
    // The block starts five pixels left of and above the surface, so block pixel (x, y) is surface
    // pixel (x - 5, y - 5). Its size stays as asked, 10 x 10 x 4 = 400 bytes, with zeros where x
    // or y is below 5.
    const std::vector<uint8_t> block = Graphics::ReadTexturePixels(t, -5, -5, 10, 10);
    ASSERT_EQ(block.size(), 400u);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            uint32_t p;
            std::memcpy(&p, &block[static_cast<size_t>(y * 10 + x) * 4], 4);
            EXPECT_EQ(p, x < 5 || y < 5 ? 0u : kGreen) << x << "," << y;
        }
    // Column 16 is the first one past a surface 16 wide. A region with no pixel on the surface
    // gives an empty vector, not a block of zeros.
    EXPECT_TRUE(Graphics::ReadTexturePixels(t, 16, 0, 4, 4).empty());

    // A 4 x 4 block written over the bottom-right corner: only its on-surface part lands.
    std::vector<uint32_t> quad(16);
    // Each pixel carries its own index in the low byte, so the checks can tell which source pixel
    // landed where.
    for (size_t i = 0; i < quad.size(); ++i) quad[i] = 0xFF000000u | static_cast<uint32_t>(i);
    ASSERT_TRUE(Graphics::WriteTexturePixels(reinterpret_cast<const uint8_t*>(quad.data()), t, 14, 14, 4, 4));
    const std::vector<uint32_t> p = Pixels(s);
    EXPECT_EQ(p[14 * 16 + 14], quad[0]);
    // quad[5] is row 1, column 1 of the block, which lands at (14 + 1, 14 + 1). Columns and rows 2
    // and 3 would fall at 16 and 17 and are dropped, without shifting or wrapping the rest.
    EXPECT_EQ(p[15 * 16 + 15], quad[5]);
    EXPECT_EQ(p[13 * 16 + 13], kGreen);
}

TEST_F(SurfaceTest, CopiesReplaceTheDestinationPixels)
{
    const int32_t a = Create(8, 8), b = Create(8, 8);
    Fill(a, kRed);
    Fill(b, 0x00000000);
    // The arguments are destination, its x and y, source, then the source's x, y, width and
    // height. The 2 x 2 part covers columns 2 to 3 and rows 3 to 4, so (2, 3) and (3, 4) turn red
    // while (4, 5) and (2, 2) lie just outside.
    Call("surface_copy_part", {R(b), R(2), R(3), R(a), R(0), R(0), R(2), R(2)});
    std::vector<uint32_t> p = Pixels(b);
    EXPECT_EQ(p[3 * 8 + 2], kRed);
    EXPECT_EQ(p[4 * 8 + 3], kRed);
    EXPECT_EQ(p[5 * 8 + 4], 0u);
    EXPECT_EQ(p[2 * 8 + 2], 0u);
    // The copy must leave the surface stack as it found it, or the script's next reset would pop
    // the wrong entry.
    EXPECT_EQ(GR_Surface_StackDepth(), 0);

    // Half-transparent source pixels replace rather than blend.
    Fill(a, 0x80FF0000);
    Call("surface_copy", {R(b), R(0), R(0), R(a)});
    // The destination holds both red and empty pixels from the copy before; blending at alpha 0x80
    // would give different results over each, so one exact value everywhere proves replacement.
    for (uint32_t q : Pixels(b)) ASSERT_EQ(q, 0x80FF0000u);

    // A surface copied onto itself: the top-left quarter moved to the bottom-right.
    Fill(a, kGreen);
    const uint32_t red = kRed;
    // One red pixel at (0, 0) marks the source quarter, so its arrival at (4, 4) shows where the
    // quarter was put, and the green at (5, 5) shows that only the marker is red.
    Graphics::WriteTexturePixels(reinterpret_cast<const uint8_t*>(&red), GR_Texture_GetD3D(GR_Surface_GetTexture(a)), 0, 0, 1, 1);
    Call("surface_copy_part", {R(a), R(4), R(4), R(a), R(0), R(0), R(4), R(4)});
    p = Pixels(a);
    EXPECT_EQ(p[4 * 8 + 4], kRed);
    EXPECT_EQ(p[5 * 8 + 5], kGreen);
}

TEST_F(SurfaceTest, GetPixelDropsAlphaAndTheExtFormKeepsIt)
{
    const int32_t s = Create(4, 4);
    Fill(s, 0x80112233);
    EXPECT_EQ(Call("surface_getpixel", {R(s), R(1), R(1)}), 0x112233);
    // 0x80112233 is above the largest signed 32-bit integer, so the value must reach the script as
    // an unsigned number; read as signed it would be negative.
    EXPECT_EQ(Call("surface_getpixel_ext", {R(s), R(1), R(1)}), 0x80112233u);
    // Column 9 is outside the 4-wide surface, and the answer is 0.
    EXPECT_EQ(Call("surface_getpixel", {R(s), R(9), R(1)}), 0);
}

TEST_F(SurfaceTest, ResizingKeepsTheIdAndGivesRgba8)
{
    ErrorScope errors(false);
    const int32_t s = GR_Surface_Create(8, 8, -1, TEXFMT_R32F);
    ASSERT_GE(s, 0);
    EXPECT_EQ(GR_Surface_GetFormat(s), TEXFMT_R32F);
    // The new texture is RGBA8 whatever the surface had before, so a float surface loses its
    // format here while its id stays valid.
    EXPECT_EQ(Call("surface_resize", {R(s), R(12), R(6)}), 1);
    EXPECT_EQ(GR_Surface_GetFormat(s), TEXFMT_RGBA8);
    EXPECT_EQ(GR_Surface_GetWidth(s), 12);
    Test_Call("surface_resize", {R(s), R(9000), R(10)});
    EXPECT_NE(errors.Take().find("Invalid surface dimensions"), std::string::npos);
    // Once the surface is a target, even a valid size such as 4 x 4 is refused: its texture cannot
    // be replaced while it is being drawn into.
    ASSERT_TRUE(GR_Surface_SetTarget(0, s));
    EXPECT_FALSE(GR_Surface_Resize(s, 4, 4));
    EXPECT_NE(errors.Take().find("It can not be resized until it has been removed from the surface stack."), std::string::npos);
    GR_Surface_ResetTarget();
}

TEST_F(SurfaceTest, TheApplicationSurfaceAnswersItsWantedSizeAndIsFreedOnlyByForce)
{
    // The wanted size starts equal to the real one, so the 64 x 48 asked for below is a genuine
    // change.
    GR_SetApplicationSurfaceSize(32, 32);  // as the room's drawing wants it
    const int32_t app = Create(32, 32);
    GR_SetApplicationSurface(app);
    // For the application surface the built-in answers 1 but only records the request: pending
    // turns true and the width stays 32. GR_Surface_Resize below does the resizing at once.
    EXPECT_EQ(Call("surface_resize", {R(app), R(64), R(48)}), 1);
    EXPECT_TRUE(GR_ApplicationSurfaceResize().pending);
    EXPECT_EQ(GR_Surface_GetWidth(app), 32);  // applied by the room's drawing next frame
    ASSERT_TRUE(GR_Surface_Resize(app, 64, 48));
    EXPECT_EQ(Call("surface_get_width", {R(app)}), 64);
    // The ordinary free leaves the application surface alone; only GR_Surface_FreeAll removes it,
    // and that also clears the application surface's id.
    Call("surface_free", {R(app)});
    EXPECT_TRUE(GR_Surface_Exists(app));
    // A display reset or device loss frees every surface.
    GR_Surface_FreeAll();
    EXPECT_FALSE(GR_Surface_Exists(app));
    EXPECT_EQ(GR_GetApplicationSurface(), GR_NO_APPLICATION_SURFACE);
}

TEST_F(SurfaceTest, ABitmapGrabOfAPartOffTheSurfaceIsPaddedWithTransparentBlack)
{
    const int32_t s = Create(4, 4);
    Fill(s, kRed);
    // The grab starts at column 2 of a surface 4 wide, so its columns 0 and 1 hold surface columns
    // 2 and 3, and its columns 2 and 3 are padding.
    std::unique_ptr<TBitmap> bitmap = GR_Surface_Screenshot_Part(s, 2, 0, 4, 2);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetFormat(), 7);
    uint8_t* row = nullptr;
    int32_t pitch = 0;
    const uint8_t* first = bitmap->Lock(0, &row, &pitch);
    uint32_t in, off;
    // At four bytes a pixel, offset 4 is bitmap column 1 (surface column 3, red) and offset 12 is
    // column 3 (surface column 5, off the surface). Both are in the first row, so the pitch is not
    // needed.
    std::memcpy(&in, first + 4, 4);
    std::memcpy(&off, first + 12, 4);
    EXPECT_EQ(in, kRed);
    EXPECT_EQ(off, 0u);
}

TEST(SurfaceRules, BuiltinMessagesAndAnswersWithoutADevice)
{
    // Drops any display an earlier test left, so the answers below come without a device.
    Display_Reset();
    Code_Function_Clear();
    Surface_RegisterBuiltins();
    ErrorScope errors(false);
    const std::vector<std::pair<std::vector<Value>, const char*>> creates = {
        {{R(0), R(10)}, "Can't create a surface with either a width or height with a value less than or equal to zero"},
        {{R(64), R(64), R(7)}, "Surface can't be created with format 7"},
    };
    for (const auto& [args, message] : creates) {
        Test_Call("surface_create", args);
        EXPECT_NE(errors.Take().find(message), std::string::npos) << message;
    }
    EXPECT_EQ(Test_Call("surface_format_is_supported", {R(11)})->real, 0);
    EXPECT_EQ(Test_Call("surface_format_is_supported", {R(6)})->real, 1);
    EXPECT_EQ(Test_Call("surface_format_is_supported", {R(8)})->real, 0);
    // 3 is not a power of two and 0 is not positive: one case for each half of the rule.
    for (double scale : {3.0, 0.0}) {
        Test_Call("texture_global_scale", {R(scale)});
        EXPECT_NE(errors.Take().find("texture global scale needs to be a positive power of 2 integer"), std::string::npos);
    }
    Test_Call("texture_global_scale", {R(4)});
    EXPECT_EQ(Image_GlobalTextureScale(), 4);
    // The scale is global, so it is put back to 1 for the tests that follow.
    Image_SetGlobalTextureScale(1);
    for (double handle : {-1.0, 0.0, 123456.0}) {
        const Value uvs = Test_Call("texture_get_uvs", {R(handle)});
        EXPECT_EQ(Test_Text(uvs), "[ 0,0,1,1,0,0,1,1 ]");
    }
    Code_Function_Clear();
    GC_FullCollect();
}

TEST(SurfaceRules, CopySurfacePadsTheImageEdge)
{
    D3DTexture* t = Graphics::CreateTexture(4, 4, 0, 0, TEXFMT_RGBA8);
    // The 0xEE filler shows which texels the copy left alone.
    std::fill(t->cpuPixels.begin(), t->cpuPixels.end(), uint8_t{0xEE});
    const uint32_t image[6] = {1, 2, 3, 4, 5, 6};  // 3 x 2
    ASSERT_TRUE(Graphics::CopySurface(t, 3, 2, reinterpret_cast<const uint8_t*>(image), sizeof image, TEXFMT_RGBA8));
    // Reads the texture's own memory, whose rows are 4 texels long, not the image's 3.
    auto at = [&](int x, int y) {
        uint32_t p;
        std::memcpy(&p, &t->cpuPixels[static_cast<size_t>(y * 4 + x) * 4], 4);
        return p;
    };
    // The image's last column and last row are repeated once beyond its edge: (3, 0) repeats (2,
    // 0) = 3, (0, 2) repeats (0, 1) = 4, and the corner (3, 2) repeats 6. Row 3 is beyond that
    // border and keeps its filler.
    EXPECT_EQ(at(3, 0), 3u);
    EXPECT_EQ(at(3, 1), 6u);
    EXPECT_EQ(at(0, 2), 4u);
    EXPECT_EQ(at(2, 2), 6u);
    EXPECT_EQ(at(3, 2), 6u);
    EXPECT_EQ(at(0, 3), 0xEEEEEEEEu);
    EXPECT_FALSE(Graphics::CopySurface(t, 3, 2, reinterpret_cast<const uint8_t*>(image), sizeof image, TEXFMT_R8));
    // 8 bytes hold two pixels where 3 x 2 needs 24, so the copy is refused instead of reading past
    // the data.
    EXPECT_FALSE(Graphics::CopySurface(t, 3, 2, reinterpret_cast<const uint8_t*>(image), 8, TEXFMT_RGBA8));
    Graphics::FreeTexture(t);
}

}  // namespace surface_test
using namespace surface_test;

namespace surface_test {

TEST_F(SurfaceTest, FloatSurfacesGivePixelsAsArrays)
{
    // bytes is one texel as it lies in memory, low byte first, so half-precision 0.5 (0x3800) is
    // 0x00, 0x38. ext is the full four-channel answer, with 0 for channels the format lacks; its
    // first three are what the plain form gives.
    struct Case {
        int32_t format;
        std::vector<uint8_t> bytes;
        std::vector<double> ext;
    };
    // 0.5 in single precision is 0x3F000000; in half precision 0x3800; 2.0 is 0x4000 half.
    const std::vector<Case> cases = {
        {TEXFMT_R32F, {0, 0, 0, 0x3F}, {0.5, 0, 0, 0}},
        {TEXFMT_R16F, {0x00, 0x38}, {0.5, 0, 0, 0}},
        {TEXFMT_RGBA16F, {0x00, 0x38, 0x00, 0x40, 0x00, 0x00, 0x00, 0x3C}, {0.5, 2, 0, 1}},
    };
    for (const Case& c : cases) {
        // A device need not support each float format; those it lacks are passed over and not
        // counted as failures.
        if (!GR_D3D_IsSurfaceFormatSupported(c.format)) continue;
        const int32_t id = GR_Surface_Create(2, 2, -1, c.format);
        ASSERT_GE(id, 0);
        std::vector<uint8_t> block;
        for (int i = 0; i < 4; ++i) block.insert(block.end(), c.bytes.begin(), c.bytes.end());
        ASSERT_TRUE(Graphics::WriteTexturePixels(block.data(), GR_Texture_GetD3D(GR_Surface_Find(id)->texture), 0, 0, 2, 2)) << c.format;
        const Value ext = Test_Call("surface_getpixel_ext", {R(id), R(1), R(1)});
        EXPECT_EQ(Test_Text(ext), Test_Text(Test_Reals(c.ext))) << c.format;
        const Value colour = Test_Call("surface_getpixel", {R(id), R(1), R(1)});
        EXPECT_EQ(Test_Text(colour), Test_Text(Test_Reals({c.ext[0], c.ext[1], c.ext[2]}))) << c.format;
        // Outside the surface the answer is the plain number 0, not an array, even for a float
        // format.
        EXPECT_EQ(Test_Call("surface_getpixel", {R(id), R(5), R(5)})->real, 0) << "outside";
    }
    GC_FullCollect();
}

}  // namespace surface_test
using namespace surface_test;

namespace surface_test {

// The debugger's resource lines: surface creation, resizing and freeing, and the texture flush of
// draw_texture_flush, each of kind 4; nothing is queued while the log is closed.
TEST_F(SurfaceTest, ResourceEventsReachTheDebuggerLogWhileItIsOpen)
{
    GR_Register3DBuiltins(true);
    DebugLog_Reset();
    Call("surface_free", {R(Call("surface_create", {R(2), R(2)}))});  // log closed: nothing kept
    EXPECT_EQ(Debug_EventLogCount(), 0);
    Debug_SetExtendedProtocol(true);
    const double id = Call("surface_create", {R(8), R(4)});
    Call("surface_resize", {R(id), R(16), R(2)});
    Call("surface_free", {R(id)});
    EXPECT_EQ(Call("draw_texture_flush", {}), 0);
    std::vector<std::pair<int32_t, std::string>> events;
    // Copied into pairs so that one comparison checks kind, text, order and the absence of extra
    // lines.
    for (const DebugEventLine& line : Debug_TakeEventLog()) events.emplace_back(line.kind, line.text);
    // Closes the log again before TearDown, since its state is global and later tests expect it
    // closed.
    DebugLog_Reset();
    // Script ids are reals; std::to_string on a double would add decimals, as in "5.000000", and
    // never match the log.
    const int32_t n = static_cast<int32_t>(id);
    const std::vector<std::pair<int32_t, std::string>> want = {
        {4, "Create 8x4 surface (id " + std::to_string(n) + ")"},
        {4, "Resize surface to 16x2 (id " + std::to_string(n) + ")"},
        {4, "Free surface (id " + std::to_string(n) + ")"},
        {4, "Flushed all textures"},
    };
    EXPECT_EQ(events, want);
}

}  // namespace surface_test
using namespace surface_test;
