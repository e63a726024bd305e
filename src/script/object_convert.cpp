// The object model's conversions (to primitive, number, string, boolean, int32, uint32) and its
// loose, strict and relational comparisons.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/ref_string.h"
#include "core/value_convert.h"
#include "core/value_format.h"
#include "script/error.h"
#include "script/object_model.h"
#include "script/value_holder.h"

namespace {

// Kinds that can equal one another across a kind difference; JS_StrictEquals consults this before
// it rejects two values for having unlike kinds.
bool IsNumericKind(uint32_t kind)
{
    return kind == KIND_REAL || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL || kind == KIND_REF;
}

// A missing string object or missing text reads as "", so callers can compare or index the result
// without a null check. The pointer is borrowed from the value and lasts only as long as its
// string.
const char* Text(const RValue* v) { return v->str && v->str->text ? v->str->text : ""; }

// NaN as the number grammar leaves it.
void SetGrammarNaN(RValue* result)
{
    // The pattern has all exponent bits set and a nonzero fraction, so it reads back as a NaN. The
    // kind is written too, because Text_ToNumber may already have stored an int64 before it finds
    // trailing junk.
    result->i64 = 0x7FFFFFFFFFFFFFFF;
    result->kind = KIND_REAL;
}

// The number of a converted value as a double (int64 results of hexadecimal text included).
double AsDouble(const RValue* n)
{
    // Above 2^53 an int64 is rounded: 9007199254740993 becomes 9007199254740992. Kinds without a
    // number give NaN, not an error.
    switch (RValue_GetKind(n)) {
        case KIND_INT64: return static_cast<double>(n->i64);
        case KIND_INT32:
        case KIND_REF: return n->i32;
        case KIND_REAL:
        case KIND_BOOL: return n->real;
        default: return std::nan("");
    }
}

const char* SkipSpace(const char* t)
{
    // Decoding goes through a copy of the pointer, which is taken over only after a space. The
    // result therefore points at the first byte of the first other character, or at the end of the
    // text.
    for (;;) {
        const char* next = t;
        const uint32_t c = Utf8_DecodeNext(&next);
        if (c == 0 || !Char_IsNumberSpace(c)) return t;
        t = next;
    }
}

int HexValue(char c)
{
    // The terminating 0 byte also gives -1, which is what stops the digit loop in Text_ToNumber at
    // the end of the text.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The methods to-primitive tries, in order.
struct MethodOrder {
    const char* names[2];
    int count;
    // Decides what happens when no method gives a primitive: JS_ObjectToPrimitive fails for the
    // string order and yields NaN for the number order.
    bool stringOrder;
};

MethodOrder OrderFor(const QZObjectBase* obj, int hint)
{
    const MethodOrder stringOrder{{"toString", "valueOf"}, 2, true};
    // The number order has no toString to fall back on; its second name is null and is kept out of
    // reach by the count of 1.
    const MethodOrder numberOrder{{"valueOf", nullptr}, 1, false};
    if (hint == 1) return stringOrder;
    if (hint == 0 || hint == 7 || hint == 10) return numberOrder;
    // Other hints depend on the object: one with class name "Date" prefers text, the rest prefer
    // valueOf.
    return obj->className && std::strcmp(obj->className, "Date") == 0 ? stringOrder : numberOrder;
}

// to-number of a value already known to be primitive or numeric; never fails.
double NumberOf(const RValue* v)
{
    ValueHolder n;
    // JS_ToNumber leaves its result untouched for kinds it does not handle, so the 0.0 stored
    // first is the answer in that case.
    RValue_FromReal(n.p(), 0.0);
    JS_ToNumber(n.p(), v, false);
    return AsDouble(n.p());
}

bool SameText(const RValue* a, const RValue* b) { return std::strcmp(Text(a), Text(b)) == 0; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Text helpers

bool Kind_IsPrimitive(uint32_t kind)
{
    // Objects, unset cells, raw pointers and accessor cells fall to the default. Callers that
    // accept an unset value test for it separately.
    switch (kind) {
        case KIND_REAL:
        case KIND_STRING:
        case KIND_UNDEFINED:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_NULL:
        case KIND_BOOL:
        case KIND_REF: return true;
        default: return false;
    }
}

uint32_t Utf8_DecodeNext(const char** cursor)
{
    // At the end of the text the cursor stays where it is and 0 comes back, so a repeated call is
    // harmless. Otherwise it moves at least one byte, which lets scanning loops finish.
    const auto* p = reinterpret_cast<const unsigned char*>(*cursor);
    const uint32_t lead = *p;
    if (lead == 0) return 0;
    ++p;
    uint32_t c;
    int more;
    if (lead < 0x80) {
        c = lead;
        more = 0;
    } else if (lead & 0x10) {
        c = lead & 0x07;
        more = 3;
    } else if (lead & 0x20) {
        c = lead & 0x0F;
        more = 2;
    } else {
        c = lead & 0x1F;
        more = 1;
    }
    // Continuation bytes are not checked, but the text's 0 byte is never passed.
    for (; more > 0 && *p; --more, ++p) c = (c << 6) | (*p & 0x3F);
    *cursor = reinterpret_cast<const char*>(p);
    return c;
}

bool Char_IsHexDigit(char c, int n)
{
    static const char kLower[] = "0123456789abcdef";
    static const char kUpper[] = "0123456789ABCDEF";
    // n is the number base: with 8 the digits 0 to 7 pass, and above 16 there are no more digits
    // in the tables to compare. Zero or less accepts nothing.
    if (n > 16) n = 16;
    for (int i = 0; i < n; ++i)
        if (c == kLower[i] || c == kUpper[i]) return true;
    return false;
}

void Text_ToNumber(RValue* result, const char* t, bool int64Hex)
{
    // Null, empty and blank text all leave through the early returns with the 0.0 stored here;
    // text that is not a number becomes NaN instead.
    result->flags = 0;
    RValue_FromReal(result, 0.0);
    if (!t) return;
    t = SkipSpace(t);
    if (!*t) return;
    const char* end = t;
    if (t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        end = t + 2;
        // A bare "0x" is NaN, not 0, so at least one digit must follow the prefix.
        if (HexValue(*end) < 0) {
            result->real = std::nan("");
            return;
        }
        uint64_t v = 0;
        // "0xFF" runs 15, then 15 * 16 + 15 = 255. Past 16 significant digits the unsigned value
        // wraps and keeps its low 64 bits.
        for (int h; (h = HexValue(*end)) >= 0; ++end) v = v * 16 + static_cast<uint64_t>(h);
        // The kind depends on size unless int64Hex forces it: "0x7FFFFFFF" stays a real, while
        // "0x80000000" becomes an int64. Callers must therefore be ready for both kinds.
        if (int64Hex || v > static_cast<uint64_t>(INT32_MAX)) {
            result->i64 = static_cast<int64_t>(v);
            result->kind = KIND_INT64;
        } else {
            result->real = static_cast<double>(v);
        }
    } else if (std::strncmp(t, "+Infinity", 9) == 0 || std::strncmp(t, "-Infinity", 9) == 0) {
        result->real = t[0] == '-' ? -HUGE_VAL : HUGE_VAL;
        end = t + 9;
    } else if (std::strncmp(t, "Infinity", 8) == 0) {
        result->real = HUGE_VAL;
        end = t + 8;
    } else if (t[0] == '+' || t[0] == '-' || t[0] == '.' || (t[0] >= '0' && t[0] <= '9')) {
        char* stop = nullptr;
        result->real = std::strtod(t, &stop);
        end = stop;
        // strtod leaves stop at the start when it reads no number, as for a lone "+" or ".".
        if (end == t) {
            SetGrammarNaN(result);
            return;
        }
    } else {
        SetGrammarNaN(result);
        return;
    }
    // Only space may follow the number: "12 " is 12, but "12px" is NaN. This check replaces a
    // value that was already stored.
    if (*SkipSpace(end)) SetGrammarNaN(result);
}

// ---------------------------------------------------------------------------------------------
// Conversions

int F_JS_ToPrimitive(RValue* result, const RValue* value, int hint)
{
    // A primitive is copied as it is and the hint plays no part; only objects run script code here
    // and can return OBJ_UNWINDING.
    const uint32_t kind = RValue_GetKind(value);
    if (Kind_IsPrimitive(kind)) {
        RValue_Copy(result, value);
        return OBJ_DONE;
    }
    if (kind == KIND_OBJECT) return JS_ObjectToPrimitive(value->obj, result, hint);
    Error_Report("unhandled type for F_JS_ToPrimitive (%d)", static_cast<int>(kind));
    return OBJ_FAILED;
}

int JS_ObjectToPrimitive(QZObjectBase* obj, RValue* result, int hint)
{
    // Set up front so that the result is a plain undefined when a method unwinds or the string
    // order fails.
    RValue_InitUndefined(result);
    if (!obj) {
        RValue_FromReal(result, std::nan(""));
        return OBJ_DONE;
    }
    const MethodOrder order = OrderFor(obj, hint);
    for (int i = 0; i < order.count; ++i) {
        const char* name = order.names[i];
        RValue found;
        Object_GetOwnPropertyInherited(obj, &found, name);
        // A second lookup, starting at the prototype, is made only when the first one left the
        // cell unset.
        if (RValue_GetKind(&found) == KIND_UNSET && obj->prototype) JS_GetProperty(obj->prototype, &found, name);
        ValueHolder method;
        if (Accessor_Is(&found)) {
            // The member may be a property with a getter. The getter runs first, with the object
            // as self, and what it returns is treated as the method.
            if (Accessor_CallGetter(obj, method.p(), &found) == OBJ_UNWINDING) return OBJ_UNWINDING;
        } else {
            RValue_Copy(method.p(), &found);
        }
        if (CScriptRef* fn = Value_FunctionObject(method.p())) {
            ValueHolder r;
            if (FunctionObject_Call(obj, obj, r.p(), fn, 0, nullptr) == OBJ_UNWINDING) return OBJ_UNWINDING;
            if (Kind_IsPrimitive(RValue_GetKind(r.p()))) {
                *result = r.v;
                // The value has just been moved into result by plain assignment. Emptying the
                // holder keeps its cleanup from releasing what result now owns.
                RValue_InitUndefined(r.p());
                return OBJ_DONE;
            }
            // The method returned a non-primitive, so the next name is tried. In the number order
            // there is none, and the loop ends.
            continue;
        }
        const uint32_t kind = RValue_GetKind(method.p());
        if (!Kind_IsPrimitive(kind) && kind != KIND_UNSET) JS_IsCallable(method.p());  // reports the kind
    }
    // An object without a usable valueOf is thus NaN when a number is wanted, whereas a failed
    // conversion to text is left for the caller to handle.
    if (order.stringOrder) return OBJ_FAILED;
    RValue_FromReal(result, std::nan(""));
    return OBJ_DONE;
}

int JS_ToNumber(RValue* result, const RValue* value, bool int64Hex)
{
    switch (RValue_GetKind(value)) {
        case KIND_REAL:
        case KIND_BOOL: RValue_FromReal(result, value->real); break;
        case KIND_INT32:
        case KIND_REF: RValue_FromReal(result, value->i32); break;
        case KIND_INT64: RValue_FromReal(result, static_cast<double>(value->i64)); break;
        case KIND_NULL:
        case KIND_UNDEFINED: RValue_FromReal(result, 0.0); break;
        // Returns directly because Text_ToNumber sets the flags itself and may leave an int64. A
        // null string object is passed on as null text and gives 0.0.
        case KIND_STRING: Text_ToNumber(result, value->str ? value->str->text : nullptr, int64Hex); return OBJ_DONE;
        case KIND_OBJECT: {
            QZObjectBase* obj = value->obj;
            // Instances bypass valueOf and take their number from Object_ToNumber. A null object
            // goes on to the primitive conversion, which gives NaN.
            if (obj && obj->objectKind == OBJKIND_INSTANCE) {
                RValue_FromReal(result, Object_ToNumber(obj));
                break;
            }
            ValueHolder primitive;
            const int status = F_JS_ToPrimitive(primitive.p(), value, 0);
            // On failure or unwinding result has not been written, so the caller must not read a
            // number from it.
            if (status != OBJ_DONE) return status;
            if (RValue_GetKind(primitive.p()) == KIND_OBJECT) {
                RValue_FromReal(result, std::nan(""));
                break;
            }
            // The value is no longer an object here, so the recursion goes one level deep.
            return JS_ToNumber(result, primitive.p(), int64Hex);
        }
        // Success is reported although result was not touched; a caller that needs a defined value
        // stores one beforehand, as NumberOf and ToInteger32 do.
        default: return OBJ_DONE;
    }
    result->flags = 0;
    return OBJ_DONE;
}

int JS_ToString(RValue* result, const RValue* value)
{
    // This overwrites result before value is read, so the two must be different cells.
    RValue_InitUnset(result);
    result->flags = 0;
    const uint32_t kind = RValue_GetKind(value);
    switch (kind) {
        case KIND_REAL:
        case KIND_INT32:
        case KIND_INT64:
        case KIND_REF: {
            const double x = AsDouble(value);
            // The tests run in this order because the formatter is meant for finite nonzero
            // numbers. Negative zero also equals 0 and prints as "0".
            if (std::isnan(x)) RValue_SetConstString(result, "NaN");
            else if (std::isinf(x)) RValue_SetConstString(result, x > 0 ? "Infinity" : "-Infinity");
            else if (x == 0) RValue_SetConstString(result, "0");
            else {
                char buffer[256];
                Number_ToShortestText(buffer, x, sizeof buffer);
                RValue_InitString(result, buffer);
            }
            break;
        }
        case KIND_STRING: RValue_Copy(result, value); break;
        case KIND_UNDEFINED: RValue_SetConstString(result, "undefined"); break;
        case KIND_NULL: RValue_SetConstString(result, "null"); break;
        case KIND_BOOL: RValue_SetConstString(result, value->real != 0 ? "true" : "false"); break;
        case KIND_OBJECT: {
            ValueHolder primitive;
            // Hint 1 tries toString before valueOf; JS_ToNumber passes 0 and gets valueOf alone.
            const int status = F_JS_ToPrimitive(primitive.p(), value, 1);
            if (status != OBJ_DONE) return status;
            if (RValue_GetKind(primitive.p()) == KIND_OBJECT) {
                RValue_SetConstString(result, "[[unknown]]");
                break;
            }
            return JS_ToString(result, primitive.p());
        }
        default: RValue_SetConstString(result, "[[unknown]]"); break;
    }
    result->flags = 0;
    return OBJ_DONE;
}

bool JS_ToBoolean(const RValue* value)
{
    // No method of an object is called, so this cannot unwind. Text counts by being non-empty,
    // which makes "0" and "false" true.
    switch (RValue_GetKind(value)) {
        case KIND_REAL: return value->real != 0 && !std::isnan(value->real);
        case KIND_INT32:
        case KIND_REF: return value->i32 != 0;
        case KIND_INT64: return value->i64 != 0;
        case KIND_OBJECT: return true;
        case KIND_STRING: return Text(value)[0] != 0;
        case KIND_BOOL: return value->real != 0;
        case KIND_UNDEFINED:
        case KIND_NULL: return false;
        default: Error_Report("unhandled type (%d) for JS_ToBoolean", static_cast<int>(RValue_GetKind(value))); return false;
    }
}

namespace {

// The integer part of x as an int64, 0 outside that range.
int64_t IntegerPart(double x)
{
    const double t = std::trunc(x);
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0. The
    // upper bound 2^63 is excluded because converting it to int64 is undefined.
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) return 0;
    return static_cast<int64_t>(t);
}

int ToInteger32(RValue* result, const RValue* value, bool isSigned)
{
    ValueHolder n;
    RValue_FromReal(n.p(), 0.0);
    const int status = JS_ToNumber(n.p(), value, false);
    if (status != OBJ_DONE) return status;
    const double x = AsDouble(n.p());
    if (std::isnan(x) || std::isinf(x) || x == 0) {
        RValue_FromReal(result, 0.0);
    } else {
        // Going through unsigned types reduces the number modulo 2^32. 4294967297.5 truncates to
        // 4294967297 and leaves 1; -1 leaves 0xFFFFFFFF, which is -1 signed and 4294967295
        // unsigned.
        const uint32_t u = static_cast<uint32_t>(static_cast<uint64_t>(IntegerPart(x)));
        RValue_FromReal(result, isSigned ? static_cast<double>(static_cast<int32_t>(u)) : static_cast<double>(u));
    }
    result->flags = 0;
    return OBJ_DONE;
}

}  // namespace

// The result is stored as a real whose value fits the 32-bit range, not as a cell of kind int32.
int JS_ToInt32(RValue* result, const RValue* value) { return ToInteger32(result, value, true); }
int JS_ToUint32(RValue* result, const RValue* value) { return ToInteger32(result, value, false); }

// ---------------------------------------------------------------------------------------------
// Comparisons

int JS_LooseEquals(double* out, const RValue* a, const RValue* b)
{
    *out = 0.0;
    const uint32_t ka = RValue_GetKind(a);
    const uint32_t kb = RValue_GetKind(b);
    if (ka == kb) {
        bool equal = false;
        switch (ka) {
            // NaN is unequal to everything, itself included.
            case KIND_REAL: equal = !std::isnan(a->real) && !std::isnan(b->real) && a->real == b->real; break;
            case KIND_STRING: equal = SameText(a, b); break;
            case KIND_UNDEFINED:
            case KIND_NULL: equal = true; break;
            case KIND_OBJECT: equal = a->obj == b->obj; break;
            case KIND_BOOL: equal = a->real == b->real; break;
            default: break;
        }
        *out = equal ? 1.0 : 0.0;
        return OBJ_DONE;
    }
    const bool aUndefinedOrNull = ka == KIND_UNDEFINED || ka == KIND_NULL;
    const bool bUndefinedOrNull = kb == KIND_UNDEFINED || kb == KIND_NULL;
    // Holds the converted operand while the comparison starts over with it. One side is converted
    // per call: true == "1" becomes 1.0 == "1", then 1.0 == 1.0.
    ValueHolder converted;
    auto again = [&](const RValue* l, const RValue* r) { return JS_LooseEquals(out, l, r); };
    auto number = [&](const RValue* v, const char* failure) {
        const int status = JS_ToNumber(converted.p(), v, false);
        // Unwinding is passed up without a message, since an exception is already pending.
        if (status == OBJ_FAILED) Error_Report("%s", failure);
        return status;
    };
    auto primitive = [&](const RValue* v, const char* failure) {
        const int status = F_JS_ToPrimitive(converted.p(), v, 0);
        if (status == OBJ_FAILED) Error_Report("%s", failure);
        return status;
    };
    int status;
    if (ka == KIND_REAL && kb == KIND_STRING) {
        if ((status = number(b, "Failed to convert right-hand-side of == to a number.")) != OBJ_DONE) return status;
        return again(a, converted.p());
    }
    if (ka == KIND_STRING && kb == KIND_REAL) {
        if ((status = number(a, "Failed to convert left-hand-side of == to a number.")) != OBJ_DONE) return status;
        return again(converted.p(), b);
    }
    if (aUndefinedOrNull && bUndefinedOrNull) {
        *out = 1.0;
        return OBJ_DONE;
    }
    // Booleans become numbers before objects are looked at. For an object against true, the next
    // round sees an object and 1.0 and converts the object then.
    if (ka == KIND_BOOL) {
        if ((status = number(a, "Failed to convert left-hand-side of == to a number.")) != OBJ_DONE) return status;
        return again(converted.p(), b);
    }
    if (kb == KIND_BOOL) {
        if ((status = number(b, "Failed to convert right-hand-side of == to a number.")) != OBJ_DONE) return status;
        return again(a, converted.p());
    }
    if ((ka == KIND_REAL || ka == KIND_STRING) && kb == KIND_OBJECT) {
        if ((status = primitive(b, "Failed to convert right-hand-side of == to a primitive.")) != OBJ_DONE) return status;
        return again(a, converted.p());
    }
    if (ka == KIND_OBJECT && (kb == KIND_REAL || kb == KIND_STRING)) {
        if ((status = primitive(a, "Failed to convert left-hand-side of == to a primitive.")) != OBJ_DONE) return status;
        return again(converted.p(), b);
    }
    // What reaches this point stays unequal with the 0.0 stored at the start, such as undefined or
    // null against a number, string or object. So undefined == false ends here, after false has
    // become 0.0.
    return OBJ_DONE;
}

bool JS_StrictEquals(const RValue* a, const RValue* b)
{
    const uint32_t ka = RValue_GetKind(a);
    const uint32_t kb = RValue_GetKind(b);
    // No text is parsed and no method is called. Unlike kinds get past this line only if both are
    // numeric, so the real 1.0 strictly equals the boolean true.
    if (ka != kb && !(IsNumericKind(ka) && IsNumericKind(kb))) return false;
    switch (ka) {
        case KIND_UNDEFINED:
        case KIND_NULL: return true;
        case KIND_REAL: {
            const double y = RValue_ToReal(b);
            return !std::isnan(a->real) && !std::isnan(y) && a->real == y;
        }
        case KIND_BOOL: return a->real == RValue_ToReal(b);
        case KIND_STRING: return SameText(a, b);
        case KIND_OBJECT: return a->obj == b->obj;
        default: return false;
    }
}

int JS_LessThan(RValue* result, const RValue* a, const RValue* b, bool leftFirst)
{
    RValue_FromReal(result, 0.0);
    result->flags = 0;
    ValueHolder pa, pb;
    // The order matters because converting an object can run script with side effects. leftFirst
    // changes only which operand is converted first; pa still receives a and pb receives b.
    const RValue* first = leftFirst ? a : b;
    const RValue* second = leftFirst ? b : a;
    RValue* firstOut = leftFirst ? pa.p() : pb.p();
    RValue* secondOut = leftFirst ? pb.p() : pa.p();
    for (auto [in, out] : {std::pair{first, firstOut}, std::pair{second, secondOut}}) {
        const int status = F_JS_ToPrimitive(out, in, 0);
        if (status == OBJ_UNWINDING) return status;
        if (status != OBJ_DONE) {
            Error_Report("Comparison failed to convert left argument to primitive value.");
            return OBJ_FAILED;
        }
    }
    if (RValue_GetKind(pa.p()) == KIND_STRING && RValue_GetKind(pb.p()) == KIND_STRING) {
        const char* x = Text(pa.p());
        const char* y = Text(pb.p());
        const size_t lx = std::strlen(x);
        const size_t ly = std::strlen(y);
        // Here y is a prefix of x or equal to it, so x is not less: "abc" < "ab" is false.
        if (lx >= ly && std::memcmp(x, y, ly) == 0) return OBJ_DONE;
        // Here x is a shorter prefix of y, so "ab" < "abc" is true. After both tests the texts
        // differ before either one ends.
        if (ly >= lx && std::memcmp(x, y, lx) == 0) {
            result->real = 1.0;
            return OBJ_DONE;
        }
        // Text is ordered by code point, not by numeric value: "10" < "9" is true since 0x31 is
        // below 0x39, while "10" < 9 takes the number path below and is false.
        while (*x && *y) {
            const uint32_t cx = Utf8_DecodeNext(&x);
            const uint32_t cy = Utf8_DecodeNext(&y);
            if (cx != cy) {
                result->real = cx < cy ? 1.0 : 0.0;
                return OBJ_DONE;
            }
        }
        // Reached when different bytes decode to the same code points until one text ends, which
        // malformed text can do: C1 81 and 41 both decode to 0x41.
        Error_Report("I don't think we should get here...");
        result->real = 1.0;
        return OBJ_DONE;
    }
    const double x = NumberOf(pa.p());
    const double y = NumberOf(pb.p());
    if (std::isnan(x) || std::isnan(y)) {
        // Undefined marks an unordered pair. A caller that negates the answer, say to get >= from
        // <, has to check for it first.
        RValue_InitUndefined(result);
        return OBJ_DONE;
    }
    bool less;
    // Equality comes first, so two like infinities, or 0 and -0, are not less. The infinities are
    // then settled one by one, and the final comparison sees finite numbers.
    if (x == y) less = false;
    else if (x == HUGE_VAL) less = false;
    else if (y == HUGE_VAL) less = true;
    else if (y == -HUGE_VAL) less = false;
    else if (x == -HUGE_VAL) less = true;
    else less = x < y;
    result->real = less ? 1.0 : 0.0;
    return OBJ_DONE;
}
