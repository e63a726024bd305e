#pragma once
// The debug overlay's built-in font: a 5 x 7 pixel face for the printable ASCII codes, laid out in
// program image 15 (a 256 x 128 sheet of 8 x 16 cells, 32 to a row, in character code order) with
// every pixel row doubled, so that a glyph is 5 texels wide and 14 high. The glyph table gives each
// code's cell and its advance: 6 for every code, the blank included; codes without a face (control
// codes, 127 and above) have an empty cell.
#include <cstdint>

constexpr int32_t kDebugFontCellWidth = 8, kDebugFontCellHeight = 16;
constexpr int32_t kDebugFontGlyphWidth = 6;    // advance: 5 pixels and a gap
constexpr int32_t kDebugFontGlyphHeight = 14;  // 7 rows, each drawn twice

// One glyph record: its texels in the sheet.
struct DebugFontGlyph {
    uint8_t x, y, width, height;
};
// The table of 256 records.
const DebugFontGlyph* DebugFont_Glyphs();

// Row r (0 = top, 0..6) of the face of `code` as 5 bits, bit 4 the leftmost pixel; 0 for codes
// without a face.
uint8_t DebugFont_Row(int32_t code, int32_t row);
