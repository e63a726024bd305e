// Gamepad mapping lines: the reader and writer, mapped values from raw axes, buttons and hats, and
// the database with its lookup, files and newest-first order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "input/gamepad_mapping.h"
#include "input/io.h"
#include "support/console_capture.h"

namespace gamepad_mapping_test {

// Parses mapping lines into GamepadMapping objects, writes them back as text, and works out pad
// values from raw axes, buttons and hats. The value test sends one parsed mapping through Mapped
// to getMappedPadValueForMappingInput. The database tests add a text or files first and then look
// up, list or count what was kept. Since the database is shared between tests, the fixture resets
// the input state around each of them.
const uint8_t kGuid[16] = {0x03, 0, 0, 0, 0x30, 0x0f, 0, 0, 0x0a, 0x01, 0, 0, 0, 0, 0, 0};

// The counts and the newest-first order below hold only if a test starts from an empty database.
// Console output is captured from before SetUp, so tests search it for a message instead of
// comparing the whole text.
class MappingTest : public ::testing::Test {
protected:
    void SetUp() override { IO_ResetState(); }
    void TearDown() override { IO_ResetState(); }
    ConsoleCapture console_{OutputConsole};
};

// The counts come from the list lengths, so an index past a list stands for an input the pad
// lacks, and an omitted list means none of that kind. The arrays behind the lists live only until
// the calling expression ends.
float Mapped(const GamepadMapping& m, int32_t key, std::initializer_list<float> axes, std::initializer_list<float> buttons = {},
             std::initializer_list<int32_t> hats = {})
{
    return getMappedPadValueForMappingInput(m, key, axes.begin(), static_cast<int32_t>(axes.size()), buttons.begin(),
                                            static_cast<int32_t>(buttons.size()), hats.begin(), static_cast<int32_t>(hats.size()));
}

TEST_F(MappingTest, ReadsAndWritesALine)
{
    const auto m = GamepadMapping_Parse("03000000300f00000a01000000000000,My Pad,a:b2,b:b1,platform:Windows,");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->guid, "03000000300f00000a01000000000000");
    EXPECT_EQ(m->name, "My Pad");
    EXPECT_EQ(m->platform, GAMEPAD_PLATFORM_WINDOWS);
    EXPECT_EQ(m->entries[MAPKEY_A].type, MAPSRC_BUTTON);
    EXPECT_EQ(m->entries[MAPKEY_A].index, 2);
    EXPECT_EQ(m->entries[MAPKEY_B].index, 1);
    EXPECT_EQ(m->entries[MAPKEY_X].type, MAPSRC_NONE);
    // An entry the line doesn't name has index -1, because 0 is a real button or axis.
    EXPECT_EQ(m->entries[MAPKEY_X].index, -1);
    // The platform is written ahead of the entries, wherever it stood in the line.
    EXPECT_EQ(GamepadMapping_ToText(*m), "03000000300f00000a01000000000000,My Pad,platform:Windows,a:b2,b:b1,");

    // Key and platform names match in any letter case. A sign before the key picks a separate half
    // entry, a sign before the source picks half of the axis, and ~ inverts it. misc1 is no known
    // key, yet the platform after it is still read.
    const auto full = GamepadMapping_Parse("g,n,LeftX:a0~,-lefty:-a3,dpup:h0.1,misc1:b9,platform:mac os x");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->platform, GAMEPAD_PLATFORM_MAC);
    EXPECT_EQ(full->entries[MAPKEY_LEFTX].type, MAPSRC_AXIS);
    EXPECT_EQ(full->entries[MAPKEY_LEFTX].flags, MAPFLAG_INVERTED);
    EXPECT_EQ(full->entries[MAPKEY_LEFTY_NEGATIVE].flags, MAPFLAG_NEGATIVE);
    EXPECT_EQ(full->entries[MAPKEY_LEFTY_NEGATIVE].index, 3);
    EXPECT_EQ(full->entries[MAPKEY_DPUP].type, MAPSRC_HAT);
    // h0.1 is hat 0 with mask 1.
    EXPECT_EQ(full->entries[MAPKEY_DPUP].hatMask, 1);
    EXPECT_EQ(GamepadMapping_ToText(*full), "g,n,platform:Mac OS X,dpup:h0.1,leftx:a0,-lefty:a3,");
}

TEST_F(MappingTest, OddLinesParseAsFarAsTheyGo)
{
    // The comma after the name is required: without it there is no mapping, with it there is one
    // with empty entries.
    EXPECT_EQ(GamepadMapping_Parse("guid,name"), nullptr);
    EXPECT_EQ(GamepadMapping_Parse(""), nullptr);
    const auto empty = GamepadMapping_Parse("guid,name,");
    ASSERT_NE(empty, nullptr);
    for (const GamepadMappingEntry& e : empty->entries) EXPECT_EQ(e.type, MAPSRC_NONE);

    // A field without a colon ends the list; a bad value is reported and leaves its entry empty.
    const auto cut = GamepadMapping_Parse("g,n,a:b1,leftx:z3,junk,b:b2");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->entries[MAPKEY_A].index, 1);
    EXPECT_EQ(cut->entries[MAPKEY_LEFTX].type, MAPSRC_NONE);
    // b:b2 is well formed but comes after junk, so it is not read; a, which stood earlier, is
    // kept.
    EXPECT_EQ(cut->entries[MAPKEY_B].type, MAPSRC_NONE);
    EXPECT_NE(console_.text().find("Unable to parse gamepad mapping value - z3"), std::string::npos);

    // Missing digits read as 0, too many stop at INT32_MAX, and a value with no source letter
    // leaves the entry empty.
    const auto numbers = GamepadMapping_Parse("g,n,a:b,b:b99999999999999999999,x:h,y:a-4,platform:LINUX,start:");
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(numbers->platform, GAMEPAD_PLATFORM_LINUX);
    EXPECT_EQ(numbers->entries[MAPKEY_A].index, 0);
    EXPECT_EQ(numbers->entries[MAPKEY_B].index, INT32_MAX);
    EXPECT_EQ(numbers->entries[MAPKEY_X].type, MAPSRC_HAT);
    EXPECT_EQ(numbers->entries[MAPKEY_Y].index, -4);
    EXPECT_EQ(numbers->entries[MAPKEY_START].type, MAPSRC_NONE);
    // An unknown platform name still gives a mapping, counted as Windows.
    EXPECT_EQ(GamepadMapping_Parse("g,n,platform:beos")->platform, GAMEPAD_PLATFORM_WINDOWS);
}

TEST_F(MappingTest, MappedValuesTakeTheFirstSourceThatApplies)
{
    // b7 and a9 lie beyond the inputs passed below, to show what a missing source gives.
    const auto m = GamepadMapping_Parse(
        "g,n,a:b1,dpup:h0.1,dpdown:-a1,lefttrigger:a2,+lefty:+a1,-lefty:-a4,leftx:a0,rightx:a9,"
        "x:b7,");
    ASSERT_NE(m, nullptr);
    // A button's value passes through unrounded, so pressure is kept.
    EXPECT_FLOAT_EQ(Mapped(*m, MAPKEY_A, {}, {0, 0.75f}), 0.75f);
    EXPECT_FLOAT_EQ(Mapped(*m, MAPKEY_X, {}, {0, 1}), 0.0f);  // button beyond the count
    // The hat value is tested bit by bit against the mask: 9 & 1 is 1, so up counts while another
    // direction is held too; 4 & 1 is 0.
    EXPECT_FLOAT_EQ(Mapped(*m, MAPKEY_DPUP, {}, {}, {9}), 1.0f);
    EXPECT_FLOAT_EQ(Mapped(*m, MAPKEY_DPUP, {}, {}, {4}), 0.0f);
    EXPECT_FLOAT_EQ(Mapped(*m, MAPKEY_DPUP, {}, {}, {}), 0.0f);  // no such hat
    EXPECT_FLOAT_EQ(Mapped(*m, MAPKEY_DPDOWN, {0, 0}), 0.0f);
    // -a1 reads only the negative half and turns it round, so -1 becomes 1 and rest stays 0.
    EXPECT_FLOAT_EQ(Mapped(*m, MAPKEY_DPDOWN, {0, -1}), 1.0f);
    // A trigger spreads the whole axis over 0 to 1, so -1 is released; a stick axis, as in leftx
    // below, keeps its value.
    EXPECT_FLOAT_EQ(Mapped(*m, MAPKEY_LEFTTRIGGER, {0, 0, -1}), 0.0f);
    EXPECT_FLOAT_EQ(Mapped(*m, MAPKEY_LEFTTRIGGER, {0, 0, 1}), 1.0f);
    EXPECT_FLOAT_EQ(Mapped(*m, MAPKEY_LEFTX, {0.5f}), 0.5f);
    EXPECT_FLOAT_EQ(Mapped(*m, MAPKEY_RIGHTX, {0.5f}), -1.0f);  // an axis beyond the count reads 0, full axis -1
    // +lefty applies at or above 0; below it falls through to -lefty, which reads axis 4.
    EXPECT_FLOAT_EQ(Mapped(*m, MAPKEY_LEFTY, {0, 0.4f, 0, 0, -0.8f}), 0.4f);
    EXPECT_FLOAT_EQ(Mapped(*m, MAPKEY_LEFTY, {0, -0.3f, 0, 0, -0.8f}), -0.8f);
    // Axis 1 is below 0 and axis 4 is above it, so neither half applies and the result is 0.
    EXPECT_FLOAT_EQ(Mapped(*m, MAPKEY_LEFTY, {0, -0.3f, 0, 0, 0.2f}), 0.0f);
    EXPECT_FLOAT_EQ(Mapped(*m, MAPKEY_Y, {1}), 0.0f);
    // A key outside the table gives 0, just like one with no entry.
    EXPECT_FLOAT_EQ(Mapped(*m, -1, {1}), 0.0f);

    // Left unset on purpose of the check: the mark calls must write false as well as true. Axis 3
    // is unused, and axis 9 and button 7 fall outside the arrays and must be dropped.
    bool axes[6], buttons[3];
    GamepadMapping_MarkAxes(*m, axes, 6);
    GamepadMapping_MarkButtons(*m, buttons, 3);
    EXPECT_EQ(std::vector<bool>(axes, axes + 6), (std::vector<bool>{true, true, true, false, true, false}));
    EXPECT_EQ(std::vector<bool>(buttons, buttons + 3), (std::vector<bool>{false, true, false}));
}

TEST_F(MappingTest, DatabaseFindsTheNewestLineOfThisPlatform)
{
    const int32_t added = GamepadMappingDb_AddText(
        "# comment\r\n"
        "03000000300F00000A01000000000000,Old,a:b0,platform:Linux,\r\n\r\n"
        "bad line\n"
        "03000000300f00000a01000000000000,Windows one,a:b1,platform:Windows,\n"
        "03000000300f00000a01000000000000,New,a:b2,platform:linux");
    // The Windows line counts although another platform can't use it; the comment, the blank line
    // and the bad line don't.
    EXPECT_EQ(added, 3);
    EXPECT_NE(console_.text().find("Unable to parse mapping string - bad line\n"), std::string::npos);
    // Two Linux lines carry this id, one in upper case, and the later one wins.
    const GamepadMapping* m = GamepadMappingDb_Find(kGuid);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, "New");
    EXPECT_TRUE(m->ownedByDatabase);
    const uint8_t other[16] = {1};
    EXPECT_EQ(GamepadMappingDb_Find(other), nullptr);
    // The list holds lines of every platform, newest first. The text is rebuilt from the parsed
    // mapping, so Linux comes out as linux, but the id keeps its letter case.
    EXPECT_EQ(GamepadMappingDb_AllText(),
              "03000000300f00000a01000000000000,New,platform:linux,a:b2,\n"
              "03000000300f00000a01000000000000,Windows one,platform:Windows,a:b1,\n"
              "03000000300F00000A01000000000000,Old,platform:linux,a:b0,\n");
}

TEST_F(MappingTest, FilesComeFromTheSaveAreaFirstAndStayInsideTheFolders)
{
    // The process id keeps runs at the same time out of each other's folder.
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("orv_mapping_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "save");
    std::filesystem::create_directories(root / "bundle");
    std::ofstream(root / "save" / "pads.txt") << "g1,Saved,a:b0,\n";
    // Two lines here against one in the save folder, so the count tells which pads.txt was read.
    std::ofstream(root / "bundle" / "pads.txt") << "g2,Bundled,a:b0,\ng3,Also,a:b0,\n";
    std::ofstream(root / "bundle" / "more.txt") << "g4,Bundle only,a:b0,\n";
    std::ofstream(root / "secret.txt") << "g5,Outside,a:b0,\n";
    GamepadMappingDb_SetFolders((root / "save").string(), (root / "bundle").string());
    EXPECT_EQ(GamepadMappingDb_AddFile("pads.txt"), 1);
    // Not in the save folder, so it's found in the bundle.
    EXPECT_EQ(GamepadMappingDb_AddFile("more.txt"), 1);
    EXPECT_EQ(GamepadMappingDb_AddFile("missing.txt"), 0);
    EXPECT_EQ(GamepadMappingDb_AddFile(nullptr), 0);
    // The file exists and holds a valid line, so 0 means that the path was refused, first as a
    // relative one and then as a full one.
    EXPECT_EQ(GamepadMappingDb_AddFile("../secret.txt"), 0);
    EXPECT_EQ(GamepadMappingDb_AddFile((root / "secret.txt").c_str()), 0);
    // One line from each of the two files that were read; the failed adds left nothing.
    EXPECT_EQ(GamepadMappingDb_Count(), 2);
    std::filesystem::remove_all(root);
}

}  // namespace gamepad_mapping_test
