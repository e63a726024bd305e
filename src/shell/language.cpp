// The language chunk "LANG": entry names and one text per entry and language.
#include "shell/language.h"
#include "shell/shell_state.h"

namespace {

std::string Text(const char* s) { return s ? s : ""; }

}  // namespace

bool Language_Load(GameFileCursor c)
{
    g_Shell.languages = LanguageTables{};
    c.Skip(4);
    const int32_t languageCount = c.I32();
    const int32_t entryCount = c.I32();
    if (!c.Ok()) return false;
    if (languageCount <= 0 || entryCount <= 0) return true;

    // entry names, then per language its name, region and texts: all 4-byte references
    const uint64_t words = uint64_t(entryCount) + uint64_t(languageCount) * (2 + uint64_t(entryCount));
    if (words * 4 > c.Remaining()) {
        c.Fail(std::to_string(languageCount) + " languages of " + std::to_string(entryCount) + " entries overflow the chunk");
        return false;
    }
    LanguageTables tables;
    tables.entryNames.reserve(size_t(entryCount));
    for (int32_t i = 0; i < entryCount; ++i) tables.entryNames.push_back(Text(c.String()));
    tables.languages.resize(size_t(languageCount));
    for (Language& language : tables.languages) {
        language.name = Text(c.String());
        language.region = Text(c.String());
        language.texts.reserve(size_t(entryCount));
        for (int32_t i = 0; i < entryCount; ++i) language.texts.push_back(Text(c.String()));
    }
    if (!c.Ok()) return false;
    tables.current = 0;
    g_Shell.languages = std::move(tables);
    return true;
}
