#pragma once
// Sequence tracks (object kind 10): the base with its name, type, tags, owned curves and place in
// the track tree, the classes per track type, the model-name table of the game data, and the
// tags. Every track takes a unique id when constructed and is entered in the track registry under
// it (g_Sequences.trackRegistry), which link tags resolve through; it leaves the registry when the
// collector detaches or frees it, or when it is deleted.
//
// Track types: 1 graphic, 2 audio, 3 real, 4 colour, 5 bool, 6 string, 7 sequence, 8 clip mask,
// 9 clip-mask mask, 10 clip-mask subject, 11 group, 13 sprite frames, 14 instance, 17 text,
// 18 particle. Types 12, 15 and 16 belong to no class. Tracks of types 8 to 11 have no keys; every
// other track owns one keyframe store of its key class.
//
// Ownership: a track owns its tags (always deleted with it), its owned curves (entered in the curve
// table; released from it when the track goes) and its child tracks and store (deleted with it
// while the collector is off, else left to the collector).
#include <cstdint>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/keyframe_store.h"
#include "anim/sequence_object.h"

class CAnimCurve;
class CSequenceBaseTrack;

enum SequenceTrackType : int32_t {
    TRACK_GRAPHIC = 1,
    TRACK_AUDIO = 2,
    TRACK_REAL = 3,
    TRACK_COLOUR = 4,
    TRACK_BOOL = 5,
    TRACK_STRING = 6,
    TRACK_SEQUENCE = 7,
    TRACK_CLIPMASK = 8,
    TRACK_CLIPMASK_MASK = 9,
    TRACK_CLIPMASK_SUBJECT = 10,
    TRACK_GROUP = 11,
    TRACK_SPRITE_FRAMES = 13,
    TRACK_INSTANCE = 14,
    TRACK_TEXT = 17,
    TRACK_PARTICLE = 18,
};

// ---- tags ------------------------------------------------------------------------------------------

enum TrackTagKind : int32_t { TAG_LINK = 0, TAG_INVISIBLE = 1, TAG_DISABLE = 2 };

// A tag attached to a track (a plain object, not a script object), kept in the track's tag map
// under its kind. An invisible track is not drawn, a disabled one not evaluated, and a linked one
// takes its keys from the last track of its link chain.
class TrackTag {
public:
    explicit TrackTag(int32_t tagKind) : kind(tagKind) {}
    virtual ~TrackTag() = default;
    int32_t kind;
};
class TagDisable : public TrackTag {
public:
    TagDisable() : TrackTag(TAG_DISABLE) {}
};
class TagInvisible : public TrackTag {
public:
    TagInvisible() : TrackTag(TAG_INVISIBLE) {}
};
class TagLink : public TrackTag {
public:
    explicit TagLink(int32_t target) : TrackTag(TAG_LINK), targetId(target) {}
    ~TagLink() override { this->target = nullptr; }
    int32_t targetId;
    CSequenceBaseTrack* target = nullptr;  // resolved through the registry on first use
};

// ---- the base --------------------------------------------------------------------------------------

class CSequenceBaseTrack : public CSequenceBaseClass {
public:
    int32_t id;
    int32_t type = 0;
    OwnedText name;
    int32_t subType = 0;  // the parameter the track drives
    int32_t traits = 0;
    bool creationOnly = false;
    std::vector<CAnimCurve*> ownedCurves;  // each also in the curve table while the track lives
    CSequenceBaseTrack* parent = nullptr;
    CSequenceBaseTrack* firstChild = nullptr;
    CSequenceBaseTrack* lastChild = nullptr;
    HashMap* tags = nullptr;  // kind -> TrackTag*, made on first use
    CSequenceBaseTrack* next = nullptr;
    CSequenceBaseTrack* previous = nullptr;

    // A new id, and the registry entry.
    CSequenceBaseTrack();
    ~CSequenceBaseTrack() override;
    // Owned curves, parent, children, next sibling, own and effective store, link target.
    bool Mark(uint32_t* markBits, int bitCount) override;
    // Both release the owned curves from the curve table and leave the registry (on the main
    // thread, before the collector thread may free the track), then do what the base does.
    void DetachWeakRefs() override;
    void Free(bool keepSmallMap) override;

    // Gives the track its struct ("SequenceTrack"; clip-mask, real and colour tracks their own).
    virtual void BindProperties();
    // Where the track keeps its keyframe store, and the store; null for tracks without keys.
    virtual IKeyframeStore** GetKeyStoreSlot() { return nullptr; }
    virtual IKeyframeStore* GetKeyStore() { return nullptr; }

    // ---- tags and links ----
    // Enters a tag under its kind (a tag of that kind already there is deleted).
    void AddTag(TrackTag* tag);
    TrackTag* FindTag(int32_t kind) const;
    // Deletes the tag of a kind, when the track has one.
    void RemoveTag(int32_t kind);
    bool IsEnabled() const { return !FindTag(TAG_DISABLE); }
    bool IsVisible() const { return !FindTag(TAG_INVISIBLE); }
    // The track this one links to (resolved through the registry and kept), or null.
    CSequenceBaseTrack* GetLinkedTrack();
    // The last track of the link chain (this track without a link); null when the chain runs in a
    // circle.
    CSequenceBaseTrack* GetLinkChainEnd();
    // The store of the last track of the link chain; null without one (or for a circular chain).
    IKeyframeStore* GetEffectiveKeyStore();
    int32_t GetKeyframeCount();

    // ---- the tree ----
    // Links a child in at the front of the child list (the game data's order reversed).
    void PushChildFront(CSequenceBaseTrack* child);
    // Appends an owned curve.
    void AddOwnedCurve(CAnimCurve* curve);
    // The first owned curve whose index is `index`, or null.
    CAnimCurve* FindOwnedCurve(int32_t index) const;

private:
    // The steps the collector's detach and free share (idempotent).
    void Release();
};

// One row of a parameter track's channel cache: (frame, value) points in frame order.
struct ChannelCacheRow {
    bool built = false;  // false: allocated but never built
    std::vector<CurveSample> points;
};

// Tracks whose channels are evaluated numerically (real and colour tracks): the interpolation mode
// (0 steps between cache points, 1 linear) and the channel cache (anim/parameter_cache.cpp). The
// cache flattens every channel of the keys (plain values and curve samples) into points; it is
// rebuilt only when the key store (or a curve a real key names by index) changed after the track's
// `stamp`, which then takes the store's stamp. A linked track is evaluated through the last track
// of its link chain: callers follow the chain.
class CSequenceParameterTrack : public CSequenceBaseTrack {
public:
    int32_t interpolation = 0;
    std::vector<ChannelCacheRow> cacheRows;

    // Rebuilds one row from the keys (`length`: the sequence's length, which ends a last stretched
    // keyframe).
    virtual void GetChannelCache(int32_t row, float length) = 0;
    bool KeyStoreChangedSince(int32_t s);
    int32_t GetKeyStoreStamp();
    // The row's value at the head (rebuilding the cache first when the keys changed); false when the
    // row has no points. Before the first point the first value, after the last the last.
    bool EvaluateCachedChannel(int32_t row, float head, float length, float* out);
    // The integral of the row over [from, to] as the last evaluation built it (not rebuilt here);
    // false for a disabled track, a track without keys or a row without points. Only interpolation
    // 1 integrates linearly; any other mode integrates steps. A negative sum gives 0.
    bool IntegrateChannel(int32_t row, float from, float to, float* out);

protected:
    // A disabled track or one without keys evaluates to nothing.
    bool HasKeys();
    // The row (made when missing), emptied and counted as built.
    ChannelCacheRow& StartRow(int32_t row);
    // Appends the samples of the curve a key names (embedded or by index) over [frame, frame +
    // duration); a missing curve says so on the debug console.
    void AppendCurve(ChannelCacheRow& row, int32_t channel, const TrackKeyCurve& curve, float frame, float duration, float scaleY);
};

// A track of a type that keeps its keyframes in a store of key class K; the store is made with it.
template <class K, class Base = CSequenceBaseTrack>
class CSequenceKeyedTrack : public Base {
public:
    CKeyFrameStore<K>* keyframes;
    CSequenceKeyedTrack();
    ~CSequenceKeyedTrack() override;
    IKeyframeStore** GetKeyStoreSlot() override { return reinterpret_cast<IKeyframeStore**>(&keyframes); }
    IKeyframeStore* GetKeyStore() override { return keyframes; }
};

class CSequenceGraphicTrack : public CSequenceKeyedTrack<CGraphicTrackKey> {
public:
    CSequenceGraphicTrack() { type = TRACK_GRAPHIC; }
};
class CSequenceAudioTrack : public CSequenceKeyedTrack<CAudioTrackKey> {
public:
    CSequenceAudioTrack() { type = TRACK_AUDIO; }
};
class CSequenceBoolTrack : public CSequenceKeyedTrack<CBoolTrackKey> {
public:
    CSequenceBoolTrack() { type = TRACK_BOOL; }
};
class CSequenceStringTrack : public CSequenceKeyedTrack<CStringTrackKey> {
public:
    CSequenceStringTrack() { type = TRACK_STRING; }
};
class CSequenceSequenceTrack : public CSequenceKeyedTrack<CSequenceTrackKey> {
public:
    CSequenceSequenceTrack() { type = TRACK_SEQUENCE; }
};
class CSequenceSpriteFramesTrack : public CSequenceKeyedTrack<CSpriteFramesTrackKey> {
public:
    CSequenceSpriteFramesTrack() { type = TRACK_SPRITE_FRAMES; }
};
class CSequenceInstanceTrack : public CSequenceKeyedTrack<CInstanceTrackKey> {
public:
    CSequenceInstanceTrack() { type = TRACK_INSTANCE; }
};
class CSequenceTextTrack : public CSequenceKeyedTrack<CTextTrackKey> {
public:
    CSequenceTextTrack() { type = TRACK_TEXT; }
};
class CSequenceParticleTrack : public CSequenceKeyedTrack<CParticleTrackKey> {
public:
    CSequenceParticleTrack() { type = TRACK_PARTICLE; }
};

// Real track: row r is channel r of the keyframes; a plain value holds until the next keyframe.
class CSequenceRealTrack : public CSequenceKeyedTrack<CRealTrackKey, CSequenceParameterTrack> {
public:
    CSequenceRealTrack() { type = TRACK_REAL; }
    void BindProperties() override;
    void GetChannelCache(int32_t row, float length) override;
    // Channel `channel` at the head; false (out untouched) without a value.
    bool EvaluateChannel(int32_t channel, float head, float length, float* out);
};
// Colour track: rows 0 alpha, 1 red, 2 green, 3 blue, each in [0, 1]; a plain value ramps to the
// next keyframe's over the last frame before it.
class CSequenceColorTrack : public CSequenceKeyedTrack<CColorTrackKey, CSequenceParameterTrack> {
public:
    CSequenceColorTrack() { type = TRACK_COLOUR; }
    void BindProperties() override;
    void GetChannelCache(int32_t row, float length) override;
    // The packed colour (alpha in bits 24-31, red 0-7) at the head; a channel outside [0, 1] packs
    // as 255. False (out untouched) when any row has no value.
    bool EvaluateChannel(float head, float length, uint32_t* out);
};

class CSequenceClipMask_MaskTrack : public CSequenceBaseTrack {
public:
    CSequenceClipMask_MaskTrack() { type = TRACK_CLIPMASK_MASK; }
};
class CSequenceClipMask_SubjectTrack : public CSequenceBaseTrack {
public:
    CSequenceClipMask_SubjectTrack() { type = TRACK_CLIPMASK_SUBJECT; }
};
class CSequenceGroupTrack : public CSequenceBaseTrack {
public:
    CSequenceGroupTrack() { type = TRACK_GROUP; }
};
// A clip mask: its mask and subject tracks (set by scripts; the game data reader leaves them empty
// and reads the mask and subject as ordinary children).
class CSequenceClipMaskTrack : public CSequenceBaseTrack {
public:
    CSequenceClipMask_MaskTrack* mask = nullptr;
    CSequenceClipMask_SubjectTrack* subject = nullptr;
    CSequenceClipMaskTrack() { type = TRACK_CLIPMASK; }
    // As every track, then (only without a link target) the mask and the subject.
    bool Mark(uint32_t* markBits, int bitCount) override;
    void BindProperties() override;
};

// A new track of a type, bound to its struct; null for a type that belongs to no class.
CSequenceBaseTrack* SequenceTrack_Create(int32_t type);
// The type of a track model name of the game data (compared after its first two characters,
// exactly); -1 when the name is not a model name.
int32_t SequenceTrack_TypeOfModelName(const char* modelName);
// The live track with that id, or null.
CSequenceBaseTrack* SequenceTrack_Find(int32_t id);
