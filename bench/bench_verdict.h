#pragma once
// A benchmark that finds its own work wrong (a world that stopped, a run that no longer ends where
// it should) fails: the run is marked with the reason, and the program exits with a failure once
// every benchmark has run, so that a script running the benchmarks notices it.
#include <benchmark/benchmark.h>

#include <atomic>

inline std::atomic<int> g_benchFailures{0};

// Marks the run failed with the reason; false, for the caller to return.
inline bool BenchVerdict_Fail(benchmark::State& state, const char* why)
{
    ++g_benchFailures;
    state.SkipWithError(why);
    return false;
}
