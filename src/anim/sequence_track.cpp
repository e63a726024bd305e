// Sequence tracks: construction and the registry, ownership and the collector, tags and links, the
// track tree and the model names of the game data.
#include "anim/sequence_track.h"

#include <cstring>

#include "anim/anim_curve.h"
#include "anim/sequence_state.h"

// ---- construction and ownership -------------------------------------------------------------------

CSequenceBaseTrack::CSequenceBaseTrack() : id(g_Sequences.trackIdCounter++)
{
    objectKind = OBJKIND_SEQUENCE_TRACK;
    // Ids follow construction order from 0, and a link tag names its target by this id, so
    // creating tracks in another order changes what links resolve to. The value is stored as a
    // CSequenceBaseTrack pointer, the type SequenceTrack_Find casts back to.
    g_Sequences.trackRegistry.Insert(id, this);
}

// With the collector off a track owns its subtree and deletes it recursively. With it on, only the
// tags are deleted here, because they are plain heap objects; curves and child tracks are left to
// the collector.
CSequenceBaseTrack::~CSequenceBaseTrack()
{
    const bool collectorOff = !GC_IsOn();
    if (collectorOff) Release();  // owned curves leave the table and are deleted; the registry is left
    if (tags) {
        for (auto& e : *tags) delete static_cast<TrackTag*>(e.value);
        tags->Free();
        delete tags;
        tags = nullptr;
    }
    if (collectorOff) {
        for (CSequenceBaseTrack* c = firstChild; c;) {
            // Read before the delete, since the sibling pointer lives inside the child.
            CSequenceBaseTrack* following = c->next;
            delete c;
            c = following;
        }
        firstChild = lastChild = nullptr;
    }
}

// Reached from the destructor, DetachWeakRefs and Free. A curve is deleted only if leaving the
// table reports success and the collector is off.
void CSequenceBaseTrack::Release()
{
    for (CAnimCurve* curve : ownedCurves)
        if (AnimCurve_LeaveTableOwned(curve) && !GC_IsOn()) delete curve;
    HashMap& registry = g_Sequences.trackRegistry;
    // The entry goes only if it still points to this track, so a repeated call finds nothing to
    // remove and cannot drop another track's entry.
    if (const HashMap::Entry* e = registry.Find(id); e && e->value == this) registry.Remove(id);
}

void CSequenceBaseTrack::DetachWeakRefs()
{
    // Unregistering here stops SequenceTrack_Find from handing out a track the collector has given
    // up.
    Release();
    QZObjectBase::DetachWeakRefs();
}

void CSequenceBaseTrack::Free(bool keepSmallMap)
{
    Release();
    CSequenceBaseClass::Free(keepSmallMap);
}

bool CSequenceBaseTrack::Mark(uint32_t* markBits, int bitCount)
{
    // When the base mark returns false, nothing the track refers to is queued.
    if (!QZObjectBase::Mark(markBits, bitCount)) return false;
    for (CAnimCurve* curve : ownedCurves) GC_QueueMark(curve, false);
    // Parent, children and next sibling are all queued, so one reachable track keeps the tree
    // around it alive.
    GC_QueueMark(parent, false);
    for (CSequenceBaseTrack* c = firstChild; c; c = c->next) GC_QueueMark(c, false);
    GC_QueueMark(next, false);
    // The own store stays alive beside the linked one: the track keeps referring to it.
    GC_QueueMark(GetKeyStore(), false);
    GC_QueueMark(GetEffectiveKeyStore(), false);
    // The link tag caches a raw pointer to its target; queuing the target keeps that pointer valid
    // for as long as this track is reachable. The argument is null for a track without a resolved
    // link.
    GC_QueueMark(GetLinkedTrack(), false);
    return true;
}

void CSequenceBaseTrack::BindProperties() { SequenceStruct_Bind(this, SequenceStructs::track); }
void CSequenceRealTrack::BindProperties() { SequenceStruct_Bind(this, SequenceStructs::realTrack); }
void CSequenceColorTrack::BindProperties() { SequenceStruct_Bind(this, SequenceStructs::colourTrack); }
void CSequenceClipMaskTrack::BindProperties() { SequenceStruct_Bind(this, SequenceStructs::clipMaskTrack); }

bool CSequenceClipMaskTrack::Mark(uint32_t* markBits, int bitCount)
{
    if (!CSequenceBaseTrack::Mark(markBits, bitCount)) return false;
    // A linked clip mask does not queue its own mask and subject here; the base Mark has already
    // queued the linked track.
    if (!GetLinkedTrack()) {
        GC_QueueMark(mask, false);
        GC_QueueMark(subject, false);
    }
    return true;
}

template <class K, class Base>
CSequenceKeyedTrack<K, Base>::CSequenceKeyedTrack() : keyframes(new CKeyFrameStore<K>())
{
    // Even a track that links elsewhere gets its own store, and the collector is told of the new
    // reference.
    GC_WriteBarrier(this, keyframes);
}

template <class K, class Base>
CSequenceKeyedTrack<K, Base>::~CSequenceKeyedTrack()
{
    // With the collector on, the store is a collected object that linked tracks may also refer to,
    // so only the pointer is dropped.
    if (!GC_IsOn()) delete keyframes;
    keyframes = nullptr;
}

// The constructor and destructor templates are defined only in this file, so a new keyed track
// class needs a line here or it will not link.
template class CSequenceKeyedTrack<CGraphicTrackKey>;
template class CSequenceKeyedTrack<CAudioTrackKey>;
template class CSequenceKeyedTrack<CBoolTrackKey>;
template class CSequenceKeyedTrack<CStringTrackKey>;
template class CSequenceKeyedTrack<CSequenceTrackKey>;
template class CSequenceKeyedTrack<CSpriteFramesTrackKey>;
template class CSequenceKeyedTrack<CInstanceTrackKey>;
template class CSequenceKeyedTrack<CTextTrackKey>;
template class CSequenceKeyedTrack<CParticleTrackKey>;
// Real and colour tracks derive from CSequenceParameterTrack because the reader casts them to it
// to store their interpolation.
template class CSequenceKeyedTrack<CRealTrackKey, CSequenceParameterTrack>;
template class CSequenceKeyedTrack<CColorTrackKey, CSequenceParameterTrack>;

// ---- tags and links -------------------------------------------------------------------------------

void CSequenceBaseTrack::AddTag(TrackTag* tag)
{
    if (!tags) {
        tags = new HashMap(8);
        tags->Init();
    }
    // A track holds one tag per kind: link tags to 5 and then 9 leave only the link to 9. The
    // track owns the tag passed in, which must not be one it already holds.
    if (const HashMap::Entry* e = tags->Find(tag->kind)) delete static_cast<TrackTag*>(e->value);
    tags->Insert(tag->kind, tag);
}

TrackTag* CSequenceBaseTrack::FindTag(int32_t kind) const
{
    const HashMap::Entry* e = tags ? tags->Find(kind) : nullptr;
    return e ? static_cast<TrackTag*>(e->value) : nullptr;
}

void CSequenceBaseTrack::RemoveTag(int32_t kind)
{
    if (TrackTag* tag = FindTag(kind)) {
        // Taken out of the map first, so the map never holds a deleted tag.
        tags->Remove(kind);
        delete tag;
    }
}

CSequenceBaseTrack* CSequenceBaseTrack::GetLinkedTrack()
{
    auto* link = static_cast<TagLink*>(FindTag(TAG_LINK));
    if (!link) return nullptr;
    // Resolved on first use because a link may name a track that is constructed later. A failed
    // lookup is not remembered, so the next call tries again.
    if (!link->target) link->target = SequenceTrack_Find(link->targetId);
    return link->target;
}

// Returns the track itself when it has no resolved link, and null when the links run in a circle.
CSequenceBaseTrack* CSequenceBaseTrack::GetLinkChainEnd()
{
    // A chain longer than the number of live tracks runs in a circle.
    const int32_t limit = g_Sequences.trackRegistry.count + 1;
    CSequenceBaseTrack* t = this;
    for (int32_t hops = 0; CSequenceBaseTrack* linked = t->GetLinkedTrack(); ++hops) {
        // With 3 live tracks the limit is 4. An honest chain through them takes at most 2 hops,
        // while a circle takes 4 and is given up at the fifth.
        if (hops >= limit) return nullptr;
        t = linked;
    }
    return t;
}

IKeyframeStore* CSequenceBaseTrack::GetEffectiveKeyStore()
{
    // Null both for a circular chain and for an end track without a key store; GetKeyframeCount
    // turns either into 0.
    CSequenceBaseTrack* end = GetLinkChainEnd();
    return end ? end->GetKeyStore() : nullptr;
}

int32_t CSequenceBaseTrack::GetKeyframeCount()
{
    IKeyframeStore* store = GetEffectiveKeyStore();
    return store ? store->GetKeyframeCount() : 0;
}

// ---- the tree -------------------------------------------------------------------------------------

void CSequenceBaseTrack::PushChildFront(CSequenceBaseTrack* child)
{
    // Pushing A, B, C leaves the list as C, B, A, the reverse of the order read. The child's
    // sibling pointers are overwritten, so it must not be in another list.
    child->parent = this;
    child->previous = nullptr;
    child->next = firstChild;
    // Only the first child pushed becomes lastChild; later pushes go in front of it.
    if (firstChild) firstChild->previous = child;
    else lastChild = child;
    firstChild = child;
    GC_WriteBarrier(this, child);
    GC_WriteBarrier(child, this);
}

void CSequenceBaseTrack::AddOwnedCurve(CAnimCurve* curve)
{
    ownedCurves.push_back(curve);
    GC_WriteBarrier(this, curve);
}

CAnimCurve* CSequenceBaseTrack::FindOwnedCurve(int32_t index) const
{
    // Matches the curve's own index field, not its position in this list.
    for (CAnimCurve* curve : ownedCurves)
        if (curve->index == index) return curve;
    return nullptr;
}

// ---- creation by type -----------------------------------------------------------------------------

namespace {

struct ModelName {
    const char* name;
    int32_t type;
};
// Names are stored without the two leading characters that the game data's names carry. Each type
// listed needs a case in NewTrack, since the reader uses the created track without testing for
// null.
const ModelName kModelNames[] = {
    {"GraphicTrack", TRACK_GRAPHIC},
    {"AudioTrack", TRACK_AUDIO},
    {"RealTrack", TRACK_REAL},
    {"ColourTrack", TRACK_COLOUR},
    {"BoolTrack", TRACK_BOOL},
    {"StringTrack", TRACK_STRING},
    {"SequenceTrack", TRACK_SEQUENCE},
    {"ClipMaskTrack", TRACK_CLIPMASK},
    {"ClipMask_Mask", TRACK_CLIPMASK_MASK},
    {"ClipMask_Subject", TRACK_CLIPMASK_SUBJECT},
    {"GroupTrack", TRACK_GROUP},
    {"SpriteFramesTrack", TRACK_SPRITE_FRAMES},
    {"InstanceTrack", TRACK_INSTANCE},
    {"TextTrack", TRACK_TEXT},
    {"ParticleTrack", TRACK_PARTICLE},
};

CSequenceBaseTrack* NewTrack(int32_t type)
{
    switch (type) {
        case TRACK_GRAPHIC: return new CSequenceGraphicTrack();
        case TRACK_AUDIO: return new CSequenceAudioTrack();
        case TRACK_REAL: return new CSequenceRealTrack();
        case TRACK_COLOUR: return new CSequenceColorTrack();
        case TRACK_BOOL: return new CSequenceBoolTrack();
        case TRACK_STRING: return new CSequenceStringTrack();
        case TRACK_SEQUENCE: return new CSequenceSequenceTrack();
        case TRACK_CLIPMASK: return new CSequenceClipMaskTrack();
        case TRACK_CLIPMASK_MASK: return new CSequenceClipMask_MaskTrack();
        case TRACK_CLIPMASK_SUBJECT: return new CSequenceClipMask_SubjectTrack();
        case TRACK_GROUP: return new CSequenceGroupTrack();
        case TRACK_SPRITE_FRAMES: return new CSequenceSpriteFramesTrack();
        case TRACK_INSTANCE: return new CSequenceInstanceTrack();
        case TRACK_TEXT: return new CSequenceTextTrack();
        case TRACK_PARTICLE: return new CSequenceParticleTrack();
        default: return nullptr;
    }
}

}  // namespace

CSequenceBaseTrack* SequenceTrack_Create(int32_t type)
{
    CSequenceBaseTrack* t = NewTrack(type);
    // Bound once the object is complete, because a virtual call from the base constructor would
    // not reach a derived class's override.
    if (t) t->BindProperties();
    return t;
}

int32_t SequenceTrack_TypeOfModelName(const char* modelName)
{
    // Ensures that skipping two characters stays within the string. "XXRealTrack" gives TRACK_REAL
    // whatever the two characters are, while a name of exactly two leaves an empty rest and gives
    // -1.
    if (!modelName || !modelName[0] || !modelName[1]) return -1;
    for (const ModelName& m : kModelNames)
        if (std::strcmp(modelName + 2, m.name) == 0) return m.type;
    return -1;
}

CSequenceBaseTrack* SequenceTrack_Find(int32_t id)
{
    // Null for an id not yet handed out or a track that has been through Release.
    const HashMap::Entry* e = g_Sequences.trackRegistry.Find(id);
    return e ? static_cast<CSequenceBaseTrack*>(e->value) : nullptr;
}
