// libFuzzer target: the "hiscore.dat" reader over arbitrary bytes. Whatever it loads, the writer's
// bytes for that table must load back to the same table, and writing it again must give the same
// bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "corpus_seeds.h"
#include "data/highscore.h"

namespace {

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    HighScore_Clear();
    HighScore_Add("abcde", 900);
    HighScore_Add("", 500);
    HighScore_Add("\xC3\xA9t\xC3\xA9", 10);
    const std::string table = Text(HighScore_SaveBytes());
    HighScore_Clear();
    const std::string cleared = Text(HighScore_SaveBytes());
    std::string tooLong = table;
    tooLong[8] = static_cast<char>(0x2C);  // the first record claims 300 bytes
    tooLong[9] = 1;
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"table", table},
        {"cleared", cleared},
        {"too_long", tooLong},
        {"short", table.substr(0, 30)},
    };
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HighScore_Clear();
    HighScore_LoadBytes(data, size);
    const std::vector<uint8_t> first = HighScore_SaveBytes();
    HighScore_Clear();
    if (!HighScore_LoadBytes(first.data(), first.size())) std::abort();
    if (HighScore_SaveBytes() != first) std::abort();
    return 0;
}
