// libFuzzer target: the runner's QOI-style texture decoder, plain ("fioq") and bzip2-packed ("2zoq").
#include "corpus_seeds.h"
#include "image_fuzz_common.h"
#include "imagecodec/image_writers.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // 16 by 4 pixels of four bytes, all 200, so every pixel equals the one before it, unlike the
    // noise seeds.
    std::vector<uint8_t> flat(16 * 4 * 4, 200);
    const FuzzSeeds seeds = {{"noise.fioq", imagecodec::EncodeFioq(9, 6, FuzzImage_Rgba(9, 6))},
                             {"flat.fioq", imagecodec::EncodeFioq(16, 4, flat)},
                             {"noise.2zoq", imagecodec::Encode2zoq(9, 6, FuzzImage_Rgba(9, 6))}};
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs over 1 MiB, or refused by the size check, count as passed without reaching the
    // decoder.
    if (size > (1u << 20) || !FuzzImage_SmallEnough(data, size)) return 0;
    FuzzImage_Check(QOI_Decode(data, size));
    return 0;
}
