// The array built-ins that create arrays, access single elements and edit in place: results by
// table, the range rule, the reports, and arrays shared by several holders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/value_convert.h"
#include "script/builtins.h"
#include "script/math_registration.h"
#include "support/builtin_call.h"
#include "support/error_capture.h"
#include "support/value_fixtures.h"

namespace array_builtins_test {

// R, S and Arr keep the table rows short; plain doubles do not turn into script values by
// themselves here, so each row wraps them.
Value R(double x) { return Value::Real(x); }
Value S(const char* s) { return Value::Str(s); }

Value Arr(const std::vector<double>& xs) { return Test_Reals(xs); }

class ArrayBuiltins : public MathFamilyTest {};

// Calls an in-place built-in on a fresh array and returns the array's text afterwards.
std::string After(const char* name, const std::vector<double>& start, const std::vector<Value>& rest)
{
    // The argument vector holds a second Value for the same array, so the text read from a after
    // the call shows what the built-in wrote through the other holder. The call's own result is
    // dropped.
    Value a = Arr(start);
    std::vector<Value> args{a};
    args.insert(args.end(), rest.begin(), rest.end());
    Test_Call(name, args);
    return Test_Text(a);
}

// Each row gives the starting reals, the arguments after the array, and the text expected
// afterwards. A negative position counts from the end: inserting at -1 in two elements lands at
// index 1 and gives 1,9,2, while -10 is held at the start. Writing past the end fills the gap with
// zeros, so inserting 9 at index 3 of a one-element array gives 1,0,0,9.
TEST_F(ArrayBuiltins, EditingInPlaceByTable)
{
    // With true a report raises instead of returning, so a row that reports unexpectedly stops the
    // test at that call instead of going on to the text comparison.
    ErrorScope errors(true);
    // For array_copy the rest is destination index, source array, source offset and length.
    // Destination -1 in two elements is index 1; source offset 2 with length -2 reads 7 then 6,
    // and writing them at 1 and 2 grows the array to 0,7,6. For array_delete a negative count runs
    // backward: offset 2 with -2 removes indices 2 and 1, but offset 3 with -2 spends one step on
    // the absent index 3 and removes only index 2.
    const struct {
        const char* name;
        std::vector<double> start;
        std::vector<Value> rest;
        const char* expected;
    } cases[] = {
        {"array_push", {1}, {R(2), R(3)}, "[ 1,2,3 ]"},
        {"array_insert", {1, 2}, {R(-1), R(9)}, "[ 1,9,2 ]"},
        {"array_insert", {1}, {R(3), R(9)}, "[ 1,0,0,9 ]"},
        {"array_insert", {1, 2}, {R(-10), R(7), R(8)}, "[ 7,8,1,2 ]"},
        {"array_insert", {1, 2}, {R(0), R(5)}, "[ 5,1,2 ]"},
        {"array_delete", {1, 2, 3}, {R(1), R(5)}, "[ 1 ]"},
        {"array_delete", {1, 2, 3}, {R(2), R(-2)}, "[ 1 ]"},
        {"array_delete", {1, 2, 3}, {R(3), R(-2)}, "[ 1,2 ]"},
        {"array_delete", {1, 2, 3}, {R(-1), R(1)}, "[ 1,2 ]"},
        {"array_delete", {1, 2, 3}, {R(0), R(0)}, "[ 1,2,3 ]"},
        {"array_resize", {1, 2, 3}, {R(1)}, "[ 1 ]"},
        {"array_resize", {1}, {R(3)}, "[ 1,0,0 ]"},
        {"array_resize", {1}, {R(-4)}, "[  ]"},
        {"array_set", {1, 2}, {R(3), R(7)}, "[ 1,2,0,7 ]"},
        {"array_copy", {0, 0, 0, 0}, {R(1), Arr({5, 6, 7}), R(0), R(2)}, "[ 0,5,6,0 ]"},
        {"array_copy", {0, 0}, {R(-1), Arr({5, 6, 7}), R(2), R(-2)}, "[ 0,7,6 ]"},  // a backward span reverses
        {"array_copy", {0, 0}, {R(1), Arr({5, 6, 7}), R(5), R(-1)}, "[ 0,7 ]"},     // past the end: from the last
        {"array_copy", {1, 2}, {R(0), Arr({5, 6}), R(0), R(0)}, "[ 1,2 ]"},         // empty span
    };
    for (const auto& c : cases) EXPECT_EQ(After(c.name, c.start, c.rest), c.expected) << c.name;
}

// Source and destination are the same array and the spans overlap. With destination 1 and source
// 0, a plain forward loop would read back what it had just written and give 1,1,1,1,1 instead of
// 1,1,2,3,4. Destination 0 with source 1 covers the overlap the other way round.
TEST_F(ArrayBuiltins, CopyWithinOneArrayReadsEveryElementBeforeWritingIt)
{
    ErrorScope errors(true);
    for (const auto& [dest, src, expected] : std::vector<std::tuple<double, double, const char*>>{
             {1, 0, "[ 1,1,2,3,4 ]"}, {0, 1, "[ 2,3,4,5,5 ]"}, {3, 0, "[ 1,2,3,1,2,3,4,5 ]"}}) {
        Value a = Arr({1, 2, 3, 4, 5});
        // The row with destination 3 copies all five elements, so it writes indices 3 to 7 and
        // must grow the array to eight elements while that array is also the source. The other
        // rows copy four and stay within the length.
        Test_Call("array_copy", {a, R(dest), a, R(src), R(dest == 3 ? 5 : 4)});
        EXPECT_EQ(Test_Text(a), expected) << dest << " " << src;
    }
}

TEST_F(ArrayBuiltins, CreationAndAccess)
{
    ErrorScope errors(true);
    EXPECT_EQ(Test_Text(Test_Call("array_create", {R(3)})), "[ 0,0,0 ]");
    EXPECT_EQ(Test_Text(Test_Call("array_create", {R(2), S("x")})), "[ \"x\",\"x\" ]");
    // With size 0 the fill value goes unused. A negative size and a missing size also give an
    // empty array rather than a report.
    EXPECT_EQ(Test_Text(Test_Call("array_create", {R(0), R(5)})), "[  ]");
    EXPECT_EQ(Test_Text(Test_Call("array_create", {R(-1)})), "[  ]");
    EXPECT_EQ(Test_Text(Test_Call("array_create", {})), "[  ]");

    // The checks below share this array and edit it in turn, so their order matters: the expected
    // results of pre, post, pop and shift depend on the calls before them.
    Value a = Arr({4, 5, 6});
    EXPECT_EQ(Test_Call("array_length", {a})->real, 3);
    EXPECT_EQ(Test_Call("array_length_1d", {Arr({})})->real, 0);
    // The two length queries answer a non-array differently: array_length gives undefined,
    // array_height_2d gives 0.
    EXPECT_EQ(Test_Call("array_length", {R(5)})->kind, KIND_UNDEFINED);
    EXPECT_EQ(Test_Call("array_height_2d", {R(5)})->real, 0);
    EXPECT_EQ(Test_Call("array_height_2d", {a})->real, 3);
    // Only entry 1 is an array. Asking for the row length of the string at 2, or of the missing
    // entries -1 and 9, gives 0 and no report.
    Value nested = Test_Array({R(1), Arr({1, 2}), S("s")});
    EXPECT_EQ(Test_Call("array_length_2d", {nested, R(1)})->real, 2);
    EXPECT_EQ(Test_Call("array_length_2d", {nested, R(2)})->real, 0);
    EXPECT_EQ(Test_Call("array_length_2d", {nested, R(-1)})->real, 0);
    EXPECT_EQ(Test_Call("array_length_2d", {nested, R(9)})->real, 0);
    EXPECT_EQ(Test_Call("array_get", {a, R(2)})->real, 6);
    EXPECT_EQ(Test_Call("array_get_2D", {nested, R(1), R(1)})->real, 2);
    EXPECT_EQ(Test_Call("array_first", {a})->real, 4);
    EXPECT_EQ(Test_Call("array_last", {a})->real, 6);
    EXPECT_EQ(Test_Call("array_first", {Arr({})})->kind, KIND_UNDEFINED);
    // The pre form answers the value just stored, the post form the value it replaced. Element 0
    // goes from 4 to 9 and then to 8, and both calls answer 9. Pop then takes 6 and shift takes
    // the 8, leaving only 5.
    EXPECT_EQ(Test_Call("array_set_pre", {a, R(0), R(9)})->real, 9);
    EXPECT_EQ(Test_Call("array_set_post", {a, R(0), R(8)})->real, 9);
    EXPECT_EQ(Test_Call("array_pop", {a})->real, 6);
    EXPECT_EQ(Test_Call("array_shift", {a})->real, 8);
    EXPECT_EQ(Test_Text(a), "[ 5 ]");
    EXPECT_EQ(Test_Call("array_pop", {Arr({})})->kind, KIND_UNDEFINED);
    // Both writes go into the inner array 1,2. The first makes it 7,2; the second stores 9 at
    // index 3 and fills index 2 with 0, which gives 7,2,0,9.
    Test_Call("array_set_2D", {nested, R(1), R(0), R(7)});
    EXPECT_EQ(Test_Call("array_set_2D_post", {nested, R(1), R(3), R(9)})->kind, KIND_UNDEFINED);  // past the end: nothing before
    EXPECT_EQ(Test_Text(nested), "[ 1,[ 7,2,0,9 ],\"s\" ]");

    // The operands are built separately, so equality has to come from comparing the nested
    // contents and not from sharing one array.
    EXPECT_EQ(Test_Call("array_equals", {Test_Array({R(1), Arr({2, 3})}), Test_Array({R(1), Arr({2, 3})})})->kind, KIND_BOOL);
    EXPECT_EQ(Test_Call("array_equals", {Test_Array({R(1), Arr({2, 3})}), Test_Array({R(1), Arr({2, 3})})})->real, 1);
    EXPECT_EQ(Test_Call("array_equals", {Arr({1}), Arr({1, 2})})->real, 0);
    EXPECT_EQ(Test_Call("array_equals", {Arr({1}), Arr({1.000001})})->real, 1);  // within the epsilon
}

TEST_F(ArrayBuiltins, CreateExtCallsFromTheLastIndex)
{
    ErrorScope errors(true);
    // Static, because the callback captures nothing and can still reach it. It outlives the test
    // body, so it is cleared before use in case the test runs again in the same process.
    static std::vector<double> calls;
    calls.clear();
    const Value square = Test_Method([](RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
        // The argument is the index to fill. Calls come as 2, 1, 0, yet each square lands at its
        // own index, so the array reads 0,1,4.
        calls.push_back(args[0].real);
        RValue_FromReal(&result, args[0].real * args[0].real);
    });
    EXPECT_EQ(Test_Text(Test_Call("array_create_ext", {R(3), square})), "[ 0,1,4 ]");
    EXPECT_EQ(calls, (std::vector<double>{2, 1, 0}));
}

// The prefix in a text is not always the name that was called: array_get_2D reports a range error
// as array_get_2d but a wrong entry as array_get_2D. A setter reports a negative index that
// reaches before the start, such as -3 with two elements; an index past the end grows the array
// instead, as the editing table shows.
TEST_F(ArrayBuiltins, Reports)
{
    Test_ExpectReports({
        {"array_get", {R(5), R(0)}, "array_get :: argument 0 is not an array 0(00000000)"},
        {"array_get", {Value::Of(KIND_ARRAY, 0), R(0)}, "array_get :: takes 2 arguments"},
        {"array_get", {Arr({1}), R(4)}, "array_get :: Index [4] out of range [1]"},
        {"array_set", {R(1), R(0), R(1)}, "array_set :: argument 0 is not an array"},
        {"array_set", {Arr({1}), R(0)}, "array_set :: takes 3 arguments"},
        {"array_set", {Arr({1}), R(-1), R(1)}, "array_set :: variable Index [-1] out of range [1]"},
        {"array_set_pre", {Arr({1, 2}), R(-3), R(1)}, "array_set_pre :: variable Index [-3] out of range [2]"},
        {"array_set_post", {S("x"), R(0), R(1)}, "array_set_post :: argument 0 is not an array"},
        {"array_get_2D", {Arr({1}), R(0)}, "array_get_2D :: takes 3 arguments"},
        {"array_get_2D", {Arr({1}), R(0), R(0)}, "array_get_2D :: first referenced entry is not an array"},
        {"array_get_2D", {Arr({1}), R(3), R(0)}, "array_get_2d :: variable Index [3] out of range [1]"},
        {"array_set_2D", {Arr({1}), R(0), R(0)}, "array_set_2d :: takes 4 arguments"},
        {"array_set_2D", {R(1), R(0), R(0), R(1)}, "array_set_2d :: argument 0 is not an array"},
        {"array_set_2D_pre", {Arr({1}), R(0), R(0), R(1)}, "array_set_2D_pre :: first referenced entry is not an array"},
        {"array_set_2D_post", {Arr({1}), R(-1), R(0), R(1)}, "array_set_2d_post :: variable Index [-1] out of range [1]"},
        {"array_copy", {Arr({1}), R(0), Arr({1}), R(0)}, "array_copy :: takes 5 arguments"},
        {"array_delete", {Arr({1}), R(0)}, "array_delete :: takes 3 arguments."},
        {"array_equals", {Arr({1})}, "array_equals :: takes 2 arguments"},
        {"array_push", {R(1), R(2)}, "array_push :: argument 0 is not an array"},
        {"array_create_ext", {R(2), S("f")}, "array_create_ext :: argument 1 is neither a method or a function"},
    });
}

TEST_F(ArrayBuiltins, InPlaceEditsReachEveryHolderAndRefuseImmutableArrays)
{
    ErrorScope raising(true);
    Value a = Arr({1, 2});
    Value other = a;  // a second holder of the same array
    Test_Call("array_push", {a, R(3)});
    EXPECT_EQ(Test_Text(other), "[ 1,2,3 ]");
    // The push made the array longer, yet both holders still point at the same array object:
    // growth happens inside it and does not split the holders.
    EXPECT_EQ(a->arr, other->arr);

    // The flag sits on the shared array, not on one Value, so it binds every holder.
    a->arr->arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    // All six get the same arguments, although they need different ones; the refusal is expected
    // whatever the rest of the arguments are.
    for (const char* name : {"array_push", "array_insert", "array_resize", "array_pop", "array_delete", "array_sort"}) {
        EXPECT_EQ(RaisedMessage([&] {
                      Test_Call(name, {a, R(0), R(1)});
                  }),
                  std::string(name) + " :: argument 0 cannot be an immutable array");
    }
    // A refused call must not leave a partial edit behind.
    EXPECT_EQ(Test_Text(a), "[ 1,2,3 ]");
    a->arr->arrayFlags = 0;
}

}  // namespace array_builtins_test
