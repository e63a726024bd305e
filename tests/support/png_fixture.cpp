// Encoding test images as PNG through libpng's simplified writer.
#include "support/png_fixture.h"

#include <png.h>

#include <cstring>

// Turns RGBA words into an in-memory PNG by unpacking them to bytes and running libpng's writer
// twice, first for the size and then for the data. rgba must hold width * height words; a libpng
// failure gives an empty vector.
std::vector<uint8_t> Test_EncodePng(int32_t width, int32_t height, const std::vector<uint32_t>& rgba)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(rgba.size() * 4);
    // Lowest byte first: 0xFF0000FF becomes FF 00 00 FF, opaque red.
    for (size_t i = 0; i < rgba.size(); ++i)
        for (int c = 0; c < 4; ++c) pixels[i * 4 + c] = static_cast<uint8_t>(rgba[i] >> (8 * c));
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
    // The second call stores the length really written in size.
    out.resize(size);
    return out;
}

std::vector<uint8_t> Test_SolidPng(int32_t width, int32_t height, uint32_t rgba)
{
    return Test_EncodePng(width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, rgba));
}
