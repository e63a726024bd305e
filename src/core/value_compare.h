#pragma once
// Comparison of script values: one function decides ==, !=, <, <=, >, >= for every pair of kinds.
// Reals compare within the comparison epsilon, strings meeting numbers are converted, and
// undefined against a number is unordered so that every ordering test is false for it.
#include <cstdint>

struct RValue;
struct RefDynamicArrayOfRValue;

// The comparison epsilon: one process-wide double, 0.00001 at load; only math_set_epsilon sets it.
extern double Math_Epsilon;

// Result codes of RValue_Compare.
constexpr int COMPARE_EQUAL = 0;
constexpr int COMPARE_LESS = -1;
constexpr int COMPARE_GREATER = 1;  // also: unequal without an order
constexpr int COMPARE_UNORDERED = -2;

// A difference within the epsilon is equal, else its sign orders.
inline int Real_WithinEpsilon(double d, double eps)
{
    if (__builtin_fabs(d) <= eps) return COMPARE_EQUAL;
    return d < 0 ? COMPARE_LESS : COMPARE_GREATER;
}
// The rule for two reals (RValue_Compare's for a pair of reals or bools, inline for callers that
// hold two): a NaN difference is 0 for two infinities, else 2 x eps (so that NaN equals NaN only
// with a zero epsilon); with nanUnequal such a NaN difference gives 1 instead.
inline int Real_CompareWithin(double l, double r, double eps, bool nanUnequal)
{
    double d = l - r;
    if (__builtin_isnan(d)) [[unlikely]] {
        if (__builtin_isinf(l) && __builtin_isinf(r)) d = 0.0;
        else if (nanUnequal) return COMPARE_GREATER;
        else d = 2.0 * eps;
    }
    return Real_WithinEpsilon(d, eps);
}

// Compares l with r. reportFlag (set by the ordering operators) lets string conversions and
// "Illegal array use" report; "Cannot compare unset variables" is reported regardless.
int RValue_Compare(const RValue* l, const RValue* r, double epsilon, bool reportFlag);

// Operator forms of compiled code, with the global epsilon. Equality passes reportFlag false, the
// ordering tests true. Plain numbers become a real (int, double) or an int64 operand.
bool RValue_Equals(const RValue* a, const RValue* b);
// Two strings whose texts are equal, as == compares them (a string without a text equals the
// empty text); a record they share needs no look at the text.
bool RValue_SameText(const RValue* a, const RValue* b);
bool RValue_EqualsInt(const RValue* a, int i);
bool RValue_EqualsInt64(const RValue* a, int64_t n);
bool RValue_NotEquals(const RValue* a, const RValue* b);
bool RValue_NotEqualsInt(const RValue* a, int i);
bool RValue_Less(const RValue* a, const RValue* b);
bool RValue_LessInt(const RValue* a, int i);
bool RValue_LessInt64(const RValue* a, int64_t n);
bool RValue_LessEqual(const RValue* a, const RValue* b);
bool RValue_LessEqualInt(const RValue* a, int i);
bool RValue_LessEqualInt64(const RValue* a, int64_t n);
bool RValue_Greater(const RValue* a, const RValue* b);
bool RValue_GreaterInt(const RValue* a, int i);
bool RValue_GreaterReal(const RValue* a, double x);
bool RValue_GreaterInt64(const RValue* a, int64_t n);
bool RValue_GreaterEqual(const RValue* a, const RValue* b);
bool RValue_GreaterEqualInt(const RValue* a, int i);
bool RValue_GreaterEqualReal(const RValue* a, double x);

// Array equality of array_equals: b's length minus a's, then the first unequal element pair
// (nested arrays compared the same way, b's element first); 0 when equal. A pair of arrays met
// again inside itself (a cycle) counts as equal instead of recursing forever. The walk keeps its own
// stack: arrays nested to any depth compare.
int Array_CompareDeep(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b);

// Sorting comparator of two doubles: -1, 0, or 1 (NaN differences give 1).
int Real_Compare(double p, double q);
