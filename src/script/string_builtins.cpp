// The basic string built-ins: characters and code points, lengths, searches, extraction, editing,
// case and character classes. Positions count code points from 1; only the byte built-ins count
// bytes.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/utf8.h"
#include "script/arguments.h"
#include "script/error.h"
#include "script/string_builtins.h"
#include "script/string_builtins_internal.h"

namespace {

// Implements string operations over NUL-terminated UTF-8 text, turning the script's 1-based
// character positions into byte pointers by walking from the start. Searches work on byte offsets
// and are converted back to positions at the end. Results made in one piece are copied into a new
// block, while edited text is gathered in a growing builder. Either way the finished block is
// handed to a reference-counted string after the old result has been released, and from then on it
// no longer belongs to the code here.
constexpr const char* kStringTag = "Files\\Function\\Function_String";

// Position p as a count of code points to step from the start (p < 1 counts as 1).
int64_t StepsTo(int32_t p) { return p < 1 ? 0 : int64_t{p} - 1; }

// Walks `steps` code points from the start of text. `complete` tells whether every step was made
// before the terminator (a walk that lands exactly on the terminator is complete).
struct WalkResult {
    // Where the walk stopped: the wanted code point, or the terminator when the text ran out.
    const char* at;
    bool complete;
};
// The text must end in a NUL, as that is what stops the walk. On "abc", 3 steps land on the
// terminator and are complete, while 4 steps stop at the same place and are not.
WalkResult WalkTo(const char* text, int64_t steps)
{
    const char* p = text;
    for (; steps > 0; --steps) {
        if (*p == '\0') return {p, false};
        p = UTF8_Next(p);
    }
    return {p, true};
}

// The pointer must lie within text or at its end. At the end the rest is empty.
std::string_view Rest(std::string_view text, const char* from) { return text.substr(static_cast<size_t>(from - text.data())); }

// Code points from the start of text up to byte offset `at`, plus 1.
double PositionOf(std::string_view text, size_t at) { return UTF8_Length(text.data(), at) + 1.0; }

// The backward search of string_last_pos: from the code point at `from` (which may be the
// terminator) back to the start, the last match's offset or npos.
size_t FindBackward(std::string_view text, std::string_view sub, const char* from)
{
    const char* start = text.data();
    const char* end = start + text.size();
    // The loop has no condition because the start itself must still be compared before the search
    // gives up.
    for (const char* p = from;; p = UTF8_Prev(start, p)) {
        // The length test comes first so that memcmp never reads past the end. Searching "abab"
        // for "ab" from offset 3 has one byte left and is skipped, then offset 2 matches. An empty
        // sub matches at once.
        if (static_cast<size_t>(end - p) >= sub.size() && std::memcmp(p, sub.data(), sub.size()) == 0) {
            return static_cast<size_t>(p - start);
        }
        if (p == start) return std::string_view::npos;
    }
}

// Rebuilds the text with each code point that `select` accepts replaced by `map` of it.
template <class Select, class Map>
void MapCodePoints(RValue& result, std::string_view text, Select select, Map map)
{
    // The text's size is a first guess, since a mapped code point may need more bytes than the
    // original. Append grows the block when that happens.
    TextBuilder out(text.size());
    for (const char* p = text.data(); *p;) {
        const char* next = UTF8_Next(p);
        const uint32_t cp = UTF8_PeekChar(p);
        if (select(cp)) {
            // UTF-8 needs at most four bytes for a code point.
            char buffer[4];
            char* cursor = buffer;
            UTF8_PutChar(&cursor, map(cp));
            out.Append(buffer, static_cast<size_t>(cursor - buffer));
        } else {
            // Code points that are not selected keep their original bytes instead of being decoded
            // and encoded again.
            out.Append(p, static_cast<size_t>(next - p));
        }
        p = next;
    }
    out.SetResult(result);
}

// Keeps the characters whose lead byte `keep` accepts.
template <class Keep>
void KeepCharacters(RValue& result, std::string_view text, Keep keep)
{
    TextBuilder out(text.size());
    for (const char* p = text.data(); *p;) {
        const char* next = UTF8_Next(p);
        // Testing the lead byte is enough for the ASCII classes: a multi-byte character starts at
        // 0x80 or above, fails the test and is dropped whole. Keeping the digits of "é1a" gives
        // "1".
        if (keep(static_cast<unsigned char>(*p))) out.Append(p, static_cast<size_t>(next - p));
        p = next;
    }
    out.SetResult(result);
}

bool IsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ---- shared with the formatting built-ins ------------------------------------------------------

std::string_view Arg_Text(int argc, const RValue* args, int i)
{
    // A text ends at its first NUL (string_set_byte_at can put one inside a string).
    return Arg_GetString(argc, args, i);
}

void String_SetResult(RValue& result, std::string_view bytes)
{
    auto* block = static_cast<char*>(MemAlloc(bytes.size() + 1));
    // The bytes are copied before the old result is released below, so they may point into that
    // very string.
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    block[bytes.size()] = '\0';
    RValue_Destroy(&result);
    result.str = RefString_Adopt(block, static_cast<int32_t>(bytes.size()));
    result.flags = 0;
    result.kind = KIND_STRING;
}

// The capacity leaves out the terminator. Each allocation adds one byte for it, which is why
// SetResult can write the NUL without growing the block.
TextBuilder::TextBuilder(size_t capacity)
    : block_(static_cast<char*>(MemoryManager_Alloc(capacity + 1, kStringTag, __LINE__, false))), capacity_(capacity)
{
}

// After SetResult the pointer is null, so a string that has been handed over is not freed here.
TextBuilder::~TextBuilder() { MemoryManager_Free(block_); }

// The bytes must not come from this builder's own block, because growing may move it before they
// are copied.
void TextBuilder::Append(const char* bytes, size_t n)
{
    if (size_ + n > capacity_) {
        // Doubling keeps many small appends cheap, and the maximum covers one large piece: with
        // capacity 4 and size 4, adding 10 bytes gives 14, not 8.
        capacity_ = std::max(capacity_ * 2, size_ + n);
        block_ = static_cast<char*>(MemoryManager_Realloc(block_, capacity_ + 1, kStringTag, __LINE__));
    }
    if (n > 0) std::memcpy(block_ + size_, bytes, n);
    size_ += n;
}

void TextBuilder::SetResult(RValue& result)
{
    // The block is null when the builder was emptied by an earlier SetResult and nothing was added
    // since. The size is then 0, so one byte holds the whole text.
    if (!block_) block_ = static_cast<char*>(MemoryManager_Alloc(1, kStringTag, __LINE__, false));
    block_[size_] = '\0';
    RValue_Destroy(&result);
    result.str = RefString_Adopt(block_, static_cast<int32_t>(size_));
    result.flags = 0;
    result.kind = KIND_STRING;
    // Ownership has passed to the result. Clearing the pointer and the sizes keeps the destructor
    // away from the block and leaves an empty builder.
    block_ = nullptr;
    size_ = capacity_ = 0;
}

// Returns the byte offset of the first match that begins on a code-point boundary, or npos. For a
// non-empty sub, from must itself be such a boundary and not exceed the text's size, as the
// remaining length is computed unsigned.
size_t String_Find(std::string_view text, std::string_view sub, size_t from)
{
    if (sub.empty()) return from <= text.size() ? from : std::string_view::npos;
    const char* start = text.data();
    const char* end = start + text.size();
    const char* p = start + from;
    // Once fewer bytes remain than sub has, no match can fit. The memchr length below counts the
    // starts that still fit: 5 bytes left and a sub of 2 give 4.
    while (static_cast<size_t>(end - p) >= sub.size()) {
        // Skip to the next place where the first byte matches, then make sure it is a code-point
        // start by stepping characters up to it.
        const auto* candidate = static_cast<const char*>(std::memchr(p, sub[0], static_cast<size_t>(end - p) - sub.size() + 1));
        if (!candidate) return std::string_view::npos;
        while (p < candidate) {
            // Runs of ASCII are stepped eight bytes at a time (the text holds no NUL before its end).
            uint64_t word;
            // Eight bytes with clear top bits are eight whole characters, so the jump lands on a
            // boundary, and the distance test keeps it from passing the candidate. Reading through
            // memcpy avoids an unaligned access.
            if (candidate - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) {
                p += 8;
                continue;
            }
            if (*p == '\0') return std::string_view::npos;
            p = UTF8_Next(p);
        }
        // Here p has stepped beyond the candidate and stands on the next boundary, from which the
        // search resumes.
        if (p != candidate) continue;  // the byte was inside a character
        if (std::memcmp(p, sub.data(), sub.size()) == 0) return static_cast<size_t>(p - start);
        p = UTF8_Next(p);
    }
    return std::string_view::npos;
}

void String_Replace(RValue& result, std::string_view text, std::string_view sub, std::string_view replacement, bool all)
{
    // An empty sub would match at the same offset again and again, so the replace-all loop would
    // never end.
    if (sub.empty()) {
        String_SetResult(result, text);
        return;
    }
    TextBuilder out(std::max<size_t>(256, text.size()));
    size_t copied = 0;
    // The search resumes in the source text behind the match, so replacements are never searched
    // and matches do not overlap. Replacing "aa" by "b" in "aaa" matches at 0, finds too little
    // text from 2 on and gives "ba".
    for (size_t at = String_Find(text, sub, 0); at != std::string_view::npos; at = String_Find(text, sub, copied)) {
        out.Append(text.data() + copied, at - copied);
        out.Append(replacement);
        copied = at + sub.size();
        if (!all) break;
    }
    // Adds what follows the last match, which is the whole text when there was none.
    out.Append(text.data() + copied, text.size() - copied);
    out.SetResult(result);
}

// ---- characters and code points ---------------------------------------------------------------

void F_AnsiChar(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char c = static_cast<char>(Arg_GetInt32(argc, args, 0) & 0xFF);
    // The byte is stored as it is, without UTF-8 encoding, so 200 gives the single byte 0xC8. Zero
    // gives an empty string, and so does 256 after the mask.
    String_SetResult(result, c ? std::string_view(&c, 1) : std::string_view());
}

void F_Chr(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const auto cp = static_cast<uint32_t>(Arg_GetInt32(argc, args, 0));
    char buffer[4];
    char* cursor = buffer;
    // For code 0 the cursor does not move, which makes the result empty.
    if (cp != 0) UTF8_PutChar(&cursor, cp);
    String_SetResult(result, std::string_view(buffer, static_cast<size_t>(cursor - buffer)));
}

void F_Ord(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, UTF8_PeekChar(Arg_Text(argc, args, 0).data()));
}

// ---- lengths and searches ---------------------------------------------------------------------

void F_StringLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string_view text = Arg_Text(argc, args, 0);
    // Counts code points, where string_byte_length counts bytes: "é" in UTF-8 is 1 here and 2
    // there.
    RValue_FromReal(&result, UTF8_Length(text.data(), text.size()));
}

void F_StringByteLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, static_cast<double>(Arg_Text(argc, args, 0).size()));
}

namespace {

// The four searches: forward from the start or from a position, backward from the last character
// or from a position (min(max(start, 1), length + 1): the walk stops at the terminator). The result
// is the match's position, 0 when none.
void SearchPosition(RValue& result, int argc, RValue* args, bool backward, bool fromPosition)
{
    // The searched-for text comes first and the text to search second, the reverse of
    // string_starts_with and string_replace.
    const std::string_view sub = Arg_Text(argc, args, 0);
    const std::string_view text = Arg_Text(argc, args, 1);
    const int32_t start = fromPosition ? Arg_GetInt32(argc, args, 2) : 1;
    RValue_FromReal(&result, 0.0);
    // A negative start finds nothing, while 0 counts as 1. The last test keeps the backward search
    // from looking for a last character in an empty text.
    if (start < 0 || text.size() < sub.size() || (backward && !fromPosition && text.empty())) return;
    const char* end = text.data() + text.size();
    // Whether the walk was complete is ignored on purpose of clamping: a start past the end
    // searches from the terminator.
    const char* from = fromPosition ? WalkTo(text.data(), StepsTo(start)).at : (backward ? UTF8_Prev(text.data(), end) : text.data());
    const size_t at = backward ? FindBackward(text, sub, from) : String_Find(text, sub, static_cast<size_t>(from - text.data()));
    // The result is already a real from the line that set it to 0, so only its number changes. The
    // last "ab" in "abab" is at offset 2, which is position 3.
    if (at != std::string_view::npos) result.real = PositionOf(text, at);
}

}  // namespace

// The two flags choose a backward search and a start position taken from the third argument.
void F_StringPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SearchPosition(result, argc, args, false, false); }
void F_StringPosExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SearchPosition(result, argc, args, false, true); }
void F_StringLastPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SearchPosition(result, argc, args, true, false); }
void F_StringLastPosExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { SearchPosition(result, argc, args, true, true); }

void F_StringCount(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string_view sub = Arg_Text(argc, args, 0);
    const std::string_view text = Arg_Text(argc, args, 1);
    double count = 0;
    // An empty sub counts the text's code points, so "abc" gives 3.
    if (sub.empty()) {
        for (const char* p = text.data(); *p; p = UTF8_Next(p)) ++count;
    } else {
        // Stepping one character past each match's start finds "aa" twice in "aaa", where
        // string_replace_all would replace it once.
        for (size_t at = String_Find(text, sub, 0); at != std::string_view::npos;
             at = String_Find(text, sub, static_cast<size_t>(UTF8_Next(text.data() + at) - text.data()))) {
            ++count;  // matches may overlap: the search goes on from the next code point
        }
    }
    RValue_FromReal(&result, count);
}

void F_StringStartsWith(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string_view text = Arg_Text(argc, args, 0);
    const std::string_view part = Arg_Text(argc, args, 1);
    RValue_FromBool(&result, text.size() >= part.size() && text.compare(0, part.size(), part) == 0);
}

void F_StringEndsWith(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string_view text = Arg_Text(argc, args, 0);
    const std::string_view part = Arg_Text(argc, args, 1);
    // The size test must come first, or the subtraction would wrap and compare would throw. An
    // empty part is a match.
    RValue_FromBool(&result, text.size() >= part.size() && text.compare(text.size() - part.size(), part.size(), part) == 0);
}

// ---- extraction and editing -------------------------------------------------------------------

void F_StringCopy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string_view text = Arg_Text(argc, args, 0);
    const int32_t position = Arg_GetInt32(argc, args, 1);
    const int32_t count = Arg_GetInt32(argc, args, 2);
    const WalkResult from = WalkTo(text.data(), StepsTo(position));
    // A start beyond the terminator gives an empty string. A position below 1 counts as 1 without
    // shortening the count, so position 0 and count 2 on "hello" give "he".
    if (!from.complete) {
        String_SetResult(result, {});
        return;
    }
    const char* to = UTF8_Skip(from.at, count > 0 ? count : 0);
    String_SetResult(result, std::string_view(from.at, static_cast<size_t>(to - from.at)));
}

void F_StringCharAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string_view text = Arg_Text(argc, args, 0);
    const WalkResult at = WalkTo(text.data(), StepsTo(Arg_GetInt32(argc, args, 1)));
    String_SetResult(result, std::string_view(at.at, static_cast<size_t>(UTF8_Next(at.at) - at.at)));
}

void F_StringOrdAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string_view text = Arg_Text(argc, args, 0);
    const WalkResult at = WalkTo(text.data(), StepsTo(Arg_GetInt32(argc, args, 1)));
    // In "abc", position 4 is a complete walk and reads the terminator, while position 5 gives -1.
    RValue_FromReal(&result, at.complete ? static_cast<double>(UTF8_PeekChar(at.at)) : -1.0);
}

void F_StringByteAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string_view text = Arg_Text(argc, args, 0);
    const int32_t p = Arg_GetInt32(argc, args, 1);
    // Clamped into the text's bytes; an empty text reads its terminator (0).
    size_t at = p < 1 ? 0 : static_cast<size_t>(p) - 1;
    // For "abc", position 9 becomes offset 8 and is cut to 2, the last byte.
    if (at >= text.size()) at = text.empty() ? 0 : text.size() - 1;
    // Through unsigned char, bytes from 0x80 up read as 128 to 255 and not as negative numbers.
    RValue_FromReal(&result, static_cast<unsigned char>(text.data()[at]));
}

void F_StringSetByteAt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string_view text = Arg_Text(argc, args, 0);
    const int32_t p = Arg_GetInt32(argc, args, 1);
    const int32_t b = Arg_GetInt32(argc, args, 2);
    // The copy is made before the range check, so a bad index still returns the text unchanged.
    String_SetResult(result, text);
    if (p < 1 || static_cast<size_t>(p) > text.size()) {
        Error_Report("string_set_byte_at : index beyond end of string");
        return;
    }
    // This writes into the new copy, so the argument keeps its bytes. The mask keeps the low byte:
    // 321 stores 65.
    const_cast<char*>(result.str->text)[p - 1] = static_cast<char>(b & 0xFF);
}

void F_StringDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string_view text = Arg_Text(argc, args, 0);
    const int32_t position = Arg_GetInt32(argc, args, 1);
    const int32_t count = Arg_GetInt32(argc, args, 2);
    // Unlike string_copy, a position below 1 is not moved to the start: it deletes nothing, as
    // does a count of 0 or less. The incomplete result sends these cases down the same path as a
    // position past the end.
    const WalkResult from = position >= 1 && count > 0 ? WalkTo(text.data(), StepsTo(position)) : WalkResult{nullptr, false};
    if (!from.complete) {
        String_SetResult(result, text);
        return;
    }
    const char* to = UTF8_Skip(from.at, count);
    TextBuilder out(text.size());
    out.Append(text.data(), static_cast<size_t>(from.at - text.data()));
    // Deleting 3 from position 2 of "hello" keeps "h" and the rest from offset 4, giving "ho".
    out.Append(Rest(text, to));
    out.SetResult(result);
}

void F_StringInsert(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string_view sub = Arg_Text(argc, args, 0);
    const std::string_view text = Arg_Text(argc, args, 1);
    // The position is clamped at both ends: below 1 the sub goes in front, and past the end it is
    // appended, so "X" at 9 in "abc" gives "abcX".
    const char* at = WalkTo(text.data(), StepsTo(Arg_GetInt32(argc, args, 2))).at;
    TextBuilder out(text.size() + sub.size());
    out.Append(text.data(), static_cast<size_t>(at - text.data()));
    out.Append(sub);
    out.Append(Rest(text, at));
    out.SetResult(result);
}

void F_StringLower(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    MapCodePoints(result, Arg_Text(argc, args, 0), UTF8_IsUpper, UTF8_ToLower);
}

void F_StringUpper(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    MapCodePoints(result, Arg_Text(argc, args, 0), UTF8_IsLower, UTF8_ToUpper);
}

void F_StringRepeat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string_view text = Arg_Text(argc, args, 0);
    const int32_t n = Arg_GetInt32(argc, args, 1);
    if (n <= 0 || text.empty()) {
        String_SetResult(result, {});
        return;
    }
    // String lengths are stored as int32_t, so a longer product is refused before anything is
    // allocated for it.
    if (text.size() * static_cast<size_t>(n) > static_cast<size_t>(INT32_MAX)) {
        String_SetResult(result, {});
        Error_Report("string_repeat :: result is too long");
        return;
    }
    const size_t total = text.size() * static_cast<size_t>(n);
    auto* block = static_cast<char*>(MemAlloc(total + 1));
    // The total is a multiple of the text's size, so the last copy ends exactly at the
    // terminator's place: "ab" three times is copied to 0, 2 and 4 of 6 bytes.
    for (size_t k = 0; k < total; k += text.size()) std::memcpy(block + k, text.data(), text.size());
    block[total] = '\0';
    RValue_Destroy(&result);
    result.str = RefString_Adopt(block, static_cast<int32_t>(total));
    result.flags = 0;
    result.kind = KIND_STRING;
}

void F_StringLetters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    KeepCharacters(result, Arg_Text(argc, args, 0), IsAsciiLetter);
}
void F_StringDigits(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    KeepCharacters(result, Arg_Text(argc, args, 0), IsAsciiDigit);
}
void F_StringLettersDigits(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    KeepCharacters(result, Arg_Text(argc, args, 0), [](unsigned char c) { return IsAsciiLetter(c) || IsAsciiDigit(c); });
}

void F_StringReplace(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string_view text = Arg_Text(argc, args, 0);
    const std::string_view sub = Arg_Text(argc, args, 1);
    // The last argument stops after the first match, where string_replace_all passes true to go on
    // to the end.
    String_Replace(result, text, sub, Arg_Text(argc, args, 2), false);
}

void F_StringReplaceAll(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string_view text = Arg_Text(argc, args, 0);
    const std::string_view sub = Arg_Text(argc, args, 1);
    String_Replace(result, text, sub, Arg_Text(argc, args, 2), true);
}
