// A file mapped whole: its bytes, an empty file, a missing one, and the bytes after the pages
// read so far were given back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/files.h"

namespace file_view_test {

class FileViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() / ("orv_file_view_" + std::to_string(getpid()));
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

TEST_F(FileViewTest, MapsBytesAndKeepsThemAfterDroppingReadPages)
{
    // Several pages of varied bytes, so that a page read again from the wrong place would show.
    std::string bytes(5 * 4096 + 123, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
    FileView view;
    ASSERT_TRUE(Files_MapWhole(Write("data.bin", bytes), &view));
    ASSERT_EQ(view.size(), bytes.size());
    EXPECT_EQ(std::memcmp(view.data(), bytes.data(), bytes.size()), 0);
    const uint8_t* before = view.data();
    view.DropReadPages();
    view.DropReadPages();  // twice, and with nothing read in between: the same
    EXPECT_EQ(view.data(), before);
    EXPECT_EQ(std::memcmp(view.data(), bytes.data(), bytes.size()), 0);
}

TEST_F(FileViewTest, EmptyAndMissingFiles)
{
    FileView view;
    ASSERT_TRUE(Files_MapWhole(Write("empty.bin", ""), &view));
    EXPECT_EQ(view.size(), 0u);
    EXPECT_EQ(view.data(), nullptr);
    view.DropReadPages();  // nothing mapped: nothing to do
    EXPECT_FALSE(Files_MapWhole((folder_ / "missing.bin").string(), &view));
    EXPECT_EQ(view.size(), 0u);
}

}  // namespace file_view_test
