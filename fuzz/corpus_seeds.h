#pragma once
// Seeds of a fuzz target, made by our own writers: written into the first corpus folder named on
// the command line when that folder is empty, so that no binary seeds are kept in the tree.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console.h"

// Every target runs with the output console silenced: the readers explain each refusal there, and
// printing them would only slow the run.
inline DummyConsole g_fuzzQuietOutput;
inline const bool g_fuzzOutputQuieted = (OutputConsole = &g_fuzzQuietOutput, true);

template <class Seeds>  // a range of {file name, bytes} pairs
void Fuzz_WriteSeeds(int argc, char** argv, const Seeds& seeds)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] == '-') continue;
        std::error_code error;
        if (!std::filesystem::is_directory(arg, error) || !std::filesystem::is_empty(arg, error)) return;
        for (const auto& [name, bytes] : seeds) {
            const std::string path = std::string(arg) + "/" + name;
            if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(bytes.data(), 1, bytes.size(), f);
                std::fclose(f);
            }
        }
        return;  // only the first corpus folder
    }
}

// Network readers take their bytes as the reads bring them: the first input byte chooses the size of
// every read (1 to 256) and the rest is handed over in reads of that size.
template <class Read>  // void(const uint8_t* bytes, size_t count)
void Fuzz_ForEachRead(const uint8_t* data, size_t size, const Read& read)
{
    if (size < 1) return;
    const size_t step = data[0] + 1u;
    for (size_t at = 1; at < size; at += step) read(data + at, size - at < step ? size - at : step);
}
