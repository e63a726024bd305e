// Value conversions and string number parsers.
#include "core/value_convert.h"

#include <strings.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/object.h"
#include "core/ref_string.h"
#include "core/report_hook.h"
#include "core/rvalue.h"

// Turns a tagged script value into a native bool, integer, real or pointer by switching on its
// kind, with one switch per target type. Strings go through the shared parsers, objects through
// Object_ToNumber and two installable hooks, and reals through truncation helpers that keep the
// cast defined. The parsers only return success or failure, so the RValue_ conversions and the
// Checked forms decide whether to report. A report may come back to its caller, so each refusal
// still yields a zero value. Fixed texts are passed as an argument of "%s", which keeps a percent
// sign in them from being read as a format.
void Error_ReportText(const char* text) { Report_Error("%s", text ? text : ""); }

// ---- truncation ----

int32_t Real_ClampInt32(double x)
{
    // NaN must go first: it fails both range tests below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

int64_t Real_TruncInt64(double x)
{
    // The upper bound is exclusive because 2^63 is a double but INT64_MAX is not. NaN fails both
    // tests and so also ends at INT64_MIN.
    if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) return static_cast<int64_t>(x);
    return INT64_MIN;
}

// ---- string parsers ----

static bool HasBinaryPrefix(const char* text) { return text[0] == '0' && text[1] == 'b'; }

// Needs a non-null text. Trailing characters are ignored, so "12abc" gives 12 and succeeds.
bool String_ToReal(const char* text, double* out)
{
    char* end = nullptr;
    // Tested before strtod, which would stop at the 'b' and read "0b101" as 0 instead of 5.
    if (HasBinaryPrefix(text)) {
        long long n = std::strtoll(text + 2, &end, 2);
        *out = static_cast<double>(n);
        // A bare "0b" has no digits: end stays just behind the prefix and the parse fails with 0.
        return end != text + 2;
    }
    double x = std::strtod(text, &end);
    if (end != text) {
        *out = x;
        return true;
    }
    // Reached only when no leading number was found. "ref 12" gives 12, while "ref x" fails with
    // 0.
    if (std::strncmp(text, "ref ", 4) == 0) {
        x = std::strtod(text + 4, &end);
        *out = x;
        return end != text + 4;
    }
    *out = 0.0;
    return false;
}

// Integer digits only, unlike String_ToReal: "1e3" gives 1 here and 1000 there, and a "ref "
// prefix fails. Values beyond the range saturate in strtoll and still count as parsed.
bool String_ToInt64(const char* text, int64_t* out)
{
    const char* digits = HasBinaryPrefix(text) ? text + 2 : text;
    char* end = nullptr;
    long long n = std::strtoll(digits, &end, HasBinaryPrefix(text) ? 2 : 10);
    *out = n;
    return end != digits;
}

bool String_ToInt32(const char* text, int32_t* out)
{
    // The runner's C library has a 32-bit long: strtol saturates at the int32 limits.
    int64_t n = 0;
    bool ok = String_ToInt64(text, &n);
    // "3000000000" becomes 2147483647 and still returns true. Without the clamp the cast would
    // keep only the low 32 bits.
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < INT32_MIN) n = INT32_MIN;
    *out = static_cast<int32_t>(n);
    return ok;
}

bool String_ToBool(const char* text, bool* out)
{
    double x = 0.0;
    // A number wins over the words, and only values above 0.5 are true: "0.5" and "-1" parse as
    // false.
    if (String_ToReal(text, &x)) {
        *out = x > 0.5;
        return true;
    }
    if (strcasecmp(text, "true") == 0) {
        *out = true;
        return true;
    }
    *out = false;
    // The value is false either way; the result tells the word "false" from a text that is no bool
    // at all.
    return strcasecmp(text, "false") == 0;
}

// fail is only ever set, never cleared, so the caller must start it at false and can pass one flag
// through several conversions. It is set before the report, which may throw.
bool String_ToBoolChecked(const char* text, bool report, bool* fail)
{
    bool b = false;
    if (String_ToBool(text, &b)) return b;
    *fail = true;
    if (report) Report_Error("unable to convert string \"%s\" to bool", text);
    return false;
}

double String_ToRealChecked(const char* text, bool report, bool* fail)
{
    double x = 0.0;
    if (String_ToReal(text, &x)) return x;
    *fail = true;
    if (report) Report_Error("unable to convert string \"%s\" to float", text);
    return x;
}

int64_t String_ToInt64Checked(const char* text, bool report, bool* fail)
{
    int64_t n = 0;
    if (String_ToInt64(text, &n)) return n;
    *fail = true;
    if (report) Report_Error("unable to convert string \"%s\" to int64", text);
    return n;
}

// ---- value conversions ----

// The text of a string value, or null when it has no record or the record has no text.
static const char* StringText(const RValue* v) { return v->str ? v->str->text : nullptr; }

// Process-wide hooks, null until installed. Object_ToNumber checks them on each call, so passing
// null to a setter brings back the NaN result.
static InstanceNumberFn g_instanceNumber = nullptr;
static ObjectToNumberFn g_objectToNumber = nullptr;

void Object_SetInstanceNumber(InstanceNumberFn fn) { g_instanceNumber = fn; }
void Object_SetToNumberHook(ObjectToNumberFn toNumber) { g_objectToNumber = toNumber; }

double Object_ToNumber(QZObjectBase* obj)
{
    // An instance never falls through to the other hook, even when its own is not installed.
    if (obj && obj->objectKind == OBJKIND_INSTANCE) return g_instanceNumber ? g_instanceNumber(obj) : std::nan("");
    // Other objects: their primitive value through valueOf, once the script object model is in.
    return g_objectToNumber && obj ? g_objectToNumber(obj) : std::nan("");
}

// Whether an object is a function object (a method value).
static bool Object_IsFunction(const QZObjectBase* obj) { return obj && obj->objectKind == OBJKIND_METHOD; }

bool RValue_ToBool(const RValue* v)
{
    switch (RValue_GetKind(v)) {
        case KIND_REAL:
        // NaN compares false, so it converts to false, as does exactly 0.5.
        case KIND_BOOL: return v->real > 0.5;
        case KIND_STRING: {
            const char* text = StringText(v);
            // A string without a text is false with no report, whereas an empty text goes to the
            // parser and is reported.
            if (!text) return false;
            bool b = false;
            if (!String_ToBool(text, &b)) Report_Error("unable to convert string \"%s\" to bool", text);
            return b;
        }
        case KIND_ARRAY: Error_ReportText("bool argument is array"); return false;
        case KIND_PTR:
        case KIND_OBJECT: return v->ptr != nullptr;
        case KIND_UNDEFINED: return false;
        case KIND_INT32:
        // Only positive integers are true: -1 gives false.
        case KIND_REF: return v->i32 > 0;
        case KIND_INT64: return v->i64 > 0;
        case KIND_UNSET: Error_ReportText("bool argument is unset"); return false;
        default: Report_Error("bool argument incorrect type %d", static_cast<int>(RValue_GetKind(v))); return false;
    }
}

int32_t RValue_ToInt32(const RValue* v)
{
    switch (RValue_GetKind(v)) {
        case KIND_REAL:
        case KIND_BOOL: return Real_TruncInt32(v->real);
        case KIND_STRING: {
            const char* text = StringText(v);
            if (!text) return 0;
            int32_t n = 0;
            if (!String_ToInt32(text, &n)) Report_Error("unable to convert string \"%s\" to integer", text);
            return n;
        }
        case KIND_ARRAY: Error_ReportText("I32 argument is array"); return 0;
        // Keeps only the low 32 bits of the address on a 64-bit platform.
        case KIND_PTR: return static_cast<int32_t>(reinterpret_cast<intptr_t>(v->ptr));
        case KIND_UNDEFINED: Error_ReportText("I32 argument is undefined"); return 0;
        // An object without a number gives NaN, which becomes INT32_MIN here but 0 in
        // RValue_ToInt64.
        case KIND_OBJECT: return Real_TruncInt32(Object_ToNumber(v->obj));
        case KIND_INT32:
        case KIND_REF: return v->i32;
        // Wraps instead of saturating: 4294967297 gives 1, while the same number as a string gives
        // 2147483647.
        case KIND_INT64: return static_cast<int32_t>(v->i64);
        case KIND_UNSET: Error_ReportText("I32 argument is unset"); return 0;
        default: Report_Error("I32 argument incorrect type %d", static_cast<int>(RValue_GetKind(v))); return 0;
    }
}

// A real read as an int64: NaN gives 0 and the infinities saturate; otherwise truncation.
static int64_t RealToInt64(double x)
{
    if (std::isnan(x)) return 0;
    if (std::isinf(x)) return x > 0 ? INT64_MAX : INT64_MIN;
    // Finite values out of range are not saturated by sign: 1e300 gives INT64_MIN, although
    // positive infinity gives INT64_MAX.
    return Real_TruncInt64(x);
}

int64_t RValue_ToInt64(const RValue* v)
{
    switch (RValue_GetKind(v)) {
        case KIND_REAL:
        case KIND_BOOL: return RealToInt64(v->real);
        case KIND_STRING: {
            const char* text = StringText(v);
            if (!text) return 0;
            int64_t n = 0;
            if (!String_ToInt64(text, &n)) Report_Error("unable to convert string \"%s\" to int64", text);
            return n;
        }
        case KIND_ARRAY: Error_ReportText("INT64 argument is array"); return 0;
        case KIND_PTR: return static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr));
        case KIND_UNDEFINED: Error_ReportText("I64 argument is undefined"); return 0;
        case KIND_OBJECT: return RealToInt64(Object_ToNumber(v->obj));
        case KIND_INT32:
        case KIND_REF: return v->i32;
        case KIND_INT64: return v->i64;
        case KIND_UNSET: Error_ReportText("I64 argument is unset"); return 0;
        default: Report_Error("I64 argument incorrect type %d", static_cast<int>(RValue_GetKind(v))); return 0;
    }
}

double RValue_ToReal(const RValue* v)
{
    switch (RValue_GetKind(v)) {
        case KIND_REAL:
        case KIND_BOOL: return v->real;
        case KIND_STRING: {
            const char* text = StringText(v);
            if (!text) return 0.0;
            double x = 0.0;
            if (!String_ToReal(text, &x)) Report_Error("unable to convert string \"%s\" to number", text);
            return x;
        }
        case KIND_OBJECT: return Object_ToNumber(v->obj);
        case KIND_INT32:
        case KIND_REF: return static_cast<double>(v->i32);
        // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
        case KIND_INT64: return static_cast<double>(v->i64);
        case KIND_UNSET: Error_ReportText("REAL argument is unset"); return 0.0;
        // Undefined, arrays and pointers have no case of their own and end here, so the message
        // names the kind in words, such as "undefined".
        default: Report_Error("REAL argument incorrect type %s", RValue_KindName(v)); return 0.0;
    }
}

intptr_t RValue_ToPointer(const RValue* v)
{
    switch (RValue_GetKind(v)) {
        case KIND_REAL:
        case KIND_BOOL: return static_cast<intptr_t>(Real_TruncInt64(v->real));
        case KIND_STRING: {
            const char* text = StringText(v);
            if (!text) return 0;
            // Strings are read as hexadecimal, with or without "0x": "1F" gives 31. A text without
            // digits gives 0 and is not reported.
            return static_cast<intptr_t>(std::strtoll(text, nullptr, 16));
        }
        case KIND_ARRAY:
        case KIND_PTR:
        // An object yields its address here, not its number as in the numeric conversions.
        case KIND_OBJECT: return reinterpret_cast<intptr_t>(v->ptr);
        case KIND_UNDEFINED: Error_ReportText("PTR argument is undefined"); return 0;
        case KIND_INT32:
        case KIND_REF: return static_cast<intptr_t>(v->i32);
        case KIND_INT64: return static_cast<intptr_t>(v->i64);
        case KIND_UNSET: Error_ReportText("PTR argument is unset"); return 0;
        default: Report_Error("PTR argument incorrect type %d", static_cast<int>(RValue_GetKind(v))); return 0;
    }
}

const char* RValue_KindName(const RValue* v)
{
    switch (RValue_GetKind(v)) {
        case KIND_REAL: return "number";
        case KIND_STRING: return "string";
        case KIND_ARRAY: return "array";
        case KIND_PTR: return "ptr";
        case KIND_VEC3: return "vec3";
        case KIND_UNDEFINED: return "undefined";
        // Looks into the object to tell the two apart; a null object counts as "struct".
        case KIND_OBJECT: return Object_IsFunction(v->obj) ? "method" : "struct";
        case KIND_INT32: return "int32";
        case KIND_VEC4: return "vec4";
        case KIND_VEC44: return "vec44";
        case KIND_INT64: return "int64";
        case KIND_ACCESSOR: return "accessor";
        case KIND_NULL: return "null";
        case KIND_BOOL: return "bool";
        case KIND_ITERATOR: return "iterator";
        case KIND_REF: return "ref";
        default: return "unknown";
    }
}
