// The fonts chunk.
#include "gamedata/font.h"

namespace gamedata {

Chunk WriteFonts(Writer& writer, const std::vector<std::optional<FontRecord>>& fonts, uint32_t version)
{
    Chunk c = writer.AddChunk("FONT");
    // Empty slots keep a default Label, which gives offset 0. The table still has one place per
    // slot, so a font's index is its position in the vector.
    std::vector<Label> records(fonts.size());
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i]) records[i] = writer.NewLabel();
    c.OffsetList(records);
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (!fonts[i]) continue;
        const FontRecord& f = *fonts[i];
        c.Bind(records[i]).String(f.name).StringOrNone(f.faceName);
        // Both forms take one word, but the cast drops the fraction: 12.5 is stored as 12 below
        // version 17.
        if (version >= 17) c.F32(f.size);
        else c.I32(static_cast<int32_t>(f.size));
        c.Bool32(f.bold).Bool32(f.italic);
        // With first 32, charset 1 and antialias byte 2 the word is 0x02010020. The fields are
        // widened to unsigned before shifting, so a large top byte does not run into a sign bit.
        c.U32(uint32_t{f.first} | uint32_t{f.charset} << 16 | uint32_t{f.antialiasByte} << 24).I32(f.last);
        c.Offset(f.sheet).F32(f.xscale).F32(f.yscale);
        if (version >= 17) c.I32(f.ascenderOffset).I32(f.ascender).I32(f.sdfSpread);
        const std::vector<Label> glyphs = c.OffsetList(f.glyphs.size());
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            const FontGlyphRecord& r = f.glyphs[g];
            c.Bind(glyphs[g]).U16(r.code).I16(r.x).I16(r.y).I16(r.width).I16(r.height).I16(r.shift).I16(r.offset);
            // The count is a signed 16-bit word, so a glyph can hold at most 32767 pairs.
            c.I16(static_cast<int16_t>(r.kerning.size()));
            for (const auto& [preceding, amount] : r.kerning) c.I16(preceding).I16(amount);
        }
    }
    return c;
}

}  // namespace gamedata
