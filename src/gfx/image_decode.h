#pragma once
// Image blocks as texture pages, external texture files and run-time images carry them, turned
// into pixels. Four encoded formats are read: PNG (libpng), JPEG (libjpeg), GIF (giflib, first
// frame) and the runner's own QOI-style texture, plain ("fioq") or packed with bzip2 ("2zoq");
// the raw "RAW " block is read in place. The callers pick the format by the block's first four
// bytes (Image_Identify).
//
// Every decoder gives a PixelBlock: width x height pixels of 4 bytes (red, green, blue, alpha, not
// premultiplied), rows top first without padding, owned by whoever receives it. A block that cannot
// be read gives an empty PixelBlock (width and height -1) and one line on the debug console; no
// decoder crashes or reads outside the block on any input. Images wider or higher than
// kImageMaxSide, or with more pixels than the pixel budget, are refused before pixel memory is
// taken, so that a small block whose header claims a huge image costs nothing; pixel memory that
// cannot be had refuses the image too (never an abort).
//
// Each format has a synchronous decode, a size probe that reads only the header, and an
// asynchronous decode that runs as a job on the job manager's workers and hands the result to a
// callback on the worker thread (the callback passes it on to the main thread itself). The
// synchronous decoders may run on any thread; they share nothing but the global texture scale.
#include <cstddef>
#include <cstdint>
#include <memory>

enum class ImageKind : int32_t { kUnknown, kRaw, kPng, kQoi, kQoiBzip2, kGif, kJpeg };

constexpr int32_t kImageMaxSide = 16384;

// The most pixels one decoded image may have: a setting, 64 megapixels at start (a 8192 x 8192
// texture page holds exactly that).
constexpr int64_t kImageDefaultPixelBudget = int64_t{8192} * 8192;
void Image_SetPixelBudget(int64_t pixels);
int64_t Image_PixelBudget();

struct PixelBlock {
    std::unique_ptr<uint8_t[]> pixels;  // null after a failure
    int32_t width = -1, height = -1;

    explicit operator bool() const { return pixels != nullptr; }
    size_t ByteSize() const { return pixels ? size_t(width) * size_t(height) * 4 : 0; }
    // A block of the given size whose bytes are not set yet; an empty block (and one line on the
    // debug console) for a side outside 1..kImageMaxSide, a size past the pixel budget, or memory
    // that cannot be had.
    static PixelBlock Allocate(int32_t width, int32_t height);
};

ImageKind Image_Identify(const uint8_t* data, size_t size);
// Width and height from the header of any recognised kind (the PNG size is before scaling).
bool Image_ReadHeader(const uint8_t* data, size_t size, int32_t* width, int32_t* height);
// Decodes any encoded kind: PNG with the global texture scale when `scale` is set, GIF with the
// colour bleed on (as textures want it). Raw blocks are not decoded here (Image_ReadRaw).
PixelBlock Image_Decode(const uint8_t* data, size_t size, bool scale);

// The "RAW " block: "RAW ", width, height, format code (1: 16-bit rgba4, else 32-bit RGBA), then
// tightly packed rows from byte 16. False when the header is short or the pixels do not fit.
struct RawImage {
    int32_t width, height;
    bool rgba4;
    const uint8_t* pixels;
};
bool Image_ReadRaw(const uint8_t* data, size_t size, RawImage* out);

// ---- PNG -----------------------------------------------------------------------------------------
// Every colour type and depth becomes 8-bit RGBA: grey is spread to red, green and blue, palettes
// are expanded (their transparency entries become alpha), 16-bit channels keep their high byte, and
// an image without alpha or transparency entries gets alpha 255. Interlaced images are read whole.
// With `scale` the image is halved once per factor of 2 of the global texture scale while it is at
// least 2 x 2.
PixelBlock PNG_LoadFromMemory(const uint8_t* block, size_t size, bool scale);
bool PNG_GetSize(const uint8_t* block, size_t size, int32_t* width, int32_t* height);

// ---- the QOI-style texture -----------------------------------------------------------------------
// "fioq": the magic, u16 width, u16 height (1..65535), a 32-bit word the decoder does not read (our
// encoder writes the operation stream's byte count there), then the operation stream.
// "2zoq": the magic, u16 width, u16 height, u32 unpacked byte count, then one bzip2 stream that
// unpacks to a complete "fioq" image of the same size. A stream that ends before every pixel is out
// is refused; a run that passes the last pixel stops there.
PixelBlock QOI_Decode(const uint8_t* block, size_t size);
bool QOI_GetSize(const uint8_t* block, size_t size, int32_t* width, int32_t* height);

// ---- GIF -----------------------------------------------------------------------------------------
// The first frame over the logical screen: its local colour map (else the global one) gives the
// colours, the last graphics control extension before it the transparent index (alpha 0, else
// 255); pixels of the screen outside a smaller frame are transparent black. A frame that reaches
// outside the screen, or a file without any colour map, is refused. With `bleed`, every transparent
// pixel takes the average colour of the opaque pixels around it (alpha stays 0), so that filtering
// at the edge of a shape does not darken it.
PixelBlock ReadGIF(const uint8_t* block, size_t size, bool bleed);
bool GIF_GetSize(const uint8_t* block, size_t size, int32_t* width, int32_t* height);

// ---- JPEG ----------------------------------------------------------------------------------------
// Baseline and progressive; grey pixels v become v, v, v, 255, colour pixels get alpha 255, and
// four-component images (CMYK, YCCK) become opaque RGB (inks read inverted where an Adobe segment
// says so, as print applications write them). A block cut short reads as if it ended there.
PixelBlock ReadJPEG(const uint8_t* block, size_t size);
bool JPEG_GetSize(const uint8_t* block, size_t size, int32_t* width, int32_t* height);

// ---- shared ----------------------------------------------------------------------------------------
// Box-filtered reduction: destination pixel (j, i) averages the 2 x 2 source pixels at
// (j * oldW / newW, i * oldH / newH) in 16.16 steps (the second column and row clamped to the
// image). The destination may be the source block (rows are written in order).
void Image_Downsample(int32_t newWidth, int32_t newHeight, uint8_t* destination, int32_t oldWidth, int32_t oldHeight,
                      const uint8_t* source);

// The global texture scale (texture_global_scale): PNG images decoded with the scale flag are halved
// log2(scale) times. A positive power of two; 1 at start. Read by decode jobs without a lock.
void Image_SetGlobalTextureScale(int32_t scale);
int32_t Image_GlobalTextureScale();

// ---- asynchronous decodes --------------------------------------------------------------------------
// The callback runs on the worker with the decoded block (empty on failure) and the user data. The
// encoded block stays the caller's and must stay alive until the callback ran. False (nothing
// queued, the callback never runs) for a null block, size 0, no callback, or no job manager.
using ImageDecodeCallback = void (*)(PixelBlock pixels, uint64_t user);
bool PNG_DecodeAsync(const uint8_t* block, size_t size, ImageDecodeCallback callback, uint64_t user, int32_t token, bool scale);
bool QOI_DecodeAsync(const uint8_t* block, size_t size, ImageDecodeCallback callback, uint64_t user, int32_t token, bool scale);
bool GIF_DecodeAsync(const uint8_t* block, size_t size, ImageDecodeCallback callback, uint64_t user, int32_t token, bool scale);
bool JPEG_DecodeAsync(const uint8_t* block, size_t size, ImageDecodeCallback callback, uint64_t user, int32_t token, bool scale);
// The decode job for a block's kind (PNG, either QOI form, GIF, JPEG); false for other kinds.
bool Image_DecodeAsync(const uint8_t* block, size_t size, ImageDecodeCallback callback, uint64_t user, int32_t token, bool scale);
