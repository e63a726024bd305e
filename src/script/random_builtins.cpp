// The random built-ins: draws, choose, seeding and randomize, with their direct-call forms.
#include <cmath>
#include <cstdlib>

#include "core/clock.h"
#include "script/arguments.h"
#include "script/error.h"
#include "script/maths.h"
#include "script/random.h"

namespace {

void ReportIfReadOnly()
{
    if (g_Random.seedReadOnly) Error_Report("The random number seed is set to be read-only");
}

// The index choose takes: a draw below count, through a single-precision float and floored,
// capped at count - 1.
int ChooseIndex(int count)
{
    const auto k = static_cast<int>(std::floor(static_cast<float>(Random_NextInt(count))));
    return k < count - 1 ? k : count - 1;
}

}  // namespace

namespace direct {

double random(double x) { return Random_NextReal(1.0) * x; }

double random_range(double a, double b)
{
    const double r = Random_NextReal(1.0);
    return b > a ? a + r * (b - a) : b + r * (a - b);
}

RValue& choose(RValue& result, int argc, RValue** args)
{
    RValue_Destroy(&result);
    RValue_FromReal(&result, 0.0);
    if (argc <= 0) return result;
    RValue_Copy(&result, args[ChooseIndex(argc)]);
    return result;
}

}  // namespace direct

void F_Random(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, direct::random(Arg_GetReal(argc, args, 0)));
}

void F_RandomRange(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const double a = Arg_GetReal(argc, args, 0);
    const double b = Arg_GetReal(argc, args, 1);
    RValue_FromReal(&result, direct::random_range(a, b));
}

void F_IRandom(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int64_t n = Arg_GetInt64(argc, args, 0);
    // One away from zero, so that both ends are included (and the modulus is never 0).
    const int64_t m = n >= 0 ? (n == INT64_MAX ? n : n + 1) : (n == INT64_MIN ? n : n - 1);
    RValue_FromReal(&result, static_cast<double>(Random_NextInt64(m)));
}

void F_IRandomRange(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int64_t a = Arg_GetInt64(argc, args, 0);
    const int64_t b = Arg_GetInt64(argc, args, 1);
    const int64_t lo = a < b ? a : b;
    // The span in unsigned, so that bounds far apart never overflow; a span past int64 is cut.
    uint64_t span = (a < b ? static_cast<uint64_t>(b) - static_cast<uint64_t>(a) : static_cast<uint64_t>(a) - static_cast<uint64_t>(b)) + 1;
    if (span == 0 || span > static_cast<uint64_t>(INT64_MAX)) span = static_cast<uint64_t>(INT64_MAX);
    const auto offset = static_cast<uint64_t>(Random_NextInt64(static_cast<int64_t>(span)));
    RValue_FromReal(&result, static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(lo) + offset)));
}

void F_Choose(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, 0.0);
    if (argc <= 0) return;
    RValue_Copy(&result, &args[ChooseIndex(argc)]);
}

void F_RandomSetSeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ReportIfReadOnly();
    RValue_FromReal(&result, 0.0);
    Random_SetSeed(Arg_GetUint32(argc, args, 0));
}

void F_RandomGetSeed(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_FromReal(&result, g_Random.state.seed); }

void F_Randomize(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ReportIfReadOnly();
    const uint32_t seed = Random_SetSeed(Random_SeedFromTime(Timer_GetTime() + Timer_GetStartReading()));
    RValue_FromReal(&result, seed);
}
