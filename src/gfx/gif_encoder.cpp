// The animated GIF encoder: colour cube, the NeuQuant palette quantiser and the table of open GIFs
// written through giflib into grow buffers.
#include "gfx/gif_encoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "data/buffer.h"
#include "data/buffer_table.h"

// ---- colour cube ---------------------------------------------------------------------------------

void GIF_CubeColour(int32_t entry, uint8_t rgb[3])
{
    // Three bits of red, three of green, two of blue. Entry 224 splits into 7, 0 and 0, so red is
    // 7.5 * 255 / 8 floored to 239, green 15 and blue 31; GIF_CubeEntry turns that colour back
    // into 224.
    const int32_t r = (entry >> 5) & 7, g = (entry >> 2) & 7, b = entry & 3;
    rgb[0] = static_cast<uint8_t>(std::floor((r + 0.5) * 255.0 / 8.0));
    rgb[1] = static_cast<uint8_t>(std::floor((g + 0.5) * 255.0 / 8.0));
    rgb[2] = static_cast<uint8_t>(std::floor((b + 0.5) * 255.0 / 4.0));
}

uint8_t GIF_CubeEntry(uint32_t red, uint32_t green, uint32_t blue)
{
    // The division must come before the weights 32 and 4, or part of one channel would spill into
    // the next one's bits. Colour (200, 100, 50) lies in bands 6, 3 and 0: 6 * 32 + 3 * 4 + 0 =
    // 204.
    return static_cast<uint8_t>(((red & 0xFF) * 8 / 256) * 32 + ((green & 0xFF) * 8 / 256) * 4 + (blue & 0xFF) * 4 / 256);
}

// ---- the quantiser -------------------------------------------------------------------------------

namespace {
// Sets how often Learn lowers its rate and radius: 100000 samples give a step down every 1000.
constexpr int32_t kCycles = 100;
constexpr int32_t kBackground = 2;
// The neurons that learn, kSize less kSpecials; it has to change with them.
constexpr int32_t kCutSize = 253;
// The radius is held in 64ths of a neuron so that small reductions survive integer division: 2048
// drops to 1980, taking the whole radius from 32 to 30.
constexpr int32_t kRadiusBiasShift = 6;
constexpr int32_t kInitialBiasedRadius = 32 << kRadiusBiasShift;
constexpr int32_t kRadiusDecrement = 30;
constexpr int32_t kInitialAlpha = 1024;
constexpr double kAlphaScale = 1024.0;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = 1.0;
}  // namespace

// Keeps the pointer and copies no pixels. A negative count becomes 0, and the clamped factor keeps
// Learn from dividing by zero.
NeuQuant::NeuQuant(const uint8_t* rgba, int32_t count, int32_t samplingFactor)
    : pixels_(rgba), count_(count > 0 ? count : 0), samplingFactor_(std::clamp(samplingFactor, 1, 30))
{
    for (int c = 0; c < 3; ++c) {
        network_[0][c] = 0;
        network_[1][c] = 255;
        network_[kBackground][c] = 0;
    }
    // A grey ramp from 0 at neuron 3 to about 254 at neuron 255, so that neighbours in the array
    // start as neighbours in colour, which MoveNeighbours builds on.
    for (int i = kSpecials; i < kSize; ++i)
        for (int c = 0; c < 3; ++c) network_[i][c] = (i - kSpecials) * 255.0 / kCutSize;
    for (int i = 0; i < kSize; ++i) {
        freq_[i] = 1.0 / kSize;
        bias_[i] = 0;
        index_[i] = 0;
    }
    std::memset(netint_, 0, sizeof netint_);
}

// Credits the neuron nearest to the colour but returns the nearest after bias, so that a frequent
// winner gives way and idle neurons are drawn in. The scan starts at kSpecials, which keeps the
// fixed colours out.
int32_t NeuQuant::Contest(double b, double g, double r)
{
    double bestd = DBL_MAX, bestBiasd = DBL_MAX;
    int32_t best = kSpecials, bestBias = kSpecials;
    for (int32_t i = kSpecials; i < kSize; ++i) {
        const double* n = network_[i];
        const double dist = std::fabs(b - n[0]) + std::fabs(g - n[1]) + std::fabs(r - n[2]);
        if (dist < bestd) {
            bestd = dist;
            best = i;
        }
        const double biasDist = dist - bias_[i];
        if (biasDist < bestBiasd) {
            bestBiasd = biasDist;
            bestBias = i;
        }
        // The share of wins decays and feeds the bias after this neuron's comparison, so the
        // change counts from the next contest.
        freq_[i] -= freq_[i] * kBeta;
        bias_[i] += freq_[i] * kBetaGamma;
    }
    // The nearest neuron's share rises and its bias drops by a whole unit, which at the starting
    // share of 1/256 takes about 256 contests to earn back.
    freq_[best] += kBeta;
    bias_[best] -= kBetaGamma;
    return bestBias;
}

void NeuQuant::MoveSingle(double alpha, int32_t i, double b, double g, double r)
{
    double* n = network_[i];
    // At alpha 1024 the neuron takes the sample's colour outright; at 512 it goes half way, from
    // 100 to 150 for a sample of 200.
    n[0] -= (n[0] - b) * alpha / kAlphaScale;
    n[1] -= (n[1] - g) * alpha / kAlphaScale;
    n[2] -= (n[2] - r) * alpha / kAlphaScale;
}

void NeuQuant::MoveNeighbours(int32_t radius, double alpha, int32_t i, double b, double g, double r)
{
    // Both bounds are exclusive: radius 32 reaches 31 neurons on either side, the lower bound
    // spares the fixed colours and the upper one ends at the array.
    const int32_t lo = std::max(i - radius, kSpecials - 1);
    const int32_t hi = std::min(i + radius, kSize);
    const double r2 = static_cast<double>(radius) * radius;
    int32_t up = i + 1, down = i - 1;
    for (int32_t q = 0; up < hi || down > lo; ++q) {
        // The pull fades with the square of q, which is 0 for the adjacent neurons. At radius 32
        // they move at the full rate, q = 16 at three quarters of it and the last, q = 30, at
        // about 0.12. The radius must be above 0, as r2 divides.
        const double factor = (r2 - static_cast<double>(q) * q) * (alpha / kAlphaScale) / r2;
        if (up < hi) {
            double* n = network_[up++];
            n[0] -= (n[0] - b) * factor;
            n[1] -= (n[1] - g) * factor;
            n[2] -= (n[2] - r) * factor;
        }
        if (down > lo) {
            double* n = network_[down--];
            n[0] -= (n[0] - b) * factor;
            n[1] -= (n[1] - g) * factor;
            n[2] -= (n[2] - r) * factor;
        }
    }
}

// Early samples move wide groups of neurons far, later ones adjust single neurons slightly. Round
// and BuildIndex have to follow, since Search and PaletteColour read just the integer tables those
// two fill.
void NeuQuant::Learn()
{
    const int32_t n = count_;
    // With fewer pixels than the sampling factor, such as 16 at factor 30, this is 0: the loop is
    // skipped and the palette stays the starting ramp.
    const int32_t samples = n / samplingFactor_;
    const int32_t delta = std::max(samples / kCycles, 1);
    const int32_t alphaDecrement = 30 + (samplingFactor_ - 1) / 3;
    int32_t alpha = kInitialAlpha;
    int32_t biasedRadius = kInitialBiasedRadius;
    int32_t radius = biasedRadius >> kRadiusBiasShift;
    if (radius <= 1) radius = 0;
    int32_t step = 503;
    // A prime that does not divide the pixel count makes the wrapped walk reach every pixel before
    // it repeats one. 499000 pixels are a multiple of 499, so 491 is taken.
    if (n % 499 != 0) step = 499;
    else if (n % 491 != 0) step = 491;
    else if (n % 487 != 0) step = 487;

    int64_t position = 0;
    for (int32_t s = 0; s < samples; ++s) {
        const uint8_t* p = pixels_ + position * 4;
        const double r = p[0], g = p[1], b = p[2];
        // Set before the check below, so the first sample matches it, skips the contest and has an
        // exact palette entry.
        if (s == 0) {
            network_[kBackground][0] = b;
            network_[kBackground][1] = g;
            network_[kBackground][2] = r;
        }
        bool special = false;
        // A colour equal to a fixed one needs no neuron trained for it. Exact comparison of
        // doubles works because the fixed colours are whole numbers.
        for (int j = 0; j < kSpecials && !special; ++j)
            special = network_[j][0] == b && network_[j][1] == g && network_[j][2] == r;
        if (!special) {
            const int32_t winner = Contest(b, g, r);
            MoveSingle(alpha, winner, b, g, r);
            if (radius > 0) MoveNeighbours(radius, alpha, winner, b, g, r);
        }
        // The wrap may subtract more than once when the image is smaller than the step: with 100
        // pixels, 499 comes down to 99.
        position += step;
        while (position >= n) position -= n;
        if ((s + 1) % delta == 0) {
            // Integer division: at factor 1 the first reduction is 1024 - 34 = 990. Once alpha is
            // below the divisor it stops falling, so it does not reach 0.
            alpha -= alpha / alphaDecrement;
            biasedRadius -= biasedRadius / kRadiusDecrement;
            radius = biasedRadius >> kRadiusBiasShift;
            if (radius <= 1) radius = 0;
        }
    }
    Round();
    BuildIndex();
}

void NeuQuant::Round()
{
    for (int32_t i = 0; i < kSize; ++i) {
        // Adding 0.5 makes the cast round to nearest; the clamp matters because BuildIndex uses
        // the greens as subscripts of index_.
        for (int c = 0; c < 3; ++c) netint_[i][c] = std::clamp(static_cast<int32_t>(network_[i][c] + 0.5), 0, 255);
        netint_[i][3] = i;
    }
}

// Sorts by green with a selection sort and, in the same pass, records for each green value where
// Search should start.
void NeuQuant::BuildIndex()
{
    int32_t previous = 0, start = 0;
    for (int32_t i = 0; i < kSize; ++i) {
        int32_t smallest = i, smallestValue = netint_[i][1];
        for (int32_t j = i + 1; j < kSize; ++j)
            if (netint_[j][1] < smallestValue) {
                smallest = j;
                smallestValue = netint_[j][1];
            }
        // Whole rows are swapped, so a colour's channels stay together.
        if (i != smallest)
            for (int c = 0; c < 4; ++c) std::swap(netint_[i][c], netint_[smallest][c]);
        if (smallestValue != previous) {
            // A green that occurs points to the middle of its run, a missing one to the first
            // larger entry. For greens 0, 0, 0, 5 this sets index_[0] to (0 + 3) >> 1 = 1 and
            // index_[1] to index_[4] to 3.
            index_[previous] = (start + i) >> 1;
            for (int32_t g = previous + 1; g < smallestValue; ++g) index_[g] = i;
            previous = smallestValue;
            start = i;
        }
    }
    index_[previous] = (start + kSize - 1) >> 1;
    for (int32_t g = previous + 1; g < kSize; ++g) index_[g] = kSize - 1;
}

int32_t NeuQuant::Search(int32_t blue, int32_t green, int32_t red) const
{
    // Above the largest possible distance, 3 * 255 = 765, so the first entry looked at is
    // accepted.
    int32_t bestd = 1000, best = 0;
    // Two walks start here, i towards larger greens and j towards smaller ones, taking turns until
    // both have ended.
    int32_t i = index_[std::clamp(green, 0, 255)], j = i - 1;
    while (i < kSize || j >= 0) {
        if (i < kSize) {
            const int32_t* p = netint_[i];
            int32_t dist = p[1] - green;
            // The green difference alone is a lower bound of the distance and grows along the
            // sorted table, so nothing further this way can be nearer.
            if (dist >= bestd) i = kSize;
            else {
                ++i;
                // The difference is negative when the colour is greener than the whole palette, as
                // the walk then starts at the last entry.
                dist = std::abs(dist) + std::abs(p[0] - blue);
                if (dist < bestd) {
                    dist += std::abs(p[2] - red);
                    if (dist < bestd) {
                        bestd = dist;
                        // The index has already moved on, hence the step back.
                        best = i - 1;
                    }
                }
            }
        }
        if (j >= 0) {
            const int32_t* p = netint_[j];
            int32_t dist = green - p[1];
            if (dist >= bestd) j = -1;
            else {
                --j;
                dist = std::abs(dist) + std::abs(p[0] - blue);
                if (dist < bestd) {
                    dist += std::abs(p[2] - red);
                    if (dist < bestd) {
                        bestd = dist;
                        best = j + 1;
                    }
                }
            }
        }
    }
    return best;
}

void NeuQuant::PaletteColour(int32_t k, uint8_t rgb[3]) const
{
    const int32_t* p = netint_[std::clamp(k, 0, kSize - 1)];
    rgb[0] = static_cast<uint8_t>(p[2]);
    rgb[1] = static_cast<uint8_t>(p[1]);
    rgb[2] = static_cast<uint8_t>(p[0]);
}

// ---- open GIFs -----------------------------------------------------------------------------------

namespace {

// The table of open GIFs: a slot is free when null; it doubles (from 1) when full.
struct GifState {
    std::vector<GifFileType*> open;
};
GifState g_Gif;

// UserData carries the buffer id itself, cast to a pointer; it must not be dereferenced.
int32_t BufferIdOf(const GifFileType* gif) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(gif->UserData)); }

int WriteToBuffer(GifFileType* gif, const GifByteType* bytes, int count)
{
    IBuffer* buffer = Buffer_Get(BufferIdOf(gif));
    // giflib takes a count other than the one it asked for as a failed write, so 0 makes the
    // calling EGif function report GIF_ERROR.
    if (!buffer || count < 0) return 0;
    return buffer->WriteRaw(BUFFER_U8, bytes, count) < 0 ? 0 : count;
}

ColorMapObject* MakeCubeMap()
{
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    if (!map) return nullptr;
    for (int32_t k = 0; k < 256; ++k) {
        uint8_t rgb[3];
        GIF_CubeColour(k, rgb);
        map->Colors[k] = GifColorType{rgb[0], rgb[1], rgb[2]};
    }
    return map;
}

GifFileType* OpenGif(int32_t id) { return id >= 0 && id < static_cast<int32_t>(g_Gif.open.size()) ? g_Gif.open[id] : nullptr; }

// Closes a handle without writing anything more and frees its buffer.
void Discard(int32_t id)
{
    // The id must be that of an open GIF; it is not checked here.
    GifFileType* gif = g_Gif.open[id];
    g_Gif.open[id] = nullptr;
    const int32_t buffer = BufferIdOf(gif);
    GifFreeSavedImages(gif);
    int error = 0;
    // Closing frees the handle, so the buffer id was read before, and it still writes the trailer
    // through WriteToBuffer, so the buffer is freed after.
    EGifCloseFile(gif, &error);
    Buffer_Free(buffer);
}

// The extension blocks of one frame, continuation blocks joined to the block before them.
bool WriteExtensions(GifFileType* gif, const SavedImage& image)
{
    for (int j = 0; j < image.ExtensionBlockCount; ++j) {
        const ExtensionBlock& e = image.ExtensionBlocks[j];
        if (e.Function != CONTINUE_EXT_FUNC_CODE && EGifPutExtensionLeader(gif, e.Function) == GIF_ERROR) return false;
        if (EGifPutExtensionBlock(gif, e.ByteCount, e.Bytes) == GIF_ERROR) return false;
        // The trailer ends an extension only when no continuation follows. The loop extension thus
        // becomes one leader, two blocks and one trailer.
        const bool last = j == image.ExtensionBlockCount - 1 || image.ExtensionBlocks[j + 1].Function != CONTINUE_EXT_FUNC_CODE;
        if (last && EGifPutExtensionTrailer(gif) == GIF_ERROR) return false;
    }
    return true;
}

// Screen descriptor with the cube as global map, then every saved frame.
bool WriteAll(GifFileType* gif)
{
    ColorMapObject* cube = MakeCubeMap();
    bool ok = cube && EGifPutScreenDesc(gif, gif->SWidth, gif->SHeight, 8, gif->SBackGroundColor, cube) != GIF_ERROR;
    // giflib has made its own copy of the map by now.
    if (cube) GifFreeMapObject(cube);
    for (int f = 0; ok && f < gif->ImageCount; ++f) {
        const SavedImage& image = gif->SavedImages[f];
        const GifImageDesc& d = image.ImageDesc;
        // The extensions go first because a graphics control block applies to the image that
        // follows it.
        ok = WriteExtensions(gif, image) && EGifPutImageDesc(gif, d.Left, d.Top, d.Width, d.Height, d.Interlace, d.ColorMap) != GIF_ERROR;
        for (int row = 0; ok && row < d.Height; ++row)
            ok = EGifPutLine(gif, image.RasterBits + static_cast<size_t>(row) * d.Width, d.Width) != GIF_ERROR;
    }
    return ok;
}

}  // namespace

int32_t GIF_Open(int32_t width, int32_t height, const uint32_t* background)
{
    if (width < 1 || height < 1 || width > 65535 || height > 65535) return -1;
    const int32_t buffer = Buffer_Create(16384, BUFFER_GROW, 1);
    if (buffer < 0) return -1;
    int error = 0;
    GifFileType* gif = EGifOpen(reinterpret_cast<void*>(static_cast<intptr_t>(buffer)), WriteToBuffer, &error);
    if (!gif) {
        Buffer_Free(buffer);
        return -1;
    }
    gif->SWidth = width;
    gif->SHeight = height;
    gif->SColorResolution = 8;
    gif->SBackGroundColor = background ? GIF_CubeEntry(*background & 0xFF, (*background >> 8) & 0xFF, (*background >> 16) & 0xFF) : 0;
    gif->SColorMap = nullptr;  // the cube is written as the global map when the GIF is finished
    gif->ExtensionBlockCount = 0;
    gif->ExtensionBlocks = nullptr;

    auto slot = std::find(g_Gif.open.begin(), g_Gif.open.end(), nullptr);
    if (slot == g_Gif.open.end()) {
        const size_t old = g_Gif.open.size();
        // Growing keeps the existing ids valid, and the first new entry, at the old size, is
        // taken. The resize invalidates the iterator, so it is computed again.
        g_Gif.open.resize(old == 0 ? 1 : old * 2, nullptr);
        slot = g_Gif.open.begin() + static_cast<std::ptrdiff_t>(old);
    }
    *slot = gif;
    return static_cast<int32_t>(slot - g_Gif.open.begin());
}

bool GIF_IsOpen(int32_t id) { return OpenGif(id) != nullptr; }

int64_t GIF_ScreenPixels(int32_t id)
{
    const GifFileType* gif = OpenGif(id);
    // Widened before multiplying: 65535 x 65535 does not fit in 32 bits.
    return gif ? static_cast<int64_t>(gif->SWidth) * gif->SHeight : 0;
}

bool GIF_AddFrame(int32_t id, const uint8_t* rgba, int32_t sourceWidth, int32_t sourceHeight, int32_t xOffset, int32_t yOffset,
                  int32_t delay, int32_t samplingFactor)
{
    GifFileType* gif = OpenGif(id);
    if (!gif) return false;
    const int32_t w = gif->SWidth, h = gif->SHeight;
    const size_t count = static_cast<size_t>(w) * h;
    std::vector<GifByteType> raster(count, static_cast<GifByteType>(gif->SBackGroundColor));

    // The source pixel under frame pixel (j, i), or null off the source.
    auto at = [&](int32_t j, int32_t i) -> const uint8_t* {
        // In 64 bits, so negative and large offsets do not overflow. With xOffset -5, frame column
        // 5 shows source column 0 and the columns before it get null.
        const int64_t x = static_cast<int64_t>(xOffset) + j, y = static_cast<int64_t>(yOffset) + i;
        if (!rgba || x < 0 || y < 0 || x >= sourceWidth || y >= sourceHeight) return nullptr;
        return rgba + (y * sourceWidth + x) * 4;
    };

    ColorMapObject* learned = nullptr;
    ColorMapObject* cube = nullptr;
    if (samplingFactor == 0) {
        cube = MakeCubeMap();
        if (!cube) return false;
        for (int32_t i = 0; i < h; ++i)
            for (int32_t j = 0; j < w; ++j)
                if (const uint8_t* p = at(j, i)) raster[static_cast<size_t>(i) * w + j] = GIF_CubeEntry(p[0], p[1], p[2]);
    } else {
        // Black is one of the quantiser's fixed colours, so this area gets an exact entry and
        // trains no neuron.
        std::vector<uint8_t> frame(count * 4, 0);  // off the source: black
        for (int32_t i = 0; i < h; ++i)
            for (int32_t j = 0; j < w; ++j)
                if (const uint8_t* p = at(j, i)) std::memcpy(&frame[(static_cast<size_t>(i) * w + j) * 4], p, 4);
        // A negative factor also arrives here and is clamped to 1. Alpha is copied along but not
        // read, so transparent pixels count by their colour.
        auto quantiser = std::make_unique<NeuQuant>(frame.data(), static_cast<int32_t>(count), samplingFactor);
        quantiser->Learn();
        learned = GifMakeMapObject(256, nullptr);
        if (!learned) return false;
        // Read after Learn has sorted the table, so that k means the same entry as the indexes
        // Search puts in the raster.
        for (int32_t k = 0; k < 256; ++k) {
            uint8_t rgb[3];
            quantiser->PaletteColour(k, rgb);
            learned->Colors[k] = GifColorType{rgb[0], rgb[1], rgb[2]};
        }
        for (size_t k = 0; k < count; ++k) {
            const uint8_t* p = &frame[k * 4];
            raster[k] = static_cast<GifByteType>(quantiser->Search(p[2], p[1], p[0]));
        }
    }

    SavedImage image{};
    image.ImageDesc.Left = 0;
    image.ImageDesc.Top = 0;
    image.ImageDesc.Width = w;
    image.ImageDesc.Height = h;
    image.ImageDesc.Interlace = false;
    image.ImageDesc.ColorMap = learned ? learned : cube;
    // Borrowed just for the call: GifMakeSavedImage copies the raster and the colour map, so both
    // can go when this function ends.
    image.RasterBits = raster.data();
    static const GifByteType kLoopName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoopForever[] = {1, 0, 0};
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType controlBytes[4];
    const size_t controlSize = EGifGCBToExtension(&control, controlBytes);
    // The saved image is made without extension blocks (giflib copies only the block array, not the
    // bytes), and they are added to it afterwards so that it owns them.
    SavedImage* saved = GifMakeSavedImage(gif, &image);
    bool ok = saved != nullptr;
    if (ok) {
        // The order matters: WriteExtensions joins the continuation block to the application block
        // before it, and the graphics control comes last, next to its image.
        ok = GifAddExtensionBlock(&saved->ExtensionBlockCount, &saved->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, sizeof kLoopName,
                                  const_cast<GifByteType*>(kLoopName)) == GIF_OK &&
             GifAddExtensionBlock(&saved->ExtensionBlockCount, &saved->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, sizeof kLoopForever,
                                  const_cast<GifByteType*>(kLoopForever)) == GIF_OK &&
             GifAddExtensionBlock(&saved->ExtensionBlockCount, &saved->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE,
                                  static_cast<unsigned>(controlSize), controlBytes) == GIF_OK;
    }
    if (learned) GifFreeMapObject(learned);
    if (cube) GifFreeMapObject(cube);
    return ok;
}

int32_t GIF_Finish(int32_t id)
{
    GifFileType* gif = OpenGif(id);
    if (!gif) return -1;
    // The slot is released before writing, so the id is closed even on failure and a second call
    // returns -1.
    g_Gif.open[id] = nullptr;
    const int32_t buffer = BufferIdOf(gif);
    const bool written = WriteAll(gif);
    GifFreeSavedImages(gif);
    int error = 0;
    // Runs even when WriteAll failed, as the handle has to be freed either way.
    const bool closed = EGifCloseFile(gif, &error) != GIF_ERROR;  // the trailer, then the handle freed
    if (!written || !closed) {
        Buffer_Free(buffer);
        return -1;
    }
    return buffer;
}

void GIF_Reset()
{
    for (int32_t id = 0; id < static_cast<int32_t>(g_Gif.open.size()); ++id)
        if (g_Gif.open[id]) Discard(id);
    // Discard only nulls the slots, so the loop above can go by index; after this, ids start from
    // 0 again.
    g_Gif.open.clear();
}
