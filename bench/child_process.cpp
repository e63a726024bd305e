// Entries of the benchmark program run as a brand-new process of their own.
#include "child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kFlag = "--bench-child=";
constexpr int kMaxEntries = 8;

struct Entry {
    const char* name;
    BenchChildEntry run;
};

// The table and its count are function-local statics, set up on first use, so rows registered
// during static initialisation find them ready whichever source file is initialised first.
Entry* Entries(int** count)
{
    static Entry entries[kMaxEntries];
    static int n = 0;
    *count = &n;
    return entries;
}

}  // namespace

BenchChildEntryRow::BenchChildEntryRow(const char* name, BenchChildEntry entry)
{
    int* n = nullptr;
    Entry* entries = Entries(&n);
    // Only the name pointer is kept, so the string must outlive the table; a literal does.
    if (*n < kMaxEntries) entries[(*n)++] = Entry{name, entry};
}

int BenchChild_Dispatch(int argc, char** argv)
{
    const size_t flagLength = std::strlen(kFlag);
    // A negative result tells main to carry on with the benchmarks.
    if (argc < 2 || std::strncmp(argv[1], kFlag, flagLength) != 0) return -1;
    const char* name = argv[1] + flagLength;
    int* n = nullptr;
    Entry* entries = Entries(&n);
    for (int i = 0; i < *n; ++i)
        if (std::strcmp(entries[i].name, name) == 0) return entries[i].run(std::vector<std::string>(argv + 2, argv + argc));
    std::fprintf(stderr, "no benchmark child entry named %s\n", name);
    return 2;
}

BenchChildRun BenchChild_Start(const char* name, std::vector<std::string> args, bool quiet)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    // Only the write end goes to the child, under a descriptor without close-on-exec.
    const int childEnd = dup(fds[1]);
    close(fds[1]);
    if (childEnd < 0) {
        close(fds[0]);
        return {};
    }
    // With name "x", args {"a"} and descriptor 5 the child's command line is: orv_bench
    // --bench-child=x a 5. BenchChild_Dispatch then hands the entry {"a", "5"}.
    std::vector<std::string> words{"orv_bench", std::string(kFlag) + name};
    words.insert(words.end(), args.begin(), args.end());
    words.push_back(std::to_string(childEnd));
    std::vector<char*> argv;
    // These pointers lead into the strings of words, which must not change from here until the
    // exec.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
        }
        execv("/proc/self/exe", argv.data());
        // Reached only when the exec failed; _exit skips the static destructors and stdio flushing
        // inherited from the parent, and 127 makes BenchChild_Collect return false.
        _exit(127);
    }
    // While the parent held a write end, the read loop in BenchChild_Collect would never see end
    // of file.
    close(childEnd);
    if (pid < 0) {
        close(fds[0]);
        return {};
    }
    return {pid, fds[0]};
}

bool BenchChild_Collect(const BenchChildRun& child, std::string* output)
{
    output->clear();
    if (child.pid < 0) return false;
    char buffer[4096];
    // Reading comes before waiting, since a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(child.output, buffer, sizeof buffer)) > 0;) output->append(buffer, static_cast<size_t>(n));
    close(child.output);
    int status = 0;
    return waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
