// The maths built-ins and their direct-call forms: rounding, powers, trigonometry, geometry,
// min/max/mean/median, clamp, lerp and the maths epsilon.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/value_compare.h"  // Math_Epsilon
#include "script/arguments.h"
#include "script/error.h"
#include "script/maths.h"

namespace {

// Computes the maths built-ins for scripts and for direct calls. A registered routine reads its
// arguments by position through Real or Single, which choose double or single precision, and
// passes the numbers to a direct form, a small lambda or a shared helper. The helpers hold what
// several routines have in common, such as the domain check of the inverse functions and the scan
// for the smallest or largest argument. The one state shared between calls is Math_Epsilon, which
// the last two routines set and return and the inverse sine and cosine consult.
constexpr double kPi = 3.14159265358979323846;

// The readers, with the common case (a plain real) read in place: the same values the typed
// readers give, without the call.
double Real(int argc, const RValue* args, int i)
{
    if (i < argc && args[i].kind == KIND_REAL) return args[i].real;
    return Arg_GetReal(argc, args, i);
}

float Single(int argc, const RValue* args, int i)
{
    // Infinities and values beyond FLT_MAX are left to Arg_GetFloat, since casting an out-of-range
    // double to float is undefined. The test is negated so that a NaN, which fails every ordering
    // comparison, still takes the short path.
    if (i < argc && args[i].kind == KIND_REAL && !(std::fabs(args[i].real) > FLT_MAX)) return static_cast<float>(args[i].real);
    return Arg_GetFloat(argc, args, i);
}

template <class Fn>
void Unary(RValue& result, int argc, const RValue* args, Fn fn)
{
    RValue_FromReal(&result, fn(Real(argc, args, 0)));
}

template <class Fn>
void Binary(RValue& result, int argc, const RValue* args, Fn fn)
{
    // Read into a local first, because C++ leaves the evaluation order of call arguments open and
    // the first argument should be read before the second.
    const double a = Real(argc, args, 0);
    RValue_FromReal(&result, fn(a, Real(argc, args, 1)));
}

// The inverse sine or cosine with the epsilon domain rule; in degrees when `degrees`. Outside the
// domain (or NaN): real 0 and the report.
template <double (*Inverse)(double)>
void InverseTrig(RValue& result, double x, bool degrees, const char* message)
{
    // Set before the check, so the failing path already holds its real 0 and the last line need
    // only replace the number.
    RValue_FromReal(&result, 0.0);
    const double e = Math_Epsilon;
    // Written as a negation so that NaN is refused too. With an epsilon of 0.00001, an x of
    // 1.000005 passes and the clamp below turns it into 1; without the clamp the inverse would
    // give NaN.
    if (!(x >= -1.0 - e && x <= 1.0 + e)) {
        Error_Report("%s", message);
        return;
    }
    const double r = Inverse(std::clamp(x, -1.0, 1.0));
    result.real = degrees ? r * 180.0 / kPi : r;
}

double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }

// Integer part toward zero, snapped to it when the fraction is below 0.0001 (lengthdir_*).
float SnapNearInteger(float r)
{
    const float i = std::trunc(r);
    // The snap works only from the far side of the integer: 5.00005 becomes 5, but 4.99995
    // truncates to 4, lies almost 1 away and is returned unchanged.
    return std::fabs(r - i) < 0.0001f ? i : r;
}

// The shared body of min and max: the result keeps the winning argument's kind; ties keep the
// earliest and a NaN never replaces anything. `read` reads argument k as a real.
template <class Wins, class Read>
void Extreme(RValue& result, int argc, const RValue* const* values, Wins wins, Read read)
{
    // Releases what the result held before it is overwritten. The result must therefore not be one
    // of the arguments, which are read only afterwards.
    RValue_Destroy(&result);
    RValue_FromReal(&result, 0.0);
    if (argc <= 0) return;
    RValue_Copy(&result, values[0]);
    // A NaN in first place stays the winner, since no comparison against it is true: the maximum
    // of NaN and 5 is NaN.
    double best = read(0);
    for (int k = 1; k < argc; ++k) {
        const double x = read(k);
        if (!wins(x, best)) continue;
        // The earlier winner's copy is released before the new one takes its place.
        RValue_Destroy(&result);
        RValue_Copy(&result, values[k]);
        best = x;
    }
}

bool Smaller(double x, double best) { return x < best; }
bool Larger(double x, double best) { return x > best; }

}  // namespace

// ---- direct-call forms --------------------------------------------------------------------------

namespace direct {

double abs(double x) { return std::fabs(x); }
double degtorad(double x) { return x * kPi / 180.0; }
double sign(double x) { return x > 0 ? 1.0 : (x == 0 ? 0.0 : -1.0); }

double round(double x)
{
    // Returned here because the range test below would turn infinities into 0.
    if (!std::isfinite(x)) return x;
    // nearbyint rounds ties to even in the default rounding mode.
    const double r = std::nearbyint(x);
    // The upper bound is excluded because 2^63 does not fit in an int64 while -2^63 does; casting
    // a value outside the range is undefined.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return 0.0;
    // Passing through an integer drops the sign of a negative zero: -0.4 rounds to -0.0 and leaves
    // as 0.
    return static_cast<double>(static_cast<int64_t>(r));
}

double clamp(double v, double lo, double hi)
{
    // The lower bound is applied first and the upper one last: 5 within 10 and 3 rises to 10, then
    // drops to 3. A NaN v fails both comparisons and comes back as NaN.
    const double m = lo > v ? lo : v;
    return hi < m ? hi : m;
}

// t is not limited to 0..1: from 0 to 10 with t 1.5 gives 15.
double lerp(double a, double b, double t) { return t * (b - a) + a; }

// Length 100 at 90 degrees gives about -0.000004 in single precision, which the snap turns into
// zero.
float lengthdir_x(float length, float direction) { return SnapNearInteger(length * std::cos(direction * kMathPiSingle / 180.0f)); }
// Negated for a y axis that grows downward: length 10 at 90 degrees gives -10, which is up.
float lengthdir_y(float length, float direction) { return SnapNearInteger(-(length * std::sin(direction * kMathPiSingle / 180.0f))); }

float point_direction(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    // Vertical directions skip atan2 and so come out as exactly 270 down or 90 up; two equal
    // points give 0.
    if (dx == 0.0f) return dy > 0 ? 270.0f : (dy < 0 ? 90.0f : 0.0f);
    const float a = std::atan2(dy, dx) * 180.0f / kMathPiSingle;
    // Turns the downward-y angle of atan2 round and makes it non-negative: dx 1, dy 1 gives 45 and
    // returns 315, while dx 1, dy -1 gives -45 and returns 45.
    return a <= 0 ? -a : 360.0f - a;
}

RValue& max(RValue& result, int argc, RValue** args)
{
    // Each value sits behind its own pointer and not in one array, so it is read as a list of
    // length 1 at index 0.
    Extreme(result, argc, args, Larger, [args](int k) { return Arg_GetReal(1, args[k], 0); });
    return result;
}

RValue& min(RValue& result, int argc, RValue** args)
{
    Extreme(result, argc, args, Smaller, [args](int k) { return Arg_GetReal(1, args[k], 0); });
    return result;
}

}  // namespace direct

// ---- registered forms ---------------------------------------------------------------------------

void F_Abs(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Unary(result, argc, args, direct::abs); }

void F_Round(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Unary(result, argc, args, direct::round); }

void F_Floor(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Unary(result, argc, args, [](double x) { return std::floor(x); });
}
void F_Ceil(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Unary(result, argc, args, [](double x) { return std::ceil(x); });
}
void F_Sign(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Unary(result, argc, args, direct::sign); }
void F_Frac(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The fraction keeps the sign of x: -1.25 gives -0.25.
    Unary(result, argc, args, [](double x) { return x - std::trunc(x); });
}

void F_Sqrt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const double x = Real(argc, args, 0);
    // Both report branches below leave this real 0 as the result.
    RValue_FromReal(&result, 0.0);
    if (x >= 0) result.real = std::sqrt(x);
    else if (std::isnan(x)) Error_Report("Cannot apply sqrt to NaN");
    else Error_Report("Cannot apply sqrt to negative number.");
}

void F_Sqr(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Unary(result, argc, args, [](double x) { return x * x; });
}
void F_Exp(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Unary(result, argc, args, [](double x) { return std::exp(x); });
}
void F_Ln(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Unlike the square root, the logarithms here have no domain check or report: 0 gives negative
    // infinity and a negative number gives NaN.
    Unary(result, argc, args, [](double x) { return std::log(x); });
}
void F_Log2(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A quotient of natural logarithms can differ from std::log2 in the last bits, so swapping one
    // for the other would change results.
    Unary(result, argc, args, [](double x) { return std::log(x) / std::log(2.0); });
}
void F_Log10(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Unary(result, argc, args, [](double x) { return std::log10(x); });
}
void F_Logn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The base comes first: arguments 2 and 8 give ln 8 / ln 2, about 3.
    Binary(result, argc, args, [](double n, double x) { return std::log(x) / std::log(n); });
}
void F_Power(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Binary(result, argc, args, [](double x, double n) { return std::pow(x, n); });
}

void F_Sin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Unary(result, argc, args, [](double x) { return std::sin(x); });
}
void F_Cos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Unary(result, argc, args, [](double x) { return std::cos(x); });
}
void F_Tan(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Unary(result, argc, args, [](double x) { return std::tan(x); });
}

void F_Arcsin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Read in single precision and then widened, unlike the three routines below, so the result
    // follows the float nearest to the argument.
    InverseTrig<Asin>(result, Single(argc, args, 0), false, "Error in function arcsin().");
}
void F_Arccos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    InverseTrig<Acos>(result, Real(argc, args, 0), false, "Error in function arccos().");
}
void F_Darcsin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    InverseTrig<Asin>(result, Real(argc, args, 0), true, "Error in function arcsin().");
}
void F_Darccos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    InverseTrig<Acos>(result, Real(argc, args, 0), true, "Error in function arccos().");
}

void F_Arctan(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Unary(result, argc, args, [](double x) { return std::atan(x); });
}
void F_Arctan2(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Binary(result, argc, args, [](double y, double x) { return std::atan2(y, x); });
}
void F_Dsin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // There is no snapping as in lengthdir_x: 180 degrees gives a tiny value and not exactly 0.
    Unary(result, argc, args, [](double x) { return std::sin(x * kPi / 180.0); });
}
void F_Dcos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Unary(result, argc, args, [](double x) { return std::cos(x * kPi / 180.0); });
}
void F_Dtan(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Unary(result, argc, args, [](double x) { return std::tan(x * kPi / 180.0); });
}
void F_Darctan(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Unary(result, argc, args, [](double x) { return std::atan(x) * 180.0 / kPi; });
}
void F_Darctan2(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The y argument comes first: 1 and 0 give 90 degrees.
    Binary(result, argc, args, [](double y, double x) { return std::atan2(y, x) * 180.0 / kPi; });
}
void F_Degtorad(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Unary(result, argc, args, direct::degtorad); }
void F_Radtodeg(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Unary(result, argc, args, [](double x) { return x * 180.0 / kPi; });
}

void F_Min(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Extreme takes pointers so that it can serve the direct forms too; here they point into the
    // one argument array. A negative argc gives an empty vector.
    std::vector<const RValue*> values(static_cast<size_t>(argc > 0 ? argc : 0));
    for (int k = 0; k < argc; ++k) values[static_cast<size_t>(k)] = &args[k];
    // Reads by the true position k, whereas the direct form reads each argument as if it were the
    // first.
    Extreme(result, argc, values.data(), Smaller, [&](int k) { return Real(argc, args, k); });
}

void F_Max(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::vector<const RValue*> values(static_cast<size_t>(argc > 0 ? argc : 0));
    for (int k = 0; k < argc; ++k) values[static_cast<size_t>(k)] = &args[k];
    Extreme(result, argc, values.data(), Larger, [&](int k) { return Real(argc, args, k); });
}

void F_Mean(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double sum = 0;
    for (int k = 0; k < argc; ++k) sum += Real(argc, args, k);
    // Without arguments the mean is 0, which avoids dividing by zero.
    RValue_FromReal(&result, argc > 0 ? sum / argc : 0.0);
}

void F_Median(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, 0.0);
    if (argc <= 0) return;
    std::vector<double> values(static_cast<size_t>(argc));
    for (int k = 0; k < argc; ++k) values[static_cast<size_t>(k)] = Real(argc, args, k);
    // Ascending by difference; a NaN counts as greater than everything, so it sorts last (a total
    // order, which the sort needs).
    const auto middle = values.begin() + argc / 2;
    // Only the middle element must reach its sorted place, so a selection is enough and the rest
    // stays unsorted. Two equal infinities differ by NaN and thus count as equal.
    std::nth_element(values.begin(), middle, values.end(),
                     [](double a, double b) { return a - b < 0 || (!std::isnan(a) && std::isnan(b)); });
    // An even count takes the upper of the two middle values, not their mean: 1, 2, 3, 4 has index
    // 4 / 2 = 2 and gives 3.
    result.real = *middle;
}

void F_Clamp(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Locals fix the order in which the arguments are read, as in Binary.
    const double v = Real(argc, args, 0);
    const double lo = Real(argc, args, 1);
    const double hi = Real(argc, args, 2);
    RValue_FromReal(&result, direct::clamp(v, lo, hi));
}

void F_Lerp(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const double a = Real(argc, args, 0);
    const double b = Real(argc, args, 1);
    const double t = Real(argc, args, 2);
    RValue_FromReal(&result, direct::lerp(a, b, t));
}

void F_PointDistance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Both coordinates become floats before the subtraction, so 16777217 and 16777216 are 0 apart.
    // The squares are floats as well, and a difference above about 1.8e19 overflows to infinity.
    const float dx = Single(argc, args, 2) - Single(argc, args, 0);
    const float dy = Single(argc, args, 3) - Single(argc, args, 1);
    RValue_FromReal(&result, std::sqrt(dy * dy + dx * dx));
}

void F_PointDistance3D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float dx = Single(argc, args, 3) - Single(argc, args, 0);
    const float dy = Single(argc, args, 4) - Single(argc, args, 1);
    const float dz = Single(argc, args, 5) - Single(argc, args, 2);
    RValue_FromReal(&result, std::sqrt(dx * dx + dy * dy + dz * dz));
}

void F_PointDirection(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float x1 = Single(argc, args, 0), y1 = Single(argc, args, 1), x2 = Single(argc, args, 2), y2 = Single(argc, args, 3);
    RValue_FromReal(&result, direct::point_direction(x1, y1, x2, y2));
}

void F_LengthdirX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float length = Single(argc, args, 0);
    RValue_FromReal(&result, direct::lengthdir_x(length, Single(argc, args, 1)));
}

void F_LengthdirY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float length = Single(argc, args, 0);
    RValue_FromReal(&result, direct::lengthdir_y(length, Single(argc, args, 1)));
}

void F_DotProduct(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The plain dot products work in double precision, while the normalised ones below use single.
    const double x1 = Real(argc, args, 0), y1 = Real(argc, args, 1), x2 = Real(argc, args, 2), y2 = Real(argc, args, 3);
    RValue_FromReal(&result, x1 * x2 + y1 * y2);
}

void F_DotProduct3D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const double x1 = Real(argc, args, 0), y1 = Real(argc, args, 1), z1 = Real(argc, args, 2);
    const double x2 = Real(argc, args, 3), y2 = Real(argc, args, 4), z2 = Real(argc, args, 5);
    RValue_FromReal(&result, (x1 * x2 + y1 * y2) + z1 * z2);
}

void F_DotProductNormalised(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float x1 = Single(argc, args, 0), y1 = Single(argc, args, 1), x2 = Single(argc, args, 2), y2 = Single(argc, args, 3);
    const float lengths = std::sqrt(x2 * x2 + y2 * y2) * std::sqrt(x1 * x1 + y1 * y1);
    // For (3, 4) and (4, 3) this is 24 / (5 * 5) = 0.96. A vector of length 0 leads to 0 / 0,
    // which is NaN.
    RValue_FromReal(&result, (x1 * x2 + y1 * y2) / lengths);
}

void F_DotProduct3DNormalised(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float x1 = Single(argc, args, 0), y1 = Single(argc, args, 1), z1 = Single(argc, args, 2);
    const float x2 = Single(argc, args, 3), y2 = Single(argc, args, 4), z2 = Single(argc, args, 5);
    const float lengths = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2) * std::sqrt(x1 * x1 + y1 * y1 + z1 * z1);
    RValue_FromReal(&result, ((x1 * x2 + y1 * y2) + z1 * z2) / lengths);
}

void F_AngleDifference(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const float a = Single(argc, args, 0);
    const float b = Single(argc, args, 1);
    // The inner fmod brings the difference between -360 and 360, adding 540 makes it positive, and
    // the outer fmod less 180 centres it on 0. For 10 and 350: -340 + 540 = 200, less 180 is 20.
    // Opposite angles give -180, never 180.
    RValue_FromReal(&result, std::fmod(std::fmod(a - b, 360.0f) + 540.0f, 360.0f) - 180.0f);
}

void F_MathSetEpsilon(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const double x = Real(argc, args, 0);
    // Negative numbers, 1 and above, and NaN leave the old epsilon in place; 0 is stored as 1e-11,
    // so this routine never stores a zero tolerance.
    if (x >= 0 && x < 1) Math_Epsilon = x == 0 ? 1e-11 : x;
}

void F_MathGetEpsilon(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_FromReal(&result, Math_Epsilon); }
