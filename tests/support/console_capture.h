#pragma once
// A console that keeps everything written to it, and a scope that puts one in place of a global
// console (DebugConsole, ErrorConsole, ReleaseConsole) while it lives.
#include <cstdio>
#include <string>

#include "core/console.h"

class CaptureConsole : public tagIConsole {
public:
    bool IsReady() override { return true; }
    void OutputV(const char* format, va_list args) override
    {
        va_list copy;
        va_copy(copy, args);
        const int n = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (n <= 0) return;
        std::string piece(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(piece.data(), piece.size(), format, args);
        piece.pop_back();
        text += piece;
    }

    std::string text;
};

class ConsoleCapture {
public:
    explicit ConsoleCapture(tagIConsole*& slot) : slot_(slot), previous_(slot) { slot = &console_; }
    ~ConsoleCapture() { slot_ = previous_; }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::string& text() const { return console_.text; }
    void Clear() { console_.text.clear(); }

private:
    tagIConsole*& slot_;
    tagIConsole* previous_;
    CaptureConsole console_;
};
