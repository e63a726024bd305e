#pragma once
// Reading script values as native numbers, booleans and pointers, the string number parsers, and
// the kind names used by messages and typeof.
#include <cstdint>

#include "core/rvalue.h"

class QZObjectBase;

// Value conversions. A refused kind is reported and yields 0 / false / 0.0 / null.
bool RValue_ToBool(const RValue* v);
int32_t RValue_ToInt32(const RValue* v);
int64_t RValue_ToInt64(const RValue* v);
double RValue_ToReal(const RValue* v);
intptr_t RValue_ToPointer(const RValue* v);

// The form compiled code inlines: a real's payload directly, anything else the full conversion.
inline double RValue_ToRealInline(const RValue* v) { return (v->kind & KIND_MASK) == KIND_REAL ? v->real : RValue_ToReal(v); }

// "number", "string", "array", ... ; "method" for a function object; "unknown" for unset and
// anything else.
const char* RValue_KindName(const RValue* v);

// Truncation toward zero as the hardware does it: NaN and values outside the target range give the
// most negative integer.
inline int32_t Real_TruncInt32(double x)
{
    // Inside (-2^31 - 1, 2^31) the truncation fits; NaN fails both tests.
    if (x > -2147483649.0 && x < 2147483648.0) return static_cast<int32_t>(x);
    return INT32_MIN;
}
int64_t Real_TruncInt64(double x);
// Truncation toward zero kept inside the int32 range, for numbers read from data: NaN gives 0 and
// values beyond the range the nearest end of it.
int32_t Real_ClampInt32(double x);

// String parsers: accept a leading number and ignore what follows; "0b" selects base 2, and reals
// also accept a "ref " prefix. Return whether anything was parsed; *out gets the value (0 on failure).
bool String_ToReal(const char* text, double* out);
bool String_ToInt32(const char* text, int32_t* out);
bool String_ToInt64(const char* text, int64_t* out);
bool String_ToBool(const char* text, bool* out);

// Checked forms used by comparisons and the interpreter: on failure set *fail and, when report is
// set, report "unable to convert string ... to bool/float/int64".
bool String_ToBoolChecked(const char* text, bool report, bool* fail);
double String_ToRealChecked(const char* text, bool report, bool* fail);
int64_t String_ToInt64Checked(const char* text, bool report, bool* fail);

// Reports a fixed text through the runtime's error report (Report_Error, core/report_hook.h).
void Error_ReportText(const char* text);

// The number of an object value: an instance's id, or the primitive value of any other object (NaN
// when it has none). The script object model installs the valueOf conversion of other objects;
// until it does, none has a primitive value.
double Object_ToNumber(QZObjectBase* obj);
// What an instance converts to (its id). The world installs it; until then an instance has no number.
using InstanceNumberFn = double (*)(QZObjectBase* instance);
void Object_SetInstanceNumber(InstanceNumberFn fn);
using ObjectToNumberFn = double (*)(QZObjectBase* obj);
void Object_SetToNumberHook(ObjectToNumberFn toNumber);
