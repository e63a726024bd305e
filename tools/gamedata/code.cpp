// Writes the code chunk "CODE" and its patch chunks "VARI" and "FUNC".
#include "gamedata/code.h"

#include <stdexcept>

namespace gamedata {

namespace {

// Writes the code chunk and the two tables that point into it. WriteCode must come first: its
// CodeLayout records where each entry's bytecode starts, and WriteVari and WriteFunc use that to
// turn places into chunk offsets. For each name they call WriteChain, which threads the uses into
// a linked list inside the code words and returns the label of the first one. Both therefore also
// change the code chunk.
struct ChainForm {
    uint32_t wordOffset;
    int distanceBits;
};

// Writes the distances of one chain into the code chunk and returns a label at its first place
// (the empty label for no places).
Label WriteChain(CodeLayout& code, const std::vector<CodePlace>& places, const ChainForm& form)
{
    if (places.empty()) return {};
    std::vector<uint32_t> at(places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        const CodePlace& p = places[i];
        // This pass checks all places before the next one writes, so a bad place leaves the words
        // of this chain unchanged.
        if (p.entry >= code.bytecodeAt.size()) throw std::out_of_range("gamedata: occurrence in no code entry");
        at[i] = code.bytecodeAt[p.entry] + p.at;
        if (uint64_t{at[i]} + form.wordOffset + 4 > code.chunk.Size())
            throw std::out_of_range("gamedata: occurrence word past the end of the code chunk");
    }
    // Shifting a 32-bit value by 32 is undefined, so the full-width mask is a separate case.
    const uint32_t mask = form.distanceBits >= 32 ? 0xFFFFFFFFu : (1u << form.distanceBits) - 1;
    for (size_t i = 0; i < places.size(); ++i) {
        // Places are linked in list order, not sorted: offsets 100, 140, 120 give the distances
        // 40, -20 and 0.
        const int64_t distance = i + 1 < places.size() ? int64_t{at[i + 1]} - int64_t{at[i]} : 0;
        if (form.distanceBits < 32) {
            const int64_t limit = int64_t{1} << (form.distanceBits - 1);
            if (distance < -limit || distance >= limit) throw std::out_of_range("gamedata: occurrence distance too large");
        }
        const uint32_t position = at[i] + form.wordOffset;
        const uint32_t old = code.chunk.U32At(position);
        // Bits above the field keep what the bytecode had there. With 28 bits, -20 is stored as
        // 0x0FFFFFEC.
        code.chunk.PutU32At(position, (old & ~mask) | (static_cast<uint32_t>(distance) & mask));
    }
    return code.chunk.LabelAt(at[0]);
}

}  // namespace

CodeLayout WriteCode(Writer& writer, uint8_t version, const std::vector<CodeEntry>& entries)
{
    CodeLayout layout{writer.AddChunk("CODE"), version, {}};
    Chunk& c = layout.chunk;
    std::vector<Label> records = c.OffsetList(entries.size());
    layout.bytecodeAt.resize(entries.size());
    if (version >= 15) {
        std::vector<uint32_t> fieldAt(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            const CodeEntry& e = entries[i];
            c.Bind(records[i]).StringOrNone(e.name).U32(static_cast<uint32_t>(e.bytecode.size()));
            // Two arguments with flags 1 pack to 2 | 1 << 13 = 0x2002.
            c.U16(e.localCount).U16(static_cast<uint16_t>((e.argumentCount & 0x1FFF) | (e.flags & 7) << 13));
            // The bytecode's position is not known until all entries are written, so the field's
            // own offset is kept and filled in by the second loop.
            fieldAt[i] = c.Size();
            c.U32(0).U32(e.parentOffset);
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            layout.bytecodeAt[i] = c.Size();
            c.Bytes(entries[i].bytecode.data(), entries[i].bytecode.size()).Align(4);
            // Relative to the field itself: a field at 40 with bytecode at 100 holds 60.
            c.PutU32At(fieldAt[i], layout.bytecodeAt[i] - fieldAt[i]);
        }
    } else {
        for (size_t i = 0; i < entries.size(); ++i) {
            const CodeEntry& e = entries[i];
            c.Bind(records[i]).StringOrNone(e.name).U32(static_cast<uint32_t>(e.bytecode.size()));
            layout.bytecodeAt[i] = c.Size();
            c.Bytes(e.bytecode.data(), e.bytecode.size()).Align(4);
        }
    }
    return layout;
}

Chunk WriteVari(Writer& writer, CodeLayout& code, const Vari& vari)
{
    const bool newFormat = code.version >= 15;
    Chunk c = writer.AddChunk("VARI");
    if (newFormat) c.U32(vari.globalCount).U32(vari.instanceCount).U32(vari.maxLocals);
    // The distance goes into the operand after the instruction, sharing that word with the
    // reference flags.
    const ChainForm form{4, newFormat ? 28 : 29};
    for (const Variable& v : vari.variables) {
        const Label first = WriteChain(code, v.occurrences, form);
        c.String(v.name);
        if (newFormat) c.I32(v.kind).I32(v.id);
        c.U32(static_cast<uint32_t>(v.occurrences.size())).Offset(first);
    }
    return c;
}

Chunk WriteFunc(Writer& writer, CodeLayout& code, const Func& func)
{
    const bool newFormat = code.version >= 15;
    Chunk c = writer.AddChunk("FUNC");
    if (newFormat) c.U32(static_cast<uint32_t>(func.functions.size()));
    // In the newer format a place is the operand word itself, which is how the assembler records
    // calls.
    const ChainForm form{newFormat ? 0u : 4u, 32};
    for (const Function& f : func.functions) {
        const Label first = WriteChain(code, f.occurrences, form);
        c.String(f.name).U32(static_cast<uint32_t>(f.occurrences.size())).Offset(first);
    }
    if (newFormat) {
        c.U32(static_cast<uint32_t>(func.locals.size()));
        for (const CodeLocals& l : func.locals) {
            c.U32(static_cast<uint32_t>(l.locals.size())).String(l.codeName);
            for (size_t i = 0; i < l.locals.size(); ++i) c.U32(static_cast<uint32_t>(i)).String(l.locals[i]);
        }
    }
    return c;
}

}  // namespace gamedata
