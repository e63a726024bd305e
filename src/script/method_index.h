#pragma once
// The function index a method value stands for, where a method is kept as a number (timeline
// moments, method values written into buffers).
#include <cstdint>

struct RValue;

// A method with a script record or a compiled script function: 100000 plus the index of the last
// script that has that record or function. A method of a built-in routine: the last built-in row
// with that routine. Any other value, or nothing found: -1.
int32_t Method_GetFunctionIndex(const RValue* value);
