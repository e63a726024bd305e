// The regression replay: a fuzz target's seeds and every input kept in fuzz/regressions/<target>/,
// each run once through the target's entry point, in a build with the sanitizers of the tests.
// Every target's source is compiled into this one program with its entry points renamed
// (replay_targets.h), and `fuzz_replay --target=NAME` runs the inputs of one target as GoogleTest
// tests, one per file: the target starts as under the fuzzer with an empty corpus folder, so that it
// writes its seeds there ("seeds/<name>"), then its seeds and its kept inputs ("regressions/<name>")
// run. A target that fails on its own seeds would find nothing under the fuzzer; a kept input that
// fails again is a fault come back. The folder is read when the program starts, so an input dropped
// into it is replayed without a rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "replay_targets.h"

namespace {

namespace fs = std::filesystem;

const FuzzReplayTarget* FindTarget(const std::string& name)
{
    for (const FuzzReplayTarget& t : FuzzReplay_Targets())
        if (name == t.name) return &t;
    return nullptr;
}

class ReplayInput : public testing::Test {
public:
    ReplayInput(const FuzzReplayTarget* target, fs::path path) : target_(target), path_(std::move(path)) {}

    void TestBody() override
    {
        std::ifstream in(path_, std::ios::binary);
        ASSERT_TRUE(in) << "cannot read " << path_;
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        // A block of exactly the input's size, as the fuzzer hands it over: a read past the end is
        // caught by the address checker rather than landing in spare capacity.
        std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        EXPECT_EQ(target_->testOneInput(data.get(), bytes.size()), 0);
    }

private:
    const FuzzReplayTarget* target_;
    fs::path path_;
};

// The files of a folder by name, hidden files left out; none when there is no folder.
std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> paths;
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, error))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    return paths;
}

void RegisterInputs(const FuzzReplayTarget* target, const fs::path& folder, const std::string& kind)
{
    for (const fs::path& path : FilesIn(folder)) {
        const std::string name = kind + "/" + path.filename().string();
        testing::RegisterTest(target->name, name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                              [=]() -> testing::Test* { return new ReplayInput(target, path); });
    }
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const FuzzReplayTarget* target = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--target=", 9) == 0 && (target = FindTarget(argv[i] + 9))) continue;
        std::fprintf(stderr, "usage: fuzz_replay --target=NAME [GoogleTest flags]; %s is not known\n", argv[i]);
        return 2;
    }
    if (!target) {
        std::fprintf(stderr, "usage: fuzz_replay --target=NAME; the targets:");
        for (const FuzzReplayTarget& t : FuzzReplay_Targets()) std::fprintf(stderr, " %s", t.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    // The target starts as under the fuzzer, given an empty corpus folder to write its seeds into
    // (kept in the build folder afterwards, to be looked at).
    const fs::path seeds = fs::path(ORV_FUZZ_SEEDS) / target->name;
    std::error_code error;
    fs::remove_all(seeds, error);
    fs::create_directories(seeds);
    if (target->initialize) {
        std::string folder = seeds.string();
        char* args[] = {argv[0], folder.data(), nullptr};
        int count = 2;
        char** list = args;
        target->initialize(&count, &list);
    }
    RegisterInputs(target, seeds, "seeds");
    RegisterInputs(target, fs::path(ORV_FUZZ_REGRESSIONS) / target->name, "regressions");
    return RUN_ALL_TESTS();
}
