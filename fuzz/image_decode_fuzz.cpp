// libFuzzer target: the image block reader (identification, header reads and PNG decoding through
// libpng) over arbitrary bytes. Seeds are made by the first run: small PNG images written by
// libpng into the first corpus folder when it is empty, so no binary seeds are kept in the tree.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "corpus_seeds.h"
#include "gfx/image_decode.h"

namespace {

std::vector<uint8_t> Png(uint32_t width, uint32_t height, uint32_t format)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37);
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (arg[0] == '-') continue;
        std::error_code ec;
        if (!std::filesystem::is_directory(arg, ec) || !std::filesystem::is_empty(arg, ec)) break;
        const std::vector<uint8_t> seeds[] = {Png(3, 2, PNG_FORMAT_RGBA), Png(7, 5, PNG_FORMAT_GRAY), Png(4, 4, PNG_FORMAT_RGB)};
        int n = 0;
        for (const std::vector<uint8_t>& s : seeds) {
            const std::string path = std::string(arg) + "/seed" + std::to_string(n++) + ".png";
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(s.data(), 1, s.size(), f);
                std::fclose(f);
            }
        }
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    const auto n = static_cast<uint32_t>(size);
    (void)Image_Identify(data, n);
    RawImage raw;
    if (Image_ReadRaw(data, n, &raw) && raw.width > 0) (void)raw.pixels[0];
    int32_t width = 0, height = 0;
    // Images whose header claims many pixels would only measure the allocator.
    if (!Image_ReadHeader(data, n, &width, &height) || int64_t{width} * height > (1 << 22)) return 0;
    const PixelBlock pixels = Image_Decode(data, size, true);
    if (pixels && (pixels.width <= 0 || pixels.height <= 0)) __builtin_trap();
    return 0;
}
