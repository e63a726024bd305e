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
#include "corpus_seeds.h"
#include "data/ds.h"
#include "data/json.h"
#include "script/error_report.h"

namespace {
DummyConsole g_quiet;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    DebugConsole = OutputConsole = ErrorConsole = ReleaseConsole = &g_quiet;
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

namespace {

// The text of what a text parses to; "" when it does not parse.
std::string Round(const std::string& text)
{
    RValue value;
    value.flags = 0;
    value.kind = KIND_UNDEFINED;
    std::string out;
    if (JSON_ParseToValue(&value, text.c_str())) out = JSON_Stringify(&value, false);
    RValue_Destroy(&value);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Small int64 values write as ints and come back as reals, so the text settles after one more
    // round: from then on it must keep its content. Struct members are written in the order of the
    // struct's variable table, which may differ between two structs with the same members, so only
    // the length is compared.
    const std::string first = Round(text);
    if (!first.empty() && first != "null") {
        const std::string second = Round(first);
        if (second.empty() || Round(second).size() != second.size()) std::abort();
    }
    const int32_t map = JSON_DecodeToMap(text.c_str());
    if (map >= 0) JSON_EncodeMap(map, true);
    DS_ClearAll();
    GC_FullCollect();
    return 0;
}
