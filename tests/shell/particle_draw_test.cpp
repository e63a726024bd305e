// Particle drawing on the offscreen GPU: a writer-made room with instances below and above a
// particle layer; the frame read back shows the shape textures at their places, tinted, additive
// when the type says so, in the system's drawing order, replaced by the game's "pt_shape_" image,
// and between the layers around the system's own.
#include <gtest/gtest.h>

#include "core/gc.h"
#include "fx/particle.h"
#include "gamedata/embi.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/tables.h"
#include "gfx/draw_shapes.h"
#include "gfx/draw_state.h"
#include "gfx/gpu_device.h"
#include "shell/game_file.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "support/png_fixture.h"
#include "world/events/events.h"
#include "world/particles/particle_builtins.h"

namespace particle_draw_test {

// Builds a 64 by 48 game in memory, runs it frame by frame and compares single pixels read back
// from the offscreen GPU. SetUp writes and loads the image, hooks the two draw handlers to objects
// 0 and 1, starts the game and then makes the particle system on layer "fx". The tests make types
// with Type, place single particles with Put and run a frame before they read a pixel. Colours
// hold red in the lowest byte; the values read back also carry alpha in the top byte.
constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000,
                   kYellow = 0xFF00FFFF;

Value N(double x) { return Value::Real(x); }
Value S(const char* text) { return Value::Str(text); }
double Num(const char* name, const std::vector<Value>& args) { return Test_Call(name, args).v.real; }

// The pixel checks need the GL offscreen device. The device pointer is tested first because there
// may be none, and the tests then skip.
bool Offscreen() { return GR_Device() && GR_Device()->Kind() == GpuBackendKind::kGlOffscreen; }

// o_below fills the right half red, o_above the top eight rows blue.
void DrawBelow(CInstance*)
{
    GR_Draw_SetColour(0x0000FF);
    GR_Draw_Rectangle(32, 0, 63, 47, false);
}
void DrawAbove(CInstance*)
{
    GR_Draw_SetColour(0xFF0000);
    GR_Draw_Rectangle(0, 0, 63, 7, false);
}

class ParticleDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        gamedata::Writer w;
        gamedata::Gen8 header;
        // Window, room and driver are all 64 by 48, so a room position is also the position
        // FramePixel reads.
        header.windowWidth = 64, header.windowHeight = 48;
        header.roomOrder = {0};
        gamedata::WriteGen8(w, header);
        gamedata::ObjectRecord below, above;
        below.name = "o_below", above.name = "o_above";
        gamedata::WriteObjt(w, header.version, {below, above});
        std::vector<gamedata::Label> pages;
        // Fills `pages` with the label of the page entry, which the embedded image below refers
        // to, so this has to come first.
        gamedata::WriteTexturePages(w, {{0, 0, 64, 64, 0, 0, 64, 64, 64, 64, 0}}, &pages);
        // The name has text in front of "pt_shape_", and the star is still expected to be replaced
        // by this image.
        gamedata::WriteEmbeddedImages(w, {{"my_pt_shape_star_2", pages[0]}});
        gamedata::WriteTextures(w, {{0, 0, 64, 64, 0, Test_SolidPng(64, 64, kGreen)}});
        gamedata::RoomRecord r;
        r.name = "r_draw", r.width = 64, r.height = 48;
        gamedata::RoomLayerRecord background, belowLayer, fx, aboveLayer;
        // Larger depths are drawn first: background 300, o_below 200, particles 100, o_above 0.
        background.name = "Background", background.id = 1, background.type = 1, background.depth = 300, background.bgColour = kBlack;
        belowLayer.name = "Below", belowLayer.id = 2, belowLayer.depth = 200, belowLayer.instances = {100001};
        fx.name = "fx", fx.id = 3, fx.type = 3, fx.depth = 100;
        aboveLayer.name = "Above", aboveLayer.id = 4, aboveLayer.depth = 0, aboveLayer.instances = {100002};
        r.layers = {background, belowLayer, fx, aboveLayer};
        r.instances = {{0, 0, 0, 100001}, {0, 0, 1, 100002}};
        gamedata::WriteRoom(w, {r});
        image = w.Bytes();
        ASSERT_TRUE(d.LoadGame(image, nullptr, Particle_RegisterFunctions)) << GameFile_Error();
        d.On(0, EV_DRAW, 0, DrawBelow);
        d.On(1, EV_DRAW, 0, DrawAbove);
        d.Start();
        system = Num("part_system_create_layer", {S("fx")});
    }
    void TearDown() override { GC_FullCollect(); }

    // A type of the shape at a quarter size (a disk 14 pixels across), in the colour.
    static double Type(int32_t shape, uint32_t colour, bool additive = false)
    {
        const double t = Num("part_type_create", {});
        Num("part_type_shape", {N(t), N(shape)});
        // Minimum and maximum are equal and the changes are 0, so the size is fixed: a 64 pixel
        // image covers 16 pixels, 8 to each side of its position.
        Num("part_type_size", {N(t), N(0.25), N(0.25), N(0), N(0)});
        Num("part_type_colour1", {N(t), N(colour)});
        Num("part_type_blend", {N(t), N(additive ? 1 : 0)});
        return t;
    }
    void Put(double type, double x, double y) { Num("part_particles_create", {N(system), N(x), N(y), N(type), N(1)}); }

    ConsoleCapture output{OutputConsole};
    ConsoleCapture debug{DebugConsole};
    ConsoleCapture release{ReleaseConsole};
    // Declared before the driver, so it is destroyed after it.
    std::vector<uint8_t> image;
    FrameDriver d{false, GRDeviceBackend::kOffscreen, 64, 48};
    double system = -1;
};

TEST_F(ParticleDrawing, ShapesAtTheirPlacesTintedAndBlended)
{
    ASSERT_GE(system, 0);
    Put(Type(PT_SHAPE_DISK, 0xFFFFFF), 12, 24);
    Put(Type(PT_SHAPE_DISK, 0x00FF00, true), 48, 24);  // additive over the red half
    Put(Type(PT_SHAPE_STAR, 0xFFFFFF), 12, 40);        // the game's image replaces the star
    ASSERT_EQ(d.Run(1), 1);
    // The skip comes after the run, so loading, creating and stepping are still tested where no
    // GPU is available.
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU device";
    EXPECT_EQ(d.FramePixel(12 + 10, 24), kBlack) << "a quarter-size disk is about 14 pixels across";
    // Green added to the red below gives yellow; normal blending would leave green.
    EXPECT_EQ(d.FramePixel(48, 24), kYellow);
    // x = 58 lies past the disk's edge at about 55, so the red half shows unchanged.
    EXPECT_EQ(d.FramePixel(48 + 10, 24), kRed);
    EXPECT_EQ(d.FramePixel(12, 40), kGreen);
    // The pixel (19, 33) is near the corner of the 16 pixel square, which reaches 8 pixels from
    // its centre.
    EXPECT_EQ(d.FramePixel(12 + 7, 40 - 7), kGreen) << "the image is square, unlike the star";
}

TEST_F(ParticleDrawing, DrawingOrderAndLayers)
{
    ASSERT_GE(system, 0);
    const double red = Type(PT_SHAPE_SQUARE, 0x0000FF), blue = Type(PT_SHAPE_SQUARE, 0xFF0000);
    Put(red, 12, 24);
    // Both squares cover the same pixels, so the colour seen there depends on the drawing order
    // alone.
    Put(blue, 12, 24);
    const double white = Type(PT_SHAPE_SQUARE, 0xFFFFFF);
    Put(white, 40, 4);   // under o_above's blue rows, over o_below's red half
    Put(white, 40, 12);  // over o_below only
    ASSERT_EQ(d.Run(1), 1);
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU device";
    EXPECT_EQ(d.FramePixel(12, 24), kBlue) << "oldest first: the newest on top";
    EXPECT_EQ(d.FramePixel(40, 4), kBlue);
    EXPECT_EQ(d.FramePixel(40, 12), kWhite);
    Num("part_system_draw_order", {N(system), N(0)});
    ASSERT_EQ(d.Run(1), 1);
    EXPECT_EQ(d.FramePixel(12, 24), kRed) << "newest first: the oldest on top";
    Num("part_system_automatic_draw", {N(system), N(0)});
    ASSERT_EQ(d.Run(1), 1);
    // With automatic drawing off, this spot outside both rectangles shows the bare background.
    EXPECT_EQ(d.FramePixel(12, 24), kBlack);
}

}  // namespace particle_draw_test
