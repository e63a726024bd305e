#pragma once
// UTF-8 text: the stepping, decoding and encoding rules every string routine of the runner follows,
// and the text utilities built on them (length, case-insensitive compare, white space).
//
// Stepping takes the length of a character from its lead byte alone (UTF8_CharLength) and decodes
// the payload bits without validating the following bytes, so any byte string can be walked. One
// rule is added for safety: a step never passes a NUL, so a sequence cut short by the end of the
// text stops on its terminator and nothing beyond a text is ever read.
#include <cstddef>
#include <cstdint>

// Bytes of the character whose lead byte is b: below 0x80 one; 11110xxx four; otherwise three when
// bit 0x20 is set, else two (a stray continuation byte therefore steps two or three bytes).
inline int UTF8_CharLength(unsigned char b)
{
    if (b < 0x80) return 1;
    if ((b & 0xF8) == 0xF0) return 4;
    return (b & 0x20) ? 3 : 2;
}

// The start of the next character, never past a NUL (the terminator is returned for a text that
// ends inside the character; a step from the terminator stays on it).
inline const char* UTF8_Next(const char* p)
{
    const auto b = static_cast<unsigned char>(*p);
    if (b < 0x80) return b ? p + 1 : p;
    const int n = UTF8_CharLength(b);
    for (int k = 1; k < n; ++k)
        if (p[k] == '\0') return p + k;
    return p + n;
}
// The code point at p (0 at the terminator); a sequence cut short by the terminator decodes the
// bytes it has, the missing ones as 0.
uint32_t UTF8_PeekChar(const char* p);
// The code point at *cursor; the cursor moves on by UTF8_Next.
uint32_t UTF8_GetChar(const char** cursor);
// Bytes the encoding of cp takes (1 to 4).
int UTF8_EncodedLength(uint32_t cp);
// Writes the encoding of cp at *cursor (1 to 4 bytes, no terminator) and moves the cursor on.
void UTF8_PutChar(char** cursor, uint32_t cp);

// Code points of the first `bytes` bytes: the bytes that are not continuation bytes (10xxxxxx),
// counted eight at a time once aligned.
int32_t UTF8_Length(const char* text, size_t bytes);
int32_t UTF8_Length(const char* text);

// Walks n code points from p (stopping at the terminator); the position reached.
const char* UTF8_Skip(const char* p, int64_t n);
// The start of the code point before p (stepping back over continuation bytes, never before start).
const char* UTF8_Prev(const char* start, const char* p);

// Compares by code points, each lower-cased; at the first pair that differs, or when a ends,
// returns a's code point minus b's (as they stand in the texts).
int UTF8_CompareNoCase(const char* a, const char* b);
// Compares up to n code points; the difference of the last pair compared (0 when equal).
int UTF8_StrNCmp(const char* a, const char* b, int n);
// The last code point equal to c1 or c2 (each taken as a signed byte), or null.
const char* UTF8_FindLastOf2(const char* text, char c1, char c2);
// Whether cp is in the white-space set of the trims.
bool UTF8_IsWhitespaceChar(uint32_t cp);
inline bool UTF8_IsWhitespace(const char* p) { return UTF8_IsWhitespaceChar(UTF8_PeekChar(p)); }

// Case mapping of one code point through the user's locale (a UTF-8 locale; "C.UTF-8" when the
// user's own locale is not one). The full code point is mapped, supplementary planes included.
uint32_t UTF8_ToLower(uint32_t cp);
uint32_t UTF8_ToUpper(uint32_t cp);
bool UTF8_IsUpper(uint32_t cp);
bool UTF8_IsLower(uint32_t cp);

// A new memory-manager text holding the low byte of each 16-bit character of a NUL-terminated wide
// text, in order (the caller frees it).
char* WideText_ToNarrow(const uint16_t* wide);
