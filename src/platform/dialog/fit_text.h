#pragma once
// Laying out a dialog's prompt: the text is wrapped at word breaks into the prompt's width, the
// prompt grows (or shrinks) to the lines it needs, the dialog grows by as much and the controls
// below the prompt move down by as much. The text's measure is given, so the layout is the same
// for any font (the entry window's glyphs, a fixed measure in tests).
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct DialogTextMetrics {
    int32_t lineHeight = 0;
    std::function<int32_t(uint32_t codePoint)> advance;  // pixels a character moves the pen
};

struct DialogRect {
    int32_t x = 0, y = 0, w = 0, h = 0;
};

// Pixels the text takes on one line.
int32_t Dialog_TextWidth(std::string_view text, const DialogTextMetrics& metrics);

// The lines of a piece of text without line feeds, wrapped at spaces into `width` pixels; a word
// wider than the width stands alone on its line (it is not cut). An empty piece is one empty line.
std::vector<std::string> Dialog_WrapText(std::string_view piece, int32_t width, const DialogTextMetrics& metrics);

// The prompt's lines: each piece that a line feed ends counts one line, the piece after the last
// line feed (when not empty) counts its wrapped lines plus one, so one short line is given room for
// two and an empty text none. The control takes lines x line height, the dialog grows by the
// change and each control in `below` moves down by it. Returns the change.
int32_t Dialog_FitText(std::string_view text, DialogRect& dialog, DialogRect& control, std::span<DialogRect* const> below,
                       const DialogTextMetrics& metrics);
