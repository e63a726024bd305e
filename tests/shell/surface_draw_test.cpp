// The surface draw built-ins that take a part of a surface, rotate it, tint its corners or tile it,
// run in a Draw event on the offscreen GPU, and the frame read back pixel by pixel; and reading one
// frame pixel as a script value.
#include <gtest/gtest.h>

#include <functional>

#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/sprt.h"
#include "gfx/display.h"
#include "gfx/draw_shapes.h"
#include "gfx/draw_state.h"
#include "gfx/gpu_device.h"
#include "gfx/pixel_value.h"
#include "gfx/render_state.h"
#include "gfx/surface.h"
#include "gfx/vertex_builder.h"
#include "shell/game_file.h"
#include "core/gc.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/frame_driver.h"
#include "world/events/events.h"
#include "world/views/graphic_registration.h"

namespace surface_draw_test {

// RGBA words as the frame reads back (red in the low byte).
constexpr uint32_t kBlack = 0xFF000000, kGreen = 0xFF00FF00, kWhite = 0xFFFFFFFF, kBlue = 0xFFFF0000, kYellow = 0xFF00FFFF, kCyan = 0xFFFFFF00,
                   kMagenta = 0xFFFF00FF;
constexpr int32_t kW = 64, kH = 48;

bool Offscreen() { return GR_Device() && GR_Device()->Kind() == GpuBackendKind::kGlOffscreen; }

// A 4 x 4 surface of four 2 x 2 quadrants: yellow, cyan / magenta, white.
int32_t QuadrantSurface()
{
    const int32_t s = GR_Surface_Create(4, 4, -1, 6);
    if (s < 0 || !GR_Surface_SetTarget(0, s)) return -1;
    GR_Clear(kYellow, 1.0f, 0, 7);
    const struct {
        float x, y;
        uint32_t colour;  // script colour (blue in the high byte)
    } quads[] = {{2, 0, 0xFFFF00}, {0, 2, 0xFF00FF}, {2, 2, 0xFFFFFF}};
    for (const auto& q : quads) {
        GR_Draw_SetColour(q.colour);
        GR_Draw_Rectangle(q.x, q.y, q.x + 1, q.y + 1, false);
    }
    GR_Surface_ResetTarget();
    return s;
}

class SurfaceDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        gamedata::Gen8 header;
        header.windowWidth = kW, header.windowHeight = kH;
        header.roomOrder = {0};
        gamedata::WriteGen8(w, header);
        gamedata::ObjectRecord drawer;
        drawer.name = "o_drawer";
        gamedata::WriteObjt(w, header.version, {drawer});
        gamedata::WriteRoom(w, {gamedata::SingleDrawerRoom("r_surfaces", kW, kH, kBlack)});
        pages.Write(w);
        image = w.Bytes();
        ASSERT_TRUE(d.LoadGame(image, nullptr, Graphic_RegisterBuiltins)) << GameFile_Error();
    }

    // Runs two frames whose Draw event makes the quadrant surface and runs `draw` with its id; the
    // frame read back.
    void Draw(std::function<void(CInstance*, int32_t)> draw)
    {
        d.On(0, EV_DRAW, 0, [draw](CInstance* self) {
            const int32_t s = QuadrantSurface();
            ASSERT_GE(s, 0);
            GR_Draw_SetColour(0xFFFFFF);
            GR_Draw_SetAlpha(1);
            draw(self, s);
            GR_Surface_Free(s, false);
        });
        d.Start();
        GR_SetTextureInterpolation(false);
        ASSERT_EQ(d.Run(2), 2);
        px = d.FramePixels();
        ASSERT_EQ(px.size(), size_t(kW) * kH);
    }
    uint32_t At(int x, int y) const { return px[static_cast<size_t>(y * kW + x)]; }

    struct Case {
        const char* what;
        int x, y;
        uint32_t colour;
    };
    void Expect(std::initializer_list<Case> cases) const
    {
        for (const Case& c : cases) EXPECT_EQ(At(c.x, c.y), c.colour) << c.what << " at " << c.x << ", " << c.y;
    }

    ConsoleCapture release{ReleaseConsole};
    std::vector<uint8_t> image;
    gamedata::Writer w;
    gamedata::PixelPages pages;
    FrameDriver d{false, GRDeviceBackend::kOffscreen, kW, kH};
    std::vector<uint32_t> px;
};

TEST_F(SurfaceDraw, PartsAreCutScaledAndTinted)
{
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    Draw([](CInstance* self, int32_t s) {
        // The right column (cyan over white) at (10, 10).
        Test_CallBuiltin("draw_surface_part", self, {double(s), 2, 0, 2, 4, 10, 10});
        // The yellow quadrant scaled 2 x 3 at (20, 10).
        Test_CallBuiltin("draw_surface_part_ext", self, {double(s), 0, 0, 2, 2, 20, 10, 2, 3, 0xFFFFFF, 1});
        // The white quadrant tinted blue at (30, 10); the cyan one at half alpha over black at (40, 10).
        Test_CallBuiltin("draw_surface_part_ext", self, {double(s), 2, 2, 2, 2, 30, 10, 1, 1, 0xFF0000, 1});
        Test_CallBuiltin("draw_surface_part_ext", self, {double(s), 2, 0, 2, 2, 40, 10, 1, 1, 0xFFFFFF, 0.5});
        // A part reaching past the surface's edge is not clipped: it covers its whole size, and
        // clamped sampling repeats the edge pixels.
        Test_CallBuiltin("draw_surface_part", self, {double(s), 2, 2, 8, 8, 50, 10});
    });
    Expect({
        {"part: first pixel", 10, 10, kCyan},
        {"part: cyan row 2", 11, 11, kCyan},
        {"part: white below", 10, 12, kWhite},
        {"part: last pixel", 11, 13, kWhite},
        {"part: two wide", 12, 10, kBlack},
        {"part: four high", 10, 14, kBlack},
        {"part: nothing left of it", 9, 10, kBlack},
        {"ext: first pixel", 20, 10, kYellow},
        {"ext: scaled to four wide", 23, 10, kYellow},
        {"ext: and six high", 23, 15, kYellow},
        {"ext: ends at x 24", 24, 10, kBlack},
        {"ext: ends at y 16", 20, 16, kBlack},
        {"tinted white becomes blue", 31, 11, kBlue},
        {"part past the edge: its inside", 51, 11, kWhite},
        {"part past the edge: the edge repeats", 57, 17, kWhite},
        {"part past the edge: eight wide and high", 58, 18, kBlack},
    });
    const uint32_t half = At(40, 10);
    EXPECT_NEAR(static_cast<int>(half >> 8 & 0xFF), 128, 2) << std::hex << half;
    EXPECT_EQ(half & 0xFF, 0u) << "cyan has no red";
}

TEST_F(SurfaceDraw, TheGeneralFormRotatesAboutItsPositionAndBlendsCornerColours)
{
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    Draw([](CInstance* self, int32_t s) {
        // The whole surface turned half round about (14, 14): it covers (10, 10) to (13, 13), upside down.
        Test_CallBuiltin("draw_surface_general", self, {double(s), 0, 0, 4, 4, 14, 14, 1, 1, 180, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1});
        // A quarter turn (anticlockwise on screen) of the top row at (20, 20): the row goes up.
        Test_CallBuiltin("draw_surface_general", self, {double(s), 0, 0, 4, 1, 20, 20, 1, 1, 90, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1});
        // The white quadrant scaled 8 x 8 with four corner colours: top left red, top right green,
        // bottom right blue, bottom left white.
        Test_CallBuiltin("draw_surface_general", self, {double(s), 2, 2, 2, 2, 30, 10, 8, 8, 0, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 1});
    });
    Expect({
        {"rotated: the white quadrant is top left", 10, 10, kWhite},
        {"rotated: magenta top right", 13, 10, kMagenta},
        {"rotated: cyan bottom left", 10, 13, kCyan},
        {"rotated: yellow bottom right", 13, 13, kYellow},
        {"rotated: nothing past it", 14, 14, kBlack},
        {"quarter turn: yellow just above the origin", 20, 19, kYellow},
        {"quarter turn: cyan further up", 20, 16, kCyan},
        {"quarter turn: one wide", 21, 17, kBlack},
        {"quarter turn: nothing below the origin", 20, 20, kBlack},
    });
    auto channel = [&](int x, int y, int shift) { return static_cast<int>(At(x, y) >> shift & 0xFF); };
    EXPECT_GT(channel(30, 10, 0), 200) << "top left is red";
    EXPECT_LT(channel(30, 10, 16), 40);
    EXPECT_GT(channel(45, 10, 8), 200) << "top right is green";
    EXPECT_LT(channel(45, 10, 0), 40);
    EXPECT_GT(channel(45, 25, 16), 200) << "bottom right is blue";
    EXPECT_LT(channel(45, 25, 8), 40);
    EXPECT_GT(channel(30, 25, 0), 200) << "bottom left is white";
    EXPECT_GT(channel(30, 25, 8), 200);
}

TEST_F(SurfaceDraw, TilingFillsTheRoomFromTheOffset)
{
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    Draw([](CInstance* self, int32_t s) { Test_CallBuiltin("draw_surface_tiled", self, {double(s), 2, 1}); });
    Expect({
        {"the tile at its offset", 2, 1, kYellow},
        {"next quadrant", 4, 1, kCyan},
        {"below", 2, 3, kMagenta},
        {"the room's corner shows the tile to its left and above", 0, 0, kWhite},
        {"the last pixel", 63, 47, kMagenta},
        {"next tile across", 6, 1, kYellow},
        {"next tile down", 2, 5, kYellow},
    });
}

TEST_F(SurfaceDraw, TheExtTilingScalesAndTints)
{
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    Draw([](CInstance* self, int32_t s) { Test_CallBuiltin("draw_surface_tiled_ext", self, {double(s), 0, 0, 2, 2, 0xFFFF00, 1}); });
    Expect({
        {"yellow tinted cyan is green, scaled to 4 x 4", 3, 3, kGreen},
        {"cyan keeps its colour", 4, 0, kCyan},
        {"magenta becomes blue", 0, 4, kBlue},
        {"white becomes cyan", 7, 7, kCyan},
        {"the next tile", 8, 8, kGreen},
        {"the last pixel", 63, 47, kCyan},
    });
}

TEST_F(SurfaceDraw, AMissingSurfaceIsReportedAndDrawsNothing)
{
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    Draw([](CInstance*, int32_t s) {
        ErrorScope errors(true);  // raised, so that the report does not end the game
        std::vector<Value> args(15, Value::Real(1));
        args[0] = Value::Real(s + 100);
        std::vector<ReportCase> cases;
        for (const char* name : {"draw_surface_part", "draw_surface_part_ext", "draw_surface_general", "draw_surface_tiled",
                                 "draw_surface_tiled_ext"})
            cases.push_back({name, args, "Trying to use non-existing surface."});
        Test_ExpectReports(cases);
    });
    GC_FullCollect();  // the raised exception structs
    for (uint32_t p : px) ASSERT_EQ(p, kBlack);
}

TEST_F(SurfaceDraw, ReadPixelGivesTheFrameColourWordAndZeroOffTheFrame)
{
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    Draw([](CInstance* self, int32_t s) { Test_CallBuiltin("draw_surface_part", self, {double(s), 2, 0, 2, 4, 10, 10}); });
    Value v = Value::Real(-1);
    ASSERT_TRUE(GR_ReadPixel(10, 10, v.v));
    EXPECT_EQ(v->real, double(kCyan)) << "the colour word with its alpha, as an unsigned number";
    ASSERT_TRUE(GR_ReadPixel(11, 13, v.v));
    EXPECT_EQ(v->real, double(kWhite));
    ASSERT_TRUE(GR_ReadPixel(0, 0, v.v));
    EXPECT_EQ(v->real, double(kBlack));
    for (auto [x, y] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{kW, 0}, std::pair{0, kH}, std::pair{100000, 100000}}) {
        Value off = Value::Real(7);
        const bool read = GR_ReadPixel(x, y, off.v);
        EXPECT_EQ(off->real, read ? double(kBlack) : 0.0) << x << ", " << y;
    }
}

}  // namespace surface_draw_test
