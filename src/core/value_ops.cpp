// Arithmetic operators on script values. A switch on the left kind picks the rule; the common
// number cases do one arithmetic instruction and allocate nothing. A result whose kind does not
// change keeps the left operand's whole kind word (list and map marks included) and its flags.
#include "core/value_ops.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/memory_manager.h"
#include "core/ref_string.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "core/value_format.h"

namespace {

// The kind word also carries marks outside KIND_MASK, so a kind must be masked before it is
// compared or switched on.
inline uint32_t KindOf(const RValue* v) { return v->kind & KIND_MASK; }

// Integer arithmetic wraps (two's complement).
inline int32_t Add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
// The detour through unsigned is needed because signed overflow is undefined in C++. Here
// -2147483648 minus 1 gives 2147483647.
inline int32_t Sub32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline int32_t Mul32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
inline int64_t Add64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t Sub64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
inline int64_t Mul64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
// Quotient and remainder for a non-zero divisor; the most negative value divided by -1 wraps to
// itself (remainder 0) instead of trapping.
inline int32_t Div32(int32_t a, int32_t b) { return b == -1 ? Sub32(0, a) : a / b; }
// The remainder by -1 is 0 for every a, so the shortcut changes no result; it only keeps the most
// negative value away from the dividing instruction.
inline int32_t Rem32(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
inline int64_t Div64(int64_t a, int64_t b) { return b == -1 ? Sub64(0, a) : a / b; }
inline int64_t Rem64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// Make v a number of another kind. v holds no reference (number kinds only); flags are kept.
inline void SetReal(RValue* v, double x)
{
    // The whole kind word is overwritten, so marks beside the kind are dropped. Callers may
    // compute x from v's old payload, since the argument is evaluated before this store.
    v->real = x;
    v->kind = KIND_REAL;
}
inline void SetInt64(RValue* v, int64_t n)
{
    v->i64 = n;
    v->kind = KIND_INT64;
}

// Make a string value the real x: its string is released; flags are kept.
inline void ReplaceStringByReal(RValue* v, double x)
{
    // x must have been worked out from the string before this call, because the text may be gone
    // after the release.
    RValue_Destroy(v);
    SetReal(v, x);
}

// Longest text a string record can describe (its length word keeps bit 31 for the constant mark).
constexpr size_t kMaxTextLength = 0x7FFFFFFE;

const RefString* StringRecord(const RValue* v) { return v->str; }
const char* TextOf(const RefString* s) { return s && s->text ? s->text : ""; }
// A missing record and a record without text both count as empty, in step with TextOf, so a memcpy
// of this length never reads past the text.
size_t LengthOf(const RefString* s) { return s && s->text ? static_cast<size_t>(RefString_Length(s)) : 0; }

// x's text followed by y's text, as a new record in v whose old record is then released (x or y
// may be v).
void ConcatInto(RValue* v, const RValue* x, const RValue* y)
{
    const RefString* a = StringRecord(x);
    const RefString* b = StringRecord(y);
    const size_t na = LengthOf(a);
    const size_t nb = LengthOf(b);
    // The check comes before any allocation or change, so when the report returns, v still holds
    // its old string.
    if (na + nb > kMaxTextLength) {
        Error_ReportText("string too long");
        return;
    }
    RefString* s = RefString_NewInline(static_cast<int32_t>(na + nb));
    char* text = RefString_InlineText(s);
    // For "ab" and "cde" the record has room for 5 characters; the first text goes to offset 0 and
    // the second to offset 2.
    std::memcpy(text, TextOf(a), na);
    std::memcpy(text + na, TextOf(b), nb);
    RefString* old = v->str;
    v->str = s;
    // The release must come last: when x or y is v, the bytes just copied belonged to this old
    // record.
    if (old) RefString_Release(old);
}

void ReportModByZero(double d)
{
    // A NaN divisor is reported like zero. If the report returns, the caller carries on to fmod,
    // which gives NaN in both cases.
    if (d == 0.0 || std::isnan(d)) Error_ReportText("unable to mod by 0");
}

// A value of kind real holding x, for reports that show a plain number operand.
RValue RealValue(double x)
{
    RValue r;
    r.real = x;
    r.flags = 0;
    r.kind = KIND_REAL;
    return r;
}

// Run op on r (raw storage holding the left operand); if a report throws, release r first.
template <class Op>
void OnResult(RValue* r, Op op)
{
    // The copying binary forms run their compound operator through here, since r may already own a
    // reference when the report throws.
    try {
        op();
    } catch (...) {
        RValue_Destroy(r);
        // After the release r is left as a plain undefined value, so a later cleanup of r does not
        // release the same reference twice.
        r->i64 = 0;
        r->kind = KIND_UNDEFINED;
        throw;
    }
}

// Unlike SetReal this also sets the flags, because r is raw storage and has none worth keeping.
void InitReal(RValue* r, double x)
{
    r->real = x;
    r->flags = 0;
    r->kind = KIND_REAL;
}

}  // namespace

void RValue_ReportBadOperands(const char* op, const RValue* lhs, const RValue* rhs)
{
    // The texts are freed before the report, which may throw.
    char* left = RValue_ToNewText(lhs);
    // The left text is already allocated when the second conversion runs, so a throw from that one
    // has to free it on the way out.
    char* right = nullptr;
    try {
        right = RValue_ToNewText(rhs);
    } catch (...) {
        MemoryManager_Free(left);
        throw;
    }
    char message[1024];
    // snprintf cuts the message at 1023 characters plus the terminator, so a very long left
    // operand can push the right one out of the report.
    std::snprintf(message, sizeof message, "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, left,
                  static_cast<int>(KindOf(lhs)), right, static_cast<int>(KindOf(rhs)));
    MemoryManager_Free(left);
    MemoryManager_Free(right);
    Error_ReportText(message);
}

// v supplies the count and then becomes the string, while w supplies the text. The callers make
// sure v is a number kind, so it holds no reference that would need releasing.
void RValue_RepeatString(RValue* v, const RValue* w)
{
    const RefString* s = StringRecord(w);
    const size_t len = LengthOf(s);
    const int32_t n = RValue_ToInt32(v);
    // A zero or negative count becomes 0 and yields an empty string, not a report.
    const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    // Dividing the limit avoids a product that could overflow, and testing len first avoids
    // dividing by zero for an empty text.
    if (len != 0 && count > kMaxTextLength / len) {
        Error_ReportText("string too long");
        return;
    }
    const size_t total = len * count;
    // The extra byte is for the terminator, so a total of 0 still gets a valid block. Three times
    // "ab" has total 6, copies at offsets 0, 2 and 4, and the terminator at 6.
    char* block = static_cast<char*>(MemAlloc(total + 1));
    const char* text = TextOf(s);
    for (size_t i = 0; i < count && len != 0; ++i) std::memcpy(block + i * len, text, len);
    block[total] = '\0';
    // The block is handed over to v here and must not be freed afterwards.
    RValue_SetStringOwned(v, block);
}

// ---- += ----

void RValue_AddAssign(RValue* v, const RValue* w)
{
    // The right kind is read once up front and decides whether an integer left side is widened;
    // the left kind picks the rule.
    const uint32_t wk = KindOf(w);
    switch (KindOf(v)) {
        case KIND_REAL:
        // A bool keeps its number in the real field, so both kinds share this line and v's kind
        // stays as it was.
        case KIND_BOOL: v->real += wk == KIND_REAL ? w->real : RValue_ToReal(w); return;
        case KIND_STRING:
            if (wk == KIND_STRING) ConcatInto(v, v, w);
            else Error_ReportText("unable to add a number to string");
            return;
        case KIND_INT32:
            // A real operand turns the sum into a real and an int64 one widens it to int64; other
            // kinds are converted to int32 and the sum wraps. So 2147483647 plus an int32 1 gives
            // -2147483648, but plus an int64 1 gives 2147483648.
            if (wk == KIND_REAL) SetReal(v, static_cast<double>(v->i32) + w->real);
            else if (wk == KIND_INT64) SetInt64(v, Add64(v->i32, w->i64));
            else v->i32 = Add32(v->i32, RValue_ToInt32(w));
            return;
        case KIND_INT64:
            // The int64 is rounded to a double first, so magnitudes above 2^53 can lose their low
            // digits.
            if (wk == KIND_REAL) SetReal(v, static_cast<double>(v->i64) + w->real);
            else v->i64 = Add64(v->i64, RValue_ToInt64(w));
            return;
        default: RValue_ReportBadOperands("+=", v, w); return;
    }
}

// The int operand never changes v's kind: an int32 or int64 stays what it is and wraps at its own
// width.
void RValue_AddAssignInt(RValue* v, int i)
{
    switch (KindOf(v)) {
        case KIND_REAL:
        case KIND_BOOL: v->real += i; return;
        case KIND_STRING: Error_ReportText("unable to add a number to string"); return;
        case KIND_INT32: v->i32 = Add32(v->i32, i); return;
        case KIND_INT64: v->i64 = Add64(v->i64, i); return;
        default: {
            // The operand is wrapped in a value only for the report, which therefore shows it as a
            // real.
            const RValue rhs = RealValue(i);
            RValue_ReportBadOperands("+=", v, &rhs);
            return;
        }
    }
}

void RValue_AddAssignReal(RValue* v, double x)
{
    switch (KindOf(v)) {
        case KIND_REAL:
        case KIND_BOOL: v->real += x; return;
        case KIND_STRING: Error_ReportText("unable to add a number to string"); return;
        // The result becomes a real even when x is whole, unlike in RValue_AddAssignInt.
        case KIND_INT32: SetReal(v, static_cast<double>(v->i32) + x); return;
        case KIND_INT64: SetReal(v, static_cast<double>(v->i64) + x); return;
        default: {
            const RValue rhs = RealValue(x);
            RValue_ReportBadOperands("+=", v, &rhs);
            return;
        }
    }
}

// ---- -= ----

void RValue_SubAssign(RValue* v, const RValue* w)
{
    const uint32_t wk = KindOf(w);
    switch (KindOf(v)) {
        case KIND_REAL:
        case KIND_BOOL: v->real -= wk == KIND_REAL ? w->real : RValue_ToReal(w); return;
        case KIND_STRING: {
            // Strings are subtracted as numbers although += joins them. Both operands are
            // converted before the string is released, which also covers w being v itself.
            const double a = RValue_ToReal(v);
            const double b = RValue_ToReal(w);
            ReplaceStringByReal(v, a - b);
            return;
        }
        case KIND_INT32:
            // The same widening as in +=: real wins over int64, and int64 over int32.
            if (wk == KIND_REAL) SetReal(v, static_cast<double>(v->i32) - w->real);
            else if (wk == KIND_INT64) SetInt64(v, Sub64(v->i32, w->i64));
            else v->i32 = Sub32(v->i32, RValue_ToInt32(w));
            return;
        case KIND_INT64:
            if (wk == KIND_REAL) SetReal(v, static_cast<double>(v->i64) - w->real);
            else v->i64 = Sub64(v->i64, RValue_ToInt64(w));
            return;
        default: RValue_ReportBadOperands("-=", v, w); return;
    }
}

// ---- *= ----

void RValue_MulAssign(RValue* v, const RValue* w)
{
    const uint32_t wk = KindOf(w);
    const uint32_t vk = KindOf(v);
    // This test must come before the switch, whose number cases would otherwise convert the string
    // to a number. Only a string on the right repeats; a string on the left falls to the default
    // report.
    if (wk == KIND_STRING && (vk == KIND_REAL || vk == KIND_BOOL || vk == KIND_INT32 || vk == KIND_INT64)) {
        RValue_RepeatString(v, w);
        return;
    }
    switch (vk) {
        case KIND_REAL:
        case KIND_BOOL: v->real *= wk == KIND_REAL ? w->real : RValue_ToReal(w); return;
        case KIND_INT32:
            // Two int32 operands stay int32 and wrap, so 65536 times 65536 gives 0. Kinds other
            // than the two integers go through a double and give a real, where += would convert
            // them to an integer.
            if (wk == KIND_INT32) v->i32 = Mul32(v->i32, w->i32);
            else if (wk == KIND_INT64) SetInt64(v, Mul64(v->i32, w->i64));
            else SetReal(v, static_cast<double>(v->i32) * RValue_ToReal(w));
            return;
        case KIND_INT64:
            if (wk == KIND_INT32) v->i64 = Mul64(v->i64, w->i32);
            else if (wk == KIND_INT64) v->i64 = Mul64(v->i64, w->i64);
            else SetReal(v, static_cast<double>(v->i64) * RValue_ToReal(w));
            return;
        default: RValue_ReportBadOperands("*=", v, w); return;
    }
}

// ---- /= ----
// An integer division by zero is reported and leaves v unchanged.

void RValue_DivAssign(RValue* v, const RValue* w)
{
    const uint32_t wk = KindOf(w);
    switch (KindOf(v)) {
        case KIND_REAL:
        case KIND_BOOL:
            // The break leaves the switch and reaches the bad-operand report at the end, with v
            // unchanged.
            if (wk == KIND_PTR) break;
            // Real division has no zero test: 1.0 / 0.0 gives infinity and 0.0 / 0.0 gives NaN,
            // without a report.
            v->real /= wk == KIND_REAL ? w->real : RValue_ToReal(w);
            return;
        case KIND_STRING: {
            const double a = RValue_ToReal(v);
            const double b = RValue_ToReal(w);
            ReplaceStringByReal(v, a / b);
            return;
        }
        case KIND_INT32:
            // Integer division truncates toward zero, so -7 / 2 gives -3. The quotient stays int32
            // unless the divisor is an int64, which widens it.
            if (wk == KIND_INT32) {
                if (w->i32 == 0) Error_ReportText("divide by zero");
                else v->i32 = Div32(v->i32, w->i32);
            } else if (wk == KIND_INT64) {
                if (w->i64 == 0) Error_ReportText("divide by zero");
                else SetInt64(v, Div64(v->i32, w->i64));
            } else {
                SetReal(v, static_cast<double>(v->i32) / RValue_ToReal(w));
            }
            return;
        case KIND_INT64:
            if (wk == KIND_PTR) break;
            if (wk == KIND_INT32 || wk == KIND_INT64) {
                // An int32 divisor is widened here, so one zero test and one division serve both
                // integer kinds.
                const int64_t d = wk == KIND_INT32 ? w->i32 : w->i64;
                if (d == 0) Error_ReportText("divide by zero");
                else v->i64 = Div64(v->i64, d);
            } else {
                SetReal(v, static_cast<double>(v->i64) / RValue_ToReal(w));
            }
            return;
        default: break;
    }
    RValue_ReportBadOperands("/=", v, w);
}

// ---- %= ----
// Integer remainders take the sign of v; real remainders are fmod. An integer remainder by zero is
// reported and leaves v unchanged; a real one is reported and gives fmod's NaN.

void RValue_ModAssign(RValue* v, const RValue* w)
{
    const uint32_t wk = KindOf(w);
    switch (KindOf(v)) {
        case KIND_REAL:
        case KIND_BOOL: {
            if (wk == KIND_PTR) break;
            // Every divisor kind is converted to a double here, so this path always ends in fmod
            // and v keeps its kind.
            const double d = RValue_ToReal(w);
            ReportModByZero(d);
            v->real = std::fmod(v->real, d);
            return;
        }
        case KIND_STRING: {
            // The divisor is checked before v is touched, so if the report throws, v still holds
            // its string.
            const double d = RValue_ToReal(w);
            ReportModByZero(d);
            const double a = RValue_ToReal(v);
            ReplaceStringByReal(v, std::fmod(a, d));
            return;
        }
        case KIND_INT32:
            if (wk == KIND_PTR) break;
            if (wk == KIND_INT32) {
                // The sign follows v: -7 % 3 gives -1 and 7 % -3 gives 1.
                if (w->i32 == 0) Error_ReportText("unable to mod by 0");
                else v->i32 = Rem32(v->i32, w->i32);
            } else if (wk == KIND_INT64) {
                if (w->i64 == 0) Error_ReportText("unable to mod by 0");
                else SetInt64(v, Rem64(v->i32, w->i64));
            } else {
                // Any other divisor kind makes the result a real: 7 with a divisor of 2.5 gives
                // 2.0.
                const double d = RValue_ToReal(w);
                ReportModByZero(d);
                SetReal(v, std::fmod(static_cast<double>(v->i32), d));
            }
            return;
        case KIND_INT64:
            if (wk == KIND_PTR) break;
            if (wk == KIND_INT32 || wk == KIND_INT64) {
                const int64_t d = wk == KIND_INT32 ? w->i32 : w->i64;
                if (d == 0) Error_ReportText("unable to mod by 0");
                else v->i64 = Rem64(v->i64, d);
            } else {
                const double d = RValue_ToReal(w);
                ReportModByZero(d);
                SetReal(v, std::fmod(static_cast<double>(v->i64), d));
            }
            return;
        default: break;
    }
    RValue_ReportBadOperands("%=", v, w);
}

// ---- ++ and -- ----

void RValue_Increment(RValue* v)
{
    switch (KindOf(v)) {
        case KIND_REAL: v->real += 1.0; return;
        // A bool turns into a real here, so true becomes 2.0 and not a bool holding 2.
        case KIND_BOOL: SetReal(v, v->real + 1.0); return;
        // The argument is evaluated before the call, so the text is read before
        // ReplaceStringByReal releases it.
        case KIND_STRING: ReplaceStringByReal(v, RValue_ToReal(v) + 1.0); return;
        case KIND_INT32: v->i32 = Add32(v->i32, 1); return;
        case KIND_INT64: v->i64 = Add64(v->i64, 1); return;
        // There is no second operand, so v is passed twice and the report shows it on both sides.
        default: RValue_ReportBadOperands("++", v, v); return;
    }
}

void RValue_Decrement(RValue* v)
{
    switch (KindOf(v)) {
        case KIND_REAL:
        case KIND_BOOL: v->real -= 1.0; return;
        case KIND_STRING: ReplaceStringByReal(v, RValue_ToReal(v) - 1.0); return;
        // Goes through Sub32 so that the lowest int32 wraps to the highest.
        case KIND_INT32: v->i32 = Sub32(v->i32, 1); return;
        case KIND_INT64: v->i64 = Sub64(v->i64, 1); return;
        default: RValue_ReportBadOperands("--", v, v); return;
    }
}

// ---- binary forms ----

void RValue_Add(RValue* r, const RValue* a, const RValue* b)
{
    // A result that would be too long skips this shortcut and takes the general path, where
    // ConcatInto reports it. r must be separate storage from a and b, because it is written before
    // they are read.
    if ((a->kind & KIND_MASK) == KIND_STRING && (b->kind & KIND_MASK) == KIND_STRING &&
        LengthOf(a->str) + LengthOf(b->str) <= kMaxTextLength) {
        // The concatenation straight into r, without holding a's record in between.
        r->str = nullptr;
        // ConcatInto releases the record it finds in its target, so r's string had to be null
        // first. Flags and the whole kind word come from a, which matches what += leaves.
        r->flags = a->flags;
        r->kind = a->kind;
        ConcatInto(r, a, b);
        return;
    }
    // The compound operator works on a copy, so a itself is left as it was and r holds its own
    // reference.
    RValue_Copy(r, a);
    OnResult(r, [&] { RValue_AddAssign(r, b); });
}

// The int goes to RValue_AddAssignInt as an int, so an int32 or int64 in a gives a result of that
// same kind.
void RValue_AddInt(RValue* r, const RValue* a, int i)
{
    RValue_Copy(r, a);
    OnResult(r, [&] { RValue_AddAssignInt(r, i); });
}

// The left int starts out as a real, so the result is a real even when b is an int32 or int64.
void RValue_IntAdd(RValue* r, int i, const RValue* b)
{
    InitReal(r, i);
    OnResult(r, [&] { RValue_AddAssign(r, b); });
}

void RValue_RealSub(RValue* r, double x, const RValue* b)
{
    InitReal(r, x);
    OnResult(r, [&] { RValue_SubAssign(r, b); });
}

void RValue_SubInt(RValue* r, const RValue* a, int i)
{
    RValue_Copy(r, a);
    // Here the int becomes a real operand, so an int32 5 minus 3 gives the real 2.0, while
    // RValue_AddInt would keep int32.
    const RValue rhs = RealValue(i);
    OnResult(r, [&] { RValue_SubAssign(r, &rhs); });
}

void RValue_Mul(RValue* r, const RValue* a, const RValue* b)
{
    RValue_Copy(r, a);
    OnResult(r, [&] { RValue_MulAssign(r, b); });
}

// With a string b the real is the repeat count, so 3.0 times "ab" gives "ababab"; otherwise the
// result is a real.
void RValue_RealMul(RValue* r, double x, const RValue* b)
{
    InitReal(r, x);
    OnResult(r, [&] { RValue_MulAssign(r, b); });
}

void RValue_MulInt(RValue* r, const RValue* a, int i)
{
    RValue_Copy(r, a);
    // As a real operand, i makes integer products real, so an int32 100000 times 100000 gives
    // 10000000000.0 and does not wrap.
    const RValue rhs = RealValue(i);
    OnResult(r, [&] { RValue_MulAssign(r, &rhs); });
}

void RValue_MulReal(RValue* r, const RValue* a, double x)
{
    RValue_Copy(r, a);
    const RValue rhs = RealValue(x);
    OnResult(r, [&] { RValue_MulAssign(r, &rhs); });
}

// The left side stays an int64, so an int32 or int64 b gives an int64 that wraps, a real b gives a
// real, and a string b is repeated n times.
void RValue_Int64Mul(RValue* r, int64_t n, const RValue* b)
{
    r->i64 = n;
    r->flags = 0;
    r->kind = KIND_INT64;
    OnResult(r, [&] { RValue_MulAssign(r, b); });
}
