// Reading values as native numbers, booleans and pointers; the string parsers; kind names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/object.h"
#include "core/rvalue.h"
#include "core/value_convert.h"
#include "support/value_fixtures.h"

namespace value_convert_test {

// Checks how a value is read as a native bool, integer, double or pointer, and what is reported
// when it cannot be. RunCases feeds a table of rows to one conversion and compares result and
// report, so the accepted inputs and the exact message texts are fixed together. The string
// parsers are then called directly, both in the plain form that returns success and in the checked
// form that returns the number and sets a fail flag. Objects and kind names have tests of their
// own because they need live objects.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// T is the conversion's native result type, so one row layout serves bool, both integer widths,
// double and intptr_t.
template <class T>
struct Case {
    const char* name;
    Value value;
    T expected;
    const char* report;  // "" when none
};

// Callers name T explicitly because it cannot be deduced from a braced list of rows; the
// conversion's type F is deduced.
template <class T, class F>
void RunCases(const std::vector<Case<T>>& cases, F convert)
{
    for (const auto& c : cases) {
        // Made anew for each row, so Only() sees what this conversion alone reported.
        ReportCapture reports;
        const T got = convert(c.value.p());
        // NaN is unequal to itself, so a row expecting NaN could not pass a plain equality check;
        // integer and bool results skip that branch at compile time.
        if constexpr (std::is_floating_point_v<T>) {
            if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(got)) << c.name;
            else EXPECT_EQ(got, c.expected) << c.name;
        } else {
            EXPECT_EQ(got, c.expected) << c.name;
        }
        EXPECT_EQ(reports.Only(), c.report) << c.name;
    }
}

// A real is true only above 0.5, so 0.5 is false and 0.50001 is true, and NaN is false. Integers
// are true when positive: ref -1 is false. 2^40 has 32 zero low bits, so the row shows that an
// int64 is tested at full width. Undefined is false without a report, although ToInt32 reports it.
TEST(ValueConvert, ToBool)
{
    static int cell;
    RunCases<bool>(
        {
            {"real 0.5", Value::Real(0.5), false, ""},
            {"real 0.50001", Value::Real(0.50001), true, ""},
            {"real NaN", Value::Real(kNaN), false, ""},
            {"bool true", Value::Bool(true), true, ""},
            {"string 0.7", Value::Str("0.7"), true, ""},
            {"string TRUE", Value::Str("TRUE"), true, ""},
            {"string False", Value::Str("False"), false, ""},
            {"string yes", Value::Str("yes"), false, "unable to convert string \"yes\" to bool"},
            {"string without record", Value::NoRecord(), false, ""},
            {"array", Value::Of(KIND_ARRAY, 0), false, "bool argument is array"},
            {"pointer", Value::Ptr(&cell), true, ""},
            {"undefined", Value::Undefined(), false, ""},
            {"int32 1", Value::Int32(1), true, ""},
            {"ref -1", Value::Ref(-1), false, ""},
            {"int64 0", Value::Int64(0), false, ""},
            {"int64 2^40", Value::Int64(int64_t{1} << 40), true, ""},
            {"unset", Value::Unset(), false, "bool argument is unset"},
            {"null", Value::Null(), false, "bool argument incorrect type 12"},
        },
        RValue_ToBool);
}

// Reals are cut toward zero, so 2147483647.5 still fits as INT32_MAX. Real and string overflow
// differ: 1e10 and NaN give INT32_MIN, while the string "99999999999" stops at INT32_MAX. An int64
// is neither checked nor clamped; 0x100000005 keeps its low 32 bits and becomes 5.
TEST(ValueConvert, ToInt32)
{
    RunCases<int32_t>(
        {
            {"3.9", Value::Real(3.9), 3, ""},
            {"-3.9", Value::Real(-3.9), -3, ""},
            {"1e10 out of range", Value::Real(1e10), INT32_MIN, ""},
            {"NaN", Value::Real(kNaN), INT32_MIN, ""},
            {"2147483647.5 fits", Value::Real(2147483647.5), INT32_MAX, ""},
            {"string 0b101", Value::Str("0b101"), 5, ""},
            {"string 12abc", Value::Str("12abc"), 12, ""},
            {"string saturates", Value::Str("99999999999"), INT32_MAX, ""},
            {"string x", Value::Str("x"), 0, "unable to convert string \"x\" to integer"},
            {"string without record", Value::NoRecord(), 0, ""},
            {"array", Value::Of(KIND_ARRAY, 0), 0, "I32 argument is array"},
            {"undefined", Value::Undefined(), 0, "I32 argument is undefined"},
            {"int64 low 32 bits", Value::Int64(0x100000005), 5, ""},
            {"ref", Value::Ref(100005), 100005, ""},
            {"unset", Value::Unset(), 0, "I32 argument is unset"},
            {"vec3", Value::Of(KIND_VEC3, 0), 0, "I32 argument incorrect type 4"},
        },
        RValue_ToInt32);
}

// Infinities go to the end of the range on their side, but a finite real that is too large, such
// as 1e19 against a limit near 9.22e18, gives INT64_MIN whatever its sign would suggest. NaN is 0
// here, unlike the INT32_MIN of ToInt32. The prefix is "INT64" for arrays and "I64" for the other
// kinds, and the rows fix both.
TEST(ValueConvert, ToInt64)
{
    RunCases<int64_t>(
        {
            {"infinity", Value::Real(kInf), INT64_MAX, ""},
            {"-infinity", Value::Real(-kInf), INT64_MIN, ""},
            {"NaN", Value::Real(kNaN), 0, ""},
            {"1e19 out of range", Value::Real(1e19), INT64_MIN, ""},
            {"-2.5", Value::Real(-2.5), -2, ""},
            {"string", Value::Str("-9000000000"), -9000000000, ""},
            {"string 0b", Value::Str("0b"), 0, "unable to convert string \"0b\" to int64"},
            {"array", Value::Of(KIND_ARRAY, 0), 0, "INT64 argument is array"},
            {"undefined", Value::Undefined(), 0, "I64 argument is undefined"},
            {"int32 sign-extended", Value::Int32(-7), -7, ""},
            {"unset", Value::Unset(), 0, "I64 argument is unset"},
            {"iterator", Value::Of(KIND_ITERATOR, 0), 0, "I64 argument incorrect type 14"},
        },
        RValue_ToInt64);
}

// Strings may have leading blanks and trailing text: "  -1.5e2xyz" is read up to the x as -150.
// "0b11" is read as binary 3, and "ref 100005" as the number after the word. The failure text ends
// in "to number" here, while String_ToRealChecked says "to float". The int64 row uses 2^53, which
// a double holds exactly.
TEST(ValueConvert, ToReal)
{
    RunCases<double>(
        {
            {"real", Value::Real(2.5), 2.5, ""},
            {"bool", Value::Bool(true), 1.0, ""},
            {"string", Value::Str("  -1.5e2xyz"), -150.0, ""},
            {"string ref", Value::Str("ref 100005"), 100005.0, ""},
            {"string binary", Value::Str("0b11"), 3.0, ""},
            {"string bad", Value::Str("abc"), 0.0, "unable to convert string \"abc\" to number"},
            {"string empty", Value::Str(""), 0.0, "unable to convert string \"\" to number"},
            {"array", Value::Of(KIND_ARRAY, 0), 0.0, "REAL argument incorrect type array"},
            {"pointer", Value::Ptr(nullptr), 0.0, "REAL argument incorrect type ptr"},
            {"undefined", Value::Undefined(), 0.0, "REAL argument incorrect type undefined"},
            {"int32", Value::Int32(-4), -4.0, ""},
            {"int64", Value::Int64(int64_t{1} << 53), 9007199254740992.0, ""},
            {"unset", Value::Unset(), 0.0, "REAL argument is unset"},
            {"null", Value::Null(), 0.0, "REAL argument incorrect type null"},
        },
        RValue_ToReal);
}

// Strings are read as hexadecimal without a prefix, so "ff" is 255. An int32 of -1 must widen to
// -1 and not to 4294967295, which matters where pointers have 64 bits.
TEST(ValueConvert, ToPointer)
{
    // Static storage gives the row a real, non-null address to carry through unchanged.
    static int cell;
    RunCases<intptr_t>(
        {
            {"string ff", Value::Str("ff"), 255, ""},
            {"string without record", Value::NoRecord(), 0, ""},
            {"real", Value::Real(12.7), 12, ""},
            {"pointer", Value::Ptr(&cell), reinterpret_cast<intptr_t>(&cell), ""},
            {"int32 sign-extended", Value::Int32(-1), -1, ""},
            {"undefined", Value::Undefined(), 0, "PTR argument is undefined"},
            {"unset", Value::Unset(), 0, "PTR argument is unset"},
            {"accessor", Value::Of(KIND_ACCESSOR, 0), 0, "PTR argument incorrect type 11"},
        },
        RValue_ToPointer);
}

TEST(ValueConvert, ObjectsConvertThroughTheirNumber)
{
    ObjectKeeper keep;
    QZObjectBase* obj = keep(QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false));
    Value v = Value::Of(KIND_OBJECT, reinterpret_cast<intptr_t>(obj));
    ReportCapture reports;
    EXPECT_TRUE(RValue_ToBool(v.p()));
    // The pointer reading of an object is its address, with no use of the number the other
    // conversions go through.
    EXPECT_EQ(RValue_ToPointer(v.p()), reinterpret_cast<intptr_t>(obj));
    // A struct without a primitive value is NaN: 0 as an int64, the most negative int32.
    EXPECT_TRUE(std::isnan(RValue_ToReal(v.p())));
    EXPECT_EQ(RValue_ToInt64(v.p()), 0);
    EXPECT_EQ(RValue_ToInt32(v.p()), INT32_MIN);

    // Turning a struct into NaN, and NaN into an integer, is not a failure, so none of the reads
    // above may report.
    EXPECT_TRUE(reports.messages().empty());
}

// The name depends on more than the kind: a CScriptRef is stored as KIND_OBJECT like a struct but
// is named "method", so the object itself is consulted. A null object must still give "struct".
// Mark bits are ignored, and a kind without a name gives "unknown".
TEST(ValueConvert, KindNames)
{
    ObjectKeeper keep;
    QZObjectBase* obj = keep(QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false));
    auto* method = keep(new CScriptRef());
    const struct {
        Value value;
        const char* name;
    } cases[] = {
        {Value::Real(1), "number"},
        {Value::Str("a"), "string"},
        {Value::Of(KIND_ARRAY, 0), "array"},
        {Value::Ptr(nullptr), "ptr"},
        {Value::Of(KIND_VEC3, 0), "vec3"},
        {Value::Undefined(), "undefined"},
        {Value::Of(KIND_OBJECT, reinterpret_cast<intptr_t>(obj)), "struct"},
        {Value::Of(KIND_OBJECT, reinterpret_cast<intptr_t>(method)), "method"},
        {Value::Of(KIND_OBJECT, 0), "struct"},
        {Value::Int32(1), "int32"},
        {Value::Of(KIND_VEC4, 0), "vec4"},
        {Value::Of(KIND_VEC44, 0), "vec44"},
        {Value::Int64(1), "int64"},
        {Value::Of(KIND_ACCESSOR, 0), "accessor"},
        {Value::Null(), "null"},
        {Value::Bool(true), "bool"},
        {Value::Of(KIND_ITERATOR, 0), "iterator"},
        {Value::Ref(1), "ref"},
        {Value::Unset(), "unknown"},
        {Value::Of(KIND_MARK_DS_LIST | KIND_REAL, 0), "number"},
        {Value::Of(16, 0), "unknown"},
    };
    // Compares the characters, since the names are C strings and equal text need not share an
    // address.
    for (const auto& c : cases) EXPECT_STREQ(RValue_KindName(c.value.p()), c.name) << c.name;
}

TEST(ValueConvert, StringParsers)
{
    // The starting value -1 differs from each result checked below, so a parser that returned true
    // without writing would be caught.
    double x = -1;
    EXPECT_TRUE(String_ToReal("0b101", &x));
    EXPECT_EQ(x, 5.0);
    EXPECT_FALSE(String_ToReal("0b2", &x));
    EXPECT_TRUE(String_ToReal("ref 7", &x));
    EXPECT_EQ(x, 7.0);
    EXPECT_FALSE(String_ToReal("ref x", &x));
    EXPECT_FALSE(String_ToReal("", &x));

    int32_t i = -1;
    EXPECT_TRUE(String_ToInt32(" -12abc", &i));
    EXPECT_EQ(i, -12);
    // Overflow is still a success: the parser returns true and stores the nearest limit.
    EXPECT_TRUE(String_ToInt32("-99999999999", &i));
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_FALSE(String_ToInt32("abc", &i));

    int64_t n = -1;
    // Forty binary ones make 2^40 - 1, which is beyond 32 bits.
    EXPECT_TRUE(String_ToInt64("0b1111111111111111111111111111111111111111", &n));
    EXPECT_EQ(n, (int64_t{1} << 40) - 1);

    bool b = false;
    EXPECT_TRUE(String_ToBool("tRuE", &b));
    EXPECT_TRUE(b);
    // Success and value are separate: "0.5" parses, but is not above 0.5. As b is true from the
    // line before, false shows that it was written.
    EXPECT_TRUE(String_ToBool("0.5", &b));
    EXPECT_FALSE(b);
    // The words must match whole, whereas numbers may be followed by other text, as in "12abc".
    EXPECT_FALSE(String_ToBool("truex", &b));
}

TEST(ValueConvert, CheckedParsersReportOnlyWhenAsked)
{
    ReportCapture reports;
    bool fail = false;
    EXPECT_EQ(String_ToRealChecked("1.5", true, &fail), 1.5);
    EXPECT_FALSE(fail);
    // A failed parse returns 0, which is also a valid number, so only the flag tells the two
    // apart. With reporting off the flag is still set.
    EXPECT_EQ(String_ToRealChecked("abc", false, &fail), 0.0);
    EXPECT_TRUE(fail);
    EXPECT_TRUE(reports.messages().empty());

    const struct {
        // The parsers return different types, so each lambda turns its result into a string to fit
        // one table. Having no captures, the lambdas convert to plain function pointers.
        std::string (*run)(bool* fail);
        const char* report;
    } cases[] = {
        {[](bool* f) { return std::to_string(String_ToRealChecked("abc", true, f)); }, "unable to convert string \"abc\" to float"},
        {[](bool* f) { return std::to_string(String_ToBoolChecked("yes", true, f)); }, "unable to convert string \"yes\" to bool"},
        {[](bool* f) { return std::to_string(String_ToInt64Checked("0bx", true, f)); }, "unable to convert string \"0bx\" to int64"},
    };
    for (const auto& c : cases) {
        // One capture serves the whole loop, so the earlier message must go before Only() can
        // speak for this case.
        reports.Clear();
        // The flag is still true from the step before, which would hide a parser that failed to
        // set it.
        fail = false;
        // A zero becomes "0.000000" as a double and "0" as a bool or int64, so the first character
        // fits all three.
        EXPECT_EQ(c.run(&fail).substr(0, 1), "0");
        EXPECT_TRUE(fail);
        EXPECT_EQ(reports.Only(), c.report);
    }
}

}  // namespace value_convert_test
