#pragma once
// What the game's benchmarks do to the instances of their room between timed Updates: count an
// object's instances (instance_number, which the game itself does not call) and make new ones as
// the game makes them (its `create` script); and whether their world kept running.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_verdict.h"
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

// Whether a game benchmark's world kept running over its timed steps, checked after them: the game
// clock (`time`) counted one step a step, and, where the benchmark's room holds a character, the
// character is there, shown, out of its death and its member alive. A world that stopped (the
// character dead and the room restarting, the pause) measures nothing, so the benchmark fails
// with the reason, records no figure, and the program's exit status says so.
class BenchAlive {
public:
    explicit BenchAlive(bool character) : character_(character), start_(Time()) {}
    // After `steps` more steps since the construction; false (the benchmark failed) when the world
    // stopped.
    bool Check(benchmark::State& state, double steps) const
    {
        if (Time() != start_ + steps) return BenchVerdict_Fail(state, "the game clock stopped: the world is frozen");
        if (!character_) return true;
        const game::Code c(nullptr, nullptr);
        if (BenchCount(kPlayer) < 1) return BenchVerdict_Fail(state, "the character is gone");
        const game::Code::Target me = c.at(kPlayer);
        if (!me[game::v_visible].get().truthy() || me[game::v_anim] == game::Value(kDie) ||
            !(game::global(game::v_hp)[game::global(game::v_ri)].get().real() > 0))
            return BenchVerdict_Fail(state, "the character died");
        return true;
    }

private:
    static constexpr int32_t kPlayer = 172;
    static inline const game::Text kDie{"die"};
    static double Time() { return game::global(game::v_time).get().real(); }
    bool character_;
    double start_;
};
