// The animation-curve chunk "ACRV" and the curves embedded in sequence data.
#include <bit>

#include "anim/anim_curve.h"
#include "anim/sequence_reader.h"
#include "anim/sequence_state.h"

// Builds animation curves from game data, either from a chunk with an offset table or from a curve
// embedded in sequence data. Both routes end in SequenceReader_Channels, which reads channels and
// their points in stream order. Texts count against one shared budget, which this reset starts
// again from zero. The loops stop once their cursor has failed, and what was built until then
// stays attached.
void SequenceReader_Begin() { g_Sequences.readerTextBytes = 0; }

OwnedText SequenceReader_Text(GameFileCursor& c)
{
    const char* text = c.String();
    if (!text) return std::nullopt;
    uint64_t& copied = g_Sequences.readerTextBytes;
    // The terminator counts too, so "abc" costs 4 bytes. The total is checked before the copy is
    // made.
    copied += std::char_traits<char>::length(text) + 1;
    if (copied > kSequenceReaderTextBudget) {
        c.FailAt(c.Pos() - 4, "the texts of the sequence data exceed " + std::to_string(kSequenceReaderTextBudget >> 20) + " MB");
        return std::nullopt;
    }
    return OwnedText(text);
}

void SequenceReader_Channels(GameFileCursor& c, CAnimCurve* curve, int32_t count)
{
    for (int32_t i = 0; i < count && c.Ok(); ++i) {
        auto* channel = new CAnimCurveChannel();
        // Attached before its fields are read, so a channel cut short by a failed read still
        // belongs to the curve.
        curve->channels.push_back(channel);
        GC_WriteBarrier(curve, channel);
        channel->name = SequenceReader_Text(c);
        channel->type = c.I32();
        channel->iterations = c.I32();
        const int32_t points = c.I32();
        channel->MarkChanged();
        for (int32_t j = 0; j < points && c.Ok(); ++j) {
            auto* p = new CCurvePoint();
            p->posx = std::bit_cast<float>(c.U32());
            p->value = std::bit_cast<float>(c.U32());
            p->inHandleX = std::bit_cast<float>(c.U32());
            p->inHandleY = std::bit_cast<float>(c.U32());
            p->outHandleX = std::bit_cast<float>(c.U32());
            p->outHandleY = std::bit_cast<float>(c.U32());
            p->MarkChanged();
            channel->points.push_back(p);
            GC_WriteBarrier(channel, p);
        }
    }
}

CAnimCurve* AnimCurve_ReadEmbedded(GameFileCursor& cursor, bool inTable)
{
    CAnimCurve* curve = inTable ? AnimCurve_Create() : new CAnimCurve();
    // Skips one 32-bit word ahead of the channel count, as the chunk loader does.
    cursor.U32();
    const int32_t channels = cursor.I32();
    curve->MarkChanged();
    SequenceReader_Channels(cursor, curve, channels);
    return curve;
}

bool AnimCurve_LoadChunk(GameFileCursor chunk)
{
    SequenceObjectTable<CAnimCurve>& table = g_Sequences.curves;
    GameFileOffsetList list;
    if (!SequenceReader_BeginTable(chunk, table, list)) return false;
    for (uint32_t i = 0; i < list.Count() && chunk.Ok(); ++i) {
        if (list.Offset(i) == 0) continue;  // an empty slot
        GameFileCursor record = list.RecordInFile(i);
        if (!record.Ok()) break;
        auto* curve = new CAnimCurve();
        // The slot number is the position in the offset list, so empty slots do not shift later
        // curves.
        table.Place(static_cast<int32_t>(i), curve);
        curve->name = SequenceReader_Text(record);
        record.U32();
        const int32_t channels = record.I32();
        curve->MarkChanged();
        SequenceReader_Channels(record, curve, channels);
        curve->fromGameData = true;
    }
    return chunk.Ok();
}
