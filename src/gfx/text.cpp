// The text state, the default font, line breaking, aligned drawing and measuring of texts, and the
// paragraph layout of sequence text.
#include "gfx/text.h"
#include "gfx/debug_overlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/console.h"
#include "core/utf8.h"
#include "gfx/draw_state.h"
#include "gfx/font.h"
#include "gfx/state_manager.h"

namespace {

// A text broken into lines in one font, with what drawing and measuring it asks for, each part
// worked out the first time it is asked for: the width of each line and the glyph index of each
// character. Found by the font's metrics serial, the wrap width and the text's bytes: a game draws
// the same texts frame after frame, and a font whose measures change takes a new serial.
struct LaidOutText {
    // Marks a width still to be measured; zero would not do, because an empty line can really
    // measure zero.
    static constexpr int32_t kUnmeasured = INT32_MIN;
    uint64_t hash = 0;
    uint64_t fontSerial = 0;  // 0: found by no lookup
    int32_t wrap = 0;
    // The value of layoutClock at the last use. It stays 0 in a slot never filled, so such slots
    // are taken first.
    uint64_t lastUse = 0;
    std::string text;
    TextLines list;
    std::vector<int32_t> widths;   // kUnmeasured until measured
    std::vector<int32_t> indices;  // one a character of list.buffer; empty until asked for
};

// The texts laid out lately, in sets of a few ways, the least recently used of a set replaced.
constexpr size_t kLayoutSets = 32, kLayoutWays = 4;
// Longer texts are laid out each time, in a slot of their own, so that the table stays small.
constexpr size_t kLayoutLongest = 4096;

// One shared state for all text calls. The font id -1 stands for the default font. Alignments are
// 0, 1 or 2: left, centre, right across, and top, middle, bottom down.
struct TextState {
    int32_t font = -1;
    int32_t hAlign = 0, vAlign = 0;
    // The font Choose returned last, not owned here. It can point at defaultFont, so it must be
    // cleared when that font goes.
    CFontMV* inUse = nullptr;
    std::unique_ptr<CFontMV> defaultFont;
    std::array<LaidOutText, kLayoutSets * kLayoutWays> layouts;
    LaidOutText longLayout;
    uint64_t layoutClock = 0;
};
TextState g_Text;

constexpr float kNoLimit = 10000000.0f;

// Keeps the output console quiet while it lives (the default font's file is looked up quietly).
class ConsoleQuiet {
public:
    // The old console is remembered before the global is pointed at the member. The global then
    // refers to this object, so the destructor has to put the old one back before quiet_ is gone.
    ConsoleQuiet() : previous_(OutputConsole) { OutputConsole = &quiet_; }
    ~ConsoleQuiet() { OutputConsole = previous_; }
    ConsoleQuiet(const ConsoleQuiet&) = delete;
    ConsoleQuiet& operator=(const ConsoleQuiet&) = delete;

private:
    DummyConsole quiet_;
    tagIConsole* previous_;
};

bool IsBreak(uint32_t c) { return c == 13 || c == 10; }

// The built-in default fonts: a monospaced TrueType face of the system (DejaVu Sans Mono) drawn
// through a glyph cache stands in for the program's own font image. Without that file the font
// keeps monospaced glyph boxes and metrics without an image: it measures and draws nothing.
constexpr const char* kDefaultFace = "DejaVuSansMono";

// Tries the system face first and builds plain glyph boxes when that font is not valid. Both ways
// meet at the end, where the descriptive fields are set alike.
std::unique_ptr<CFontMV> MakeDefaultFont(bool version2)
{
    const int32_t firstCode = 32, lastCode = version2 ? 127 : 136;
    const float size = version2 ? 11.0f : 10.0f;
    std::unique_ptr<CFontMV> f;
    {
        // The inner block ends the silence as soon as the face has been tried; later messages go
        // out again.
        ConsoleQuiet quiet;
        f = std::make_unique<CFontMV>(kDefaultFace, size, version2, false, firstCode, lastCode);
    }
    if (!f->valid) {
        f = std::make_unique<CFontMV>();
        const int16_t w = version2 ? 9 : 8, h = version2 ? 15 : 13;
        for (int32_t code = firstCode; code <= lastCode; ++code) {
            const int32_t i = code - firstCode;
            // Eight 16-bit words hold the eight glyph fields set below. ownedGlyphs keeps the
            // memory, while the font's glyph list stores plain pointers into it.
            f->ownedGlyphs.push_back(std::make_unique<int16_t[]>(8));
            auto* g = reinterpret_cast<FontGlyph*>(f->ownedGlyphs.back().get());
            g->code = static_cast<uint16_t>(code);
            // Boxes sit in a grid of 16 x 16 cells, 16 to a row: code 65 is box 33, at x = 16 and
            // y = 32.
            g->x = static_cast<int16_t>((i % 16) * 16);
            g->y = static_cast<int16_t>((i / 16) * 16);
            g->width = w, g->height = h, g->shift = w, g->offset = 0, g->kerningCount = 0;
            f->glyphs.push_back(g);
        }
        f->lineHeight = h;
        // Comes after the glyphs and the line height are in place, as laid-out texts are found by
        // the metrics serial.
        f->MetricsChanged();
    }
    f->name = version2 ? "Roboto Mono" : "debug";
    f->size = size;
    f->bold = version2;
    f->italic = false;
    f->charset = version2 ? 1 : 0;
    f->antialias = version2 ? 2 : 3;
    f->texelPad = version2 ? 0.0f : 0.5f;
    f->first = firstCode;
    f->last = lastCode;
    return f;
}

// The set font if it still exists, else the default font, created on demand. A stale id in
// g_Text.font is not cleared, so the lookup is repeated on each call.
CFontMV* Choose()
{
    if (CFontMV* f = Font_Get(g_Text.font)) return g_Text.inUse = f;
    GR_Text_CreateDefaultFont();
    return g_Text.inUse = g_Text.defaultFont.get();
}

// How far a line moves left from the anchor. The half is rounded down: a width of 7 centred gives
// -3.
int32_t LineOffset(int32_t align, int32_t w)
{
    if (align == 1) return -(w / 2);
    if (align == 2) return -w;
    return 0;
}

bool BreakLines(const char* text, int32_t width, TextLines* list);

// An FNV-1a loop over the bytes, started from a value that mixes in the font serial and the wrap
// width, so the same text in another font or width usually lands elsewhere.
uint64_t LayoutHash(std::string_view bytes, uint64_t serial, int32_t wrap)
{
    uint64_t h = 0xcbf29ce484222325u ^ serial * 0x9E3779B97F4A7C15u ^ static_cast<uint32_t>(wrap);
    for (const char c : bytes) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3u;
    // Folds high bits into the low ones, because the set is chosen by the remainder of 32 and so
    // by the lowest five bits.
    return h ^ h >> 29;
}

// The text broken for `font` (the font in use) at the wrap width. The entry stays as it is until the
// next call.
LaidOutText& LayOut(CFontMV* font, const char* text, int32_t width)
{
    const std::string_view bytes = text ? text : "";
    // Looks in the one set the hash selects and, on a miss, refills a slot there. The returned
    // reference points into g_Text, so a caller must finish with it before laying out another
    // text.
    const uint64_t serial = font->MetricsSerial();
    LaidOutText* entry = &g_Text.longLayout;
    if (bytes.size() <= kLayoutLongest) {
        const uint64_t hash = LayoutHash(bytes, serial, width);
        LaidOutText* set = &g_Text.layouts[(hash % kLayoutSets) * kLayoutWays];
        entry = set;
        for (size_t way = 0; way < kLayoutWays; ++way) {
            LaidOutText& e = set[way];
            // The hash only narrows the search. Serial, wrap width and the full text are compared
            // as well, so two texts with the same hash are never mixed up.
            if (e.fontSerial == serial && e.hash == hash && e.wrap == width && e.text == bytes) {
                e.lastUse = ++g_Text.layoutClock;
                return e;
            }
            // Runs alongside the search, so that after a miss `entry` is already the least
            // recently used way. On a tie the earlier way stays.
            if (e.lastUse < entry->lastUse) entry = &e;
        }
        entry->hash = hash;
        entry->text.assign(bytes);
    }
    entry->lastUse = ++g_Text.layoutClock;
    entry->wrap = width;
    // Indices belong to the old buffer and are dropped; LineIndices takes an empty vector as the
    // sign to build them anew.
    entry->indices.clear();
    // A text that does not fit reports so each time it is laid out: it is not kept.
    entry->fontSerial = BreakLines(text, width, &entry->list) && entry != &g_Text.longLayout ? serial : 0;
    // Done after breaking, when the number of lines is known. A text that did not fit keeps the
    // lines found before the failure, and those are still measured and drawn.
    entry->widths.assign(entry->list.lines.size(), LaidOutText::kUnmeasured);
    return *entry;
}

// The TextWidth of line `i`.
int32_t LineWidth(CFontMV* font, LaidOutText& t, size_t i)
{
    // A reference into the cache: the measured width is stored there, and later frames reuse it.
    int32_t& w = t.widths[i];
    if (w == LaidOutText::kUnmeasured) w = font->TextWidth(t.list.Text(t.list.lines[i]), 0);
    return w;
}

// The glyph indices of line `i`'s characters.
const int32_t* LineIndices(CFontMV* font, LaidOutText& t, size_t i)
{
    // Looks up the whole buffer at once, in an array parallel to it, so a line's start offset
    // serves for both. The zeros that end lines get -1. The buffer holds at least its terminator,
    // so the array is not empty afterwards.
    if (t.indices.empty()) {
        const std::vector<uint32_t>& b = t.list.buffer;
        t.indices.resize(b.size());
        for (size_t k = 0; k < b.size(); ++k) t.indices[k] = b[k] ? font->GlyphIndex(static_cast<int32_t>(b[k])) : -1;
    }
    return t.indices.data() + t.list.lines[i].start;
}

}  // namespace

void Text_Decode(const char* text, std::vector<uint32_t>* out)
{
    // The output always ends in a 0, and null text gives just that 0. The line breakers rely on it
    // when they take size() - 1 as the character count.
    out->clear();
    if (text) {
        out->reserve(static_cast<size_t>(UTF8_Length(text)) + 1);
        for (const char* p = text; *p;) out->push_back(UTF8_GetChar(&p));
    }
    out->push_back(0);
}

int32_t Utf32_StrLen(const uint32_t* text)
{
    // The text must end in a 0; there is no other bound.
    int32_t n = 0;
    while (text[n]) ++n;
    return n;
}

bool Unicode_IsWhitespace(uint32_t c)
{
    // The terminator 0 counts as whitespace, so searches for the end of a word stop there. The
    // no-break spaces 0xA0 and 0x2007 are left out, and so do not end a word.
    switch (c) {
        case 0:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 32:
        case 0x85:
        case 0x1680:
        case 0x180E:
        case 0x2028:
        case 0x2029:
        case 0x205F:
        case 0x3000: return true;
        default: return (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D);
    }
}

// ---- state ----------------------------------------------------------------------------------------

void GR_Text_SetFont(int32_t font)
{
    // An unknown id selects the default font and creates it at once, so GR_Text_DefaultFont gives
    // a font afterwards.
    if (Font_Exists(font)) {
        g_Text.font = font;
        return;
    }
    GR_Text_CreateDefaultFont();
    g_Text.font = -1;
}
int32_t GR_Text_GetFont() { return g_Text.font; }
void GR_Text_SetHAlign(int32_t a) { g_Text.hAlign = (a == 1 || a == 2) ? a : 0; }
void GR_Text_SetVAlign(int32_t a) { g_Text.vAlign = (a == 1 || a == 2) ? a : 0; }
int32_t GR_Text_GetHAlign() { return g_Text.hAlign; }
int32_t GR_Text_GetVAlign() { return g_Text.vAlign; }
CFontMV* GR_Text_SelectFont() { return Choose(); }

void GR_Text_CreateDefaultFont()
{
    // Made once. The game version is looked at only at that moment, and the font stays until
    // GR_Text_Shutdown.
    if (!g_Text.defaultFont) g_Text.defaultFont = MakeDefaultFont(g_StateManager.IsVersion2Game());
}
CFontMV* GR_Text_DefaultFont() { return g_Text.defaultFont.get(); }

void GR_Text_Reset(uint32_t defaultColour)
{
    g_Text.font = -1;
    g_Text.hAlign = g_Text.vAlign = 0;
    // Keeps the lower 24 bits and sets the top byte to full: 0x12345678 becomes 0xFF345678.
    GR_Draw_SetColourWord((defaultColour & 0xFFFFFF) | 0xFF000000u);
}

void GR_Text_Shutdown()
{
    // Assigning fresh entries frees their strings and vectors and sets their serials to 0, so no
    // later lookup finds them.
    for (LaidOutText& t : g_Text.layouts) t = LaidOutText{};
    g_Text.longLayout = LaidOutText{};
    g_Text.defaultFont.reset();
    // May have pointed at the default font released just above.
    g_Text.inUse = nullptr;
    GR_Text_Reset();
}

// ---- line breaking --------------------------------------------------------------------------------

void GR_Text_BreakLines(const char* text, int32_t width, TextLines* list) { BreakLines(text, width, list); }

namespace {

// GR_Text_BreakLines; false when the text did not fit.
bool BreakLines(const char* text, int32_t width, TextLines* list)
{
    // Works in place on the decoded buffer: the character that ends a line is overwritten with 0
    // and only the start offset is recorded, so each line reads as a zero-terminated run inside
    // one buffer. A text ending in a single line break gets no empty line after it.
    list->lines.clear();
    Text_Decode(text, &list->buffer);
    uint32_t* b = list->buffer.data();
    const int32_t n = static_cast<int32_t>(list->buffer.size()) - 1;
    if (n <= 0) return true;
    CFontMV* font = Choose();
    const bool limited = width >= 0;
    const float limit = limited ? static_cast<float>(width) : kNoLimit;
    int32_t start = 0, pos = 0;
    // The character last stopped at, kept as a copy because the buffer's own gets overwritten. It
    // lets the next round see that a CR and LF belong together: "a", CR, LF, "b" gives two lines,
    // not three.
    uint32_t prev = b[0];
    while (start < n) {
        float sum = 0;
        if (!limited) {
            const int32_t from = pos;
            while (pos < n && !IsBreak(b[pos])) ++pos;
            if (pos != from) prev = b[pos];
        } else {
            while (pos < n && b[pos] == 32) ++pos;
            // Adds characters until the sum reaches or passes the limit, so at most the last one
            // is too many.
            while (sum < limit && pos < n && !IsBreak(b[pos])) {
                sum += static_cast<float>(font->GetShift(static_cast<int32_t>(b[pos])));
                ++pos;
                prev = b[pos];
            }
        }
        if ((prev == 10 && b[pos] == 13) || (prev == 13 && b[pos] == 10)) {  // the second half of a CR LF or LF CR
            start = ++pos;
            continue;
        }
        if (limited) {
            // Takes back the character that went over. With shifts of 10 and a width of 35, four
            // characters sum to 40 and three stay; at a width of 30 the sum is exactly 30 and
            // nothing is taken back.
            if (sum > limit) --pos;
            if (!IsBreak(b[pos])) {
                // Not one character fitted, for example at width 0. Going on would never move
                // forward, so breaking stops; lines already recorded stay in the list.
                if (pos == start) {
                    ReleaseConsole->Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, width, "");
                    return false;
                }
                // The limit fell inside a word. With shifts of 10 and a width of 75, "hello world"
                // stops at index 7, and the search back finds the space at 5, so "hello" is the
                // line and the next starts at 6.
                if (pos != n && !Unicode_IsWhitespace(b[pos])) {
                    int32_t back = pos - 1;
                    while (back >= start + 1 && b[back] != 32) --back;
                    // The line's first character is not accepted as a break, since that would
                    // leave an empty line. Without a space to go back to, the word runs on to its
                    // end and its line is wider than the limit.
                    if (back >= start + 1) {
                        pos = back;
                    } else {
                        while (pos < n && !Unicode_IsWhitespace(b[pos])) ++pos;
                    }
                }
                // Whitespace at the end of a wrapped line is cut off, so it does not count in the
                // width when aligning. This branch is not entered at a CR or LF, so spaces before
                // those remain.
                if (pos > start) {
                    int32_t run = pos;
                    while (run > start && Unicode_IsWhitespace(b[run - 1])) --run;
                    if (run < pos) b[run] = 0;
                }
            }
        } else {
            // Read before the character is overwritten below.
            prev = b[pos];
        }
        b[pos] = 0;
        TextLine line;
        line.start = static_cast<uint32_t>(start);
        list->lines.push_back(line);
        // Steps over the character that ended the line, be it a break, a space or the terminator;
        // in the last case start passes n and the loop ends.
        start = ++pos;
    }
    return true;
}

}  // namespace

// ---- drawing ----------------------------------------------------------------------------------------

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width)
{
    TimingScope marker(kTimingTextColour, "Text");
    CFontMV* font = Choose();
    LaidOutText& t = LayOut(font, text, width);
    const int32_t h = font->LineHeightPx();
    // Zero also falls back to the line height here, while the coloured and transformed versions
    // and GR_Text_Height do so for negative values only.
    const int32_t sep = separation > 0 ? separation : h;
    const int32_t n = static_cast<int32_t>(t.list.lines.size());
    // The block counts as one line height plus n - 1 separations. With a height of 15, a
    // separation of 20 and three lines, middle moves up 7 + 20 = 27 and bottom 15 + 40 = 55.
    if (g_Text.vAlign == 1) {
        y -= static_cast<float>(h / 2);
        y -= static_cast<float>((n - 1) * sep / 2);
    } else if (g_Text.vAlign == 2) {
        y -= static_cast<float>(h);
        y -= static_cast<float>((n - 1) * sep);
    }
    const uint32_t colour = GR_Draw_GetColour();
    const float alpha = GR_Draw_GetAlpha();
    for (size_t i = 0; i < t.list.lines.size(); ++i) {
        const uint32_t* line = t.list.Text(t.list.lines[i]);
        // An empty line draws nothing but still moves y down below.
        if (*line) {
            const int32_t offset = LineOffset(g_Text.hAlign, LineWidth(font, t, i));
            font->DrawLine(x + static_cast<float>(offset), y, line, colour, alpha, LineIndices(font, t, i));
        }
        y += static_cast<float>(sep);
    }
}

void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint32_t c4, float alpha)
{
    TimingScope marker(kTimingTextColour, "Text");
    CFontMV* font = Choose();
    LaidOutText& t = LayOut(font, text, width);
    const int32_t sep = separation < 0 ? font->LineHeightPx() : separation;
    const int32_t n = static_cast<int32_t>(t.list.lines.size());
    // Here each line counts as a full separation, unlike GR_Text_Draw: three lines at 20 move up
    // 30 for middle and 60 for bottom.
    if (g_Text.vAlign == 1) y -= static_cast<float>(n * sep / 2);
    else if (g_Text.vAlign == 2) y -= static_cast<float>(n * sep);
    for (size_t i = 0; i < t.list.lines.size(); ++i) {
        const uint32_t* line = t.list.Text(t.list.lines[i]);
        if (*line) {
            // The line's whole width goes along with the four colours to DrawLineColour, besides
            // giving the offset.
            const int32_t w = LineWidth(font, t, i);
            font->DrawLineColour(x + static_cast<float>(LineOffset(g_Text.hAlign, w)), y, line, c1, c2, c3, c4, alpha, w,
                                 LineIndices(font, t, i));
        }
        y += static_cast<float>(sep);
    }
}

namespace {

// The layout shared by the two transformed versions. It works out where each line starts after
// scaling and turning, and `draw` gets the font, position, scales, width and glyph indices.
template <class DrawOne>
void DrawTransformedLines(float x, float y, const char* text, int32_t separation, int32_t width, float xscale, float yscale, float angle,
                          DrawOne&& draw)
{
    CFontMV* font = Choose();
    LaidOutText& t = LayOut(font, text, width);
    const int32_t sep = separation < 0 ? font->LineHeightPx() : separation;
    const float n = static_cast<float>(t.list.lines.size());
    const float r = angle * 3.14159265358979f / 180.0f;
    const float s = std::sin(r), c = std::cos(r);
    // The step from one line to the next, at right angles to the text. At angle 90 with a
    // separation of 20 and yscale 1 it is (20, 0): the lines follow each other to the right.
    const float dx = s * yscale * static_cast<float>(sep), dy = c * yscale * static_cast<float>(sep);
    if (g_Text.vAlign == 1) {
        x -= n * dx * 0.5f;
        y -= n * dy * 0.5f;
    } else if (g_Text.vAlign == 2) {
        x -= n * dx;
        y -= n * dy;
    }
    // Glyphs take the font's own scale on top of the caller's, whereas the alignment offset below
    // uses the caller's scale alone on the measured width.
    const float gx = xscale * font->xscale, gy = yscale * font->yscale;
    for (size_t i = 0; i < t.list.lines.size(); ++i) {
        const uint32_t* line = t.list.Text(t.list.lines[i]);
        if (*line) {
            // Hides the parameter of the same name: from here on it is the line's width, not the
            // wrap width.
            const int32_t width = LineWidth(font, t, i);
            const float w = static_cast<float>(width);
            const float offset = g_Text.hAlign == 1 ? -(w * xscale * 0.5f) : g_Text.hAlign == 2 ? -(w * xscale) : 0.0f;
            draw(*font, x + offset * c, y - offset * s, line, gx, gy, width, LineIndices(font, t, i));
        }
        x += dx;
        y += dy;
    }
}

}  // namespace

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale, float yscale, float angle)
{
    TimingScope marker(kTimingTextColour, "Text");
    // Read once, so all lines share one colour and alpha. The callback leaves the line width
    // unnamed, as a single colour has no use for it.
    const uint32_t colour = GR_Draw_GetColour();
    const float alpha = GR_Draw_GetAlpha();
    DrawTransformedLines(x, y, text, separation, width, xscale, yscale, angle,
                         [&](CFontMV& f, float lx, float ly, const uint32_t* line, float gx, float gy, int32_t, const int32_t* indices) {
                             f.DrawLineTransformed(lx, ly, line, gx, gy, angle, colour, alpha, indices);
                         });
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width, float xscale, float yscale,
                                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha)
{
    TimingScope marker(kTimingTextColour, "Text");
    DrawTransformedLines(x, y, text, separation, width, xscale, yscale, angle,
                         [&](CFontMV& f, float lx, float ly, const uint32_t* line, float gx, float gy, int32_t width,
                             const int32_t* indices) { f.DrawLineTransformedColour(lx, ly, line, gx, gy, angle, c1, c2, c3, c4, alpha, width, indices); });
}

// ---- measuring ----------------------------------------------------------------------------------------

int32_t GR_Text_Width(const char* text, int32_t width)
{
    CFontMV* font = Choose();
    LaidOutText& t = LayOut(font, text, width);
    int32_t widest = 0;
    // Goes through the same cached layout and widths as drawing, so measuring a text and then
    // drawing it at the same wrap width does the work once. No lines give 0.
    for (size_t i = 0; i < t.list.lines.size(); ++i) widest = std::max(widest, LineWidth(font, t, i));
    return widest;
}

int32_t GR_Text_Height(const char* text, int32_t separation, int32_t width)
{
    CFontMV* font = Choose();
    const int32_t n = static_cast<int32_t>(LayOut(font, text, width).list.lines.size());
    const int32_t h = font->LineHeightPx();
    const int32_t sep = separation < 0 ? h : separation;
    // The last line counts with its full height and the others with the separation: three lines of
    // height 15 at 20 give 55.
    return n == 0 ? 0 : h + sep * (n - 1);
}

// ---- paragraph layout -------------------------------------------------------------------------------

void GR_Text_Layout(const char* text, TextLines* list, int32_t boxWidth, int32_t boxHeight, int32_t alignment, bool wrap, float charSpacing,
                    float lineSpacing, float paragraphSpacing, float* outWidth, float* outHeight)
{
    // Fills the caller's list and bypasses the layout table. The steps build on each other: split
    // into paragraphs, break and measure lines from y = 0, then shift them once the total size is
    // known.
    CFontMV* font = Choose();
    list->lines.clear();
    Text_Decode(text, &list->buffer);
    uint32_t* b = list->buffer.data();
    const int32_t n = static_cast<int32_t>(list->buffer.size()) - 1;
    struct Paragraph {
        int32_t start, end;
    };
    std::vector<Paragraph> paragraphs;
    for (int32_t i = 0; i < n;) {
        const int32_t from = i;
        while (i < n && !IsBreak(b[i])) ++i;
        // A run of break characters ends one paragraph, however long it is, so blank lines between
        // paragraphs vanish. Breaks at the very start still give one empty paragraph.
        if (i < n) {
            paragraphs.push_back({from, i});
            while (i < n && IsBreak(b[i])) b[i++] = 0;
        } else if (i > from) {
            paragraphs.push_back({from, i});
        }
    }
    const float L = static_cast<float>(font->lineHeight);
    const float space = static_cast<float>(font->GetShift(32)) + charSpacing;
    float y = 0, widest = 0;
    // Records a line at the current y and moves y on, so lines have to be added from top to
    // bottom.
    auto addLine = [&](int32_t start, float w, int32_t words) {
        TextLine l;
        l.start = static_cast<uint32_t>(start);
        l.width = w;
        l.words = words;
        l.y = y;
        widest = std::max(widest, w);
        y += L + lineSpacing;
        list->lines.push_back(l);
    };
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        const Paragraph para = paragraphs[p];
        if (!wrap) {
            addLine(para.start, static_cast<float>(font->TextWidth(b + para.start, charSpacing)), 0);
            // Unwrapped lines get no paragraph spacing between them. It is added once after the
            // last, to match the subtraction in the height below.
            if (p + 1 == paragraphs.size()) {
                list->lines.back().lastOfParagraph = true;
                y += paragraphSpacing;
            }
            continue;
        }
        int32_t start = para.start;
        while (start < para.end && b[start] == 32) ++start;
        // A paragraph of nothing but spaces takes up a line's height without adding a line.
        if (start >= para.end) {
            y += L + lineSpacing + paragraphSpacing;
            continue;
        }
        // One space between words: longer runs move the rest of the paragraph left.
        int32_t end = start;
        for (int32_t i = start; i < para.end; ++i)
            if (!(b[i] == 32 && end > start && b[end - 1] == 32)) b[end++] = b[i];
        // Clears what is left behind after closing up, so the paragraph's last line ends at `end`.
        for (int32_t i = end; i < para.end; ++i) b[i] = 0;
        const size_t firstLine = list->lines.size();
        float lw = 0;
        int32_t k = 0, lineStart = start, pos = start;
        while (pos < end) {
            const int32_t wordStart = pos;
            while (pos < end && b[pos] != 32) ++pos;
            const int32_t len = pos - wordStart;
            if (len > 0) {
                const float ww = font->TextWidthN(b + wordStart, len, charSpacing);
                // With a box of 100, a space of 10 and three words of 40, the first two make a
                // width of 90; the third would go over, so the line closes with two words and the
                // third opens the next.
                if (lw + ww > static_cast<float>(boxWidth)) {
                    // A word too wide for the box at the start of a line is not split: it gets a
                    // line of its own, and the next starts past the space.
                    if (k == 0) {
                        if (pos < end) b[pos] = 0;
                        addLine(lineStart, ww, 1);
                        lineStart = pos + 1;
                        lw = 0, k = 0;
                    } else {
                        // The space before the word becomes the end of the finished line; runs
                        // were closed up, so it is a single one.
                        b[wordStart - 1] = 0;
                        addLine(lineStart, lw, k);
                        lineStart = wordStart;
                        lw = ww, k = 1;
                    }
                } else {
                    lw += (k > 0 ? space : 0) + ww;
                    ++k;
                }
            }
            ++pos;  // past the space
        }
        // What remains after the last break. It is empty when the paragraph's last word already
        // got a line of its own.
        if (lineStart < end && b[lineStart] != 0) addLine(lineStart, font->TextWidthN(b + lineStart, end - lineStart, charSpacing), k);
        if (list->lines.size() > firstLine) list->lines.back().lastOfParagraph = true;
        y += paragraphSpacing;
    }
    // Each line added the line spacing after it and the end added the paragraph spacing; both are
    // taken off once. Two lines of 20 with spacings 5 and 10 bring y to 60, and the height is 45.
    const float height = y - lineSpacing - paragraphSpacing, width = widest;
    // The low byte is the horizontal alignment and the next one the vertical: 0x0201 means centred
    // across and at the bottom.
    const int32_t hAlign = alignment & 0xFF, vAlign = (alignment >> 8) & 0xFF;
    if (wrap && (vAlign == 1 || vAlign == 2)) {
        // Text taller than the box gives a negative shift and so starts above the box.
        const float shift = (static_cast<float>(boxHeight) - height) * (vAlign == 1 ? 0.5f : 1.0f);
        for (TextLine& l : list->lines) l.y += shift;
    }
    // Without wrapping there is no box to align in, so lines are placed against the widest one.
    const float W = wrap ? static_cast<float>(boxWidth) : widest;
    // Alignment 3 spreads the room left over the gaps between words: a box of 200, a line of 170
    // and four words give 10 a gap. A paragraph's last line and lines of one word keep their
    // normal spacing, as do unwrapped lines, whose word count is 0.
    for (TextLine& l : list->lines) {
        if (hAlign == 1) l.x = (W - l.width) * 0.5f;
        else if (hAlign == 2) l.x = W - l.width;
        else if (hAlign == 3 && !l.lastOfParagraph && l.words > 1) l.wordSpacing = (W - l.width) / static_cast<float>(l.words - 1);
    }
    if (outWidth) *outWidth = width;
    if (outHeight) *outHeight = height;
}

void GR_Text_DrawLayout(float x, float y, const TextLines& list, float charSpacing)
{
    TimingScope marker(kTimingTextColour, "Text");
    // Positions come ready from GR_Text_Layout and are not measured again, so the same font and
    // character spacing must be in force as when the list was made.
    CFontMV* font = Choose();
    const uint32_t colour = GR_Draw_GetColour();
    const float alpha = GR_Draw_GetAlpha();
    for (const TextLine& l : list.lines) {
        const uint32_t* line = list.Text(l);
        if (*line) font->DrawLineSpaced(x + l.x, y + l.y, line, colour, alpha, charSpacing, l.wordSpacing);
    }
}
