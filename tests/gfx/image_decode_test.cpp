// Image decoding: real files written by libpng, libjpeg, giflib and our QOI-style encoder become the
// RGBA pixel blocks the renderer expects; bad blocks are refused with a console line.
#include "gfx/image_decode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include <zlib.h>

#include "core/console.h"
#include "core/job_manager.h"
#include "imagecodec/image_writers.h"
#include "support/console_capture.h"

using imagecodec::GifFrame;
using imagecodec::GifImage;
using imagecodec::PngImage;

namespace image_decode_test {

using Rgba = std::vector<uint8_t>;

// A refused block converts to false and has no pixels to copy, so it becomes an empty vector.
Rgba Pixels(const PixelBlock& b) { return b ? Rgba(b.pixels.get(), b.pixels.get() + b.ByteSize()) : Rgba{}; }

// Builds a repeatable image: the same seed gives the same bytes. colours must lie in 1 to 256; it
// sets how many levels a jump can pick, so 4 gives only 0, 64, 128 and 192, while 256 gives every
// byte value.
Rgba RandomImage(int32_t w, int32_t h, uint32_t seed, int colours)
{
    std::mt19937 rng(seed);
    Rgba out(size_t(w) * h * 4);
    uint8_t last[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < out.size(); i += 4) {
        // Mostly runs and small steps, now and then a jump: every operation of the format shows up.
        const uint32_t pick = rng() % 8;
        // pick is drawn once per pixel, so five values in eight leave last unchanged and lengthen
        // a run. The steps wrap modulo 256: 0 minus 2 becomes 254. The larger step skips alpha,
        // which only a jump or a small step can change.
        for (int c = 0; c < 4; ++c) {
            if (pick == 0) last[c] = static_cast<uint8_t>(rng() % colours * (256 / colours));
            else if (pick == 1) last[c] = static_cast<uint8_t>(last[c] + rng() % 5 - 2);
            else if (pick == 2 && c < 3) last[c] = static_cast<uint8_t>(last[c] + rng() % 31 - 15);
        }
        std::memcpy(&out[i], last, 4);
    }
    return out;
}

// Samples are 16 bits wide so that one vector serves every bit depth; a palette image passes
// indices here. Palette, transparency and interlacing are left for the caller to set.
PngImage Png(int32_t w, int32_t h, int type, int depth, std::vector<uint16_t> samples)
{
    PngImage image;
    image.width = w;
    image.height = h;
    image.colourType = type;
    image.bitDepth = depth;
    image.samples = std::move(samples);
    return image;
}

// A "fioq" block of a given size around a hand-picked operation stream.
Rgba Fioq(uint16_t w, uint16_t h, std::initializer_list<uint8_t> ops)
{
    // The header is 12 bytes: the magic, then width and height with the low byte first (300 is
    // stored as 0x2C, 0x01), then four zero bytes. The operations start at byte 12.
    Rgba b = {'f', 'i', 'o', 'q', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 0, 0, 0};
    b.insert(b.end(), ops);
    return b;
}

// n opaque black pixels.
Rgba Black(size_t n)
{
    Rgba out;
    for (size_t i = 0; i < n; ++i) out.insert(out.end(), {0, 0, 0, 255});
    return out;
}

}  // namespace image_decode_test
using namespace image_decode_test;

// ---- PNG ------------------------------------------------------------------------------------------

TEST(ImageDecode, PngEveryColourTypeAndDepthBecomesRgba8)
{
    struct Case {
        const char* name;
        PngImage image;
        Rgba expected;
    };
    const PngImage rgba = Png(2, 1, 6, 8, {10, 20, 30, 40, 50, 60, 70, 80});
    const PngImage rgb = Png(2, 1, 2, 8, {1, 2, 3, 4, 5, 6});
    // The samples tell dropping the low byte from rounding: 0x00FF must become 0 and 0xFF00 must
    // become 255, where a rounded rescale would give 1 and 254.
    const PngImage rgba16 = Png(1, 1, 6, 16, {0x1234, 0xABCD, 0x00FF, 0xFF00});
    const PngImage grey = Png(2, 1, 0, 8, {7, 200});
    // One-bit samples are stretched to the full range, so 1 reads as 255, not as 1.
    const PngImage grey1 = Png(3, 1, 0, 1, {1, 0, 1});
    const PngImage greyAlpha = Png(1, 1, 4, 8, {90, 33});
    PngImage palette = Png(3, 1, 3, 8, {0, 1, 2});
    palette.palette = {{{255, 0, 0}}, {{0, 255, 0}}, {{0, 0, 255}}};
    // Shorter than the palette on purpose: entry 2 has no alpha of its own and must read as 255.
    palette.paletteAlpha = {0, 128};
    PngImage paletteOpaque = Png(2, 1, 3, 4, {1, 0});
    paletteOpaque.palette = {{{9, 8, 7}}, {{1, 2, 3}}};
    // The first pixel matches the transparent colour and the second does not. A match only sets
    // alpha to 0; the colour 5, 5, 5 stays in the pixel.
    PngImage rgbKeyed = Png(2, 1, 2, 8, {5, 5, 5, 6, 6, 6});
    rgbKeyed.transparentColour = true;
    rgbKeyed.transparent = {5, 5, 5};
    const std::vector<Case> cases = {
        {"rgba8", rgba, {10, 20, 30, 40, 50, 60, 70, 80}},
        {"rgb8 gets alpha 255", rgb, {1, 2, 3, 255, 4, 5, 6, 255}},
        {"rgba16 keeps the high bytes", rgba16, {0x12, 0xAB, 0x00, 0xFF}},
        {"grey8", grey, {7, 7, 7, 255, 200, 200, 200, 255}},
        {"grey1 expands", grey1, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"grey with alpha", greyAlpha, {90, 90, 90, 33}},
        {"palette with tRNS keeps transparency", palette, {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255}},
        {"4-bit palette without tRNS", paletteOpaque, {1, 2, 3, 255, 9, 8, 7, 255}},
        {"rgb with a transparent colour", rgbKeyed, {5, 5, 5, 0, 6, 6, 6, 255}},
    };
    // Each case goes through a real file, and the size read from the header alone must agree with
    // that of the decoded block.
    for (const Case& c : cases) {
        const Rgba file = imagecodec::EncodePng(c.image);
        ASSERT_FALSE(file.empty()) << c.name;
        int32_t w = 0, h = 0;
        EXPECT_TRUE(PNG_GetSize(file.data(), file.size(), &w, &h)) << c.name;
        EXPECT_EQ(w, c.image.width) << c.name;
        const PixelBlock b = PNG_LoadFromMemory(file.data(), file.size(), false);
        ASSERT_TRUE(b) << c.name;
        EXPECT_EQ(b.width, c.image.width) << c.name;
        EXPECT_EQ(b.height, c.image.height) << c.name;
        EXPECT_EQ(Pixels(b), c.expected) << c.name;
    }
}

TEST(ImageDecode, InterlacedPngReadsAsTheSameImage)
{
    // Neither 13 nor 11 is a multiple of 8, the side of PNG's interlace pattern, so the passes end
    // in partly filled cells at the right and bottom edges.
    PngImage image = Png(13, 11, 2, 8, {});
    const Rgba rgba = RandomImage(13, 11, 7, 256);
    // Colour type 2 has three samples per pixel, so every fourth byte, the alpha, is left out.
    for (size_t i = 0; i < rgba.size(); ++i)
        if (i % 4 != 3) image.samples.push_back(rgba[i]);
    const Rgba plainFile = imagecodec::EncodePng(image);
    const PixelBlock plain = Image_Decode(plainFile.data(), plainFile.size(), false);
    image.interlaced = true;
    const Rgba file = imagecodec::EncodePng(image);
    const PixelBlock interlaced = PNG_LoadFromMemory(file.data(), file.size(), false);
    // Both blocks are checked first because two refused ones would both turn into empty vectors
    // and compare equal.
    ASSERT_TRUE(plain);
    ASSERT_TRUE(interlaced);
    EXPECT_EQ(Pixels(plain), Pixels(interlaced));
}

TEST(ImageDecode, GlobalTextureScaleHalvesPngsDecodedWithTheScaleFlag)
{
    // The scale is global state. It goes back to 1 right after the last decode, before any check,
    // so that later tests decode at full size.
    Image_SetGlobalTextureScale(4);
    const Rgba big = imagecodec::EncodePngRgba(100, 60, RandomImage(100, 60, 1, 4));
    const Rgba thin = imagecodec::EncodePngRgba(1, 40, RandomImage(1, 40, 2, 4));
    const PixelBlock scaled = PNG_LoadFromMemory(big.data(), big.size(), true);
    const PixelBlock unscaled = PNG_LoadFromMemory(big.data(), big.size(), false);
    const PixelBlock stays = PNG_LoadFromMemory(thin.data(), thin.size(), true);
    Image_SetGlobalTextureScale(1);
    // 100 x 60 at scale 4 gives 25 x 15.
    EXPECT_EQ(scaled.width, 25);
    EXPECT_EQ(scaled.height, 15);
    EXPECT_EQ(unscaled.width, 100);
    // An image one pixel wide cannot be halved, so its height is left alone as well: 1 x 40 stays
    // as it is instead of becoming 1 x 10.
    EXPECT_EQ(stays.width, 1);
    EXPECT_EQ(stays.height, 40);
}

TEST(ImageDecode, DownsampleAveragesTwoByTwoRoundingDown)
{
    // Source and destination are the same buffer, so the reduction has to work in place. The
    // channel sums are 5, 41, 1019 and 5; divided by 4 and rounded down they give 1, 10, 254 and
    // 1.
    uint8_t block[16] = {0, 10, 255, 1, 1, 10, 255, 1, 2, 10, 255, 1, 2, 11, 254, 2};
    Image_Downsample(1, 1, block, 2, 2, block);
    EXPECT_EQ(Rgba(block, block + 4), (Rgba{1, 10, 254, 1}));
}

// ---- the QOI-style texture ---------------------------------------------------------------------------

TEST(ImageDecode, FioqOperations)
{
    // Decoding starts from the pixel 0, 0, 0, 255, which is why a zero difference yields opaque
    // black. The index table starts as all zeros, alpha included, so recalling an unused slot
    // yields transparent black.
    struct Case {
        const char* name;
        Rgba block;
        Rgba expected;
    };
    // Differences are signed and wrap: 0xBF carries three 2-bit fields of 3, each meaning -1, so 0
    // becomes 255. DIFF24 adds 1 to alpha too, turning 255 into 0. A short run stores its length
    // less one (0x41 is two pixels, 0x5F is 32), a long run its length less 33 (7 is 40 pixels).
    const std::vector<Case> cases = {
        {"DIFF16 of zero", Fioq(1, 1, {0xC0, 0x00}), {0, 0, 0, 255}},
        {"RUN8 of two", Fioq(2, 1, {0x41}), {0, 0, 0, 255, 0, 0, 0, 255}},
        {"DIFF8 wraps colour, keeps alpha", Fioq(1, 1, {0xBF}), {255, 255, 255, 255}},
        {"COLOR red only", Fioq(1, 1, {0xF8, 0x80}), {0x80, 0, 0, 255}},
        {"INDEX before any store", Fioq(1, 1, {0x00}), {0, 0, 0, 0}},
        {"DIFF24 of every channel", Fioq(1, 1, {0xE0, 0x84, 0x21}), {1, 1, 1, 0}},
        {"COLOR stores, INDEX recalls",
         Fioq(3, 1, {0xFF, 1, 2, 3, 4, 0xF8, 9, uint8_t((1 ^ 2 ^ 3 ^ 4) & 63)}),
         {1, 2, 3, 4, 9, 2, 3, 4, 1, 2, 3, 4}},
        {"a run past the last pixel stops there", Fioq(2, 1, {0x5F}), {0, 0, 0, 255, 0, 0, 0, 255}},
        {"RUN16 of 40", Fioq(40, 1, {0x60, 7}), Black(40)},
    };
    // In the store and recall case the first pixel goes to slot 1 ^ 2 ^ 3 ^ 4 = 4 and the second,
    // 9, 2, 3, 4, to slot 12. The second therefore does not overwrite the first, and INDEX 4
    // brings the first pixel back.
    for (const Case& c : cases) {
        PixelBlock b = QOI_Decode(c.block.data(), c.block.size());
        ASSERT_TRUE(b) << c.name;
        EXPECT_EQ(Pixels(b), c.expected) << c.name;
    }
}

TEST(ImageDecode, FioqAndBzip2PackedRoundTripThroughOurEncoder)
{
    for (uint32_t seed = 0; seed < 12; ++seed) {
        // The sizes vary with the seed and start at 1 x 1 for seed 0; seed 6 gives 43 x 31.
        const int32_t w = 1 + static_cast<int32_t>(seed * 7 % 45), h = 1 + static_cast<int32_t>(seed * 5 % 33);
        // Odd seeds use four levels per jump, so earlier colours return more often; even seeds use
        // the full byte range.
        const Rgba rgba = RandomImage(w, h, seed, seed % 2 ? 4 : 256);
        for (const Rgba& file : {imagecodec::EncodeFioq(w, h, rgba), imagecodec::Encode2zoq(w, h, rgba)}) {
            int32_t gw = 0, gh = 0;
            ASSERT_TRUE(QOI_GetSize(file.data(), file.size(), &gw, &gh));
            EXPECT_EQ(gw, w);
            EXPECT_EQ(gh, h);
            const PixelBlock b = Image_Decode(file.data(), file.size(), true);
            ASSERT_TRUE(b) << "seed " << seed;
            EXPECT_EQ(Pixels(b), rgba) << "seed " << seed;
        }
    }
}

TEST(ImageDecode, BadQoiBlocksAreRefusedWithALine)
{
    const Rgba good = imagecodec::EncodeFioq(4, 4, RandomImage(4, 4, 3, 256));
    const Rgba packed = imagecodec::Encode2zoq(4, 4, RandomImage(4, 4, 3, 256));
    // Each bad block is a copy of a good one with a single change, so the refusal can be put down
    // to that change.
    Rgba wrongMagic = good;
    wrongMagic[0] = 'q';
    // 65535 x 65535 pixels would take 17,179,344,900 bytes, more than 32 bits can count, while the
    // one run in the stream covers only 8224 pixels.
    Rgba huge = Fioq(65535, 65535, {0x7F, 0xFF});
    Rgba zero = Fioq(0, 5, {0x40});
    Rgba corrupt = packed;
    // Byte 20 lies past the 12-byte header, so the sizes still read correctly and only the packed
    // data is damaged.
    corrupt[20] ^= 0x5A;
    Rgba mismatched = packed;
    mismatched[4] = 5;  // the outer width no longer matches the packed image
    Rgba overstated = packed;
    overstated[11] = 0x7F;  // an unpacked size far beyond what 4 x 4 pixels can need
    const std::vector<std::pair<const char*, Rgba>> cases = {
        {"11 bytes", Rgba(good.begin(), good.begin() + 11)},
        {"magic qoif", wrongMagic},
        {"stream cut short", Rgba(good.begin(), good.end() - 1)},
        {"huge declared size", huge},
        {"zero width", zero},
        {"corrupt bzip2 stream", corrupt},
        {"packed image of another size", mismatched},
        {"unpacked size out of range", overstated},
    };
    for (const auto& [name, block] : cases) {
        // A fresh capture for each case keeps the line of an earlier refusal from satisfying a
        // later one.
        ConsoleCapture debug(OutputConsole);
        EXPECT_FALSE(QOI_Decode(block.data(), block.size())) << name;
        EXPECT_NE(debug.text().find("QOI_Decode :: "), std::string::npos) << name;
    }
}

// ---- GIF ------------------------------------------------------------------------------------------

namespace image_decode_test {

// A 3 x 2 image whose rows are the indices 0, 5, 0 and 1, 2, 3. Index 5 is the transparent one but
// still has a colour, 7, 8, 9, which lets the tests tell a kept colour from a replaced one.
GifImage FourColourGif()
{
    GifImage g;
    g.width = 3;
    g.height = 2;
    g.globalPalette = {{{255, 0, 0}}, {{0, 255, 0}}, {{0, 0, 255}}, {{1, 2, 3}}, {{4, 5, 6}}, {{7, 8, 9}}};
    GifFrame f;
    f.width = 3;
    f.height = 2;
    f.indices = {0, 5, 0, 1, 2, 3};
    f.transparentIndex = 5;
    g.frames = {f};
    return g;
}

}  // namespace image_decode_test
using namespace image_decode_test;

TEST(ImageDecode, GifFirstFrameWithTransparencyAndBleed)
{
    const Rgba file = imagecodec::EncodeGif(FourColourGif());
    ASSERT_FALSE(file.empty());
    int32_t w = 0, h = 0;
    ASSERT_TRUE(GIF_GetSize(file.data(), file.size(), &w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    const PixelBlock plain = ReadGIF(file.data(), file.size(), false);
    ASSERT_TRUE(plain);
    // Without bleed the transparent pixel keeps its palette colour and only its alpha is 0.
    EXPECT_EQ(Pixels(plain), (Rgba{255, 0, 0, 255, 7, 8, 9, 0, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 1, 2, 3, 255}));
    // With bleed the transparent pixel takes the average of its five opaque neighbours.
    const PixelBlock bled = ReadGIF(file.data(), file.size(), true);
    ASSERT_TRUE(bled);
    // Bytes 4 to 7 are the second pixel of the top row. Its red sum is 511, giving 102, and its
    // green sum is 257, giving 51. Alpha stays 0, so bleeding changes the hidden colour and not
    // the visibility.
    EXPECT_EQ(Pixels(bled)[4], (255 + 255 + 0 + 0 + 1) / 5);
    EXPECT_EQ(Pixels(bled)[5], (0 + 0 + 255 + 0 + 2) / 5);
    EXPECT_EQ(Pixels(bled)[7], 0);
}

TEST(ImageDecode, GifFrameSmallerThanTheScreenIsPaddedTransparent)
{
    GifImage g;
    g.width = 4;
    g.height = 3;
    g.globalPalette = {{{0, 0, 0}}, {{200, 100, 50}}};
    GifFrame f;
    f.left = 1;
    f.top = 1;
    f.width = 2;
    f.height = 1;
    f.indices = {1, 1};
    f.localPalette = {{{9, 9, 9}}, {{10, 20, 30}}};  // the frame's own map wins
    // The second frame would show 9, 9, 9, so finding 10, 20, 30 below also proves that the first
    // frame is the one returned.
    GifFrame second = f;
    second.indices = {0, 0};
    g.frames = {f, second};
    const Rgba file = imagecodec::EncodeGif(g);
    const PixelBlock b = ReadGIF(file.data(), file.size(), false);
    ASSERT_TRUE(b);
    ASSERT_EQ(b.width, 4);
    const Rgba px = Pixels(b);
    // The frame starts at column 1 of row 1 on a screen 4 wide, so its two pixels are numbers 1 *
    // 4 + 1 = 5 and 6. For the padding only alpha is checked, not colour.
    for (int i = 0; i < 12; ++i) {
        const bool inFrame = i == 5 || i == 6;
        EXPECT_EQ(px[i * 4 + 3], inFrame ? 255 : 0) << i;
        if (inFrame) {
            EXPECT_EQ(Rgba(px.begin() + i * 4, px.begin() + i * 4 + 3), (Rgba{10, 20, 30})) << i;
        }
    }
}

TEST(ImageDecode, InterlacedGifReadsAsTheSameImage)
{
    GifImage g;
    g.width = 5;
    // Eleven rows give each of the four GIF interlace passes work: rows 0 and 8, then 4, then 2, 6
    // and 10, then the odd rows.
    g.height = 11;
    g.globalPalette = {{{0, 0, 0}}, {{1, 1, 1}}, {{2, 2, 2}}, {{3, 3, 3}}};
    GifFrame f;
    f.width = 5;
    f.height = 11;
    // Neighbouring rows start on different indices (0, 3, 2, 1, then again), so a row put in its
    // neighbour's place shows up.
    for (int i = 0; i < 55; ++i) f.indices.push_back(static_cast<uint8_t>(i * 7 % 4));
    g.frames = {f};
    const Rgba plainFile = imagecodec::EncodeGif(g);
    g.frames[0].interlaced = true;
    const Rgba interlacedFile = imagecodec::EncodeGif(g);
    // If the encoder ignored the flag, both files would be equal and the comparison below would
    // prove nothing.
    ASSERT_NE(plainFile, interlacedFile);
    EXPECT_EQ(Pixels(ReadGIF(plainFile.data(), plainFile.size(), false)),
              Pixels(ReadGIF(interlacedFile.data(), interlacedFile.size(), false)));
}

TEST(ImageDecode, BadGifsAreRefusedWithALine)
{
    GifImage outside = FourColourGif();
    outside.frames[0].left = 1;  // 1 + 3 passes the screen width
    // giflib writes no file without a colour map: drop the global table of a good one by hand.
    const Rgba good = imagecodec::EncodeGif(FourColourGif());
    Rgba noMap = good;
    // A GIF starts with a 6-byte signature and a 7-byte screen descriptor, so the global table
    // begins at byte 13. The low three bits of byte 10 give its size: a value of 2 means 3 << 3 =
    // 24 bytes, or eight colours.
    const size_t table = 3u << ((noMap[10] & 7) + 1);
    // The top bit announces the table. It has to be cleared together with removing the bytes, or
    // the reader would take the blocks that follow for colours.
    noMap[10] &= 0x7F;
    noMap.erase(noMap.begin() + 13, noMap.begin() + 13 + static_cast<std::ptrdiff_t>(table));
    const std::vector<std::pair<const char*, Rgba>> cases = {
        {"frame outside its screen", imagecodec::EncodeGif(outside)},
        {"no colour map", noMap},
        {"cut inside the raster", Rgba(good.begin(), good.end() - 6)},
        {"only the signature", Rgba(good.begin(), good.begin() + 6)},
    };
    for (const auto& [name, block] : cases) {
        // An encoder that failed would return an empty file, which would be refused for the wrong
        // reason.
        ASSERT_FALSE(block.empty()) << name;
        ConsoleCapture debug(OutputConsole);
        EXPECT_FALSE(ReadGIF(block.data(), block.size(), true)) << name;
        EXPECT_NE(debug.text().find("ReadGIF :: a GIF error occured"), std::string::npos) << name;
    }
}

// ---- JPEG -----------------------------------------------------------------------------------------

TEST(ImageDecode, JpegBaselineProgressiveAndGrey)
{
    const int32_t w = 24, h = 16;
    Rgba rgb, grey;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // At this size the ramps end at 230 and 225, so no value wraps; smooth content also
            // keeps the compression error small.
            rgb.insert(rgb.end(), {uint8_t(x * 10), uint8_t(y * 15), 128});
            grey.push_back(static_cast<uint8_t>(x * 10));
        }
    const Rgba baseline = imagecodec::EncodeJpeg(w, h, 3, rgb, 95, false);
    const Rgba progressive = imagecodec::EncodeJpeg(w, h, 3, rgb, 95, true);
    ASSERT_NE(baseline, progressive);
    for (const Rgba* file : {&baseline, &progressive}) {
        int32_t gw = 0, gh = 0;
        ASSERT_TRUE(JPEG_GetSize(file->data(), file->size(), &gw, &gh));
        EXPECT_EQ(gw, w);
        EXPECT_EQ(gh, h);
        const PixelBlock b = ReadJPEG(file->data(), file->size());
        ASSERT_TRUE(b);
        const Rgba px = Pixels(b);
        // Only the largest channel error is kept, so a bad decode reports one failure instead of
        // one for every pixel.
        int worst = 0;
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(px[i * 4 + c] - rgb[i * 3 + c]));
            EXPECT_EQ(px[i * 4 + 3], 255);
        }
        EXPECT_LE(worst, 12);
    }
    const Rgba greyFile = imagecodec::EncodeJpeg(w, h, 1, grey, 95, false);
    const PixelBlock g = ReadJPEG(greyFile.data(), greyFile.size());
    ASSERT_TRUE(g);
    const Rgba px = Pixels(g);
    // Grey must come out with three equal channels. Its tolerance is tighter than for colour, as
    // no colour conversion adds to the error.
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        EXPECT_EQ(px[i * 4], px[i * 4 + 1]);
        EXPECT_EQ(px[i * 4], px[i * 4 + 2]);
        EXPECT_EQ(px[i * 4 + 3], 255);
        EXPECT_LE(std::abs(px[i * 4] - grey[i]), 4);
    }
}

TEST(ImageDecode, BadJpegsAreRefusedWithALine)
{
    const Rgba file = imagecodec::EncodeJpeg(8, 8, 1, Rgba(64, 90), 90, false);
    // This starts like a real JPEG, so the refusal has to come from reading its contents and not
    // from a missing signature.
    Rgba garbage = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x13, 0x37};
    for (const Rgba& block : {Rgba(file.begin(), file.begin() + 20), garbage}) {
        ConsoleCapture debug(OutputConsole);
        EXPECT_FALSE(ReadJPEG(block.data(), block.size()));
        EXPECT_NE(debug.text().find("ReadJPEG :: "), std::string::npos);
    }
}

// Print-style JPEGs: CMYK and YCCK (inks stored inverted under the Adobe segment) become opaque RGB.
TEST(ImageDecode, CmykAndYcckJpegsBecomeOpaqueRgb)
{
    // The expected colour is the stored ink times the stored black over 255: full cyan has c = 0
    // and gives red 0, while half black gives 255 * 128 / 255 = 128 in each channel.
    struct Case {
        uint8_t c, m, y, k;  // stored, inverted: 255 is no ink
        uint8_t r, g, b;
    } cases[] = {
        {0, 255, 255, 255, 0, 255, 255},    // full cyan
        {255, 0, 255, 255, 255, 0, 255},    // full magenta
        {255, 255, 255, 255, 255, 255, 255},  // no ink
        {255, 255, 255, 0, 0, 0, 0},          // full black
        {255, 255, 255, 128, 128, 128, 128},  // half black
    };
    for (const Case& c : cases) {
        // All 64 pixels are alike, so compression loses almost nothing and any error beyond the
        // small tolerance comes from the conversion.
        const Rgba samples = [&] {
            Rgba s;
            for (int i = 0; i < 64; ++i) s.insert(s.end(), {c.c, c.m, c.y, c.k});
            return s;
        }();
        for (bool ycck : {false, true}) {
            const Rgba file = imagecodec::EncodeJpegCmyk(8, 8, samples, 100, ycck);
            ASSERT_FALSE(file.empty());
            const PixelBlock b = ReadJPEG(file.data(), file.size());
            ASSERT_TRUE(b);
            // Pixel 27 is column 3 of row 3 in the 8 x 8 image.
            const uint8_t* p = b.pixels.get() + 4 * 27;
            SCOPED_TRACE(testing::Message() << int(c.c) << " " << int(c.m) << " " << int(c.y) << " " << int(c.k) << " ycck " << ycck);
            EXPECT_NEAR(p[0], c.r, 3);
            EXPECT_NEAR(p[1], c.g, 3);
            EXPECT_NEAR(p[2], c.b, 3);
            EXPECT_EQ(p[3], 255);
        }
    }
}

// A few bytes whose header claims 16000 x 16000 pixels (a gigabyte) are refused before any pixel
// memory is taken; so is any image past a lowered pixel budget, and at the budget it decodes.
TEST(ImageDecode, ImagesPastThePixelBudgetAreRefusedWithALine)
{
    // The budget is shared by the whole process, so a value left behind by another test would
    // spoil the checks here.
    ASSERT_EQ(Image_PixelBudget(), kImageDefaultPixelBudget);
    // Writes a number with its high byte first, as PNG and JPEG store theirs: 16000 in two bytes
    // is 0x3E, 0x80.
    const auto bigEndian = [](uint8_t* p, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - i)));
    };
    Rgba png = imagecodec::EncodePngRgba(1, 1, Rgba{1, 2, 3, 4});
    bigEndian(&png[16], 16000, 4);  // IHDR width and height, then its checksum again
    bigEndian(&png[20], 16000, 4);
    // The checksum covers the chunk's 4-byte type and 13 data bytes, 17 in all from byte 12. If it
    // stayed stale, libpng would reject the file for that and the budget would not be tested.
    bigEndian(&png[29], static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), &png[12], 17)), 4);
    Rgba jpeg = imagecodec::EncodeJpeg(8, 8, 1, Rgba(64, 90), 90, false);
    // The search starts behind the two-byte start marker, and its bound keeps the last byte
    // written, i + 8, inside the file.
    for (size_t i = 2; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // the frame header: height, then width
            bigEndian(&jpeg[i + 5], 16000, 2);
            bigEndian(&jpeg[i + 7], 16000, 2);
            break;
        }
    }
    GifImage screen = FourColourGif();
    // Only the screen grows; the frame stays 3 x 2. The budget is therefore held against the
    // screen, the size the decoded block would have.
    screen.width = screen.height = 16000;
    const Rgba gif = imagecodec::EncodeGif(screen);
    const Rgba* const claims[] = {&png, &jpeg, &gif};
    for (const Rgba* file : claims) {
        int32_t w = 0, h = 0;
        // The header must still read well, which shows that the refusal comes from the claimed
        // size and not from a damaged file.
        ASSERT_TRUE(Image_ReadHeader(file->data(), file->size(), &w, &h));
        ASSERT_EQ(w, 16000);
        ConsoleCapture debug(DebugConsole);
        const PixelBlock b = Image_Decode(file->data(), file->size(), false);
        EXPECT_FALSE(b);
        EXPECT_EQ(b.width, -1);
        EXPECT_NE(debug.text().find("Image of 16000 x 16000 pixels refused"), std::string::npos) << debug.text();
    }

    const Rgba rgba = RandomImage(16, 16, 7, 256);
    Rgba rgb;
    // Copies three bytes of each pixel, leaving out alpha, because the JPEG encoder is given three
    // channels.
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i + 3]);
    GifImage g;
    g.width = g.height = 16;
    g.globalPalette = {{{255, 0, 0}}, {{0, 255, 0}}};
    GifFrame f;
    f.width = f.height = 16;
    f.indices.assign(256, 1);
    g.frames = {f};
    const Rgba files[] = {imagecodec::EncodePngRgba(16, 16, rgba), imagecodec::EncodeFioq(16, 16, rgba), imagecodec::Encode2zoq(16, 16, rgba),
                          imagecodec::EncodeGif(g), imagecodec::EncodeJpeg(16, 16, 3, rgb, 90, true)};
    for (const Rgba& file : files) {
        // 16 x 16 is 256 pixels, so 255 is one too few and 256 just enough: the limit itself is
        // allowed. Only EXPECT checks run while the budget is lowered, so a failure cannot leave
        // the test before it is restored.
        Image_SetPixelBudget(255);
        {
            ConsoleCapture debug(DebugConsole);
            EXPECT_FALSE(Image_Decode(file.data(), file.size(), false)) << int(Image_Identify(file.data(), file.size()));
            // The whole text is compared, so the refusal must print this one line and nothing
            // more.
            EXPECT_EQ(debug.text(), "Image of 16 x 16 pixels refused: more than the 255 pixels an image may have\n");
        }
        Image_SetPixelBudget(256);
        const PixelBlock b = Image_Decode(file.data(), file.size(), false);
        EXPECT_EQ(b.width, 16) << int(Image_Identify(file.data(), file.size()));
    }
    // Without this, later tests would be held to 256 pixels.
    Image_SetPixelBudget(kImageDefaultPixelBudget);
}

// ---- every decoder over every prefix of its files -------------------------------------------------

TEST(ImageDecode, TruncatedFilesNeverCrash)
{
    // Nine 2-bit indices take 18 bits, so full rows end inside a byte; with interlacing, palette
    // and partial transparency, one file covers several paths of the PNG reader.
    PngImage interlacedPalette = Png(9, 7, 3, 2, {});
    interlacedPalette.interlaced = true;
    interlacedPalette.palette = {{{1, 2, 3}}, {{4, 5, 6}}, {{7, 8, 9}}};
    interlacedPalette.paletteAlpha = {0};
    for (int i = 0; i < 63; ++i) interlacedPalette.samples.push_back(static_cast<uint16_t>(i % 3));
    const Rgba image = RandomImage(17, 9, 5, 256);
    // Each file with the length of the tail its decoder does not need: PNG stops before IEND, GIF
    // after the first frame (before the trailer); JPEG reads a cut file as far as it goes.
    const std::vector<std::pair<Rgba, size_t>> files = {
        {imagecodec::EncodePng(interlacedPalette), 12},
        {imagecodec::EncodeFioq(17, 9, image), 0},
        {imagecodec::Encode2zoq(17, 9, image), 0},
        {imagecodec::EncodeGif(FourColourGif()), 1},
        {imagecodec::EncodeJpeg(16, 16, 3, Rgba(16 * 16 * 3, 77), 80, true), SIZE_MAX},
    };
    ConsoleCapture debug(OutputConsole);
    for (const auto& [file, unneeded] : files) {
        ASSERT_FALSE(file.empty());
        for (size_t n = 0; n < file.size(); ++n) {
            // Each prefix gets a vector of its own, so its end is the end of valid data and a
            // memory checker can notice a read beyond it. A view into the full file would hide
            // that.
            const Rgba prefix(file.begin(), file.begin() + n);
            int32_t w = 0, h = 0;
            (void)Image_ReadHeader(prefix.data(), prefix.size(), &w, &h);
            const PixelBlock b = Image_Decode(prefix.data(), prefix.size(), false);
            if (b) {
                // A cut JPEG may still decode, but its block must then have the full size that its
                // width and height promise.
                EXPECT_EQ(b.ByteSize(), size_t(b.width) * b.height * 4);
            }
            // The first test switches the check off for JPEG, whose SIZE_MAX is never below the
            // file size, and also keeps the subtraction from wrapping. With an unneeded tail of 0,
            // every proper prefix must be refused.
            if (unneeded < file.size() && n < file.size() - unneeded) {
                EXPECT_FALSE(b) << n << " of " << file.size();
            }
        }
    }
}

// ---- decode jobs ----------------------------------------------------------------------------------

TEST(ImageDecode, DecodeJobsDeliverOnWorkers)
{
    JobManager jobs;
    jobs.Init(3);
    jobs.Start();
    // The decode calls below take no job manager, so the test's own one is put in the global for
    // the time being and the previous one is restored at the end.
    JobManager* previous = g_pJobManager;
    g_pJobManager = &jobs;

    struct Result {
        // The counters are atomic because callbacks may run on several workers at once.
        std::atomic<int> done{0};
        std::atomic<int32_t> widths{0};
        std::atomic<int> failures{0};
    };
    // The callback captures nothing, so it can reach this only as a static. Being static it
    // outlives one run of the test, hence the reset that follows.
    static Result result;
    result.done = 0;
    result.widths = 0;
    result.failures = 0;
    // The user value is a weight on the width, which shows in the sum whether each callback got
    // its own value. done is raised last, so once it reads 5 the other totals are complete.
    const ImageDecodeCallback callback = [](PixelBlock pixels, uint64_t user) {
        if (pixels) result.widths += pixels.width * static_cast<int32_t>(user);
        else result.failures += pixels.width == -1 && pixels.height == -1;
        ++result.done;
    };
    const Rgba png = imagecodec::EncodePngRgba(3, 2, RandomImage(3, 2, 1, 256));
    const Rgba qoi = imagecodec::EncodeFioq(5, 2, RandomImage(5, 2, 1, 256));
    const Rgba gif = imagecodec::EncodeGif(FourColourGif());
    const Rgba jpeg = imagecodec::EncodeJpeg(7, 7, 3, Rgba(7 * 7 * 3, 1), 90, false);
    // The magic and the 1 x 1 size are good but no operations follow, so the job is accepted and
    // the failure arrives through the callback as a -1 x -1 block.
    const Rgba junk = {'f', 'i', 'o', 'q', 1, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_TRUE(PNG_DecodeAsync(png.data(), png.size(), callback, 1, -1, false));
    EXPECT_TRUE(QOI_DecodeAsync(qoi.data(), qoi.size(), callback, 10, -1, false));
    EXPECT_TRUE(GIF_DecodeAsync(gif.data(), gif.size(), callback, 100, -1, false));
    EXPECT_TRUE(JPEG_DecodeAsync(jpeg.data(), jpeg.size(), callback, 1000, -1, false));
    EXPECT_TRUE(Image_DecodeAsync(junk.data(), junk.size(), callback, 0, -1, false));
    // Null data, zero length, a null callback and data without a known signature are turned down
    // at once, so these four must add nothing to done.
    EXPECT_FALSE(PNG_DecodeAsync(nullptr, 4, callback, 0, -1, false));
    EXPECT_FALSE(PNG_DecodeAsync(png.data(), 0, callback, 0, -1, false));
    EXPECT_FALSE(PNG_DecodeAsync(png.data(), png.size(), nullptr, 0, -1, false));
    EXPECT_FALSE(Image_DecodeAsync(junk.data() + 1, junk.size() - 1, callback, 0, -1, false));
    // The wait ends after 2000 sleeps of at least a millisecond, so a lost job fails the count
    // below instead of hanging the test.
    for (int i = 0; i < 2000 && result.done < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The workers are stopped before the global pointer is put back and before jobs and the file
    // vectors go out of scope.
    jobs.Shutdown();
    g_pJobManager = previous;
    EXPECT_EQ(result.done, 5);
    // The widths 3, 5, 3 and 7 carry the weights 1, 10, 100 and 1000, so a missing, repeated or
    // mixed-up result changes the sum.
    EXPECT_EQ(result.widths, 3 + 50 + 300 + 7000);
    EXPECT_EQ(result.failures, 1);
}
