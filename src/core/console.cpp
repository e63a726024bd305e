// Consoles: the sinks for formatted diagnostic text and their log files.
#include "core/console.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/debug_log.h"
#include "core/memory_manager.h"
#include "core/never_destroyed.h"

namespace {

// Formats diagnostic text and either writes it out or collects it in memory. Callers print through
// the global console pointers, whose variadic Output passes its arguments on to OutputV. TConsole
// sends each line to its standard stream and, as the settings ask, to the forwarded console text,
// stderr and a log file. TErrStreamConsole instead appends to one growing buffer. DebugConsole
// starts on the dummy console and moves to a real one only while a debug output path is set.
const char* const kTag = "Files\\Code\\VM_Exec";

// The consoles are never destroyed: lines may still be written while the process exits.
NeverDestroyed<DummyConsole> g_dummyConsole;
NeverDestroyed<TConsole> g_errorConsole(true, TConsole::kStderr);
NeverDestroyed<TConsole> g_releaseConsole(false, TConsole::kStdout);
NeverDestroyed<TConsole> g_debugConsole(true, TConsole::kStdout);
NeverDestroyed<TConsole> g_outputConsole(true, TConsole::kStdout);

bool g_debuggerOutput = false;  // -outputdebugstring

// Never destroyed: a line may still be written while the process exits.
std::string& OutputFile()  // -output
{
    static std::string* path = new std::string;
    return *path;
}
// Created on first use, so a path can be set or read even during static initialization.
std::string& DebugOutputFile()  // -debugoutput
{
    static std::string* path = new std::string;
    return *path;
}

// An empty path means no log. The file is opened and closed on each call, so nothing stays
// buffered between lines; if it can't be opened the text is dropped silently.
void AppendToFile(const std::string& path, const char* text, size_t length)
{
    if (path.empty()) return;
    if (FILE* f = std::fopen(path.c_str(), "a+")) {
        std::fwrite(text, 1, length, f);
        std::fclose(f);
    }
}

}  // namespace

tagIConsole* DebugConsole = &g_dummyConsole.value;
tagIConsole* OutputConsole = &g_outputConsole.value;
tagIConsole* ErrorConsole = &g_errorConsole.value;
tagIConsole* ReleaseConsole = &g_releaseConsole.value;

void tagIConsole::Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------------------------

TErrStreamConsole::TErrStreamConsole()
    : capacity_(kInitialCapacity), text_(static_cast<char*>(MemoryManager_Alloc(kInitialCapacity, kTag, __LINE__, false)))
{
    text_[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager_Free(text_); }

void TErrStreamConsole::OutputV(const char* format, va_list args) { Append(format, args); }

// Returns where this piece starts in the buffer; OutputV adds the same text but gives no address
// back.
char* TErrStreamConsole::Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* start = Append(format, args);
    va_end(args);
    return start;
}

// The returned pointer aims into text_, so it is good only until a later append grows the block,
// which may move it. When growing fails it points at the existing terminator and reads as an empty
// string.
char* TErrStreamConsole::Append(const char* format, va_list args)
{
    // One piece buffer per thread: a report being built on one thread never sees another's piece.
    thread_local char piece[kPieceMax];
    if (!format) format = "";
    std::vsnprintf(piece, sizeof piece, format, args);
    // Measured from the buffer because vsnprintf returns the untruncated length, which would
    // overrun piece when the text was cut.
    const uint32_t n = static_cast<uint32_t>(std::strlen(piece));
    // Keeps room for the terminator. With capacity 1000, length 990 and an 8-byte piece the sum
    // reaches 1000, so the block grows to 1000 + 8 + 1024 = 2032.
    if (length_ + n + 2 >= capacity_) {
        const uint32_t grown = capacity_ + n + 1024;
        char* block = static_cast<char*>(MemoryManager_Realloc(text_, grown, kTag, __LINE__));
        if (!block) return text_ + length_;  // out of memory: the piece is dropped, the text stays
        text_ = block;
        capacity_ = grown;
    }
    char* start = text_ + length_;
    // n + 1 copies the terminator too, while length_ advances by n so that the next piece
    // overwrites it.
    std::memcpy(start, piece, n + 1);
    length_ += n;
    return start;
}

// ---------------------------------------------------------------------------------------------

void TConsole::OutputV(const char* format, va_list args)
{
    if (!format) return;
    FILE* out = stream_ == kStderr ? stderr : stdout;
    const bool extended = Debug_ExtendedProtocol();
    if (!extended) {
        // vfprintf uses up its argument list and args is needed again for the line below, so it
        // prints from a copy. This path writes the full text; the other sinks get it cut to
        // kLineMax - 1 characters.
        va_list whole;
        va_copy(whole, args);
        std::vfprintf(out, format, whole);
        va_end(whole);
    }
    char line[kLineMax];
    std::vsnprintf(line, sizeof line, format, args);
    size_t n = std::strlen(line);
    if (Debug_ConsoleForwarding()) Debug_AppendConsoleText(line);
    if (g_debuggerOutput) std::fwrite(line, 1, n, stderr);
    AppendToFile(debugKind_ ? DebugOutputFile() : OutputFile(), line, n);
    if (extended) {
        // CR LF and LF CR pairs become one LF.
        size_t w = 0;
        // Rewrites in place, since w never passes r. "a\r\n\r\n" becomes "a\n\n", while two equal
        // characters such as "\n\n" are no pair and both stay. The sinks above have already
        // received the line unchanged.
        for (size_t r = 0; r < n; ++r) {
            const char c = line[r];
            if ((c == '\r' || c == '\n') && r + 1 < n && (line[r + 1] == '\r' || line[r + 1] == '\n') && line[r + 1] != c) {
                line[w++] = '\n';
                ++r;
            } else {
                line[w++] = c;
            }
        }
        n = w;
        std::fwrite(line, 1, n, out);
    }
    std::fflush(out);
}

void Console_SetOutputFile(const char* path) { OutputFile() = path ? path : ""; }

// A null or empty path switches DebugConsole back to the dummy console.
void Console_SetDebugOutputFile(const char* path)
{
    DebugOutputFile() = path ? path : "";
    DebugConsole = DebugOutputFile().empty() ? static_cast<tagIConsole*>(&g_dummyConsole.value) : &g_debugConsole.value;
}

void Console_SetDebuggerOutput(bool on) { g_debuggerOutput = on; }
bool Console_DebuggerOutput() { return g_debuggerOutput; }

void Debug_ConsoleOutput(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    // The text is passed as an argument, not as the format, so percent signs already in it aren't
    // expanded a second time.
    DebugConsole->Output("%s", text);
}
