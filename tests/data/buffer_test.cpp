// Byte buffers: field layout, typed reads, bounds, growth, alignment and seeks.
#include "data/buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory_manager.h"
#include "core/ref_string.h"

namespace buffer_test {

RValue Real(double x)
{
    RValue v;
    v.flags = 0;
    RValue_FromReal(&v, x);
    return v;
}

RValue Int64(int64_t x)
{
    RValue v;
    v.i64 = x;
    v.flags = 0;
    v.kind = KIND_INT64;
    return v;
}

RValue Undefined()
{
    RValue v;
    v.i64 = 0;
    v.flags = 0;
    v.kind = KIND_UNDEFINED;
    return v;
}

std::vector<uint8_t> Bytes(const IBuffer& b) { return std::vector<uint8_t>(b.data, b.data + b.usedSize); }

}  // namespace buffer_test
using namespace buffer_test;

// Fields are little-endian and tightly packed at alignment 1.
TEST(Buffer, WritesLittleEndianFields)
{
    IBuffer b(0, BUFFER_GROW, 1);
    RValue kindReal = Real(0);
    RValue x = Real(2.5);
    ASSERT_EQ(b.Write(BUFFER_U32, &kindReal), BUFFER_OK);
    ASSERT_EQ(b.Write(BUFFER_F64, &x), BUFFER_OK);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x40}));

    IBuffer s(0, BUFFER_GROW, 1);
    RValue kindString = Real(1);
    ASSERT_EQ(s.Write(BUFFER_U32, &kindString), BUFFER_OK);
    ASSERT_EQ(s.WriteString("abc"), BUFFER_OK);
    RValue minusOne = Real(-1);
    RValue big = Int64(0x0102030405060708);
    ASSERT_EQ(s.Write(BUFFER_S32, &minusOne), BUFFER_OK);
    ASSERT_EQ(s.Write(BUFFER_U64, &big), BUFFER_OK);
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{1, 0, 0, 0, 'a', 'b', 'c', 0, 0xFF, 0xFF, 0xFF, 0xFF, 8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(s.position, 20);
}

TEST(Buffer, ReadsBackEveryTypeWithItsKind)
{
    IBuffer b(0, BUFFER_GROW, 1);
    const RValue u32 = Real(4294967295.0), s32 = Real(-7.9), f64 = Real(0.1), u64 = Int64(INT64_MIN + 3);
    ASSERT_EQ(b.Write(BUFFER_U32, &u32), BUFFER_OK);
    ASSERT_EQ(b.Write(BUFFER_S32, &s32), BUFFER_OK);
    ASSERT_EQ(b.Write(BUFFER_F64, &f64), BUFFER_OK);
    ASSERT_EQ(b.Write(BUFFER_U64, &u64), BUFFER_OK);
    ASSERT_EQ(b.WriteString(nullptr), BUFFER_OK);  // a missing text becomes "\x04"
    ASSERT_EQ(b.WriteString(""), BUFFER_OK);
    b.Seek(0, 0);

    RValue out = Undefined();
    ASSERT_EQ(b.Read(BUFFER_U32, &out), BUFFER_OK);
    EXPECT_EQ(out.kind, KIND_INT64);
    EXPECT_EQ(out.i64, 4294967295);
    ASSERT_EQ(b.Read(BUFFER_S32, &out), BUFFER_OK);
    EXPECT_EQ(out.kind, KIND_INT32);
    EXPECT_EQ(out.i32, -7);
    ASSERT_EQ(b.Read(BUFFER_F64, &out), BUFFER_OK);
    EXPECT_EQ(out.kind, KIND_REAL);
    EXPECT_EQ(out.real, 0.1);
    ASSERT_EQ(b.Read(BUFFER_U64, &out), BUFFER_OK);
    EXPECT_EQ(out.kind, KIND_INT64);
    EXPECT_EQ(out.i64, INT64_MIN + 3);
    ASSERT_EQ(b.Read(BUFFER_STRING, &out), BUFFER_OK);
    EXPECT_EQ(out.kind, KIND_STRING);
    EXPECT_STREQ(RValue_GetCString(&out), "\x04");
    char* empty = b.ReadString();
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    MemoryManager_Free(empty);
    EXPECT_EQ(b.position, b.usedSize);
    b.Seek(2, 0);
    EXPECT_EQ(b.ReadString(), nullptr);  // at the end nothing is read
    RValue_Destroy(&out);                // the string read above
}

// Reads never run past the end: a failed read answers -1 and the real -3.
TEST(Buffer, ReadsAreBoundsChecked)
{
    IBuffer b(6, BUFFER_FIXED, 1);
    const RValue one = Real(1);
    ASSERT_EQ(b.Write(BUFFER_U32, &one), BUFFER_OK);

    RValue out = Undefined();
    EXPECT_EQ(b.Read(BUFFER_U32, &out), BUFFER_ERR_TYPE);  // 2 bytes left for 4
    EXPECT_EQ(out.kind, KIND_REAL);
    EXPECT_EQ(out.real, BUFFER_READ_FAILED);
    EXPECT_EQ(b.position, 4);

    b.Seek(0, 6);
    EXPECT_EQ(b.Read(BUFFER_STRING, &out), BUFFER_ERR_TYPE);
    EXPECT_EQ(out.real, BUFFER_READ_FAILED);
    EXPECT_EQ(b.Read(42, &out), BUFFER_ERR_TYPE);

    // A text without its 0 byte ends at the end of the buffer.
    const char tail[] = {'h', 'i'};
    b.Seek(0, 4);
    ASSERT_EQ(b.WriteRaw(BUFFER_U8, tail, 2), BUFFER_OK);
    b.Seek(0, 4);
    ASSERT_EQ(b.Read(BUFFER_STRING, &out), BUFFER_OK);
    EXPECT_STREQ(RValue_GetCString(&out), "hi");
    EXPECT_EQ(b.position, 7);
    RValue_Destroy(&out);

    b.Seek(0, 0);
    EXPECT_EQ(b.Read(BUFFER_F64, &out), BUFFER_ERR_TYPE);
    EXPECT_EQ(b.Read(14, &out), BUFFER_ERR_TYPE);  // an unknown type reads nothing
    EXPECT_EQ(out.real, 0.0);
}

TEST(Buffer, FixedRefusesAndGrowDoubles)
{
    IBuffer fixed(6, BUFFER_FIXED, 1);
    const RValue x = Real(3);
    ASSERT_EQ(fixed.Write(BUFFER_U32, &x), BUFFER_OK);
    EXPECT_EQ(fixed.Write(BUFFER_U32, &x), BUFFER_ERR_NO_ROOM);
    EXPECT_EQ(fixed.position, 4);
    EXPECT_EQ(fixed.usedSize, 4);
    EXPECT_EQ(fixed.WriteString("toolong"), BUFFER_ERR_NO_ROOM);
    EXPECT_EQ(fixed.WriteRaw(BUFFER_U8, "abc", 3), BUFFER_ERR_NO_ROOM);
    EXPECT_EQ(fixed.WriteRaw(BUFFER_U32, "a", 1), BUFFER_ERR_U8_ONLY);
    fixed.Seek(0, 6);
    EXPECT_EQ(fixed.Write(BUFFER_U32, &x), BUFFER_ERR_NO_ROOM);
    EXPECT_EQ(fixed.size, 6);

    IBuffer grow(0, BUFFER_GROW, 1);
    struct Step {
        int type;
        int32_t size;
    };
    // An empty buffer starts from 4, then doubles until the field fits.
    for (const Step& s : {Step{BUFFER_U32, 4}, Step{BUFFER_U32, 8}, Step{BUFFER_F64, 16}, Step{BUFFER_F64, 32}}) {
        ASSERT_EQ(grow.Write(s.type, &x), BUFFER_OK);
        EXPECT_EQ(grow.size, s.size);
    }
    ASSERT_EQ(grow.WriteString(std::string(100, 'q').c_str()), BUFFER_OK);
    EXPECT_EQ(grow.size, 128);
    EXPECT_EQ(grow.usedSize, 24 + 101);
    grow.Seek(0, 8);
    RValue out = Undefined();
    ASSERT_EQ(grow.Read(BUFFER_F64, &out), BUFFER_OK);
    EXPECT_EQ(out.real, 3.0);  // contents survive each growth
}

TEST(Buffer, FieldsFollowTheAlignmentGrid)
{
    struct Case {
        int32_t asked, alignment;
    };
    for (const Case& c :
         {Case{0, 1}, Case{1, 1}, Case{3, 4}, Case{5, 8}, Case{512, 512}, Case{1000, 1024}, Case{1024, 1024}, Case{5000, 1024}}) {
        IBuffer b(4, BUFFER_FIXED, c.asked);
        EXPECT_EQ(b.alignment, c.alignment) << c.asked;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data) % static_cast<uintptr_t>(c.alignment), 0u);
    }

    IBuffer b(16, BUFFER_FIXED, 4);
    const uint8_t one = 9;
    const RValue x = Real(0x01020304);
    ASSERT_EQ(b.WriteRaw(BUFFER_U8, &one, 1), BUFFER_OK);  // raw bytes are not aligned
    ASSERT_EQ(b.Write(BUFFER_U32, &x), BUFFER_OK);
    EXPECT_EQ(b.position, 8);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{9, 0, 0, 0, 4, 3, 2, 1}));
    b.Seek(0, 1);
    RValue out = Undefined();
    ASSERT_EQ(b.Read(BUFFER_S32, &out), BUFFER_OK);
    EXPECT_EQ(out.i32, 0x01020304);
}

TEST(Buffer, SeekFromStartRelativeAndEnd)
{
    IBuffer b(10, BUFFER_FIXED, 1);
    struct Case {
        int base;
        int32_t offset, position;
    };
    const Case cases[] = {
        {0, 4, 4}, {0, -3, 0}, {0, 50, 50}, {1, -20, 30}, {1, -60, 0}, {1, 7, 7}, {1, 2, 9}, {2, 3, 7}, {2, -5, 10}, {2, 99, 0}, {9, 5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(b.Seek(c.base, c.offset), c.position) << c.base << " " << c.offset;
        EXPECT_EQ(b.position, c.position);
    }
}

// Text fields take the value's text as the argument readers give it: a string without text is the
// empty text, a number its printed form.
TEST(Buffer, TextFieldsTakeTheValuesText)
{
    IBuffer b(0, BUFFER_GROW, 1);
    RValue noText = Undefined();
    noText.kind = KIND_STRING;
    EXPECT_EQ(b.Write(BUFFER_STRING, &noText), BUFFER_OK);
    const RValue number = Real(12);
    EXPECT_EQ(b.Write(BUFFER_TEXT, &number), BUFFER_OK);
    EXPECT_EQ(b.Write(99, &number), BUFFER_ERR_TYPE);
    EXPECT_EQ(Bytes(b), (std::vector<uint8_t>{0, '1', '2'}));
}
