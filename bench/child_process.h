#pragma once
// Benchmarks of a brand-new process: the benchmark program starts itself again (fork, then exec of
// its own executable) with "--bench-child=<name>" and arguments of the benchmark's choice, and main
// hands that run to the entry registered under the name instead of running the benchmarks. The
// child starts from nothing, like the executable does; a forked child alone would inherit the
// benchmark program's heap and pools, whose pages it copies on its first write.
#include <sys/types.h>

#include <string>
#include <vector>

using BenchChildEntry = int (*)(const std::vector<std::string>& args);

// Registers an entry at static initialisation: `static const BenchChildEntryRow row("name", &Fn);`.
struct BenchChildEntryRow {
    BenchChildEntryRow(const char* name, BenchChildEntry entry);
};

// The exit code of the registered entry when argv[1] is "--bench-child=<name>"; -1 otherwise.
int BenchChild_Dispatch(int argc, char** argv);

// Starts this program again running the entry `name` with `args`. The child keeps the descriptors
// it is given without close-on-exec (pipes). Its pid, or -1.
pid_t BenchChild_Start(const char* name, const std::vector<std::string>& args);
