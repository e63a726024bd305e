// Writes the sequence chunk "SEQN" and sequence records.
#include "gamedata/seqn.h"

#include <map>

namespace gamedata {

namespace {

// The track kinds that have keys, by the model name after its first two characters; 0 for kinds
// without keys (and names of no kind).
enum class KeyLayout { kNone, kGraphic, kAudio, kReal, kColour, kBool, kString, kIndex, kText };

// The first two characters are dropped without being checked, and the rest must match exactly,
// case included. Group and clip mask tracks are not in the table and so come out as kNone.
KeyLayout LayoutOf(const std::string& model)
{
    static const std::map<std::string, KeyLayout> kinds = {
        {"GraphicTrack", KeyLayout::kGraphic}, {"AudioTrack", KeyLayout::kAudio},        {"RealTrack", KeyLayout::kReal},
        {"ColourTrack", KeyLayout::kColour},   {"BoolTrack", KeyLayout::kBool},          {"StringTrack", KeyLayout::kString},
        {"SequenceTrack", KeyLayout::kIndex},  {"SpriteFramesTrack", KeyLayout::kIndex}, {"InstanceTrack", KeyLayout::kIndex},
        {"TextTrack", KeyLayout::kText},       {"ParticleTrack", KeyLayout::kIndex},
    };
    // substr(2) throws on a text shorter than two characters, so those are answered here.
    if (model.size() < 2) return KeyLayout::kNone;
    auto it = kinds.find(model.substr(2));
    return it == kinds.end() ? KeyLayout::kNone : it->second;
}

void CurveRef(Chunk& c, const SequenceKeyRecord& k)
{
    // The curve index is written even when a curve is embedded. The flag before it tells a reader
    // whether curve data follows.
    c.Bool32(k.embeddedCurve.has_value()).I32(k.curveIndex);
    if (k.embeddedCurve) WriteEmbeddedCurve(c, *k.embeddedCurve);
}

// Writes only the fields of the given layout, so values set for other kinds are lost silently. The
// layout comes from the track's model, since nothing in the key itself tells its kind.
void WriteKey(Chunk& c, KeyLayout layout, const SequenceKeyRecord& k)
{
    c.I32(k.channel);
    switch (layout) {
        case KeyLayout::kGraphic:
        case KeyLayout::kIndex: c.I32(k.index); break;
        case KeyLayout::kAudio: c.I32(k.index).I32(k.emitter).I32(k.playbackMode); break;
        case KeyLayout::kReal:
            c.F32(k.value);
            CurveRef(c, k);
            break;
        case KeyLayout::kColour:
            c.I32(k.colour);
            CurveRef(c, k);
            break;
        case KeyLayout::kBool: c.U32(k.boolWord); break;
        case KeyLayout::kString: c.StringOrNone(k.text); break;
        case KeyLayout::kText: c.StringOrNone(k.text).I32(k.wrap).I32(k.alignment).I32(k.index); break;
        case KeyLayout::kNone: break;
    }
}

void WriteHeader(Chunk& c, const SequenceKeyframeRecord& k)
{
    // The channel count ends the header, so the caller must write exactly that many channel
    // records next. Their shape differs between messages, moments and track keys, which is why
    // they are left to the caller.
    c.F32(k.frame).F32(k.length).Bool32(k.stretch).Bool32(k.disabled).U32(static_cast<uint32_t>(k.channels.size()));
}

// Writes a track and, by recursion, everything below it. The children come before the track's own
// keyframes, so a parent's keyframe part lies after the whole subtree.
void WriteTrack(Chunk& c, const SequenceTrackRecord& t)
{
    c.String(t.model).StringOrNone(t.name).I32(t.subType).I32(t.traits).Bool32(t.creationOnly);
    c.U32(static_cast<uint32_t>(t.tags.size())).U32(static_cast<uint32_t>(t.ownedCurves.size()));
    c.U32(static_cast<uint32_t>(t.children.size()));
    for (const SequenceTagRecord& tag : t.tags) {
        c.I32(tag.kind);
        // Only a link has a second word: kind 0 with target 1 writes 0, 1, while kind 1 writes
        // just 1 and ignores its target.
        if (tag.kind == 0) c.I32(tag.target);
    }
    for (const SequenceOwnedCurveRecord& owned : t.ownedCurves) {
        c.StringOrNone(owned.kind);
        if (owned.kind == "MVAnimCurve") WriteEmbeddedCurve(c, owned.curve);
    }
    for (const SequenceTrackRecord& child : t.children) WriteTrack(c, child);
    const KeyLayout layout = LayoutOf(t.model);
    // A track of a kind without keys ends here, with no padding and no count; keyframes set on it
    // are dropped.
    if (layout == KeyLayout::kNone) return;
    // The padding must follow the children and precede the interpolation or count, where a reader
    // expects the aligned part to begin.
    c.Align(4);
    if (layout == KeyLayout::kReal || layout == KeyLayout::kColour) c.I32(t.interpolation);
    c.U32(static_cast<uint32_t>(t.keyframes.size()));
    for (const SequenceKeyframeRecord& k : t.keyframes) {
        WriteHeader(c, k);
        for (const SequenceKeyRecord& key : k.channels) WriteKey(c, layout, key);
    }
}

}  // namespace

// Appends the record at the chunk's current end with its keyframes and tracks inline, so a caller
// that needs an offset to it must bind the label first.
void WriteSequenceRecord(Chunk& c, const SequenceRecord& s)
{
    c.StringOrNone(s.name).I32(s.loopmode).F32(s.playbackSpeed).I32(s.playbackSpeedType).F32(s.length);
    c.I32(s.xorigin).I32(s.yorigin).F32(s.volume);
    c.U32(static_cast<uint32_t>(s.messages.size()));
    for (const SequenceKeyframeRecord& k : s.messages) {
        WriteHeader(c, k);
        for (const SequenceKeyRecord& key : k.channels) {
            c.I32(key.channel).U32(static_cast<uint32_t>(key.events.size()));
            for (const std::string& e : key.events) c.StringOrNone(e);
        }
    }
    c.U32(static_cast<uint32_t>(s.tracks.size()));
    for (const SequenceTrackRecord& t : s.tracks) WriteTrack(c, t);
    c.U32(static_cast<uint32_t>(s.eventFunctions.size()));
    for (const SequenceEventFunctionRecord& f : s.eventFunctions) c.I32(f.slot).StringOrNone(f.function);
    c.U32(static_cast<uint32_t>(s.moments.size()));
    for (const SequenceKeyframeRecord& k : s.moments) {
        WriteHeader(c, k);
        for (const SequenceKeyRecord& key : k.channels) {
            // A key holds one function text, so the count is 0 or 1. On channel 0 a named function
            // writes 0, 1 and the name reference, and an empty one writes 0, 0.
            c.I32(key.channel).U32(key.function.empty() ? 0 : 1);
            if (!key.function.empty()) c.String(key.function);
        }
    }
}

Chunk WriteSeqn(Writer& writer, const std::vector<std::optional<SequenceRecord>>& sequences)
{
    Chunk c = writer.AddChunk("SEQN");
    c.U32(1);
    // Entries without a sequence keep a default label, which becomes offset 0. For the three
    // sample entries with a gap in the middle the table is offset, 0, offset.
    std::vector<Label> records(sequences.size());
    for (size_t i = 0; i < sequences.size(); ++i)
        if (sequences[i]) records[i] = writer.NewLabel();
    c.OffsetList(records);
    for (size_t i = 0; i < sequences.size(); ++i) {
        if (!sequences[i]) continue;
        // Each label handed out above must be bound right before its record, so this loop has to
        // skip the same entries as the first one.
        c.Bind(records[i]);
        WriteSequenceRecord(c, *sequences[i]);
    }
    return c;
}

}  // namespace gamedata
