// libFuzzer target: the animation-curve chunk "ACRV" of arbitrary data files read into the curve
// table, its channels sampled and evaluated, the table freed. Seeds: files of our writer
// (gamedata::SequenceSamples), written into the first corpus folder when it is empty.
#include "sequence_fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    SequenceFuzz_Initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SequenceFuzz_Run(data, size, false);
    return 0;
}
