// libFuzzer target: the JPEG decoder (libjpeg through our reader and its error handling).
#include "corpus_seeds.h"
#include "image_fuzz_common.h"
#include "imagecodec/image_writers.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Grey takes one byte per pixel, 63 in all, and rgb three, 189. Neither 9 nor 7 is a multiple
    // of 8, so the seeds hold partly filled 8 by 8 blocks.
    std::vector<uint8_t> rgb, grey(9 * 7);
    for (size_t i = 0; i < 9 * 7 * 3; ++i) rgb.push_back(static_cast<uint8_t>(i * 11));
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 5);
    const FuzzSeeds seeds = {{"baseline.jpg", imagecodec::EncodeJpeg(9, 7, 3, rgb, 80, false)},
                             {"progressive.jpg", imagecodec::EncodeJpeg(9, 7, 3, rgb, 60, true)},
                             {"grey.jpg", imagecodec::EncodeJpeg(9, 7, 1, grey, 90, false)}};
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A block whose header cannot be read still passes this test, so ReadJPEG's own refusal is
    // exercised too.
    if (size > (1u << 20) || !FuzzImage_SmallEnough(data, size)) return 0;
    FuzzImage_Check(ReadJPEG(data, size));
    return 0;
}
