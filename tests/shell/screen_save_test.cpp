// screen_save and screen_save_part on the offscreen GPU: a game written by our writer draws a frame
// through the frame driver, and the PNG files written into the save area read back with libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/file_paths.h"
#include "gamedata/gen8.h"
#include "gamedata/objt.h"
#include "gamedata/room.h"
#include "gfx/draw_shapes.h"
#include "gfx/draw_state.h"
#include "gfx/gpu_device.h"
#include "script/builtins.h"
#include "shell/game_file.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "world/events/events.h"
#include "world/rooms/screen_save_builtins.h"

namespace screen_save_test {

namespace fs = std::filesystem;

// Gives tightly packed RGBA rows, four bytes a pixel. A missing or undecodable file gives an empty
// vector and leaves width and height untouched, so callers must check the size before they index a
// pixel.
std::vector<uint8_t> ReadPng(const fs::path& path, uint32_t* width, uint32_t* height)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    png_image image{};
    // libpng's simplified API refuses an image whose version is not set; the other fields must
    // start zeroed.
    image.version = PNG_IMAGE_VERSION;
    if (bytes.empty() || !png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    // Set between begin and finish, this makes libpng convert whatever the file holds; a PNG
    // without an alpha channel reads back with alpha 255.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *width = image.width;
    *height = image.height;
    return pixels;
}

class ScreenSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/orv_screen_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // Puts the save area under the temporary directory; the tests look for their files in
        // home/game, "game" being the name given to LoadSave_SetGame.
        setenv("XDG_DATA_HOME", (root / "home").c_str(), 1);
        gamedata::Gen8 header;
        header.windowWidth = 32;
        header.windowHeight = 24;
        header.roomOrder = {0};
        gamedata::WriteGen8(w, header);
        gamedata::ObjectRecord drawer;
        drawer.name = "o_drawer";
        gamedata::WriteObjt(w, header.version, {drawer});
        gamedata::WriteRoom(w, {gamedata::SingleDrawerRoom("r_shot", 32, 24, 0xFF0000FF)});  // red
        image = w.Bytes();
        ASSERT_TRUE(d.LoadGame(image, nullptr, [] { Code_Function_AddRows(World_ScreenSaveBuiltinRows()); })) << GameFile_Error();
        LoadSave_SetGame((root / "bundle" / "data.win").c_str(), "game");
        // A green square in the top-left 8 x 8 pixels.
        d.On(0, EV_DRAW, 0, [](CInstance*) {
            GR_Draw_SetColour(0x00FF00);
            GR_Draw_Rectangle(0, 0, 7, 7, false);
        });
    }
    void TearDown() override
    {
        // gtest runs this even after a fatal failure in SetUp, when root may still be empty; with
        // the error_code a failed removal does not throw.
        unsetenv("XDG_DATA_HOME");
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path root;
    ConsoleCapture release{ReleaseConsole};
    // Declared before d, so it is destroyed after the driver that loaded these bytes.
    std::vector<uint8_t> image;
    gamedata::Writer w;
    FrameDriver d{false, GRDeviceBackend::kOffscreen, 32, 24};
};

TEST_F(ScreenSave, TheScreenAndAPartOfItAreWrittenOpaque)
{
    d.Start();
    ASSERT_EQ(d.Run(1), 1);
    if (!GR_Device() || GR_Device()->Kind() != GpuBackendKind::kGlOffscreen) GTEST_SKIP() << "no offscreen GPU device";
    // SetUp makes no "shots" directory, so the call has to create it.
    Test_Call("screen_save", {Value::Str("shots/screen.png")});
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> whole = ReadPng(root / "home" / "game" / "shots" / "screen.png", &width, &height);
    ASSERT_EQ(width, 32u);
    ASSERT_EQ(height, 24u);
    // Packs a pixel with red in the lowest byte, as 0xAABBGGRR. w is the row length of that image:
    // (9, 7) in the 10-wide part is byte (7 * 10 + 9) * 4 = 316, its last pixel.
    const auto at = [&](const std::vector<uint8_t>& p, uint32_t w, uint32_t x, uint32_t y) {
        const uint8_t* q = &p[(y * w + x) * 4];
        return uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
    };
    EXPECT_EQ(at(whole, 32, 2, 2), 0xFF00FF00u);
    EXPECT_EQ(at(whole, 32, 20, 20), 0xFF0000FFu);

    // x = -10 and width 20: ten columns from column 0.
    Test_Call("screen_save_part", {Value::Str("part.png"), Value::Real(-10), Value::Real(4), Value::Real(20), Value::Real(8)});
    const std::vector<uint8_t> part = ReadPng(root / "home" / "game" / "part.png", &width, &height);
    // After a failed read these would still be 32 and 24, so the asserts stop the test before the
    // empty vector is indexed.
    ASSERT_EQ(width, 10u);
    ASSERT_EQ(height, 8u);
    // Part pixel (0, 0) is window pixel (0, 4), inside the square; (9, 7) is (9, 11), outside it.
    EXPECT_EQ(at(part, 10, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(at(part, 10, 9, 7), 0xFF0000FFu);
    // Nothing of the rectangle on the window: no file.
    Test_Call("screen_save_part", {Value::Str("none.png"), Value::Real(40), Value::Real(0), Value::Real(8), Value::Real(8)});
    EXPECT_FALSE(fs::exists(root / "home" / "game" / "none.png"));
}

}  // namespace screen_save_test
