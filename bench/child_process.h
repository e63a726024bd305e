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

// A started child: its pid and the read end of the pipe it reports through (both -1 when it could
// not be started). The reader closes `output` and waits for `pid`.
struct BenchChildRun {
    pid_t pid = -1;
    int output = -1;
};

// Starts this program again running the entry `name` with `args` and, as the last argument, the
// write end of a new pipe (a descriptor number). With `quiet` the child's standard output and
// error go to /dev/null (the drivers' own messages).
BenchChildRun BenchChild_Start(const char* name, std::vector<std::string> args, bool quiet = false);
// Reads everything the child reports into *output until it closes the pipe, then waits for it;
// true when it ran and exited with 0.
bool BenchChild_Collect(const BenchChildRun& child, std::string* output);
