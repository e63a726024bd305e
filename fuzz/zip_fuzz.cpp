// libFuzzer target: zip archives read from memory. Every entry handed on must lie inside the target
// folder once its path is folded, and an archive never hands on more bytes than the unpacking
// limit; nothing is written.
#include <zip.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "corpus_seeds.h"
#include "data/file_paths.h"
#include "data/zip_extract.h"

namespace {

constexpr const char* kTarget = "/fuzz/out";

// The most an archive may unpack to here: small, so that a zip bomb is refused at once.
constexpr uint64_t kLimit = uint64_t{16} << 20;

class CheckingSink final : public ZipEntrySink {
public:
    // The entry's path with "." and ".." folded must still lie below the target.
    bool Begin(const std::string& path) override
    {
        const std::string folded = LoadSave_FullPath(path.c_str());
        const std::string below = std::string(kTarget) + "/";
        if (folded.compare(0, below.size(), below) != 0) __builtin_trap();
        return true;
    }
    bool Write(const void*, size_t count) override
    {
        total_ += count;
        if (total_ > kLimit) __builtin_trap();
        return true;
    }
    bool End() override { return true; }

private:
    uint64_t total_ = 0;
};

// An archive made by libzip in memory from the entries.
std::string Archive(const std::vector<std::pair<std::string, std::string>>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(out);
    zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : entries) {
        if (!name.empty() && name.back() == '/') {
            zip_dir_add(archive, name.substr(0, name.size() - 1).c_str(), 0);
            continue;
        }
        zip_file_add(archive, name.c_str(), zip_source_buffer(archive, bytes.data(), bytes.size(), 0), 0);
    }
    zip_close(archive);
    std::string result;
    zip_stat_t st;
    if (zip_source_stat(out, &st) == 0 && zip_source_open(out) == 0) {
        result.resize(st.size);
        zip_source_read(out, result.data(), st.size);
        zip_source_close(out);
    }
    zip_source_free(out);
    zip_error_fini(&error);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"two", Archive({{"a.txt", "alpha"}, {"sub/b.txt", std::string(3000, 'b')}})},
        {"folder", Archive({{"dir/", ""}, {"empty.txt", ""}})},
        {"escape", Archive({{"../x", "x"}, {"/abs", "y"}})},
    };
    Fuzz_WriteSeeds(*argc, *argv, seeds);
    Zip_SetTotalLimit(kLimit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckingSink sink;
    Zip_ExtractFromMemory(data, size, kTarget, sink);
    return 0;
}
