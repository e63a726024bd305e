#pragma once
// Keyframe stores and keyframes. A store (object kind 14) keeps the keyframes of one track, or the
// message or moment keyframes of a sequence, in an array sorted by start frame; a keyframe (object
// kind 15, struct "SequenceKeyframe") is a span of the sequence's frame axis carrying one key per
// channel in its channel map. There is one store and one keyframe class per key class K
// (anim/track_keys.h); they differ only in K, so the searches live in the common bases.
//
// Span of keyframe i (closed at the start, open at the end): [frame, frame + length) when it is not
// stretched; [frame, next keyframe's frame) when it is stretched and not the last; [frame, frame +
// 3.4028235e38) when it is stretched and the last. Positions, frames and lengths are 32-bit floats
// in sequence frames.
//
// AddKeyframe keeps the array strictly ascending (no two keyframes share a frame); scripts may later
// replace the array or move a keyframe's frame without re-sorting, and the searches then work on the
// array as it stands. The first key of a keyframe is the key in the first occupied entry of its
// channel map (table order).
//
// Ownership: a store owns its keyframes and a keyframe its channel map; with the collector off the
// store deletes its keyframes and a keyframe its keys.
#include <cstdint>

#include "anim/sequence_object.h"
#include "anim/track_keys.h"

// Integer-keyed map of channel number -> key (CTrackKeyBase*).
using KeyChannelMap = HashMap;

class KeyframeBase : public CSequenceBaseClass {
public:
    float frame = 0;
    float length = 0;
    bool stretch = false;
    bool disabled = false;
    KeyChannelMap* channels = nullptr;  // owned

    KeyframeBase();
    ~KeyframeBase() override;
    // Every key of the channel map.
    bool Mark(uint32_t* markBits, int bitCount) override;
    // Raises the stamp to the keys' stamps (real keyframes: to the stamps of the curves their keys
    // name in the curve table).
    void RecomputeStamp() override;

    // The key in the first occupied entry of the channel map, or null.
    CTrackKeyBase* FirstKeyBase() const;
    // The key of a channel, or null.
    CTrackKeyBase* KeyBase(int32_t channel) const;
    SequenceKeyKind keyKind = SequenceKeyKind::kGraphic;
};

template <class K>
class Keyframe : public KeyframeBase {
public:
    Keyframe() { keyKind = K::kKind; }
    K* FirstKey() const { return static_cast<K*>(FirstKeyBase()); }
    K* Key(int32_t channel) const { return static_cast<K*>(KeyBase(channel)); }
};

// A new channel map (the capacity the game data reader starts with is 1), and entering a key under
// its channel (a key already on that channel is replaced; with the collector off it is deleted).
KeyChannelMap* KeyChannelMap_New(int32_t capacity = 1);
void KeyChannelMap_Put(KeyChannelMap* map, CTrackKeyBase* key);
// Frees a map that no keyframe took; with the collector off its keys are deleted too.
void KeyChannelMap_Discard(KeyChannelMap* map);

class IKeyframeStore : public CSequenceBaseClass {
public:
    KeyframeBase** keys = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    const SequenceKeyKind keyKind;

    explicit IKeyframeStore(SequenceKeyKind kind);
    ~IKeyframeStore() override;
    bool Mark(uint32_t* markBits, int bitCount) override;
    void RecomputeStamp() override;

    virtual int32_t GetKeyframeCount() { return count; }
    // The keyframes the head crosses moving from `from` to `to` in `direction` (the sign of its
    // movement) in a sequence of `length` frames played with `loopMode` (0 once, 1 loop, 2 ping-pong),
    // `wrapped` when the head wrapped during the step, `inverseStep` 1 / |head movement per step|.
    // Up to two index ranges: first[r] to last[r], walked downwards when first > last, so that the
    // keyframes come in the order the head crosses them; unused ranges are -1. True when any range
    // was found.
    virtual bool GetKeysCrossed(int32_t loopMode, float inverseStep, float length, float from, float to, float direction, int32_t first[2],
                                int32_t last[2], bool includeLimit, bool wrapped);

    // Inserts a keyframe after those with lower frames; it takes over `channels`. False, with nothing
    // changed (the caller keeps the map), when a keyframe has exactly that frame already.
    bool AddKeyframe(float frame, float length, bool stretch, KeyChannelMap* channels, bool disabled = false);
    // The keyframe whose span holds the position, or -1. At the very end of a sequence (position ==
    // end) a last keyframe whose span ends exactly there is found too.
    int32_t GetKeyframeIndexAt(float position, float end) const;
    // A keyframe's length: its length, or for a stretched one the distance to the next keyframe (to
    // `end` for the last) minus 1; 0 for an index outside the store.
    float GetKeyDuration(int32_t index, float end) const;
    // One contiguous index range of keyframes whose spans meet the range from..to (reversed when
    // from > to: first is then the higher index). With direction > 0 the low end is inclusive and
    // the high end only when includeLimit and high == limit; otherwise the high end is inclusive and
    // the low end only when includeLimit and low == 0. Keyframes that began before the range but
    // still last are included. False when no keyframe meets it.
    bool FindKeysInRange(float from, float to, int32_t* first, int32_t* last, float direction, bool includeLimit, float limit) const;

    KeyframeBase* At(int32_t i) const { return i >= 0 && i < count ? keys[i] : nullptr; }
    // The end of keyframe i's span.
    float SpanEnd(int32_t i) const;

protected:
    virtual KeyframeBase* NewKeyframe() = 0;
};

template <class K>
class CKeyFrameStore : public IKeyframeStore {
public:
    CKeyFrameStore() : IKeyframeStore(K::kKind) {}
    Keyframe<K>* At(int32_t i) const { return static_cast<Keyframe<K>*>(IKeyframeStore::At(i)); }

protected:
    KeyframeBase* NewKeyframe() override { return new Keyframe<K>(); }
};
