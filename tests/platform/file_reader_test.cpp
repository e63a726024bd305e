// A file read at offsets: pieces anywhere in it, a read cut short by its end, past the end, and
// files that cannot be read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/files.h"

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

}  // namespace file_reader_test
