// The high-score table: insertion order, places outside the table, the bytes of "hiscore.dat",
// files that are refused or cut short, and the file written at exit only after an insertion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/highscore.h"
#include "data/highscore_builtins.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/files_fixture.h"

namespace highscore_test {

namespace {

using Bytes = std::vector<uint8_t>;

// name:value for the ten places.
std::vector<std::string> Table()
{
    // Places count from 1 and the rows from 0, so place 1 is Table()[0].
    std::vector<std::string> rows;
    for (int32_t place = 1; place <= HIGHSCORE_PLACES; ++place)
        rows.push_back(std::string(HighScore_GetName(place)) + ":" + std::to_string(HighScore_GetValue(place)));
    return rows;
}
// What n places without an entry look like in Table().
std::vector<std::string> Nobody(size_t n) { return std::vector<std::string>(n, "<nobody>:0"); }
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Overwrites four existing bytes, lowest first, without growing the vector, so at + 4 must not
// exceed its size. The conversion to unsigned makes -1 come out as four bytes 0xFF.
void PutInt32(Bytes& bytes, size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// The table is one global shared by all tests, so it is emptied on both sides of each test, along
// with the flag that decides whether a save writes anything.
class HighScores : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        HighScore_Clear();
        g_HighScores.changed = false;
    }
    void TearDown() override
    {
        HighScore_Clear();
        g_HighScores.changed = false;
        // The fixture below is taken down last, the reverse of SetUp.
        FilesTest::TearDown();
    }
};

TEST_F(HighScores, ScoresGoInBestFirstAndEqualScoresBelow)
{
    HighScore_Add("zero", 0);
    EXPECT_EQ(Table(), Nobody(10)) << "no place holds less than 0";
    EXPECT_FALSE(g_HighScores.changed);
    HighScore_Add("a", 100);
    HighScore_Add("b", 200);
    HighScore_Add("c", 150);
    EXPECT_EQ(Table(), Join({"b:200", "c:150", "a:100"}, Nobody(7)));
    // An equal score does not displace an older one: "d" goes below "c" to the third place and
    // pushes "a" to the fourth.
    HighScore_Add("d", 150);
    EXPECT_EQ(Table()[2], "d:150");
    // lastPlace counts from 0, so 2 is the third place.
    EXPECT_EQ(g_HighScores.lastPlace, 2);
    EXPECT_TRUE(g_HighScores.changed);
    // Each score from 300 to 309 beats the whole table and enters at the top. After ten of them
    // the older entries are gone, and 300, the first to come, has sunk to the bottom.
    for (int i = 0; i < 10; ++i) HighScore_Add("late", 300 + i);
    EXPECT_EQ(Table().back(), "late:300") << "the tenth place drops out";
}

TEST_F(HighScores, TheBuiltInsReadOnlyInsideTheTable)
{
    // The function table is global too, so it is cleared before these names are added and again at
    // the end.
    Code_Function_Clear();
    Code_Function_Add("highscore_add", F_HighscoreAdd, 2, false);
    Code_Function_Add("highscore_name", F_HighscoreName, 1, false);
    Code_Function_Add("highscore_value", F_HighscoreValue, 1, false);
    Code_Function_Add("highscore_clear", F_HighscoreClear, 0, false);
    Test_Call("highscore_add", {Value::Str("ann"), Value::Real(41.7)});
    EXPECT_EQ(Test_Call("highscore_name", {Value::Real(1)}).Text(), "ann");
    // The fraction is cut off, not rounded: 41.7 is kept as 41.
    EXPECT_EQ(Test_Call("highscore_value", {Value::Real(1)})->real, 41);
    // 0 and 11 lie just outside the ten places. 1e12 does not fit 32 bits, so its conversion must
    // not end on a valid place.
    for (double place : {0.0, 11.0, -1.0, 1e12}) {
        SCOPED_TRACE(place);
        EXPECT_EQ(Test_Call("highscore_name", {Value::Real(place)}).Text(), "");
        EXPECT_EQ(Test_Call("highscore_value", {Value::Real(place)})->real, 0);
    }
    Test_Call("highscore_clear", {});
    EXPECT_EQ(Table(), Nobody(10));
    Code_Function_Clear();
}

TEST_F(HighScores, RecordsAreLengthNameFillerAndValue)
{
    HighScore_Add("abcde", 7);
    HighScore_Add("wxyz", 3);
    const Bytes bytes = HighScore_SaveBytes();
    const Bytes head = {'H', 'I', 'S', 'C'};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), head);
    // The word after the four letters is the size of the whole file, header included, lowest byte
    // first.
    EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24, static_cast<int>(bytes.size()));
    // The length word holds the 5 bytes of the name without its filler. Three bytes of 0xF0 bring
    // the name to 8, which makes the record 4 + 8 + 4 = 16 bytes.
    const Bytes first = {5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0xF0, 0xF0, 0xF0, 7, 0, 0, 0};
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 24), first);
    const Bytes second = {4, 0, 0, 0, 'w', 'x', 'y', 'z', 3, 0, 0, 0};
    EXPECT_EQ(Bytes(bytes.begin() + 24, bytes.begin() + 36), second) << "no filler after a multiple of 4";
    // The 36 bytes are the header of 8 and the records of 16 and 12; "<nobody>" has 8 characters
    // and needs no filler.
    EXPECT_EQ(bytes.size(), 36u + 8 * 16) << "eight <nobody> records of 16 bytes";
}

TEST_F(HighScores, AFileLoadsUntilARecordIsTooLongOrCutShort)
{
    for (int32_t v : {500, 400, 300, 200}) HighScore_Add("x", v);
    const Bytes good = HighScore_SaveBytes();  // records of 12 bytes ("x", filler, value), then 16
    HighScore_Clear();
    for (int32_t v : {90, 80, 70, 60}) HighScore_Add("keep", v);

    // The third record claims 300 bytes: two records are read, the rest keep what they held.
    Bytes tooLong = good;
    // Offset 32, the length word of the third record: the 8-byte header and two records of 12
    // bytes come before it.
    PutInt32(tooLong, 8 + 2 * 12, 300);
    // A bad record ends the reading but does not make the file a refused one, so the result is
    // still true.
    EXPECT_TRUE(HighScore_LoadBytes(tooLong.data(), tooLong.size()));
    EXPECT_EQ(Table(), Join({"x:500", "x:400", "keep:70", "keep:60"}, Nobody(6)));
    // The insertions above had set the flag, so it is the load that cleared it.
    EXPECT_FALSE(g_HighScores.changed);

    // Every cut of the file, with its size word telling the truth: the whole records in it load.
    for (size_t size = 8; size < good.size(); ++size) {
        HighScore_Clear();
        Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        // With the old size word the file would claim more bytes than it has and be refused before
        // any record was read.
        PutInt32(cut, 4, static_cast<int32_t>(size));
        ASSERT_TRUE(HighScore_LoadBytes(cut.data(), cut.size()));
        // At size 31, (31 - 8) / 12 gives one whole record. The cap of 4 is the number of "x"
        // records; the longer cuts only add "<nobody>" records.
        const size_t whole = std::min<size_t>((size - 8) / 12, 4);
        EXPECT_EQ(Table()[0], whole > 0 ? "x:500" : "<nobody>:0") << size;
        if (whole < 4) {
            EXPECT_EQ(Table()[whole], "<nobody>:0") << size;
        }
    }
}

TEST_F(HighScores, RefusedFilesLeaveTheTable)
{
    const Bytes good = HighScore_SaveBytes();
    Bytes foreign = good;
    foreign[0] = 'X';
    Bytes bigger = good;
    PutInt32(bigger, 4, static_cast<int32_t>(good.size() + 1));
    Bytes negative = good;
    PutInt32(negative, 4, -1);
    // Seven bytes end inside the size word.
    const Bytes shortFile(good.begin(), good.begin() + 7);
    // Added after good was saved from the empty table, so a file taken by mistake would replace
    // "mine" with "<nobody>".
    HighScore_Add("mine", 5);
    for (const Bytes* b : std::vector<const Bytes*>{&foreign, &bigger, &negative, &shortFile}) {
        EXPECT_FALSE(HighScore_LoadBytes(b->data(), b->size()));
        EXPECT_EQ(Table()[0], "mine:5");
    }
}

TEST_F(HighScores, TheFileIsWrittenAtExitOnlyAfterAnInsertion)
{
    const auto file = Save() / HIGHSCORE_FILE;
    HighScore_Load();  // no file: the table stays
    HighScore_Clear();
    HighScore_Save();
    EXPECT_EQ(Get(file), "<missing>") << "a clear is no insertion";
    HighScore_Add("eve", 12);
    HighScore_Save();
    ASSERT_NE(Get(file), "<missing>");
    EXPECT_FALSE(g_HighScores.changed);
    // The file is removed so that a needless save would show by bringing it back.
    std::filesystem::remove(file);
    HighScore_Save();
    EXPECT_EQ(Get(file), "<missing>") << "nothing new since the last save";

    // A name the file cannot hold whole is cut at a character, and the file still reads back.
    std::string longName;
    for (int i = 0; i < 150; ++i) longName += "\xC3\xA9";  // 300 bytes
    HighScore_Add(longName.c_str(), 20);
    HighScore_Save();
    HighScore_Clear();
    HighScore_Load();
    // 256 bytes are 128 whole characters of two bytes each, so the cut does not split one.
    EXPECT_EQ(std::string(HighScore_GetName(1)), longName.substr(0, 256));
    // 20 beats 12, so "eve" is the record after the long name, and reading it shows that the file
    // stays in step behind the cut.
    EXPECT_EQ(Table()[1], "eve:12");
}

}  // namespace

}  // namespace highscore_test
