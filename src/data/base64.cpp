// Base64 encoding and decoding.
#include "data/base64.h"

#include <cstring>

#include "script/error.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, or -1.
constexpr int8_t SixBits(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return static_cast<int8_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<int8_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<int8_t>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 = 2 groups,
// so 8 characters.
size_t EncodedLength(size_t count) { return (count + 2) / 3 * 4; }

void EncodeInto(const uint8_t* p, size_t count, char* out)
{
    size_t i = 0;
    for (; i + 3 <= count; i += 3, out += 4) {
        // Packs three bytes into 24 bits and cuts them into four 6-bit indices. "Man" is 0x4D616E,
        // which splits into 19, 22, 5 and 46 and gives "TWFu".
        const uint32_t w = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
        out[0] = kAlphabet[w >> 18];
        out[1] = kAlphabet[(w >> 12) & 63];
        out[2] = kAlphabet[(w >> 6) & 63];
        out[3] = kAlphabet[w & 63];
    }
    if (i < count) {
        const bool two = count - i == 2;
        // The missing bytes count as zero bits. A lone "M" becomes 0x4D0000, whose first two
        // indices 19 and 16 give "TQ", followed by "==".
        const uint32_t w = (uint32_t{p[i]} << 16) | (two ? uint32_t{p[i + 1]} << 8 : 0);
        out[0] = kAlphabet[w >> 18];
        out[1] = kAlphabet[(w >> 12) & 63];
        out[2] = two ? kAlphabet[(w >> 6) & 63] : '=';
        out[3] = '=';
    }
}

}  // namespace

size_t Base64_Encode(const void* bytes, size_t count, char* out, size_t capacity)
{
    const size_t length = EncodedLength(count);
    // The extra one is for the closing zero, so a capacity of exactly the text length is refused.
    if (length + 1 > capacity) {
        Error_Report("base64_encode:: error too small a buffer passed in to base64_encode, encoded size %d, buffer size %d\n",
                     static_cast<int>(length), static_cast<int>(capacity));
        if (capacity > 0) out[0] = '\0';
        return 0;
    }
    EncodeInto(static_cast<const uint8_t*>(bytes), count, out);
    out[length] = '\0';
    return length;
}

std::string Base64_EncodeString(const void* bytes, size_t count)
{
    std::string text(EncodedLength(count), '\0');
    EncodeInto(static_cast<const uint8_t*>(bytes), count, text.data());
    return text;
}

size_t Base64_DecodedSize(const char* text)
{
    const size_t n = text ? std::strlen(text) : 0;
    if (n == 0) return 0;
    const size_t L = (n + 3) / 4 * 4;
    size_t size = 3 * (L / 4 - 1);
    // The test against n is needed because L may be rounded past the text. "TWFuTQ" has n = 6 and
    // L = 8: one full group gives 3, then only the "Q" at index 5 counts, for 4 bytes.
    for (size_t i = L - 3; i < L && i < n && SixBits(static_cast<unsigned char>(text[i])) >= 0; ++i) ++size;
    return size;
}

size_t Base64_Decode(const char* text, size_t capacity, uint8_t* out, bool terminate)
{
    size_t written = 0;
    bool cut = false;  // a decoded byte did not fit
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    int8_t v[4];
    for (;;) {
        // Counts the leading alphabet characters of the group. The text's closing zero is outside
        // the alphabet and stops the count, so nothing behind it is read.
        int k = 0;
        while (k < 4 && (v[k] = SixBits(p[k])) >= 0) ++k;
        // Only the first k entries of v hold sextets; the others are replaced by zero because they
        // are unset or -1.
        const uint32_t w = (uint32_t(k > 0 ? v[0] : 0) << 18) | (uint32_t(k > 1 ? v[1] : 0) << 12) | (uint32_t(k > 2 ? v[2] : 0) << 6) |
                           uint32_t(k > 3 ? v[3] : 0);
        const uint8_t bytes[3] = {static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w)};
        if (k == 4) {
            for (const uint8_t b : bytes) {
                if (written < capacity) out[written++] = b;
                else cut = true;
            }
            p += 4;
            continue;
        }
        // The last group leaves one byte free for the zero when terminate is set. Full groups do
        // not, so they may fill the block and leave no room for it.
        const size_t limit = terminate ? (capacity > 0 ? capacity - 1 : 0) : capacity;
        // "TWE=" stops at k = 3 and yields two bytes, 0x4D and 0x61. With k of 0 or 1 there are
        // not enough bits for a byte, and the loop does not run.
        for (int i = 0; i < k - 1; ++i) {
            if (written < limit) out[written++] = bytes[i];
            else cut = true;
        }
        break;
    }
    if (terminate && !cut && written < capacity) out[written] = 0;
    return written;
}
