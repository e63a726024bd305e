#pragma once
// Calling a registered built-in by name from a test, and method values of native routines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/rvalue.h"
#include "support/value_fixtures.h"

class CInstance;

// Calls the built-in of that name (a test failure when none is registered) with the numbers as its
// arguments and self as self and other. The caller owns the result.
RValue Test_CallBuiltin(const char* name, CInstance* self, const std::vector<double>& numbers);

// The same with any values as arguments (passed as borrowed copies, as compiled code passes them).
Value Test_Call(const char* name, const std::vector<Value>& args, CInstance* self = nullptr);

// A method value whose routine is a native built-in routine (callbacks in tests).
Value Test_Method(BuiltinRoutine routine);

// A new array value holding copies of the values (of reals, of strings), and the text form of any
// value ("[ 1,2 ]").
Value Test_Array(const std::vector<Value>& items);
Value Test_Reals(const std::vector<double>& reals);
Value Test_Texts(const std::vector<const char*>& texts);
std::string Test_Text(const Value& v);

// One report a built-in call must raise: the built-in, its arguments, the message.
struct ReportCase {
    const char* name;
    std::vector<Value> args;
    const char* message;
};
// Calls each with reports raised and checks the message of the exception. With `whenShown`, calls
// each again with reports shown (so that the built-in goes on after its report), checks that the
// message was shown and hands over the result.
void Test_ExpectReports(const std::vector<ReportCase>& cases,
                        const std::function<void(const ReportCase&, const Value&)>& whenShown = nullptr);

// Tests of the maths family (maths, random, arrays, strings): the family alone in the function
// table, and a full collection afterwards for the arrays and methods the test made.
class MathFamilyTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
