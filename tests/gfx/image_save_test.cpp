// Image saving: surfaces written as PNG files into the save area and read back by libpng with the
// same pixels; animated GIFs built from surfaces and read back by giflib (frame count, delays,
// loop extension, colours within the quantiser's error); the colour cube and the quantiser alone.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "gfx/gif_encoder.h"
#include "gfx/gpu_texture.h"
#include "gfx/image_save.h"
#include "gfx/image_save_builtins.h"
#include "gfx/sprite.h"
#include "gfx/sprite_save_builtins.h"
#include "gfx/surface.h"
#include "gfx/surface_builtins.h"
#include "gfx/surface_pixels.h"
#include "gfx/texture_table.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/display_fixture.h"
#include "support/files_fixture.h"

namespace image_save_test {

Value S(const char* s) { return Value::Str(s); }

// A PNG decoded by libpng's simplified reader as RGBA bytes; empty when it is not a PNG.
std::vector<uint8_t> ReadPng(const std::string& bytes, uint32_t* width, uint32_t* height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *width = image.width;
    *height = image.height;
    return pixels;
}

// Every pixel distinct: red from x, green from y, blue and alpha from both (blue a smooth ramp, or
// a sawtooth that spreads the colours over the whole cube).
std::vector<uint8_t> Pattern(int32_t w, int32_t h, bool varyAlpha, bool sawtooth = true)
{
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * 4];
            q[0] = static_cast<uint8_t>(x * 255 / (w - 1));
            q[1] = static_cast<uint8_t>(y * 255 / (h - 1));
            q[2] = static_cast<uint8_t>(sawtooth ? (x * 7 + y * 13) & 0xFF : (x + y) * 255 / (w + h - 2));
            q[3] = varyAlpha ? static_cast<uint8_t>(64 + ((x + y) & 127)) : 255;
        }
    return p;
}

TEST(PngWriter, EncodesPixelsThatLibpngReadsBackUnchanged)
{
    const std::vector<uint8_t> pixels = Pattern(37, 21, true);
    std::string bytes;
    ASSERT_TRUE(PNG_EncodeRgba(pixels.data(), 37, 21, &bytes));
    uint32_t w = 0, h = 0;
    EXPECT_EQ(ReadPng(bytes, &w, &h), pixels);
    EXPECT_EQ(w, 37u);
    EXPECT_EQ(h, 21u);
    EXPECT_FALSE(PNG_EncodeRgba(pixels.data(), 0, 21, &bytes));
}

TEST(GifColourCube, EntriesAndColours)
{
    EXPECT_EQ(GIF_CubeEntry(255, 255, 255), 255);
    uint8_t rgb[3];
    GIF_CubeColour(255, rgb);
    EXPECT_EQ(rgb[0], 239);
    EXPECT_EQ(rgb[1], 239);
    EXPECT_EQ(rgb[2], 223);
    EXPECT_EQ(GIF_CubeEntry(255, 0, 0), 224);
    EXPECT_EQ(GIF_CubeEntry(0, 0, 0), 0);
    // Every colour maps to the cube entry whose colour is within half a band of it.
    for (uint32_t c = 0; c < 256; c += 5) {
        GIF_CubeColour(GIF_CubeEntry(c, 255 - c, c / 2), rgb);
        EXPECT_LE(std::abs(rgb[0] - static_cast<int>(c)), 16);
        EXPECT_LE(std::abs(rgb[1] - static_cast<int>(255 - c)), 16);
        EXPECT_LE(std::abs(rgb[2] - static_cast<int>(c / 2)), 32);
    }
}

// Mean city-block error of mapping each pixel to its learned palette colour, and to the cube.
double MeanQuantisationError(const std::vector<uint8_t>& pixels, int32_t samplingFactor, double* cubeError = nullptr)
{
    const int32_t count = static_cast<int32_t>(pixels.size() / 4);
    NeuQuant quantiser(pixels.data(), count, samplingFactor);
    quantiser.Learn();
    double total = 0, cube = 0;
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t* p = &pixels[static_cast<size_t>(k) * 4];
        const int32_t entry = quantiser.Search(p[2], p[1], p[0]);
        EXPECT_GE(entry, 0);
        EXPECT_LT(entry, 256);
        uint8_t rgb[3];
        quantiser.PaletteColour(entry, rgb);
        total += std::abs(rgb[0] - p[0]) + std::abs(rgb[1] - p[1]) + std::abs(rgb[2] - p[2]);
        GIF_CubeColour(GIF_CubeEntry(p[0], p[1], p[2]), rgb);
        cube += std::abs(rgb[0] - p[0]) + std::abs(rgb[1] - p[1]) + std::abs(rgb[2] - p[2]);
    }
    if (cubeError) *cubeError = cube / count;
    return total / count;
}

TEST(GifQuantiser, LearnsAPaletteForAnImageOfManyColours)
{
    // 128 x 96 pixels, 12288 distinct colours on a smooth surface of the colour cube: the learned
    // palette follows them more closely than the fixed cube.
    const std::vector<uint8_t> smooth = Pattern(128, 96, false, false);
    double cube = 0;
    const double learned = MeanQuantisationError(smooth, 30, &cube);
    EXPECT_LT(learned, 24.0);
    EXPECT_LT(learned, cube * 0.75);
    EXPECT_LT(MeanQuantisationError(smooth, 1), 20.0);
    // Colours spread over the whole cube: no palette of 256 is close, but the error stays bounded.
    EXPECT_LT(MeanQuantisationError(Pattern(128, 96, false), 30), 64.0);

    // A few flat colours come back (almost) exactly, black and white through the reserved entries.
    std::vector<uint8_t> flat(64 * 64 * 4);
    const uint8_t colours[4][3] = {{0, 0, 0}, {255, 255, 255}, {200, 30, 90}, {10, 140, 250}};
    for (size_t k = 0; k < 64 * 64; ++k) {
        std::memcpy(&flat[k * 4], colours[(k / 64 / 16)], 3);
        flat[k * 4 + 3] = 255;
    }
    EXPECT_LT(MeanQuantisationError(flat, 1), 2.0);
}

class ImageSaveTest : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        Surface_RegisterBuiltins();
        GR_RegisterGifBuiltins();
        Code_Function_AddRows(GR_SpriteSaveBuiltinRows());
        if (!display.Ok()) GTEST_SKIP() << "no offscreen GPU device";
        display.BeginFrame();
    }
    void TearDown() override
    {
        Sprite_ClearTable();
        GIF_Reset();
        Surface_Reset();
        FilesTest::TearDown();
    }
    // A surface holding the pixels.
    static int32_t SurfaceOf(int32_t w, int32_t h, const std::vector<uint8_t>& pixels, int32_t format = TEXFMT_RGBA8)
    {
        const int32_t id = GR_Surface_Create(w, h, -1, format);
        EXPECT_GE(id, 0);
        if (format == TEXFMT_RGBA8) {
            EXPECT_TRUE(Graphics::WriteTexturePixels(pixels.data(), GR_Texture_GetD3D(GR_Surface_Find(id)->texture), 0, 0, w, h));
        }
        return id;
    }

    DisplayFixture display{GRDeviceBackend::kOffscreen, 32, 32};
};

TEST_F(ImageSaveTest, SurfaceSaveWritesThePixelsIntoTheSaveArea)
{
    const std::vector<uint8_t> pixels = Pattern(24, 16, true);
    const int32_t id = SurfaceOf(24, 16, pixels);
    Test_Call("surface_save", {N(id), S("shots/whole.png")});
    uint32_t w = 0, h = 0;
    EXPECT_EQ(ReadPng(Get(Save() / "shots" / "whole.png"), &w, &h), pixels);

    // A part that passes the right edge: the pixels off the surface are transparent black.
    Test_Call("surface_save_part", {N(id), S("part.png"), N(20), N(2), N(8), N(3)});
    const std::vector<uint8_t> part = ReadPng(Get(Save() / "part.png"), &w, &h);
    ASSERT_EQ(part.size(), 8u * 3 * 4);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint8_t* got = &part[(y * 8 + x) * 4];
            if (x < 4) EXPECT_EQ(0, std::memcmp(got, &pixels[((y + 2) * 24 + 20 + x) * 4], 4)) << x << "," << y;
            else EXPECT_EQ(got[0] | got[1] | got[2] | got[3], 0) << x << "," << y;
        }

    // A name that leaves the save area writes nothing outside it.
    Test_Call("surface_save", {N(id), S((Outside() / "escape.png").c_str())});
    EXPECT_EQ(Get(Outside() / "escape.png"), "<missing>");
}

TEST_F(ImageSaveTest, SurfaceSaveRefusesOtherFormatsAndMissingSurfaces)
{
    if (!GR_D3D_IsSurfaceFormatSupported(TEXFMT_RGBA4)) GTEST_SKIP() << "no rgba4 surfaces";
    const int32_t id = SurfaceOf(8, 8, {}, TEXFMT_RGBA4);
    Test_ExpectReports({
        {"surface_save", {N(id), S("a.png")}, "F_SurfaceSave: surface format is surface_rgba4unorm but must be surface_rgba8unorm"},
        {"surface_save_part", {N(id), S("a.png"), N(0), N(0), N(2), N(2)},
         "F_SurfaceSavePart: surface format is surface_rgba4unorm but must be surface_rgba8unorm"},
        {"surface_save", {N(999), S("a.png")}, "Trying to use non-existing surface."},
    });
    EXPECT_EQ(Get(Save() / "a.png"), "<missing>");
}

TEST_F(ImageSaveTest, SpriteSaveWritesAFrameAndTheStrip)
{
    // Three 6 x 4 frames of distinct pixels.
    const std::vector<uint8_t> frames = Pattern(6, 12, true);
    auto sprite = std::make_unique<CSprite>();
    sprite->SetFramesFromPixels(6, 4, 3, frames.data());
    const int32_t index = Sprite_Add(std::move(sprite));
    Test_Call("sprite_save", {N(index), N(1), S("frame1.png")});
    uint32_t w = 0, h = 0;
    EXPECT_EQ(ReadPng(Get(Save() / "frame1.png"), &w, &h), std::vector<uint8_t>(frames.begin() + 6 * 4 * 4, frames.begin() + 2 * 6 * 4 * 4));
    EXPECT_EQ(w, 6u);

    Test_Call("sprite_save_strip", {N(index), S("strip.png")});
    const std::vector<uint8_t> strip = ReadPng(Get(Save() / "strip.png"), &w, &h);
    ASSERT_EQ(w, 18u);
    ASSERT_EQ(h, 4u);
    for (int f = 0; f < 3; ++f)
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(0, std::memcmp(&strip[(y * 18 + f * 6) * 4], &frames[((f * 4 + y) * 6) * 4], 6 * 4)) << f << "," << y;

    ConsoleCapture debug(OutputConsole);
    Test_Call("sprite_save", {N(index), N(3), S("none.png")});
    EXPECT_EQ(debug.text(), "sprite_save() failed - no bitmap data available\n");
    EXPECT_EQ(Get(Save() / "none.png"), "<missing>");
    Test_Call("sprite_save", {N(index + 5), N(0), S("none.png")});  // no sprite: nothing
    EXPECT_EQ(Get(Save() / "none.png"), "<missing>");
}

// A GIF read back through giflib.
struct ReadGif {
    explicit ReadGif(const IBuffer* b)
    {
        struct Source {
            const uint8_t* data;
            int32_t size, at;
        };
        source = {b->data, b->usedSize, 0};
        int error = 0;
        gif = DGifOpen(
            &source,
            [](GifFileType* g, GifByteType* out, int n) {
                auto* s = static_cast<Source*>(g->UserData);
                const int k = std::min(n, s->size - s->at);
                std::memcpy(out, s->data + s->at, static_cast<size_t>(k));
                s->at += k;
                return k;
            },
            &error);
        if (gif && DGifSlurp(gif) != GIF_OK) {
            DGifCloseFile(gif, &error);
            gif = nullptr;
        }
    }
    ~ReadGif()
    {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
    // The colour of pixel (x, y) of frame f.
    GifColorType Pixel(int f, int x, int y) const
    {
        const SavedImage& im = gif->SavedImages[f];
        const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
        return map->Colors[im.RasterBits[y * im.ImageDesc.Width + x]];
    }
    struct {
        const uint8_t* data;
        int32_t size, at;
    } source;
    GifFileType* gif = nullptr;
};

TEST_F(ImageSaveTest, AnAnimatedGifReadsBackWithItsFramesDelaysAndColours)
{
    const int32_t gif = static_cast<int32_t>(Test_Call("gif_open", {N(64), N(48), N(255)})->real);
    ASSERT_GE(gif, 0);
    const std::vector<uint8_t> pattern = Pattern(64, 48, false, false);
    const int32_t many = SurfaceOf(64, 48, pattern);
    std::vector<uint8_t> small(8 * 8 * 4);
    for (size_t k = 0; k < small.size(); k += 4) small[k + 1] = 255, small[k + 3] = 255;  // green
    const int32_t green = SurfaceOf(8, 8, small);

    EXPECT_EQ(Test_Call("gif_add_surface", {N(gif), N(many), N(5), N(0), N(0), N(3)})->real, 0);        // learned, every pixel
    EXPECT_EQ(Test_Call("gif_add_surface", {N(gif), N(green), N(10), N(0), N(0), N(0)})->real, 0);      // cube
    EXPECT_EQ(Test_Call("gif_add_surface", {N(gif), N(many), N(25), N(4), N(2), N(3)})->real, 0);       // learned, offset
    EXPECT_EQ(Test_Call("gif_add_surface", {N(gif), N(12345), N(25)})->real, -1);                       // no surface
    const int32_t buffer = static_cast<int32_t>(Test_Call("gif_save_buffer", {N(gif)})->real);
    ASSERT_GE(buffer, 0);
    EXPECT_EQ(Test_Call("gif_add_surface", {N(gif), N(many), N(5)})->real, -1);  // the id is free again

    ReadGif read(Buffer_Get(buffer));
    ASSERT_NE(read.gif, nullptr);
    EXPECT_EQ(read.gif->SWidth, 64);
    EXPECT_EQ(read.gif->SHeight, 48);
    EXPECT_EQ(read.gif->SBackGroundColor, 224);
    ASSERT_EQ(read.gif->ImageCount, 3);
    const int delays[3] = {5, 10, 25};
    for (int f = 0; f < 3; ++f) {
        GraphicsControlBlock gcb{};
        ASSERT_EQ(DGifSavedExtensionToGCB(read.gif, f, &gcb), GIF_OK);
        EXPECT_EQ(gcb.DelayTime, delays[f]);
        EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
        bool loop = false;
        const SavedImage& im = read.gif->SavedImages[f];
        for (int e = 0; e < im.ExtensionBlockCount; ++e)
            loop |= im.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE && im.ExtensionBlocks[e].ByteCount == 11 &&
                    std::memcmp(im.ExtensionBlocks[e].Bytes, "NETSCAPE2.0", 11) == 0;
        EXPECT_TRUE(loop) << f;
    }
    // Learned frame: every pixel within the quantiser's error of the surface.
    double error = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const GifColorType c = read.Pixel(0, x, y);
            const uint8_t* p = &pattern[(y * 64 + x) * 4];
            error += std::abs(c.Red - p[0]) + std::abs(c.Green - p[1]) + std::abs(c.Blue - p[2]);
        }
    EXPECT_LT(error / (64 * 48), 24.0);
    // Cube frame from a smaller surface: green inside, the background index outside.
    EXPECT_EQ(read.gif->SavedImages[1].RasterBits[3 * 64 + 3], GIF_CubeEntry(0, 255, 0));
    EXPECT_EQ(read.gif->SavedImages[1].RasterBits[20 * 64 + 20], 224);
    // Offset frame: frame pixel (0, 0) is surface pixel (4, 2); off the surface black.
    const GifColorType shifted = read.Pixel(2, 0, 0);
    EXPECT_LE(std::abs(shifted.Red - pattern[(2 * 64 + 4) * 4]) + std::abs(shifted.Green - pattern[(2 * 64 + 4) * 4 + 1]), 40);
    const GifColorType off = read.Pixel(2, 63, 47);
    EXPECT_LE(off.Red + off.Green + off.Blue, 30);
    Buffer_Free(buffer);
}

TEST_F(ImageSaveTest, GifSaveWritesTheFileAndUnknownIdsAreRefused)
{
    const int32_t gif = static_cast<int32_t>(Test_Call("gif_open", {N(16), N(16)})->real);
    const int32_t id = SurfaceOf(16, 16, Pattern(16, 16, false));
    Test_Call("gif_add_surface", {N(gif), N(id), N(4), N(0), N(0), N(0)});
    EXPECT_EQ(Test_Call("gif_save", {N(gif), S("anim/out.gif")})->real, 0);
    const std::string bytes = Get(Save() / "anim" / "out.gif");
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    EXPECT_EQ(Test_Call("gif_save", {N(gif), S("again.gif")})->real, -1);
    EXPECT_EQ(Test_Call("gif_save_buffer", {N(gif)})->real, -1);
    EXPECT_EQ(Test_Call("gif_open", {N(0), N(16)})->real, -1);
    Test_ExpectReports({{"gif_open", {N(16)}, "gif_open: must specify dimensions for gif"}});

    // Slots are reused after a save; a surface of another format is refused with a debug line.
    EXPECT_EQ(Test_Call("gif_open", {N(16), N(16)})->real, gif);
    if (GR_D3D_IsSurfaceFormatSupported(TEXFMT_R32F)) {
        ConsoleCapture debug(OutputConsole);
        const int32_t f = GR_Surface_Create(4, 4, -1, TEXFMT_R32F);
        EXPECT_EQ(Test_Call("gif_add_surface", {N(gif), N(f), N(1)})->real, -1);
        EXPECT_NE(debug.text().find("gif_add_surface - can't add surface with format surface_r32float, must be surface_rgba8unorm"),
                  std::string::npos);
    }
}

}  // namespace image_save_test
