// libFuzzer target: the particle systems chunk "PSYS" of a data file over arbitrary bytes.
#include "particle_fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    particle_fuzz::WriteSeeds(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return particle_fuzz::Run(GameFile_Tag("PSYS"), data, size); }
