// libFuzzer target: secure map data read back. The first byte chooses whether the rest follows this
// machine's tag (so that the base64 and JSON readers are reached) or stands alone; whatever loads
// must be a live map, and is destroyed after each input.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corpus_seeds.h"
#include "data/ds.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "data/ds_secure.h"

namespace {

std::string Machine() { return "fuzz-machine-0123456789"; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    DsSecure_SetMachineIdSource(Machine);
    const int32_t map = DsMap_CreateWithEntries({{"score", 42}, {"name", 0, "ada"}});
    const std::string data = DsSecure_Encode(map);
    const std::string empty = DsSecure_Encode(-1);
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"map", "\x01" + data.substr(kDsSecureTagLength)},
        {"empty", "\x01" + empty.substr(kDsSecureTagLength)},
        {"whole", std::string("\x00", 1) + data},
        {"not_json", "\x01" "bm90IGpzb24A"},
    };
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const bool tagged = data[0] & 1;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string bytes = tagged ? DsSecure_MachineTag() + rest : rest;
    const int32_t map = DsSecure_Decode(bytes.data(), bytes.size());
    if (map >= 0) {
        DsMutexLock lock;
        if (!DsMap_Get(map)) __builtin_trap();
        DsMap_Destroy(map);
    }
    return 0;
}
