// libFuzzer target: the PNG decoder (libpng through our reader) with and without the texture scale.
#include "corpus_seeds.h"
#include "image_fuzz_common.h"
#include "imagecodec/image_writers.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    using imagecodec::PngImage;
    // The 15 samples fill 5 by 3 pixels, and i % 3 keeps each index within the three palette
    // colours.
    PngImage palette{5, 3, 3, 4, true, {}, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}}, {0, 128}, false, {}};
    for (int i = 0; i < 15; ++i) palette.samples.push_back(static_cast<uint16_t>(i % 3));
    // Sixteen samples for 4 by 4 pixels, the largest 15 * 4000 = 60000, which still fits 16 bits.
    PngImage grey16{4, 4, 0, 16, false, {}, {}, {}, true, {1000, 0, 0}};
    for (int i = 0; i < 16; ++i) grey16.samples.push_back(static_cast<uint16_t>(i * 4000));
    const FuzzSeeds seeds = {{"rgba.png", imagecodec::EncodePngRgba(7, 5, FuzzImage_Rgba(7, 5))},
                             {"palette.png", imagecodec::EncodePng(palette)},
                             {"grey16.png", imagecodec::EncodePng(grey16)}};
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20) || !FuzzImage_SmallEnough(data, size)) return 0;
    FuzzImage_Check(PNG_LoadFromMemory(data, size, false));
    // The scale is global state, so it goes back to 1 after the second load; otherwise the next
    // input's first load would run at 2.
    Image_SetGlobalTextureScale(2);
    FuzzImage_Check(PNG_LoadFromMemory(data, size, true));
    Image_SetGlobalTextureScale(1);
    return 0;
}
