// The interpreter's conversion, unary and comparison instructions: conv, neg, not and set.
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/ref_string.h"
#include "core/value_compare.h"
#include "core/value_convert.h"
#include "script/error.h"
#include "script/object_model.h"
#include "script/value_holder.h"
#include "script/vm_internal.h"

namespace {

// The conv, neg, not and set instructions are carried out here on a stack that grows towards lower
// addresses: an operand is read at sp, sp moves up past it, and the result is written below that
// point. The mode bits of the instruction word choose between script-language semantics, which
// load operands into holders and call the JS_ helpers, and typed semantics. Typed conv and set
// fold operands into an Item first, then ConvWrite stores the converted form, or Difference and
// Test turn a pair into a yes or no. Typed neg and not mostly rewrite the item where it lies. The
// last handlers are shortcuts for reals that fall back to the general handlers, and comparison
// shortcuts may also perform the branch that follows.
constexpr uint64_t kScriptNaN = 0x7FFFFFFFFFFFFFFFull;

// One operand of conv, neg, not or set after folding: a typed item, or a value's class.
enum class K : uint8_t { None, D, F, I, L, B, S, Ref, Undefined };

// Which field is meaningful depends on k: d for D and F, i for I, B and Undefined, l for L and
// Ref, s for S. An S item owns one string reference, taken over from the stack, so each path that
// finishes with the item has to call Release.
struct Item {
    K k = K::None;
    // A float is widened on reading, so the real cases need no separate float arithmetic.
    double d = 0.0;
    int32_t i = 0;
    // For Ref this holds the address as a number; it is compared but not dereferenced.
    int64_t l = 0;
    RefString* s = nullptr;
    bool value = false;
    // Set for a Ref that came from an array, because SetTyped restricts ordering comparisons on
    // arrays.
    bool isArray = false;
};

// Gives back the reference an S item took from the stack. Other kinds have nothing to return:
// FoldForSet drops the reference behind a Ref as soon as it has noted the address.
void Release(Item& item)
{
    if (item.k == K::S) RefString_Release(item.s);
    item.s = nullptr;
}

// Returns the address just past the item, 4 or 8 bytes on depending on the type. An unknown type
// leaves k at None and p unmoved; ConvWrite then refuses the item, and Difference finds no rule
// for it.
const uint8_t* ReadTyped(uint32_t type, const uint8_t* p, Item* o)
{
    switch (type) {
        case BC_TYPE_DOUBLE:
            o->k = K::D;
            o->d = VM_Load<double>(p);
            return p + 8;
        case BC_TYPE_FLOAT:
            o->k = K::F;
            o->d = VM_Load<float>(p);
            return p + 4;
        case BC_TYPE_INT:
            o->k = K::I;
            o->i = VM_Load<int32_t>(p);
            return p + 4;
        case BC_TYPE_LONG:
            o->k = K::L;
            o->l = VM_Load<int64_t>(p);
            return p + 8;
        case BC_TYPE_BOOL:
            o->k = K::B;
            o->i = VM_Load<int32_t>(p);
            return p + 4;
        case BC_TYPE_STRING:
            o->k = K::S;
            // The reference moves from the stack slot into the item without being counted again,
            // so the slot must not be released as well.
            o->s = VM_Load<RefString*>(p);
            return p + 8;
        default: return p;
    }
}

// Maps a null string and a string without text to "", so that parsing and strcmp receive a valid
// pointer. The pointer belongs to s and must not be used after s is released.
const char* TextOf(const RefString* s) { return s && s->text ? s->text : ""; }

// A value item as a script value (owned), for the script-object modes; false after the reference
// error of an unset one.
bool LoadValue(uint32_t type, uint8_t*& sp, ValueHolder& v, const char* unsetMessage)
{
    v.v = VM_Unset();
    // sp is the caller's own variable and is moved past the operand before the unset check, so a
    // failing operand is popped too and the caller can push its substitute result straight away.
    sp = const_cast<uint8_t*>(VM_LoadTypedValue(&v.v, type, sp));
    if (RValue_GetKind(&v.v) != KIND_UNSET) return true;
    // The holder is given an ordinary undefined before the error is raised, so it does not keep
    // the unset marker.
    v.v = VM_Undefined();
    JS_ThrowReferenceError(unsetMessage);
    return false;
}

// Booleans and comparison answers are 4-byte items. The caller passes the address past the
// consumed operands, and the result goes immediately below it.
uint8_t* PushInt(uint8_t* sp, int32_t v)
{
    sp -= 4;
    VM_Store<int32_t>(sp, v);
    return sp;
}

// ---- conv ----

// A value source folded for conv; false after the error.
bool FoldForConv(VMExecContext* c, const RValue& v, uint32_t destination, Item* o)
{
    o->value = true;
    switch (RValue_GetKind(&v)) {
        // A boolean value keeps its number in the real field, as ConvWrite also stores it, so both
        // kinds fold to D. Its conversion to text therefore prints 1 or 0 and not true or false.
        case KIND_REAL:
        case KIND_BOOL:
            o->k = K::D;
            o->d = v.real;
            return true;
        case KIND_STRING:
            o->k = K::S;
            // The string reference of the value passes to the item; VM_DoConv releases it after
            // the write.
            o->s = v.str;
            return true;
        case KIND_INT32:
        case KIND_REF:
            o->k = K::I;
            o->i = v.i32;
            return true;
        case KIND_INT64:
        case KIND_PTR:
        case KIND_OBJECT:
            o->k = K::L;
            o->l = v.i64;
            return true;
        case KIND_UNDEFINED:
        case KIND_NULL:
            // Undefined and null can be converted to a boolean and to nothing else. The payload is
            // passed on as a B item, which ConvWrite tests against zero.
            if (destination == BC_TYPE_BOOL) {
                o->k = K::B;
                o->i = v.i32;
                return true;
            }
            VM_Error(c, "DoConv :1: illegal undefined/null use");
            return false;
        case KIND_ARRAY: {
            // The caller pops this value without a result, so the reference it held on the array
            // is dropped here, through a copy because v is const.
            RValue dropped = v;
            RValue_Destroy(&dropped);
            VM_Error(c, "DoConv :1: illegal array use");
            return false;
        }
        case KIND_UNSET: VM_Error(c, "DoConv :1: Could not find variable"); return false;
        default: VM_Error(c, "DoConv :1: Malformed variable"); return false;
    }
}

RefString* FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
RefString* FormatText(const char* format, ...)
{
    // Output longer than 63 characters would be cut by vsnprintf. The formats used here fit: the
    // longest %lld text is 20 characters.
    char text[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return RefString_New(text);
}

uint8_t* ConvScript(uint32_t word, uint8_t* sp)
{
    ValueHolder v;
    // A conversion that ends without a result (after its report) still leaves one, so that the
    // items below stay where the code expects them.
    if (!LoadValue(BC_Type1(word), sp, v, "could not find lhs variable on conv"))
        return BC_Mode(word) & 1 ? PushInt(sp, 0) : VM_PushValue(sp, VM_Undefined());
    // Bit 0 of the mode selects conversion to a boolean, giving a 4-byte item; otherwise the
    // operand becomes a number and is pushed as a 16-byte value.
    if (BC_Mode(word) & 1) return PushInt(sp, JS_ToBoolean(v.p()) ? 1 : 0);
    ValueHolder n;
    if (JS_ToNumber(n.p(), v.p(), false) != OBJ_DONE) {
        Error_Report("DoConv - could not convert expr to a number");
        return VM_PushValue(sp, VM_Undefined());
    }
    // JS_ToNumber may answer with an int64 kind, whose payload must be read as an integer and
    // converted. Magnitudes above 2^53 can be rounded by this.
    const double x = RValue_GetKind(n.p()) == KIND_INT64 ? static_cast<double>(n.v.i64) : n.v.real;
    return VM_PushValue(sp, VM_Real(x));
}

// Writes the destination item of a typed conv; false for a pair outside the table.
bool ConvWrite(uint8_t*& sp, const Item& from, uint32_t to)
{
    const char* text = from.k == K::S ? TextOf(from.s) : nullptr;
    bool failed = false;
    switch (to) {
        case BC_TYPE_DOUBLE:
        case BC_TYPE_FLOAT: {
            double x = 0.0;
            switch (from.k) {
                case K::D:
                case K::F: x = from.d; break;
                case K::I: x = from.i; break;
                case K::L: x = static_cast<double>(from.l); break;
                case K::B: x = from.i != 0 ? 1.0 : 0.0; break;
                // The failure flag does not alter the flow: an item of the destination size is
                // written either way, which keeps the items below it in their expected places.
                case K::S: x = String_ToRealChecked(text, true, &failed); break;
                default: return false;
            }
            if (to == BC_TYPE_DOUBLE) {
                sp -= 8;
                VM_Store<double>(sp, x);
            } else {
                sp -= 4;
                VM_Store<float>(sp, static_cast<float>(x));
            }
            return true;
        }
        case BC_TYPE_INT:
        case BC_TYPE_LONG: {
            int64_t n = 0;
            switch (from.k) {
                case K::D:
                // Reals are truncated with the helper of the destination width, not through int64
                // first, so the handling of values out of int32 range is left to Real_TruncInt32.
                case K::F: n = to == BC_TYPE_INT ? Real_TruncInt32(from.d) : Real_TruncInt64(from.d); break;
                case K::I: n = from.i; break;
                case K::L: n = from.l; break;
                case K::B: n = from.i != 0 ? 1 : 0; break;
                case K::S: n = String_ToInt64Checked(text, true, &failed); break;
                default: return false;
            }
            if (to == BC_TYPE_INT) {
                sp -= 4;
                // A long or a parsed string keeps its low 32 bits: 4294967301 (2^32 + 5) is stored
                // as 5. The step through uint32_t makes that reduction explicit.
                VM_Store<int32_t>(sp, static_cast<int32_t>(static_cast<uint32_t>(n)));
            } else {
                sp -= 8;
                VM_Store<int64_t>(sp, n);
            }
            return true;
        }
        case BC_TYPE_BOOL: {
            bool b = false;
            switch (from.k) {
                case K::D:
                // A real is true above one half, so 0.5 and -1.0 give false and 0.6 gives true.
                // NaN fails the comparison and gives false.
                case K::F: b = from.d > 0.5; break;
                // Integers must be positive to be true: -3 gives false, although a nonzero B item
                // is true whatever its sign.
                case K::I: b = from.i > 0; break;
                case K::L: b = from.l > 0; break;
                case K::B: b = from.i != 0; break;
                case K::S: b = String_ToBoolChecked(text, true, &failed); break;
                default: return false;
            }
            sp = PushInt(sp, b ? 1 : 0);
            return true;
        }
        case BC_TYPE_VAR: {
            RValue v = VM_Undefined();
            switch (from.k) {
                case K::D:
                case K::F: v = VM_Real(from.d); break;
                case K::I: v = VM_Real(from.i); break;
                case K::L:
                    // A long stays an int64 value and is not turned into a real, as a double could
                    // not hold each large integer exactly.
                    v.i64 = from.l;
                    v.kind = KIND_INT64;
                    break;
                case K::B:
                    // The number goes into the real field, where FoldForConv, FoldForSet and
                    // VM_DoNeg look for it when the kind is a boolean.
                    v.real = from.i != 0 ? 1.0 : 0.0;
                    v.kind = KIND_BOOL;
                    break;
                case K::S:
                    v.str = from.s;
                    // The new value needs its own reference, because VM_DoConv releases the one
                    // held by the item right after this returns.
                    if (from.s) RefString_AddRef(from.s);
                    v.kind = KIND_STRING;
                    break;
                default: return false;
            }
            sp = VM_PushValue(sp, v);
            return true;
        }
        case BC_TYPE_STRING: {
            RefString* s = nullptr;
            switch (from.k) {
                case K::D:
                // %g keeps six significant digits and drops trailing zeros: 2.0 becomes "2", 0.25
                // stays "0.25" and 1234567.0 becomes "1.23457e+06".
                case K::F: s = FormatText("%g", from.d); break;
                case K::I: s = FormatText("%d", from.i); break;
                case K::L: s = FormatText("%lld", static_cast<long long>(from.l)); break;
                case K::B: s = RefString_New(from.i != 0 ? "true" : "false"); break;
                case K::S:
                    s = from.s;
                    if (s) RefString_AddRef(s);
                    break;
                default: return false;
            }
            sp -= 8;
            VM_Store<RefString*>(sp, s);
            return true;
        }
        default: return true;
    }
}

// ---- set ----

// A comparison operand: typed items as they are, values by their class.
bool FoldForSet(VMExecContext* c, int n, uint32_t type, const uint8_t*& p, Item* o)
{
    if (type != BC_TYPE_VAR) {
        p = ReadTyped(type, p, o);
        return true;
    }
    const RValue v = VM_LoadValue(p);
    // A value takes 16 bytes whatever its kind, so p moves on before the kind is examined.
    p += 16;
    o->value = true;
    switch (RValue_GetKind(&v)) {
        // A boolean inside a value becomes a D item, so the truncating rule for B in Difference
        // applies to typed boolean items and not to this one.
        case KIND_REAL:
        case KIND_BOOL:
            o->k = K::D;
            o->d = v.real;
            return true;
        case KIND_STRING:
            o->k = K::S;
            o->s = v.str;
            return true;
        case KIND_INT32:
        case KIND_REF:
            o->k = K::I;
            o->i = v.i32;
            return true;
        case KIND_INT64:
            o->k = K::L;
            o->l = v.i64;
            return true;
        case KIND_ARRAY:
        case KIND_PTR:
        case KIND_OBJECT: {
            o->k = K::Ref;
            // Identity is all that a comparison of references needs, so the address is noted and
            // the reference is dropped at once. Reading through l later would be wrong, as the
            // target may be gone.
            o->l = reinterpret_cast<intptr_t>(v.ptr);
            o->isArray = RValue_GetKind(&v) == KIND_ARRAY;
            RValue dropped = v;
            RValue_Destroy(&dropped);
            return true;
        }
        case KIND_UNDEFINED:
            o->k = K::Undefined;
            o->i = v.i32;
            return true;
        case KIND_UNSET:
            JS_ThrowReferenceError(n == 1 ? "could not find variable after comparison" : "could not find variable before comparison");
            return false;
        default: VM_Error(c, "DoSet :%d: Malformed variable", n); return false;
    }
}

// B counts as an integer: a typed boolean takes part in integer and mixed comparisons with the
// number in i.
bool IsInteger(K k) { return k == K::I || k == K::L || k == K::B; }
bool IsReal(K k) { return k == K::D || k == K::F; }
int64_t IntegerOf(const Item& o) { return o.k == K::L ? o.l : o.i; }

// Diff means that a difference was computed. OnlyNotEqual means that no rule fits the pair, and
// Unreadable that the text was no number in an equality test; both answer true to "not equal" and
// false to the rest.
enum class Outcome { Diff, OnlyNotEqual, Unreadable };

// The difference of two reals (a - b): infinities of one sign are equal, two NaNs differ.
inline double RealDifference(double a, double b)
{
    // Infinities of opposite sign subtract to an infinity, so a NaN from two infinities means they
    // had the same sign, and zero makes them equal. Two NaNs get twice the epsilon, just beyond
    // the tolerance of Test, so they are not equal. With a single NaN the difference stays NaN,
    // which passes no equality or ordering test.
    double diff = a - b;
    if (std::isnan(diff)) [[unlikely]] {
        if (std::isinf(a) && std::isinf(b)) diff = 0.0;
        else if (std::isnan(a) && std::isnan(b)) diff = 2 * Math_Epsilon;
    }
    return diff;
}

// The difference of a pair (left - right), or the outcome when there is none.
Outcome Difference(uint32_t kind, const Item& a, const Item& b, double* diff)
{
    if (IsReal(a.k) && IsReal(b.k)) {
        *diff = RealDifference(a.d, b.d);
        return Outcome::Diff;
    }
    // Subtracting in 128 bits cannot overflow, even for the smallest int64 minus the largest, and
    // it is exact before the final rounding. 9007199254740993 against 9007199254740992 gives 1,
    // where converting both to double first would give 0.
    if (IsInteger(a.k) && IsInteger(b.k)) {
        *diff = static_cast<double>(static_cast<__int128>(IntegerOf(a)) - IntegerOf(b));
        return Outcome::Diff;
    }
    if ((IsReal(a.k) && IsInteger(b.k)) || (IsInteger(a.k) && IsReal(b.k))) {
        const double x = IsReal(a.k) ? a.d : static_cast<double>(IntegerOf(a));
        const double y = IsReal(b.k) ? b.d : static_cast<double>(IntegerOf(b));
        *diff = x - y;
        // Against a typed boolean the difference loses its fraction: 1.5 compared with true gives
        // 0.5, truncated to 0, so they are equal, while 2.0 gives 1 and is not.
        if (a.k == K::B || b.k == K::B) *diff = Real_TruncInt32(*diff);
        return Outcome::Diff;
    }
    if ((a.k == K::S) != (b.k == K::S) && (IsReal(a.k) || IsReal(b.k) || IsInteger(a.k) || IsInteger(b.k))) {
        const Item& text = a.k == K::S ? a : b;
        const Item& number = a.k == K::S ? b : a;
        // For equality, text that is not a number is an ordinary outcome, so the parser is called
        // with its second argument off and the failure becomes Unreadable. The ordering kinds pass
        // true and go on with the number the parser returned.
        const bool quiet = kind == BC_CMP_EQ || kind == BC_CMP_NE;
        bool failed = false;
        double x = 0.0;
        double y = 0.0;
        // The text is parsed in the domain of the other operand: as a real against a real, as an
        // int64 against an integer or a typed boolean.
        if (IsReal(number.k)) {
            x = String_ToRealChecked(TextOf(text.s), !quiet, &failed);
            y = number.d;
        } else {
            x = static_cast<double>(String_ToInt64Checked(TextOf(text.s), !quiet, &failed));
            y = static_cast<double>(IntegerOf(number));
        }
        if (failed && quiet) return Outcome::Unreadable;
        *diff = a.k == K::S ? x - y : y - x;
        // x is always the text and y the number, so the line above restores left minus right. For
        // "5" < 7 it is 5 - 7 = -2 and the answer is true; for 7 < "5" it is 7 - 5 = 2 and the
        // answer is false.
        return Outcome::Diff;
    }
    if (a.k == K::S && b.k == K::S) {
        const bool aMissing = !a.s || !a.s->text;
        const bool bMissing = !b.s || !b.s->text;
        // A missing string against a non-empty one gives 1.0 whichever side is missing. Against an
        // empty string, or another missing one, both read as "" and strcmp gives 0, so they are
        // equal.
        if (aMissing != bMissing && *TextOf(aMissing ? b.s : a.s)) *diff = 1.0;
        else *diff = std::strcmp(TextOf(a.s), TextOf(b.s));
        return Outcome::Diff;
    }
    // The addresses are ordered by comparison, not subtracted, so neither overflow nor rounding to
    // double can disturb the result.
    if (a.k == K::Ref && b.k == K::Ref) {
        *diff = a.l < b.l ? -1.0 : a.l > b.l ? 1.0 : 0.0;
        return Outcome::Diff;
    }
    if (a.k == K::Undefined && b.k == K::Undefined) {
        *diff = static_cast<double>(int64_t{a.i} - b.i);
        return Outcome::Diff;
    }
    // Reached by mixed pairs such as a reference and a number, or undefined and a string, and by
    // an item whose type was not recognised.
    return Outcome::OnlyNotEqual;
}

// diff is left minus right, and anything within Math_Epsilon of zero counts as equal. A difference
// of half the epsilon therefore satisfies EQ, LE and GE but neither LT nor GT. The strict and
// inclusive tests must keep the same boundary, or a pair could be both less and greater-or-equal.
inline bool Test(uint32_t kind, double diff)
{
    const double e = Math_Epsilon;
    switch (kind) {
        case BC_CMP_LT: return diff < -e;
        case BC_CMP_LE: return diff <= e;
        case BC_CMP_EQ: return std::fabs(diff) <= e;
        case BC_CMP_NE: return diff < -e || diff > e;
        case BC_CMP_GE: return diff >= -e;
        case BC_CMP_GT: return diff > e;
        default: return false;
    }
}

// The right operand is on top and the left one below it. Both are folded, compared and released,
// and one int32 answer replaces them. Errors raised while folding are answered with false at end,
// computed from the item sizes because p may not have reached the second operand.
uint8_t* SetTyped(uint32_t word, uint8_t* sp, VMExecContext* c, uint32_t kind)
{
    Item right;
    Item left;
    const uint8_t* p = sp;
    // Both operands are taken even when one fails (after its report); the answer is then false.
    uint8_t* const end = sp + VM_ItemSize(BC_Type1(word)) + VM_ItemSize(BC_Type2(word));
    if (!FoldForSet(c, 1, BC_Type1(word), p, &right)) return PushInt(end, 0);
    if (!FoldForSet(c, 2, BC_Type2(word), p, &left)) {
        // The right operand was folded successfully and may own a string, so it has to be released
        // before leaving.
        Release(right);
        return PushInt(end, 0);
    }
    uint8_t* top = const_cast<uint8_t*>(p);
    const bool equality = kind == BC_CMP_EQ || kind == BC_CMP_NE;
    // Arrays can be tested for equality with anything, but ordered only against another array. An
    // undefined right operand is let through; with an array on the left, Difference has no rule
    // for that pair and the answer is false.
    if ((left.isArray || right.isArray) && !equality && !(left.isArray && right.isArray) && right.k != K::Undefined) {
        Release(left);
        Release(right);
        VM_Error(c, "illegal array use");
        return top;
    }
    double diff = 0.0;
    bool answer = false;
    switch (Difference(kind, left, right, &diff)) {
        case Outcome::Diff: answer = Test(kind, diff); break;
        case Outcome::OnlyNotEqual:
        case Outcome::Unreadable: answer = kind == BC_CMP_NE; break;
    }
    // The strings are released after the comparison and not before, since Difference reads their
    // text directly.
    Release(left);
    Release(right);
    return PushInt(top, answer ? 1 : 0);
}

// The answer of a comparison of reals lands as an int32 item, or, with a bt or bf after it, goes
// straight to that branch.
uint8_t* FinishRealComparison(VMExecContext* c, bool answer, uint8_t* top)
{
    if (const VMOp* next = VM_FollowingOp(c)) {
        const bool branchTrue = next->handler == VM_DoBranchTrue;
        if (branchTrue || next->handler == VM_DoBranchFalse) {
            // The branch is stepped over first, so that execution goes on after it when it is not
            // taken. A bt jumps on true and a bf on false, which is the same as the answer being
            // equal to branchTrue.
            VM_StepOver(c, *next);
            VM_CountBranch();
            if (answer == branchTrue) VM_JumpOf(c, *next);
            return top;
        }
    }
    return PushInt(top, answer ? 1 : 0);
}

// Handles the kinds from BC_CMP_JS_LT upwards. Both operands are loaded, and sp moved past them,
// before anything is checked, so each exit can push its int32 answer at the same place. A failure
// answers 0.
uint8_t* SetScript(uint32_t word, uint8_t* sp, uint32_t kind)
{
    ValueHolder right;
    ValueHolder left;
    right.v = VM_Unset();
    left.v = VM_Unset();
    sp = const_cast<uint8_t*>(VM_LoadTypedValue(&right.v, BC_Type1(word), sp));
    sp = const_cast<uint8_t*>(VM_LoadTypedValue(&left.v, BC_Type2(word), sp));
    // Recorded before the values are replaced by undefined, because afterwards an unset variable
    // could not be told from a genuine undefined.
    const bool leftUnset = RValue_GetKind(&left.v) == KIND_UNSET;
    const bool rightUnset = RValue_GetKind(&right.v) == KIND_UNSET;
    if (leftUnset) left.v = VM_Undefined();
    if (rightUnset) right.v = VM_Undefined();
    // The range test needs the four script ordering kinds to have consecutive numbers, from JS_LT
    // to JS_GE.
    if (kind >= BC_CMP_JS_LT && kind <= BC_CMP_JS_GE) {
        if (leftUnset || rightUnset) {
            JS_ThrowReferenceError("could not find lhs variable on assignment");
            return PushInt(sp, 0);
        }
        ValueHolder outcome;
        // All four orderings come from one less-than. LT and GE ask left < right; GT and LE ask
        // right < left. The last argument tells JS_LessThan which of its operands to convert
        // first, so that the left side of the source expression still comes first when they are
        // swapped.
        const bool leftFirst = kind == BC_CMP_JS_LT || kind == BC_CMP_JS_GE;
        const int status =
            leftFirst ? JS_LessThan(outcome.p(), left.p(), right.p(), true) : JS_LessThan(outcome.p(), right.p(), left.p(), false);
        if (status != OBJ_DONE) return PushInt(sp, 0);
        bool answer = false;
        // Less-than is undefined when a NaN is involved, and then all four kinds must answer
        // false. That is why GE cannot simply be the negation of LT.
        if (RValue_GetKind(outcome.p()) != KIND_UNDEFINED) {
            const double x = outcome.v.real;
            // LT and GT take the result as it is, LE and GE its opposite. For 5 <= 5 the question
            // is 5 < 5, which gives 0, and 0 != 1 makes the answer true.
            answer = (kind == BC_CMP_JS_LT || kind == BC_CMP_JS_GT) ? x != 0 : x != 1;
        }
        return PushInt(sp, answer ? 1 : 0);
    }
    if (kind == BC_CMP_IN) {
        if (leftUnset) {
            JS_ThrowReferenceError("could not find variable before 'in'");
            return PushInt(sp, 0);
        }
        if (rightUnset) {
            JS_ThrowReferenceError("could not find variable after 'in'");
            return PushInt(sp, 0);
        }
        // The kind is tested together with the pointer, since an object value holding null has
        // nothing to search.
        if (RValue_GetKind(&right.v) != KIND_OBJECT || !right.v.obj) {
            Error_Report("right-hand side of in operator must be an object");
            return PushInt(sp, 0);
        }
        ValueHolder name;
        if (JS_ToString(name.p(), left.p()) != OBJ_DONE) {
            Error_Report("could not convert left-hand side of in operator to a string");
            return PushInt(sp, 0);
        }
        RValue found;
        JS_GetProperty(right.v.obj, &found, RValue_GetCString(name.p()));
        // Presence is judged by the unset kind, so a property that exists with the value undefined
        // still counts as found.
        return PushInt(sp, RValue_GetKind(&found) != KIND_UNSET ? 1 : 0);
    }
    if (kind == BC_CMP_JS_EQ || kind == BC_CMP_JS_NE) {
        if (leftUnset || rightUnset) {
            JS_ThrowReferenceError(leftUnset ? "could not find variable before comparison" : "could not find variable after comparison");
            return PushInt(sp, 0);
        }
        double out = 0.0;
        if (JS_LooseEquals(&out, left.p(), right.p()) != OBJ_DONE) return PushInt(sp, 0);
        // The two tests are compared with each other: for JS_EQ the answer is the equality itself,
        // for JS_NE its opposite.
        return PushInt(sp, (kind == BC_CMP_JS_EQ) == (out != 0.0) ? 1 : 0);
    }
    // What remains is strict comparison; a kind other than BC_CMP_STRICT_EQ is answered as strict
    // inequality.
    if (leftUnset || rightUnset) {
        JS_ThrowReferenceError(leftUnset ? "could not find variable before '==='/'!=='" : "could not find variable after '==='/'!=='");
        return PushInt(sp, 0);
    }
    const bool same = JS_StrictEquals(left.p(), right.p());
    return PushInt(sp, (kind == BC_CMP_STRICT_EQ) == same ? 1 : 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// conv

uint8_t* VM_DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c)
{
    if (BC_Mode(word) & 3) return ConvScript(word, sp);
    const uint32_t from = BC_Type1(word);
    const uint32_t to = BC_Type2(word);
    Item item;
    const uint8_t* p = sp;
    if (from == BC_TYPE_VAR) {
        const RValue v = VM_LoadValue(sp);
        p = sp + 16;
        if (!FoldForConv(c, v, to, &item)) return const_cast<uint8_t*>(p);
    } else {
        p = ReadTyped(from, sp, &item);
    }
    uint8_t* top = const_cast<uint8_t*>(p);
    if (!ConvWrite(top, item, to)) {
        Release(item);
        VM_Error(c, "DoConv :: Execution Error");
        return const_cast<uint8_t*>(p);
    }
    // Released after the write, because ConvWrite reads the text and may share the string with the
    // result.
    Release(item);
    return top;
}

uint8_t* VM_DoConvIntToVar(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext*)
{
    // The integer is read before the push: the 16-byte value ends where the 4-byte item ended and
    // so covers its bytes.
    const int32_t v = VM_Load<int32_t>(sp);
    return VM_PushValue(sp + 4, VM_Real(v));
}

uint8_t* VM_DoConvDoubleToVar(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext*)
{
    // Read first for the same reason: the new value overlaps the 8 bytes of the double.
    const double x = VM_Load<double>(sp);
    return VM_PushValue(sp + 8, VM_Real(x));
}

// conv.v.i of a number (an array index, mostly): truncated in place; any other kind takes the
// general conversion.
uint8_t* VM_DoConvVarToInt(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    const RValue v = VM_LoadValue(sp);
    const uint32_t kind = RValue_GetKind(&v);
    if (kind != KIND_REAL && kind != KIND_BOOL) return VM_DoConv(word, sp, operand, c);
    // Popping the 16-byte value and pushing a 4-byte integer moves sp up by 12 in all.
    sp += 12;
    VM_Store<int32_t>(sp, Real_TruncInt32(v.real));
    return sp;
}

// ---------------------------------------------------------------------------------------------
// neg and not

uint8_t* VM_DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c)
{
    const uint32_t mode = BC_Mode(word);
    if (mode == 1 || mode == 2) {
        ValueHolder v;
        if (!LoadValue(BC_Type1(word), sp, v,
                       mode == 1 ? "could not find lhs variable in unary-" : "could not find lhs variable in unary - #2"))
            return VM_PushValue(sp, VM_Undefined());
        ValueHolder n;
        if (JS_ToNumber(n.p(), v.p(), false) != OBJ_DONE) {
            Error_Report("Unary - could not convert expr to a number");
            return VM_PushValue(sp, VM_Undefined());
        }
        double x = RValue_GetKind(n.p()) == KIND_INT64 ? static_cast<double>(n.v.i64) : n.v.real;
        // A NaN is replaced by one fixed bit pattern, since negating it would flip its sign bit
        // and leave a different NaN.
        if (mode == 1) x = std::isnan(x) ? std::bit_cast<double>(kScriptNaN) : -x;
        return VM_PushValue(sp, VM_Real(x));
    }
    // top is the address past the string item. Text that parses is replaced by a real value;
    // otherwise the string is popped with no result. The caller releases the string afterwards, as
    // the error message still needs its text.
    auto negateText = [&](const RefString* s, uint8_t* top) -> uint8_t* {
        double x = 0.0;
        const char* text = TextOf(s);
        const bool ok = String_ToReal(text, &x);
        if (!ok) {
            Error_Report("unable to convert string \"%s\" to float", text);
            VM_Error(c, "DoNeg :: Execution Engine - Cannot operate on string type");
            return top;
        }
        return VM_PushValue(top, VM_Real(-x));
    };
    switch (BC_Type1(word)) {
        // Flipping the sign bit negates zeros, infinities and NaNs as well: 0.0 becomes -0.0,
        // which subtraction from zero would not give.
        case BC_TYPE_DOUBLE: VM_Store<uint64_t>(sp, VM_Load<uint64_t>(sp) ^ 0x8000000000000000ull); return sp;
        case BC_TYPE_FLOAT: VM_Store<uint32_t>(sp, VM_Load<uint32_t>(sp) ^ 0x80000000u); return sp;
        // Unsigned subtraction wraps, so the smallest int32 maps to itself without the undefined
        // overflow of a signed negation. A boolean 1 becomes -1.
        case BC_TYPE_INT:
        case BC_TYPE_BOOL: VM_Store<int32_t>(sp, static_cast<int32_t>(0u - VM_Load<uint32_t>(sp))); return sp;
        case BC_TYPE_LONG: VM_Store<int64_t>(sp, static_cast<int64_t>(0ull - VM_Load<uint64_t>(sp))); return sp;
        case BC_TYPE_STRING: {
            RefString* s = VM_Load<RefString*>(sp);
            uint8_t* top = negateText(s, sp + 8);
            RefString_Release(s);
            return top;
        }
        case BC_TYPE_VAR: {
            RValue v = VM_LoadValue(sp);
            switch (RValue_GetKind(&v)) {
                case KIND_REAL:
                // The real and the integer share storage, so the sign bit is flipped through i64.
                // The kind is left as it was.
                case KIND_BOOL: v.i64 ^= static_cast<int64_t>(0x8000000000000000ull); break;
                case KIND_INT32: v.i32 = static_cast<int32_t>(0u - static_cast<uint32_t>(v.i32)); break;
                case KIND_INT64: v.i64 = static_cast<int64_t>(0ull - static_cast<uint64_t>(v.i64)); break;
                case KIND_STRING: {
                    uint8_t* top = negateText(v.str, sp + 16);
                    // The string is destroyed after negateText has used its text; its stack slot
                    // has been given up by then.
                    RValue_Destroy(&v);
                    return top;
                }
                case KIND_ARRAY: VM_Error(c, "DoNeg :1: illegal array use"); return sp;
                case KIND_PTR: VM_Error(c, "DoNeg :1: illegal pointer use"); return sp;
                case KIND_UNDEFINED: VM_Error(c, "DoNeg :1: undefined value"); return sp;
                default: VM_Error(c, "DoNeg :1: Malformed variable"); return sp;
            }
            VM_StoreValue(sp, v);
            return sp;
        }
        default: return sp;
    }
}

// Mode 1 is logical not with an int32 answer, and mode 2 is the script's bitwise complement,
// pushed as a real. In other modes the complement is bitwise by item type, with the typed boolean
// alone being inverted logically.
uint8_t* VM_DoNot(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c)
{
    const uint32_t mode = BC_Mode(word);
    if (mode == 1) {
        ValueHolder v;
        if (!LoadValue(BC_Type1(word), sp, v, "could not find lhs variable in logical not")) return PushInt(sp, 0);
        return PushInt(sp, JS_ToBoolean(v.p()) ? 0 : 1);
    }
    if (mode == 2) {
        ValueHolder v;
        if (!LoadValue(BC_Type1(word), sp, v, "could not find lhs variable in binary not")) return VM_PushValue(sp, VM_Undefined());
        ValueHolder n;
        if (JS_ToInt32(n.p(), v.p()) != OBJ_DONE) {
            Error_Report("Unary ~ could not convert expr to a number");
            return VM_PushValue(sp, VM_Undefined());
        }
        // The operand has been reduced to a 32-bit integer before the complement: 5 gives -6.
        return VM_PushValue(sp, VM_Real(~static_cast<int32_t>(n.v.real)));
    }
    auto complementText = [&](const RefString* s, uint8_t* top) -> uint8_t* {
        double x = 0.0;
        const char* text = TextOf(s);
        if (!String_ToReal(text, &x)) {
            Error_Report("unable to convert string \"%s\" to float", text);
            VM_Error(c, "DoNot :: Execution Engine - Cannot operate on string type");
            return top;
        }
        // The fraction is cut off before the complement, so "5.7" gives ~5, which is -6.0. The
        // result is a real value, not a string.
        return VM_PushValue(top, VM_Real(static_cast<double>(~Real_TruncInt64(x))));
    };
    switch (BC_Type1(word)) {
        // A double goes through 64 bits and a float through 32 before being complemented and
        // stored back in its own width.
        case BC_TYPE_DOUBLE: VM_Store<double>(sp, static_cast<double>(~Real_TruncInt64(VM_Load<double>(sp)))); return sp;
        case BC_TYPE_FLOAT: VM_Store<float>(sp, static_cast<float>(~Real_TruncInt32(VM_Load<float>(sp)))); return sp;
        case BC_TYPE_INT: VM_Store<int32_t>(sp, ~VM_Load<int32_t>(sp)); return sp;
        case BC_TYPE_LONG: VM_Store<int64_t>(sp, ~VM_Load<int64_t>(sp)); return sp;
        // A typed boolean is inverted as a truth value, so any nonzero number becomes 0; a bitwise
        // complement would turn 1 into -2, which is still nonzero.
        case BC_TYPE_BOOL: VM_Store<int32_t>(sp, VM_Load<int32_t>(sp) == 0 ? 1 : 0); return sp;
        case BC_TYPE_STRING: {
            RefString* s = VM_Load<RefString*>(sp);
            uint8_t* top = complementText(s, sp + 8);
            RefString_Release(s);
            return top;
        }
        case BC_TYPE_VAR: {
            RValue v = VM_LoadValue(sp);
            switch (RValue_GetKind(&v)) {
                case KIND_REAL:
                case KIND_BOOL: v.real = static_cast<double>(~Real_TruncInt64(v.real)); break;
                case KIND_INT32: v.i32 = ~v.i32; break;
                case KIND_INT64: v.i64 = ~v.i64; break;
                case KIND_STRING: {
                    uint8_t* top = complementText(v.str, sp + 16);
                    RValue_Destroy(&v);
                    return top;
                }
                case KIND_ARRAY: VM_Error(c, "DoNot :: illegal array use"); return sp;
                default: VM_Error(c, "DoNot :: Malformed variable"); return sp;
            }
            VM_StoreValue(sp, v);
            return sp;
        }
        default: return sp;
    }
}

// ---------------------------------------------------------------------------------------------
// set

uint8_t* VM_DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* c)
{
    // Kind 0 has no defined answer: the typed comparison gives false for it.
    const uint32_t kind = BC_Mode(word);
    // This relies on the numbering of the kinds: all script comparisons, in and strict equality
    // included, lie at or above BC_CMP_JS_LT.
    if (kind >= BC_CMP_JS_LT) return SetScript(word, sp, kind);
    return SetTyped(word, sp, c, kind);
}

// set of a left value and a right double or value (decoded for kinds lt .. gt): when both are reals
// the typed comparison is made here, without folding; anything else takes the general instruction.
uint8_t* VM_DoSetReals(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    double l = 0.0, r = 0.0;
    uint8_t* left = nullptr;
    // sp is passed by value and has not moved, so the general handler can start again from the
    // untouched operands.
    if (!VM_RealOperands(word, sp, &l, &r, &left)) return VM_DoSet(word, sp, operand, c);
    // left is the address of the left value; the 16 bytes of that value are added to reach the
    // first item below both operands.
    return FinishRealComparison(c, Test(BC_Mode(word), RealDifference(l, r)), left + 16);
}

// Compares the value on top with a constant that was never pushed. A null return means that the
// value is not a real and that neither the stack nor the position in the code has changed, so the
// caller can still run the instructions one by one.
uint8_t* VM_SetRealConstant(VMExecContext* c, const VMOp& set, double right, uint8_t* sp)
{
    const RValue l = VM_LoadValue(sp);
    if (!VM_IsRealValue(l)) return nullptr;
    // The set has to be stepped over before FinishRealComparison, which looks at the next
    // instruction for a bt or bf.
    VM_StepOver(c, set);
    return FinishRealComparison(c, Test(BC_Mode(set.word), RealDifference(l.real, right)), sp + 16);
}

// pushloc L; push.d K; set.d.v cmp; bt|bf T (a decoded group, see vm_internal.h): a local holding a
// real compared with the constant, and the branch taken or not, in one step; anything else runs
// pushloc's handler.
uint8_t* VM_DoLocalCompareBranch(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecContext* c)
{
    // The group is indexed in code order: 0 is the pushloc, 1 the constant, 2 the comparison and 3
    // the branch.
    const VMOp* group = c->running;
    const QZObjectBase* locals = c->locals;
    // All fallbacks come before anything is changed, so pushloc's own handler runs as usual and
    // the other three instructions follow separately. While debugging this path is always taken.
    if (c->debugging || !locals) [[unlikely]]
        return VM_DoPushLocalFast(word, sp, operand, c);
    const RValue* local = VM_HintHit(locals, VM_ReferenceId(operand), group[0]);
    // No local found through the hint, or one that does not hold a real, also goes the ordinary
    // way.
    if (!local || !VM_IsRealValue(*local)) [[unlikely]]
        return VM_DoPushLocalFast(word, sp, operand, c);
    const bool answer = Test(BC_Mode(group[2].word), RealDifference(local->real, VM_Load<double>(group[1].operand)));
    const VMOp& branch = group[3];
    // Stepping over the branch passes the whole group, and a taken branch then jumps from there.
    VM_StepOver(c, branch);
    VM_CountBranch();
    if (answer == (branch.handler == VM_DoBranchTrue)) VM_JumpOf(c, branch);
    // The two pushes and the pops of the comparison and branch cancel out, so sp is returned
    // unchanged.
    return sp;
}
