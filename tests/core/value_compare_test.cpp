// Comparison of values over pairs of kinds, the operator forms, array equality.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/object.h"
#include "core/rvalue.h"
#include "core/value_compare.h"
#include "support/value_fixtures.h"

namespace value_compare_test {

// Checks comparisons of values by the number they return and by the text they report. A table of
// rows goes through RValue_Compare, each row with its own epsilon and report flag, while the
// operator forms are tried separately because the global Math_Epsilon acts on them.
// Array_CompareDeep looks into elements, so it gets nested, unequal and self-containing arrays.
// The arrays and objects created here are handed to an ObjectKeeper, and a ReportCapture has to be
// alive before the call whose report is checked.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kEps = 0.00001;

// The payload is the bare address, so the object must outlive the value's use; callers pass
// objects already handed to an ObjectKeeper.
Value ObjectValue(QZObjectBase* o) { return Value::Of(KIND_OBJECT, reinterpret_cast<intptr_t>(o)); }

// A new array value holding the given values (the array's count belongs to the returned value).
Value MakeArray(ObjectKeeper& keep, std::vector<Value> items)
{
    RefDynamicArrayOfRValue* a = keep(Array_New());
    // The slots must exist before the loop copies into them.
    a->Resize(static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) RValue_Copy(&a->items[i], items[i].p());
    Value v;
    v->arr = a;
    v->kind = KIND_ARRAY;
    return v;
}

// Rows are filled by position, so a row that needs its own eps must also spell out report and
// message, as the NaN rows with epsilon 0 do.
struct Case {
    const char* name;
    Value l;
    Value r;
    int expected;
    bool report = false;       // the report flag
    const char* message = "";  // the report expected
    double eps = kEps;
};

// The result is more than a sign. 0 is equal and -1 or 1 is an order, but 1 also answers many
// pairs that have no order, such as NaN against 1 or int32 5 against ref 5. -2 marks undefined
// against a number or an object, so callers must not treat every negative result as "less".
TEST(ValueCompare, RulesOverKindPairs)
{
    // Two elements of one array, so that &cells[0] is certain to lie below &cells[1]; the two
    // pointer order rows depend on it.
    static int cells[2];
    ObjectKeeper keep;
    QZObjectBase* o1 = keep(QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false));
    QZObjectBase* o2 = keep(QZObjectBase_Allocate(0, KIND_UNSET, OBJKIND_STRUCT, false));
    // Allocation order does not tell which object has the lower address, so the pair is sorted
    // before the order row uses it.
    QZObjectBase* lowObj = o1 < o2 ? o1 : o2;
    QZObjectBase* highObj = o1 < o2 ? o2 : o1;
    // Same content in two separate arrays: the row "array vs another" expects 1, so RValue_Compare
    // goes by identity here and not by elements.
    Value arr = MakeArray(keep, {Value::Real(1)});
    Value arr2 = MakeArray(keep, {Value::Real(1)});
    using V = Value;
    // Some rows turn on their numbers. 1 and 1.00002 differ by 0.00002, more than the default
    // epsilon of 0.00001, hence -1. 16777217 is 2^24 + 1, which a float rounds to 16777216, so it
    // equals that int32. "4294967297" is 2^32 + 1, whose low 32 bits are 1. Pointers and objects
    // run opposite to numbers: the lower address on the left gives 1. A failed string conversion
    // is reported only with the flag set, but comparing an unset value with a number, array,
    // object or another unset one is reported even without it.
    const std::vector<Case> cases = {
        // reals and bools
        {"0.1 + 0.2 == 0.3", V::Real(0.1 + 0.2), V::Real(0.3), 0},
        {"1 < 1.00002", V::Real(1), V::Real(1.00002), -1},
        {"NaN vs NaN, epsilon 0", V::Real(kNaN), V::Real(kNaN), 0, false, "", 0.0},
        {"NaN vs NaN", V::Real(kNaN), V::Real(kNaN), 1},
        {"NaN vs 1", V::Real(kNaN), V::Real(1), 1},
        {"inf == inf", V::Real(kInf), V::Real(kInf), 0},
        {"inf > 1e308", V::Real(kInf), V::Real(1e308), 1},
        {"-inf < inf", V::Real(-kInf), V::Real(kInf), -1},
        {"bool vs real", V::Bool(true), V::Real(1), 0},
        {"marks are ignored", V::Of(KIND_REAL | KIND_MARK_DS_LIST, 0x3FF0000000000000), V::Real(1), 0},
        // reals against integers
        {"0.1 vs int32 0, epsilon 0.2", V::Real(0.1), V::Int32(0), 0, false, "", 0.2},
        {"0.1 vs int32 0", V::Real(0.1), V::Int32(0), 1},
        {"single precision", V::Real(16777217), V::Int32(16777216), 0},
        {"int32 vs real", V::Int32(1), V::Real(1.5), -1},
        {"real vs ref", V::Real(5), V::Ref(5), 0},
        {"real vs int64", V::Real(1), V::Int64(2), -1},
        {"int64 vs real", V::Int64(2), V::Real(1), 1},
        {"int64 vs NaN", V::Int64(2), V::Real(kNaN), 1},
        // bools and integers
        {"bool vs int32", V::Bool(true), V::Int32(1), 0},
        {"int32 vs bool", V::Int32(2), V::Bool(true), 1},
        {"ref vs bool", V::Ref(0), V::Bool(true), -1},
        {"bool vs int64", V::Bool(false), V::Int64(-1), 1},
        {"int64 vs bool", V::Int64(1), V::Bool(true), 0},
        {"int32 max > -1", V::Int32(INT32_MAX), V::Int32(-1), 1},
        {"int64 vs int32 sign-extended", V::Int64(0), V::Int32(-1), 1},
        {"int32 vs int64", V::Int32(-1), V::Int64(INT64_MAX), -1},
        {"int64 order by value", V::Int64(INT64_MIN), V::Int64(INT64_MAX), -1},
        {"ref vs ref", V::Ref(5), V::Ref(5), 0},
        {"int32 vs ref has no rule", V::Int32(5), V::Ref(5), 1},
        // strings
        {"b > a", V::Str("b"), V::Str("a"), 1},
        {"a < ab", V::Str("a"), V::Str("ab"), -1},
        {"unsigned bytes", V::Str("\xc3"), V::Str("a"), 1},
        {"empty == no record", V::Str(""), V::NoRecord(), 0},
        {"no record vs text", V::NoRecord(), V::Str("x"), 1},
        {"text vs no record", V::Str("x"), V::NoRecord(), 1},
        // strings against numbers
        {"string 10 == 10", V::Str("10"), V::Real(10), 0},
        {"10 == string 10", V::Real(10), V::Str("10"), 0},
        {"abc vs 10 without report", V::Str("abc"), V::Real(10), 1},
        {"abc vs 10 with report", V::Str("abc"), V::Real(10), 1, true, "unable to convert string \"abc\" to float"},
        {"NaN vs string nan, epsilon 0", V::Real(kNaN), V::Str("nan"), 1, false, "", 0.0},
        {"bool vs string true", V::Bool(true), V::Str("true"), 0},
        {"string 0 vs bool", V::Str("0"), V::Bool(true), -1},
        {"bool vs string yes", V::Bool(true), V::Str("yes"), 1, true, "unable to convert string \"yes\" to bool"},
        {"string vs int32", V::Str("7"), V::Int32(7), 0},
        {"int32 vs string", V::Int32(8), V::Str("7"), 1},
        {"string low 32 bits", V::Str("4294967297"), V::Int32(1), 0},
        {"string vs ref", V::Str("x"), V::Ref(1), 1, true, "unable to convert string \"x\" to int64"},
        {"int64 vs string", V::Int64(-5), V::Str("-4"), -1},
        {"string vs int64", V::Str("9000000000"), V::Int64(9000000000), 0},
        // arrays, pointers, objects
        {"null array vs undefined", V::Of(KIND_ARRAY, 0), V::Undefined(), 0},
        {"undefined vs array", V::Undefined(), arr, 1},
        {"array vs itself", arr, arr, 0},
        {"array vs another", arr, arr2, 1},
        {"array vs real", arr, V::Real(1), 1},
        {"array vs real with report", arr, V::Real(1), 1, true, "Illegal array use"},
        {"bool vs array with report", V::Bool(true), arr, 1, true, "Illegal array use"},
        {"pointer vs same", V::Ptr(&cells[0]), V::Ptr(&cells[0]), 0},
        {"lower pointer first", V::Ptr(&cells[0]), V::Ptr(&cells[1]), 1},
        {"higher pointer first", V::Ptr(&cells[1]), V::Ptr(&cells[0]), -1},
        {"lower object first", ObjectValue(lowObj), ObjectValue(highObj), 1},
        {"object vs same", ObjectValue(o1), ObjectValue(o1), 0},
        // undefined
        {"undefined vs real", V::Undefined(), V::Real(1), -2},
        {"int64 vs undefined", V::Int64(1), V::Undefined(), -2},
        {"object vs undefined", ObjectValue(o1), V::Undefined(), -2},
        {"undefined vs undefined", V::Undefined(), V::Undefined(), 0},
        // unset
        {"unset vs real", V::Unset(), V::Real(1), 0, false, "Cannot compare unset variables"},
        {"array vs unset", arr, V::Unset(), 0, false, "Cannot compare unset variables"},
        {"unset vs struct", V::Unset(), ObjectValue(o1), 0, false, "Cannot compare unset variables"},
        {"unset vs unset", V::Unset(), V::Unset(), 0, true, "Cannot compare unset variables"},
        {"ref vs unset", V::Ref(1), V::Unset(), 0, false, "Cannot compare unset variables"},
        {"unset vs string", V::Unset(), V::Str("a"), 1},
        {"unset vs undefined", V::Unset(), V::Undefined(), 1},
        {"string vs unset", V::Str("a"), V::Unset(), 1},
        // pairs without a rule
        {"real vs null", V::Real(1), V::Null(), -1},
        {"null vs real", V::Null(), V::Real(1), 1},
        {"string vs undefined", V::Str("a"), V::Undefined(), 1},
        {"real vs pointer", V::Real(0), V::Ptr(nullptr), -1},
        {"string vs array", V::Str("a"), arr, 1},
        {"real vs vec3", V::Real(0), V::Of(KIND_VEC3, 0), -1},
        {"real vs a kind outside the table", V::Real(0), V::Of(20, 0), -1},
    };
    for (const Case& c : cases) {
        // A fresh capture for each row keeps one row's report from being counted against the next.
        ReportCapture reports;
        EXPECT_EQ(RValue_Compare(c.l.p(), c.r.p(), c.eps, c.report), c.expected) << c.name;
        // An empty message is a check too: the row must then have reported nothing.
        EXPECT_EQ(reports.Only(), c.message) << c.name;
    }
}

// The forms turn the comparison result into a bool. Undefined against a number compares as -2, and
// that must make every ordering and equality false and only "not equals" true; a form that tested
// for "below zero" would wrongly call undefined less than 1.
TEST(ValueCompare, OperatorForms)
{
    ReportCapture reports;
    const Value undef = Value::Undefined();
    EXPECT_FALSE(RValue_LessInt(undef.p(), 1));
    EXPECT_FALSE(RValue_LessEqualInt(undef.p(), 1));
    EXPECT_FALSE(RValue_GreaterInt(undef.p(), 1));
    EXPECT_FALSE(RValue_GreaterEqualInt(undef.p(), 1));
    EXPECT_FALSE(RValue_EqualsInt(undef.p(), 1));
    EXPECT_TRUE(RValue_NotEqualsInt(undef.p(), 1));
    EXPECT_FALSE(RValue_Less(undef.p(), Value::Real(1).p()));
    EXPECT_FALSE(RValue_GreaterEqualReal(undef.p(), 1.0));

    // This is 0.000001 above 2, within the epsilon, so it counts as equal to 2: "less or equal"
    // holds although the number is larger, and "greater" fails.
    const Value x = Value::Real(2.000001);
    EXPECT_TRUE(RValue_EqualsInt(x.p(), 2));
    EXPECT_TRUE(RValue_LessEqualInt(x.p(), 2));
    EXPECT_TRUE(RValue_GreaterEqualInt(x.p(), 2));
    EXPECT_FALSE(RValue_GreaterInt(x.p(), 2));
    EXPECT_TRUE(RValue_GreaterReal(x.p(), 1.5));
    EXPECT_TRUE(RValue_Greater(x.p(), Value::Int32(1).p()));
    EXPECT_TRUE(RValue_GreaterEqual(x.p(), Value::Real(2).p()));
    EXPECT_TRUE(RValue_LessEqual(x.p(), Value::Real(2).p()));

    // As doubles, INT64_MAX and INT64_MAX - 1 both round to 2^63 and would look equal, so the
    // int64 forms have to compare as integers for the "less" check below to hold.
    const Value big = Value::Int64(INT64_MAX);
    EXPECT_TRUE(RValue_EqualsInt64(big.p(), INT64_MAX));
    EXPECT_TRUE(RValue_LessInt64(Value::Int64(INT64_MAX - 1).p(), INT64_MAX));
    EXPECT_TRUE(RValue_LessEqualInt64(big.p(), INT64_MAX));
    EXPECT_FALSE(RValue_GreaterInt64(big.p(), INT64_MAX));
    // Covers everything so far, so comparing undefined through these forms reports nothing.
    EXPECT_TRUE(reports.messages().empty());

    // Equality never reports a failed conversion; ordering does.
    const Value abc = Value::Str("abc");
    EXPECT_TRUE(RValue_NotEquals(abc.p(), Value::Real(10).p()));
    EXPECT_TRUE(reports.messages().empty());
    // The failed conversion compares as 1, so "less" is false, and the report is left for the next
    // line to check.
    EXPECT_FALSE(RValue_LessInt(abc.p(), 10));
    EXPECT_EQ(reports.Only(), "unable to convert string \"abc\" to float");
}

TEST(ValueCompare, TheGlobalEpsilonDrivesTheOperatorForms)
{
    // Math_Epsilon is shared by the whole program, so the old value must be put back or later
    // tests would compare with 0.5.
    const double saved = Math_Epsilon;
    Math_Epsilon = 0.5;
    // 1.4 and 1 differ by 0.4, which is inside an epsilon of 0.5.
    EXPECT_TRUE(RValue_EqualsInt(Value::Real(1.4).p(), 1));
    Math_Epsilon = saved;
    // Runs after the restore, so it also shows that the saved epsilon is in force again.
    EXPECT_FALSE(RValue_EqualsInt(Value::Real(1.4).p(), 1));
}

TEST(ValueCompare, ArrayEquality)
{
    ObjectKeeper keep;
    using V = Value;
    const Value a = MakeArray(keep, {V::Real(1), V::Str("x"), MakeArray(keep, {V::Real(2)})});
    // The first element is off by 0.000001, so elements are compared with an epsilon and not bit
    // by bit.
    const Value same = MakeArray(keep, {V::Real(1.000001), V::Str("x"), MakeArray(keep, {V::Real(2)})});
    const Value longer = MakeArray(keep, {V::Real(1), V::Str("x"), MakeArray(keep, {V::Real(2)}), V::Real(0)});
    const Value nestedDiffers = MakeArray(keep, {V::Real(1), V::Str("x"), MakeArray(keep, {V::Real(3)})});
    const Value nan = MakeArray(keep, {V::Real(kNaN)});
    EXPECT_EQ(Array_CompareDeep(a->arr, same->arr), 0);
    EXPECT_EQ(Array_CompareDeep(a->arr, longer->arr), 1);  // b's length minus a's
    // The sign comes from the lengths: 3 elements in a minus 4 in longer is -1.
    EXPECT_EQ(Array_CompareDeep(longer->arr, a->arr), -1);
    // Nested arrays are compared with b's element first, whose elements are then compared b's
    // element first again: [2] against [3] compares 2 with 3.
    EXPECT_EQ(Array_CompareDeep(a->arr, nestedDiffers->arr), -1);
    EXPECT_EQ(Array_CompareDeep(nestedDiffers->arr, a->arr), 1);
    // At the top level the order is swapped once only: b's 3 is compared with a's 2, giving 1. One
    // level deeper the second swap turns the same numbers into -1, as above.
    EXPECT_EQ(Array_CompareDeep(MakeArray(keep, {V::Real(2)})->arr, MakeArray(keep, {V::Real(3)})->arr), 1);
    EXPECT_EQ(Array_CompareDeep(nan->arr, nan->arr), 1);  // NaN is unequal even to itself
}

TEST(ValueCompare, ArraysThatContainThemselvesCompareWithoutEndlessRecursion)
{
    ObjectKeeper keep;
    Value a = MakeArray(keep, {Value::Real(1), Value::Real(0)});
    Value b = MakeArray(keep, {Value::Real(1), Value::Real(0)});
    // Overwrites the placeholder in slot 1 with the array itself, which closes the cycle.
    RValue_Assign(&a->arr->items[1], a.p());
    RValue_Assign(&b->arr->items[1], b.p());
    EXPECT_EQ(Array_CompareDeep(a->arr, a->arr), 0);
    // The two cycles are separate arrays, so descending into slot 1 leads back to the same pair a
    // and b. Meeting that pair again has to count as equal, or the descent would not end.
    EXPECT_EQ(Array_CompareDeep(a->arr, b->arr), 0);
    // Writes the payload directly, which is valid because the slot already holds a real.
    b->arr->items[0].real = 2;
    // Only inequality is asked for, so the test does not fix which sign a difference beside a
    // cycle gives.
    EXPECT_NE(Array_CompareDeep(a->arr, b->arr), 0);
}

TEST(ValueCompare, RealComparator)
{
    EXPECT_EQ(Real_Compare(1, 2), -1);
    EXPECT_EQ(Real_Compare(2, 1), 1);
    EXPECT_EQ(Real_Compare(1, 1), 0);
    EXPECT_EQ(Real_Compare(kNaN, 1), 1);
    EXPECT_EQ(Real_Compare(1, kNaN), 1);
    // RValue_Compare calls two infinities equal in the table above, so the two comparisons cannot
    // be swapped for each other.
    EXPECT_EQ(Real_Compare(kInf, kInf), 1);  // inf - inf is NaN
}

}  // namespace value_compare_test
