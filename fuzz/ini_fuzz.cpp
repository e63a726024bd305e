// libFuzzer target: the ini reader over arbitrary text. Whatever it reads, the writer's text must
// read back to the same sections and values, and writing that again must give the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corpus_seeds.h"
#include "data/ini_file.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"config", "[KEYS]\r\nUP=\"87.000000\"\r\nDOWN=\"83.000000\"\r\n[PADS]\r\nA=\"32769.000000\"\r\n"},
        {"grammar", "\xEF\xBB\xBF; comment\n[S]\nkey = value ; note\nq='a b' rest\nempty=\n#x\nk2=\"\"\n[T\n"},
        {"odd", "before=1\n[ a ]\n=\nno equals\nk=1\n[b]k=[c]\n"},
    };
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const IniFile first(std::string_view(reinterpret_cast<const char*>(data), size));
    const IniFile second(first.Text());
    const std::string text = second.Text();
    if (IniFile(text).Text() != text) std::abort();
    // A value holding a double quote cannot be written back quoted; every other file reads back
    // with the same lookups.
    for (const IniSection& section : first.Sections()) {
        for (const IniEntry& entry : section.entries) {
            if (entry.value.find('"') != std::string::npos) return 0;
        }
    }
    for (const IniSection& section : first.Sections()) {
        for (const IniEntry& entry : section.entries) {
            const IniEntry* a = first.FindKey(section.name, entry.key);
            const IniEntry* b = second.FindKey(section.name, entry.key);
            if (!a != !b || (a && a->value != b->value)) std::abort();
        }
    }
    return 0;
}
