#pragma once
// Rows of built-in families that several registrations share, and the array results of the draw
// built-ins. A family lists its rows here once (name, routine, argument count, -1 for any); a
// registration that fixes the order of a larger list (the graphics family) looks rows up by name.
#include <cstdint>
#include <span>

#include "script/builtins.h"  // BuiltinRow

struct RValue;

// The row of that name in the list, or null.
const BuiltinRow* BuiltinRow_Find(std::span<const BuiltinRow> rows, const char* name);

// The result becomes a new array of `count` reals.
void RValue_MakeRealArray(RValue& result, int32_t count, const double* values);
// The elements of an array argument as floats; false (nothing written) unless the value is an array
// of at least `count` elements. `length` (when given) receives its element count.
bool Array_ReadFloats(RValue* value, int32_t count, float* out, int32_t* length = nullptr);
// The element count of an array value, -1 for anything else.
int32_t Array_LengthOf(const RValue* value);
