// Opening an address with the desktop's opener, started with an argument vector; openers that
// end with a failure are reported with the address they were given.
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/console.h"
#include "platform/system/system.h"

extern char** environ;

namespace {

constexpr const char* kDefaultOpener = "xdg-open";

std::string& Opener()
{
    static std::string program = kDefaultOpener;
    return program;
}

// Openers started and not yet reaped, with what they were asked to open. They are reaped without
// waiting (System_ReapUrlOpeners, once a frame), so the game never waits for the browser and only
// our own children are collected.
struct Started {
    struct Child {
        pid_t pid;
        std::string program, url;
    };
    std::mutex lock;
    std::vector<Child> children;
    std::atomic<int> count{0};  // children.size(), read without the lock by the frame's check
};
Started& Children()
{
    static Started started;
    return started;
}

// What an opener's exit status means, as xdg-open numbers them.
const char* ExitMeaning(int status)
{
    switch (status) {
        case 3: return ": no program that opens it was found (is a web browser installed?)";
        case 4: return ": the program that opens it failed";
        default: return "";
    }
}

// Reaps the children that have ended (all of them, waiting, with `wait`); under the lock.
void Reap(Started& started, bool wait)
{
    std::erase_if(started.children, [wait](const Started::Child& c) {
        int status = 0;
        pid_t r;
        do r = waitpid(c.pid, &status, wait ? 0 : WNOHANG);
        while (r < 0 && errno == EINTR);
        if (r == 0) return false;  // still running
        // A child another part of the process reaped (r < 0) left no status to report.
        if (r > 0 && WIFEXITED(status) && WEXITSTATUS(status) != 0)
            ErrorConsole->Output("OpenURL: %s could not open %s (exit status %d%s).\n", c.program.c_str(), c.url.c_str(),
                                 WEXITSTATUS(status), ExitMeaning(WEXITSTATUS(status)));
        return true;
    });
    started.count.store(static_cast<int>(started.children.size()), std::memory_order_relaxed);
}

}  // namespace

void System_SetUrlOpener(const char* program) { Opener() = program && *program ? program : kDefaultOpener; }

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
        // The usual cause on a fresh machine: the desktop's opener is not installed.
        const bool missing = rc == ENOENT && program == kDefaultOpener;
        ErrorConsole->Output("OpenURL: could not open %s: %s could not be started (error %d: %s)%s.\n", url, program.c_str(), rc,
                             std::strerror(rc), missing ? "; it comes with the package xdg-utils" : "");
        return 1.0;
    }
    Started& started = Children();
    std::lock_guard<std::mutex> hold(started.lock);
    Reap(started, false);
    started.children.push_back({child, program, url});
    started.count.store(static_cast<int>(started.children.size()), std::memory_order_relaxed);
    return 0.0;
}

int System_ReapUrlOpeners(bool wait)
{
    Started& started = Children();
    if (started.count.load(std::memory_order_relaxed) == 0) return 0;
    std::lock_guard<std::mutex> hold(started.lock);
    Reap(started, wait);
    return static_cast<int>(started.children.size());
}
