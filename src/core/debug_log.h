#pragma once
// What the runner keeps for a connected debugger, below every layer that feeds it: the event log
// (dialogs and errors, game flow, graphics resources), the console text that consoles copy for it,
// and the link's switches that the consoles and the loggers read (the extended protocol of newer
// game data, debugging disabled by the game data, console forwarding).
//
// The log keeps collecting whether or not a debugger is connected, within its limit; the status
// reply of the link drains it. Callers queue lines only while Debug_EventLogOpen() answers true.
//
// Event lines are queued and drained on the main thread; the console text may be appended from
// any thread (it holds its own lock).
#include <cstdint>
#include <string>
#include <vector>

// Kinds of event lines.
enum DebugEventKind : uint16_t {
    DEBUG_EVENT_DIALOG = 1,    // dialogs and errors, debug_event and show_debug_message texts
    DEBUG_EVENT_FLOW = 2,      // room switches, restarts, saves and loads
    DEBUG_EVENT_GRAPHICS = 4,  // surfaces created, freed, resized; textures flushed
};

struct DebugEventLine {
    uint16_t kind = 0;
    std::string text;  // at most 511 characters
};

constexpr int32_t kDebugEventLogMax = 4096;       // lines held; later ones are dropped
constexpr int32_t kDebugEventTextMax = 511;       // characters of one line
constexpr int32_t kDebugConsoleTextSize = 32768;  // the console text buffer
constexpr int32_t kDebugConsoleTextMax = 32766;   // characters it holds at most

// Link switches.
void Debug_SetExtendedProtocol(bool on);  // GEN8 major version above 1
bool Debug_ExtendedProtocol();
void Debug_SetDebuggingDisabled(bool off);  // the game data's debugger-off flag
bool Debug_DebuggingDisabled();
void Debug_SetConsoleForwarding(bool on);  // consoles copy their text into the console text
bool Debug_ConsoleForwarding();
// True when event lines are to be queued: the extended protocol is on and debugging is not
// disabled.
bool Debug_EventLogOpen();

// Queues a formatted line (cut to 511 characters). With 4096 lines held the line is dropped and
// the overflow flag is set.
void Debug_LogEvent(uint16_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Takes every queued line, oldest first, and clears the overflow flag (the status reply).
std::vector<DebugEventLine> Debug_TakeEventLog(bool* overflowed = nullptr);
int32_t Debug_EventLogCount();
bool Debug_EventLogOverflowed();

// Appends a text to the console text when the total stays at most 32,766 characters; otherwise
// the text is dropped. The buffer is made on the first append.
void Debug_AppendConsoleText(const char* text);
// Takes the collected console text and empties it.
std::string Debug_TakeConsoleText();

// Raises a breakpoint trap when a debugger is attached to the process (its tracer, as the process
// status tells); does nothing otherwise, so that a run without a debugger is never stopped.
void Debug_BreakIfDebugged();

// Back to the start state: switches off, log and console text empty.
void DebugLog_Reset();
