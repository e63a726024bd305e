// The memory stream: little-endian fields, hex text both ways, short reads, and zlib inflation.
#include "data/memory_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "core/memory_manager.h"

namespace memory_stream_test {

// Writes one field of each kind and compares the exact bytes, then reads the same bytes back in
// the same order, since nothing in the stream marks a field's type.
TEST(MemoryStream, FieldsAndHexText)
{
    CStream s;
    EXPECT_EQ(s.ToHex(), "");
    s.WriteInt32(303);
    // 303 is 0x12F, so the low byte 2F comes first, then 01.
    EXPECT_EQ(s.ToHex(), "2F010000");
    s.WriteString("hello");
    s.WriteString(nullptr);
    s.WriteDouble(0.5);
    s.WriteInt64(-2);
    // A string is a four-byte length and its bytes with no terminator, and a null one is just a
    // zero length. 0.5 is 0x3FE0000000000000, low byte first.
    EXPECT_EQ(s.ToHex(),
              "2F010000"
              "05000000"
              "68656C6C6F"
              "00000000"
              "000000000000E03F"
              "FEFFFFFFFFFFFFFF");

    CStream r;
    r.FromHex(s.ToHex().c_str());
    EXPECT_EQ(r.ReadInt32(), 303);
    // The caller owns the returned text and gives it back to the memory manager.
    char* text = r.ReadString();
    EXPECT_STREQ(text, "hello");
    MemoryManager_Free(text);
    EXPECT_EQ(r.ReadString(), nullptr);
    EXPECT_EQ(r.ReadDouble(), 0.5);
    EXPECT_EQ(r.ReadInt64(), -2);
    EXPECT_EQ(r.ReadInt32(), 0);  // at the end
}

TEST(MemoryStream, HexTextIsReadUpToItsFirstBadPair)
{
    struct Case {
        const char* text;
        int64_t size;
    } cases[] = {{"2f010000", 4}, {"0A1G", 1}, {"ABC", 1}, {"G1", 0}, {"", 0}};
    // "0A1G" keeps 0A and stops at 1G; "ABC" keeps AB, as a lone C is no pair.
    for (const Case& c : cases) {
        CStream s;
        s.FromHex(c.text);
        EXPECT_EQ(s.size, c.size) << c.text;
        EXPECT_EQ(s.position, 0);
    }
    CStream s;
    s.FromHex(nullptr);
    EXPECT_EQ(s.size, 0);
}

TEST(MemoryStream, ShortTailsReadAsLowBytes)
{
    CStream s;
    s.FromHex("3412");
    // The missing high bytes count as zero, and the position stops at the end, not at 4.
    EXPECT_EQ(s.ReadInt32(), 0x1234);
    EXPECT_EQ(s.position, 2);

    // A length beyond what is left gives what is left; a negative one allocates nothing.
    CStream t;
    t.FromHex("0A000000414243");
    char* text = t.ReadString();
    EXPECT_STREQ(text, "ABC");
    MemoryManager_Free(text);
    CStream n;
    n.FromHex("FFFFFFFF41");
    EXPECT_EQ(n.ReadString(), nullptr);
}

TEST(MemoryStream, ZDecompressStream)
{
    const std::string plain(5000, 'q');
    uLongf packedSize = compressBound(plain.size());
    std::string packed(packedSize, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(plain.data()), plain.size()),
              Z_OK);
    packed.resize(packedSize);

    CStream input;
    // The input is a four-byte packed length, then the zlib data.
    input.WriteInt32(static_cast<int32_t>(packed.size()));
    input.WriteBytes(packed.data(), static_cast<int64_t>(packed.size()));
    input.Seek(0, 0);
    CStream* out = ZDecompressStream(&input);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->position, 0);
    // The stream may be larger than the text, so just the first 5000 bytes are compared.
    ASSERT_GE(out->size, 5000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out->data), 5000), plain);
    delete out;

    CStream bad;
    bad.WriteInt32(6);
    // 78 9C is a valid zlib header; the FF after it names a reserved block type, so inflation
    // fails.
    bad.WriteBytes("\x78\x9c\xff\xff\xff\xff", 6);
    bad.Seek(0, 0);
    EXPECT_EQ(ZDecompressStream(&bad), nullptr);
}

}  // namespace memory_stream_test
