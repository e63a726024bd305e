#pragma once
// Questions about the machine the runner runs on, answered from Linux: the operating system and its
// version (uname, /etc/os-release), the user's language and region (the locale environment), the
// network (the interfaces), a machine identifier (/etc/machine-id), environment variables, and
// opening an address or a file in the user's programs (xdg-open).
//
// Each answers with a fixed value when the machine does not tell (noted per routine). None reads
// script or shell state; any thread may call them.
#include <cstdint>
#include <optional>
#include <string>

// The kernel version as major * 65536 + minor (uname's release "6.1.0-..." gives 0x60001); -1
// when uname fails.
double System_GetOsVersion();
// The distribution's PRETTY_NAME (else NAME) from /etc/os-release, else uname's system name.
std::string System_GetOsName();

// The user's language as an ISO 639 code and region as an ISO 3166 code, from the first of
// LC_ALL, LC_MESSAGES and LANG that is set ("de_AT.UTF-8" gives "de" and "AT"). A locale without
// them ("C", "POSIX", unset) gives "en" and "". Each is at most 15 characters.
std::string System_GetLanguage();
std::string System_GetRegion();
// The same from one locale name (for the tests and for callers that hold a name).
std::string System_LanguageOf(const char* locale);
std::string System_RegionOf(const char* locale);

// The process's private memory in bytes: the private pages it holds (clean and dirty, from
// /proc/self/smaps_rollup) plus its swapped-out pages; -1 when the system does not tell.
int64_t System_GetPrivateBytes();

// True when an interface other than loopback is up, running and has an address.
bool System_IsNetworkConnected();

// The machine identifier: the first line of /etc/machine-id (else /var/lib/dbus/machine-id), or
// "NOT SUPPORTED".
std::string System_GetMachineId();

// Opens an address (or a "file:" address) with xdg-open, started with an argument vector and
// never through a shell; the runner does not wait for it. 0 when the program was started, 1 when
// it could not be (a line naming the address, the program and the cause goes to ErrorConsole).
double System_OpenUrl(const char* url);
// Collects the openers that have ended (with `wait`, waits for every one still running), and names
// on ErrorConsole the address of each that ended with a failure status (xdg-open's 3: nothing on
// the machine opens it). Gives the number still running. Cheap when none runs: the frame loop
// calls it once a frame.
int System_ReapUrlOpeners(bool wait = false);
// The program that System_OpenUrl runs ("xdg-open"); tests point it at a program of their own.
void System_SetUrlOpener(const char* program);
