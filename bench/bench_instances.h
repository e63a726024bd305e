#pragma once
// What the game's benchmarks do to the instances of their room between timed Updates: count an
// object's instances (instance_number, which the game itself does not call) and make new ones as
// the game makes them (its `create` script).
#include <cstdint>

#include "game/code/code.h"
#include "game/link/entries.h"
#include "script/builtins.h"

// Instances of the object and its children (-3: all).
inline double BenchCount(int32_t object)
{
    static CodeLinkFunction fn{"instance_number", -1};
    if (fn.index < 0) Code_Function_Find(fn.name, &fn.index);
    return game::Code(nullptr, nullptr).call(fn, object).real();
}

inline game::Value BenchCreate(double x, double y, int32_t object)
{
    return game::Code(nullptr, nullptr).run(mvl_Script_create, x, y, object);
}
