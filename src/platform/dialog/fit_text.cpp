// A dialog prompt's wrapping and fitting.
#include "platform/dialog/fit_text.h"

#include "core/utf8.h"

// Measures a dialog prompt and resizes the dialog to suit. Widths are sums of the caller's
// per-character advances; wrapping breaks at spaces using those widths, and fitting turns the
// resulting line count into a height, then applies the difference to the rectangles passed in.
int32_t Dialog_TextWidth(std::string_view text, const DialogTextMetrics& metrics)
{
    const std::string s(text);
    int32_t w = 0;
    for (const char* p = s.c_str(); *p;) w += metrics.advance(UTF8_GetChar(&p));
    return w;
}

std::vector<std::string> Dialog_WrapText(std::string_view piece, int32_t width, const DialogTextMetrics& metrics)
{
    const int32_t space = metrics.advance(' ');
    // Starting with one empty line keeps back() valid, and an empty piece still yields one line.
    std::vector<std::string> lines(1);
    int32_t lineWidth = 0;
    size_t start = 0;
    while (start <= piece.size()) {
        const size_t end = std::min(piece.find(' ', start), piece.size());
        const std::string_view word = piece.substr(start, end - start);
        const int32_t wordWidth = Dialog_TextWidth(word, metrics);
        std::string& line = lines.back();
        if (line.empty()) {
            // A word wider than the limit is kept whole on its own line.
            line = word;
            // With every advance 10 and width 50, "ab cd ef" becomes "ab cd" (20 + 10 + 20 = 50
            // fits) and "ef".
            lineWidth = wordWidth;
        } else if (lineWidth + space + wordWidth <= width) {
            line.append(" ").append(word);
            lineWidth += space + wordWidth;
        } else {
            lines.emplace_back(word);
            lineWidth = wordWidth;
        }
        start = end + 1;
    }
    return lines;
}

int32_t Dialog_FitText(std::string_view text, DialogRect& dialog, DialogRect& control, std::span<DialogRect* const> below,
                       const DialogTextMetrics& metrics)
{
    int32_t lines = 0;
    size_t start = 0;
    while (start < text.size()) {
        const size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos) {
            // The text after the last line feed is wrapped and gets one extra line: "a\nb" counts
            // 1 + (1 + 1) = 3.
            lines += static_cast<int32_t>(Dialog_WrapText(text.substr(start), control.w, metrics).size()) + 1;
            break;
        }
        ++lines;
        start = feed + 1;
    }
    const int32_t height = lines * metrics.lineHeight;
    // Negative when the text needs less than the control's height; the dialog then shrinks and the
    // items below move up.
    const int32_t growth = height - control.h;
    dialog.h += growth;
    control.h = height;
    for (DialogRect* r : below) r->y += growth;
    return growth;
}
