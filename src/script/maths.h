#pragma once
// The maths family: the script built-ins (registered by Math_RegisterFunctions) and the direct-call
// forms that compiled game code calls without the function table. A direct form takes and returns
// plain numbers (or the argument count and pointers to the argument values) and gives exactly what
// the registered built-in of the same name gives; the two share one routine each.
//
// lengthdir_x, lengthdir_y and point_direction (and the other geometry the table marks "single")
// run in single precision and widen the result.
#include <cstdint>

#include "core/rvalue.h"
#include "script/builtins.h"  // BuiltinFunction_t

// The single-precision pi of the geometry built-ins.
constexpr float kMathPiSingle = 3.1415927f;

namespace direct {

double abs(double x);
double degtorad(double x);
// 1, 0 or -1; NaN gives -1.
double sign(double x);
// Nearest whole number, ties to even; infinities and NaN as they are, 0 beyond the int64 range.
double round(double x);
// v kept within lo and hi (hi wins when they cross).
double clamp(double v, double lo, double hi);
double lerp(double a, double b, double t);
float lengthdir_x(float length, float direction);
float lengthdir_y(float length, float direction);
float point_direction(float x1, float y1, float x2, float y2);
// result becomes a copy of the smallest / largest argument (each read as a real); real 0 with none.
// A failing argument is reported as argument 1 (each is read as if it were the first).
RValue& max(RValue& result, int argc, RValue** args);
RValue& min(RValue& result, int argc, RValue** args);
// random: one draw times x. random_range: between the bounds, the upper one excluded.
double random(double x);
double random_range(double a, double b);
// result becomes a copy of one argument drawn at random; real 0 (and no draw) with none.
RValue& choose(RValue& result, int argc, RValue** args);

}  // namespace direct

// The registered routines (script names in the registration table) and the random built-ins
// (script/random_builtins.cpp).
BuiltinFunction_t F_Abs, F_Round, F_Floor, F_Ceil, F_Sign, F_Frac, F_Sqrt, F_Sqr, F_Exp, F_Ln, F_Log2, F_Log10, F_Logn, F_Power, F_Sin,
    F_Cos, F_Tan, F_Arcsin, F_Arccos, F_Arctan, F_Arctan2, F_Dsin, F_Dcos, F_Dtan, F_Darcsin, F_Darccos, F_Darctan, F_Darctan2, F_Degtorad,
    F_Radtodeg, F_Min, F_Max, F_Mean, F_Median, F_Clamp, F_Lerp, F_PointDistance, F_PointDistance3D, F_PointDirection, F_LengthdirX,
    F_LengthdirY, F_DotProduct, F_DotProduct3D, F_DotProductNormalised, F_DotProduct3DNormalised, F_AngleDifference, F_MathSetEpsilon,
    F_MathGetEpsilon, F_Random, F_RandomRange, F_IRandom, F_IRandomRange, F_Choose, F_RandomSetSeed, F_RandomGetSeed, F_Randomize;
