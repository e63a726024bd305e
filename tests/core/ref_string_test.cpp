// Shared strings: literals, copies and exact counts under concurrent use.
#include "core/ref_string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/text_buffer.h"

namespace ref_string_test {

// Checks the counted string records held by values, the plain string helpers and the growth of
// text buffers. The record tests watch the text a value shows, the count in its record and the
// number of allocations made. Setters release what a value held before, so a value has to be in a
// defined state first; Undefined provides one, whereas RValue_InitString accepts raw memory. Some
// mistakes, such as a leaked or doubly freed record, show up only when the tests run under a
// sanitizer.
RValue Undefined(uint32_t flags = 0)
{
    RValue v;
    v.i64 = 0;
    v.flags = flags;
    v.kind = KIND_UNDEFINED;
    return v;
}

// Copies the text before freeing the block, so a comparison can use the result without leaking. A
// null block becomes "<null>", which keeps it apart from an empty string.
std::string Take(char* block)
{
    std::string s = block ? block : "<null>";
    MemoryManager_Free(block);
    return s;
}

}  // namespace ref_string_test
using namespace ref_string_test;

TEST(RefString, LiteralBorrowsItsTextAndOutlivesItsRecord)
{
    static const char kLiteral[] = "literal";
    RValue v = Undefined(RVALUE_FLAGS_MEMBER);
    const uint64_t before = Value_AllocationCount();
    RValue_SetConstString(&v, kLiteral);
    EXPECT_EQ(Value_AllocationCount(), before + 1);  // the record only, no copy of the text
    EXPECT_EQ(v.kind, KIND_STRING);
    EXPECT_EQ(v.flags, RVALUE_FLAGS_MEMBER);
    // Compares addresses, not characters: the record points at the literal, which therefore has to
    // outlive it.
    EXPECT_EQ(v.str->text, kLiteral);
    // The length field also carries the marker bit for borrowed text, so code that needs the
    // number 7 has to ask RefString_Length.
    EXPECT_EQ(static_cast<uint32_t>(v.str->length), 7u | REFSTRING_CONST_BIT);
    EXPECT_TRUE(RefString_IsConst(v.str));
    EXPECT_EQ(RefString_Length(v.str), 7);

    RValue copy;
    RValue_Copy(&copy, &v);
    RValue_Destroy(&v);
    RValue_Destroy(&copy);  // frees the record; freeing the literal would trip the sanitizer
    EXPECT_STREQ(kLiteral, "literal");

    RValue none = Undefined();
    // A null text still gets a record, with length 0 and without the marker bit.
    RValue_SetConstString(&none, nullptr);
    EXPECT_EQ(none.str->text, nullptr);
    EXPECT_EQ(none.str->length, 0);
    RValue_Destroy(&none);
}

TEST(RefString, SetStringCopiesTheTextAndResetsTheValue)
{
    char text[] = "abc";
    RValue v = Undefined(RVALUE_FLAGS_MEMBER);
    RValue_SetString(&v, "old");
    // Taken after the first set, so the difference counts the second one alone.
    const uint64_t before = Value_AllocationCount();
    RValue_SetString(&v, text);                      // releases "old" (checked by the leak sanitizer)
    EXPECT_EQ(Value_AllocationCount(), before + 1);  // record and text in one block
    // Changing the source afterwards shows that the value has characters of its own.
    text[0] = 'X';
    EXPECT_STREQ(RValue_GetCString(&v), "abc");
    EXPECT_EQ(v.str->length, 3);
    // This setter clears the flags, while RValue_SetConstString left them as they were.
    EXPECT_EQ(v.flags, 0u);
    EXPECT_EQ(v.str->count.load(), 1);

    RValue_SetString(&v, nullptr);
    ASSERT_NE(v.str, nullptr);
    EXPECT_EQ(v.str->text, nullptr);
    EXPECT_EQ(v.str->length, 0);
    EXPECT_STREQ(RValue_GetCString(&v), "");
    RValue_Destroy(&v);

    RValue raw;
    raw.flags = RVALUE_FLAGS_MEMBER;
    raw.kind = 0x12345678;  // garbage that must not be released
    RValue_InitString(&raw, "init");
    // Initialising keeps the flags, so they must be set beforehand, and it ignores the old kind.
    EXPECT_EQ(raw.flags, RVALUE_FLAGS_MEMBER);
    EXPECT_STREQ(RValue_GetCString(&raw), "init");
    RValue_Destroy(&raw);

    RValue owned = Undefined(RVALUE_FLAGS_MEMBER);
    // The value takes over the duplicated block, so the test must not free it separately.
    RValue_SetStringOwned(&owned, String_Duplicate("adopted"));
    EXPECT_EQ(owned.flags, 0u);
    EXPECT_EQ(owned.str->length, 7);
    EXPECT_STREQ(RValue_GetCString(&owned), "adopted");
    RValue_Destroy(&owned);
}

TEST(RefString, RecordCopyLeavesTheSourceRecordAlone)
{
    static const char kLiteral[] = "lit";
    RValue src = Undefined();
    RValue_SetString(&src, "shared");
    RValue lit = Undefined();
    RValue_SetConstString(&lit, kLiteral);

    RValue v = Undefined(RVALUE_FLAGS_MEMBER);
    RValue_SetStringRecordCopy(&v, src.str);
    // The count stays at 1 because a second record is made, not a second reference to the first.
    // That is what lets v go on when src is destroyed.
    EXPECT_EQ(src.str->count.load(), 1);
    EXPECT_EQ(v.flags, 0u);
    EXPECT_STREQ(RValue_GetCString(&v), "shared");
    RValue_Destroy(&src);  // v keeps a text of its own
    EXPECT_STREQ(RValue_GetCString(&v), "shared");

    RValue_SetStringRecordCopy(&v, lit.str);
    EXPECT_EQ(lit.str->count.load(), 1);
    EXPECT_STREQ(RValue_GetCString(&v), "lit");

    // The value may hold the last count of the very record it copies.
    RValue_SetStringRecordCopy(&v, v.str);
    EXPECT_STREQ(RValue_GetCString(&v), "lit");
    RValue_SetString(&v, "only");
    RValue_SetStringRecordCopy(&v, v.str);
    EXPECT_STREQ(RValue_GetCString(&v), "only");

    RValue_SetStringRecordCopy(&v, nullptr);
    EXPECT_STREQ(RValue_GetCString(&v), "");
    RValue_Destroy(&v);
    RValue_Destroy(&lit);
}

TEST(RefString, ReleaseAndDestructorDropOneCountEach)
{
    // The count starts at 1, goes to 3 with the two added references, and to 2 with the release.
    // The two destructor calls then take it to 1 and 0.
    RefString* s = RefString_New("x");
    RefString_AddRef(s);
    RefString_AddRef(s);
    RefString_Release(s);
    EXPECT_EQ(s->count.load(), 2);
    // Drops one count just as RefString_Release does, so the record can still be read while
    // another reference remains.
    RefString_DeletingDestructor(s, 1);
    EXPECT_EQ(s->count.load(), 1);
    RefString_DeletingDestructor(s, 1);  // the last count frees the record, exactly once
    RefString_Release(nullptr);
}

TEST(StringUtilities, DuplicateConcatAndEmpty)
{
    EXPECT_EQ(String_Duplicate(nullptr), nullptr);
    EXPECT_EQ(Take(String_Duplicate("dup")), "dup");

    struct Case {
        const char* a;
        const char* b;
        const char* expected;
    };
    // A single null operand counts as empty text. Two nulls give null, while two empty strings
    // give an allocated empty string.
    for (const Case& c : {Case{"ab", "cd", "abcd"}, Case{nullptr, "ab", "ab"}, Case{"ab", nullptr, "ab"}, Case{"", "", ""},
                          Case{nullptr, nullptr, "<null>"}}) {
        char* out = String_Concat(c.a, c.b);
        if (out) {  // always a new block
            EXPECT_NE(out, c.a);
            EXPECT_NE(out, c.b);
        }
        EXPECT_EQ(Take(out), c.expected);
    }
    EXPECT_STREQ(String_Empty(), "");
    EXPECT_EQ(String_Empty(), String_Empty());
}

TEST(TextBuffer, ReserveGrowsByHalf)
{
    // The n stands for the characters about to be written, without the terminator, and expected is
    // the capacity afterwards.
    struct Case {
        int32_t capacity, length, n, expected;
    };
    // Nothing changes while length + n + 1 fits the capacity. Otherwise the new capacity is the
    // largest of capacity * 3 / 2, (length + n) * 3 / 2 and length + n + 1.
    const Case cases[] = {
        {0, 0, 10, 15},    // empty: 10 * 3 / 2
        {16, 10, 20, 45},  // 16 * 3 / 2 = 24 is below (20 + 10) * 3 / 2
        {16, 10, 5, 16},   // fits: no growth
        {16, 10, 6, 24},   // one byte short of the terminator
        {0, 0, 1, 2},      // 1 * 3 / 2 would leave no room for the terminator
        {0, 0, 0, 1},      // even nothing needs the terminator
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.capacity << "/" << c.length << "/" << c.n);
        TextBuffer b;
        // With capacity 0 the buffer keeps its default state, so the reserve has to make the first
        // block and terminate it, as it is read as a string below.
        if (c.capacity) {
            b.text = static_cast<char*>(MemAlloc(static_cast<size_t>(c.capacity)));
            std::memset(b.text, 'a', static_cast<size_t>(c.length));
            b.text[c.length] = '\0';
            b.capacity = c.capacity;
            b.length = c.length;
        }
        char* at = TextBuffer_Reserve(&b, c.n);
        EXPECT_EQ(b.capacity, c.expected);
        EXPECT_EQ(at, b.text + b.length);
        EXPECT_EQ(std::string(b.text), std::string(static_cast<size_t>(c.length), 'a'));
        std::memset(at, 'b', static_cast<size_t>(c.n));  // the promised room (the sanitizer checks it)
        at[c.n] = '\0';
        TextBuffer_Free(&b);
        EXPECT_EQ(b.text, nullptr);
        EXPECT_EQ(b.capacity, 0);
        EXPECT_EQ(b.length, 0);
        // A second free of the emptied buffer has to do nothing.
        TextBuffer_Free(&b);
    }
}

TEST(TextBuffer, CursorAppendDoublesOrTakesTheNeed)
{
    struct Case {
        int32_t capacity, used, append, expected;
    };
    // 250 + 10 + 1 = 261 passes 256, so the capacity doubles to 512. 245 + 10 + 1 = 256 fits
    // exactly. Doubling 4 to 8 is too little for 20 characters, so the third takes 22.
    for (const Case& c : {Case{256, 250, 10, 512}, Case{256, 245, 10, 256}, Case{4, 0, 20, 22}}) {
        SCOPED_TRACE(testing::Message() << c.capacity << "/" << c.used << "/" << c.append);
        int32_t capacity = c.capacity;
        char* start = static_cast<char*>(MemAlloc(static_cast<size_t>(capacity)));
        std::memset(start, 'a', static_cast<size_t>(c.used));
        start[c.used] = '\0';
        char* cursor = start + c.used;
        const std::string tail(static_cast<size_t>(c.append), 'z');
        // Growth may move the block, so start, cursor and capacity are passed by address and the
        // cursor is set again within the new block.
        TextBuffer_AppendText(&cursor, &start, &capacity, tail.c_str());
        EXPECT_EQ(capacity, c.expected);
        EXPECT_EQ(cursor, start + c.used + c.append);
        EXPECT_EQ(std::string(start), std::string(static_cast<size_t>(c.used), 'a') + tail);
        // A null text appends nothing and leaves the cursor where it was.
        TextBuffer_AppendText(&cursor, &start, &capacity, nullptr);
        EXPECT_EQ(cursor, start + c.used + c.append);
        MemoryManager_Free(start);
    }
}

TEST(TextBuffer, AppendValueWritesTextForms)
{
    auto real = [](double x) {
        RValue v;
        v.flags = 0;
        RValue_FromReal(&v, x);
        return v;
    };
    RValue str = Undefined();
    RValue_SetString(&str, "abc");
    RValue nullStr = Undefined();
    // The kind says string while the record pointer is still null from the zeroed value; it has to
    // print as empty text.
    nullStr.kind = KIND_STRING;
    RValue yes;
    yes.flags = 0;
    RValue_FromBool(&yes, true);
    RValue no;
    no.flags = 0;
    RValue_FromBool(&no, false);
    const double inf = std::numeric_limits<double>::infinity();

    struct Case {
        RValue v;
        const char* text;
    };
    // Whole reals print without decimals and others with two, so -0.001 rounds to "-0.00" while
    // -0.0 counts as whole. 1e20 is whole too, but lies beyond the 64-bit integer range and gets
    // the decimals.
    const Case cases[] = {
        {real(3), "3"},
        {real(3.5), "3.50"},
        {real(-0.001), "-0.00"},
        {real(-0.0), "0"},
        {real(1e20), "100000000000000000000.00"},
        {real(inf), "inf"},
        {real(-inf), "-inf"},
        {real(std::nan("")), "NaN"},
        {str, "abc"},
        {nullStr, ""},
        {Undefined(), "undefined"},
        {yes, "1"},
        {no, "0"},
    };
    // Takes the values one after another to check that each append continues at the current end,
    // while the buffer inside the loop starts empty each time.
    TextBuffer all;
    std::string expected;
    for (const Case& c : cases) {
        TextBuffer one;
        TextBuffer_AppendValue(&one, &c.v);
        EXPECT_STREQ(one.text, c.text);
        EXPECT_EQ(one.length, static_cast<int32_t>(std::strlen(c.text)));
        TextBuffer_Free(&one);

        TextBuffer_AppendValue(&all, &c.v);
        expected += c.text;
    }
    EXPECT_EQ(std::string(all.text), expected);
    EXPECT_EQ(all.length, static_cast<int32_t>(expected.size()));
    TextBuffer_Free(&all);
    RValue_Destroy(&str);
}
