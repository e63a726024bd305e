#pragma once
// Calling a registered built-in by name from a test, and method values of native routines.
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

// A new array value holding copies of the values, and the text form of any value ("[ 1,2 ]").
Value Test_Array(const std::vector<Value>& items);
std::string Test_Text(const Value& v);
