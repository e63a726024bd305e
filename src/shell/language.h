#pragma once
// The language chunk "LANG": entry names and, per language, its name, region and one text per
// entry. The runner keeps the tables; nothing else consults them yet.
#include <cstdint>
#include <string>
#include <vector>

#include "core/game_file_cursor.h"

struct Language {
    std::string name;
    std::string region;
    std::vector<std::string> texts;  // one per entry name
};

struct LanguageTables {
    std::vector<std::string> entryNames;
    std::vector<Language> languages;
    int32_t current = -1;  // 0 once a chunk with languages and entries is read, else -1
};

extern LanguageTables& g_Languages;  // a member of the shell's state record

// Reads "LANG" (the cursor's window is the chunk data), replacing the tables. A language or entry
// count of 0 or less leaves the tables empty and the current language -1. Returns false, with the
// tables empty, when the chunk does not fit its data (the file image then holds the failure).
bool Language_Load(GameFileCursor chunk);
