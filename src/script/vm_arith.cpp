// The interpreter's two-operand operators: typed arithmetic and bitwise operations on stack items
// and values, and their script-object modes.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/ref_string.h"
#include "core/value_convert.h"
#include "core/value_ops.h"
#include "script/error.h"
#include "script/object_model.h"
#include "script/value_holder.h"
#include "script/vm_internal.h"

namespace {

// ---- operands ----

enum class T : uint8_t { None, D, F, I, L, B, S };

struct Operand {
    T t = T::None;
    bool value = false;  // it was a value item (the result is then a value too)
    double d = 0.0;
    int32_t i = 0;
    int64_t l = 0;
    RefString* s = nullptr;
};

// The order matters: kNames, kExecutionErrors and kSymbols are indexed by these values, so a new
// operator needs an entry at the same position in all three.
enum Op : uint8_t { ADD, SUB, MUL, DIV, REM, MOD, AND, OR, XOR, SHL, SHR };

const char* const kNames[] = {"DoAdd", "DoSub", "DoMul", "DoDiv", "DoRem", "DoMod", "DoAnd", "DoOr", "DoXor", "DoShl", "DoShr"};
const char* const kExecutionErrors[] = {
    "DoAdd :: Execution Error", "DoSub:: Execution Error",  "DoMul :: Execution Error", "DoDiv :: Execution Error",
    "DoRem :: Execution Error", "DoMod :: Execution Error", "DoAnd :: Execution Error", "DoOr :: Execution Error",
    "DoXor :: Execution Error", "DoShl :: Execution Error", "DoShr :: Execution Error",
};

// Integer arithmetic wraps; the smallest integer divided by -1 gives itself (remainder 0).
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
// The sum is formed on unsigned values because signed overflow is undefined in C++. The largest
// int64 plus 1 comes out as the smallest one.
int64_t Add64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t Sub64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t Mul64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
// b must not be 0; Arithmetic tests for that before it calls. Dividing by -1 is done as a negation
// because the quotient of the smallest int64 and -1 does not fit and the plain division would be
// undefined.
int64_t Div64(int64_t a, int64_t b) { return b == -1 ? Sub64(0, a) : a / b; }
int64_t Rem64(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }

// The tag stays S and only the pointer is cleared, so a second call hands null to
// RefString_Release. Binary relies on this when it releases operands that Arithmetic has already
// consumed.
void ReleaseOperand(Operand& o)
{
    if (o.t == T::S) RefString_Release(o.s);
    o.s = nullptr;
}

// Folds a value operand into a typed one; false after the fold's error. n: 1 right, 2 left.
bool FoldValue(VMExecContext* c, Op op, int n, const RValue& v, Operand* o)
{
    // Set before the kind is looked at, and kept when a string is later turned into a real: it
    // makes PushResult write a value item instead of a typed one.
    o->value = true;
    const char* text = nullptr;
    switch (RValue_GetKind(&v)) {
        // A boolean value keeps its truth as a real, so it folds to D and not to B. Two boolean
        // values under AND therefore take the real path of Bitwise and give a real.
        case KIND_REAL:
        case KIND_BOOL:
            o->t = T::D;
            o->d = v.real;
            return true;
        case KIND_INT32:
            o->t = T::I;
            o->i = v.i32;
            return true;
        case KIND_INT64:
            o->t = T::L;
            o->l = v.i64;
            return true;
        case KIND_STRING:
            o->t = T::S;
            // The pointer is taken over without adding a reference: the stack item's reference now
            // belongs to the operand and ends in ReleaseOperand.
            o->s = v.str;
            return true;
        case KIND_ARRAY: text = op == MUL && n == 2 ? "Variable is malformed" : "illegal array use"; break;
        case KIND_PTR: text = "illegal pointer use"; break;
        case KIND_UNDEFINED: text = "undefined value"; break;
        default: text = op == MUL ? "Variable is malformed" : "Malformed variable"; break;
    }
    // The refused value has already been read off the stack and nobody else will own it, so its
    // contents are released here before the error is raised.
    RValue dropped = v;
    RValue_Destroy(&dropped);
    if (op == MUL) VM_Error(c, "%s", text);
    else if (op == SHL && n == 1) VM_Error(c, "DoShl :: %s", text);
    else VM_Error(c, "%s :%d: %s", kNames[op], n, text);
    return false;
}

// Reads a typed operand at p; returns the position after it, or null after an error.
const uint8_t* ReadOperand(VMExecContext* c, Op op, int n, uint32_t type, const uint8_t* p, Operand* o)
{
    // Each case returns p moved by the width of its own item: 4 bytes for float, int and bool, 8
    // for double, long and string, 16 for a value.
    switch (type) {
        case BC_TYPE_DOUBLE:
            o->t = T::D;
            o->d = VM_Load<double>(p);
            return p + 8;
        // F is accepted here but matches none of the pair tests in Arithmetic, Bitwise or Shift,
        // so a float operand ends in the operator's execution error. PairResult gives None for it
        // in the same way.
        case BC_TYPE_FLOAT:
            o->t = T::F;
            o->d = VM_Load<float>(p);
            return p + 4;
        case BC_TYPE_INT:
            o->t = T::I;
            o->i = VM_Load<int32_t>(p);
            return p + 4;
        case BC_TYPE_LONG:
            o->t = T::L;
            o->l = VM_Load<int64_t>(p);
            return p + 8;
        case BC_TYPE_BOOL:
            o->t = T::B;
            o->i = VM_Load<int32_t>(p);
            return p + 4;
        case BC_TYPE_STRING:
            o->t = T::S;
            o->s = VM_Load<RefString*>(p);
            return p + 8;
        case BC_TYPE_VAR: return FoldValue(c, op, n, VM_LoadValue(p), o) ? p + 16 : nullptr;
        // Any other type takes no bytes and leaves the tag None, which no operator accepts, so the
        // execution error follows later.
        default: return p;
    }
}

// A string operand read as a real (sub, div, rem, mod and the bitwise operators).
bool StringToReal(VMExecContext* c, Op op, int n, Operand* o)
{
    if (o->t != T::S) return true;
    const char* text = o->s && o->s->text ? o->s->text : "";
    double x = 0.0;
    const bool ok = String_ToReal(text, &x);
    if (!ok) {
        // The report has to come before the release, since text points into the operand's string.
        Error_Report("unable to convert string \"%s\" to float", text);
        ReleaseOperand(*o);
        if (n == 1 && o->value && (op == DIV || op == REM))
            VM_Error(c, "%s :1: Execution Engine - Cannot operate on string type", kNames[op]);
        else VM_Error(c, "%s :: Execution Engine - Cannot operate on string type", kNames[op]);
        return false;
    }
    // The release must happen while the tag is still S. Once the tag is D, ReleaseOperand would
    // skip the string and its reference would be lost.
    ReleaseOperand(*o);
    o->t = T::D;
    o->d = x;
    return true;
}

// ---- results ----

struct Result {
    // Uses the same tags as Operand, though F is not produced. A string in s carries a reference
    // of its own, which passes to the stack item that PushResult writes.
    T t = T::None;
    double d = 0.0;
    int32_t i = 0;
    int64_t l = 0;
    RefString* s = nullptr;
};

Result Real(double x) { return {T::D, x, 0, 0, nullptr}; }
Result Int(int32_t v) { return {T::I, 0.0, v, 0, nullptr}; }
Result Long(int64_t v) { return {T::L, 0.0, 0, v, nullptr}; }
Result Bool(bool b) { return {T::B, 0.0, b ? 1 : 0, 0, nullptr}; }

uint8_t* PushResult(uint8_t* sp, const Result& r, bool asValue)
{
    // The stack grows towards lower addresses. A value result takes a whole value item whatever
    // its kind; a typed result takes only the 4 or 8 bytes of its type, and this width has to
    // agree with what VM_BinaryResultType announces.
    if (asValue) {
        RValue v;
        v.flags = 0;
        switch (r.t) {
            case T::I:
                // The whole 64-bit payload is cleared first, because storing the int32 alone would
                // leave its other half undefined.
                v.i64 = 0;
                v.i32 = r.i;
                v.kind = KIND_INT32;
                break;
            case T::L:
                v.i64 = r.l;
                v.kind = KIND_INT64;
                break;
            case T::B:
                // A boolean value is stored as the real 0 or 1, the form in which FoldValue reads
                // it back.
                v.real = r.i;
                v.kind = KIND_BOOL;
                break;
            case T::S:
                v.str = r.s;
                v.kind = KIND_STRING;
                break;
            default:
                v.real = r.d;
                v.kind = KIND_REAL;
                break;
        }
        return VM_PushValue(sp, v);
    }
    switch (r.t) {
        case T::I:
        case T::B:
            sp -= 4;
            VM_Store<int32_t>(sp, r.i);
            return sp;
        case T::L:
            sp -= 8;
            VM_Store<int64_t>(sp, r.l);
            return sp;
        case T::S:
            sp -= 8;
            VM_Store<RefString*>(sp, r.s);
            return sp;
        default:
            sp -= 8;
            VM_Store<double>(sp, r.d);
            return sp;
    }
}

bool IsRealPair(T a, T b) { return (a == T::D && (b == T::D || b == T::I || b == T::L)) || (b == T::D && (a == T::I || a == T::L)); }
bool IsLongPair(T a, T b) { return (a == T::L || b == T::L) && (a == T::I || a == T::L) && (b == T::I || b == T::L); }
double AsReal(const Operand& o) { return o.t == T::D ? o.d : o.t == T::I ? o.i : static_cast<double>(o.l); }
int64_t AsLong(const Operand& o) { return o.t == T::I || o.t == T::B ? o.i : o.t == T::L ? o.l : Real_TruncInt64(o.d); }

// A string whose text is the other's repeated `count` times (mul of a number and a text).
RefString* Repeat(int32_t count, RefString* text)
{
    RValue n;
    n.i64 = 0;
    n.i32 = count;
    n.flags = 0;
    n.kind = KIND_INT32;
    RValue s;
    s.str = text;
    s.flags = 0;
    s.kind = KIND_STRING;
    RValue_RepeatString(&n, &s);
    // RValue_RepeatString writes its result over n, the count. If n does not come out as a string,
    // a new one is made, so the result has a string either way. The caller still owns text and
    // releases it afterwards.
    return RValue_GetKind(&n) == KIND_STRING ? n.str : RefString_New("");
}

// Typed arithmetic: the pair's result, or false (after the operator's error).
bool Arithmetic(VMExecContext* c, Op op, Operand& left, Operand& right, Result* r)
{
    // a is the left type and b the right one. For operators other than ADD and MUL, Binary has
    // already turned strings into reals, so S can only appear here with those two.
    const T a = left.t;
    const T b = right.t;
    if (op == ADD) {
        // The order of results is real, int32, int64. Two ints are added in 64 bits and then
        // wrapped: 2147483647 + 1 gives -2147483648. An int with a long gives a long.
        if (IsRealPair(a, b)) *r = Real(AsReal(left) + AsReal(right));
        else if (a == T::I && b == T::I) *r = Int(Wrap32(int64_t{left.i} + right.i));
        else if (IsLongPair(a, b)) *r = Long(Add64(AsLong(left), AsLong(right)));
        else if ((a == T::D || a == T::I || a == T::L) && b == T::S) {
            // A number plus a string is a numeric addition that keeps the left side's type. The
            // reverse, a string plus a number, has no case and ends in the execution error.
            const char* text = right.s && right.s->text ? right.s->text : "";
            if (a == T::D) {
                double x = 0.0;
                // Unlike StringToReal, a text that can't be read is only reported here and then
                // counts as 0. A readable one is cut to an int32 before it is added, so 1.5 +
                // "2.7" gives 1.5 + 2 = 3.5.
                if (!String_ToReal(text, &x)) {
                    Error_Report("unable to convert string \"%s\" to float", text);
                    x = 0.0;
                }
                *r = Real(left.d + Real_TruncInt32(x));
            } else {
                bool failed = false;
                const int64_t n = String_ToInt64Checked(text, true, &failed);
                *r = a == T::I ? Int(Wrap32(int64_t{left.i} + static_cast<int32_t>(n))) : Long(Add64(left.l, n));
            }
            ReleaseOperand(right);
        } else if (a == T::S && b == T::S) {
            // x and y only borrow the operands' pointers. The operands are released after the sum
            // has been built, and the sum's string goes into the result.
            RValue x{{.str = left.s}, 0, KIND_STRING};
            RValue y{{.str = right.s}, 0, KIND_STRING};
            RValue sum;
            RValue_Add(&sum, &x, &y);
            *r = {T::S, 0.0, 0, 0, sum.str};
            ReleaseOperand(left);
            ReleaseOperand(right);
        } else {
            // On this path both operands keep their strings; Binary releases them when it sees
            // false.
            VM_Error(c, "%s", kExecutionErrors[op]);
            return false;
        }
        return true;
    }
    // Only a double or an int on the left with a string on the right repeats text; a double count
    // is truncated first. With a long on the left, or a string on the left, the code runs on to
    // the execution error.
    if (op == MUL && b == T::S && (a == T::D || a == T::I)) {
        *r = {T::S, 0.0, 0, 0, Repeat(a == T::D ? Real_TruncInt32(left.d) : left.i, right.s)};
        ReleaseOperand(right);
        return true;
    }
    if (IsRealPair(a, b)) {
        const double x = AsReal(left);
        const double y = AsReal(right);
        switch (op) {
            case SUB: *r = Real(x - y); return true;
            case MUL: *r = Real(x * y); return true;
            // A real division has no zero test: it gives an infinity or NaN. Only the integer
            // division further down raises the divide by zero error.
            case DIV: *r = Real(x / y); return true;
            case REM: {
                // For a double divisor the test is made on its int32 truncation, so 0.5 counts as
                // zero and raises the error. An int or long divisor is compared with 0 exactly.
                const bool zero = b == T::D ? Real_TruncInt32(std::fabs(y)) == 0 : AsLong(right) == 0;
                if (zero) break;
                // REM gives the truncated quotient, not what is left over: 7.9 and 2.0 become 7 /
                // 2 = 3, returned as 3.0. The test for 0 keeps Div64 from a zero divisor when the
                // int64 truncation differs from the int32 one used above.
                const int64_t q = AsLong(right) == 0 ? 0 : Div64(AsLong(left), AsLong(right));
                *r = Real(static_cast<double>(q));
                return true;
            }
            case MOD:
                // A double divisor below 1e-10 in size is treated as zero. Otherwise fmod gives a
                // result with the sign of the left side: -7.0 and 3.0 give -1.0.
                if (b == T::D ? std::fabs(y) < 1e-10 : AsLong(right) == 0) break;
                *r = Real(std::fmod(x, y));
                return true;
            default: VM_Error(c, "%s", kExecutionErrors[op]); return false;
        }
        // Reached only by the breaks of REM and MOD above; every other case has returned.
        VM_Error(c, "%s :: Divide by zero", kNames[op]);
        return false;
    }
    // Both integer widths are computed in 64 bits; ints remembers that the result has to be cut
    // back to 32.
    const bool ints = a == T::I && b == T::I;
    if (ints || IsLongPair(a, b)) {
        const int64_t x = AsLong(left);
        const int64_t y = AsLong(right);
        // This must come before the switch, because Div64 and Rem64 do not test for a zero divisor
        // themselves.
        if ((op == DIV || op == REM || op == MOD) && y == 0) {
            VM_Error(c, "%s :: Divide by zero", kNames[op]);
            return false;
        }
        // DIV and REM share the quotient truncated towards zero, so -7 and 2 give -3 for both. For
        // two ints the wrap at the end matters: -2147483648 divided by -1 is 2147483648 in 64 bits
        // and becomes -2147483648 again.
        int64_t v = 0;
        switch (op) {
            case SUB: v = Sub64(x, y); break;
            case MUL: v = Mul64(x, y); break;
            case DIV:
            case REM: v = Div64(x, y); break;
            case MOD: v = Rem64(x, y); break;
            default: VM_Error(c, "%s", kExecutionErrors[op]); return false;
        }
        *r = ints ? Int(Wrap32(v)) : Long(v);
        return true;
    }
    VM_Error(c, "%s", kExecutionErrors[op]);
    return false;
}

bool Bitwise(VMExecContext* c, Op op, const Operand& left, const Operand& right, Result* r)
{
    const T a = left.t;
    const T b = right.t;
    // Whatever is not AND or OR is treated as XOR, so Bitwise may be called for these three
    // operators only, as Binary does.
    auto apply = [op](int64_t x, int64_t y) -> int64_t { return op == AND ? (x & y) : op == OR ? (x | y) : (x ^ y); };
    // Two typed booleans are compared as truth values, so any nonzero int counts as true and the
    // result is 0 or 1.
    if (a == T::B && b == T::B) {
        const bool x = left.i != 0;
        const bool y = right.i != 0;
        *r = Bool(op == AND ? (x && y) : op == OR ? (x || y) : (x != y));
        return true;
    }
    // Reals are cut to int64, combined, and turned back into a real: 6.7 AND 3 is 6 & 3, giving
    // 2.0. Strings arrive here as reals too.
    if ((a == T::D && (b == T::D || b == T::I || b == T::L)) || (b == T::D && (a == T::I || a == T::L))) {
        *r = Real(static_cast<double>(apply(AsLong(left), AsLong(right))));
        return true;
    }
    // A real with a boolean is defined for AND and OR only; XOR falls through to the execution
    // error, and PairResult has the same exception. As an example, 4.0 OR true gives 5.0.
    if ((a == T::D && b == T::B) || (a == T::B && b == T::D)) {
        const Operand& real = a == T::D ? left : right;
        const Operand& flag = a == T::B ? left : right;
        if (op == AND) {
            *r = Real(static_cast<double>(Real_TruncInt64(real.d) & int64_t{flag.i}));
            return true;
        }
        if (op == OR) {
            *r = Real(static_cast<double>(Real_TruncInt64(real.d) | (flag.i == 1 ? 1 : 0)));
            return true;
        }
    }
    // The operands are sign-extended to 64 bits, so the upper half of the result only repeats its
    // sign and the cast back loses nothing.
    if (a == T::I && b == T::I) {
        *r = Int(static_cast<int32_t>(apply(left.i, right.i)));
        return true;
    }
    if (IsLongPair(a, b)) {
        *r = Long(apply(AsLong(left), AsLong(right)));
        return true;
    }
    VM_Error(c, "%s", kExecutionErrors[op]);
    return false;
}

bool Shift(VMExecContext* c, Op op, uint32_t word, const Operand& left, const Operand& right, Result* r)
{
    const T a = left.t;
    const T b = right.t;
    // The flag bit of the word counts for SHR alone. The shift is still done with the sign filled
    // in, and then just the top bit is cleared: an int -8 shifted by 1 gives 0xFFFFFFFC, which
    // becomes 0x7FFFFFFC.
    const bool clearSign = op == SHR && (word & 0x8000);
    if (!(a == T::D || a == T::I || a == T::L) || !(b == T::D || b == T::I || b == T::L)) {
        VM_Error(c, "%s", kExecutionErrors[op]);
        return false;
    }
    const int64_t count = AsLong(right);
    // The width depends on both sides: an int shifted by an int or a double stays in 32 bits,
    // while a long count moves it to 64. So 1 shifted left by an int 33 gives 2, as 33 & 31 is 1,
    // but by a long 33 it gives 8589934592.
    if (a == T::I && b != T::L) {
        // 32-bit shifts: (i,i) gives an int32, (i,d) a real.
        const int32_t x = left.i;
        const int n = static_cast<int>(count & 31);
        // The left shift works on unsigned bits so that bits pushed out of the top are simply
        // lost. The right shift works on the signed value so that the sign is copied down.
        uint32_t bits = op == SHL ? static_cast<uint32_t>(x) << n : static_cast<uint32_t>(x >> n);
        if (clearSign) bits &= 0x7FFFFFFFu;
        // For a real result the two directions read the bits differently: SHL as signed, SHR as
        // unsigned. An int -8 shifted right by 1.0 without the flag gives 4294967292.0. The 64-bit
        // path below does the same.
        if (b == T::I) *r = Int(static_cast<int32_t>(bits));
        else *r = Real(op == SHL ? static_cast<double>(static_cast<int32_t>(bits)) : static_cast<double>(bits));
        return true;
    }
    const int64_t x = AsLong(left);
    const int n = static_cast<int>(count & 63);
    uint64_t bits = op == SHL ? static_cast<uint64_t>(x) << n : static_cast<uint64_t>(x >> n);
    if (clearSign) bits &= 0x7FFFFFFFFFFFFFFFull;
    // A double on the left, or a long shifted by a double, gives a real. What is left is int by
    // long, long by int and long by long, which give a long.
    if (a == T::D || (a == T::L && b == T::D))
        *r = Real(op == SHL ? static_cast<double>(static_cast<int64_t>(bits)) : static_cast<double>(bits));
    else *r = Long(static_cast<int64_t>(bits));
    return true;
}

// ---- the script-object modes ----

const char* const kSymbols[] = {"+", "-", "*", "/", "rem", "%", "&", "|", "^", "<<", ">>"};

bool Unset(const RValue& v) { return RValue_GetKind(&v) == KIND_UNSET; }

// Both operands as values (owned); false after a reference error for an unset one.
bool LoadValues(Op op, uint32_t word, uint8_t*& sp, ValueHolder& left, ValueHolder& right)
{
    right.v = VM_Unset();
    left.v = VM_Unset();
    // The right operand lies on top and is read first. sp is the caller's own pointer and is moved
    // past both items even when this returns false, so the undefined pushed by Failed takes their
    // place.
    sp = const_cast<uint8_t*>(VM_LoadTypedValue(&right.v, BC_Type1(word), sp));
    sp = const_cast<uint8_t*>(VM_LoadTypedValue(&left.v, BC_Type2(word), sp));
    const uint32_t mode = BC_Mode(word);
    char message[96];
    const char* before = nullptr;
    const char* after = nullptr;
    switch (op) {
        case ADD:
        case SUB:
            std::snprintf(message, sizeof message,
                          mode == 1 && op == ADD ? "could not find variable before '%s' operator" : "could not find variable before '%s'",
                          kSymbols[op]);
            before = message;
            break;
        case MUL: before = "could not find lhs variable on multiply"; break;
        case DIV: before = "could not find lhs variable on div"; break;
        case MOD: before = "could not find lhs variable on mod"; break;
        default:
            std::snprintf(message, sizeof message, "could not find variable before '%s'", kSymbols[op]);
            before = message;
            break;
    }
    // The left side is tested first, so when both are unset only the left one is reported.
    if (Unset(left.v)) {
        left.v = VM_Undefined();
        JS_ThrowReferenceError(before);
        return false;
    }
    if (Unset(right.v)) {
        right.v = VM_Undefined();
        char text[96];
        if (op == MUL || op == DIV || op == MOD) {
            after = before;
        } else {
            std::snprintf(text, sizeof text,
                          mode == 1 && op == ADD ? "could not find variable after '%s' operator" : "could not find variable after '%s'",
                          kSymbols[op]);
            after = text;
        }
        JS_ThrowReferenceError(after);
        return false;
    }
    return true;
}

bool ToNumber(const RValue& v, double* x, const char* failure)
{
    ValueHolder n;
    // The conversion result is held in a temporary, and x is written only on success. The failure
    // text is reported for OBJ_FAILED alone; any other unfinished status returns false without a
    // report.
    const int status = JS_ToNumber(n.p(), &v, false);
    if (status != OBJ_DONE) {
        if (status == OBJ_FAILED && failure) Error_Report("%s", failure);
        return false;
    }
    *x = RValue_GetKind(n.p()) == KIND_INT64 ? static_cast<double>(n.v.i64) : n.v.real;
    return true;
}

bool ToInteger(const RValue& v, bool isSigned, double* x, const char* failure)
{
    ValueHolder n;
    // Either conversion leaves its 32-bit integer as a real, which is why x is a double and
    // callers cast it back to the signedness they asked for.
    const int status = isSigned ? JS_ToInt32(n.p(), &v) : JS_ToUint32(n.p(), &v);
    if (status != OBJ_DONE) {
        if (status == OBJ_FAILED && failure) Error_Report("%s", failure);
        return false;
    }
    *x = n.v.real;
    return true;
}

// Follows the script language's remainder rules and raises no error, unlike the typed MOD: a NaN
// on either side, an infinite dividend or a zero divisor gives NaN.
double ScriptRemainder(double a, double b)
{
    if (std::isnan(b) || std::isnan(a) || std::isinf(a) || b == 0.0) return std::bit_cast<double>(uint64_t{0x7FFFFFFFFFFFFFFF});
    // With a finite dividend and an infinite divisor the dividend is the answer, so 5 % Infinity
    // is 5. A zero dividend is returned as it is, which keeps the sign of -0.
    if (std::isinf(b)) return a;
    if (a == 0.0) return a;
    return std::fmod(a, b);
}

// A script-object operation that ended without a result (after its report) still leaves one
// value, undefined, so that the items below stay where the code expects them.
uint8_t* Failed(uint8_t* sp) { return VM_PushValue(sp, VM_Undefined()); }

uint8_t* ScriptMode(Op op, uint32_t word, uint8_t* sp)
{
    // The holders own both operands until the function returns. Each path pushes exactly one
    // value: undefined after a failure, a string for a concatenation, and a real otherwise, even
    // for the bitwise operators.
    ValueHolder left;
    ValueHolder right;
    if (!LoadValues(op, word, sp, left, right)) return Failed(sp);
    const uint32_t mode = BC_Mode(word);
    double x = 0.0;
    double y = 0.0;
    switch (op) {
        case ADD:
            // Mode 1 is the script language's full addition, where 1 + "2" gives "12". Mode 2,
            // further down, skips the string case and turns both sides into numbers.
            if (mode == 1) {
                ValueHolder l;
                ValueHolder r;
                // The left side is converted before the right one. The order can be observed,
                // since converting an object may run script code.
                if (F_JS_ToPrimitive(l.p(), left.p(), 5) != OBJ_DONE) {
                    Error_Report("Could not convert left-hand-side of add operator to a primitive");
                    return Failed(sp);
                }
                if (F_JS_ToPrimitive(r.p(), right.p(), 5) != OBJ_DONE) {
                    Error_Report("Could not convert right-hand-side of add operator to a primitive");
                    return Failed(sp);
                }
                // The test looks at the primitives, not at the original operands, so an object
                // whose primitive is a string also leads to concatenation.
                if (RValue_GetKind(l.p()) == KIND_STRING || RValue_GetKind(r.p()) == KIND_STRING) {
                    ValueHolder a;
                    ValueHolder b;
                    JS_ToString(a.p(), l.p());
                    JS_ToString(b.p(), r.p());
                    RValue sum;
                    RValue_Add(&sum, a.p(), b.p());
                    sum.flags = 0;
                    return VM_PushValue(sp, sum);
                }
                // The || stops at the first failure: if the left side can't be converted, the
                // right one is not tried and only one report is made.
                if (!ToNumber(l.v, &x, "Could not convert left-hand-side of add operator to a number") ||
                    !ToNumber(r.v, &y, "Could not convert right-hand-side of add operator to a number"))
                    return Failed(sp);
                return VM_PushValue(sp, VM_Real(x + y));
            }
            if (!ToNumber(left.v, &x, "Could not convert left-hand-side of add operator to a number # 2") ||
                !ToNumber(right.v, &y, "Could not convert right-hand-side of add operator to a number # 2"))
                return Failed(sp);
            return VM_PushValue(sp, VM_Real(x + y));
        case SUB:
            if (!ToNumber(left.v, &x, "Could not convert left-hand-side of subtraction operator to a number") ||
                !ToNumber(right.v, &y, "Could not convert right-hand-side of subtraction operator to a number"))
                return Failed(sp);
            return VM_PushValue(sp, VM_Real(x - y));
        case MUL:
            if (!ToNumber(left.v, &x, "Could not convert left-hand-side of '*' operator to a number") ||
                !ToNumber(right.v, &y, "Could not convert right-hand-side of '*' operator to a number"))
                return Failed(sp);
            return VM_PushValue(sp, VM_Real(x * y));
        case DIV:
            if (!ToNumber(left.v, &x, "Could not convert left-hand-side of '/' operator to a number") ||
                !ToNumber(right.v, &y, "Could not convert right-hand-side of '/' operator to a number"))
                return Failed(sp);
            return VM_PushValue(sp, VM_Real(x / y));
        case MOD:
            if (!ToNumber(left.v, &x, "Could not convert left-hand-side of '%' operator to a number") ||
                !ToNumber(right.v, &y, "Could not convert right-hand-side of '%' operator to a number"))
                return Failed(sp);
            return VM_PushValue(sp, VM_Real(ScriptRemainder(x, y)));
        case SHR: {
            // Here the flag selects a true logical shift on unsigned 32-bit values: -8 by 1
            // becomes 4294967288 >> 1 = 2147483644, against -4 without it.
            const bool logical = (word & 0x8000) != 0;
            if (!ToInteger(left.v, !logical, &x, "DoShr - could not convert lhs expr to a number") ||
                !ToInteger(right.v, !logical, &y, "DoShr - could not convert rhs expr to a number"))
                return Failed(sp);
            // The cast goes through int64 because an unsigned count may exceed int32. Only the low
            // five bits are used, so 33 shifts by 1 and -1 by 31.
            const int n = static_cast<int>(static_cast<int64_t>(y) & 31);  // y is a signed or an unsigned 32-bit value
            const double v =
                logical ? static_cast<double>(static_cast<uint32_t>(x) >> n) : static_cast<double>(static_cast<int32_t>(x) >> n);
            return VM_PushValue(sp, VM_Real(v));
        }
        // Serves AND, OR, XOR and SHL. REM doesn't come here, since UsesScriptMode is false for it
        // in every mode.
        default: {
            const char* name = kNames[op];
            char lhs[64];
            char rhs[64];
            std::snprintf(lhs, sizeof lhs, "%s - could not convert lhs expr to a number", name);
            std::snprintf(rhs, sizeof rhs, "%s - could not convert rhs expr to a number", name);
            if (!ToInteger(left.v, true, &x, lhs) || !ToInteger(right.v, true, &y, rhs)) return Failed(sp);
            const int32_t a = static_cast<int32_t>(x);
            const int32_t b = static_cast<int32_t>(y);
            // The left shift is made on unsigned bits with the count masked to 0..31, and the
            // result is read as a signed int32: 1 << 33 gives 2 and 1 << 31 gives -2147483648.
            int32_t v = 0;
            if (op == AND) v = a & b;
            else if (op == OR) v = a | b;
            else if (op == XOR) v = a ^ b;
            else v = static_cast<int32_t>(static_cast<uint32_t>(a) << (static_cast<uint32_t>(b) & 31));
            return VM_PushValue(sp, VM_Real(v));
        }
    }
}

// Whether an operator runs its script-object mode for this word.
bool UsesScriptMode(Op op, uint32_t word)
{
    // Both Binary and VM_BinaryResultType ask this function, so the announced result type follows
    // the path really taken. ADD in a mode other than 1 or 2 runs typed.
    const uint32_t mode = BC_Mode(word);
    switch (op) {
        case ADD: return mode == 1 || mode == 2;
        case SUB:
        case MUL:
        case DIV:
        case MOD: return mode == 1;
        case REM: return false;
        default: return mode != 0;
    }
}

uint8_t* Binary(Op op, uint32_t word, uint8_t* sp, VMExecContext* c)
{
    // Script mode does its own loading and conversion, so this choice has to come before any typed
    // operand is read.
    if (UsesScriptMode(op, word)) return ScriptMode(op, word, sp);
    Operand right;
    Operand left;
    // The right operand is on top of the stack at sp, and the left one starts where it ends. The
    // numbers 1 and 2 name them in that order in error messages.
    const uint8_t* p = ReadOperand(c, op, 1, BC_Type1(word), sp, &right);
    if (!p) return sp;
    p = ReadOperand(c, op, 2, BC_Type2(word), p, &left);
    if (!p) {
        // The right operand may already own a string. The left one needs no release, since
        // FoldValue has destroyed the refused value.
        ReleaseOperand(right);
        return sp;
    }
    uint8_t* top = const_cast<uint8_t*>(p);
    // ADD and MUL give strings a meaning of their own, concatenation or repetition, so they must
    // see them unconverted.
    if (op != ADD && op != MUL) {
        // A failed conversion has already released its own string, so only the other operand is
        // released here. When the left one fails below, the right is no longer a string and
        // nothing remains to release.
        if (!StringToReal(c, op, 1, &right)) {
            ReleaseOperand(left);
            return top;
        }
        if (!StringToReal(c, op, 2, &left)) return top;
    }
    Result r;
    bool ok = false;
    switch (op) {
        case AND:
        case OR:
        case XOR: ok = Bitwise(c, op, left, right, &r); break;
        case SHL:
        case SHR: ok = Shift(c, op, word, left, right, &r); break;
        default: ok = Arithmetic(c, op, left, right, &r); break;
    }
    // After an error the result is not pushed: the returned pointer lies past both operands.
    if (!ok) {
        ReleaseOperand(left);
        ReleaseOperand(right);
        return top;
    }
    // The operands' strings are released (those an operation consumed already are).
    ReleaseOperand(left);
    ReleaseOperand(right);
    // One value operand is enough to make the result a value: a typed int 2 plus a value holding
    // the int32 3 pushes a value item holding 5.
    return PushResult(top, r, left.value || right.value);
}

// The typed operand a data type reads as (None: no item).
T TypeOf(uint32_t type)
{
    switch (type) {
        case BC_TYPE_DOUBLE: return T::D;
        case BC_TYPE_FLOAT: return T::F;
        case BC_TYPE_INT: return T::I;
        case BC_TYPE_LONG: return T::L;
        case BC_TYPE_BOOL: return T::B;
        case BC_TYPE_STRING: return T::S;
        default: return T::None;
    }
}

// F and None both give -1, so a pair that always ends in an error has no result type.
int32_t TypeCode(T t)
{
    switch (t) {
        case T::D: return BC_TYPE_DOUBLE;
        case T::I: return BC_TYPE_INT;
        case T::L: return BC_TYPE_LONG;
        case T::B: return BC_TYPE_BOOL;
        case T::S: return BC_TYPE_STRING;
        default: return -1;
    }
}

// The result of a typed pair, following Arithmetic, Bitwise and Shift (None: always an error).
T PairResult(Op op, T a, T b)
{
    // Mirrors StringToReal. The type holds for a successful run only: an unreadable text or a zero
    // divisor can still end in an error. Any change to the pair rules of Arithmetic, Bitwise or
    // Shift has to be repeated in this function.
    if (op != ADD && op != MUL) {
        if (a == T::S) a = T::D;
        if (b == T::S) b = T::D;
    }
    switch (op) {
        case AND:
        case OR:
        case XOR:
            if (a == T::B && b == T::B) return T::B;
            if ((a == T::D && (b == T::D || b == T::I || b == T::L)) || (b == T::D && (a == T::I || a == T::L))) return T::D;
            if (((a == T::D && b == T::B) || (a == T::B && b == T::D)) && op != XOR) return T::D;
            if (a == T::I && b == T::I) return T::I;
            return IsLongPair(a, b) ? T::L : T::None;
        case SHL:
        case SHR:
            if (!(a == T::D || a == T::I || a == T::L) || !(b == T::D || b == T::I || b == T::L)) return T::None;
            // Matches the 32-bit branch of Shift: an int by an int stays int, an int by a double
            // gives a real, and an int by a long goes on to the 64-bit case.
            if (a == T::I && b != T::L) return b == T::I ? T::I : T::D;
            return a == T::D || (a == T::L && b == T::D) ? T::D : T::L;
        case ADD:
            if (IsRealPair(a, b)) return T::D;
            if (a == T::I && b == T::I) return T::I;
            if (IsLongPair(a, b)) return T::L;
            // The string is added as a number, so the left operand's type is the result's type.
            if ((a == T::D || a == T::I || a == T::L) && b == T::S) return a;
            return a == T::S && b == T::S ? T::S : T::None;
        default:
            if (op == MUL && b == T::S && (a == T::D || a == T::I)) return T::S;
            if (IsRealPair(a, b)) return T::D;
            if (a == T::I && b == T::I) return T::I;
            return IsLongPair(a, b) ? T::L : T::None;
    }
}

}  // namespace

int32_t VM_BinaryResultType(uint32_t word)
{
    Op op = ADD;
    // Returns -1 for any slot that is not one of these operators, and also, through TypeCode, for
    // a typed pair that has no result.
    switch (BC_Slot(word)) {
        case 8: op = MUL; break;
        case 9: op = DIV; break;
        case 10: op = REM; break;
        case 11: op = MOD; break;
        case 12: op = ADD; break;
        case 13: op = SUB; break;
        case 14: op = AND; break;
        case 15: op = OR; break;
        case 16: op = XOR; break;
        case 19: op = SHL; break;
        case 20: op = SHR; break;
        default: return -1;
    }
    if (UsesScriptMode(op, word)) return BC_TYPE_VAR;
    const uint32_t t1 = BC_Type1(word);
    const uint32_t t2 = BC_Type2(word);
    // A value operand makes the result a value, whatever it folds to (or an error).
    if (t1 == BC_TYPE_VAR || t2 == BC_TYPE_VAR) return BC_TYPE_VAR;
    // The second type belongs to the left operand and the first to the right, hence the swapped
    // order in the call.
    return TypeCode(PairResult(op, TypeOf(t2), TypeOf(t1)));
}

// add, sub, mul and div of a left value and a right double or value, decoded for mode 0: two reals
// give their real value here, as the typed operation does; anything else takes the general
// instruction.
namespace {

uint8_t* GeneralArithmetic(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    // The word is passed on unchanged, so Binary decodes it afresh. Every opcode not named here is
    // taken as a division.
    switch (BC_Opcode(word)) {
        case BC_ADD: return VM_DoAdd(word, sp, operand, c);
        case BC_SUB: return VM_DoSub(word, sp, operand, c);
        case BC_MUL: return VM_DoMul(word, sp, operand, c);
        default: return VM_DoDiv(word, sp, operand, c);
    }
}

}  // namespace

uint8_t* VM_DoArithmeticReals(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    double l = 0.0, r = 0.0;
    uint8_t* left = nullptr;
    // On false the general instruction gets the original sp and reads both operands itself.
    if (!VM_RealOperands(word, sp, &l, &r, &left)) return GeneralArithmetic(word, sp, operand, c);
    // The result overwrites the left operand's item, and that address becomes the new top of the
    // stack. If the next instruction is the fast pop into a local, it is run straight from here
    // with that top.
    VM_StoreValue(left, VM_Real(VM_RealArithmetic(word, l, r)));
    // The result stored in a local comes next, mostly.
    if (const VMOp* next = VM_FollowingOp(c); next && next->handler == VM_DoPopLocalFast) return VM_RunFollowing(c, *next, left);
    return left;
}

uint8_t* VM_ArithmeticRealConstant(VMExecContext* c, const VMOp& op, double right, uint8_t* sp)
{
    const RValue l = VM_LoadValue(sp);
    // Null means that nothing was done: the test comes before the step over op and before any
    // write, so the stack and the position are unchanged.
    if (!VM_IsRealValue(l)) return nullptr;
    VM_StepOver(c, op);
    // The right side comes as an argument and not from the stack, so the result replaces the left
    // value in place and sp stays the same.
    VM_StoreValue(sp, VM_Real(VM_RealArithmetic(op.word, l.real, right)));
    return sp;
}

// These entry points only fix the operator. Their unnamed operand parameter is ignored, since
// Binary takes both operands from the stack.
uint8_t* VM_DoMul(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(MUL, word, sp, c); }
uint8_t* VM_DoDiv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(DIV, word, sp, c); }
uint8_t* VM_DoRem(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(REM, word, sp, c); }
uint8_t* VM_DoMod(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(MOD, word, sp, c); }
uint8_t* VM_DoAdd(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(ADD, word, sp, c); }
uint8_t* VM_DoSub(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(SUB, word, sp, c); }
uint8_t* VM_DoAnd(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(AND, word, sp, c); }
uint8_t* VM_DoOr(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(OR, word, sp, c); }
uint8_t* VM_DoXor(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(XOR, word, sp, c); }
uint8_t* VM_DoShl(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(SHL, word, sp, c); }
uint8_t* VM_DoShr(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c) { return Binary(SHR, word, sp, c); }
