// Arithmetic operators over pairs of value kinds.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/ref_string.h"
#include "core/rvalue.h"
#include "core/value_ops.h"
#include "support/value_fixtures.h"

namespace value_ops_test {

// Checks value arithmetic mostly through tables: a row gives an operation, its operands, the value
// expected afterwards and often the report text, and a loop runs the row on a copy of the operand
// or into a new result. The rows of Cases() are used twice, once with reports only recorded and
// once with reports that throw, so a row added there must hold in both modes. The later tests
// cover what those rows cannot express: an operand added to itself, flags, plain C++ number
// operands, increments, separate results and their release after a throw.
const double kInf = std::numeric_limits<double>::infinity();
// NaN compares unequal to itself, so the rows that expect kNaN rely on SameValue accepting one NaN
// for another; a plain == on the doubles would fail them.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using CompoundOp = void (*)(RValue*, const RValue*);

struct Case {
    const char* name;
    // Works in place on its first argument, which is why the loops pass a copy of lhs and not the
    // row's own value.
    CompoundOp op;
    Value lhs;
    Value rhs;
    // Holds for recorded reports only. The kind may differ from that of lhs: int32 2 plus real 0.5
    // gives real 2.5. A report does not always mean an unchanged operand either: "x" minus 2
    // reports the bad string and still ends as real -2.
    Value expected;      // the left operand afterwards
    // The row does not own this text. It points to a literal or into one of the static strings in
    // Cases(), which must live as long as the table.
    const char* report;  // "" when none
};

// Spells out the whole expected message, so a change in its wording or in the kind numbers fails
// the tests. Bad("+=", "undefined", 5, "1", 0) gives: invalid type for += lhs=undefined (type=5),
// rhs=1 (type=0). The leading std::string is needed because two C strings cannot be joined with +.
std::string Bad(const char* op, const char* l, int lk, const char* r, int rk)
{
    return std::string("invalid type for ") + op + " lhs=" + l + " (type=" + std::to_string(lk) + "), rhs=" + r +
           " (type=" + std::to_string(rk) + ")";
}

// Builds the table on the first call and hands out the same const object afterwards, so a test
// must not rely on having rows of its own.
const std::vector<Case>& Cases()
{
    using V = Value;
    // These strings are static and come before the table because its rows keep their c_str()
    // pointers. As plain locals they would be destroyed when the first call returns, leaving the
    // rows with dangling reports.
    static const std::string badAddUndef = Bad("+=", "undefined", 5, "1", 0);
    static const std::string badAddRef = Bad("+=", "ref 3", 15, "1", 0);
    static const std::string badSubNull = Bad("-=", "", 12, "1", 0);
    static const std::string badMulStr = Bad("*=", "ab", 1, "3", 0);
    // A real with a fraction is printed with two decimals, 7.5 as 7.50, while a whole one such as
    // 1 is printed without any.
    static const std::string badDivPtr = Bad("/=", "7.50", 0, "null", 3);
    static const std::string badDivI64Ptr = Bad("/=", "9", 10, "null", 3);
    static const std::string badDivUndef = Bad("/=", "undefined", 5, "1", 0);
    static const std::string badModPtr = Bad("%=", "7", 7, "null", 3);
    static const std::string badModRealPtr = Bad("%=", "1", 0, "null", 3);
    static const std::string badModUndef = Bad("%=", "undefined", 5, "2", 0);
    // Zero divisors depend on the kinds: 7.5 / 0 gives infinity without a report, int32 7 / 0
    // reports and keeps 7, and 7.5 % 0 reports and becomes NaN. Integer results wrap to their
    // width: 65536 * 65536 is 2^32, whose low 32 bits are 0. The smallest integer divided by -1
    // has a quotient that does not fit and is undefined in plain C++, so those rows pin the
    // minimum for / and 0 for %. A repeat count is truncated, so 2.9 * "ab" gives "abab". A bool
    // on the left keeps its kind but stores the full sum: true + 2 holds the double 3.
    static const std::vector<Case> cases = {
        // +=
        {"real + string parses", RValue_AddAssign, V::Real(1), V::Str("2"), V::Real(3), ""},
        {"string + real", RValue_AddAssign, V::Str("1"), V::Real(2), V::Str("1"), "unable to add a number to string"},
        {"string + undefined", RValue_AddAssign, V::Str("1"), V::Undefined(), V::Str("1"), "unable to add a number to string"},
        {"string + string", RValue_AddAssign, V::Str("ab"), V::Str("cd"), V::Str("abcd"), ""},
        {"string + no record", RValue_AddAssign, V::Str("ab"), V::NoRecord(), V::Str("ab"), ""},
        {"no record + string", RValue_AddAssign, V::NoRecord(), V::Str("cd"), V::Str("cd"), ""},
        {"bool + real keeps bool", RValue_AddAssign, V::Bool(true), V::Real(2), V::Of(KIND_BOOL, 0x4008000000000000), ""},
        {"real + int64", RValue_AddAssign, V::Real(0.5), V::Int64(2), V::Real(2.5), ""},
        {"real + undefined", RValue_AddAssign, V::Real(1), V::Undefined(), V::Real(1), "REAL argument incorrect type undefined"},
        {"int32 + real", RValue_AddAssign, V::Int32(2), V::Real(0.5), V::Real(2.5), ""},
        {"int32 + int64", RValue_AddAssign, V::Int32(-2), V::Int64(3), V::Int64(1), ""},
        {"int32 + int32 wraps", RValue_AddAssign, V::Int32(INT32_MAX), V::Int32(1), V::Int32(INT32_MIN), ""},
        {"int32 + string", RValue_AddAssign, V::Int32(1), V::Str("5"), V::Int32(6), ""},
        {"int32 + bool", RValue_AddAssign, V::Int32(1), V::Bool(true), V::Int32(2), ""},
        {"int64 + real", RValue_AddAssign, V::Int64(1), V::Real(0.5), V::Real(1.5), ""},
        {"int64 + int32 wraps", RValue_AddAssign, V::Int64(INT64_MAX), V::Int32(1), V::Int64(INT64_MIN), ""},
        {"undefined + real", RValue_AddAssign, V::Undefined(), V::Real(1), V::Undefined(), badAddUndef.c_str()},
        {"ref + real", RValue_AddAssign, V::Ref(3), V::Real(1), V::Ref(3), badAddRef.c_str()},
        {"marked real keeps its marks", RValue_AddAssign, V::Of(KIND_REAL | KIND_MARK_DS_MAP, 0x3FF0000000000000), V::Real(1),
         V::Of(KIND_REAL | KIND_MARK_DS_MAP, 0x4000000000000000), ""},
        // -=
        {"string - real", RValue_SubAssign, V::Str("5"), V::Real(2), V::Real(3), ""},
        {"bad string - real", RValue_SubAssign, V::Str("x"), V::Real(2), V::Real(-2), "unable to convert string \"x\" to number"},
        {"real - string", RValue_SubAssign, V::Real(5), V::Str("2"), V::Real(3), ""},
        {"int32 - real", RValue_SubAssign, V::Int32(1), V::Real(0.5), V::Real(0.5), ""},
        {"int32 - int64", RValue_SubAssign, V::Int32(-2), V::Int64(3), V::Int64(-5), ""},
        {"int32 - int32 wraps", RValue_SubAssign, V::Int32(INT32_MIN), V::Int32(1), V::Int32(INT32_MAX), ""},
        {"int64 - int32", RValue_SubAssign, V::Int64(5), V::Int32(2), V::Int64(3), ""},
        {"int64 - real", RValue_SubAssign, V::Int64(5), V::Real(0.5), V::Real(4.5), ""},
        {"null - real", RValue_SubAssign, V::Null(), V::Real(1), V::Null(), badSubNull.c_str()},
        // *=
        {"real * string repeats", RValue_MulAssign, V::Real(3), V::Str("ab"), V::Str("ababab"), ""},
        {"2.9 * string", RValue_MulAssign, V::Real(2.9), V::Str("ab"), V::Str("abab"), ""},
        {"-1 * string", RValue_MulAssign, V::Real(-1), V::Str("ab"), V::Str(""), ""},
        {"int32 * string", RValue_MulAssign, V::Int32(2), V::Str("xy"), V::Str("xyxy"), ""},
        {"int64 * string", RValue_MulAssign, V::Int64(2), V::Str("z"), V::Str("zz"), ""},
        {"bool * string", RValue_MulAssign, V::Bool(true), V::Str("q"), V::Str("q"), ""},
        {"real * no record", RValue_MulAssign, V::Real(3), V::NoRecord(), V::Str(""), ""},
        {"string * real", RValue_MulAssign, V::Str("ab"), V::Real(3), V::Str("ab"), badMulStr.c_str()},
        {"bool * real keeps bool", RValue_MulAssign, V::Bool(true), V::Real(3), V::Of(KIND_BOOL, 0x4008000000000000), ""},
        {"int32 * int64", RValue_MulAssign, V::Int32(-2), V::Int64(3), V::Int64(-6), ""},
        {"int32 * int32 wraps", RValue_MulAssign, V::Int32(65536), V::Int32(65536), V::Int32(0), ""},
        {"int32 * real", RValue_MulAssign, V::Int32(2), V::Real(1.5), V::Real(3), ""},
        {"int64 * int32", RValue_MulAssign, V::Int64(3), V::Int32(-2), V::Int64(-6), ""},
        {"int64 * bool", RValue_MulAssign, V::Int64(3), V::Bool(true), V::Real(3), ""},
        // /=
        {"real / 0", RValue_DivAssign, V::Real(7.5), V::Real(0), V::Real(kInf), ""},
        {"real / pointer", RValue_DivAssign, V::Real(7.5), V::Ptr(nullptr), V::Real(7.5), badDivPtr.c_str()},
        {"real / string", RValue_DivAssign, V::Real(9), V::Str("3"), V::Real(3), ""},
        {"string / real", RValue_DivAssign, V::Str("9"), V::Real(3), V::Real(3), ""},
        {"int32 / int32 by 0", RValue_DivAssign, V::Int32(7), V::Int32(0), V::Int32(7), "divide by zero"},
        {"int32 / int32 truncates", RValue_DivAssign, V::Int32(-7), V::Int32(2), V::Int32(-3), ""},
        {"int32 min / -1", RValue_DivAssign, V::Int32(INT32_MIN), V::Int32(-1), V::Int32(INT32_MIN), ""},
        {"int32 / int64", RValue_DivAssign, V::Int32(-6), V::Int64(2), V::Int64(-3), ""},
        {"int32 / int64 by 0", RValue_DivAssign, V::Int32(-6), V::Int64(0), V::Int32(-6), "divide by zero"},
        {"int32 / real", RValue_DivAssign, V::Int32(7), V::Real(2), V::Real(3.5), ""},
        {"int32 / string", RValue_DivAssign, V::Int32(7), V::Str("2"), V::Real(3.5), ""},
        {"int64 / pointer", RValue_DivAssign, V::Int64(9), V::Ptr(nullptr), V::Int64(9), badDivI64Ptr.c_str()},
        {"int64 / int32 by 0", RValue_DivAssign, V::Int64(9), V::Int32(0), V::Int64(9), "divide by zero"},
        {"int64 min / -1", RValue_DivAssign, V::Int64(INT64_MIN), V::Int64(-1), V::Int64(INT64_MIN), ""},
        {"int64 / real", RValue_DivAssign, V::Int64(9), V::Real(2), V::Real(4.5), ""},
        {"undefined / real", RValue_DivAssign, V::Undefined(), V::Real(1), V::Undefined(), badDivUndef.c_str()},
        // %=
        {"real % 0", RValue_ModAssign, V::Real(7.5), V::Real(0), V::Real(kNaN), "unable to mod by 0"},
        {"real % NaN", RValue_ModAssign, V::Real(7.5), V::Real(kNaN), V::Real(kNaN), "unable to mod by 0"},
        {"real % real", RValue_ModAssign, V::Real(-7.5), V::Real(2), V::Real(-1.5), ""},
        {"real % pointer", RValue_ModAssign, V::Real(1), V::Ptr(nullptr), V::Real(1), badModRealPtr.c_str()},
        {"string % real", RValue_ModAssign, V::Str("7"), V::Real(4), V::Real(3), ""},
        {"string % 0", RValue_ModAssign, V::Str("7"), V::Real(0), V::Real(kNaN), "unable to mod by 0"},
        {"int32 % int32 takes the sign of v", RValue_ModAssign, V::Int32(-7), V::Int32(3), V::Int32(-1), ""},
        {"int32 % int32 by 0", RValue_ModAssign, V::Int32(7), V::Int32(0), V::Int32(7), "unable to mod by 0"},
        {"int32 min % -1", RValue_ModAssign, V::Int32(INT32_MIN), V::Int32(-1), V::Int32(0), ""},
        {"int32 % int64", RValue_ModAssign, V::Int32(7), V::Int64(4), V::Int64(3), ""},
        {"int32 % real", RValue_ModAssign, V::Int32(7), V::Real(2.5), V::Real(2), ""},
        {"int32 % pointer", RValue_ModAssign, V::Int32(7), V::Ptr(nullptr), V::Int32(7), badModPtr.c_str()},
        {"int64 % int32", RValue_ModAssign, V::Int64(-7), V::Int32(3), V::Int64(-1), ""},
        {"int64 % int64 by 0", RValue_ModAssign, V::Int64(7), V::Int64(0), V::Int64(7), "unable to mod by 0"},
        {"int64 % real 0", RValue_ModAssign, V::Int64(7), V::Real(0), V::Real(kNaN), "unable to mod by 0"},
        {"undefined % real", RValue_ModAssign, V::Undefined(), V::Real(2), V::Undefined(), badModUndef.c_str()},
    };
    return cases;
}

TEST(ValueOps, CompoundAssignmentsOverKindPairs)
{
    for (const Case& c : Cases()) {
        // One capture for each row, so a report from an earlier row cannot be taken for this
        // one's.
        ReportCapture reports;
        // The operator overwrites its left operand, and the next test reads the same table again,
        // so the row itself must stay as it was.
        Value lhs = c.lhs;
        c.op(lhs.p(), c.rhs.p());
        EXPECT_TRUE(SameValue(lhs.v, c.expected.v)) << c.name;
        // This runs for rows without a report too, so an unexpected report fails a row even when
        // its value is right.
        EXPECT_EQ(reports.Only(), c.report) << c.name;
    }
}

// Reruns the reporting rows with a report that leaves the operator by exception. The operator must
// not have stored anything by then: 7.5 % 0 ends as NaN when the report returns, but must still be
// 7.5 here.
TEST(ValueOps, AThrowingReportLeavesTheLeftOperandUnchanged)
{
    for (const Case& c : Cases()) {
        // A row without a report has nothing to throw, so EXPECT_THROW would fail on it.
        if (!*c.report) continue;
        ReportCapture reports(/*throwing=*/true);
        Value lhs = c.lhs;
        EXPECT_THROW(c.op(lhs.p(), c.rhs.p()), ReportCapture::Thrown) << c.name;
        // Compares with the row's lhs and not with expected, since the two differ in rows such as
        // "x" minus 2.
        EXPECT_TRUE(SameValue(lhs.v, c.lhs.v)) << c.name;
    }
}

// Both arguments are the same RValue, so writing the result also changes the right operand.
TEST(ValueOps, SelfAssignmentForms)
{
    Value s = Value::Str("ab");
    // An operator that released the left string before reading the right one would lose the text
    // it still has to append.
    RValue_AddAssign(s.p(), s.p());
    EXPECT_EQ(s.Text(), "abab");
    Value n = Value::Int32(21);
    RValue_AddAssign(n.p(), n.p());
    EXPECT_TRUE(SameValue(n.v, Value::Int32(42).v));
}

// An assignment may replace the value and the kind, but the flags belong to the place that holds
// the value and must survive. Both a string append and a change of kind are tried.
TEST(ValueOps, ResultsKeepTheMemberFlags)
{
    Value s = Value::Str("a");
    s->flags = RVALUE_FLAGS_MEMBER;
    // The temporary right operand lives until the end of the full expression, so its pointer stays
    // valid throughout the call.
    RValue_AddAssign(s.p(), Value::Str("b").p());
    EXPECT_EQ(s.Text(), "ab");
    EXPECT_EQ(s->flags, RVALUE_FLAGS_MEMBER);

    Value i = Value::Int32(1);
    i->flags = RVALUE_FLAGS_MEMBER;
    // 1 + 0.5 turns the int32 into a real, so the kind has to be rewritten here without resetting
    // the flags next to it.
    RValue_AddAssign(i.p(), Value::Real(0.5).p());
    EXPECT_TRUE(SameValue(i.v, Value::Real(1.5).v));
    EXPECT_EQ(i->flags, RVALUE_FLAGS_MEMBER);
}

TEST(ValueOps, PlainNumberAdditions)
{
    // The plain int 1 is reported with type 0, the same number a real operand gets in the messages
    // of Cases().
    const std::string badInt = Bad("+=", "undefined", 5, "1", 0);
    const std::string badReal = Bad("+=", "undefined", 5, "0.50", 0);
    const struct {
        const char* name;
        Value lhs;
        // The choice affects the resulting kind: an int32 stays int32 when the int is added, even
        // when it wraps, but becomes real with the double, as 1 + 0.5 = 1.5.
        bool real;  // AddAssignReal(0.5) when set, else AddAssignInt(1)
        Value expected;
        const char* report;
    } cases[] = {
        {"real + int", Value::Real(1), false, Value::Real(2), ""},
        {"bool + int keeps bool", Value::Bool(true), false, Value::Of(KIND_BOOL, 0x4000000000000000), ""},
        {"string + int", Value::Str("1"), false, Value::Str("1"), "unable to add a number to string"},
        {"int32 + int wraps", Value::Int32(INT32_MAX), false, Value::Int32(INT32_MIN), ""},
        {"int64 + int", Value::Int64(-1), false, Value::Int64(0), ""},
        {"undefined + int", Value::Undefined(), false, Value::Undefined(), badInt.c_str()},
        {"real + double", Value::Real(1), true, Value::Real(1.5), ""},
        {"string + double", Value::Str("1"), true, Value::Str("1"), "unable to add a number to string"},
        {"int32 + double", Value::Int32(1), true, Value::Real(1.5), ""},
        {"int64 + double", Value::Int64(1), true, Value::Real(1.5), ""},
        {"undefined + double", Value::Undefined(), true, Value::Undefined(), badReal.c_str()},
    };
    for (const auto& c : cases) {
        ReportCapture reports;
        Value v = c.lhs;
        // The added amounts are fixed here, so the expected values and the operand texts in badInt
        // and badReal must change along with them.
        if (c.real) RValue_AddAssignReal(v.p(), 0.5);
        else RValue_AddAssignInt(v.p(), 1);
        EXPECT_TRUE(SameValue(v.v, c.expected.v)) << c.name;
        EXPECT_EQ(reports.Only(), c.report) << c.name;
    }
}

// The two directions are not mirror images for a bool: true ++ becomes real 2, while true -- stays
// a bool and becomes false. Strings are parsed first, so "4" ++ gives real 5, and integers wrap at
// both ends of their range.
TEST(ValueOps, IncrementAndDecrement)
{
    // There is no second operand, so the message names the same operand on both sides.
    const std::string badInc = Bad("++", "undefined", 5, "undefined", 5);
    const std::string badDec = Bad("--", "", 12, "", 12);
    const struct {
        const char* name;
        Value v;
        bool increment;
        Value expected;
        const char* report;
    } cases[] = {
        {"real ++", Value::Real(1), true, Value::Real(2), ""},
        {"bool ++ becomes real", Value::Bool(true), true, Value::Real(2), ""},
        {"bool -- stays bool", Value::Bool(true), false, Value::Bool(false), ""},
        {"string ++", Value::Str("4"), true, Value::Real(5), ""},
        {"string --", Value::Str("4"), false, Value::Real(3), ""},
        {"int32 ++ wraps", Value::Int32(INT32_MAX), true, Value::Int32(INT32_MIN), ""},
        {"int64 --", Value::Int64(INT64_MIN), false, Value::Int64(INT64_MAX), ""},
        {"undefined ++", Value::Undefined(), true, Value::Undefined(), badInc.c_str()},
        {"null --", Value::Null(), false, Value::Null(), badDec.c_str()},
    };
    for (const auto& c : cases) {
        ReportCapture reports;
        Value v = c.v;
        if (c.increment) RValue_Increment(v.p());
        else RValue_Decrement(v.p());
        EXPECT_TRUE(SameValue(v.v, c.expected.v)) << c.name;
        EXPECT_EQ(reports.Only(), c.report) << c.name;
    }
}

// These forms write to a separate result and must leave their operands alone. The operands are
// therefore shared by all rows and checked once after the loop.
TEST(ValueOps, BinaryForms)
{
    Value two = Value::Real(2);
    Value ab = Value::Str("ab");
    Value three32 = Value::Int32(3);
    const struct {
        const char* name;
        // Only a lambda without captures converts to a function pointer, so the operands arrive as
        // parameters and each row leaves those it does not use unnamed.
        void (*run)(RValue* r, Value& two, Value& ab, Value& three32);
        // The kind depends on the form and not only on the operands. With int32 3, AddInt of 4
        // stays int32 7, but IntAdd with 4 on the left gives real 7, and SubInt and MulInt also
        // give reals. Int64Mul by 5 gives int64 15.
        Value expected;
    } cases[] = {
        {"Add", [](RValue* r, Value& t, Value&, Value& i) { RValue_Add(r, i.p(), t.p()); }, Value::Real(5)},
        {"AddInt", [](RValue* r, Value&, Value&, Value& i) { RValue_AddInt(r, i.p(), 4); }, Value::Int32(7)},
        {"IntAdd", [](RValue* r, Value&, Value&, Value& i) { RValue_IntAdd(r, 4, i.p()); }, Value::Real(7)},
        {"RealSub", [](RValue* r, Value&, Value&, Value& i) { RValue_RealSub(r, 0.5, i.p()); }, Value::Real(-2.5)},
        {"SubInt", [](RValue* r, Value&, Value&, Value& i) { RValue_SubInt(r, i.p(), 1); }, Value::Real(2)},
        {"Mul", [](RValue* r, Value& t, Value& s, Value&) { RValue_Mul(r, t.p(), s.p()); }, Value::Str("abab")},
        {"RealMul", [](RValue* r, Value&, Value& s, Value&) { RValue_RealMul(r, 3, s.p()); }, Value::Str("ababab")},
        {"MulInt", [](RValue* r, Value&, Value&, Value& i) { RValue_MulInt(r, i.p(), 2); }, Value::Real(6)},
        {"MulReal", [](RValue* r, Value& t, Value&, Value&) { RValue_MulReal(r, t.p(), 0.25); }, Value::Real(0.5)},
        {"Int64Mul", [](RValue* r, Value&, Value&, Value& i) { RValue_Int64Mul(r, 5, i.p()); }, Value::Int64(15)},
    };
    for (const auto& c : cases) {
        // A new result for each row, so no value left by the previous form can satisfy the check.
        Value r;
        c.run(r.p(), two, ab, three32);
        EXPECT_TRUE(SameValue(r.v, c.expected.v)) << c.name;
    }
    // The operands are unchanged.
    EXPECT_TRUE(SameValue(two.v, Value::Real(2).v));
    EXPECT_EQ(ab.Text(), "ab");
    EXPECT_TRUE(SameValue(three32.v, Value::Int32(3).v));
}

// When the report throws, the caller gets no usable result, so the form must clear what it had
// already put in r before the exception passes on.
TEST(ValueOps, BinaryFormReleasesItsResultWhenTheReportThrows)
{
    Value one = Value::Str("1");
    Value r;
    {
        ReportCapture reports(/*throwing=*/true);
        EXPECT_THROW(RValue_Add(r.p(), one.p(), Value::Real(2).p()), ReportCapture::Thrown);
        // The message is still recorded although the report threw, so the text can be checked
        // after the exception was caught.
        EXPECT_EQ(reports.Only(), "unable to add a number to string");
    }
    // An undefined result holds no string, so nothing is left for the caller to release.
    EXPECT_EQ(r->kind, KIND_UNDEFINED);
    // A count of 1 means that only `one` still holds the string; a reference left behind would
    // show as 2.
    EXPECT_EQ(one->str->count.load(), 1);  // the copy made for the result was released
}

// 2e9 copies of two characters would make 4e9 characters. The count alone fits in an int32 but the
// length does not, so checking only the count would miss this case. The refusal also leaves the
// left operand as it was, though the report returns normally.
TEST(ValueOps, RepetitionTooLongForAStringIsRefused)
{
    ReportCapture reports;
    Value v = Value::Real(2e9);
    RValue_MulAssign(v.p(), Value::Str("ab").p());
    EXPECT_EQ(reports.Only(), "string too long");
    EXPECT_TRUE(SameValue(v.v, Value::Real(2e9).v));
}

}  // namespace value_ops_test
