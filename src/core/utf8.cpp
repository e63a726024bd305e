// UTF-8 stepping, decoding and encoding, lengths, comparisons, white space and case mapping.
#include "core/utf8.h"

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include <cstring>

#include "core/memory_manager.h"

namespace {

// Walks, decodes, writes and measures UTF-8 without validating it: a malformed byte gives some
// code point rather than an error. Reading goes through a cursor that rests on the terminator once
// it gets there, which lets the compare loops fetch from both texts before checking for the end.
// Case mapping shares one locale object made on first use; the other routines keep no state
// between calls. Bytes are widened as unsigned char, because a sign-extended byte above 0x7F would
// spoil the masks and comparisons.
uint32_t Byte(const char* p, int k) { return static_cast<unsigned char>(p[k]); }

// The locale of the case mapping: the user's default when it is a UTF-8 locale (so that the
// wide-character tables cover all of Unicode), else C.UTF-8. Made once; never the process locale,
// so mapping never disturbs other threads.
locale_t CaseLocale()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // the object is kept for the life of the process, so callers need no lock.
    static const locale_t locale = [] {
        locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (user) {
            const char* codeset = nl_langinfo_l(CODESET, user);
            if (codeset && std::strcmp(codeset, "UTF-8") == 0) return user;
            freelocale(user);
        }
        locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        return utf8 ? utf8 : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    }();
    return locale;
}

}  // namespace

uint32_t UTF8_PeekChar(const char* p)
{
    const uint32_t b0 = Byte(p, 0);
    const int n = UTF8_CharLength(static_cast<unsigned char>(b0));
    if (n == 1) return b0;
    // Bytes after a terminator are never read: a cut sequence decodes with zeros in their place.
    uint32_t b[4] = {b0, 0, 0, 0};
    // The test for k < n comes before the read, and the byte just stored ends the loop when it is
    // 0. E2 82 00 gives b = {E2, 82, 0, 0}, which decodes as 0x2080.
    for (int k = 1; k < n && (b[k] = Byte(p, k)) != 0; ++k) {}
    switch (n) {
        case 2: return (b[0] & 0x1F) << 6 | (b[1] & 0x3F);
        case 3: return (b[0] & 0x0F) << 12 | (b[1] & 0x3F) << 6 | (b[2] & 0x3F);
        default: return (b[0] & 0x07) << 18 | (b[1] & 0x3F) << 12 | (b[2] & 0x3F) << 6 | (b[3] & 0x3F);
    }
}

uint32_t UTF8_GetChar(const char** cursor)
{
    const uint32_t cp = UTF8_PeekChar(*cursor);
    *cursor = UTF8_Next(*cursor);
    return cp;
}

int UTF8_EncodedLength(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

void UTF8_PutChar(char** cursor, uint32_t cp)
{
    auto* out = reinterpret_cast<unsigned char*>(*cursor);
    // The limits match UTF8_EncodedLength, so a buffer sized by it fits exactly. 0x20AC takes the
    // three-byte branch and becomes E2 82 AC; surrogates are encoded like other values.
    if (cp < 0x80) {
        *out++ = static_cast<unsigned char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<unsigned char>(0xC0 | cp >> 6);
        *out++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<unsigned char>(0xE0 | cp >> 12);
        *out++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<unsigned char>(0xF0 | ((cp >> 18) & 7));
        *out++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
    *cursor = reinterpret_cast<char*>(out);
}

int32_t UTF8_Length(const char* text, size_t bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t continuation = 0;
    size_t i = 0;
    for (; i < bytes && (reinterpret_cast<uintptr_t>(p + i) & 7) != 0; ++i) continuation += (p[i] & 0xC0) == 0x80;
    // Eight bytes at a time: a continuation byte has bit 7 set and bit 6 clear.
    for (; i + 8 <= bytes; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        // Bit 7 of each continuation byte, moved to bit 0: the multiply sums the eight bytes into the
        // top one (at most 8, so no byte carries). The baseline x86-64 has no popcount instruction.
        const uint64_t ones = (w & ~(w << 1) & 0x8080808080808080ull) >> 7;
        // A word holding E2 82 AC and five ASCII letters has two bytes of ones set, so the top
        // byte of the product is 2.
        continuation += static_cast<size_t>((ones * 0x0101010101010101ull) >> 56);
    }
    for (; i < bytes; ++i) continuation += (p[i] & 0xC0) == 0x80;
    // 61 E2 82 AC is 4 bytes with 2 continuation bytes, so 2 code points. A lone 80 counts as 0,
    // although UTF8_Next takes one step over it.
    return static_cast<int32_t>(bytes - continuation);
}

int32_t UTF8_Length(const char* text) { return UTF8_Length(text, std::strlen(text)); }

const char* UTF8_Skip(const char* p, int64_t n)
{
    for (; n > 0 && *p; --n) p = UTF8_Next(p);
    return p;
}

const char* UTF8_Prev(const char* start, const char* p)
{
    if (p <= start) return start;
    --p;
    while (p > start && (Byte(p, 0) & 0xC0) == 0x80) --p;
    return p;
}

// Zero means equal apart from case. A non-zero result is the difference of the unmapped code
// points, so its sign is no case-blind order: "a" against "B" gives 97 - 66 = 31.
int UTF8_CompareNoCase(const char* a, const char* b)
{
    for (;;) {
        const uint32_t ca = UTF8_GetChar(&a);
        const uint32_t cb = UTF8_GetChar(&b);
        // If b ends first, cb is 0 and differs from the mapped ca, so testing ca alone for the end
        // is enough.
        if (ca == 0 || UTF8_ToLower(ca) != UTF8_ToLower(cb)) return static_cast<int>(ca) - static_cast<int>(cb);
    }
}

int UTF8_StrNCmp(const char* a, const char* b, int n)
{
    int diff = 0;
    for (int k = 0; k < n; ++k) {
        const uint32_t ca = UTF8_GetChar(&a);
        const uint32_t cb = UTF8_GetChar(&b);
        diff = static_cast<int>(ca) - static_cast<int>(cb);
        if (diff != 0 || ca == 0) break;
    }
    return diff;
}

const char* UTF8_FindLastOf2(const char* text, char c1, char c2)
{
    const char* p = text + std::strlen(text);
    // The signed widening turns a byte such as 0xE9 into 0xFFFFFFE9, above anything UTF8_PeekChar
    // can return, so in effect c1 and c2 must be ASCII to match.
    const auto w1 = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c1)));
    const auto w2 = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c2)));
    while (p > text) {
        p = UTF8_Prev(text, p);
        const uint32_t cp = UTF8_PeekChar(p);
        if (cp == w1 || cp == w2) return p;
    }
    return nullptr;
}

bool UTF8_IsWhitespaceChar(uint32_t cp)
{
    // 0 is not white space, so a loop that skips white space stops at the terminator.
    if (cp <= 0x20) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D);
    switch (cp) {
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x180E:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x2060:
        case 0x3000:
        case 0xFEFF: return true;
        default: return cp >= 0x2000 && cp <= 0x200D;
    }
}

uint32_t UTF8_ToLower(uint32_t cp) { return static_cast<uint32_t>(towlower_l(static_cast<wint_t>(cp), CaseLocale())); }
uint32_t UTF8_ToUpper(uint32_t cp) { return static_cast<uint32_t>(towupper_l(static_cast<wint_t>(cp), CaseLocale())); }
bool UTF8_IsUpper(uint32_t cp) { return iswupper_l(static_cast<wint_t>(cp), CaseLocale()) != 0; }
bool UTF8_IsLower(uint32_t cp) { return iswlower_l(static_cast<wint_t>(cp), CaseLocale()) != 0; }

char* WideText_ToNarrow(const uint16_t* wide)
{
    size_t n = 0;
    while (wide[n] != 0) ++n;
    auto* out = static_cast<char*>(MemoryManager_Alloc(n + 1, "Files\\Base\\Common", __LINE__, false));
    // The high byte is dropped: 0x0141 becomes 0x41.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(wide[i] & 0xFF);
    out[n] = '\0';
    return out;
}
