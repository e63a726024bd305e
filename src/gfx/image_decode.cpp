// Image blocks by kind: identification, header reads and decodes by the first four bytes, the raw
// block, the box-filtered reduction, the global texture scale and the decode jobs.
#include "gfx/image_decode.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "core/console.h"
#include "core/job_manager.h"

namespace {

// Sorts image blocks by their first four bytes and sends each to the matching header reader or
// decoder, on the calling thread or as a job. Raw blocks are only checked and described in place,
// so they have no decoder. The pixel budget and texture scale are atomics because jobs can run
// while another thread sets them. Words are assembled low byte first, which works at any alignment
// and host byte order.
uint32_t Word(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// The decoders' shared settings.
struct ImageDecodeState {
    std::atomic<int32_t> globalTextureScale{1};
    std::atomic<int64_t> pixelBudget{kImageDefaultPixelBudget};
};
ImageDecodeState g_imageDecode;

using Decoder = PixelBlock (*)(const uint8_t* block, size_t size, bool scale);

// These wrappers give the decoders one signature; only PNG uses the scale flag.
PixelBlock DecodePng(const uint8_t* b, size_t n, bool scale) { return PNG_LoadFromMemory(b, n, scale); }
PixelBlock DecodeQoi(const uint8_t* b, size_t n, bool) { return QOI_Decode(b, n); }
PixelBlock DecodeGif(const uint8_t* b, size_t n, bool) { return ReadGIF(b, n, true); }
PixelBlock DecodeJpeg(const uint8_t* b, size_t n, bool) { return ReadJPEG(b, n); }

// Null for raw and unknown kinds: Image_Decode then returns an empty block and Submit refuses the
// job.
Decoder DecoderFor(ImageKind kind)
{
    switch (kind) {
        case ImageKind::kPng: return DecodePng;
        case ImageKind::kQoi:
        case ImageKind::kQoiBzip2: return DecodeQoi;
        case ImageKind::kGif: return DecodeGif;
        case ImageKind::kJpeg: return DecodeJpeg;
        default: return nullptr;
    }
}

// The record a decode job owns until its callback has run.
struct ImageDecodeJob {
    const uint8_t* block;
    size_t size;
    bool scale;
    Decoder decode;
    ImageDecodeCallback callback;
    uint64_t user;
};

void RunDecodeJob(void* argument)
{
    // Takes ownership before decoding, so the record is freed once the callback returns. The
    // encoded block is not freed here.
    std::unique_ptr<ImageDecodeJob> job(static_cast<ImageDecodeJob*>(argument));
    job->callback(job->decode(job->block, job->size, job->scale), job->user);
}

bool Submit(Decoder decode, const uint8_t* block, size_t size, ImageDecodeCallback callback, uint64_t user, int32_t token, bool scale)
{
    if (!block || size == 0 || !callback || !decode || !g_pJobManager) return false;
    auto* job = new ImageDecodeJob{block, size, scale, decode, callback, user};
    // After a successful submit the worker may already have deleted the record, so it must not be
    // touched again. A negative result leaves it owned here, hence the delete below.
    if (g_pJobManager->SubmitJob(RunDecodeJob, 0, job, token) >= 0) return true;
    delete job;
    return false;
}

}  // namespace

// Values below 1 become 1, so a 1 x 1 image still passes.
void Image_SetPixelBudget(int64_t pixels) { g_imageDecode.pixelBudget = std::max<int64_t>(pixels, 1); }
int64_t Image_PixelBudget() { return g_imageDecode.pixelBudget; }

PixelBlock PixelBlock::Allocate(int32_t width, int32_t height)
{
    PixelBlock b;
    if (width <= 0 || height <= 0 || width > kImageMaxSide || height > kImageMaxSide) {
        DebugConsole->Output("Image of %d x %d pixels refused: a side is out of range\n", width, height);
        return b;
    }
    // With both sides at most 16384 the pixels take at most 1,073,741,824 bytes, however high the
    // budget is set.
    const int64_t pixels = int64_t{width} * height;
    if (pixels > g_imageDecode.pixelBudget) {
        DebugConsole->Output("Image of %d x %d pixels refused: more than the %lld pixels an image may have\n", width, height,
                             static_cast<long long>(g_imageDecode.pixelBudget.load()));
        return b;
    }
    // The non-throwing new turns a shortage into null. The sizes are set only after this succeeds,
    // so a refused block keeps -1 x -1.
    b.pixels.reset(new (std::nothrow) uint8_t[static_cast<size_t>(pixels) * 4]);
    if (!b.pixels) {
        DebugConsole->Output("Image of %d x %d pixels refused: out of memory\n", width, height);
        return b;
    }
    b.width = width;
    b.height = height;
    return b;
}

ImageKind Image_Identify(const uint8_t* data, size_t size)
{
    if (!data || size < 4) return ImageKind::kUnknown;
    const uint32_t magic = Word(data);
    if (magic == 0x20574152u) return ImageKind::kRaw;       // "RAW "
    if (magic == 0x474E5089u) return ImageKind::kPng;       // "\x89PNG"
    if (magic == 0x716F6966u) return ImageKind::kQoi;       // "fioq"
    if (magic == 0x716F7A32u) return ImageKind::kQoiBzip2;  // "2zoq"
    if (magic == 0x38464947u) return ImageKind::kGif;       // "GIF8"
    // Only three bytes are compared, because the fourth belongs to the marker that follows and
    // differs between JPEG files.
    if ((magic & 0xFFFFFF) == 0xFFD8FF) return ImageKind::kJpeg;
    return ImageKind::kUnknown;
}

bool Image_ReadRaw(const uint8_t* data, size_t size, RawImage* out)
{
    // Identification vouches for four bytes only; the size test covers the rest of the header and
    // keeps size - 16 below from wrapping.
    if (Image_Identify(data, size) != ImageKind::kRaw || size < 16) return false;
    const auto w = static_cast<int32_t>(Word(data + 4)), h = static_cast<int32_t>(Word(data + 8));
    const bool rgba4 = Word(data + 12) == 1;
    if (w <= 0 || h <= 0 || w > kImageMaxSide || h > kImageMaxSide) return false;
    // A 2 x 2 rgba4 image needs 8 bytes, so its block must have at least 24. Extra bytes at the
    // end are accepted.
    if (uint64_t(w) * uint64_t(h) * (rgba4 ? 2u : 4u) > size - 16) return false;
    *out = RawImage{w, h, rgba4, data + 16};
    return true;
}

bool Image_ReadHeader(const uint8_t* data, size_t size, int32_t* width, int32_t* height)
{
    switch (Image_Identify(data, size)) {
        case ImageKind::kRaw: {
            RawImage raw;
            // The probe also requires the pixels to fit, so a truncated raw block fails here and
            // leaves width and height untouched.
            if (!Image_ReadRaw(data, size, &raw)) return false;
            *width = raw.width;
            *height = raw.height;
            return true;
        }
        case ImageKind::kPng: return PNG_GetSize(data, size, width, height);
        case ImageKind::kQoi:
        case ImageKind::kQoiBzip2: return QOI_GetSize(data, size, width, height);
        case ImageKind::kGif: return GIF_GetSize(data, size, width, height);
        case ImageKind::kJpeg: return JPEG_GetSize(data, size, width, height);
        default: return false;
    }
}

PixelBlock Image_Decode(const uint8_t* data, size_t size, bool scale)
{
    const Decoder decode = DecoderFor(Image_Identify(data, size));
    return decode ? decode(data, size, scale) : PixelBlock{};
}

void Image_Downsample(int32_t newWidth, int32_t newHeight, uint8_t* destination, int32_t oldWidth, int32_t oldHeight, const uint8_t* source)
{
    if (newWidth <= 0 || newHeight <= 0 || oldWidth <= 0 || oldHeight <= 0) return;
    // Steps are 16.16 fixed point: from 5 columns to 2 the step is 163840 (2.5), so column 1 reads
    // source columns 2 and 3.
    const int64_t stepX = (int64_t{oldWidth} << 16) / newWidth, stepY = (int64_t{oldHeight} << 16) / newHeight;
    // When reducing, both steps are at least 1.0, so reads stay at or ahead of the write position.
    // Enlarging in place would overwrite pixels still to be read.
    uint8_t* out = destination;
    for (int32_t i = 0; i < newHeight; ++i) {
        const int64_t y = std::min<int64_t>((i * stepY) >> 16, oldHeight - 1);
        // The last row pairs with itself instead of reading past the image.
        const int64_t y1 = std::min<int64_t>(y + 1, oldHeight - 1);
        const uint8_t* row0 = source + y * oldWidth * 4;
        const uint8_t* row1 = source + y1 * oldWidth * 4;
        for (int32_t j = 0; j < newWidth; ++j) {
            const int64_t x = std::min<int64_t>((j * stepX) >> 16, oldWidth - 1);
            const int64_t x1 = std::min<int64_t>(x + 1, oldWidth - 1);
            // Four bytes sum to at most 1020, so the shifted result fits a byte; it rounds down,
            // and alpha does not weight the colours.
            for (int c = 0; c < 4; ++c)
                *out++ = static_cast<uint8_t>((row0[x * 4 + c] + row0[x1 * 4 + c] + row1[x * 4 + c] + row1[x1 * 4 + c]) >> 2);
        }
    }
}

// Relaxed order is enough because no other data is published along with the scale.
void Image_SetGlobalTextureScale(int32_t scale) { g_imageDecode.globalTextureScale.store(scale, std::memory_order_relaxed); }
int32_t Image_GlobalTextureScale() { return g_imageDecode.globalTextureScale.load(std::memory_order_relaxed); }

// The calls named after a format do not check the block's kind; a mismatch is left to the decoder
// on the worker.
bool PNG_DecodeAsync(const uint8_t* block, size_t size, ImageDecodeCallback callback, uint64_t user, int32_t token, bool scale)
{
    return Submit(DecodePng, block, size, callback, user, token, scale);
}
bool QOI_DecodeAsync(const uint8_t* block, size_t size, ImageDecodeCallback callback, uint64_t user, int32_t token, bool scale)
{
    return Submit(DecodeQoi, block, size, callback, user, token, scale);
}
bool GIF_DecodeAsync(const uint8_t* block, size_t size, ImageDecodeCallback callback, uint64_t user, int32_t token, bool scale)
{
    return Submit(DecodeGif, block, size, callback, user, token, scale);
}
bool JPEG_DecodeAsync(const uint8_t* block, size_t size, ImageDecodeCallback callback, uint64_t user, int32_t token, bool scale)
{
    return Submit(DecodeJpeg, block, size, callback, user, token, scale);
}
bool Image_DecodeAsync(const uint8_t* block, size_t size, ImageDecodeCallback callback, uint64_t user, int32_t token, bool scale)
{
    // Identification runs on the calling thread and reads the block before Submit tests it; a null
    // or short block comes back unknown, gets no decoder and is refused.
    return Submit(DecoderFor(Image_Identify(block, size)), block, size, callback, user, token, scale);
}
