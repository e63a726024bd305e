// The array walks: ranges forward and backward, callbacks (including ones that edit the array they
// walk), sorting (orders, stability, comparator errors), shuffles and the set operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/gc.h"
#include "core/value_convert.h"
#include "script/array_builtins_internal.h"
#include "script/builtins.h"
#include "script/error.h"
#include "script/math_registration.h"
#include "script/random.h"
#include "support/builtin_call.h"
#include "support/error_capture.h"
#include "support/value_fixtures.h"

namespace array_walk_test {

Value R(double x) { return Value::Real(x); }
Value S(const char* s) { return Value::Str(s); }
Value B(bool b) { return Value::Bool(b); }

Value Arr(const std::vector<double>& xs) { return Test_Reals(xs); }

// The indices the predicate saw, and its answer: element < 3.
std::vector<double> g_seen;
// The walk passes the element in args[0] and its index in args[1]. Recording the index lets a test
// check the order of the visits as well as the result.
void BelowThree(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    g_seen.push_back(args[1].real);
    RValue_FromBool(&result, RValue_ToReal(&args[0]) < 3);
}
void Double(RValue& result, CInstance*, CInstance*, int, RValue* args) { RValue_FromReal(&result, args[0].real * 2); }
// A sum does not depend on the order of its operands, so the reduce checks hold whichever argument
// carries the running value.
void Add(RValue& result, CInstance*, CInstance*, int, RValue* args) { RValue_FromReal(&result, args[0].real + args[1].real); }

class ArrayWalks : public MathFamilyTest {
protected:
    // The seen indices live in a global that outlasts each fixture. Without the clear, indices
    // left by an earlier test would break the comparison of the whole list.
    void SetUp() override
    {
        MathFamilyTest::SetUp();
        g_seen.clear();
    }
    // These members are built along with the fixture object, before SetUp runs, so making a method
    // value must not rely on anything SetUp prepares.
    const Value below3_ = Test_Method(BelowThree);
    const Value double_ = Test_Method(Double);
    const Value add_ = Test_Method(Add);
};

// A negative offset counts from the end and is held at 0 when it reaches too far; a negative
// length walks backward. With five elements, offset -1 and length -3 start at index 4 and visit 4,
// 3, 2. Offset 2 with length -9 is cut to the three indices 2, 1, 0. Offset 9 going forward finds
// nothing, and NaN for both values gives an empty span.
TEST_F(ArrayWalks, RangeRule)
{
    const struct {
        int32_t length;
        std::vector<double> args;  // offset [, length]
        int32_t start, step, count;
    } cases[] = {
        {5, {}, 0, 1, 5},       {5, {1, 3}, 1, 1, 3},    {5, {-1, -3}, 4, -1, 3},
        {5, {-9, 2}, 0, 1, 2},  {5, {9, 2}, 5, 1, 0},    {5, {5, -2}, 4, -1, 2},  // from past the end backwards: starts at the last element
        {5, {2, -9}, 2, -1, 3}, {0, {0, -1}, -1, -1, 0}, {5, {NAN, NAN}, 0, 1, 0},
    };
    ErrorScope errors(true);
    for (const auto& c : cases) {
        // Slot 0 stands where a real call has its array, and the final 1 tells ArrayRange that the
        // offset is in slot 1. A row without numbers therefore passes one argument, which selects
        // the whole array.
        std::vector<RValue> args(c.args.size() + 1);
        for (size_t k = 0; k < c.args.size(); ++k) RValue_FromReal(&args[k + 1], c.args[k]);
        const ArraySpan span = ArrayRange(c.length, static_cast<int>(args.size()), args.data(), 1);
        EXPECT_EQ(span.count, c.count) << c.length;
        // An empty span is judged by its count alone; the start and step listed in such rows are
        // not compared.
        if (c.count > 0) {
            EXPECT_EQ(span.start, c.start);
            EXPECT_EQ(span.step, c.step);
        }
    }
}

TEST_F(ArrayWalks, SearchesAndCallbacksByTable)
{
    ErrorScope errors(true);
    // The checks that use this array expect it unchanged, since the calls given it either answer a
    // value or build a new array.
    const Value a = Arr({1, 2, 3, 4, 5});
    // Indices 4, 3 and 2 hold 5, 4 and 3, none of them below 3, so the search fails with -1. With
    // length -5 it gets as far as index 1 and answers that array index, not the number of steps
    // taken.
    EXPECT_EQ(Test_Call("array_find_index", {a, below3_, R(-1), R(-3)})->real, -1);
    EXPECT_EQ(g_seen, (std::vector<double>{4, 3, 2}));
    EXPECT_EQ(Test_Call("array_find_index", {a, below3_, R(-1), R(-5)})->real, 1);
    EXPECT_EQ(Test_Text(Test_Call("array_reverse", {a, R(1), R(3)})), "[ 4,3,2 ]");
    // The span walks indices 3 and 2, that is 4 then 3, and the result is that walk reversed: 3,4.
    // The offset and length choose the walk first and the reversal applies to it.
    EXPECT_EQ(Test_Text(Test_Call("array_reverse", {a, R(3), R(-2)})), "[ 3,4 ]");
    EXPECT_EQ(Test_Text(Test_Call("array_copy_while", {a, below3_})), "[ 1,2 ]");
    // Offset 4 with length -5 visits 5, 4, 3, 2, 1, and kept elements are stored in the order
    // visited, hence 2,1. array_copy_while above stops at the first failure instead of skipping
    // it.
    EXPECT_EQ(Test_Text(Test_Call("array_filter", {a, below3_, R(4), R(-5)})), "[ 2,1 ]");
    EXPECT_EQ(Test_Text(Test_Call("array_map", {a, double_, R(3)})), "[ 8,10 ]");
    EXPECT_EQ(Test_Call("array_reduce", {Arr({1, 2, 3}), add_})->real, 6);
    // An empty walk gives back the initial value. In the next check the range starts at index 1,
    // so the sum is 10 + 2 + 3.
    EXPECT_EQ(Test_Call("array_reduce", {Arr({}), add_, R(10)})->real, 10);
    EXPECT_EQ(Test_Call("array_reduce", {Arr({1, 2, 3}), add_, R(10), R(1)})->real, 15);
    EXPECT_EQ(Test_Call("array_get_index", {a, R(4)})->real, 3);
    // Length 3 covers indices 0 to 2, so the 4 at index 3 is outside the range and is not found.
    EXPECT_EQ(Test_Call("array_get_index", {a, R(4), R(0), R(3)})->real, -1);
    EXPECT_EQ(Test_Call("array_get_index", {a, R(4.000001)})->real, 3);  // within the epsilon
    EXPECT_EQ(Test_Call("array_contains", {a, R(5)})->kind, KIND_BOOL);
    EXPECT_EQ(Test_Call("array_contains", {a, R(5)})->real, 1);
    EXPECT_EQ(Test_Call("array_contains", {a, R(5), R(0), R(4)})->real, 0);
    // With true as the third argument every listed value must be present; without it one is
    // enough, so 3,2 against 1,2 passes on the 2. An empty list of values passes, but an empty
    // array does not contain 1.
    EXPECT_EQ(Test_Call("array_contains_ext", {Arr({1, 1}), Arr({1, 2}), B(true)})->real, 1);
    EXPECT_EQ(Test_Call("array_contains_ext", {Arr({1, 3}), Arr({1, 2}), B(true)})->real, 0);
    EXPECT_EQ(Test_Call("array_contains_ext", {Arr({1, 2}), Arr({})})->real, 1);
    EXPECT_EQ(Test_Call("array_contains_ext", {Arr({}), Arr({1})})->real, 0);
    EXPECT_EQ(Test_Call("array_contains_ext", {Arr({3, 2}), Arr({1, 2})})->real, 1);
    // Over no elements, any is false and all is true, and the predicate has nothing to judge.
    EXPECT_EQ(Test_Call("array_any", {Arr({}), below3_})->real, 0);
    EXPECT_EQ(Test_Call("array_all", {Arr({}), below3_})->real, 1);
    EXPECT_EQ(Test_Call("array_all", {a, below3_, R(0), R(2)})->real, 1);
    EXPECT_EQ(Test_Call("array_any", {a, below3_, R(2)})->real, 0);

    Value inPlace = Arr({1, 5, 2, 6, 0});
    // The answer is the number kept: 1, 2 and 0 move into the first three slots, and the old 6 and
    // 0 stay behind them. Callers need this count to tell kept elements from leftovers.
    EXPECT_EQ(Test_Call("array_filter_ext", {inPlace, below3_})->real, 3);
    EXPECT_EQ(Test_Text(inPlace), "[ 1,2,0,6,0 ]");  // kept elements written from the start, not resized
    // The walk covers indices 4 and 3, so 0 stays 0 and 6 becomes 12. The reversal that follows
    // starts at index 1 and turns 2,0,12,0 into 0,12,0,2. Each call answers the number of elements
    // it walked.
    EXPECT_EQ(Test_Call("array_map_ext", {inPlace, double_, R(-1), R(-2)})->real, 2);
    EXPECT_EQ(Test_Text(inPlace), "[ 1,2,0,12,0 ]");
    EXPECT_EQ(Test_Call("array_reverse_ext", {inPlace, R(1)})->real, 4);
    EXPECT_EQ(Test_Text(inPlace), "[ 1,0,12,0,2 ]");
}

TEST_F(ArrayWalks, ReduceWithoutInitialValueOnAnEmptyWalkReports)
{
    ErrorScope raising(true);
    // The same empty array with an initial value of 10 simply answers 10; only the lack of both
    // leaves nothing to return.
    EXPECT_EQ(RaisedMessage([&] {
                  Test_Call("array_reduce", {Arr({}), add_});
              }),
              "array_reduce :: called with both empty array and no initial value");
}

// A callback that empties the array it walks ends the walk without reading freed elements.
TEST_F(ArrayWalks, CallbackThatShrinksTheArrayEndsTheWalk)
{
    ErrorScope errors(true);
    // The callbacks capture nothing and find the array through this static pointer. It has to be
    // set to the new array before each walk, or the callback would empty the previous one.
    static Value* walked;
    Value a = Test_Array({S("one"), S("two"), S("three")});
    walked = &a;
    static std::vector<std::string> texts;
    texts.clear();
    const Value shrink = Test_Method([](RValue&, CInstance*, CInstance*, int, RValue* args) {
        // The text is copied before the resize, so the record does not depend on the string
        // outliving its place in the array.
        texts.push_back(RValue_GetCString(&args[0]));
        Test_Call("array_resize", {*walked, R(0)});
    });
    Test_Call("array_foreach", {a, shrink});
    // Only the first element is visited: the walk has to compare its position with the current
    // length after each callback, not with the length it started from.
    EXPECT_EQ(texts, (std::vector<std::string>{"one"}));
    Value b = Test_Array({S("x"), S("y")});
    walked = &b;
    // One callback ran before the source became empty, so the result has one element and not the
    // two planned. Its value is not checked, because the callback sets no result.
    EXPECT_EQ(Test_Call("array_map", {b, shrink})->arr->length, 1);  // cut to the elements mapped
    // A predicate that empties the array and passes: the element it passed is gone, nothing is kept.
    const Value emptyAndPass = Test_Method([](RValue& result, CInstance*, CInstance*, int, RValue*) {
        Test_Call("array_resize", {*walked, R(0)});
        RValue_FromBool(&result, true);
    });
    Value c = Test_Array({S("p"), S("q")});
    walked = &c;
    EXPECT_EQ(Test_Text(Test_Call("array_filter", {c, emptyAndPass})), "[  ]");
    Value d = Test_Array({S("p"), S("q")});
    walked = &d;
    EXPECT_EQ(Test_Text(Test_Call("array_copy_while", {d, emptyAndPass})), "[  ]");
}

TEST_F(ArrayWalks, SortOrders)
{
    ErrorScope errors(true);
    Value a = Test_Array({R(3), R(-1), R(2.5), R(-1), R(10)});
    Test_Call("array_sort", {a, B(true)});
    EXPECT_EQ(Test_Text(a), "[ -1,-1,2.50,3,10 ]");
    Test_Call("array_sort", {a, B(false)});
    EXPECT_EQ(Test_Text(a), "[ 10,3,2.50,-1,-1 ]");
    // NaN is unordered against everything: the order around it is unspecified, the elements stay.
    Value withNaN = Test_Array({R(NAN), R(2), R(NAN), R(1)});
    Test_Call("array_sort", {withNaN, B(true)});
    // Only the length is compared, since no particular order can be expected with NaN among the
    // elements.
    EXPECT_EQ(withNaN->arr->length, 4);
    Value mixed = Test_Array({S("b"), S("a"), S("c")});
    Test_Call("array_sort", {mixed, B(true)});
    EXPECT_EQ(Test_Text(mixed), "[ \"a\",\"b\",\"c\" ]");

    // By a comparator: descending; equal elements keep their order (the sort is stable).
    const Value byFirst = Test_Method([](RValue& result, CInstance*, CInstance*, int, RValue* args) {
        // The difference is second minus first: for 1 and 2 it is positive, which places the
        // second argument ahead and gives descending order.
        RValue_FromReal(&result, args[1].arr->items[0].real - args[0].arr->items[0].real);
    });
    // The second number of each pair is its starting position. Among equal first numbers these
    // must still rise, 1 before 3 and 0 before 2, which is how stability shows in the text.
    Value pairs = Test_Array({Arr({1, 0}), Arr({2, 1}), Arr({1, 2}), Arr({2, 3}), Arr({0, 4})});
    Test_Call("array_sort", {pairs, byFirst});
    EXPECT_EQ(Test_Text(pairs), "[ [ 2,1 ],[ 2,3 ],[ 1,0 ],[ 1,2 ],[ 0,4 ] ]");

    // A large array of reals matches the standard sort.
    std::vector<Value> items;
    std::vector<double> reference;
    Random_SetSeed(4);
    for (int k = 0; k < 3000; ++k) {
        // The fixed seed repeats the same data on every run. Both lists receive the same double,
        // so the sorted values can be compared exactly, without a tolerance.
        const double x = static_cast<double>(Random_NextInt(1000)) / 7.0;
        items.push_back(R(x));
        reference.push_back(x);
    }
    Value big = Test_Array(items);
    Test_Call("array_sort", {big, B(true)});
    std::sort(reference.begin(), reference.end());
    for (int k = 0; k < 3000; ++k) ASSERT_EQ(big->arr->items[k].real, reference[static_cast<size_t>(k)]) << k;
}

TEST_F(ArrayWalks, ComparatorErrorsLeaveTheArrayWhole)
{
    static int calls;
    calls = 0;
    const Value failing = Test_Method([](RValue& result, CInstance*, CInstance*, int, RValue*) {
        // The error comes at the twentieth comparison, when the sort of ten elements is already
        // under way, so a partly sorted state would exist if the sort worked directly in the
        // array.
        if (++calls == 20) Error_Report("comparator failed");
        RValue_FromReal(&result, -1);
    });
    Value a = Test_Array({S("e"), S("d"), S("c"), S("b"), S("a"), S("f"), S("g"), S("h"), S("i"), S("j")});
    {
        ErrorScope raising(true);
        EXPECT_EQ(RaisedMessage([&] { Test_Call("array_sort", {a, failing}); }), "comparator failed");
    }
    // The starting order is back in full. Because all the strings differ, a lost or doubled
    // element would show up in the text.
    EXPECT_EQ(Test_Text(a), "[ \"e\",\"d\",\"c\",\"b\",\"a\",\"f\",\"g\",\"h\",\"i\",\"j\" ]");

    // A comparator that answers at random or empties the array never takes the sort outside it.
    ErrorScope errors(true);
    static Value* sorted;
    sorted = &a;
    const Value chaotic = Test_Method([](RValue& result, CInstance*, CInstance*, int, RValue*) {
        // The answers have nothing to do with the arguments, so they can contradict one another,
        // and now and then the array shrinks to three elements in the middle of the sort.
        RValue_FromReal(&result, static_cast<double>(Random_NextInt(3)) - 1.0);
        if (Random_NextInt(50) == 0) Test_Call("array_resize", {*sorted, R(3)});
    });
    Test_Call("array_sort", {a, chaotic});
    // The final length depends on whether and when a resize fell, so only the upper bound of ten
    // can be stated.
    EXPECT_LE(a->arr->length, 10);
    ErrorScope raising(true);
    EXPECT_EQ(RaisedMessage([&] {
                  Test_Call("array_sort", {Arr({2, 1}), S("no")});
              }),
              "array_sort :: argument 1 is neither a method or a function");
}

TEST_F(ArrayWalks, ShufflesArePermutationsThatRepeatFromASeed)
{
    ErrorScope errors(true);
    const Value a = Arr({1, 2, 3, 4, 5, 6, 7, 8});
    Random_SetSeed(21);
    const std::string first = Test_Text(Test_Call("array_shuffle", {a}));
    Random_SetSeed(21);
    // Seeding again with the same number repeats the permutation. The source still reads 1 to 8
    // afterwards, so array_shuffle works on a new array.
    EXPECT_EQ(Test_Text(Test_Call("array_shuffle", {a})), first);
    EXPECT_EQ(Test_Text(a), "[ 1,2,3,4,5,6,7,8 ]");
    Value shuffled = Test_Call("array_shuffle", {a});
    // Sorting the shuffled copy back to 1 to 8 proves that no element was lost or repeated.
    Test_Call("array_sort", {shuffled, B(true)});
    EXPECT_EQ(Test_Text(shuffled), "[ 1,2,3,4,5,6,7,8 ]");

    Value part = Arr({1, 2, 3, 4, 5});
    Test_Call("array_shuffle_ext", {part, R(-1), R(-2)});  // only indices 3 and 4 move
    // The first eight characters cover exactly the three elements outside the range; the order of
    // the last two is left open.
    EXPECT_EQ(Test_Text(part).substr(0, 8), "[ 1,2,3,");
}

TEST_F(ArrayWalks, SetOperations)
{
    ErrorScope errors(true);
    // The result follows the order of the first array and drops repeats: 3 and 1 occur in all
    // three arrays, 2 does not, and the second 1 is not added again.
    EXPECT_EQ(Test_Text(Test_Call("array_intersection", {Arr({3, 1, 2, 1}), Arr({1, 3}), Arr({3, 1, 5})})), "[ 3,1 ]");
    EXPECT_EQ(Test_Text(Test_Call("array_intersection", {Arr({1, 2}), Arr({2, 2})})), "[ 2 ]");
    EXPECT_EQ(Test_Text(Test_Call("array_union", {Arr({1, 2}), Arr({2, 3}), Arr({3, 4})})), "[ 1,2,3,4 ]");
    // Values within the epsilon count as equal, and the first one met is the one kept.
    EXPECT_EQ(Test_Text(Test_Call("array_unique", {Arr({1, 1.000001, 2})})), "[ 1,2 ]");
    EXPECT_EQ(Test_Text(Test_Call("array_unique", {Test_Array({S("a"), R(1), S("a"), S("b")})})), "[ \"a\",1,\"b\" ]");
    EXPECT_EQ(Test_Text(Test_Call("array_concat", {Arr({1}), Arr({}), Arr({2, 3})})), "[ 1,2,3 ]");
    Value u = Arr({1, 2, 1, 3, 2});
    // The distinct values 1, 2, 3 are written into the first three slots and counted; the old 3
    // and 2 remain behind them, as with array_filter_ext.
    EXPECT_EQ(Test_Call("array_unique_ext", {u})->real, 3);
    EXPECT_EQ(Test_Text(u), "[ 1,2,3,3,2 ]");

    Test_ExpectReports(
        {
            {"array_concat", {Arr({1})}, "array_concat :: needs at least 2 arguments to operate on"},
            {"array_union", {Arr({1})}, "array_union :: needs at least 2 arguments to operate on"},
            {"array_intersection", {}, "array_intersection :: needs at least 2 arguments to operate on"},
            {"array_union", {Arr({1}), R(2)}, "array_union :: argument 1 is not an array"},
            {"array_map", {Arr({1}), R(-3)}, "array_map :: argument 1 is neither a method or a function"},
        },
        [](const ReportCase& c, const Value& result) {
            ASSERT_EQ(result->kind, KIND_ARRAY) << c.name;  // the new array made before the arguments were read
            EXPECT_EQ(result->arr->length, 0) << c.name;
        });
}

}  // namespace array_walk_test
