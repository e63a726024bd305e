// Machine queries over Linux: uname, os-release, the locale environment, interfaces, machine id.
#include "platform/system/system.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// Answers questions about the machine by reading the kernel, the environment, and files under /etc
// and /proc. Each query opens its source anew and caches nothing, so calls need no order and share
// no state. The locale queries run in two steps: LocaleName picks one name, then the parsers cut
// the language or region out of it. This limit caps both parsed parts.
constexpr size_t kLocaleTextMax = 15;

const char* LocaleName()
{
    // LC_ALL comes first because it overrides the others; a variable set to an empty text counts
    // as unset.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) return v;
    }
    return "";
}

// The first line of a file without its line break; "" when it cannot be read.
std::string FirstLine(const char* path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

}  // namespace

double System_GetOsVersion()
{
    utsname u{};
    if (uname(&u) != 0) return -1.0;
    // Both stay 0 if the release text does not start with a number, so the result is then 0, not
    // -1.
    int major = 0, minor = 0;
    std::sscanf(u.release, "%d.%d", &major, &minor);
    return static_cast<double>(major) * 65536.0 + static_cast<double>(minor);
}

std::string System_GetOsName()
{
    std::ifstream in("/etc/os-release");
    std::string line, name;
    while (in && std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) value = value.substr(1, value.size() - 2);
        const std::string key = line.substr(0, eq);
        if (key == "PRETTY_NAME") return value;
        // NAME is only remembered, as PRETTY_NAME may still follow on a later line.
        if (key == "NAME") name = value;
    }
    if (!name.empty()) return name;
    utsname u{};
    return uname(&u) == 0 ? u.sysname : "Linux";
}

std::string System_LanguageOf(const char* locale)
{
    if (!locale) return "en";
    std::string code;
    for (const char* p = locale; *p && *p != '_' && *p != '.' && *p != '@' && code.size() < kLocaleTextMax; ++p) code += *p;
    if (code.empty() || code == "C" || code == "POSIX") return "en";
    return code;
}

std::string System_RegionOf(const char* locale)
{
    if (!locale) return {};
    // Without an underscore there is no region: "de.UTF-8" gives an empty text, "sr_RS@latin"
    // gives "RS".
    const char* u = std::strchr(locale, '_');
    if (!u) return {};
    std::string code;
    for (const char* p = u + 1; *p && *p != '.' && *p != '@' && code.size() < kLocaleTextMax; ++p) code += *p;
    return code;
}

std::string System_GetLanguage() { return System_LanguageOf(LocaleName()); }
std::string System_GetRegion() { return System_RegionOf(LocaleName()); }

bool System_IsNetworkConnected()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (const ifaddrs* a = list; a && !connected; a = a->ifa_next) {
        const unsigned flags = a->ifa_flags;
        // An interface without an address is listed with a null ifa_addr.
        connected = a->ifa_addr && (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return connected;
}

std::string System_GetMachineId()
{
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::string id = FirstLine(path);
        if (!id.empty()) return id;
    }
    return "NOT SUPPORTED";
}

int64_t System_GetPrivateBytes()
{
    std::ifstream in("/proc/self/smaps_rollup");
    if (!in) return -1;
    int64_t kb = 0;
    bool found = false;
    std::string line;
    while (std::getline(in, line)) {
        // The colon is part of each prefix, which keeps "SwapPss:" out of the sum.
        if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0 || line.rfind("Swap:", 0) == 0) {
            // The values are in kB: 1200 clean, 3400 dirty and 0 swapped give 4600, returned as
            // 4710400 bytes.
            kb += std::strtoll(line.c_str() + line.find(':') + 1, nullptr, 10);
            found = true;
        }
    }
    return found ? kb * 1024 : -1;
}
