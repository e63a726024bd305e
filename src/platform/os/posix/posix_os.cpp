// Folders and environment of the operating system on POSIX systems (XDG base directories).
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/os/os.h"

namespace {

// The variable's value when it is set and holds an absolute path.
bool AbsoluteVariable(const char* name, std::string* value)
{
    const char* v = std::getenv(name);
    if (!v || v[0] != '/') return false;
    *value = v;
    while (value->size() > 1 && value->back() == '/') value->pop_back();
    return true;
}

}  // namespace

std::string OS_GetUserDataFolder()
{
    std::string folder;
    if (AbsoluteVariable("XDG_DATA_HOME", &folder)) return folder;
    if (AbsoluteVariable("HOME", &folder)) return (folder == "/" ? "" : folder) + "/.local/share";
    return std::string();
}

std::string OS_GetTempFolder()
{
    std::string folder;
    for (const char* name : {"TMPDIR", "TEMP", "TMP"})
        if (AbsoluteVariable(name, &folder)) return folder;
    return "/tmp";
}

std::string OS_GetCurrentFolder()
{
    // Most paths fit the stack buffer: no heap buffer to clear on each call (every file mapping asks).
    char first[4096];
    if (getcwd(first, sizeof first)) return std::string(first);
    if (errno != ERANGE) return std::string();
    std::vector<char> buffer(2 * sizeof first);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) return std::string(buffer.data());
        if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

std::string OS_GetExecutableFolder()
{
    std::vector<char> buffer(4096);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return std::string();
    const std::string path(buffer.data(), static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

bool OS_GetEnvironmentVariable(const char* name, std::string* value)
{
    if (!name) return false;
    const char* v = std::getenv(name);
    if (!v) return false;
    *value = v;
    return true;
}
