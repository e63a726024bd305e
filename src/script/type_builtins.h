#pragma once
// The type, conversion, method and weak-reference built-ins of the maths family: the kind tests
// (is_real ... is_instanceof, typeof, instanceof), the conversions (real, bool, int64, ptr), method
// values (method_builtins.h) and weak references.
#include "core/rvalue.h"

#include "core/object.h"  // BuiltinRoutine

// The routine of one of these rows by its script name (null for any other name): the maths family's
// registration puts them in their places among its rows.
BuiltinRoutine Type_FindRoutine(const char* name);
