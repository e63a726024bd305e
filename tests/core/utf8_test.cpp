// UTF-8 stepping, decoding and encoding: lengths against a plain count, sequences cut by the
// terminator (never read past), case mapping and white space.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/utf8.h"

namespace utf8_test {

TEST(Utf8, EncodeDecodeRoundTrip)
{
    for (uint32_t cp : {0x41u, 0x7Fu, 0x80u, 0xE9u, 0x7FFu, 0x800u, 0x20ACu, 0xFFFFu, 0x10000u, 0x1F600u, 0x10FFFFu}) {
        char buffer[8] = {};
        char* cursor = buffer;
        UTF8_PutChar(&cursor, cp);
        EXPECT_EQ(cursor - buffer, UTF8_EncodedLength(cp)) << cp;
        EXPECT_EQ(UTF8_CharLength(static_cast<unsigned char>(buffer[0])), UTF8_EncodedLength(cp)) << cp;
        const char* read = buffer;
        EXPECT_EQ(UTF8_GetChar(&read), cp);
        EXPECT_EQ(read, cursor);
    }
}

// Texts whose last character is cut short: every step and decode stays on or before the terminator.
// Each text lives in a block of exactly its size, so ASan reports any read past it.
TEST(Utf8, CutSequencesNeverReadPastTheTerminator)
{
    const std::vector<std::string> texts = {"\xF0", "a\xF0\x9F", "\xE2\x82", "\xC3", "\x80\x80", "ab\xBF", "\xF8\xFF\xFF"};
    for (const std::string& t : texts) {
        std::vector<char> block(t.begin(), t.end());
        block.push_back('\0');
        const char* end = block.data() + t.size();
        int steps = 0;
        for (const char* p = block.data(); *p; p = UTF8_Next(p)) {
            ASSERT_LE(p, end);
            UTF8_PeekChar(p);
            ASSERT_LT(++steps, 10);
        }
        EXPECT_EQ(UTF8_Next(end), end);
        EXPECT_EQ(UTF8_Skip(block.data(), 100), end);
        EXPECT_LE(UTF8_Length(block.data()), static_cast<int32_t>(t.size()));
        UTF8_CompareNoCase(block.data(), "x");
        UTF8_StrNCmp(block.data(), block.data(), 10);
    }
    const char cut[] = {'\xE2', '\x82', '\0'};
    EXPECT_EQ(UTF8_PeekChar(cut), 0x2080u);  // the missing byte counts as 0
}

TEST(Utf8, LengthCountsEveryByteThatIsNotAContinuation)
{
    std::string text;
    for (int k = 0; k < 300; ++k) text += (k % 3 == 0) ? "h\xC3\xA9" : (k % 3 == 1 ? "\xE2\x82\xAC" : "\xF0\x9F\x98\x80x");
    for (size_t offset = 0; offset < 9; ++offset) {  // every alignment of the eight-byte count
        const char* start = text.c_str() + offset;
        const size_t n = text.size() - offset;
        int32_t plain = 0;
        for (size_t i = 0; i < n; ++i) plain += (static_cast<unsigned char>(start[i]) & 0xC0) != 0x80;
        EXPECT_EQ(UTF8_Length(start, n), plain) << offset;
    }
    EXPECT_EQ(UTF8_Length("h\xC3\xA9llo"), 5);
    EXPECT_EQ(UTF8_Length(""), 0);
}

TEST(Utf8, ComparesFindsAndClassifies)
{
    EXPECT_EQ(UTF8_CompareNoCase("Hello", "hELLO"), 0);
    EXPECT_EQ(UTF8_CompareNoCase("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"), 0);  // Été / éTÉ
    EXPECT_LT(UTF8_CompareNoCase("abc", "abd"), 0);
    EXPECT_EQ(UTF8_CompareNoCase("ab", "abc"), -'c');
    EXPECT_EQ(UTF8_StrNCmp("abcx", "abcy", 3), 0);
    EXPECT_EQ(UTF8_StrNCmp("abcx", "abcy", 4), 'x' - 'y');
    const char* path = "dir/sub\\file";
    EXPECT_EQ(UTF8_FindLastOf2(path, '/', '\\'), path + 7);
    EXPECT_EQ(UTF8_FindLastOf2("file", '/', '\\'), nullptr);
    EXPECT_TRUE(UTF8_IsWhitespace("\xE3\x80\x80"));  // U+3000
    EXPECT_TRUE(UTF8_IsWhitespace("\xC2\x85"));
    EXPECT_TRUE(UTF8_IsWhitespace("\xE2\x80\x8D"));  // U+200D
    EXPECT_FALSE(UTF8_IsWhitespace("\xE2\x80\x8E"));
    EXPECT_FALSE(UTF8_IsWhitespace("x"));
    EXPECT_EQ(UTF8_ToUpper(0xE9), 0xC9u);
    EXPECT_EQ(UTF8_ToLower(0x10400), 0x10428u);  // a supplementary-plane letter keeps its plane
    EXPECT_EQ(UTF8_ToLower(0x10041), 0x10041u);  // not an 'A' in disguise

    const uint16_t wide[] = {'a', 0x00E9, 0x4E2D, 0};
    char* narrow = WideText_ToNarrow(wide);
    EXPECT_STREQ(narrow, "a\xE9\x2D");
    MemoryManager_Free(narrow);
}

}  // namespace utf8_test
