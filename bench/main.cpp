// The benchmark program's main: the runner's own allocator set-up, then every benchmark; it fails
// when a benchmark found its own work wrong.
#include <benchmark/benchmark.h>

#include "bench_verdict.h"
#include "child_process.h"
#include "shell/startup.h"

int main(int argc, char** argv)
{
    Runner_InitMemoryManager();  // as start-up does, before any benchmark allocates
    const int childExit = BenchChild_Dispatch(argc, argv);  // a run of a brand-new process
    if (childExit >= 0) return childExit;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_benchFailures > 0 ? 1 : 0;
}
