// A file read at offsets: pieces anywhere in it, a read cut short by its end, past the end, and
// files that cannot be read; a whole file read only when one is there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/files.h"
#include "support/file_user.h"

namespace file_reader_test {

class FileReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() / ("orv_file_reader_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Write(const char* name, const std::string& bytes)
    {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::filesystem::path folder_;
};

TEST_F(FileReaderTest, ReadsPiecesAtOffsets)
{
    // Several pages of varied bytes, so that a piece read from the wrong place would show.
    std::string bytes(5 * 4096 + 123, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    FileReader file;
    ASSERT_TRUE(file.Open(Write("data.bin", bytes)));
    EXPECT_EQ(file.size(), bytes.size());
    struct Case {
        uint64_t offset;
        size_t count, expected;
    };
    const Case cases[] = {
        {0, 16, 16},                          // the start
        {4090, 20, 20},                       // across a page boundary
        {3 * 4096 + 7, 2, 2},                 // a few bytes inside
        {bytes.size() - 10, 64, 10},          // cut short by the end
        {bytes.size(), 8, 0},                 // at the end
        {bytes.size() + 100, 8, 0},           // past it
        {0, bytes.size(), bytes.size()},      // the whole file at once
    };
    for (const Case& c : cases) {
        std::string out(c.count, '\xEE');
        ASSERT_EQ(file.ReadAt(c.offset, out.data(), c.count), c.expected) << c.offset;
        EXPECT_EQ(out.substr(0, c.expected), bytes.substr(std::min<size_t>(c.offset, bytes.size()), c.expected)) << c.offset;
    }
    // A move leaves the reader it came from closed.
    FileReader moved = std::move(file);
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_FALSE(file.IsOpen());
    char one = 0;
    EXPECT_EQ(file.ReadAt(0, &one, 1), 0u);
    EXPECT_EQ(moved.ReadAt(1, &one, 1), 1u);
    EXPECT_EQ(one, bytes[1]);
}

TEST_F(FileReaderTest, EmptyMissingAndFolder)
{
    FileReader file;
    ASSERT_TRUE(file.Open(Write("empty.bin", "")));
    EXPECT_EQ(file.size(), 0u);
    char one = 0;
    EXPECT_EQ(file.ReadAt(0, &one, 1), 0u);
    EXPECT_FALSE(file.Open((folder_ / "missing.bin").string()));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Open(folder_.string()));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Open(""));
}

// One open answers both whether a file is there and what it holds: what is "not there" is what
// Files_Stat calls missing or a folder, and a file that is there but cannot be read fails.
TEST_F(FileReaderTest, ReadIfFileTellsMissingFromUnreadable)
{
    namespace fs = std::filesystem;
    Write("data.txt", "abc");
    Write("empty.txt", "");
    fs::create_directories(folder_ / "folder");
    fs::create_directories(folder_ / "shut");
    Write("shut/inside.txt", "x");
    Write("locked.txt", "secret");
    OrdinaryFileUser::OpenWay(folder_);
    fs::permissions(folder_ / "locked.txt", fs::perms::none);
    fs::permissions(folder_ / "shut", fs::perms::none);  // no one but root passes through it
    struct Case {
        const char* name;
        FileRead expected;
        const char* bytes;
    };
    const Case cases[] = {
        {"data.txt", FileRead::kDone, "abc"},
        {"empty.txt", FileRead::kDone, ""},
        {"missing.txt", FileRead::kNoFile, ""},
        {"folder", FileRead::kNoFile, ""},
        {"data.txt/below.txt", FileRead::kNoFile, ""},   // a file where a folder should be
        {"shut/inside.txt", FileRead::kNoFile, ""},      // cannot be looked at: not there
        {"locked.txt", FileRead::kFailed, ""},           // there, but cannot be opened
    };
    for (const Case& c : cases) {
        const std::string path = (folder_ / c.name).string();
        FileRead got;
        std::string bytes = "stale";
        FileStatus status;
        {
            OrdinaryFileUser user;
            got = Files_ReadIfFile(path, &bytes);
            status = Files_Stat(path);
        }
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
        EXPECT_EQ(got != FileRead::kNoFile, status.exists && !status.folder) << c.name;
    }
    std::string bytes = "stale";
    EXPECT_EQ(Files_ReadIfFile("", &bytes), FileRead::kNoFile);
    EXPECT_EQ(bytes, "");
    fs::permissions(folder_ / "shut", fs::perms::owner_all);  // so that it can be removed
}

}  // namespace file_reader_test
