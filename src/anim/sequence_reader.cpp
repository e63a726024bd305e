// The sequence chunk "SEQN": sequence records with their message and moment keyframes, track
// trees, keys and event functions; also the record of a sprite's own sequence.
#include <cstring>
#include <string>

#include "anim/anim_curve.h"
#include "anim/sequence.h"
#include "anim/sequence_reader.h"
#include "anim/sequence_state.h"
#include "anim/sequence_track.h"
#include "script/builtins.h"

namespace {

struct KeyframeHeader {
    float frame;
    float length;
    bool stretch;
    bool disabled;
    int32_t channels;
};

KeyframeHeader ReadHeader(GameFileCursor& c)
{
    KeyframeHeader h;
    h.frame = c.F32();
    h.length = c.F32();
    h.stretch = c.I32() != 0;
    h.disabled = c.I32() != 0;
    h.channels = c.I32();
    return h;
}

// ---- the body of each key class's channel record (after its channel number) ----

void ReadCurveRef(GameFileCursor& c, CTrackKeyBase* key, TrackKeyCurve& curve)
{
    curve.curveEmbedded = c.I32() != 0;
    curve.curveIndex = c.I32();
    if (curve.curveEmbedded && c.Ok()) {
        curve.embeddedCurve = AnimCurve_ReadEmbedded(c, false);
        GC_WriteBarrier(key, curve.embeddedCurve);
    }
}

void ReadBody(GameFileCursor& c, CGraphicTrackKey& k) { k.spriteIndex = c.I32(); }
void ReadBody(GameFileCursor& c, CAudioTrackKey& k)
{
    k.soundIndex = c.I32();
    k.emitterIndex = c.I32();
    k.playbackMode = c.I32();
}
void ReadBody(GameFileCursor& c, CRealTrackKey& k)
{
    k.value = c.F32();
    ReadCurveRef(c, &k, k.curve);
}
void ReadBody(GameFileCursor& c, CColorTrackKey& k)
{
    k.colour = c.I32();
    ReadCurveRef(c, &k, k.curve);
}
void ReadBody(GameFileCursor& c, CBoolTrackKey& k) { k.value = (c.U32() & 0xFF) != 0; }
void ReadBody(GameFileCursor& c, CStringTrackKey& k) { k.value = SequenceReader_Text(c); }
void ReadBody(GameFileCursor& c, CSequenceTrackKey& k) { k.sequenceIndex = c.I32(); }
void ReadBody(GameFileCursor& c, CSpriteFramesTrackKey& k) { k.imageIndex = c.I32(); }
void ReadBody(GameFileCursor& c, CInstanceTrackKey& k) { k.objectIndex = c.I32(); }
void ReadBody(GameFileCursor& c, CTextTrackKey& k)
{
    k.text = SequenceReader_Text(c);
    k.wrap = c.I32() == 1;
    k.alignment = c.I32();
    k.fontIndex = c.I32();
}
void ReadBody(GameFileCursor& c, CParticleTrackKey& k) { k.particleSystemIndex = c.I32(); }
void ReadBody(GameFileCursor& c, CMessageEventKey& k)
{
    const int32_t n = c.I32();
    for (int32_t i = 0; i < n && c.Ok(); ++i) {
        OwnedText text = SequenceReader_Text(c);
        k.events.push_back(text ? std::move(*text) : std::string());
    }
}
void ReadBody(GameFileCursor& c, CMomentEventKey& k)
{
    // One function name at most; records naming more are outside the format.
    if (c.I32() > 0) k.functionName = SequenceReader_Text(c);
}

// Keyframes of key class K: `count` headers, each followed by its channel records, added to
// `store`. `frameEnd` > 0 snaps message and moment frames just below the sequence's length onto it
// and stores them with length 0. Keyframes the store refuses (a frame it holds already) are dropped.
template <class K>
void ReadKeyframes(GameFileCursor& c, int32_t count, IKeyframeStore* store, const float* sequenceLength)
{
    for (int32_t i = 0; i < count && c.Ok(); ++i) {
        KeyframeHeader h = ReadHeader(c);
        if (sequenceLength) {
            const float end = *sequenceLength;
            if (h.frame < end && h.frame > end - 0.0002f) h.frame = end;
            h.length = 0;
        }
        KeyChannelMap* map = KeyChannelMap_New(1);
        for (int32_t k = 0; k < h.channels && c.Ok(); ++k) {
            auto* key = new K();
            key->channel = c.I32();
            ReadBody(c, *key);
            KeyChannelMap_Put(map, key);
        }
        if (!c.Ok() || !store->AddKeyframe(h.frame, h.length, h.stretch, map, h.disabled)) {
            KeyChannelMap_Discard(map);
            continue;
        }
        if constexpr (std::is_same_v<K, CRealTrackKey>) {
            for (const auto& e : *map) GC_WriteBarrier(store, TrackKeyCurve_TableCurve(static_cast<CRealTrackKey*>(e.value)->curve));
        }
    }
}

// The store a track's keyframes go into: the store of the last track of its link chain when the
// chain ends at a track already read whose store holds the same key class, else its own.
IKeyframeStore* TargetStore(CSequenceBaseTrack* track)
{
    IKeyframeStore* own = track->GetKeyStore();
    if (!own || !track->FindTag(TAG_LINK)) return own;
    IKeyframeStore* linked = track->GetEffectiveKeyStore();
    return linked && linked->keyKind == own->keyKind ? linked : own;
}

void ReadTrackKeyframes(GameFileCursor& c, CSequenceBaseTrack* track)
{
    // The keyframe part starts at the next multiple of 4 from the start of the file.
    c.Skip((4 - c.Pos() % 4) % 4);
    if (track->type == TRACK_REAL || track->type == TRACK_COLOUR) static_cast<CSequenceParameterTrack*>(track)->interpolation = c.I32();
    const int32_t count = c.I32();
    IKeyframeStore* store = TargetStore(track);
    switch (track->type) {
        case TRACK_GRAPHIC: ReadKeyframes<CGraphicTrackKey>(c, count, store, nullptr); break;
        case TRACK_AUDIO: ReadKeyframes<CAudioTrackKey>(c, count, store, nullptr); break;
        case TRACK_REAL: ReadKeyframes<CRealTrackKey>(c, count, store, nullptr); break;
        case TRACK_COLOUR: ReadKeyframes<CColorTrackKey>(c, count, store, nullptr); break;
        case TRACK_BOOL: ReadKeyframes<CBoolTrackKey>(c, count, store, nullptr); break;
        case TRACK_STRING: ReadKeyframes<CStringTrackKey>(c, count, store, nullptr); break;
        case TRACK_SEQUENCE: ReadKeyframes<CSequenceTrackKey>(c, count, store, nullptr); break;
        case TRACK_SPRITE_FRAMES: ReadKeyframes<CSpriteFramesTrackKey>(c, count, store, nullptr); break;
        case TRACK_INSTANCE: ReadKeyframes<CInstanceTrackKey>(c, count, store, nullptr); break;
        case TRACK_TEXT: ReadKeyframes<CTextTrackKey>(c, count, store, nullptr); break;
        case TRACK_PARTICLE: ReadKeyframes<CParticleTrackKey>(c, count, store, nullptr); break;
        default: break;
    }
}

void ReadTags(GameFileCursor& c, CSequenceBaseTrack* track, int32_t count)
{
    for (int32_t i = 0; i < count && c.Ok(); ++i) {
        switch (c.I32()) {
            case TAG_LINK: track->AddTag(new TagLink(c.I32())); break;
            case TAG_INVISIBLE: track->AddTag(new TagInvisible()); break;
            case TAG_DISABLE: track->AddTag(new TagDisable()); break;
            default: break;  // no tag, nothing more
        }
    }
}

void ReadOwnedCurves(GameFileCursor& c, CSequenceBaseTrack* track, int32_t count)
{
    for (int32_t i = 0; i < count && c.Ok(); ++i) {
        const char* kind = c.String();
        if (!kind || std::strcmp(kind, "MVAnimCurve") != 0) continue;
        track->AddOwnedCurve(AnimCurve_ReadEmbedded(c, true));
    }
}

// One track record at the cursor with everything below it; null (the cursor failed) when its model
// name names no track class or the tree is nested too deep.
CSequenceBaseTrack* ReadTrack(GameFileCursor& c, int32_t depth)
{
    const uint32_t at = c.Pos();
    const char* model = c.String();
    if (!c.Ok()) return nullptr;
    const int32_t type = SequenceTrack_TypeOfModelName(model);
    if (type < 0) {
        c.FailAt(at, model ? "unknown track model name \"" + std::string(model) + "\"" : std::string("track without a model name"));
        return nullptr;
    }
    if (depth >= kSequenceTrackDepthLimit) {
        c.FailAt(at, "tracks nested deeper than " + std::to_string(kSequenceTrackDepthLimit) + " levels");
        return nullptr;
    }
    CSequenceBaseTrack* track = SequenceTrack_Create(type);
    track->name = SequenceReader_Text(c);
    track->subType = c.I32();
    track->traits = c.I32();
    track->creationOnly = c.I32() != 0;
    const int32_t tags = c.I32(), curves = c.I32(), children = c.I32();
    ReadTags(c, track, tags);
    ReadOwnedCurves(c, track, curves);
    for (int32_t i = 0; i < children && c.Ok(); ++i) {
        CSequenceBaseTrack* child = ReadTrack(c, depth + 1);
        if (!child) break;
        track->PushChildFront(child);
    }
    if (c.Ok() && track->GetKeyStore()) ReadTrackKeyframes(c, track);
    return track;
}

}  // namespace

void CSequence::Load(GameFileCursor c)
{
    name = SequenceReader_Text(c);
    loopmode = c.I32();
    playbackSpeed = c.F32();
    playbackSpeedType = c.I32();
    length = c.F32();
    xorigin = static_cast<float>(c.I32());
    yorigin = static_cast<float>(c.I32());
    volume = c.F32();
    const float end = length;
    ReadKeyframes<CMessageEventKey>(c, c.I32(), messageEventKeyframes, &end);
    const int32_t tracks = c.I32();
    for (int32_t i = 0; i < tracks && c.Ok(); ++i) {
        CSequenceBaseTrack* track = ReadTrack(c, 0);
        if (!track) break;
        PushTrackFront(track);
    }
    const int32_t functions = c.I32();
    eventFunctionCount = 0;
    for (int32_t i = 0; i < functions && c.Ok(); ++i) {
        const int32_t slot = c.I32();
        const char* function = c.String();
        if (!function || !*function) continue;
        int32_t id = -1;
        if (slot != -1 && Code_Function_Find(function, &id))
            eventFunctions.Insert(slot, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
        ++eventFunctionCount;
    }
    if (c.Ok()) ReadKeyframes<CMomentEventKey>(c, c.I32(), momentKeyframes, &end);
}

bool Sequence_LoadChunk(GameFileCursor chunk)
{
    SequenceObjectTable<CSequence>& table = g_Sequences.sequences;
    GameFileOffsetList list;
    if (!SequenceReader_BeginTable(chunk, table, list)) return false;
    for (uint32_t i = 0; i < list.Count() && chunk.Ok(); ++i) {
        auto* sequence = new CSequence();
        table.Place(static_cast<int32_t>(i), sequence);
        if (list.Offset(i) != 0) sequence->Load(list.RecordInFile(i));
        sequence->fromGameData = true;
    }
    return chunk.Ok();
}

QZObjectBase* Sequence_ReadSpriteSequence(GameFileCursor record)
{
    SequenceReader_Begin();
    auto* sequence = new CSequence();
    sequence->Load(record);
    return sequence;
}
