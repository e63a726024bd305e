// The string built-ins that build texts: the text form and placeholders, fixed-point numbers, the #
// line break, trimming, splitting, joining, concatenation and iteration by character.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/array.h"
#include "core/memory_manager.h"
#include "core/utf8.h"
#include "core/value_format.h"
#include "script/arguments.h"
#include "script/array_builtins_internal.h"
#include "script/error.h"
#include "script/string_builtins.h"
#include "script/string_builtins_internal.h"

namespace {

// Largest width and precision string_format prints; larger ones are cut to it.
constexpr int32_t kFormatFieldLimit = 1000000;

// The text form of a value (an element of an array argument).
std::string_view ValueText(const RValue* v) { return Arg_GetString(1, v, 0); }

// The texts of the elements of argument `index`, which must be an array (else the message and
// false).
bool ArrayTexts(int argc, RValue* args, int index, const char* notArray, std::vector<std::string_view>& texts)
{
    // A false return means the error is already reported and the caller just returns, its result
    // untouched.
    if (argc <= index || RValue_GetKind(&args[index]) != KIND_ARRAY) {
        Error_Report("%s", notArray);
        return false;
    }
    // An array value without a record counts as empty: no texts are added and the call still
    // succeeds. The texts are views, so nothing is copied here.
    if (const RefDynamicArrayOfRValue* a = args[index].arr)
        for (int32_t i = 0; i < a->length; ++i) texts.push_back(ValueText(&a->items[i]));
    return true;
}

// The placeholder name that starts at p among `count` texts: its index and length, or -1. Names
// are "{0}" to "{999}" and, from 1000 on, the first five characters of "{n}" ("{1000", ...): the
// first name of that form is n itself, so four digits name n.
int32_t PlaceholderAt(const char* p, const char* end, size_t count, size_t* length)
{
    // The caller guarantees p < end; the digits and the closing brace are checked against end
    // before they are read.
    if (*p != '{') return -1;
    int32_t value = 0;
    int digits = 0;
    const char* q = p + 1;
    // Stopping after four digits keeps value at 9999 or less, so it cannot overflow.
    for (; q < end && digits < 4 && *q >= '0' && *q <= '9'; ++q, ++digits) value = value * 10 + (*q - '0');
    // A leading zero is accepted only in "{0}" itself; "{01}" and "{}" are ordinary text.
    if (digits == 0 || (digits > 1 && p[1] == '0')) return -1;
    // Up to three digits need the closing brace: "{12}" gives value 12 and length 4, while "{12"
    // is no placeholder.
    if (digits <= 3 && q < end && *q == '}') {
        *length = static_cast<size_t>(digits) + 2;
    } else if (digits == 4) {
        *length = 5;
    } else {
        return -1;
    }
    // An index with no text yields -1 too, so with two texts "{2}" stays in the output as written.
    return static_cast<size_t>(value) < count ? value : -1;
}

// Fills "{n}" placeholders with texts[n] into result; the others stay as they are.
void FormatPlaceholders(RValue& result, std::string_view format, const std::vector<std::string_view>& texts)
{
    // Without texts no index can match, so the format is copied without a scan.
    if (texts.empty()) {
        String_SetResult(result, format);
        return;
    }
    TextBuilder out(format.size() + 64);
    const char* p = format.data();
    const char* end = p + format.size();
    // copied marks the start of the text not yet appended. Literal text is appended in whole runs,
    // when a placeholder matches and once more at the end. With "a{0}b" and the text "X", the
    // match at offset 1 appends "a" and "X", both pointers move to 4, and the final append adds
    // "b".
    const char* copied = p;
    while (p < end) {
        size_t length = 0;
        const int32_t index = PlaceholderAt(p, end, texts.size(), &length);
        if (index >= 0) {
            out.Append(copied, static_cast<size_t>(p - copied));
            out.Append(texts[static_cast<size_t>(index)]);
            // Scanning resumes in the format after the placeholder, so braces inside an inserted
            // text are never expanded.
            p += length;
            copied = p;
            continue;
        }
        // Steps over the current character first, because it may be a '{' that matched nothing;
        // without this step the loop would stay on it for ever. The inner loop then runs to the
        // next '{', the only character where a name can start.
        p = UTF8_Next(p);
        while (p < end && *p != '{') p = UTF8_Next(p);
    }
    out.Append(copied, static_cast<size_t>(end - copied));
    out.SetResult(result);
}

// ---- trimming ----

const char* TrimStartWhite(const char* p, const char* end)
{
    while (p < end && UTF8_IsWhitespace(p)) p = UTF8_Next(p);
    // A text that is all whitespace gives end, hence an empty range.
    return p;
}

// Walks back by whole characters, since the last byte may belong to a multi-byte whitespace
// character. It never goes below start.
const char* TrimEndWhite(const char* start, const char* end)
{
    while (end > start) {
        const char* prev = UTF8_Prev(start, end);
        if (!UTF8_IsWhitespace(prev)) break;
        end = prev;
    }
    return end;
}

// Removes, again and again, the first string of the set that matches at the start (or the end).
// A matching empty string ends the trim: it would match for ever without removing anything.
const char* TrimStartBySet(const char* p, const char* end, const std::vector<std::string_view>& set)
{
    // Each removal starts the set again from its first string, so the order of the set matters: on
    // "abc" the set "a", "ab" leaves "bc", while "ab", "a" leaves "c".
    for (bool again = true; again;) {
        again = false;
        for (std::string_view s : set) {
            // The length test comes first so that memcmp never reads past the end of the text.
            if (static_cast<size_t>(end - p) < s.size() || std::memcmp(p, s.data(), s.size()) != 0) continue;
            // Strings listed before the empty one still get their turn in every round: "x", ""
            // trims "xxa" to "a", but "", "x" leaves it whole.
            if (s.empty()) return p;
            p += s.size();
            again = true;
            break;
        }
    }
    return p;
}

// The mirror of TrimStartBySet: it compares the last bytes of the range and moves end back, with
// the same rules for order and for an empty string.
const char* TrimEndBySet(const char* start, const char* end, const std::vector<std::string_view>& set)
{
    for (bool again = true; again;) {
        again = false;
        for (std::string_view s : set) {
            if (static_cast<size_t>(end - start) < s.size() || std::memcmp(end - s.size(), s.data(), s.size()) != 0) continue;
            if (s.empty()) return end;
            end -= s.size();
            again = true;
            break;
        }
    }
    return end;
}

// Bit flags: kTrimBoth is the two sides combined, and Trim tests each bit on its own.
enum TrimSides { kTrimStart = 1, kTrimEnd = 2, kTrimBoth = 3 };

// Shared by the three trim built-ins. One argument trims whitespace, two trim the strings of an
// array. It narrows a start/end range over the text and copies only what is left; on an error it
// returns before result is written.
void Trim(RValue& result, int argc, RValue* args, int sides, const char* name, const char* countMessage)
{
    if (argc != 1 && argc != 2) {
        Error_Report("%s", countMessage);
        return;
    }
    const std::string_view text = Arg_Text(argc, args, 0);
    const char* start = text.data();
    const char* end = start + text.size();
    if (argc == 1) {
        if (sides & kTrimStart) start = TrimStartWhite(start, end);
        // The end is trimmed against the start already moved, so the two cannot cross; an
        // all-white text becomes an empty string.
        if (sides & kTrimEnd) end = TrimEndWhite(start, end);
    } else {
        const RefDynamicArrayOfRValue* a = Arg_GetArray(argc, args, 1, false);
        if (!a) return;
        std::vector<std::string_view> set;
        for (int32_t i = 0; i < a->length; ++i) {
            const RValue* e = &a->items[i];
            // Strict on purpose of the message below: numbers in the set are refused, not read as
            // text, and the whole set is checked before anything is trimmed.
            if (RValue_GetKind(e) != KIND_STRING) {
                Error_Report("%s :: argument1 should be an array of strings", name);
                return;
            }
            set.push_back(ValueText(e));
        }
        if (sides & kTrimStart) start = TrimStartBySet(start, end, set);
        if (sides & kTrimEnd) end = TrimEndBySet(start, end, set);
    }
    String_SetResult(result, std::string_view(start, static_cast<size_t>(end - start)));
}

// ---- splitting ----

struct SplitOptions {
    // Drops empty pieces from the result; the cuts that made them still count towards maxSplits.
    bool removeEmpty = false;
    // The largest number of cuts, not of pieces: 1 gives at most two pieces.
    int64_t maxSplits = 2147483647;
};

// Arguments 2 and 3 are optional; those left out keep the defaults above.
SplitOptions ReadSplitOptions(int argc, RValue* args)
{
    SplitOptions o;
    if (argc > 2) o.removeEmpty = Arg_GetBool(argc, args, 2);
    if (argc > 3) o.maxSplits = Arg_GetInt64(argc, args, 3);
    return o;
}

// Splits the text into a new array. `next(from)` finds the next delimiter at a code-point start
// from byte offset `from`: its offset and length, or npos when there is none.
template <class Next>
void Split(RValue& result, std::string_view text, const SplitOptions& o, Next next)
{
    RefDynamicArrayOfRValue* out = Array_NewResult(result);
    std::vector<std::string_view> pieces;
    // Both bounds are byte offsets, and an empty piece is kept unless removeEmpty is set: "a,,b"
    // gives "a", "", "b", or just "a", "b".
    auto keep = [&](size_t from, size_t to) {
        if (from == to && o.removeEmpty) return;
        pieces.push_back(text.substr(from, to - from));
    };
    size_t piece = 0;
    // A dropped piece uses up a split as well: "a,,b" with removeEmpty and maxSplits 1 gives "a"
    // and ",b".
    for (int64_t splits = 0; splits < o.maxSplits; ++splits) {
        const auto [at, length] = next(piece);
        if (at == std::string_view::npos) break;
        keep(piece, at);
        piece = at + length;
    }
    // The rest after the last cut is a piece too, so "a," ends with an empty string, and an empty
    // text gives one empty string unless removeEmpty is set.
    keep(piece, text.size());
    // The pieces are gathered as views first, so the array is sized once and each string is
    // allocated only for its final slot.
    out->Resize(static_cast<int32_t>(pieces.size()));
    for (size_t k = 0; k < pieces.size(); ++k) {
        RValue item{};
        item.kind = KIND_UNDEFINED;
        String_SetResult(item, pieces[k]);
        out->items[k] = item;  // the new array takes the string's only count
    }
}

// The one-element result of a split that cannot split: the first argument as it was given.
void SplitWhole(RValue& result, const RValue* first)
{
    // The element keeps its kind: a number that is not split stays a number, whereas the pieces
    // from Split are strings.
    RefDynamicArrayOfRValue* out = Array_NewResult(result);
    out->Resize(1);
    GCContextScope context(out);
    RValue_Copy(&out->items[0], first);
}

// ---- joining ----

// Appends the texts of the elements of the walk that an offset and length select.
void AppendSelected(TextBuilder& out, RefDynamicArrayOfRValue* a, int argc, RValue* args, int offsetIndex, std::string_view delimiter)
{
    // offsetIndex is the argument that holds the offset: 1 for the concatenation, 2 for the join,
    // which has a delimiter in front. The span gives the number of elements and maps step k to an
    // array index.
    const ArraySpan span = ArrayRange(a->length, argc, args, offsetIndex);
    for (int32_t k = 0; k < span.count; ++k) {
        // The delimiter goes before every element but the first, so three elements get two
        // delimiters and none trails.
        if (k > 0) out.Append(delimiter);
        out.Append(ValueText(&a->items[span.At(k)]));
    }
}

}  // namespace

// ---- conversion and formatting ----------------------------------------------------------------

void F_String(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const RValue* first = argc > 0 ? &args[0] : nullptr;
    // Placeholders apply only when the first argument is a string; with any other kind the further
    // arguments are ignored and the first is converted.
    if (first && RValue_GetKind(first) == KIND_STRING && argc > 1) {
        std::vector<std::string_view> texts;
        // Numbering starts after the format: "{0}" is args[1], "{1}" is args[2].
        for (int k = 1; k < argc; ++k) texts.push_back(Arg_Text(argc, args, k));
        FormatPlaceholders(result, Arg_Text(argc, args, 0), texts);
        return;
    }
    if (first && RValue_GetKind(first) == KIND_STRING && first->str) {
        RValue_Copy(&result, first);  // a string is its own text: share the record
        return;
    }
    // Stands in when there is no argument, so the result is then the text form of undefined.
    RValue undefined{};
    undefined.kind = KIND_UNDEFINED;
    char* text = RValue_ToNewText(first ? first : &undefined);
    String_SetResult(result, text ? text : "");
    // The block is freed only after String_SetResult has made its own copy of the bytes.
    MemoryManager_Free(text);
}

// The array form of the placeholder filling in F_String: "{n}" takes element n. Here a first
// argument that is not a string is an error instead of being converted.
void F_StringExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || RValue_GetKind(&args[0]) != KIND_STRING) {
        Error_Report("string_ext :: argument 0 is not a string");
        return;
    }
    std::vector<std::string_view> texts;
    if (!ArrayTexts(argc, args, 1, "string_ext :: argument 1 is not an array", texts)) return;
    FormatPlaceholders(result, Arg_Text(argc, args, 0), texts);
}

void F_StringFormat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A string is returned unchanged; the width and decimals are not even read.
    if (argc > 0 && RValue_GetKind(&args[0]) == KIND_STRING) {
        RValue_Copy(&result, &args[0]);
        return;
    }
    const double x = Arg_GetReal(argc, args, 0);
    const int32_t total = Arg_GetInt32(argc, args, 1);
    const int32_t decimals = Arg_GetInt32(argc, args, 2);
    const int32_t d = std::clamp(decimals, 0, kFormatFieldLimit);
    // Negative widths become 0; printf would otherwise take a negative width as a request to align
    // left.
    const int32_t t = std::clamp(total, 0, kFormatFieldLimit);
    // total counts the places before the point, so the field is total + decimals + 1 for the
    // point: 3.14159 with 5 and 2 gets width 8 and gives four spaces and "3.14". The limits keep
    // the sum at 2000001 at most, well inside an int.
    const int width = t + d + (decimals > 0 ? 1 : 0);
    // Measured first, so that the whole conversion fits whatever the number and the widths.
    const int n = std::snprintf(nullptr, 0, "%*.*f", width, d, x);
    // One byte more than measured, for the NUL that snprintf writes; pop_back removes it again. A
    // failed measurement (negative n) ends as an empty text.
    std::string out(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%*.*f", width, d, x);
    out.pop_back();
    String_SetResult(result, out);
}

// Turns '#' into a carriage return and line feed, and the escaped "\#" into a plain '#'. Going
// byte by byte cannot split a character, because in UTF-8 neither '#' nor '\' occurs inside a
// multi-byte one.
void F_StringHashToNewline(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string_view text = Arg_Text(argc, args, 0);
    TextBuilder out(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only a backslash directly before '#' is dropped; any other one is copied.
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '#') {
            out.Push('#');
            // Skips the escaped '#', which the next round would otherwise turn into a line break.
            ++i;
        } else if (c == '#') {
            out.Append("\r\n");
        } else {
            out.Push(c);
        }
    }
    out.SetResult(result);
}

// ---- trimming ---------------------------------------------------------------------------------

void F_StringTrim(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Trim(result, argc, args, kTrimBoth, "string_trim", "string_trim :: function expects either 1 or 2 arguments");
}

void F_StringTrimStart(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Trim(result, argc, args, kTrimStart, "string_trim_start", "string_trim_start:: function expects either 1 or 2 arguments");
}

void F_StringTrimEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Trim(result, argc, args, kTrimEnd, "string_trim_end", "string_trim_end :: function expects either 1 or 2 arguments");
}

// ---- splitting --------------------------------------------------------------------------------

void F_StringSplit(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string_view text = Arg_Text(argc, args, 0);
    const std::string_view delimiter = Arg_Text(argc, args, 1);
    const SplitOptions o = ReadSplitOptions(argc, args);
    // Nothing to cut with, or no cuts allowed: the result is a single element, and removeEmpty has
    // no effect on it.
    if (o.maxSplits <= 0 || delimiter.empty()) {
        SplitWhole(result, argc > 0 ? &args[0] : nullptr);
        return;
    }
    // The length is returned even when nothing is found; Split looks at the offset first and then
    // ignores it.
    Split(result, text, o, [&](size_t from) { return std::pair(String_Find(text, delimiter, from), delimiter.size()); });
}

void F_StringSplitExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const std::string_view text = Arg_Text(argc, args, 0);
    std::vector<std::string_view> delimiters;
    if (!ArrayTexts(argc, args, 1, "string_split_ext :: argument 1 is not an array", delimiters)) return;
    const SplitOptions o = ReadSplitOptions(argc, args);
    if (o.maxSplits <= 0) {
        // args[0] exists here, since ArrayTexts has already required an argument 1.
        SplitWhole(result, &args[0]);
        return;
    }
    // At each code-point start the delimiters are tried in order; the scan ends where none fits.
    Split(result, text, o, [&](size_t from) {
        // Stops at the NUL that follows the text, so the text must be terminated at its end.
        for (const char* p = text.data() + from; *p; p = UTF8_Next(p)) {
            const size_t remaining = static_cast<size_t>(text.data() + text.size() - p);
            bool fits = false;
            // The first delimiter in the array that matches wins, not the longest: "ab" split by
            // "a", "ab" gives "" and "b".
            for (std::string_view d : delimiters) {
                // Empty delimiters are skipped, as they would match everywhere without moving on.
                // If the array has no others, the text stays one piece.
                if (d.empty() || d.size() > remaining) continue;
                fits = true;
                if (std::memcmp(p, d.data(), d.size()) == 0) return std::pair(static_cast<size_t>(p - text.data()), d.size());
            }
            // The remaining length only shrinks, so once every delimiter is too long none can
            // match later.
            if (!fits) break;
        }
        return std::pair(std::string_view::npos, size_t{0});
    });
}

// ---- joining ----------------------------------------------------------------------------------

void F_StringConcat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        Error_Report("string_concat :: needs at least 1 argument to operate on");
        return;
    }
    TextBuilder out;
    for (int k = 0; k < argc; ++k) out.Append(Arg_Text(argc, args, k));
    out.SetResult(result);
}

void F_StringConcatExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || RValue_GetKind(&args[0]) != KIND_ARRAY) {
        Error_Report("string_build_ext :: argument 0 is not an array");
        return;
    }
    TextBuilder out;
    // An array value without a record gives an empty string.
    if (RefDynamicArrayOfRValue* a = args[0].arr) AppendSelected(out, a, argc, args, 1, {});
    out.SetResult(result);
}

void F_StringJoin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TextBuilder out;
    // With no value to join the result is an empty string, not an error.
    if (argc >= 2) {
        const std::string_view delimiter = Arg_Text(argc, args, 0);
        for (int k = 1; k < argc; ++k) {
            if (k > 1) out.Append(delimiter);
            out.Append(Arg_Text(argc, args, k));
        }
    }
    out.SetResult(result);
}

void F_StringJoinExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    TextBuilder out;
    // With fewer than two arguments the array check is skipped and the result is an empty string.
    if (argc >= 2) {
        if (RValue_GetKind(&args[1]) != KIND_ARRAY) {
            Error_Report("string_build_ext :: argument 1 is not an array");
            return;
        }
        const std::string_view delimiter = Arg_Text(argc, args, 0);
        if (RefDynamicArrayOfRValue* a = args[1].arr) AppendSelected(out, a, argc, args, 2, delimiter);
    }
    out.SetResult(result);
}

// ---- iteration --------------------------------------------------------------------------------

void F_StringForeach(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    const std::string text(Arg_Text(argc, args, 0));  // a copy: the callback may change anything
    const RValue* fn = Arg_GetMethod(argc, args, 1, self, other);
    if (!fn) return;
    // The loop calls its own copy of the method, so it does not depend on the argument slot while
    // callbacks run.
    OwnedValue callee;
    RValue_Copy(&callee.v, fn);
    // Byte offsets of the code-point starts, and the terminator's.
    std::vector<size_t> starts;
    for (const char* p = text.c_str(); *p; p = UTF8_Next(p)) starts.push_back(static_cast<size_t>(p - text.c_str()));
    // n is the number of characters and excludes the terminator entry pushed next. That extra
    // entry gives the last character its end offset and makes index n valid.
    const auto n = static_cast<int64_t>(starts.size());
    starts.push_back(text.size());
    const int64_t pos = argc > 2 ? Arg_GetInt64(argc, args, 2) : 1;
    const int64_t len = argc > 3 ? Arg_GetInt64(argc, args, 3) : n;
    // s is a 0-based index. Positions 0 and 1 both mean the first character, and negative ones
    // count from the end: with n = 5, -2 gives s = 3, the fourth character. Too far back gives 0,
    // too far forward gives n.
    const int64_t s = pos >= 0 ? std::min(std::max<int64_t>(pos - 1, 0), n) : std::max<int64_t>(pos + n, 0);
    const int64_t step = len >= 0 ? 1 : -1;
    // A negative length walks backwards, and count is cut so that i stays within 0 to n. With n =
    // 5 and s = 3, length -10 gives 4 steps, indices 3 down to 0. A backward walk from s = n
    // begins with the empty text there; a forward one from s = n does nothing.
    const int64_t count = len >= 0 ? std::min(len, n - s) : std::min(-len, s + 1);
    for (int64_t k = 0; k < count; ++k) {
        const int64_t i = s + k * step;
        const size_t from = starts[static_cast<size_t>(i)];
        const size_t to = i < n ? starts[static_cast<size_t>(i) + 1] : from;  // past the end: the empty text
        RValue call[2] = {};
        call[0].kind = KIND_UNDEFINED;
        String_SetResult(call[0], std::string_view(text).substr(from, to - from));
        // The callback gets the position counted from 1, as the other string built-ins do.
        RValue_FromReal(&call[1], static_cast<double>(i + 1));
        call[1].flags = 0;
        // Gives up the character string at the end of each round, also when the callback leaves by
        // an exception. The position is a plain number and needs no release.
        struct Release {
            RValue* v;
            ~Release() { RValue_Destroy(v); }
        } release{&call[0]};
        // The callback's return value is dropped, so it cannot end the walk early.
        OwnedValue ignored;
        Array_CallBack(callee.v, self, other, ignored.v, 2, call);
    }
}
