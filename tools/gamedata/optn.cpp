// Writes the options chunk "OPTN" in either layout.
#include "gamedata/optn.h"

namespace gamedata {

namespace {

void WriteConstants(Chunk& c, const std::vector<OptnConstant>& constants)
{
    c.U32(static_cast<uint32_t>(constants.size()));
    for (const OptnConstant& k : constants) c.String(k.name).String(k.value);
}

}  // namespace

// The fixed fields fill exactly 60 bytes, which puts the constant count at its place. A change to
// one field's width or to a gap moves everything after it.
Chunk WriteOptn(Writer& writer, const Optn& o)
{
    Chunk c = writer.AddChunk("OPTN");
    c.I32(o.marker).U32(o.layoutVersion).U64(o.flags);
    c.I32(o.optionI).U32(o.windowColour).Zeros(12);
    c.I32(o.optionR).I32(o.optionS).Zeros(8);
    c.StringOrNone(o.optionX).I32(o.optionT);
    WriteConstants(c, o.constants);
    return c;
}

Chunk WriteOptn(Writer& writer, const OptnOld& o)
{
    Chunk c = writer.AddChunk("OPTN");
    for (size_t i = 0; i < o.words.size(); ++i) {
        // Index 26 is the word at byte 104. Whatever words[26] holds is ignored, as a string
        // reference takes its place.
        if (i == 104 / 4) {
            c.StringOrNone(o.optionX);
        } else {
            c.I32(o.words[i]);
        }
    }
    // The 35 words end at byte 140, where the constant count belongs.
    WriteConstants(c, o.constants);
    return c;
}

}  // namespace gamedata
