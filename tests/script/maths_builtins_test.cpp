// The maths built-ins: results by table (rounding, NaN and infinities, single-precision geometry),
// their reports, the epsilon, and the direct-call forms against the registered ones.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "core/gc.h"
#include "core/value_compare.h"
#include "core/value_convert.h"
#include "script/builtins.h"
#include "script/math_registration.h"
#include "script/maths.h"
#include "script/random.h"
#include "support/builtin_call.h"
#include "support/error_capture.h"
#include "support/value_fixtures.h"

namespace maths_builtins_test {

// Shared by the tables below. NaN is unequal to itself under ==, so rows that expect it are
// compared with SameValue, which has to take two NaNs as the same.
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

class MathsBuiltins : public MathFamilyTest {
protected:
    void TearDown() override
    {
        // Math_Epsilon is global and outlives a test. Without this reset, the 0.001 left by the
        // epsilon test would reach whichever test runs next, and the table row that expects
        // 0.00001 from math_get_epsilon could fail.
        Math_Epsilon = 0.00001;
        MathFamilyTest::TearDown();
    }
};

Value R(double x) { return Value::Real(x); }

// One call by registered name and its result. The expected value carries its kind too, so a string
// "7" and a real 7 are different results, and the rows write -0.0 where a negative zero is meant.
struct Case {
    const char* name;
    std::vector<Value> args;
    Value expected;
};

TEST_F(MathsBuiltins, ResultsByTable)
{
    // With true, a report is raised as an error instead of returning, so a row that reports cannot
    // pass on the 0 that is left behind.
    ErrorScope errors(true);
    // Some rows worked through: round takes halves to the even neighbour, 2.5 to 2 and 3.5 to 4.
    // clamp(5, 10, 0) gives 0, as when the lower bound is applied first (10) and the upper one
    // last (0). The median of 1, 3, 2, 4 is item 4 / 2 = 2 of the sorted 1, 2, 3, 4, counted from
    // zero: 3. Angles run with y pointing down, so (0, 1) lies at 270. angle_difference(10, 350)
    // is -340, wrapped to 20; 180 wraps to -180, so the range includes -180 but not 180.
    const Case cases[] = {
        {"abs", {R(-2.5)}, R(2.5)},
        {"round", {R(2.5)}, R(2)},
        {"round", {R(3.5)}, R(4)},
        {"round", {R(-2.5)}, R(-2)},
        {"round", {R(-0.5)}, R(0)},  // a positive zero
        {"round", {R(1e30)}, R(0)},
        {"round", {R(kInf)}, R(kInf)},
        {"round", {R(kNaN)}, R(kNaN)},
        {"floor", {R(-1.5)}, R(-2)},
        {"ceil", {R(-1.5)}, R(-1)},
        {"sign", {R(kNaN)}, R(-1)},
        {"sign", {R(-0.0)}, R(0)},
        {"sign", {R(3)}, R(1)},
        {"frac", {R(-2.75)}, R(-0.75)},
        {"sqr", {R(-3)}, R(9)},
        {"sqrt", {R(16)}, R(4)},
        {"log2", {R(8)}, R(3)},
        {"logn", {R(2), R(8)}, R(3)},
        {"ln", {R(0)}, R(-kInf)},
        {"power", {R(-8), R(0.5)}, R(kNaN)},
        {"power", {R(2), R(10)}, R(1024)},
        {"degtorad", {R(180)}, R(M_PI)},
        {"radtodeg", {R(M_PI)}, R(180)},
        {"dcos", {R(0)}, R(1)},
        {"darctan2", {R(1), R(1)}, R(45)},
        {"darcsin", {R(1)}, R(90)},
        {"arccos", {R(1.000001)}, R(0)},  // within the epsilon: clamped, no report
        {"min", {}, R(0)},
        {"max", {R(3), Value::Str("7"), R(7)}, Value::Str("7")},  // the winner keeps its kind; ties keep the first
        {"max", {R(kNaN), R(5)}, R(kNaN)},
        {"min", {R(4), R(-1), R(-1)}, R(-1)},
        {"mean", {}, R(0)},
        {"mean", {R(1), R(2), R(6)}, R(3)},
        {"median", {R(1), R(3), R(2), R(4)}, R(3)},  // the upper middle value
        {"median", {R(5)}, R(5)},
        {"median", {R(kNaN), R(1), R(2)}, R(2)},  // NaN sorts last
        {"clamp", {R(5), R(10), R(0)}, R(0)},
        {"clamp", {R(5), R(0), R(10)}, R(5)},
        {"lerp", {R(10), R(20), R(0.25)}, R(12.5)},
        {"point_distance", {R(0), R(0), R(3), R(4)}, R(5)},
        {"point_distance_3d", {R(0), R(0), R(0), R(2), R(3), R(6)}, R(7)},
        {"point_direction", {R(0), R(0), R(0), R(1)}, R(270)},
        {"point_direction", {R(0), R(0), R(1), R(1)}, R(315)},
        {"point_direction", {R(0), R(0), R(-1), R(0)}, R(180)},
        {"point_direction", {R(5), R(5), R(5), R(5)}, R(0)},
        {"point_direction", {R(0), R(0), R(1), R(0)}, R(-0.0)},
        {"lengthdir_x", {R(10), R(90)}, R(-0.0)},
        {"lengthdir_y", {R(10), R(90)}, R(-10)},
        {"lengthdir_x", {R(3), R(0)}, R(3)},
        {"lengthdir_y", {R(2), R(30)}, R(-1)},  // just past an integer, seen from zero: snapped
        {"dot_product", {R(1), R(2), R(3), R(4)}, R(11)},
        {"dot_product_3d", {R(1), R(2), R(3), R(4), R(5), R(6)}, R(32)},
        {"dot_product_normalised", {R(2), R(0), R(0), R(3)}, R(0)},
        {"dot_product_normalized", {R(0), R(0), R(0), R(0)}, R(kNaN)},  // zero vectors: IEEE, no report
        {"angle_difference", {R(10), R(350)}, R(20)},
        {"angle_difference", {R(180), R(0)}, R(-180)},
        {"math_get_epsilon", {}, R(0.00001)},
    };
    for (const Case& c : cases) {
        const Value got = Test_Call(c.name, c.args);
        // The failure text shows the name and first argument; the check for an empty list keeps
        // args[0] from being read for calls such as min with no arguments.
        EXPECT_TRUE(SameValue(got.v, c.expected.v)) << c.name << " (" << (c.args.empty() ? 0.0 : RValue_ToRealInline(c.args[0].p())) << ")";
    }
}

TEST_F(MathsBuiltins, ReportsAndTheirResults)
{
    // The texts must match exactly. The degree forms report under the radian names, darccos as
    // arccos and darcsin as arcsin. 1.1 is reported where the earlier table has 1.000001 clamped,
    // because it is 0.1 past the end of the range and the epsilon is only 0.00001. Argument
    // positions count from one, so the undefined fourth coordinate is argument 4.
    Test_ExpectReports(
        {
            {"sqrt", {R(-1)}, "Cannot apply sqrt to negative number."},
            {"sqrt", {R(kNaN)}, "Cannot apply sqrt to NaN"},
            {"arccos", {R(1.1)}, "Error in function arccos()."},
            {"darccos", {R(kNaN)}, "Error in function arccos()."},
            {"arcsin", {R(-2)}, "Error in function arcsin()."},
            {"darcsin", {R(2)}, "Error in function arcsin()."},
            {"abs", {Value::Str("x")}, "abs argument 1 incorrect type (string) expecting a Number (QZGR)"},
            {"point_direction",
             {R(0), R(0), R(0), Value::Undefined()},
             "point_direction argument 4 incorrect type (undefined) expecting a Number (QZGF)"},
        },
        // When the report returns, the result is real 0 (the readers give 0 and the computation goes on).
        [](const ReportCase& c, const Value& result) { EXPECT_TRUE(SameValue(result.v, R(0).v)) << c.name; });
}

TEST_F(MathsBuiltins, EpsilonIsSetOnlyInsideItsRange)
{
    ErrorScope errors(true);
    const struct {
        double set;
        double expected;
    } cases[] = {{0.5, 0.5}, {0, 1e-11}, {2, 1e-11}, {-1, 1e-11}, {1, 1e-11}, {kNaN, 1e-11}, {0.001, 0.001}};
    // Both ends are outside the range: 0 and 1 give 1e-11, as do -1, 2 and NaN. The order matters,
    // because the last row leaves 0.001 in force for the comparison after the loop.
    for (const auto& c : cases) {
        EXPECT_EQ(Test_Call("math_set_epsilon", {R(c.set)})->kind, KIND_UNDEFINED);
        // Compared exactly, so the epsilon must be kept in double precision; 0.001 passed through
        // a float would come back different.
        EXPECT_EQ(Test_Call("math_get_epsilon", {})->real, c.expected) << c.set;
    }
    // The comparisons use it: 1 and 1.0005 are equal within 0.001.
    EXPECT_EQ(Math_Epsilon, 0.001);
    // They differ by 0.0005, below 0.001 but well above the default 0.00001, so only the changed
    // epsilon makes them equal.
    Value a = R(1), b = R(1.0005);
    EXPECT_TRUE(RValue_Equals(a.p(), b.p()));
}

// Every direct-call form gives what the registered built-in of the same name gives.
TEST_F(MathsBuiltins, DirectFormsMatchTheRegisteredOnes)
{
    ErrorScope errors(true);
    // Both zeros, angles inside and beyond one turn, a value past the 32-bit integer range, the
    // infinities and NaN. The two-argument forms run over all 14 x 14 pairs.
    const double reals[] = {0, -0.0, 1, -1, 2.5, -2.5, 90, 45.3, 359.99, -720.25, 1e10, kInf, -kInf, kNaN};
    for (double x : reals) {
        EXPECT_TRUE(SameValue(Test_Call("abs", {R(x)}).v, R(direct::abs(x)).v)) << x;
        EXPECT_TRUE(SameValue(Test_Call("degtorad", {R(x)}).v, R(direct::degtorad(x)).v)) << x;
        EXPECT_TRUE(SameValue(Test_Call("sign", {R(x)}).v, R(direct::sign(x)).v)) << x;
        for (double y : reals) {
            // The direct geometry forms are given floats while the registered ones receive reals.
            // Equal results mean the registered ones work in single precision too: 45.3 has no
            // exact float, so a computation in double would differ in its last digits.
            const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
            EXPECT_TRUE(SameValue(Test_Call("lengthdir_x", {R(x), R(y)}).v, R(direct::lengthdir_x(fx, fy)).v)) << x << " " << y;
            EXPECT_TRUE(SameValue(Test_Call("lengthdir_y", {R(x), R(y)}).v, R(direct::lengthdir_y(fx, fy)).v)) << x << " " << y;
            EXPECT_TRUE(SameValue(Test_Call("point_direction", {R(0), R(0), R(x), R(y)}).v, R(direct::point_direction(0, 0, fx, fy)).v))
                << x << " " << y;
            // The direct forms take an array of pointers to values, so pair must stay alive until
            // both calls are done.
            Value pair[2] = {R(x), R(y)};
            RValue* pointers[2] = {pair[0].p(), pair[1].p()};
            Value viaMax, viaMin;
            direct::max(viaMax.v, 2, pointers);
            direct::min(viaMin.v, 2, pointers);
            EXPECT_TRUE(SameValue(Test_Call("max", {pair[0], pair[1]}).v, viaMax.v)) << x << " " << y;
            EXPECT_TRUE(SameValue(Test_Call("min", {pair[0], pair[1]}).v, viaMin.v)) << x << " " << y;
            // The random forms draw the same numbers from the same state.
            Random_SetSeed(static_cast<uint32_t>(std::fabs(x) < 1e9 ? std::fabs(x) * 7 : 3));
            // The seed comes from x, for example 45.3 * 7 = 317.1, cut to 317. NaN fails the
            // comparison and the infinities and 1e10 are too large, so they use 3; converting such
            // a double to uint32_t would be undefined.
            const double drawn = direct::random_range(x, y);
            Random_SetSeed(static_cast<uint32_t>(std::fabs(x) < 1e9 ? std::fabs(x) * 7 : 3));
            // The seed is set again before this call because the direct draw has already moved the
            // generator on.
            EXPECT_TRUE(SameValue(Test_Call("random_range", {R(x), R(y)}).v, R(drawn).v)) << x << " " << y;
        }
        Random_SetSeed(11);
        const double drawn = direct::random(x);
        Random_SetSeed(11);
        EXPECT_TRUE(SameValue(Test_Call("random", {R(x)}).v, R(drawn).v)) << x;
    }
    Value choices[3] = {Value::Str("a"), R(2), Value::Undefined()};
    RValue* pointers[3] = {choices[0].p(), choices[1].p(), choices[2].p()};
    // With three choices, a single seed could agree by chance; twenty seeds make that unlikely.
    for (uint32_t seed = 0; seed < 20; ++seed) {
        Random_SetSeed(seed);
        Value direct;
        // The local variable has the same name as the namespace. A name before :: is looked up
        // only among namespaces, types and templates, so direct::choose still finds the function.
        direct::choose(direct.v, 3, pointers);
        Random_SetSeed(seed);
        EXPECT_TRUE(SameValue(Test_Call("choose", {choices[0], choices[1], choices[2]}).v, direct.v)) << seed;
    }
}

// The direct forms of max and min read every argument as the first: a bad one is argument 1.
TEST_F(MathsBuiltins, DirectMaxReportsEveryArgumentAsTheFirst)
{
    ErrorScope raising(true);
    Value args[2] = {R(1), Value::Undefined()};
    RValue* pointers[2] = {args[0].p(), args[1].p()};
    // The direct form is called without going through the registered name, so this scope supplies
    // the "max" that opens the report.
    CurrentBuiltinScope name("max");
    Value result;
    EXPECT_EQ(RaisedMessage([&] { direct::max(result.v, 2, pointers); }),
              "max argument 1 incorrect type (undefined) expecting a Number (QZGR)");
}

TEST_F(MathsBuiltins, RegistrationRowsAndSharedRoutines)
{
    EXPECT_EQ(Code_Function_Count(), 177);
    // Looks up a row by name and returns its id, routine and argument count. The starting values
    // -1 and -2 match nothing expected below, so a lookup that writes nothing makes the checks
    // fail.
    auto row = [](const char* name) {
        int32_t id = -1;
        Code_Function_Find(name, &id);
        BuiltinRoutine routine = nullptr;
        int32_t count = -2;
        Code_Function_GetRow(id, nullptr, &routine, &count);
        return std::make_tuple(id, routine, count);
    };
    // Ids are positions counted from zero, so the last of the 177 rows is 176. A row added or
    // moved in the middle shifts the ids after it and shows up here.
    EXPECT_EQ(std::get<0>(row("is_bool")), 0);
    EXPECT_EQ(std::get<0>(row("array_length")), 22);
    EXPECT_EQ(std::get<0>(row("weak_ref_any_alive")), 176);
    for (const auto& [a, b] :
         std::vector<std::pair<const char*, const char*>>{{"array_length", "array_length_1d"},
                                                          {"randomize", "randomise"},
                                                          {"dot_product_normalised", "dot_product_normalized"},
                                                          {"dot_product_3d_normalised", "dot_product_3d_normalized"}}) {
        // Two spellings share one routine and sit in neighbouring rows: array_length is 22, so
        // array_length_1d must be 23.
        EXPECT_EQ(std::get<1>(row(a)), std::get<1>(row(b))) << a;
        EXPECT_EQ(std::get<0>(row(a)) + 1, std::get<0>(row(b))) << a;
    }
    EXPECT_EQ(std::get<2>(row("angle_difference")), 1);  // registered with one, reads two
    EXPECT_EQ(std::get<2>(row("array_set_2D")), 3);
    EXPECT_EQ(std::get<2>(row("string_trim")), 1);
}

}  // namespace maths_builtins_test
