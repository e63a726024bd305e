// libFuzzer target: the JSON readers over arbitrary text. json_parse's conversion and json_decode's
// map building must take any text; what parses into a value must stringify, and that text must
// parse again to a value that stringifies the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/gc.h"
#include "data/ds.h"
#include "data/json.h"
#include "fuzz/corpus_seeds.h"
#include "script/error_report.h"

namespace {
DummyConsole g_quiet;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    DebugConsole = ErrorConsole = ReleaseConsole = &g_quiet;
    Error_SetHeadless(true);
    GC_StartThread();
    std::atexit([] {
        GC_StopThread();
        GC_FullCollect();
    });
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"object", "{\"a\":1.0,\"b\":\"x\",\"c\":{\"d\":[1,2,null,true]},\"e\":\"@@nan$$\"}"},
        {"markers", "[\"@i64@20000000000001$i64$\",\"@@infinity$$\",\"@@-infinity$$\",5000000000,-0.0]"},
        {"text", "\xEF\xBB\xBF hello"},
        {"deep", std::string(128, '[') + std::string(128, ']')},
    };
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    RValue value;
    value.flags = 0;
    value.kind = KIND_UNDEFINED;
    if (JSON_ParseToValue(&value, text.c_str())) {
        const std::string first = JSON_Stringify(&value, false);
        RValue again;
        again.flags = 0;
        again.kind = KIND_UNDEFINED;
        if (!JSON_ParseToValue(&again, first.c_str()) && first != "null") std::abort();
        if (first != "null" && JSON_Stringify(&again, false) != first) std::abort();
        RValue_Destroy(&again);
    }
    RValue_Destroy(&value);
    const int32_t map = JSON_DecodeToMap(text.c_str());
    if (map >= 0) JSON_EncodeMap(map, true);
    DS_ClearAll();
    GC_FullCollect();
    return 0;
}
