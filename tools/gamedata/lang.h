#pragma once
// The language chunk "LANG": 0 a word the runner does not read, 4 language count L, 8 entry count
// E, 12 E entry names (strings), then L records of language name, region and E texts (strings).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamedata/writer.h"

namespace gamedata {

struct LangLanguage {
    std::string name;
    std::string region;
    std::vector<std::string> texts;  // written as given, one per entry name
};

struct Lang {
    uint32_t head = 1;
    std::vector<std::string> entryNames;
    std::vector<LangLanguage> languages;
    // Counts written in place of the list sizes (for damaged or odd chunks).
    std::optional<int32_t> languageCount;
    std::optional<int32_t> entryCount;
};

Chunk WriteLang(Writer& writer, const Lang& lang);

}  // namespace gamedata
