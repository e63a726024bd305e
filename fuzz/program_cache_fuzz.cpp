// libFuzzer target: the entry reader of the kept GL programs over arbitrary bytes, read as an
// entry of a fixed driver and code (never a crash, never a read outside), and an entry written by
// the encoder from the input's pieces, which must read back to its payload, and which must be
// refused once any one byte of it is changed or it is cut short.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "corpus_seeds.h"
#include "platform/gpu/gl/gl_program_cache.h"

namespace {

const std::string kDriver = "vendor\nrenderer\n4.5\n4.50\n34655 ";
const std::vector<std::string> kCodes = {"#version 330 core\nvoid main() {}\n",
                                         "#version 330 core\nout vec4 o;\nvoid main() { o = vec4(1.0); }\n"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"program", GlProgramCache_Encode(kGlCacheProgram, kDriver, kCodes, {0x5F, 0x87, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8})},
        {"shader", GlProgramCache_Encode(kGlCacheShader, kDriver, {"35633", kCodes[0]}, {2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0})},
    };
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> payload;
    GlProgramCache_Decode(data, size, kGlCacheProgram, kDriver, kCodes, &payload);
    GlProgramCache_Decode(data, size, kGlCacheShader, kDriver, {"35633", kCodes[0]}, &payload);

    // The input's thirds as the driver, one code and the payload of an entry written by the encoder.
    const size_t third = size / 3;
    const std::string driver(reinterpret_cast<const char*>(data), third);
    const std::vector<std::string> codes = {std::string(reinterpret_cast<const char*>(data) + third, third)};
    const std::vector<uint8_t> wanted(data + 2 * third, data + size);
    std::vector<uint8_t> entry = GlProgramCache_Encode(kGlCacheProgram, driver, codes, wanted);
    if (!GlProgramCache_Decode(entry.data(), entry.size(), kGlCacheProgram, driver, codes, &payload) || payload != wanted) std::abort();
    if (GlProgramCache_Decode(entry.data(), entry.size() - 1, kGlCacheProgram, driver, codes, &payload)) std::abort();
    const size_t at = size > 0 ? data[0] * entry.size() / 256 : 0;
    entry[at] ^= static_cast<uint8_t>(size > 1 ? data[1] | 1 : 1);
    if (GlProgramCache_Decode(entry.data(), entry.size(), kGlCacheProgram, driver, codes, &payload)) std::abort();
    return 0;
}
