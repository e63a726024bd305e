// Identifying, measuring and decoding image blocks (PNG through libpng, the raw block in place).
#include "gfx/image_decode.h"

#include <png.h>

#include <cstring>

namespace {

uint32_t Word(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// libpng's simplified reader; `image` is released on every path.
bool BeginPng(const uint8_t* data, uint32_t size, png_image* image)
{
    std::memset(image, 0, sizeof *image);
    image->version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(image, data, size)) return false;
    if (image->width == 0 || image->height == 0 || image->width > uint32_t(kImageMaxSide) || image->height > uint32_t(kImageMaxSide)) {
        png_image_free(image);
        return false;
    }
    return true;
}

}  // namespace

ImageKind Image_Identify(const uint8_t* data, uint32_t size)
{
    if (!data || size < 4) return ImageKind::kUnknown;
    const uint32_t magic = Word(data);
    if (magic == 0x20574152u) return ImageKind::kRaw;       // "RAW "
    if (magic == 0x474E5089u) return ImageKind::kPng;       // "\x89PNG"
    if (magic == 0x716F6966u) return ImageKind::kQoi;       // "fioq"
    if (magic == 0x716F7A32u) return ImageKind::kQoiBzip2;  // "2zoq"
    if (magic == 0x38464947u) return ImageKind::kGif;       // "GIF8"
    if ((magic & 0xFFFFFF) == 0xFFD8FF) return ImageKind::kJpeg;
    return ImageKind::kUnknown;
}

bool Image_ReadRaw(const uint8_t* data, uint32_t size, RawImage* out)
{
    if (Image_Identify(data, size) != ImageKind::kRaw || size < 16) return false;
    const auto w = static_cast<int32_t>(Word(data + 4)), h = static_cast<int32_t>(Word(data + 8));
    const bool rgba4 = Word(data + 12) == 1;
    if (w <= 0 || h <= 0 || w > kImageMaxSide || h > kImageMaxSide) return false;
    if (uint64_t(w) * uint64_t(h) * (rgba4 ? 2u : 4u) > size - 16) return false;
    *out = RawImage{w, h, rgba4, data + 16};
    return true;
}

bool Image_ReadHeader(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height)
{
    switch (Image_Identify(data, size)) {
        case ImageKind::kRaw: {
            RawImage raw;
            if (!Image_ReadRaw(data, size, &raw)) return false;
            *width = raw.width;
            *height = raw.height;
            return true;
        }
        case ImageKind::kPng: {
            png_image image;
            if (!BeginPng(data, size, &image)) return false;
            *width = static_cast<int32_t>(image.width);
            *height = static_cast<int32_t>(image.height);
            png_image_free(&image);
            return true;
        }
        default: return false;
    }
}

bool Image_Decode(const uint8_t* data, uint32_t size, std::vector<uint8_t>* rgba, int32_t* width, int32_t* height)
{
    if (Image_Identify(data, size) != ImageKind::kPng) return false;
    png_image image;
    if (!BeginPng(data, size, &image)) return false;
    image.format = PNG_FORMAT_RGBA;
    rgba->assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) {
        png_image_free(&image);
        rgba->clear();
        return false;
    }
    *width = static_cast<int32_t>(image.width);
    *height = static_cast<int32_t>(image.height);
    return true;
}
