#pragma once
// Arithmetic on script values: compound assignments that change the left operand in place, and
// binary forms that copy the left operand into raw storage and then apply the compound assignment.
// The result kind depends on the pair of operand kinds; bad pairs are reported and leave the left
// operand unchanged.
#include <cstdint>

struct RValue;

// v += w, v -= w, v *= w, v /= w, v %= w.
void RValue_AddAssign(RValue* v, const RValue* w);
void RValue_SubAssign(RValue* v, const RValue* w);
void RValue_MulAssign(RValue* v, const RValue* w);
void RValue_DivAssign(RValue* v, const RValue* w);
void RValue_ModAssign(RValue* v, const RValue* w);

// v += a plain int or double.
void RValue_AddAssignInt(RValue* v, int i);
void RValue_AddAssignReal(RValue* v, double x);

// ++v and --v.
void RValue_Increment(RValue* v);
void RValue_Decrement(RValue* v);

// Binary forms; r is raw storage that receives the result (released again if a report throws).
void RValue_Add(RValue* r, const RValue* a, const RValue* b);  // r = a; r += b
void RValue_AddInt(RValue* r, const RValue* a, int i);         // r = a; r += i
void RValue_IntAdd(RValue* r, int i, const RValue* b);         // r = real i; r += b
void RValue_RealSub(RValue* r, double x, const RValue* b);     // r = real x; r -= b
void RValue_SubInt(RValue* r, const RValue* a, int i);         // r = a; r -= real i
void RValue_Mul(RValue* r, const RValue* a, const RValue* b);  // r = a; r *= b
void RValue_RealMul(RValue* r, double x, const RValue* b);     // r = real x; r *= b
void RValue_MulInt(RValue* r, const RValue* a, int i);         // r = a; r *= real i
void RValue_MulReal(RValue* r, const RValue* a, double x);     // r = a; r *= real x
void RValue_Int64Mul(RValue* r, int64_t n, const RValue* b);   // r = int64 n; r *= b

// Reports "invalid type for <op> lhs=<text> (type=<kind>), rhs=<text> (type=<kind>)".
void RValue_ReportBadOperands(const char* op, const RValue* lhs, const RValue* rhs);

// v = v * w where v is a number and w a string: w's text repeated int32(v) times (none for <= 0).
void RValue_RepeatString(RValue* v, const RValue* w);
