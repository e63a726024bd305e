#pragma once
// Inline forms of the argument readers for the plain real that scripts pass nearly always, for
// built-ins called once per vertex: a real in range is converted here, anything else (other kinds,
// NaN, out of range, a missing argument) goes to the reader itself, with its conversions, results
// and messages.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "core/rvalue.h"
#include "script/arguments.h"

inline const RValue* NumberArgs_Real(int argc, const RValue* args, int index)
{
    return index < argc && (args[index].kind & KIND_MASK) == KIND_REAL ? &args[index] : nullptr;
}

inline float NumberArgs_Float(int argc, const RValue* args, int index)
{
    const RValue* v = NumberArgs_Real(argc, args, index);
    if (v && std::fabs(v->real) <= FLT_MAX) return static_cast<float>(v->real);
    return Arg_GetFloat(argc, args, index);
}

inline int32_t NumberArgs_Int32(int argc, const RValue* args, int index)
{
    const RValue* v = NumberArgs_Real(argc, args, index);
    if (v && v->real > -2147483649.0 && v->real < 2147483648.0) return static_cast<int32_t>(v->real);
    return Arg_GetInt32(argc, args, index);
}

inline uint32_t NumberArgs_Uint32(int argc, const RValue* args, int index)
{
    const RValue* v = NumberArgs_Real(argc, args, index);
    if (v && v->real >= 0 && v->real < 4294967296.0) return static_cast<uint32_t>(v->real);
    return Arg_GetUint32(argc, args, index);
}
