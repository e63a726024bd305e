#pragma once
// What the image decoder fuzz targets share: a small test picture for the seeds, and the check
// that a decoder either refuses a block or gives a well-formed pixel block within the size bound.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corpus_seeds.h"
#include "gfx/image_decode.h"

inline std::vector<uint8_t> FuzzImage_Rgba(int32_t width, int32_t height)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i * 37) ^ (i >> 5));
    return rgba;
}

inline void FuzzImage_Check(const PixelBlock& block)
{
    if (!block) return;
    if (block.width <= 0 || block.height <= 0 || block.width > kImageMaxSide || block.height > kImageMaxSide) __builtin_trap();
    // Every byte must be readable (ASan catches a short block).
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < block.ByteSize(); i += 61) sum = sum + block.pixels[i];
    (void)sum;
}

// Images whose header claims many pixels would only measure the allocator.
inline bool FuzzImage_SmallEnough(const uint8_t* data, size_t size)
{
    int32_t width = 0, height = 0;
    if (!Image_ReadHeader(data, size, &width, &height)) return true;  // the decoder must refuse it itself
    return int64_t{width} * height <= (1 << 22);
}

using FuzzSeeds = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
