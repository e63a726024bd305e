#pragma once
// Calling a registered built-in by name from a test.
#include <vector>

#include "core/rvalue.h"

class CInstance;

// Calls the built-in of that name (a test failure when none is registered) with the numbers as its
// arguments and self as self and other. The caller owns the result.
RValue Test_CallBuiltin(const char* name, CInstance* self, const std::vector<double>& numbers);
