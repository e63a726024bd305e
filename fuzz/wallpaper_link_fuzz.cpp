// libFuzzer target: the live-wallpaper link's reader over arbitrary bytes from the host, cut into
// reads at a point the input chooses. Whatever arrives (lengths out of bounds, partial messages,
// text that is not JSON, values of any kind) must leave the reader inside its buffers and the
// configuration a struct.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/gc.h"
#include "core/rvalue.h"
#include "corpus_seeds.h"
#include "data/json.h"
#include "script/error_report.h"
#include "shell/wallpaper_link.h"

namespace {

DummyConsole g_quiet;

std::string Framed(const std::string& body)
{
    const auto n = static_cast<uint32_t>(body.size());
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return out + body;
}

// A configuration to merge into, made once as the game would.
void DefineSettings()
{
    RValue definition;
    definition.flags = 0;
    definition.kind = KIND_UNDEFINED;
    JSON_ParseToValue(&definition,
                      R"([{"name":"speed","value":2},{"type":"section","name":"s","children":[{"name":"c","value":"x"}]}])");
    RValue result;
    result.flags = 0;
    result.kind = KIND_UNDEFINED;
    F_WallpaperSetConfig(result, nullptr, nullptr, 1, &definition);
    RValue_Destroy(&definition);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    DebugConsole = OutputConsole = ErrorConsole = ReleaseConsole = &g_quiet;
    Error_SetHeadless(true);
    DefineSettings();
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"update", "\x01" + Framed(R"({"type":"config_update","value":{"speed":5,"s":{"c":"y"},"new":true}})")},
        {"reset", "\x02" + Framed(R"({"type":"config_reset"})") + Framed(R"({"type":"connected","value":{"s":1}})")},
        {"bad", "\x03" + Framed("[1]") + Framed("{oops") + std::string("\xff\xff\xff\x7f", 4)},
    };
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t count = size - 1;
    const size_t cut = count ? data[0] % (count + 1) : 0;
    NetworkManager link;
    if (link.Receive(bytes, static_cast<int32_t>(cut))) link.Receive(bytes + cut, static_cast<int32_t>(count - cut));
    if (!Wallpaper_GetConfig()) std::abort();
    GC_FullCollect();
    return 0;
}
