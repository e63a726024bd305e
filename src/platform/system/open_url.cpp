// Opening an address with the desktop's opener, started with an argument vector.
#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/console.h"
#include "platform/system/system.h"

extern char** environ;

namespace {

std::string& Opener()
{
    static std::string program = "xdg-open";
    return program;
}

// Openers started and not yet reaped: each call reaps those that have ended, without waiting, so
// the game never waits for the browser and only our own children are collected.
struct Started {
    std::mutex lock;
    std::vector<pid_t> pids;
};
Started& Children()
{
    static Started started;
    return started;
}

void ReapEnded(std::vector<pid_t>& pids)
{
    std::erase_if(pids, [](pid_t pid) {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) != 0;
    });
}

}  // namespace

void System_SetUrlOpener(const char* program) { Opener() = program && *program ? program : "xdg-open"; }

double System_OpenUrl(const char* url)
{
    if (!url) return 1.0;
    const std::string program = Opener();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(url), nullptr};
    pid_t child = -1;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The opener gets its own process group, so that Ctrl-C in the runner's terminal leaves it be.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    const int rc = posix_spawnp(&child, program.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        ErrorConsole->Output("OpenURL: could not start %s (error %d).\n", program.c_str(), rc);
        return 1.0;
    }
    Started& started = Children();
    std::lock_guard<std::mutex> hold(started.lock);
    ReapEnded(started.pids);
    started.pids.push_back(child);
    return 0.0;
}
