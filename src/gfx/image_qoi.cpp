// The runner's QOI-style texture: the "fioq" operation stream, and the "2zoq" form that packs a whole
// "fioq" image with bzip2.
#include <bzlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/console.h"
#include "gfx/image_decode.h"

namespace {

constexpr uint32_t kMagicPlain = 0x716F6966u;   // "fioq"
constexpr uint32_t kMagicPacked = 0x716F7A32u;  // "2zoq"
constexpr size_t kHeaderSize = 12;
// The most pixels one byte of the stream can stand for (a two-byte RUN16 of 8224 pixels).
constexpr size_t kMostPixelsPerByte = 8224 / 2;
// The most bytes one pixel can take (a COLOR tag with all four channels).
constexpr size_t kMostBytesPerPixel = 5;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// Two's-complement fields of 2, 4 and 5 bits.
int Signed2(int v) { return (v ^ 2) - 2; }
int Signed4(int v) { return (v ^ 8) - 8; }
int Signed5(int v) { return (v ^ 16) - 16; }

void Store(uint8_t* at, uint32_t pixel) { std::memcpy(at, &pixel, 4); }

// Runs the operation stream [p, end) until `total` pixels are out; false when it ends first.
bool DecodeStream(const uint8_t* p, const uint8_t* end, uint8_t* out, size_t total)
{
    uint32_t index[64] = {};
    uint8_t r = 0, g = 0, b = 0, a = 255;
    uint32_t pixel = 0xFF000000u;
    size_t n = 0;
    while (n < total) {
        if (p >= end) return false;
        const uint8_t tag = *p++;
        if (tag < 0x40) {  // INDEX
            pixel = index[tag];
            r = static_cast<uint8_t>(pixel);
            g = static_cast<uint8_t>(pixel >> 8);
            b = static_cast<uint8_t>(pixel >> 16);
            a = static_cast<uint8_t>(pixel >> 24);
            Store(out + 4 * n++, pixel);
            continue;
        }
        if (tag < 0x80) {  // RUN8, RUN16
            size_t count = (tag & 31u) + 1;
            if (tag & 0x20) {
                if (p >= end) return false;
                count = ((tag & 31u) << 8 | *p++) + 33;
            }
            count = std::min(count, total - n);
            for (uint8_t* o = out + 4 * n; count > 0; --count, o += 4, ++n) Store(o, pixel);
            continue;
        }
        if (tag < 0xC0) {  // DIFF8
            r = static_cast<uint8_t>(r + Signed2(tag >> 4 & 3));
            g = static_cast<uint8_t>(g + Signed2(tag >> 2 & 3));
            b = static_cast<uint8_t>(b + Signed2(tag & 3));
        } else if (tag < 0xE0) {  // DIFF16
            if (p >= end) return false;
            const uint8_t gb = *p++;
            r = static_cast<uint8_t>(r + Signed5(tag & 31));
            g = static_cast<uint8_t>(g + Signed4(gb >> 4));
            b = static_cast<uint8_t>(b + Signed4(gb & 15));
        } else if (tag < 0xF0) {  // DIFF24
            if (end - p < 2) return false;
            const uint32_t v = uint32_t{tag & 15u} << 16 | uint32_t{p[0]} << 8 | p[1];
            p += 2;
            r = static_cast<uint8_t>(r + Signed5(v >> 15 & 31));
            g = static_cast<uint8_t>(g + Signed5(v >> 10 & 31));
            b = static_cast<uint8_t>(b + Signed5(v >> 5 & 31));
            a = static_cast<uint8_t>(a + Signed5(v & 31));
        } else {  // COLOR
            if (end - p < __builtin_popcount(tag & 15u)) return false;
            if (tag & 8) r = *p++;
            if (tag & 4) g = *p++;
            if (tag & 2) b = *p++;
            if (tag & 1) a = *p++;
        }
        pixel = uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
        index[(r ^ g ^ b ^ a) & 63] = pixel;
        Store(out + 4 * n++, pixel);
    }
    return true;
}

PixelBlock Refuse(const char* why)
{
    OutputConsole->Output("QOI_Decode :: %s\n", why);
    return {};
}

}  // namespace

bool QOI_GetSize(const uint8_t* block, size_t size, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    if (!block || size < kHeaderSize) return false;
    const uint32_t magic = U32(block);
    if (magic != kMagicPlain && magic != kMagicPacked) return false;
    *width = U16(block + 4);
    *height = U16(block + 6);
    return true;
}

PixelBlock QOI_Decode(const uint8_t* block, size_t size)
{
    int32_t width = 0, height = 0;
    if (!QOI_GetSize(block, size, &width, &height)) return Refuse("not a fioq or 2zoq image");
    if (width == 0 || height == 0 || width > kImageMaxSide || height > kImageMaxSide) return Refuse("image size out of range");
    const size_t total = size_t(width) * size_t(height);
    if (int64_t(total) > Image_PixelBudget()) return PixelBlock::Allocate(width, height);  // refused, with its line

    // The plain image: the block itself, or the unpacked copy of a packed one.
    const uint8_t* image = block;
    size_t imageSize = size;
    std::unique_ptr<char[]> unpacked;
    if (U32(block) == kMagicPacked) {
        const uint32_t declared = U32(block + 8);
        if (declared < kHeaderSize || declared > kHeaderSize + total * kMostBytesPerPixel) return Refuse("unpacked size out of range");
        unpacked.reset(new (std::nothrow) char[declared]);
        if (!unpacked) return Refuse("out of memory");
        unsigned int length = declared;
        const int result = BZ2_bzBuffToBuffDecompress(unpacked.get(), &length, reinterpret_cast<char*>(const_cast<uint8_t*>(block)) + 12,
                                                      static_cast<unsigned int>(std::min<size_t>(size - 12, UINT32_MAX)), 1, 0);
        if (result != BZ_OK) return Refuse("the bzip2 stream cannot be unpacked");
        image = reinterpret_cast<const uint8_t*>(unpacked.get());
        imageSize = length;
        if (imageSize < kHeaderSize || U32(image) != kMagicPlain || U16(image + 4) != width || U16(image + 6) != height)
            return Refuse("the packed image does not match its header");
    }
    // A stream too short to hold every pixel is refused before the pixels are allocated.
    const size_t streamSize = imageSize - kHeaderSize;
    if (streamSize == 0 || total / kMostPixelsPerByte > streamSize) return Refuse("the operation stream ends before the last pixel");
    PixelBlock out = PixelBlock::Allocate(width, height);
    if (!out) return {};
    if (!DecodeStream(image + kHeaderSize, image + imageSize, out.pixels.get(), total))
        return Refuse("the operation stream ends before the last pixel");
    return out;
}
