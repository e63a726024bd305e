#pragma once
// Inputs that once crashed a fuzz target are kept in fuzz/regressions/<target>/ of the source tree,
// one file each. The test that shows the fault makes its input with our writers; run with
// ORV_WRITE_FUZZ_REGRESSIONS set to the regressions folder, it writes that input there as well, so
// every kept file can be made again from the code.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline void FuzzRegression_Keep(const char* target, const char* name, const std::vector<uint8_t>& bytes)
{
    const char* folder = std::getenv("ORV_WRITE_FUZZ_REGRESSIONS");
    if (!folder || !*folder) return;
    const std::filesystem::path dir = std::filesystem::path(folder) / target;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void FuzzRegression_Keep(const char* target, const char* name, const std::string& text)
{
    FuzzRegression_Keep(target, name, std::vector<uint8_t>(text.begin(), text.end()));
}
