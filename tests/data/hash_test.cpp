// Digests, the CRC register and base64 against the standard vectors (RFC 1321, FIPS 180-1, the
// CRC-32 check value, RFC 4648), fed whole and piece by piece, and the edges of base64 decoding.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "data/base64.h"
#include "data/hash.h"
#include "support/error_capture.h"

namespace hash_test {

// Feeds the text to one context in pieces of at most piece bytes, so a digest that depended on how
// the input was split would differ from the expected one. piece must be above 0 because the loop
// advances by it. Empty text makes no update at all: MD5_Init and MD5_Final alone must then give
// the digest of nothing.
std::string Md5Hex(const std::string& text, size_t piece)
{
    MD5Context c;
    MD5_Init(&c);
    // The last piece is cut to what is left: 62 characters at piece 7 make eight updates of 7
    // bytes and one of 6.
    for (size_t at = 0; at < text.size(); at += piece) MD5_Update(&c, text.data() + at, std::min(piece, text.size() - at));
    MD5_Final(&c);
    return Digest_ToHex(c.digest, 16);
}

// Works like Md5Hex, but SHA1_Final returns a status and leaves the result in the five 32-bit
// words of H, which have to be laid out as bytes before they can be printed.
std::string Sha1Hex(const std::string& text, size_t piece)
{
    SHA1Context c;
    SHA1_Init(&c);
    for (size_t at = 0; at < text.size(); at += piece) SHA1_Update(&c, text.data() + at, std::min(piece, text.size() - at));
    // ASSERT_EQ does not compile in a function that returns a value, so a failure is recorded here
    // and the digest is still built.
    EXPECT_EQ(SHA1_Final(&c), 1);
    uint8_t digest[20];
    // Each word is written highest byte first, whatever the byte order of the machine: H[0] =
    // 0xa9993e36 becomes a9, 99, 3e, 36.
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<uint8_t>(c.H[i] >> (24 - 8 * b));
    return Digest_ToHex(digest, 20);
}

TEST(HashTest, Md5MatchesRfc1321)
{
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        // Pieces of 1 and 7 make the context carry partly filled 64-byte blocks between calls, 64
        // fills a block exactly, and 1000 passes each of these texts in one update. The
        // 62-character text leaves no room in its block for the padding and the 8-byte length, so
        // it needs a second block.
        for (size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{1000}}) EXPECT_EQ(Md5Hex(c.text, piece), c.digest) << c.text;
        uint8_t digest[16];
        MD5_Digest(c.text, std::strlen(c.text), digest);
        EXPECT_EQ(Digest_ToHex(digest, 16), c.digest);
    }
}

TEST(HashTest, Sha1MatchesFips180)
{
    struct Case {
        // A std::string, so that the text of a million bytes can be built in the table.
        std::string text;
        const char* digest;
    } cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    for (const Case& c : cases) {
        // For the million bytes, 4096 is a whole number of 64-byte blocks (244 pieces, then 576
        // bytes), while 13 shares no factor with 64, so those updates end at every offset within a
        // block.
        EXPECT_EQ(Sha1Hex(c.text, 4096), c.digest);
        EXPECT_EQ(Sha1Hex(c.text, 13), c.digest);
        uint8_t digest[20];
        SHA1_Digest(c.text.data(), c.text.size(), digest);
        EXPECT_EQ(Digest_ToHex(digest, 20), c.digest);
    }
}

TEST(HashTest, Sha1RefusesInputAfterItsEnd)
{
    // One context goes through all the steps, and each step relies on the state the one before it
    // left: finished, then corrupted, then started anew.
    SHA1Context c;
    SHA1_Init(&c);
    SHA1_Update(&c, "abc", 3);
    ASSERT_EQ(SHA1_Final(&c), 1);
    EXPECT_EQ(SHA1_Final(&c), 1);  // already computed
    SHA1_Update(&c, "", 0);        // empty input does nothing
    EXPECT_FALSE(c.corrupted);
    // The late byte is reported through the corrupted flag, and after that SHA1_Final returns 0
    // instead of 1.
    SHA1_Update(&c, "d", 1);
    EXPECT_TRUE(c.corrupted);
    EXPECT_EQ(SHA1_Final(&c), 0);
    SHA1_Init(&c);  // a new start clears it
    SHA1_Update(&c, "abc", 3);
    EXPECT_EQ(SHA1_Final(&c), 1);
    // The first word of the digest of "abc" shows that neither the late "d" nor the earlier state
    // reached the new computation.
    EXPECT_EQ(c.H[0], 0xa9993e36u);
}

TEST(HashTest, CrcRegisterHasNoFinalInversion)
{
    // The usual CRC-32 inverts its register at the end and these functions do not, so a published
    // value is compared with the complement: ~0xCADBBE3D is 0x352441C2. Code that stores or
    // compares these results must keep to the uninverted form.
    EXPECT_EQ(CRC32_Calc("abc", 3), 0xCADBBE3Du);
    EXPECT_EQ(~CRC32_Calc("abc", 3), 0x352441C2u);
    EXPECT_EQ(~CRC32_Calc("123456789", 9), 0xCBF43926u);  // the CRC-32 check value
    // With no input the register still holds its start value. Its complement is 0, the CRC-32 of
    // nothing.
    EXPECT_EQ(CRC32_Calc("", 0), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_CalcString("abc"), 0xCADBBE3Du);
    EXPECT_EQ(CRC32_CalcString(""), 0xFFFFFFFFu);
    // A null string counts as an empty one.
    EXPECT_EQ(CRC32_CalcString(nullptr), 0xFFFFFFFFu);
}

// Short inputs take the runner's own tables, long ones zlib: every length on both sides of the
// switch, from every start, agrees with zlib's CRC-32, also when continued piece by piece.
TEST(HashTest, CrcAgreesWithZlibAtEveryLength)
{
    uint8_t bytes[160];
    // The cast keeps the low 8 bits: i = 9 gives 333 + 1 = 334, stored as 78.
    for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + (i >> 3));
    // The eight starts put the first byte at each offset within an 8-byte word; from start 7 the
    // lengths run up to 153.
    for (size_t start = 0; start < 8; ++start) {
        for (size_t n = 0; start + n <= sizeof bytes; ++n) {
            const uint32_t expected = static_cast<uint32_t>(crc32(0, bytes + start, static_cast<uInt>(n)));
            ASSERT_EQ(~CRC32_Calc(bytes + start, n), expected) << start << " " << n;
            // Splits at a third: n = 10 gives parts of 3 and 7 bytes, and n below 3 an empty first
            // part. CRC32_Continue takes the register as CRC32_Calc returned it, without
            // inversion.
            const size_t half = n / 3;
            ASSERT_EQ(~CRC32_Continue(CRC32_Calc(bytes + start, half), bytes + start + half, n - half), expected) << start << " " << n;
        }
    }
}

TEST(Base64Test, Rfc4648Vectors)
{
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        const size_t n = std::strlen(c.bytes);
        // The longest text has 8 characters, so 16 bytes also hold its closing zero.
        char out[16];
        EXPECT_EQ(Base64_Encode(c.bytes, n, out, sizeof out), std::strlen(c.text));
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(Base64_EncodeString(c.bytes, n), c.text);
        EXPECT_EQ(Base64_DecodedSize(c.text), n) << c.text;
        uint8_t back[16];
        // The filler makes the check of back[n] meaningful: a zero there can only have been
        // written by the decoder.
        std::memset(back, 0xEE, sizeof back);
        EXPECT_EQ(Base64_Decode(c.text, sizeof back, back, true), n) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back), n), c.bytes);
        EXPECT_EQ(back[n], 0);
    }
    // These 24 bits split into the 6-bit values 62, 63, 62, 63, the two places of the alphabet
    // that are neither letters nor digits.
    const uint8_t all[3] = {0xFB, 0xFF, 0xBF};
    EXPECT_EQ(Base64_EncodeString(all, 3), "+/+/");
}

TEST(Base64Test, DecodingStopsAndCountsAsDocumented)
{
    EXPECT_EQ(Base64_DecodedSize("QUI="), 2u);
    EXPECT_EQ(Base64_DecodedSize("QUJD"), 3u);
    // Padding is not required: four characters give 3 bytes, and the two left over carry 12 bits,
    // enough for one more. A single character has only 6 bits and gives none.
    EXPECT_EQ(Base64_DecodedSize("QUJDRA"), 4u);
    EXPECT_EQ(Base64_DecodedSize("Q"), 0u);
    EXPECT_EQ(Base64_DecodedSize(nullptr), 0u);

    uint8_t out[16] = {};
    EXPECT_EQ(Base64_Decode("QUI=QUJD", sizeof out, out, false), 2u);  // stops at the first "="
    EXPECT_EQ(Base64_Decode("QU!JD", sizeof out, out, false), 1u);     // and at any other character
    // A space is not skipped either: the first four characters give 3 bytes and "RA" is not read.
    EXPECT_EQ(Base64_Decode("QUJD RA", sizeof out, out, false), 3u);

    // A last group that is incomplete: with terminate and exactly the decoded size, one byte less
    // and no zero.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(Base64_Decode("QUJDRA", 4, out, false), 4u);
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(Base64_Decode("QUJDRA", 4, out, true), 3u);
    EXPECT_EQ(out[3], 0xEE);
    EXPECT_EQ(Base64_Decode("QUJDRA", 5, out, true), 4u);
    EXPECT_EQ(out[4], 0);
    // Nothing past the capacity.
    std::memset(out, 0xEE, sizeof out);
    // The text holds 6 bytes and 4 fit. All four are data here, so a caller that needs a closing
    // zero has to offer room for it.
    EXPECT_EQ(Base64_Decode("QUJDQUJD", 4, out, true), 4u);
    EXPECT_EQ(out[4], 0xEE);
}

TEST(Base64Test, EncodeIntoTooSmallABlockReports)
{
    ErrorScope errors(false);
    char out[4];
    // Without a zero in the filler, the empty string found below proves that the failed call
    // itself wrote a zero to out[0].
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(Base64_Encode("foo", 3, out, 4), 0u);  // four characters and the zero need five
    EXPECT_STREQ(out, "");
    EXPECT_NE(errors.Take().find("base64_encode:: error too small a buffer passed in to base64_encode, encoded size 4, buffer size 4"),
              std::string::npos);
}

}  // namespace hash_test
