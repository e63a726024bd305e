// Texture pages of a game data file on the offscreen device, read back as pixels: a page decoded
// from PNG reaches the GPU through the texture table; a page kept in an external file loads on
// demand (decoded on a job thread) while the embedded "fallbacktexture" image is drawn in its
// place; a bad image and a missing file are a console line and the fallback, never a crash.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/array.h"
#include "data/file_paths.h"
#include "core/console.h"
#include "gfx/builtin_rows.h"
#include "script/builtins.h"
#include "core/game_file_cursor.h"
#include "core/job_manager.h"
#include "gamedata/embi.h"
#include "gamedata/gen8.h"
#include "gamedata/tables.h"
#include "gamedata/writer.h"
#include "gfx/display.h"
#include "gfx/embedded_image.h"
#include "gfx/texture_builtins.h"
#include "gfx/texture_group.h"
#include "gfx/texture_load_manager.h"
#include "gfx/gpu_texture.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_builder.h"
#include "shell/game_file.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/frame_driver.h"
#include "support/png_fixture.h"

namespace texture_load_test {

namespace fs = std::filesystem;

constexpr uint32_t kMagenta = 0xFFFF00FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000;

// Page entry i of the loaded game's texture-page chunk, in place.
TexturePageEntry* PageEntry(uint32_t i)
{
    GameFileImage& image = *GameFile_Image();
    GameFileChunk c;
    for (GameFileChunkWalk walk(image); walk.Next(c);) {
        if (c.tag != GameFile_Tag("TPAG")) continue;
        GameFileCursor cur(image, c);
        const uint32_t at = cur.OffsetList().Offset(i);
        return reinterpret_cast<TexturePageEntry*>(image.Data() + at);
    }
    return nullptr;
}

class TextureLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("orv_textures_" + std::to_string(getpid()));
        fs::create_directories(dir);
        WriteSolidPng("texture_1.qztex", kGreen);

        manager.Init();
        manager.SetFileFolder(dir.string());
        g_pTextureLoadManager = &manager;
        jobs.Init(3);
        jobs.Start();
        g_pJobManager = &jobs;

        GR_SetDeviceBackend(GRDeviceBackend::kOffscreen);
        ASSERT_TRUE(GR_D3D_Init(nullptr, 32, 8, 0));
        offscreen = GR_Display_DeviceDescription()[0] != 0 && std::string(GR_Display_DeviceDescription()) != "null device";
    }
    // A 2 x 2 PNG of one colour, as file `name` in the test's folder.
    void WriteSolidPng(const char* name, uint32_t colour) const
    {
        const std::vector<uint8_t> png = Test_SolidPng(2, 2, colour);
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    }
    void TearDown() override
    {
        g_pJobManager = nullptr;
        jobs.Shutdown();
        g_pTextureLoadManager = nullptr;
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Pages of 2 x 2 pixels: 0 blue in the file (the fallback), 1 in "texture_1.qztex", 2 bad bytes,
    // 3 in a file that does not exist.
    std::vector<uint8_t> Game()
    {
        gamedata::Writer w;
        gamedata::Gen8 header;
        header.roomOrder = {0};
        gamedata::WriteGen8(w, header);
        gamedata::WriteAssetList(w, "ROOM", {"r_only"});
        std::vector<gamedata::Label> pages;
        gamedata::WriteTexturePages(w,
                                    {{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0},
                                     {0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 1},
                                     {0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 2},
                                     {0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 3}},
                                    &pages);
        gamedata::WriteEmbeddedImages(w, {{"pt_shape_pixel", pages[1]}, {"fallbacktexture", pages[0]}});
        gamedata::WriteTextures(w, {{0, 0, 2, 2, 0, Test_SolidPng(2, 2, kBlue)},
                                    {0, 0, 2, 2, 0, {}},
                                    {0, 0, 2, 2, 0, {'J', 'U', 'N', 'K', 0, 0, 0, 0}},
                                    {0, 0, 2, 2, 0, {}}});
        return w.Bytes();
    }

    // One frame drawing pages 0 to 3 side by side, 8 x 8 pixels each; the pixel at the centre of each.
    std::vector<uint32_t> Frame()
    {
        GR_StartFrame();
        GR_D3D_SetDeviceViewport(0, 0, 32, 8);
        GR_SetupView(0, 0, 32, 8, 0);
        GR_Clear(0xFF000000, 1, 0, 7);
        for (uint32_t i = 0; i < 4; ++i) GR_TexturePageEntry_Draw(PageEntry(i), 0, 0, 8.0f * i, 0, 4, 4, 0, 0xFFFFFF, 1);
        GR_EndFrame(true);
        std::vector<uint32_t> back(32 * 8), centres;
        if (!GR_Display_ReadBackBuffer(0, 0, 32, 8, back.data())) return {};
        for (int i = 0; i < 4; ++i) centres.push_back(back[4 * 32 + 8 * i + 4]);
        return centres;
    }

    fs::path dir;
    TextureLoadManager manager;
    JobManager jobs;
    FrameDriver driver;  // its null device is replaced by the offscreen one
    bool offscreen = false;
};

TEST_F(TextureLoadTest, PagesLoadOnDemandWithTheFallbackMeanwhile)
{
    if (!offscreen) GTEST_SKIP() << "no offscreen GPU device";
    std::vector<uint8_t> image = Game();
    ConsoleCapture debug(OutputConsole);
    ASSERT_TRUE(driver.LoadGame(image)) << GameFile_Error();
    ASSERT_NE(EmbeddedImage_Fallback(), nullptr);
    EXPECT_EQ(EmbeddedImage_Fallback(), PageEntry(0)) << "found by name, not by order";
    EXPECT_NE(debug.text().find("the image data is not an image format this runner reads"), std::string::npos) << debug.text();

    // The first frame: page 0 from its PNG, everything else shows the fallback.
    std::vector<uint32_t> px = Frame();
    ASSERT_EQ(px.size(), 4u);
    EXPECT_EQ(px, (std::vector<uint32_t>{kBlue, kBlue, kBlue, kBlue}));
    TextureEntry* external = GR_Texture_Find(PageEntry(1)->textureId);
    ASSERT_NE(external, nullptr);
    EXPECT_TRUE(external->borrowed);

    // Each frame advances the load by a state; the decode runs on a job thread.
    for (int frame = 0; frame < 500 && external->borrowed; ++frame) {
        manager.Update();
        px = Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(external->borrowed);
    px = Frame();
    EXPECT_EQ(px, (std::vector<uint32_t>{kBlue, kGreen, kBlue, kBlue})) << "the bad image and the missing file keep the fallback";
    EXPECT_NE(debug.text().find("Loaded texture - texture_1.qztex - "), std::string::npos);

    // Failed rows are not loaded again by drawing.
    for (int frame = 0; frame < 5; ++frame) {
        manager.Update();
        Frame();
    }
    EXPECT_EQ(manager.QueuedTextureRequests(), 0);
    EXPECT_EQ(GR_Texture_Find(PageEntry(3)->textureId)->loadError, -1);
}

// Texture groups: the group inside the data file is loaded from the start and refuses to unload;
// an external group (empty directory: names "<group>_<n><extension>") loads as a whole on the
// workers and unloads as a whole; a group whose file is missing ends failed.
TEST_F(TextureLoadTest, GroupsLoadAndUnloadAsWholes)
{
    if (!offscreen) GTEST_SKIP() << "no offscreen GPU device";
    for (const char* name : {"tg_ext_0.png", "tg_ext_1.png"}) WriteSolidPng(name, kGreen);
    gamedata::Writer w;
    gamedata::Gen8 header;
    header.roomOrder = {0};
    gamedata::WriteGen8(w, header);
    gamedata::WriteAssetList(w, "ROOM", {"r_only"});
    gamedata::WriteTextures(w,
                            {{0, 0, 2, 2, 0, Test_SolidPng(2, 2, kBlue)}, {0, 0, 2, 2, 0, {}}, {0, 0, 2, 2, 1, {}}, {0, 0, 2, 2, 0, {}}});
    gamedata::WriteTextureGroups(w, {{"__QZ__default", std::nullopt, std::nullopt, 0, {0}, {}, {}, {}},
                                     {"tg_ext", "", ".png", 1, {1, 2}, {3}, {}, {}},
                                     {"tg_missing", "sub", ".png", 1, {3}, {}, {}, {}}});
    ConsoleCapture debug(OutputConsole);
    std::vector<uint8_t> image = w.Bytes();
    ASSERT_TRUE(driver.LoadGame(image)) << GameFile_Error();
    ASSERT_EQ(TextureGroup_Count(), 3);
    int32_t ext = -1;
    ASSERT_NE(TextureGroup_FindByName("tg_ext", &ext), nullptr);
    EXPECT_EQ(TextureGroup_FindByTexture(TextureGroup_Get(ext)->textures[1]), ext);
    EXPECT_EQ(TextureGroup_GetStatus(0), 2);
    EXPECT_EQ(TextureGroup_GetStatus(ext), 0);
    EXPECT_FALSE(manager.UnloadGroup(0));
    EXPECT_NE(debug.text().find("Texture group __QZ__default is in WAD and can't be unloaded"), std::string::npos);
    EXPECT_FALSE(manager.LoadGroup(7, false, true));
    EXPECT_NE(debug.text().find("Texture group with index 7 not found"), std::string::npos);

    // Asynchronous: one group request and one texture request per page, then one state a frame.
    EXPECT_FALSE(manager.LoadGroup(ext, true, true));
    EXPECT_EQ(manager.QueuedGroupRequests(), 1);
    EXPECT_EQ(manager.QueuedTextureRequests(), 2);
    EXPECT_EQ(TextureGroup_GetStatus(ext), 1);
    for (int frame = 0; frame < 500 && TextureGroup_GetStatus(ext) != 3; ++frame) {
        manager.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(TextureGroup_GetStatus(ext), 3);
    for (int frame = 0; frame < 3; ++frame) manager.Update();
    EXPECT_EQ(manager.QueuedGroupRequests(), 0);
    EXPECT_NE(debug.text().find("Loaded texture - tg_ext_1.png - "), std::string::npos);

    // Unloading frees the pages' textures and keeps the rows.
    ASSERT_TRUE(manager.UnloadGroup(ext));
    EXPECT_EQ(TextureGroup_GetStatus(ext), 0);
    const TextureEntry* row = GR_Texture_Find(TextureGroup_Get(ext)->textures[0]);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->texture == nullptr || row->borrowed);

    // A synchronous load of a group whose file is missing fails cleanly.
    int32_t missing = -1;
    TextureGroup_FindByName("tg_missing", &missing);
    EXPECT_FALSE(manager.LoadGroup(missing, false, false));
    EXPECT_TRUE(TextureGroup_Get(missing)->failed);
    EXPECT_EQ(GR_Texture_Find(TextureGroup_Get(missing)->textures[0])->loadError, -1);
}

}  // namespace texture_load_test
using namespace texture_load_test;

namespace texture_load_test {

void RegisterTextureRows() { Code_Function_AddRows(GR_TextureBuiltinRows()); }

TEST_F(TextureLoadTest, TheTextureBuiltinsLoadFlushAndReportGroups)
{
    if (!offscreen) GTEST_SKIP() << "no offscreen GPU device";
    for (const char* name : {"tg_ext_0.png", "tg_ext_1.png"}) WriteSolidPng(name, kGreen);
    gamedata::Writer w;
    gamedata::Gen8 header;
    header.roomOrder = {0};
    gamedata::WriteGen8(w, header);
    gamedata::WriteAssetList(w, "ROOM", {"r_only"});
    gamedata::WriteTextures(w, {{0, 0, 2, 2, 0, Test_SolidPng(2, 2, kBlue)}, {0, 0, 2, 2, 0, {}}, {0, 0, 2, 2, 1, {}}});
    gamedata::WriteTextureGroups(w, {{"__QZ__default", std::nullopt, std::nullopt, 0, {0}, {}, {}, {}},
                                     {"tg_ext", "", ".png", 1, {1, 2}, {3, 4}, {1}, {}}});
    ConsoleCapture debug(OutputConsole);
    std::vector<uint8_t> image = w.Bytes();
    ASSERT_TRUE(driver.LoadGame(image, nullptr, RegisterTextureRows)) << GameFile_Error();
    // A copy of the second page in the save area (magenta) is read in place of the one beside the game.
    setenv("XDG_DATA_HOME", (dir / "home").c_str(), 1);
    LoadSave_SetGame((dir / "data.win").c_str(), "game");
    fs::create_directories(dir / "home" / "game");
    const std::vector<uint8_t> saved = Test_SolidPng(2, 2, kMagenta);
    std::ofstream(dir / "home" / "game" / "tg_ext_1.png", std::ios::binary).write(reinterpret_cast<const char*>(saved.data()), saved.size());

    // Asynchronous load: -1 although loading starts; status 1 until loaded, then ready.
    EXPECT_EQ(Test_Call("texturegroup_load", {Value::Str("tg_ext")})->real, -1);
    EXPECT_EQ(Test_Call("texturegroup_get_status", {Value::Str("tg_ext")})->real, 1);
    EXPECT_EQ(Test_Call("texture_is_ready", {Value::Str("tg_ext")})->real, 0);
    for (int frame = 0; frame < 500 && Test_Call("texturegroup_get_status", {Value::Str("tg_ext")})->real != 3; ++frame) {
        manager.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(Test_Call("texture_is_ready", {Value::Str("tg_ext")})->real, 1);
    const int32_t page = TextureGroup_FindByName("tg_ext", nullptr)->textures[0];
    EXPECT_EQ(Test_Call("texture_is_ready", {Value::Real(page)})->real, 1);
    std::vector<uint32_t> pixels(4);
    const int32_t second = TextureGroup_FindByName("tg_ext", nullptr)->textures[1];
    ASSERT_TRUE(Graphics::ReadTextureRegion(GR_Texture_GetD3D(second), 0, 0, 2, 2, pixels.data()));
    EXPECT_EQ(pixels[0], kMagenta) << "the save area's copy";
    unsetenv("XDG_DATA_HOME");

    // Flushing the group with debug messages on: each of its textures says so; none is ready.
    Test_Call("texture_debug_messages", {Value::Real(1)});
    debug.Clear();
    Test_Call("texture_flush", {Value::Str("tg_ext")});
    EXPECT_NE(debug.text().find("Texture flushed - Group: \"tg_ext\", Texture ID: " + std::to_string(page) + ", Width: 2, Height 2\n"),
              std::string::npos);
    EXPECT_EQ(Test_Call("texture_is_ready", {Value::Str("tg_ext")})->real, 0);
    Test_Call("texture_prefetch", {Value::Real(page)});
    EXPECT_EQ(Test_Call("texture_is_ready", {Value::Real(page)})->real, 1);
    Test_Call("texture_debug_messages", {Value::Real(0)});

    // Unknown names and sprites: console lines, no script error.
    debug.Clear();
    EXPECT_EQ(Test_Call("texturegroup_load", {Value::Str("tg_nope")})->real, -1);
    EXPECT_EQ(Test_Call("texture_is_ready", {Value::Str("tg_nope")})->real, 0);
    Test_Call("texturegroup_set_mode", {Value::Bool(false), Value::Bool(false), Value::Real(12345)});
    EXPECT_NE(debug.text().find("texturegroup_load(): Texture group tg_nope not found\n"), std::string::npos);
    EXPECT_NE(debug.text().find("texture_is_ready(): Texture group tg_nope not found\n"), std::string::npos);
    EXPECT_NE(debug.text().find("texturegroup_mode: Specified sprite 12345 does not exist, switching back to default\n"), std::string::npos);
    EXPECT_EQ(manager.fallbackSprite, -1);
    Test_Call("texturegroup_set_mode", {Value::Bool(true)});
    EXPECT_FALSE(manager.implicitLoading);
}

}  // namespace texture_load_test
using namespace texture_load_test;
