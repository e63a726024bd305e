// The room's draw stage on the offscreen GPU: a game written by our writer with sprites, a tile
// layer, a background and drawing instances runs through the frame driver, and the frame is read
// back pixel by pixel.
#include <gtest/gtest.h>

#include "gamedata/bgnd.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gamedata/sprt.h"
#include "gfx/display.h"
#include "gfx/draw_shapes.h"
#include "gfx/draw_surface.h"
#include "gfx/draw_state.h"
#include "gfx/gpu_device.h"
#include "gfx/gpu_texture.h"
#include "gfx/render_state.h"
#include "shell/game_file.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "world/views/draw_builtins.h"
#include "world/events/events.h"
#include "world/instances/instance.h"
#include "world/instances/instance_table.h"
#include "world/rooms/room_draw.h"

namespace draw_stage_test {

using gamedata::PixelImage;
using gamedata::SolidImage;

// RGBA words as the frame reads back (red in the low byte).
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kWhite = 0xFFFFFFFF, kYellow = 0xFF00FFFF,
                   kCyan = 0xFFFFFF00, kMagenta = 0xFFFF00FF;
// Script colours (red in the low byte, no alpha).
constexpr uint32_t kScriptWhite = 0xFFFFFF, kScriptYellow = 0x00FFFF, kScriptMagenta = 0xFF00FF;

enum Sprite { kSprBlue, kSprBar };

bool Offscreen() { return GR_Device() && GR_Device()->Kind() == GpuBackendKind::kGlOffscreen; }
enum Object { kObjSelf, kObjDrawer, kObjHidden };

class DrawStage : public ::testing::Test {
protected:
    // A 64 x 48 window unless the test changes it before Load.
    void Load(const gamedata::RoomRecord& room, int32_t windowWidth = 64, int32_t windowHeight = 48)
    {
        gamedata::Gen8 header;
        header.windowWidth = static_cast<uint32_t>(windowWidth);
        header.windowHeight = static_cast<uint32_t>(windowHeight);
        header.roomOrder = {0};
        gamedata::WriteGen8(w, header);
        // spr_blue: 8 x 8 blue with its origin in the middle; spr_bar: 4 x 2, yellow left half, cyan right.
        PixelImage bar{4, 2, {}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) bar.rgba.push_back(x < 2 ? kYellow : kCyan);
        gamedata::SpriteRecord blue = pages.Sprite(w, "spr_blue", {SolidImage(8, 8, kBlue)}, 4, 4);
        gamedata::SpriteRecord barSprite = pages.Sprite(w, "spr_bar", {bar});
        gamedata::WriteSprites(w, {blue, barSprite});
        // The tileset: tile 0 is empty, tile 1 green.
        PixelImage tiles = SolidImage(16, 8, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 8; x < 16; ++x) tiles.rgba[static_cast<size_t>(y * 16 + x)] = kGreen;
        gamedata::BackgroundRecord tileset;
        tileset.name = "ts_green";
        tileset.pageLabel = pages.AddFrame(w, tiles);
        tileset.tileWidth = tileset.tileHeight = 8;
        tileset.tileColumns = 2;
        tileset.tileCount = 2;
        tileset.frameCount = 1;
        tileset.frames = {0, 1};
        gamedata::WriteBgnd(w, {tileset});
        gamedata::ObjectRecord self, drawer, hidden;
        self.name = "o_self", self.sprite = kSprBlue, self.parent = selfParent;
        drawer.name = "o_drawer";
        hidden.name = "o_hidden", hidden.sprite = kSprBlue, hidden.visible = false;
        gamedata::WriteObjt(w, header.version, {self, drawer, hidden});
        gamedata::WriteRoom(w, {room});
        pages.Write(w);
        image = w.Bytes();
        ASSERT_TRUE(d.LoadGame(image)) << GameFile_Error();
    }

    // The room of the scene: a red background, a tile layer with two green tiles at the top left,
    // and an instance layer (o_self over the first tile, o_drawer, an invisible o_hidden).
    static gamedata::RoomRecord Scene(int32_t width = 64, int32_t height = 48)
    {
        gamedata::RoomRecord r;
        r.name = "r_scene";
        r.width = width, r.height = height;
        r.colour = 0x000000;
        gamedata::RoomLayerRecord background, tiles, instances;
        background.name = "Background", background.id = 1, background.type = 1, background.depth = 300;
        background.bgColour = 0xFF0000FF;  // red, opaque
        tiles.name = "Tiles", tiles.id = 2, tiles.type = 4, tiles.depth = 200;
        tiles.tileset = 0, tiles.width = 8, tiles.height = 6;
        tiles.cells.assign(48, 0);
        tiles.cells[0] = tiles.cells[1] = 1;
        instances.name = "Instances", instances.id = 3, instances.type = 2, instances.depth = 0;
        r.instances = {{4, 4, kObjSelf, 100001}, {0, 0, kObjDrawer, 100002}, {30, 10, kObjHidden, 100003}};
        instances.instances = {100001, 100002, 100003};
        r.layers = {background, tiles, instances};
        return r;
    }

    int32_t selfParent = -1;  // o_self's parent object, set before Load
    ConsoleCapture release{ReleaseConsole};
    ConsoleCapture debug{DebugConsole};
    ConsoleCapture output{OutputConsole};
    std::vector<uint8_t> image;  // outlives the driver, which reads it until it unloads
    gamedata::Writer w;
    gamedata::PixelPages pages;
    FrameDriver d{false, GRDeviceBackend::kOffscreen, 64, 48};
};

void DrawScene(CInstance* self)
{
    GR_Draw_SetColour(kScriptWhite);
    GR_Draw_Rectangle(40, 4, 47, 11, false);
    GR_Draw_Line(0, 30, 63, 30);
    GR_Draw_SetColour(kScriptYellow);
    GR_Draw_Circle(24, 40, 4, false);
    draw_sprite_ext(self, kSprBar, 0, 48, 40, 1, 1, 90, kScriptWhite, 1);
}

TEST_F(DrawStage, LayersInstancesAndShapesStandWhereTheyBelong)
{
    ASSERT_NO_FATAL_FAILURE(Load(Scene()));
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    d.On(kObjDrawer, EV_DRAW, 0, DrawScene);
    d.On(kObjDrawer, EV_DRAW, 64, [](CInstance*) {
        GR_Draw_SetColour(kScriptMagenta);
        GR_Draw_Rectangle(60, 44, 63, 47, false);
    });
    d.Start();
    ASSERT_EQ(d.Run(2), 2);
    const std::vector<uint32_t> px = d.FramePixels();
    ASSERT_EQ(px.size(), 64u * 48u);
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y * 64 + x)]; };
    struct Case {
        const char* what;
        int x, y;
        uint32_t colour;
    } cases[] = {
        {"background fills the view", 30, 20, kRed},
        {"the invisible instance draws nothing", 30, 10, kRed},
        {"instance layer above the tile layer", 0, 0, kBlue},
        {"instance sprite, last pixel", 7, 7, kBlue},
        {"second tile", 8, 0, kGreen},
        {"second tile, last pixel", 15, 7, kGreen},
        {"below the tiles", 8, 8, kRed},
        {"rectangle first pixel", 40, 4, kWhite},
        {"rectangle last pixel", 47, 11, kWhite},
        {"past the rectangle", 48, 12, kRed},
        {"circle centre", 25, 41, kYellow},
        {"outside the circle", 24, 35, kRed},
        {"rotated bar: its right half is on top", 48, 36, kCyan},
        {"rotated bar: cyan", 49, 37, kCyan},
        {"rotated bar: its left half below", 48, 38, kYellow},
        {"rotated bar: yellow", 49, 39, kYellow},
        {"rotated bar ends at its origin", 48, 40, kRed},
        {"rotated bar is two wide", 50, 38, kRed},
        {"GUI above the room", 60, 44, kMagenta},
        {"GUI last pixel", 63, 47, kMagenta},
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.x, c.y), c.colour) << c.what << " at " << c.x << ", " << c.y;
    // The line lies on row 30 or 31 (its ends move by one pixel).
    EXPECT_TRUE(at(20, 30) == kWhite || at(20, 31) == kWhite);
}

TEST_F(DrawStage, DrawEventsOnlyForVisibleInstancesAndNoDefaultDrawWithAnEvent)
{
    ASSERT_NO_FATAL_FAILURE(Load(Scene()));
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    // o_self gets a Draw event that draws nothing: its sprite is no longer drawn for it.
    d.On(kObjSelf, EV_DRAW, 0);
    d.On(kObjHidden, EV_DRAW, 0);
    d.Start();
    d.Run(1);
    EXPECT_EQ(d.FramePixel(0, 0), kGreen) << "the tile shows: o_self's event drew nothing";
    EXPECT_EQ(d.LogWith("o_hidden").size(), 0u) << "invisible instances run no Draw event";
    EXPECT_EQ(d.LogWith("o_self:Draw").size(), 1u);
    // A deactivated instance is not drawn either.
    Instance_FindById(100001)->SetDeactivated(true);
    d.TakeLog();
    d.Run(1);
    EXPECT_EQ(d.LogWith("o_self").size(), 0u);
}

// The default draw follows the handlers as they change between frames: o_self, whose parent
// o_drawer gains a Draw event after the first frame, runs the inherited event instead of drawing
// its sprite, and draws its sprite again once the parent's event is gone.
TEST_F(DrawStage, TheDefaultDrawFollowsHandlersAddedAndRemovedAtRunTime)
{
    selfParent = kObjDrawer;
    ASSERT_NO_FATAL_FAILURE(Load(Scene()));
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    d.Start();
    d.Run(1);
    EXPECT_EQ(d.FramePixel(0, 0), kBlue) << "no Draw event yet: o_self's sprite";
    d.On(kObjDrawer, EV_DRAW, 0);
    d.TakeLog();
    d.Run(1);
    EXPECT_EQ(d.FramePixel(0, 0), kGreen) << "the parent's event drew nothing for o_self";
    EXPECT_EQ(d.LogWith("#100001").size(), 1u) << "o_self ran the inherited Draw event";
    Event_SetHandler(kObjDrawer, EV_DRAW, 0, nullptr);
    d.TakeLog();
    d.Run(1);
    EXPECT_EQ(d.FramePixel(0, 0), kBlue) << "the event is gone: o_self's sprite again";
    EXPECT_TRUE(d.LogWith("Draw").empty());
}

// The room drawn into a 32 x 24 application surface that the window shows at twice the size. The
// scaled surface covers the whole window, whose clear under it is left out: every window pixel is
// the surface's (the window's colour is never seen).
TEST_F(DrawStage, TheApplicationSurfaceIsScaledIntoTheWindow)
{
    gamedata::RoomRecord room = Scene(32, 24);
    ASSERT_NO_FATAL_FAILURE(Load(room));
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    AppSurface_RequestResize(32, 24);
    Window_SetColour(kScriptWhite);
    d.Start();
    GR_SetTextureInterpolation(false);  // point sampling: each room pixel becomes exactly 2 x 2
    d.Run(2);
    EXPECT_EQ(AppSurface_GetWidth(), 32);
    const std::vector<uint32_t> px = d.FramePixels();
    ASSERT_FALSE(px.empty());
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y * 64 + x)]; };
    EXPECT_EQ(at(0, 0), kBlue);
    EXPECT_EQ(at(15, 15), kBlue) << "room pixel 7 covers window pixels 14 and 15";
    EXPECT_EQ(at(16, 0), kGreen);
    EXPECT_EQ(at(31, 15), kGreen);
    EXPECT_EQ(at(32, 0), kRed);
    EXPECT_EQ(at(16, 16), kRed);
    std::vector<uint32_t> surface(32 * 24);
    ASSERT_TRUE(Graphics::ReadTextureRegion(DrawSurface_GetTexture(AppSurface_GetId()), 0, 0, 32, 24, surface.data()));
    int differing = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) differing += at(x, y) != surface[static_cast<size_t>(y / 2 * 32 + x / 2)];
    EXPECT_EQ(differing, 0);
}

// A window of another shape than the application surface (a window sized by hand) shows it whole
// at its own aspect, centred, with the window's colour in the bars: the 32 x 12 surface fills the
// 64 x 48 window's width at twice its size, from row 12 to row 35.
TEST_F(DrawStage, TheApplicationSurfaceKeepsItsAspectWithBars)
{
    ASSERT_NO_FATAL_FAILURE(Load(Scene(32, 12)));
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    AppSurface_RequestResize(32, 12);
    Window_SetColour(kScriptMagenta);
    d.Start();
    GR_SetTextureInterpolation(false);
    d.Run(2);
    const std::vector<uint32_t> px = d.FramePixels();
    ASSERT_FALSE(px.empty());
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y * 64 + x)]; };
    for (int x : {0, 31, 63})
        for (int y : {0, 11, 36, 47}) EXPECT_EQ(at(x, y), kMagenta) << x << ", " << y;
    EXPECT_EQ(at(0, 12), kBlue);
    EXPECT_EQ(at(15, 27), kBlue);
    EXPECT_EQ(at(16, 12), kGreen);
    EXPECT_EQ(at(32, 12), kRed);
    EXPECT_EQ(at(63, 35), kRed);
}

// An application surface of the window's size is copied over the window rather than drawn, and
// the window's clear under it is left out when nothing draws before the copy: the window, and the
// picture presented, hold the surface's pixels exactly, with the GUI over them. A post-draw that
// draws into the window first is still covered by the surface.
TEST_F(DrawStage, TheApplicationSurfaceOfTheWindowsSizeCoversTheWindowExactly)
{
    ASSERT_NO_FATAL_FAILURE(Load(Scene()));
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    d.On(kObjDrawer, EV_DRAW, 64, [](CInstance*) {
        GR_Draw_SetColour(kScriptMagenta);
        GR_Draw_Rectangle(60, 44, 63, 47, false);
    });
    Window_SetColour(kScriptWhite);  // the window's clear colour, never to be seen
    d.Start();
    const auto check = [&](const char* when) {
        std::vector<uint32_t> surface(64 * 48), back(64 * 48);
        ASSERT_TRUE(Graphics::ReadTextureRegion(DrawSurface_GetTexture(AppSurface_GetId()), 0, 0, 64, 48, surface.data()));
        ASSERT_TRUE(GR_Display_ReadBackBuffer(0, 0, 64, 48, back.data()));
        const std::vector<uint32_t> frame = d.FramePixels();
        ASSERT_EQ(frame.size(), surface.size());
        int differing = 0;
        for (size_t i = 0; i < frame.size(); ++i) {
            const bool gui = i % 64 >= 60 && i / 64 >= 44;
            differing += frame[i] != (gui ? kMagenta : surface[i]);
        }
        EXPECT_EQ(differing, 0) << when << ": the window is the surface with the GUI over it";
        EXPECT_EQ(frame, back) << when << ": the present shows the window";
        EXPECT_EQ(frame[0], kBlue) << when;
        EXPECT_EQ(frame[30 * 64 + 30], kRed) << when;
    };
    ASSERT_EQ(d.Run(2), 2);
    check("nothing before the copy");
    static int postDraws;
    postDraws = 0;
    d.On(kObjDrawer, EV_DRAW, 77, [](CInstance*) {
        ++postDraws;
        GR_Draw_SetColour(kScriptYellow);
        GR_Draw_Rectangle(20, 20, 40, 40, false);
    });
    ASSERT_EQ(d.Run(1), 1);
    EXPECT_EQ(postDraws, 1);
    check("a post-draw before the copy");
}

// A view that shows the room from x = 8 moves everything 8 pixels to the left.
TEST_F(DrawStage, TheViewsCameraPlacesTheRoom)
{
    gamedata::RoomRecord room = Scene(128, 48);
    room.viewsEnabled = true;
    gamedata::RoomViewRecord view;
    view.visible = true;
    view.xview = 8, view.yview = 0, view.wview = 64, view.hview = 48;
    view.xport = 0, view.yport = 0, view.wport = 64, view.hport = 48;
    room.views = {view};
    ASSERT_NO_FATAL_FAILURE(Load(room));
    if (!Offscreen()) GTEST_SKIP() << "no offscreen GPU";
    d.Start();
    d.Run(2);
    EXPECT_EQ(d.FramePixel(0, 0), kGreen) << "room x 8 (the second tile) at the window's left edge";
    EXPECT_EQ(d.FramePixel(7, 7), kGreen);
    EXPECT_EQ(d.FramePixel(8, 0), kRed);
}

}  // namespace draw_stage_test
