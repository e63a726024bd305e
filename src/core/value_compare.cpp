// Comparison of script values. The rule for a pair of kinds below 16 comes from a 16 x 16 table
// built at compile time; pairs involving unset (or a kind word outside the table) take a short chain.
#include "core/value_compare.h"

#include <array>
#include <cmath>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/array.h"
#include "core/ref_string.h"
#include "core/report_hook.h"
#include "core/rvalue.h"
#include "core/value_convert.h"

// Compares script values: their kinds select a rule, RValue_Compare carries it out, and the
// operator functions turn its number into true or false. For numbers and texts the result is
// negative, 0 or positive, while COMPARE_UNORDERED stands for no order and is filtered by the less
// and or-equal tests. Equality functions ask silently; ordering ones let errors be reported.
// Arrays compare there by identity, whereas Array_CompareDeep walks their contents with an
// explicit stack. This variable is the tolerance both routes pass on; Real_Compare uses none.
double Math_Epsilon = 0.00001;

namespace {

enum Rule : uint8_t {
    RULE_OTHER,       // -1 when l is a real, else 1
    RULE_REALS,       // real or bool against real or bool
    RULE_REAL_INT32,  // real against int32 or ref (single precision)
    RULE_INT32_REAL,
    RULE_REAL_INT64,
    RULE_INT64_REAL,
    RULE_BOOL_INT32,  // bool against int32 or ref
    RULE_INT32_BOOL,
    RULE_BOOL_INT64,
    RULE_INT64_BOOL,
    RULE_INT32_INT32,
    RULE_INT64_INT32,  // int64 against int32 or ref
    RULE_INT32_INT64,  // int32 or ref against int64
    RULE_INT64_INT64,
    RULE_REF_REF,
    RULE_STRINGS,
    RULE_REAL_STRING,
    RULE_STRING_REAL,
    RULE_BOOL_STRING,
    RULE_STRING_BOOL,
    RULE_STRING_INT32,  // string against int32 or ref
    RULE_INT32_STRING,
    RULE_INT64_STRING,
    RULE_STRING_INT64,
    RULE_ARRAY_UNDEFINED,
    RULE_UNDEFINED_ARRAY,
    RULE_ARRAYS,
    RULE_ADDRESSES,      // pointer against pointer, object against object
    RULE_UNORDERED,      // undefined against a number or object
    RULE_ILLEGAL_ARRAY,  // array against a number or object
    RULE_EQUAL,          // undefined against undefined
    RULE_UNSET,          // unset against a number, array, object or unset
};

constexpr bool IsRealOrBool(uint32_t k) { return k == KIND_REAL || k == KIND_BOOL; }
// Both are read through v->i32 when they meet another kind of number; ref against ref uses all 64
// bits instead.
constexpr bool IsInt32OrRef(uint32_t k) { return k == KIND_INT32 || k == KIND_REF; }
// The kinds that undefined is unordered with and arrays illegal against.
constexpr bool IsNumberOrObject(uint32_t k)
{
    return k == KIND_REAL || k == KIND_OBJECT || k == KIND_INT32 || k == KIND_INT64 || k == KIND_BOOL || k == KIND_REF;
}
constexpr bool IsUnsetPartner(uint32_t k) { return IsNumberOrObject(k) || k == KIND_ARRAY || k == KIND_UNSET; }

// The rules in the order they are tried.
constexpr Rule RuleFor(uint32_t l, uint32_t r)
{
    if (IsRealOrBool(l) && IsRealOrBool(r)) return RULE_REALS;
    if (l == KIND_REAL && IsInt32OrRef(r)) return RULE_REAL_INT32;
    if (IsInt32OrRef(l) && r == KIND_REAL) return RULE_INT32_REAL;
    if (l == KIND_REAL && r == KIND_INT64) return RULE_REAL_INT64;
    if (l == KIND_INT64 && r == KIND_REAL) return RULE_INT64_REAL;
    if (l == KIND_BOOL && IsInt32OrRef(r)) return RULE_BOOL_INT32;
    if (IsInt32OrRef(l) && r == KIND_BOOL) return RULE_INT32_BOOL;
    if (l == KIND_BOOL && r == KIND_INT64) return RULE_BOOL_INT64;
    if (l == KIND_INT64 && r == KIND_BOOL) return RULE_INT64_BOOL;
    if (l == KIND_INT32 && r == KIND_INT32) return RULE_INT32_INT32;
    if (l == KIND_INT64 && IsInt32OrRef(r)) return RULE_INT64_INT32;
    if (IsInt32OrRef(l) && r == KIND_INT64) return RULE_INT32_INT64;
    if (l == KIND_INT64 && r == KIND_INT64) return RULE_INT64_INT64;
    if (l == KIND_REF && r == KIND_REF) return RULE_REF_REF;
    if (l == KIND_STRING && r == KIND_STRING) return RULE_STRINGS;
    if (l == KIND_REAL && r == KIND_STRING) return RULE_REAL_STRING;
    if (l == KIND_STRING && r == KIND_REAL) return RULE_STRING_REAL;
    if (l == KIND_BOOL && r == KIND_STRING) return RULE_BOOL_STRING;
    if (l == KIND_STRING && r == KIND_BOOL) return RULE_STRING_BOOL;
    if (l == KIND_STRING && IsInt32OrRef(r)) return RULE_STRING_INT32;
    if (IsInt32OrRef(l) && r == KIND_STRING) return RULE_INT32_STRING;
    if (l == KIND_INT64 && r == KIND_STRING) return RULE_INT64_STRING;
    if (l == KIND_STRING && r == KIND_INT64) return RULE_STRING_INT64;
    if (l == KIND_ARRAY && r == KIND_UNDEFINED) return RULE_ARRAY_UNDEFINED;
    if (l == KIND_UNDEFINED && r == KIND_ARRAY) return RULE_UNDEFINED_ARRAY;
    if (l == KIND_ARRAY && r == KIND_ARRAY) return RULE_ARRAYS;
    if ((l == KIND_PTR && r == KIND_PTR) || (l == KIND_OBJECT && r == KIND_OBJECT)) return RULE_ADDRESSES;
    if ((l == KIND_UNDEFINED && IsNumberOrObject(r)) || (IsNumberOrObject(l) && r == KIND_UNDEFINED)) return RULE_UNORDERED;
    if ((l == KIND_ARRAY && IsNumberOrObject(r)) || (IsNumberOrObject(l) && r == KIND_ARRAY)) return RULE_ILLEGAL_ARRAY;
    if (l == KIND_UNDEFINED && r == KIND_UNDEFINED) return RULE_EQUAL;
    if ((l == KIND_UNSET && IsUnsetPartner(r)) || (IsUnsetPartner(l) && r == KIND_UNSET)) return RULE_UNSET;
    // Pairs without a rule of their own end here, such as string against undefined or array, and
    // pointer against object.
    return RULE_OTHER;
}

constexpr std::array<Rule, 256> BuildRuleTable()
{
    std::array<Rule, 256> t{};
    for (uint32_t l = 0; l < 16; ++l)
        for (uint32_t r = 0; r < 16; ++r) t[l * 16 + r] = RuleFor(l, r);
    return t;
}
constexpr std::array<Rule, 256> kRules = BuildRuleTable();

template <class T>
int Order(T a, T b)
{
    // Two comparisons rather than a subtraction, which could overflow for int64 values far apart.
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareSingle(float l, float r, double eps)
{
    // The operands are already rounded to single precision: a real 16777217 becomes 16777216 and
    // equals the int32 16777216.
    const float d = l - r;
    return Real_WithinEpsilon(static_cast<double>(d), eps);
}

// The text of a string value; null for no record or a record without text.
const char* RawText(const RValue* v) { return v->str ? v->str->text : nullptr; }
const char* TextOrEmpty(const RValue* v)
{
    const char* t = RawText(v);
    return t ? t : "";
}

int CompareStrings(const RValue* l, const RValue* r)
{
    const char* a = RawText(l);
    const char* b = RawText(r);
    if (!a || !b) {
        // A missing text equals an empty text and is unequal (1) to any other, on either side.
        const char* other = a ? a : b;
        return (!other || !*other) ? 0 : 1;
    }
    const int c = std::strcmp(a, b);  // unsigned byte order
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// stringLeft keeps the operands in script order: "5" against 3 compares (5, 3) with the string on
// the left and (3, 5) with it on the right. Text that does not convert gives 1 on either side, so
// it is unequal to the number.
int StringAsRealAgainst(const RValue* s, double x, bool stringLeft, double eps, bool report)
{
    bool fail = false;
    const double p = String_ToRealChecked(TextOrEmpty(s), report, &fail);
    if (fail) return 1;
    return stringLeft ? Real_CompareWithin(p, x, eps, true) : Real_CompareWithin(x, p, eps, true);
}

int StringAsBool(const RValue* s, bool report, bool* fail) { return String_ToBoolChecked(TextOrEmpty(s), report, fail) ? 1 : 0; }

int64_t StringAsInt64(const RValue* s, bool report, bool* fail) { return String_ToInt64Checked(TextOrEmpty(s), report, fail); }

// Compared as integers, because < on pointers to unrelated objects has no specified result.
uintptr_t Address(const RValue* v) { return reinterpret_cast<uintptr_t>(v->ptr); }

}  // namespace

int RValue_Compare(const RValue* l, const RValue* r, double eps, bool reportFlag)
{
    const uint32_t lk = l->kind & KIND_MASK;
    const uint32_t rk = r->kind & KIND_MASK;
    // The bound check guards the index. The table is filled by RuleFor, so both branches give the
    // same rule for the same kinds.
    const Rule rule = (lk < 16 && rk < 16) ? kRules[lk * 16 + rk] : RuleFor(lk, rk);
    bool fail = false;
    switch (rule) {
        case RULE_REALS: return Real_CompareWithin(l->real, r->real, eps, false);
        case RULE_REAL_INT32: return CompareSingle(static_cast<float>(l->real), static_cast<float>(r->i32), eps);
        case RULE_INT32_REAL: return CompareSingle(static_cast<float>(l->i32), static_cast<float>(r->real), eps);
        case RULE_REAL_INT64: return Real_WithinEpsilon(l->real - static_cast<double>(r->i64), eps);
        case RULE_INT64_REAL: return Real_WithinEpsilon(static_cast<double>(l->i64) - r->real, eps);
        // The bool is cut to an integer, so this pair and the three below compare exactly, without
        // eps.
        case RULE_BOOL_INT32: return Order(Real_TruncInt32(l->real), r->i32);
        case RULE_INT32_BOOL: return Order(l->i32, Real_TruncInt32(r->real));
        case RULE_BOOL_INT64: return Order(Real_TruncInt64(l->real), r->i64);
        case RULE_INT64_BOOL: return Order(l->i64, Real_TruncInt64(r->real));
        case RULE_INT32_INT32: return Order(l->i32, r->i32);
        case RULE_INT64_INT32: return Order(l->i64, static_cast<int64_t>(r->i32));
        case RULE_INT32_INT64: return Order(static_cast<int64_t>(l->i32), r->i64);
        case RULE_INT64_INT64:
        case RULE_REF_REF: return Order(l->i64, r->i64);
        case RULE_STRINGS: return CompareStrings(l, r);
        case RULE_REAL_STRING: return StringAsRealAgainst(r, l->real, false, eps, reportFlag);
        case RULE_STRING_REAL: return StringAsRealAgainst(l, r->real, true, eps, reportFlag);
        case RULE_BOOL_STRING: {
            const int b = StringAsBool(r, reportFlag, &fail);
            return fail ? 1 : Order(Real_TruncInt32(l->real), b);
        }
        case RULE_STRING_BOOL: {
            const int b = StringAsBool(l, reportFlag, &fail);
            return fail ? 1 : Order(b, Real_TruncInt32(r->real));
        }
        case RULE_STRING_INT32: {
            // Parsed as 64 bits, then cut to the low 32 so that both sides have the same width.
            const int32_t n = static_cast<int32_t>(StringAsInt64(l, reportFlag, &fail));
            return fail ? 1 : Order(n, r->i32);
        }
        case RULE_INT32_STRING: {
            const int32_t n = static_cast<int32_t>(StringAsInt64(r, reportFlag, &fail));
            return fail ? 1 : Order(l->i32, n);
        }
        case RULE_INT64_STRING: {
            const int64_t n = StringAsInt64(r, reportFlag, &fail);
            return fail ? 1 : Order(l->i64, n);
        }
        case RULE_STRING_INT64: {
            const int64_t n = StringAsInt64(l, reportFlag, &fail);
            return fail ? 1 : Order(n, r->i64);
        }
        case RULE_ARRAY_UNDEFINED: return l->arr ? 1 : 0;
        case RULE_UNDEFINED_ARRAY: return r->arr ? 1 : 0;
        // Same array object or not: separate arrays with equal elements give 1.
        case RULE_ARRAYS: return l->arr == r->arr ? 0 : 1;
        case RULE_ADDRESSES:
            if (Address(l) == Address(r)) return 0;
            // The sense is the reverse of the number rules: left 0x1000 against right 0x2000 gives
            // 1.
            return Address(l) < Address(r) ? 1 : -1;
        case RULE_UNORDERED: return COMPARE_UNORDERED;
        case RULE_ILLEGAL_ARRAY:
            if (reportFlag) Error_ReportText("Illegal array use");
            return 1;
        case RULE_EQUAL: return 0;
        // Reported whatever reportFlag says, and the result then counts as equal.
        case RULE_UNSET: Error_ReportText("Cannot compare unset variables"); return 0;
        case RULE_OTHER: break;
    }
    // Real against pointer gives -1 and pointer against real gives 1; leftover pairs without a
    // real give 1 in both orders.
    return lk == KIND_REAL ? -1 : 1;
}

// ---- operator forms ----

namespace {

// An int passed to the Int forms becomes a real, so against an int32 value the single-precision
// rule with eps applies, not the exact integer one.
RValue RealOperand(double x)
{
    RValue v;
    v.real = x;
    v.flags = 0;
    v.kind = KIND_REAL;
    return v;
}
RValue Int64Operand(int64_t n)
{
    RValue v;
    v.i64 = n;
    v.flags = 0;
    v.kind = KIND_INT64;
    return v;
}

// Unordered is tested by value in this and the next two, so undefined is neither less than, nor
// less or equal to, nor greater or equal to a number.
bool IsLess(int c) { return c < 0 && c != COMPARE_UNORDERED; }
bool IsLessEqual(int c) { return c != COMPARE_UNORDERED && c <= 0; }
bool IsGreaterEqual(int c) { return c != COMPARE_UNORDERED && c >= 0; }

int Eq(const RValue* a, const RValue& b) { return RValue_Compare(a, &b, Math_Epsilon, false); }
int Ord(const RValue* a, const RValue& b) { return RValue_Compare(a, &b, Math_Epsilon, true); }

}  // namespace

bool RValue_Equals(const RValue* a, const RValue* b) { return Eq(a, *b) == 0; }
// Reads str without looking at the kind, so both must be string values. One shared record, or two
// null ones, is equal without reading any text.
bool RValue_SameText(const RValue* a, const RValue* b) { return a->str == b->str || CompareStrings(a, b) == 0; }
bool RValue_EqualsInt(const RValue* a, int i) { return Eq(a, RealOperand(i)) == 0; }
bool RValue_EqualsInt64(const RValue* a, int64_t n) { return Eq(a, Int64Operand(n)) == 0; }
bool RValue_NotEquals(const RValue* a, const RValue* b) { return Eq(a, *b) != 0; }
bool RValue_NotEqualsInt(const RValue* a, int i) { return Eq(a, RealOperand(i)) != 0; }
bool RValue_Less(const RValue* a, const RValue* b) { return IsLess(Ord(a, *b)); }
bool RValue_LessInt(const RValue* a, int i) { return IsLess(Ord(a, RealOperand(i))); }
bool RValue_LessInt64(const RValue* a, int64_t n) { return IsLess(Ord(a, Int64Operand(n))); }
bool RValue_LessEqual(const RValue* a, const RValue* b) { return IsLessEqual(Ord(a, *b)); }
bool RValue_LessEqualInt(const RValue* a, int i) { return IsLessEqual(Ord(a, RealOperand(i))); }
bool RValue_LessEqualInt64(const RValue* a, int64_t n) { return IsLessEqual(Ord(a, Int64Operand(n))); }
// Tests the sign alone, so it relies on COMPARE_UNORDERED not being positive.
bool RValue_Greater(const RValue* a, const RValue* b) { return Ord(a, *b) > 0; }
bool RValue_GreaterInt(const RValue* a, int i) { return Ord(a, RealOperand(i)) > 0; }
bool RValue_GreaterReal(const RValue* a, double x) { return Ord(a, RealOperand(x)) > 0; }
bool RValue_GreaterInt64(const RValue* a, int64_t n) { return Ord(a, Int64Operand(n)) > 0; }
bool RValue_GreaterEqual(const RValue* a, const RValue* b) { return IsGreaterEqual(Ord(a, *b)); }
bool RValue_GreaterEqualInt(const RValue* a, int i) { return IsGreaterEqual(Ord(a, RealOperand(i))); }
bool RValue_GreaterEqualReal(const RValue* a, double x) { return IsGreaterEqual(Ord(a, RealOperand(x))); }

// ---- arrays and reals ----

namespace {

// The walk of array_equals keeps its own stack, one frame per pair of arrays on the current path,
// so that nesting of any depth compares in constant native stack. A pair met again on its own
// path (a cycle) counts as equal. Short paths are searched in place; past kScannedPath frames a
// set of the pairs on the path answers instead, so that a deep path is not walked per level.
class DeepComparison {
public:
    // Stops at the first non-zero result. Otherwise the loop works on the innermost pair until its
    // elements run out, drops it and goes on in the pair outside it.
    int Run(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b)
    {
        int c = Enter(a, b);
        while (c == 0 && !path_.empty()) {
            Frame& f = path_.back();
            // The index test comes first: a null array has length 0, so its frame is left before
            // f.a or f.b is followed.
            if (f.next >= f.length || !f.a->items || !f.b->items) {
                Leave();
                continue;
            }
            const RValue* ea = &f.a->items[f.next];
            const RValue* eb = &f.b->items[f.next];
            // Advanced before Enter, whose push_back may move the frames and leave f dangling; the
            // outer pair later resumes at its next element.
            ++f.next;
            // The nested pair is compared the other way round, b's element first.
            c = (ea->kind == KIND_ARRAY && eb->kind == KIND_ARRAY) ? Enter(eb->arr, ea->arr) : RValue_Compare(eb, ea, Math_Epsilon, false);
        }
        // Zero is the dependable answer. The swap at every nested level turns the sign of a length
        // difference round, so a non-zero result means different, not smaller or larger.
        return c;
    }

private:
    using Pair = std::pair<const RefDynamicArrayOfRValue*, const RefDynamicArrayOfRValue*>;
    struct PairHash {
        size_t operator()(const Pair& p) const
        {
            return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
        }
    };
    // Enter lets in just pairs of equal length, so one length bounds both arrays. The pointers own
    // nothing; the arrays must stay alive and unchanged during the walk.
    struct Frame {
        const RefDynamicArrayOfRValue* a;
        const RefDynamicArrayOfRValue* b;
        int32_t length;
        int32_t next;
    };
    static constexpr size_t kScannedPath = 32;

    // Up to 32 frames are scanned; from 33 on pairs_ holds exactly the pairs on the path, which
    // Enter and Leave keep true.
    bool OnPath(const Pair& p) const
    {
        if (path_.size() > kScannedPath) return pairs_.count(p) != 0;
        for (const Frame& f : path_)
            if (f.a == p.first && f.b == p.second) return true;
        return false;
    }

    // Starts comparing a pair: b's length minus a's when they differ, else 0 (the pair's frame
    // pushed unless the pair is already on the path).
    int Enter(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b)
    {
        // If a holds just itself and b just itself, the walk enters (a, b), then (b, a) because of
        // the swap, then meets (a, b) again and ends as equal.
        if (OnPath({a, b})) return 0;
        const int32_t la = a ? a->length : 0;
        const int32_t lb = b ? b->length : 0;
        // Lengths 2 and 5 give 3. No frame is pushed, so no Leave is due.
        if (lb != la) return lb - la;
        path_.push_back({a, b, la, 0});
        // The 33rd frame copies the whole path into the set; deeper ones add just themselves.
        if (path_.size() == kScannedPath + 1)
            for (const Frame& f : path_) pairs_.insert({f.a, f.b});
        else if (path_.size() > kScannedPath + 1)
            pairs_.insert({a, b});
        return 0;
    }

    void Leave()
    {
        // Undoes Enter before the pop, while the pair can still be read. Pairs on the path are
        // distinct, so erase removes this frame's entry alone; leaving the 33rd frame empties the
        // set, as scanning takes over at 32.
        if (path_.size() > kScannedPath + 1) pairs_.erase({path_.back().a, path_.back().b});
        else if (path_.size() == kScannedPath + 1) pairs_.clear();
        path_.pop_back();
    }

    std::vector<Frame> path_;
    std::unordered_set<Pair, PairHash> pairs_;
};

}  // namespace

int Array_CompareDeep(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b) { return DeepComparison().Run(a, b); }

int Real_Compare(double p, double q)
{
    const double d = p - q;
    if (d < 0) return -1;
    // NaN is neither below nor above 0, so without its own test a NaN operand would come out as
    // equal.
    if (d > 0 || std::isnan(d)) return 1;
    return 0;
}
