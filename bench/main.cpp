// The benchmark program's main: the runner's own allocator set-up, then every benchmark.
#include <benchmark/benchmark.h>

#include "fresh_process.h"
#include "shell/startup.h"

int main(int argc, char** argv)
{
    Runner_InitMemoryManager();  // as start-up does, before any benchmark allocates
    if (FreshProcess_RunChildIfAsked()) return 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
