// A dialog prompt's wrapping and fitting.
#include "platform/dialog/fit_text.h"

#include "core/utf8.h"

namespace {

int32_t Width(std::string_view text, const DialogTextMetrics& m)
{
    const std::string s(text);
    int32_t w = 0;
    for (const char* p = s.c_str(); *p;) w += m.advance(UTF8_GetChar(&p));
    return w;
}

}  // namespace

std::vector<std::string> Dialog_WrapText(std::string_view piece, int32_t width, const DialogTextMetrics& metrics)
{
    std::vector<std::string> lines(1);
    size_t start = 0;
    while (start <= piece.size()) {
        const size_t end = std::min(piece.find(' ', start), piece.size());
        const std::string_view word = piece.substr(start, end - start);
        std::string& line = lines.back();
        if (line.empty() || Width(std::string(line).append(" ").append(word), metrics) <= width) {
            if (!line.empty()) line += ' ';
            line += word;
        } else {
            lines.emplace_back(word);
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
            lines += static_cast<int32_t>(Dialog_WrapText(text.substr(start), control.w, metrics).size()) + 1;
            break;
        }
        ++lines;
        start = feed + 1;
    }
    const int32_t height = lines * metrics.lineHeight;
    const int32_t growth = height - control.h;
    dialog.h += growth;
    control.h = height;
    for (DialogRect* r : below) r->y += growth;
    return growth;
}
