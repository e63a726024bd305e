#pragma once
// The fonts chunk "FONT" of the game data file: a 32-bit count, one file offset per font index (0
// for an empty index), then the records. Record (32-bit words): resource name, face name (string
// references), size (f32 from format version 17 on, i32 before), bold, italic, a word of first
// character (bits 0-15), charset (bits 16-23) and antialias level + 1 (bits 24-31), last
// character, the offset of the sheet's TPAG record (0 none), x scale, y scale (f32), then from
// version 17 on ascender offset, ascender and SDF spread, and in both layouts the glyph count g
// and g offsets of glyph records. Glyph record (little-endian int16 after a u16 code): code, x, y,
// width, height, shift, offset, kerning pair count k, then k pairs (preceding character, amount).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/writer.h"

namespace gamedata {

struct FontGlyphRecord {
    uint16_t code = 32;
    int16_t x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
    std::vector<std::pair<int16_t, int16_t>> kerning;  // sorted by preceding character
};

struct FontRecord {
    std::string name, faceName;
    float size = 12;
    bool bold = false, italic = false;
    uint16_t first = 32;
    uint8_t charset = 0;        // stored as is (0: none)
    uint8_t antialiasByte = 0;  // the level + 1 (0: none)
    int32_t last = 127;
    Label sheet;  // a TPAG record (PixelPages::AddFrame)
    float xscale = 1, yscale = 1;
    int32_t ascenderOffset = 0, ascender = 0, sdfSpread = 0;
    std::vector<FontGlyphRecord> glyphs;
};

// One entry per font index; an empty entry writes offset 0. `version` is the header's format
// version, which picks the record layout.
Chunk WriteFonts(Writer& writer, const std::vector<std::optional<FontRecord>>& fonts, uint32_t version = 17);

}  // namespace gamedata
