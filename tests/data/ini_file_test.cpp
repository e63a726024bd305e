// Reading ini text: sections, keys, values, comments, quoting and malformed text.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

#include "data/ini_file.h"

namespace ini_file_test {

// The value of section/key, or "<none>" when the lookup finds nothing.
std::string Get(const IniFile& ini, std::string_view section, std::string_view key)
{
    const IniEntry* e = ini.FindKey(section, key);
    return e ? e->value : "<none>";
}

TEST(IniFile, ReadsValuesByTheGrammar)
{
    struct Case {
        const char* text;
        const char* key;
        const char* expected;  // the value in section S, "<none>" when not stored
    } cases[] = {
        {"[S]\r\nUP=87\r\n", "UP", "87"},
        {"[S]\nkey = value ; note\n", "key", "value"},
        {"[S]\nkey = value\t \n", "key", "value"},
        {"[S]\nkey=\"a b\" ; note\n", "key", "a b"},
        {"[S]\nkey='a b' # note\n", "key", "a b"},
        {"[S]\nkey=\"\"\n", "key", ""},
        {"[S]\nkey=\"a;b#c\"rest\n", "key", "a;b#c"},
        {"[S]\nkey=\"open\nnext=1\n", "key", "open"},
        {"[S]\nkey=\r\n", "key", "<none>"},  // no value on the line
        {"[S]\nkey= ; only a note\nx=1\n", "key", "<none>"},
        {"[S]\n; note\nkey=1\n", "key", "1"},  // comment line ending in LF alone
        {"[S]\n# note\r\nkey=1", "key", "1"},
        {"[S]\nkey=1\nkey=2\n", "key", "2"},  // the last of a key wins
        {"\xEF\xBB\xBF[S]\nkey=1\n", "key", "1"},
        {"key=0\n[S]\nkey=1\n", "key", "1"},  // entries before the first section are dropped
        {"[S]\nKey=1\n", "key", "<none>"},    // names compare exactly
        {"[S]\nkey #=1\n", "key", "1"},       // trailing comment bytes leave the key
        {"[S]\nkey=1", "key", "1"},           // no line end at the end of the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Get(IniFile(c.text), "S", c.key), c.expected);
    }
}

// The entries dropped for having no value are handed back by section and key (Open names them on
// the console), and only those.
TEST(IniFile, EntriesWithoutAValueAreHandedBack)
{
    IniFile ini;
    std::vector<IniDroppedEntry> dropped;
    ini.Parse("[S]\nkey=\r\nnote= ; only a note\nx=1\nq=\"\"\n[T]\ny=\n=\n", &dropped);
    std::vector<std::string> named;
    for (const IniDroppedEntry& e : dropped) named.push_back(e.section + " " + e.key);
    EXPECT_EQ(named, (std::vector<std::string>{"S key", "S note", "T y"}));
    EXPECT_EQ(Get(ini, "S", "x"), "1");
    EXPECT_EQ(Get(ini, "S", "q"), "") << "a quoted empty value is a value";
}

TEST(IniFile, KeyRunsAcrossLinesToTheNextEquals)
{
    IniFile ini("[S]\nno equals here\nkey=1\n");
    ASSERT_EQ(ini.Sections().size(), 1u);
    ASSERT_EQ(ini.Sections()[0].entries.size(), 1u);
    EXPECT_EQ(ini.Sections()[0].entries[0].key, "no equals here\nkey");
    EXPECT_EQ(ini.Sections()[0].entries[0].value, "1");
}

TEST(IniFile, SectionsInTextOrderAndLookupsFindTheLast)
{
    IniFile ini("[A]\nx=1\n[B]\nx=2\n[A]\ny=3\n[Name With Spaces]\nz=4\n");
    ASSERT_EQ(ini.Sections().size(), 4u);
    EXPECT_EQ(ini.Sections()[0].name, "A");
    EXPECT_EQ(ini.Sections()[3].name, "Name With Spaces");
    // The last [A] is the one searched; the first one's x is not found through it.
    EXPECT_EQ(Get(ini, "A", "y"), "3");
    EXPECT_EQ(Get(ini, "A", "x"), "<none>");
    EXPECT_EQ(Get(ini, "B", "x"), "2");
    EXPECT_EQ(Get(ini, "Name With Spaces", "z"), "4");
    EXPECT_EQ(ini.FindSection("C"), nullptr);
}

TEST(IniFile, MalformedTextKeepsWhatWasRead)
{
    const char* texts[] = {
        "",
        "no sections at all\nkey=1\n",
        "[unclosed\nkey=1\n",
        "[S]\nkey=1\n[unclosed\nother=2\n",
        "[S]\n=\n==\n[]\n=x\n",
        "[S]\nkey",
        "[S]\nkey=\"",
        "\xEF\xBB",
        "[S]\n;",
        "]]][[[",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        IniFile ini(text);
        for (const IniSection& s : ini.Sections()) {
            for (const IniEntry& e : s.entries) EXPECT_LE(e.key.size() + e.value.size(), std::string(text).size());
        }
    }
    IniFile partial("[S]\nkey=1\n[unclosed\nother=2\n");
    EXPECT_EQ(Get(partial, "S", "key"), "1");
    EXPECT_EQ(partial.Sections().size(), 1u);

    IniFile empties("[S]\n=x\n");
    EXPECT_EQ(Get(empties, "S", ""), "x");
}

TEST(IniFile, ReadsAFile)
{
    char path[] = "/tmp/ini_file_testXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string text = "[Windows]\r\nSleepMargin=4\r\n";
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);

    IniFile ini;
    EXPECT_TRUE(ini.ReadFile(path));
    EXPECT_EQ(Get(ini, "Windows", "SleepMargin"), "4");
    std::remove(path);

    IniFile missing;
    EXPECT_FALSE(missing.ReadFile(path));
    EXPECT_TRUE(missing.Sections().empty());
}

}  // namespace ini_file_test
