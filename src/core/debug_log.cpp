// The debugger's event log, the console text copied for it, and the link switches.
#include "core/debug_log.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/mutex.h"

namespace {

// Only consoleText is guarded by consoleLock. The switches, events and overflowed are read and
// written without a lock.
struct DebugLogState {
    bool extendedProtocol = false;
    bool debuggingDisabled = false;
    bool consoleForwarding = false;
    std::vector<DebugEventLine> events;
    bool overflowed = false;
    Mutex consoleLock{"DebugConsoleText"};
    std::string consoleText;  // reserved to the buffer's size on the first append
};

DebugLogState& State()
{
    // Built on first use, so a call made during another file's static initialisation finds it
    // ready, and never deleted.
    static DebugLogState* state = new DebugLogState;  // outlives every console line at exit
    return *state;
}

}  // namespace

void Debug_SetExtendedProtocol(bool on) { State().extendedProtocol = on; }
bool Debug_ExtendedProtocol() { return State().extendedProtocol; }
void Debug_SetDebuggingDisabled(bool off) { State().debuggingDisabled = off; }
bool Debug_DebuggingDisabled() { return State().debuggingDisabled; }
void Debug_SetConsoleForwarding(bool on) { State().consoleForwarding = on; }
bool Debug_ConsoleForwarding() { return State().consoleForwarding; }
bool Debug_EventLogOpen() { return State().extendedProtocol && !State().debuggingDisabled; }

void Debug_LogEvent(uint16_t kind, const char* format, ...)
{
    DebugLogState& s = State();
    // Tested before any formatting, so a full log costs little and keeps its oldest lines. The
    // link switches are not looked at here.
    if (static_cast<int32_t>(s.events.size()) >= kDebugEventLogMax) {
        s.overflowed = true;
        return;
    }
    // True again after each drain, because Debug_TakeEventLog leaves an empty vector without
    // capacity behind.
    if (s.events.capacity() == 0) s.events.reserve(64);
    char text[kDebugEventTextMax + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    s.events.push_back(DebugEventLine{kind, text});
}

std::vector<DebugEventLine> Debug_TakeEventLog(bool* overflowed)
{
    DebugLogState& s = State();
    if (overflowed) *overflowed = s.overflowed;
    s.overflowed = false;
    std::vector<DebugEventLine> taken;
    // The swap hands over the lines without copying them. The overflow flag was reported above
    // before it was cleared, so it speaks for exactly the lines taken here.
    taken.swap(s.events);
    return taken;
}

int32_t Debug_EventLogCount() { return static_cast<int32_t>(State().events.size()); }
bool Debug_EventLogOverflowed() { return State().overflowed; }

void Debug_AppendConsoleText(const char* text)
{
    if (!text) return;
    DebugLogState& s = State();
    MutexLock hold(s.consoleLock);
    // Debug_TakeConsoleText gives the buffer away with the text, so the first append after it
    // reserves again.
    if (s.consoleText.capacity() < static_cast<size_t>(kDebugConsoleTextSize)) s.consoleText.reserve(kDebugConsoleTextSize);
    const size_t n = std::strlen(text);
    // A text goes in whole or not at all: with 32,760 characters held, 6 more fit and 7 are
    // dropped. A shorter text that comes later may still fit.
    if (s.consoleText.size() + n > static_cast<size_t>(kDebugConsoleTextMax)) return;
    s.consoleText.append(text, n);
}

std::string Debug_TakeConsoleText()
{
    DebugLogState& s = State();
    MutexLock hold(s.consoleLock);
    std::string taken;
    taken.swap(s.consoleText);
    return taken;
}

void Debug_BreakIfDebugged()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test.
        if (line.rfind("TracerPid:", 0) != 0) continue;
        const unsigned long tracer = std::strtoul(line.c_str() + 10, nullptr, 10);
        // The default action of SIGTRAP ends the process, so it is raised only for a non-zero
        // tracer. If the status cannot be read, the loop never runs and no trap is raised.
        if (tracer != 0) std::raise(SIGTRAP);
        return;
    }
}

void DebugLog_Reset()
{
    DebugLogState& s = State();
    s.extendedProtocol = false;
    s.debuggingDisabled = false;
    s.consoleForwarding = false;
    s.events.clear();
    s.overflowed = false;
    // The lock is needed only from here on, for the text that other threads may be appending to.
    MutexLock hold(s.consoleLock);
    s.consoleText.clear();
}
