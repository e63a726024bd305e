// Writes the animation-curve chunk "ACRV" and embedded curves.
#include "gamedata/acrv.h"

namespace gamedata {

namespace {

// Both curve forms go through here, which keeps their channel layout the same. Each count precedes
// its items: a channel with 2 points ends in 12 floats, 48 bytes.
void WriteChannels(Chunk& c, const std::vector<CurveChannelRecord>& channels)
{
    c.U32(static_cast<uint32_t>(channels.size()));
    for (const CurveChannelRecord& ch : channels) {
        c.StringOrNone(ch.name).I32(ch.type).I32(ch.iterations).U32(static_cast<uint32_t>(ch.points.size()));
        for (const CurvePointRecord& p : ch.points)
            c.F32(p.posx).F32(p.value).F32(p.inHandleX).F32(p.inHandleY).F32(p.outHandleX).F32(p.outHandleY);
    }
}

}  // namespace

Chunk WriteAcrv(Writer& writer, const std::vector<std::optional<AnimCurveRecord>>& curves)
{
    Chunk c = writer.AddChunk("ACRV");
    c.U32(1);
    std::vector<Label> records(curves.size());
    // An empty index keeps its default label, which the list writes as offset 0.
    for (size_t i = 0; i < curves.size(); ++i)
        if (curves[i]) records[i] = writer.NewLabel();
    c.OffsetList(records);
    for (size_t i = 0; i < curves.size(); ++i) {
        if (!curves[i]) continue;
        // Binding comes before the first field, so the listed offset points at the name reference.
        c.Bind(records[i]).StringOrNone(curves[i]->name).U32(0);
        WriteChannels(c, curves[i]->channels);
    }
    return c;
}

void WriteEmbeddedCurve(Chunk& chunk, const AnimCurveRecord& curve)
{
    // No label is bound: the curve starts wherever the chunk's data currently ends.
    chunk.U32(0);
    WriteChannels(chunk, curve.channels);
}

}  // namespace gamedata
