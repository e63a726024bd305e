// PNG decoding through libpng's sequential reader: every colour type and depth to 8-bit RGBA, read
// from a memory block, with the global texture scale applied by halving.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "gfx/image_decode.h"

namespace {

// One decode in progress. libpng reports errors by a long jump back into the routine that set the
// jump point, so the routines that call libpng below hold only plain data in their frames; the
// reader itself is released by its destructor once they have returned.
struct PngReader {
    const uint8_t* block = nullptr;
    size_t size = 0;
    size_t pos = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0, height = 0;

    PngReader(const uint8_t* b, size_t n) : block(b), size(n) {}
    ~PngReader()
    {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
};

void ReadBytes(png_structp png, png_bytep out, size_t count)
{
    auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
    if (count > r->size - r->pos) png_error(png, "read past the end of the block");
    std::memcpy(out, r->block + r->pos, count);
    r->pos += count;
}

void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

bool IsPng(const uint8_t* block, size_t size) { return block && size >= 8 && png_sig_cmp(block, 0, 8) == 0; }

// The header and the transformations to 8-bit RGBA; false on a libpng error or an image that is
// empty or larger than the limit.
bool ReadHeader(PngReader& r)
{
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!r.png) return false;
    r.info = png_create_info_struct(r.png);
    if (!r.info) return false;
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_user_limits(r.png, kImageMaxSide, kImageMaxSide);
    r.pos = 8;
    png_set_read_fn(r.png, &r, ReadBytes);
    png_set_sig_bytes(r.png, 8);
    png_read_info(r.png, r.info);

    int depth = 0, colourType = 0;
    png_get_IHDR(r.png, r.info, &r.width, &r.height, &depth, &colourType, nullptr, nullptr, nullptr);
    const bool transparency = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE || depth < 8 || transparency) png_set_expand(r.png);
    if (depth == 16) png_set_strip_16(r.png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.png);
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !transparency) png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    return r.width > 0 && r.height > 0 && png_get_rowbytes(r.png, r.info) == size_t(r.width) * 4;
}

bool ReadRows(PngReader& r, png_bytep* rows)
{
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_image(r.png, rows);
    return true;
}

void Fail(const char* why) { OutputConsole->Output("%s", why); }

}  // namespace

bool PNG_GetSize(const uint8_t* block, size_t size, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    if (!IsPng(block, size)) return false;
    PngReader r(block, size);
    if (!ReadHeader(r)) return false;
    *width = static_cast<int32_t>(r.width);
    *height = static_cast<int32_t>(r.height);
    return true;
}

PixelBlock PNG_LoadFromMemory(const uint8_t* block, size_t size, bool scale)
{
    if (!IsPng(block, size)) {
        Fail("Not a PNG\n");
        return {};
    }
    PngReader r(block, size);
    if (!ReadHeader(r)) {
        Fail("ReadPNG :: a PNG error occured\n");
        return {};
    }
    if (r.width > png_uint_32(kImageMaxSide) || r.height > png_uint_32(kImageMaxSide)) {
        Fail("ReadPNG :: the image is too large\n");
        return {};
    }
    PixelBlock out = PixelBlock::Allocate(static_cast<int32_t>(r.width), static_cast<int32_t>(r.height));
    if (!out) return {};
    std::vector<png_bytep> rows(r.height);
    for (png_uint_32 y = 0; y < r.height; ++y) rows[y] = out.pixels.get() + size_t(y) * r.width * 4;
    if (!ReadRows(r, rows.data())) {
        Fail("ReadPNG :: a PNG error occured\n");
        return {};
    }
    for (int32_t s = scale ? Image_GlobalTextureScale() : 1; s >= 2 && out.width >= 2 && out.height >= 2; s /= 2) {
        Image_Downsample(out.width / 2, out.height / 2, out.pixels.get(), out.width, out.height, out.pixels.get());
        out.width /= 2;
        out.height /= 2;
    }
    return out;
}
