// libFuzzer target: the memory stream's readers over arbitrary bytes: hex text, every field reader,
// and stream inflation (a length and a zlib stream, or the whole block). Nothing may be read or
// written outside the stream's block.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "core/console.h"
#include "core/memory_manager.h"
#include "corpus_seeds.h"
#include "data/memory_stream.h"

namespace {
DummyConsole g_quiet;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    DebugConsole = OutputConsole = ErrorConsole = ReleaseConsole = &g_quiet;
    std::string packed(64, '\0');
    uLongf n = packed.size();
    compress(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>("seed seed seed seed"), 19);
    packed.resize(n);
    const uint32_t length = static_cast<uint32_t>(n);
    std::string framed(reinterpret_cast<const char*>(&length), 4);
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"hex", "2F010000050000006865"},
        {"zlib", framed + packed},
        {"whole", std::string(4, '\0') + packed},
    };
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CStream hex;
    hex.FromHex(text.c_str());
    while (hex.position < hex.size) {
        hex.ReadInt32();
        MemoryManager_Free(hex.ReadString());
        hex.ReadDouble();
        hex.ReadInt64();
    }
    (void)hex.ToHex();

    CStream input(static_cast<int64_t>(size));
    input.WriteBytes(data, static_cast<int64_t>(size));
    input.Seek(0, 0);
    delete ZDecompressStream(&input);
    return 0;
}
