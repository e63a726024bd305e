#pragma once
// Consoles: the runner's sinks for formatted diagnostic text.
//
// Every console implements tagIConsole. Output is printf-style; the variadic entry forwards to the
// one virtual operation that takes a va_list, so implementations format once.
//
// The runner keeps three global consoles:
//   DebugConsole   - silent (a DummyConsole) until Console_SetDebugOutputFile makes it speak;
//   ErrorConsole   - diagnostic and error lines, written to standard error;
//   ReleaseConsole - lines that always appear, written to standard output.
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

// Writes each line (cut to 4095 characters) to standard output or standard error and, when a log
// file is named for its kind, appends it to that file (opened in "a+" mode for each line). A console
// of the debug kind uses the -debugoutput file, any other the -output file.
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
extern tagIConsole* ErrorConsole;
extern tagIConsole* ReleaseConsole;

// -output: release-kind consoles also append their lines to this file (null or "" stops it).
void Console_SetOutputFile(const char* path);
// -debugoutput: DebugConsole starts speaking (to standard output) and debug-kind consoles (the
// debug and error consoles) also append their lines to this file. Null or "" silences DebugConsole
// again and stops the file.
void Console_SetDebugOutputFile(const char* path);

// Formats into 1024 bytes (cut to 1023 characters) and writes the text to DebugConsole. Handed to
// extensions as their debug-output entry.
void Debug_ConsoleOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));
