#pragma once
// The type, conversion, method and weak-reference built-ins of the maths family: the kind tests
// (is_real ... is_instanceof, typeof, instanceof), the conversions (real, bool, string, int64,
// ptr), method values (method_builtins.h) and weak references.
#include "core/rvalue.h"

// Registers the rows in the order the maths family gives them (its other rows register with the
// maths, array and string built-ins).
void Type_RegisterBuiltins();

// result (a value cell) becomes format with "{0}", "{1}" ... replaced by the texts of the count
// values (each read as text); placeholders past the count stay as they are.
void String_FormatPlaceholders(RValue* result, const char* format, int count, RValue* values);
