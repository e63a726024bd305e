// The typed argument readers: conversions, ranges, kinds and their exact messages.
#include "script/arguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "core/array.h"
#include "core/gc.h"
#include "core/ref_string.h"
#include "core/scratch_pool.h"
#include "script/builtins.h"
#include "support/error_capture.h"
#include "support/value_fixtures.h"

namespace arguments_test {

// Feeds script values to the typed argument readers and checks the converted result, the exact
// error text and the value returned when the report comes back. Most tests go through Read, which
// passes a single value as argument 0; those about missing arguments and methods build their lists
// themselves. ErrorScope decides whether an error is raised or only shown, and the fixture
// supplies the builtin name that the messages start with. The method test also fills the global
// function table, which it clears before and after use.
constexpr const char* kName = "test_builtin";

// Method values and arrays made here are left to the collector.
class CollectAtEnd : public ::testing::Environment {
public:
    // Runs once after all tests have finished, when none of them can still be using a collected
    // value.
    void TearDown() override { GC_FullCollect(); }
};
// The initialiser registers the environment before main runs the tests; the variable exists only
// for that. GoogleTest takes ownership of the object and deletes it.
const auto* const g_collect = ::testing::AddGlobalTestEnvironment(new CollectAtEnd);

// Reads argument 0 of a one-argument list with the given reader.
template <class R>
R Read(R (*reader)(int, const RValue*, int), const Value& v)
{
    // The count is 1 and the index 0, so the argument is always present and the path for missing
    // arguments is not touched.
    return reader(1, v.p(), 0);
}

// A double holds every 32-bit integer exactly, so one table type serves the signed, unsigned and
// real readers.
struct NumberCase {
    const char* what;
    Value value;
    double expected;
};

class Readers : public ::testing::Test {
protected:
    // Keeps the builtin name set for the lifetime of each test; the expected messages begin with
    // it.
    CurrentBuiltinScope name_{kName};
};

// Numeric readers on accepted kinds, digit strings and their conversions.
TEST_F(Readers, NumericReadersConvertAcceptedKinds)
{
    ErrorScope errors(true);
    // 4294967297 is 2^32 + 1, so its low 32 bits are 1. NaN has no integer value and is expected
    // to give INT32_MIN.
    const NumberCase int32Cases[] = {
        {"real -3.9 truncates", Value::Real(-3.9), -3},
        {"bool", Value::Bool(true), 1},
        {"int64 keeps the low 32 bits", Value::Int64(4294967297LL), 1},
        {"ref", Value::Ref(100005), 100005},
        {"digit string", Value::Str("12"), 12},
        {"hex digit string", Value::Str("0x1F"), 31},
        {"NaN", Value::Real(NAN), INT32_MIN},
    };
    for (const NumberCase& c : int32Cases) EXPECT_EQ(Read(Arg_GetInt32, c.value), c.expected) << c.what;

    // Negative values wrap: -1 becomes 4294967295. 3000000000 is above the int32 limit of
    // 2147483647 and must still arrive unchanged.
    const NumberCase uint32Cases[] = {
        {"real -1 through int32", Value::Real(-1), 4294967295.0},
        {"real 3.9", Value::Real(3.9), 3},
        {"real above int32", Value::Real(3000000000.0), 3000000000.0},
        {"int32 -2", Value::Int32(-2), 4294967294.0},
    };
    for (const NumberCase& c : uint32Cases) EXPECT_EQ(Read(Arg_GetUint32, c.value), c.expected) << c.what;

    // "12abc" starts with a digit and is therefore accepted without an error, but reads as NaN.
    // "abc" is refused outright in the test of wrong kinds.
    const NumberCase realCases[] = {
        {"real", Value::Real(2.25), 2.25},
        {"int32", Value::Int32(-7), -7},
        {"int64", Value::Int64(1LL << 40), 1099511627776.0},
        {"digit string with exponent", Value::Str("1e3"), 1000},
        {"digit string with trailing blanks", Value::Str("42  "), 42},
        {"digit string with trailing letters is NaN", Value::Str("12abc"), NAN},
    };
    for (const NumberCase& c : realCases) {
        const double got = Read(Arg_GetReal, c.value);
        // NaN is unequal even to itself, so it needs its own check.
        if (std::isnan(c.expected)) EXPECT_TRUE(std::isnan(got)) << c.what;
        else EXPECT_EQ(got, c.expected) << c.what;
    }

    EXPECT_EQ(Read(Arg_GetInt64, Value::Int32(-5)), -5);
    EXPECT_EQ(Read(Arg_GetInt64, Value::Real(-2.5e12)), -2500000000000LL);
    // 2^32 does not fit 32 bits, so the hexadecimal text has to be read at full 64-bit width.
    EXPECT_EQ(Read(Arg_GetInt64, Value::Str("0x100000000")), 4294967296LL);
    EXPECT_EQ(Read(Arg_GetInt64, Value::Str("0x10")), 16);
    // This reader takes a leading minus sign, whereas Arg_GetInt32 refuses "-12" in the test of
    // wrong kinds.
    EXPECT_FLOAT_EQ(Read(Arg_GetFloat, Value::Str("-2.5")), -2.5f);
    EXPECT_FLOAT_EQ(Read(Arg_GetFloat, Value::Real(0.1)), 0.1f);
    EXPECT_TRUE(std::isinf(Read(Arg_GetFloat, Value::Real(1e300))));
    EXPECT_EQ(errors.shown(), "");
}

TEST_F(Readers, BoolReader)
{
    ErrorScope errors(true);
    int marker = 0;
    // A real must be above 0.5, so 0.5 itself is false. Integers must be positive: -1 is false.
    // The bool holding NaN is true, although no comparison of NaN with 0.5 would say so.
    const struct {
        const char* what;
        Value value;
        bool expected;
    } cases[] = {
        {"real 0.5", Value::Real(0.5), false},
        {"real 0.51", Value::Real(0.51), true},
        {"bool NaN", Value::Of(KIND_BOOL, 0x7FF8000000000000LL), true},
        {"bool 0", Value::Bool(false), false},
        {"int32 1", Value::Int32(1), true},
        {"int32 -1", Value::Int32(-1), false},
        {"int64 2", Value::Int64(2), true},
        {"ptr", Value::Ptr(&marker), true},
        {"null ptr", Value::Ptr(nullptr), false},
        {"undefined", Value::Undefined(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(Read(Arg_GetBool, c.value), c.expected) << c.what;
    EXPECT_EQ(errors.shown(), "");
}

TEST_F(Readers, PointerAndStringReaders)
{
    ErrorScope errors(true);
    int marker = 0;
    EXPECT_EQ(Read(Arg_GetPtr, Value::Real(12.7)), 12);
    EXPECT_EQ(Read(Arg_GetPtr, Value::Int32(-1)), -1);
    EXPECT_EQ(Read(Arg_GetPtr, Value::Ptr(&marker)), reinterpret_cast<intptr_t>(&marker));
    EXPECT_EQ(Read(Arg_GetPointer, Value::Ptr(&marker)), &marker);

    EXPECT_STREQ(Read(Arg_GetString, Value::Str("abc")), "abc");
    // A string value without a record reads as empty text, not as a null pointer.
    EXPECT_STREQ(Read(Arg_GetString, Value::NoRecord()), "");
    EXPECT_STREQ(Read(Arg_GetString, Value::Real(12)), "12");
    // A whole number prints without decimals, any other here with two: 12 gives "12" and 1.5 gives
    // "1.50".
    EXPECT_STREQ(Read(Arg_GetString, Value::Real(1.5)), "1.50");
    EXPECT_STREQ(Read(Arg_GetString, Value::Bool(true)), "1");
    EXPECT_STREQ(Read(Arg_GetString, Value::Undefined()), "undefined");
    EXPECT_EQ(errors.shown(), "");
    // Comes last because returned text may lie in the scratch memory released here.
    ScratchPool_ResetFrame();
}

// Every wrong kind: the exact message (raised once the game data is loaded) and the fallback (when
// the report returns, before the game data is loaded).
TEST_F(Readers, WrongKindsReportTheirMessageAndReturnTheFallback)
{
    struct Case {
        std::function<std::string(const Value&)> read;  // the result as text
        Value value;
        std::string message;
        std::string fallback;
    };
    // Turns any numeric reader into one that returns text, by way of double, so a fallback of -1
    // compares as "-1.000000". The pointer cases below give "1" for a null result instead.
    auto num = [](auto reader) { return [reader](const Value& v) { return std::to_string(static_cast<double>(Read(reader, v))); }; };
    const std::string kString = "string";
    // Two message forms count differently for the same argument 0: the "incorrect type" form
    // prints 1, the form with "::" prints the index 0 itself.
    const Case cases[] = {
        {[](const Value& v) { return std::to_string(Read(Arg_GetBool, v)); }, Value::Str("x"),
         "test_builtin argument 1 incorrect type (string) expecting a Boolean (QZGB)", "0"},
        {num(Arg_GetFloat), Value::Str("abc"), "test_builtin argument 1 incorrect type (string) expecting a Number (QZGF)",
         std::to_string(0.0)},
        {num(Arg_GetInt32), Value::Str("-12"), "test_builtin argument 1 incorrect type (string) expecting a Number (QZGI32)",
         std::to_string(0.0)},
        {num(Arg_GetUint32), Value::Null(), "test_builtin argument 1 incorrect type (null) expecting a Number (QZGU32)",
         std::to_string(0.0)},
        {num(Arg_GetInt64), Value::Undefined(), "test_builtin argument 1 incorrect type (undefined) expecting a Number",
         std::to_string(0.0)},
        {num(Arg_GetReal), Value::Str(""), "test_builtin argument 1 incorrect type (string) expecting a Number (QZGR)",
         std::to_string(0.0)},
        {num(Arg_GetPtr), Value::Str("1"), "test_builtin argument 1 incorrect type (string) expecting a Number or Pointer",
         std::to_string(-1.0)},
        {[](const Value& v) { return std::to_string(Read(Arg_GetPointer, v) == nullptr); }, Value::Real(1),
         "test_builtin argument 1 incorrect type (number) expecting a Pointer", "1"},
        {[](const Value& v) { return std::string(Read(Arg_GetString, v)); }, Value::Null(),
         "test_builtin argument 1 incorrect type (null) expecting a String (QZGS)", ""},
        {[](const Value& v) { return std::to_string(Read(Arg_GetStruct, v) == nullptr); }, Value::Real(3),
         "test_builtin argument 1 incorrect type (number) needs to be a struct", "1"},
        {[](const Value& v) { return std::to_string(Arg_GetArray(1, v.p(), 0, false) == nullptr); }, Value::Real(3),
         "test_builtin :: argument 0 is not an array", "1"},
    };
    for (const Case& c : cases) {
        {
            // First pass: the error is raised, so the reader does not return. The inner block ends
            // this scope before the second pass opens one in which the reader returns its
            // fallback.
            ErrorScope raised(true);
            EXPECT_EQ(RaisedMessage([&] { c.read(c.value); }), c.message);
        }
        ErrorScope shown(false);
        EXPECT_EQ(c.read(c.value), c.fallback) << c.message;
        EXPECT_NE(shown.shown().find(c.message), std::string::npos) << c.message;
    }
}

TEST_F(Readers, MissingArgumentsReadAsUndefinedAndArgumentNumbersFollowTheMessageForm)
{
    ErrorScope errors(true);
    RValue two[2];
    RValue_FromReal(&two[0], 1);
    RValue_FromReal(&two[1], 2);
    // Index 2 is just past the two values, so it reads as undefined and is reported as argument 3.
    EXPECT_EQ(RaisedMessage([&] { Arg_GetReal(2, two, 2); }),
              "test_builtin argument 3 incorrect type (undefined) expecting a Number (QZGR)");
    // With a count of 0 the list may be null, since it is not read.
    EXPECT_EQ(RaisedMessage([&] { Arg_GetReal(0, nullptr, 0); }),
              "test_builtin argument 1 incorrect type (undefined) expecting a Number (QZGR)");
    EXPECT_EQ(RaisedMessage([&] { Arg_GetArray(2, two, 1, false); }), "test_builtin :: argument 1 is not an array");
    EXPECT_EQ(RaisedMessage([&] { Arg_GetInt32(2, two, -1); }),
              "test_builtin argument 0 incorrect type (undefined) expecting a Number (QZGI32)");
    // two[1] holds 2, which would read as true, so false proves that the count decides and not the
    // memory behind it.
    EXPECT_FALSE(Arg_GetBool(1, two, 1)) << "argument 2 lies beyond the count of 1";
}

// Has an address different from Builtin_NoOp, so the test can tell from nativeRoutine that
// function number 5 was found and not a neighbour.
void Five(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_FromReal(&result, 5); }

TEST_F(Readers, MethodReaderTakesMethodsAndFunctionNumbers)
{
    ErrorScope errors(true);
    // Emptying the table makes the numbers predictable: the five rows take 0 to 4 and "five"
    // becomes 5.
    Code_Function_Clear();
    for (int i = 0; i < 5; ++i) Code_Function_Add(("row" + std::to_string(i)).c_str(), Builtin_NoOp, 0, true);
    Code_Function_Add("five", Five, 0, true);

    RValue arg;
    RValue_FromReal(&arg, 5);
    RValue* m = Arg_GetMethod(1, &arg, 0, nullptr, nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(RValue_GetKind(m), static_cast<uint32_t>(KIND_OBJECT));
    // Must hold before the cast to CScriptRef below, hence the fatal assertion.
    ASSERT_EQ(m->obj->objectKind, OBJKIND_METHOD);
    EXPECT_EQ(static_cast<CScriptRef*>(m->obj)->nativeRoutine, &Five);
    EXPECT_NE(m, &arg) << "a number becomes a new method value in scratch memory";

    // A copy at another address, so the check can tell whether the reader hands back its argument
    // or builds a new value.
    RValue same = *m;
    EXPECT_EQ(Arg_GetMethod(1, &same, 0, nullptr, nullptr), &same) << "a method value is returned as it is";

    // -1 lies below the table and 6 is the first number past its end, as 5 is the last one in use.
    for (double bad : {-1.0, 6.0}) {
        RValue n;
        RValue_FromReal(&n, bad);
        EXPECT_EQ(RaisedMessage([&] { Arg_GetMethod(1, &n, 0, nullptr, nullptr); }),
                  "test_builtin :: argument 0 is neither a method or a function")
            << bad;
    }
    // The name of a registered function is not accepted in place of its number.
    Value s = Value::Str("five");
    EXPECT_EQ(RaisedMessage([&] { Arg_GetMethod(1, s.p(), 0, nullptr, nullptr); }),
              "test_builtin :: argument 0 is neither a method or a function");
    Code_Function_Clear();
    ScratchPool_ResetFrame();
}

TEST(CodeRealloc, KeepsTheContentsAndFrees)
{
    char* p = static_cast<char*>(Code_Realloc(nullptr, 8));
    ASSERT_NE(p, nullptr);
    // Eight bytes include the terminating zero, so the string comparison after growing also proves
    // that the end was kept.
    std::memcpy(p, "abcdefg", 8);
    p = static_cast<char*>(Code_Realloc(p, 4000));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abcdefg");
    // Size 0 frees the block and returns null, so p must not be used after this.
    EXPECT_EQ(Code_Realloc(p, 0), nullptr);
}

}  // namespace arguments_test
