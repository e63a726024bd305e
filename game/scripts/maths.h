#pragma once
// The maths built-ins that the game's per-step code calls with numbers: plain reals go to the
// built-in's direct form (the same routine, with no call through the function table), any other
// argument to the built-in itself, with its reports.
#include "game/code/code.h"
#include "game/link/entries.h"
#include "script/maths.h"

namespace game {

namespace maths_detail {

inline Value Direct(RValue& (*form)(RValue&, int, RValue**), const Value& a, const Value& b)
{
    // The direct form only reads its arguments.
    RValue* args[2] = {const_cast<RValue*>(a.p()), const_cast<RValue*>(b.p())};
    Value result;
    form(*result.p(), 2, args);
    return result;
}

}  // namespace maths_detail

// max(a, b) and min(a, b): a copy of the larger (smaller) argument, the first one on a tie.
inline Value Max(const Code& c, const Value& a, const Value& b)
{
    return a.BothReal(b) ? maths_detail::Direct(direct::max, a, b) : c.call(fn_max, a, b);
}
inline Value Min(const Code& c, const Value& a, const Value& b)
{
    return a.BothReal(b) ? maths_detail::Direct(direct::min, a, b) : c.call(fn_min, a, b);
}

// clamp(v, lo, hi), lerp(a, b, t) and round(x) of plain reals by their direct forms (a real
// result); any other argument goes to the built-in.
inline Value Clamp(const Code& c, const Value& v, const Value& lo, const Value& hi)
{
    return v.BothReal(lo) && hi.IsReal() ? Value(direct::clamp(v.raw().real, lo.raw().real, hi.raw().real)) : c.call(fn_clamp, v, lo, hi);
}
inline Value Lerp(const Code& c, const Value& a, const Value& b, const Value& t)
{
    return a.BothReal(b) && t.IsReal() ? Value(direct::lerp(a.raw().real, b.raw().real, t.raw().real)) : c.call(fn_lerp, a, b, t);
}
inline Value Round(const Code& c, const Value& x) { return x.IsReal() ? Value(direct::round(x.raw().real)) : c.call(fn_round, x); }

}  // namespace game
