#pragma once
// Argument readers: built-ins read each argument through a typed reader, which fixes the kinds it
// accepts, how they are converted and the message for a wrong kind. Messages go through the
// runtime error report with the current built-in name first (g_pCurrentBuiltinName); when the
// report returns, the reader returns its fallback.
//
// Every reader takes the built-in's argument count and array and reads element `index`. An index
// outside 0 .. argc - 1 reads as undefined, so a missing argument gets the reader's answer for
// undefined (usually its wrong-kind message) and nothing is read past the array.
//
// The argument number in messages is index + 1, except in the two " :: " messages of
// Arg_GetArray and Arg_GetMethod, which print the index itself.
//
// Digit strings (a text that starts with a decimal digit; for Arg_GetFloat also "-" followed by a
// digit) and structs are converted with the number conversion below and read again.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/object.h"  // CInstance
#include "core/rvalue.h"
#include "core/value_convert.h"

struct RefDynamicArrayOfRValue;

// The number readers' common case, a real within the arguments, is read in line; every other
// case (and every message) takes the full reader.
namespace arg_detail {
float GetFloat(int argc, const RValue* args, int index);
int32_t GetInt32(int argc, const RValue* args, int index);
double GetReal(int argc, const RValue* args, int index);
bool GetBool(int argc, const RValue* args, int index);
inline const RValue* Real(int argc, const RValue* args, int index)
{
    return index >= 0 && index < argc && args && RValue_GetKind(&args[index]) == KIND_REAL ? &args[index] : nullptr;
}
}  // namespace arg_detail

// QZGB, false
inline bool Arg_GetBool(int argc, const RValue* args, int index)
{
    // A real or a Boolean, the kinds the built-ins' flags nearly always come as, is read in line.
    if (index >= 0 && index < argc && args) {
        const RValue& v = args[index];
        if (RValue_GetKind(&v) == KIND_REAL) return v.real > 0.5;
        if (RValue_GetKind(&v) == KIND_BOOL) return v.real != 0.0;  // NaN counts as true
    }
    return arg_detail::GetBool(argc, args, index);
}
// QZGF, 0
inline float Arg_GetFloat(int argc, const RValue* args, int index)
{
    // A real beyond the float range (or NaN) goes the full way, which rounds it to an infinity.
    if (const RValue* v = arg_detail::Real(argc, args, index); v && std::fabs(v->real) <= FLT_MAX) return static_cast<float>(v->real);
    return arg_detail::GetFloat(argc, args, index);
}
// QZGI32, 0
inline int32_t Arg_GetInt32(int argc, const RValue* args, int index)
{
    if (const RValue* v = arg_detail::Real(argc, args, index)) return Real_TruncInt32(v->real);
    return arg_detail::GetInt32(argc, args, index);
}
uint32_t Arg_GetUint32(int argc, const RValue* args, int index);  // QZGU32, 0
int64_t Arg_GetInt64(int argc, const RValue* args, int index);    // 0
// QZGR, 0
inline double Arg_GetReal(int argc, const RValue* args, int index)
{
    if (const RValue* v = arg_detail::Real(argc, args, index)) return v->real;
    return arg_detail::GetReal(argc, args, index);
}
intptr_t Arg_GetPtr(int argc, const RValue* args, int index);     // -1
void* Arg_GetPointer(int argc, const RValue* args, int index);    // null
// The text of a string; the text form of other plain kinds in per-frame scratch memory (valid until
// the end of the frame). QZGS, "".
const char* Arg_GetString(int argc, const RValue* args, int index);
// A struct or method (kind 6) whose object is not an instance; null otherwise.
QZObjectBase* Arg_GetStruct(int argc, const RValue* args, int index);
// An array value's array; forWriting refuses an immutable array. Null otherwise.
RefDynamicArrayOfRValue* Arg_GetArray(int argc, const RValue* args, int index, bool forWriting);
// A method value is returned as it is; a number naming a function becomes a new method value in a
// per-frame scratch cell. Null otherwise.
RValue* Arg_GetMethod(int argc, RValue* args, int index, CInstance* self, CInstance* other);

// Reallocation through the memory manager under the Code_Main tag (also handed to extensions).
void* Code_Realloc(void* block, size_t size);

// ---------------------------------------------------------------------------------------------
// Seams filled by the script object model and the method built-ins

// The number of a string or struct value into result (raw storage): a real, or an int64 for
// hexadecimal text that does not fit an int32 (and for any hexadecimal text when int64Hex is set).
// The default reads texts with the object model's number grammar and objects through
// Object_ToNumber.
using ArgToNumberFn = void (*)(RValue* result, const RValue* value, bool int64Hex);
void Arg_SetNumberConversion(ArgToNumberFn toNumber);
void Arg_ToNumber(RValue* result, const RValue* value, bool int64Hex);

// Makes out (raw storage) a method value for a function number with no bound self, as the `method`
// built-in does; false when the number names no function. The default knows built-in rows and
// compiled scripts.
using MethodFromNumberFn = bool (*)(RValue* out, int32_t functionNumber);
void Arg_SetMethodMaker(MethodFromNumberFn maker);
