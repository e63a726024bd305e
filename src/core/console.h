#pragma once
// Consoles: the runner's sinks for formatted diagnostic text.
//
// Every console implements tagIConsole. Output is printf-style; the variadic entry forwards to the
// one virtual operation that takes a va_list, so implementations format once.
//
// The runner keeps four global consoles; each message goes to the one its subsystem names:
//   DebugConsole   - the start-up log: the loader's and start-up's trace lines. Silent (a
//                    DummyConsole) until Console_SetDebugOutputFile makes it speak;
//   OutputConsole  - the runner's output console (a TConsole of the debug kind): diagnostic lines
//                    of the built-ins and subsystems ("###game_end###%d", deprecated functions,
//                    missing resources, show_debug_message's companions). Always speaks, to
//                    standard output, and appends to the -debugoutput file;
//   ErrorConsole   - error lines of the start-up and the shell, written to standard error;
//   ReleaseConsole - lines that always appear (main-loop entry, error reports, show_debug_message),
//                    written to standard output and appended to the -output file.
// They are pointers so that tests can put a capturing console in their place.
#include <cstdarg>
#include <cstdint>

struct tagIConsole {
    virtual ~tagIConsole() = default;
    // Every implementation answers true.
    virtual bool IsReady() = 0;
    virtual void OutputV(const char* format, va_list args) = 0;

    void Output(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Swallows everything.
struct DummyConsole : tagIConsole {
    bool IsReady() override { return true; }
    void OutputV(const char*, va_list) override {}
};

// Collects everything written to it in one growing text, so that a report can be built piece by
// piece and then used whole. The text starts as a 102400-byte block; a piece that does not fit
// (collected length + piece + 2 >= capacity) grows the block by the piece's length + 1024. Each
// piece is cut to 16383 characters.
class TErrStreamConsole : public tagIConsole {
public:
    static constexpr uint32_t kInitialCapacity = 102400;
    static constexpr int kPieceMax = 16384;  // bytes of one formatted piece, terminator included

    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    bool IsReady() override { return true; }
    void OutputV(const char* format, va_list args) override;
    // Appends and returns the address where the appended piece starts (valid until the next append).
    char* Output(const char* format, ...) __attribute__((format(printf, 2, 3)));
    char* Append(const char* format, va_list args);

    const char* Text() const { return text_; }
    uint32_t Capacity() const { return capacity_; }
    uint32_t Length() const { return length_; }

private:
    uint32_t capacity_;
    char* text_;
    uint32_t length_ = 0;
};

// Writes each line to standard output (or standard error) and, when a log file is named for its
// kind, appends it to that file (opened in "a+" mode for each line): a console of the debug kind
// uses the -debugoutput file, any other the -output file. A line is formatted once into 4096 bytes
// (cut to 4095 characters) for the file, the debugger's console text (while forwarding is on) and
// the debugger output copy (-outputdebugstring, which on this system is a copy on standard error).
// Without the extended debugger protocol the stream gets the whole text uncut; with it, the cut
// line with every CR LF or LF CR pair folded into one LF. No lock is taken: each call formats into
// its own buffer.
class TConsole : public tagIConsole {
public:
    enum Stream { kStdout, kStderr };
    static constexpr int kLineMax = 4096;

    constexpr TConsole(bool debugKind, Stream stream) : debugKind_(debugKind), stream_(stream) {}
    bool IsReady() override { return true; }
    void OutputV(const char* format, va_list args) override;

private:
    bool debugKind_;
    Stream stream_;
};

extern tagIConsole* DebugConsole;
extern tagIConsole* OutputConsole;
extern tagIConsole* ErrorConsole;
extern tagIConsole* ReleaseConsole;

// -output: release-kind consoles also append their lines to this file (null or "" stops it).
void Console_SetOutputFile(const char* path);
// -debugoutput: DebugConsole starts speaking (to standard output) and debug-kind consoles (the
// start-up log, the output and error consoles) also append their lines to this file. Null or ""
// silences DebugConsole again and stops the file.
void Console_SetDebugOutputFile(const char* path);
// -outputdebugstring, debug_event "OutputDebugOn"/"OutputDebugOff": every console line is also
// copied to the debugger output, here standard error.
void Console_SetDebuggerOutput(bool on);
bool Console_DebuggerOutput();

// Formats into 1024 bytes (cut to 1023 characters) and writes the text to DebugConsole. Handed to
// extensions as their debug-output entry.
void Debug_ConsoleOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));
