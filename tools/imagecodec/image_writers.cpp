// PNG, JPEG and GIF files written into memory by libpng, libjpeg and giflib.
// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imagecodec/image_writers.h"

namespace imagecodec {

// ---- PNG ------------------------------------------------------------------------------------------

namespace {

int Channels(int colourType)
{
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE: return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
        case PNG_COLOR_TYPE_RGB: return 3;
        default: return 4;
    }
}

void AppendBytes(png_structp png, png_bytep data, size_t count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}
void NoFlush(png_structp) {}

// One row as PNG stores it: samples packed from the most significant bit below 8 bits, big-endian
// at 16.
std::vector<uint8_t> PackRow(const PngImage& image, int32_t y)
{
    const int channels = Channels(image.colourType);
    const size_t count = size_t(image.width) * channels;
    const uint16_t* s = image.samples.data() + size_t(y) * count;
    std::vector<uint8_t> row((count * image.bitDepth + 7) / 8);
    for (size_t i = 0; i < count; ++i) {
        if (image.bitDepth == 16) {
            row[2 * i] = static_cast<uint8_t>(s[i] >> 8);
            row[2 * i + 1] = static_cast<uint8_t>(s[i]);
        } else if (image.bitDepth == 8) {
            row[i] = static_cast<uint8_t>(s[i]);
        } else {
            const size_t bit = i * image.bitDepth;
            row[bit / 8] |= static_cast<uint8_t>(s[i] << (8 - image.bitDepth - bit % 8));
        }
    }
    return row;
}

// Holds no objects with destructors: libpng leaves it by a long jump on error.
bool WritePng(png_structp png, png_infop info, const PngImage& image, std::vector<png_color>& palette, std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), image.bitDepth, image.colourType,
                 image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_color_16 colour{};
    colour.gray = image.transparent[0];
    colour.red = image.transparent[0];
    colour.green = image.transparent[1];
    colour.blue = image.transparent[2];
    if (!image.paletteAlpha.empty())
        png_set_tRNS(png, info, image.paletteAlpha.data(), static_cast<int>(image.paletteAlpha.size()), nullptr);
    else if (image.transparentColour) png_set_tRNS(png, info, nullptr, 0, &colour);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

std::vector<uint8_t> EncodePng(const PngImage& image)
{
    const size_t need = size_t(image.width) * image.height * Channels(image.colourType);
    if (image.width <= 0 || image.height <= 0 || image.samples.size() < need) return {};
    std::vector<std::vector<uint8_t>> rows;
    for (int32_t y = 0; y < image.height; ++y) rows.push_back(PackRow(image, y));
    std::vector<png_bytep> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    std::vector<png_color> palette;
    for (const auto& c : image.palette) palette.push_back(png_color{c[0], c[1], c[2]});
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info) png_set_write_fn(png, &out, AppendBytes, NoFlush);
    const bool ok = info && WritePng(png, info, image, palette, pointers);
    png_destroy_write_struct(&png, &info);
    return ok ? out : std::vector<uint8_t>{};
}

std::vector<uint8_t> EncodePngRgba(int32_t width, int32_t height, const std::vector<uint8_t>& rgba)
{
    PngImage image;
    image.width = width;
    image.height = height;
    image.samples.assign(rgba.begin(), rgba.end());
    return EncodePng(image);
}

// ---- JPEG -----------------------------------------------------------------------------------------

namespace {

struct JpegErrors {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};
void JpegFail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

// `stored`: the colour space the file keeps (JCS_UNKNOWN: the library's choice for the input).
bool WriteJpeg(jpeg_compress_struct& cinfo, JpegErrors& errors, const std::vector<uint8_t>& samples, int quality, bool progressive,
               J_COLOR_SPACE stored)
{
    if (setjmp(errors.jump)) return false;
    jpeg_set_defaults(&cinfo);
    if (stored != JCS_UNKNOWN) jpeg_set_colorspace(&cinfo, stored);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t pitch = size_t(cinfo.image_width) * cinfo.input_components;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(samples.data()) + pitch * cinfo.next_scanline;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

}  // namespace

namespace {

std::vector<uint8_t> Jpeg(int32_t width, int32_t height, int components, J_COLOR_SPACE given, J_COLOR_SPACE stored,
                          const std::vector<uint8_t>& samples, int quality, bool progressive)
{
    if (width <= 0 || height <= 0 || samples.size() < size_t(width) * height * components) return {};
    jpeg_compress_struct cinfo{};
    JpegErrors errors{};
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = JpegFail;
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = components;
    cinfo.in_color_space = given;
    const bool ok = WriteJpeg(cinfo, errors, samples, quality, progressive, stored);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out;
    if (ok && buffer) out.assign(buffer, buffer + size);
    std::free(buffer);
    return out;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(int32_t width, int32_t height, int components, const std::vector<uint8_t>& samples, int quality,
                                bool progressive)
{
    if (components != 1 && components != 3) return {};
    return Jpeg(width, height, components, components == 1 ? JCS_GRAYSCALE : JCS_RGB, JCS_UNKNOWN, samples, quality, progressive);
}

std::vector<uint8_t> EncodeJpegCmyk(int32_t width, int32_t height, const std::vector<uint8_t>& samples, int quality, bool ycck)
{
    return Jpeg(width, height, 4, JCS_CMYK, ycck ? JCS_YCCK : JCS_CMYK, samples, quality, false);
}

// ---- GIF ------------------------------------------------------------------------------------------

namespace {

int AppendGif(GifFileType* gif, const GifByteType* data, int count)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

// A colour map padded to a power of two (null for an empty palette).
ColorMapObject* MakeMap(const std::vector<std::array<uint8_t, 3>>& palette)
{
    if (palette.empty()) return nullptr;
    int size = 2;
    while (size < static_cast<int>(palette.size())) size *= 2;
    std::vector<GifColorType> colours(size_t(size), GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.size(); ++i) colours[i] = GifColorType{palette[i][0], palette[i][1], palette[i][2]};
    return GifMakeMapObject(size, colours.data());
}

bool WriteFrames(GifFileType* gif, const GifImage& image)
{
    ColorMapObject* global = MakeMap(image.globalPalette);
    int depth = global ? global->BitsPerPixel : 8;
    const int result = EGifPutScreenDesc(gif, image.width, image.height, depth, 0, global);
    GifFreeMapObject(global);
    if (result != GIF_OK) return false;
    for (const GifFrame& f : image.frames) {
        if (f.transparentIndex >= 0) {
            const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(f.transparentIndex)};
            if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_OK) return false;
        }
        ColorMapObject* local = MakeMap(f.localPalette);
        const int put = EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local);
        GifFreeMapObject(local);
        if (put != GIF_OK || f.indices.size() < size_t(f.width) * f.height) return false;
        // Interlaced frames are written in the four passes the format stores them in.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < (f.interlaced ? 4 : 1); ++pass) {
            for (int y = f.interlaced ? kStart[pass] : 0; y < f.height; y += f.interlaced ? kStep[pass] : 1) {
                auto* row = const_cast<GifPixelType*>(f.indices.data() + size_t(y) * f.width);
                if (EGifPutLine(gif, row, f.width) != GIF_OK) return false;
            }
        }
    }
    return true;
}

}  // namespace

std::vector<uint8_t> EncodeGif(const GifImage& image)
{
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendGif, &error);
    if (!gif) return {};
    EGifSetGifVersion(gif, true);
    const bool ok = WriteFrames(gif, image);
    EGifCloseFile(gif, &error);
    return ok ? out : std::vector<uint8_t>{};
}

}  // namespace imagecodec
