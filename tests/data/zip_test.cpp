// zip_unzip over archives the test writes with libzip: entries land in the save area, folders and
// empty files make nothing, a bundled archive is read there, and names that lead out are refused.
#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

#include "data/zip_extract.h"
#include "support/console_capture.h"
#include "support/files_fixture.h"
#include "support/zip_bomb.h"

namespace zip_test {

namespace fs = std::filesystem;

// One entry: a name and its bytes; a name ending in "/" is a folder entry.
using Entries = std::vector<std::pair<std::string, std::string>>;

void WriteArchive(const fs::path& path, const Entries& entries)
{
    fs::create_directories(path.parent_path());
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << error;
    for (const auto& [name, bytes] : entries) {
        if (!name.empty() && name.back() == '/') {
            ASSERT_GE(zip_dir_add(archive, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8), 0) << name;
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(archive), 0);
}

class ZipTest : public FilesTest {
protected:
    ConsoleCapture debug{DebugConsole};
};

TEST_F(ZipTest, EntriesLandInTheSaveAreaAndEveryDirectoryEntryCounts)
{
    WriteArchive(Save() / "two.zip", {{"a.txt", "alpha"}, {"sub/b.txt", "beta"}});
    EXPECT_EQ(Say("zip_unzip", {T("two.zip"), T("out")}), "2");
    EXPECT_EQ(Get(Save() / "out" / "a.txt"), "alpha");
    EXPECT_EQ(Get(Save() / "out" / "sub" / "b.txt"), "beta");

    // A folder entry counts and makes nothing; an empty file is not created.
    WriteArchive(Save() / "three.zip", {{"a.txt", "alpha"}, {"dir/", ""}, {"empty.txt", ""}});
    EXPECT_EQ(Say("zip_unzip", {T("three.zip"), T("out3")}), "3");
    EXPECT_EQ(Get(Save() / "out3" / "a.txt"), "alpha");
    EXPECT_FALSE(fs::exists(Save() / "out3" / "dir"));
    EXPECT_FALSE(fs::exists(Save() / "out3" / "empty.txt"));
    EXPECT_EQ(debug.text().find("UNZIP"), std::string::npos);
}

TEST_F(ZipTest, ABundledArchiveIsReadThereAndAMissingOneGivesZero)
{
    WriteArchive(Bundle() / "shipped.zip", {{"level.txt", "map"}});
    EXPECT_EQ(Say("zip_unzip", {T("shipped.zip"), T("levels")}), "1");
    EXPECT_EQ(Get(Save() / "levels" / "level.txt"), "map");
    EXPECT_FALSE(fs::exists(Bundle() / "levels"));

    EXPECT_EQ(Say("zip_unzip", {T("missing.zip"), T("x")}), "0");
    EXPECT_NE(debug.text().find("for decompression\n"), std::string::npos);
    Put(Save() / "junk.zip", "not an archive at all");
    EXPECT_EQ(Say("zip_unzip", {T("junk.zip"), T("x")}), "0");
}

// Entries whose names lead out of the target folder fail one by one; the others are written.
TEST_F(ZipTest, NamesThatLeadOutOfTheTargetAreRefused)
{
    WriteArchive(Save() / "evil.zip", {{"../x", "escaped"}, {"../../../y", "escaped"}, {"/abs.txt", "escaped"}, {"ok.txt", "fine"}});
    EXPECT_EQ(Say("zip_unzip", {T("evil.zip"), T("out")}), "4");
    EXPECT_EQ(Get(Save() / "out" / "ok.txt"), "fine");
    EXPECT_FALSE(fs::exists(Save() / "x"));
    EXPECT_FALSE(fs::exists(Outside() / "y"));
    EXPECT_FALSE(fs::exists(Save() / "out" / "abs.txt"));
    size_t failures = 0;
    for (size_t at = debug.text().find("UNZIP: Failed to write compressed file entry :o"); at != std::string::npos;
         at = debug.text().find("UNZIP: Failed", at + 1))
        ++failures;
    EXPECT_EQ(failures, 3u);
}

TEST_F(ZipTest, ExtractNamesTheFirstEntriesInItsSlots)
{
    WriteArchive(Save() / "names.zip", {{"a.txt", "1"}, {"bb.txt", "2"}, {"c.txt", "3"}});
    const std::string target = (Save() / "n").string();
    std::vector<char> slots(2 * 256, 'z');
    EXPECT_EQ(Zip_Extract((Save() / "names.zip").c_str(), target.c_str(), 2, 256, slots.data()), 3);
    EXPECT_EQ(std::string(slots.data()), target + "/a.txt");
    EXPECT_EQ(std::string(slots.data() + 256), target + "/bb.txt");
    std::vector<char> tiny(8, 'z');
    Zip_Extract((Save() / "names.zip").c_str(), target.c_str(), 1, 8, tiny.data());
    EXPECT_EQ(std::string(tiny.data()), target.substr(0, 7));
}

// An archive that would unpack past the limit is refused whole before anything is written; one
// within it is unpacked piece by piece, its entry whole.
TEST_F(ZipTest, ArchivesThatUnpackPastTheLimitAreRefused)
{
    const fs::path bomb = Save() / "bomb.zip";
    fs::create_directories(Save());
    ASSERT_TRUE(zip_bomb::Write(bomb.string(), uint64_t{3} << 30));  // 3 GiB of zeros in 3 MB
    EXPECT_EQ(Say("zip_unzip", {T("bomb.zip"), T("out")}), "0");
    EXPECT_NE(debug.text().find("Unable to open " + bomb.string() + " for decompression\n"), std::string::npos) << debug.text();
    EXPECT_FALSE(fs::exists(Save() / "out"));

    ASSERT_TRUE(zip_bomb::Write(bomb.string(), 5 << 20));
    Zip_SetTotalLimit((5 << 20) - 1);
    EXPECT_EQ(Say("zip_unzip", {T("bomb.zip"), T("out")}), "0");
    EXPECT_FALSE(fs::exists(Save() / "out"));
    Zip_SetTotalLimit(5 << 20);
    EXPECT_EQ(Say("zip_unzip", {T("bomb.zip"), T("out")}), "1");
    const std::string zeros = Get(Save() / "out" / "zeros.bin");
    EXPECT_EQ(zeros.size(), size_t{5} << 20);
    EXPECT_EQ(zeros.find_first_not_of('\0'), std::string::npos);
    Zip_SetTotalLimit(kZipDefaultTotalLimit);
}

}  // namespace zip_test
