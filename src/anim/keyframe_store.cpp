// Keyframe stores and keyframes: insertion, the position, duration and range searches, the keys
// crossed by a moving head, change stamps, ownership.
#include "anim/keyframe_store.h"

#include <algorithm>

#include "anim/anim_curve.h"
#include "anim/sequence_properties_common.h"
#include "anim/sequence_state.h"
#include "core/memory_manager.h"
#include "script/object_model.h"

namespace {

// Keeps keyframes ordered by start frame and finds the ones that hold a position or are crossed by
// a moving head. Channel maps filled through KeyChannelMap_Put pass into a keyframe when
// AddKeyframe succeeds. For playback, GetKeysCrossed cuts one step at its loop or bounce point
// into at most two straight ranges, and FindKeysInRange turns each into indices by a binary search
// that relies on ascending frames. Change stamps climb from keys or curves to keyframes and on to
// the store. With the collector on, Mark reports the children; with it off, the destructors delete
// them.
constexpr float kNoEnd = 3.4028235e38f;  // a stretched last keyframe lasts this long

// The binary search the range search shares: the last index whose frame passes `below` (0 when none).
template <class Pass>
int32_t LastPassing(KeyframeBase* const* keys, int32_t count, Pass below)
{
    // Index 0 is never tested, so a result of 0 does not prove that key 0 passes. With frames 0,
    // 10, 20, 30 and the test frame <= 25, mid goes 2 (passes), 3 (fails), 2 and the loop stops as
    // mid equals lo.
    int32_t lo = 0, hi = count, mid = count / 2;
    while (mid != lo) {
        if (below(keys[mid]->frame)) lo = mid;
        else hi = mid;
        mid = (lo + hi) / 2;
    }
    (void)hi;
    return mid;
}

}  // namespace

// ---- keyframes ------------------------------------------------------------------------------------

KeyframeBase::KeyframeBase()
{
    objectKind = OBJKIND_KEYFRAME;
    SequenceStruct_Bind(this, SequenceStructs::keyframe);
}

KeyframeBase::~KeyframeBase()
{
    if (!channels) return;
    // The keys must go before the map is freed, since its entries are the only way to reach them
    // here.
    if (!GC_IsOn())
        for (auto& e : *channels) delete static_cast<CTrackKeyBase*>(e.value);
    channels->Free();
    delete channels;
    channels = nullptr;
}

bool KeyframeBase::Mark(uint32_t* markBits, int bitCount)
{
    if (!QZObjectBase::Mark(markBits, bitCount)) return false;
    if (channels)
        for (const auto& e : *channels) GC_QueueMark(static_cast<CTrackKeyBase*>(e.value), false);
    return true;
}

void KeyframeBase::RecomputeStamp()
{
    if (!channels) return;
    // The loop raises stamp as it goes, so the starting value is kept to measure all children
    // against the same point.
    const int32_t s = stamp;
    for (const auto& e : *channels) {
        auto* key = static_cast<CTrackKeyBase*>(e.value);
        CSequenceBaseClass* child = key;
        // A real keyframe follows the curves its keys name in the curve table instead of its keys.
        if (keyKind == SequenceKeyKind::kReal) child = TrackKeyCurve_TableCurve(static_cast<CRealTrackKey*>(key)->curve);
        if (child && child->ChangedSince(s) && child->stamp > stamp) stamp = child->stamp;
    }
}

CTrackKeyBase* KeyframeBase::FirstKeyBase() const
{
    if (!channels) return nullptr;
    for (const auto& e : *channels) return static_cast<CTrackKeyBase*>(e.value);
    return nullptr;
}

CTrackKeyBase* KeyframeBase::KeyBase(int32_t channel) const
{
    const KeyChannelMap::Entry* e = channels ? channels->Find(channel) : nullptr;
    return e ? static_cast<CTrackKeyBase*>(e->value) : nullptr;
}

KeyChannelMap* KeyChannelMap_New(int32_t capacity)
{
    auto* map = new KeyChannelMap(capacity);
    map->Init();
    return map;
}

void KeyChannelMap_Put(KeyChannelMap* map, CTrackKeyBase* key)
{
    if (const KeyChannelMap::Entry* e = map->Find(key->channel)) {
        auto* old = static_cast<CTrackKeyBase*>(e->value);
        // Putting the same key in again must not delete it, because Insert stores that very
        // pointer next.
        if (old != key && !GC_IsOn()) delete old;
    }
    map->Insert(key->channel, key);
}

void KeyChannelMap_Discard(KeyChannelMap* map)
{
    if (!map) return;
    if (!GC_IsOn())
        for (auto& e : *map) delete static_cast<CTrackKeyBase*>(e.value);
    map->Free();
    delete map;
}

// ---- stores ---------------------------------------------------------------------------------------

IKeyframeStore::IKeyframeStore(SequenceKeyKind kind) : keyKind(kind)
{
    objectKind = OBJKIND_KEYFRAME_STORE;
    // Stores share the struct prototype "[[Object]]" under their own class name.
    Struct_InitPlainObject(this);
    className = kKeyframeStoreClassName;
    KeyframeStore_BindMember(this);
}

IKeyframeStore::~IKeyframeStore()
{
    if (!GC_IsOn()) {
        for (int32_t i = 0; i < count; ++i) delete keys[i];
        // The "keyframes" member belongs to this store alone.
        RValue* member = FindMemberByName("keyframes");
        if (member && RValue_GetKind(member) == KIND_OBJECT && Object_IsProperty(member->obj)) {
            QZObjectBase* property = member->obj;
            // The member is unset before the property is destroyed, so the store never holds a
            // reference to a dead object.
            RValue_InitUnset(member);
            property->Destroy(false);
        }
    }
    MemoryManager_Free(keys);
    keys = nullptr;
    count = capacity = 0;
}

bool IKeyframeStore::Mark(uint32_t* markBits, int bitCount)
{
    if (!QZObjectBase::Mark(markBits, bitCount)) return false;
    for (int32_t i = 0; i < count; ++i) GC_QueueMark(keys[i], false);
    return true;
}

void IKeyframeStore::RecomputeStamp()
{
    const int32_t s = stamp;
    for (int32_t i = 0; i < count; ++i)
        if (keys[i]->ChangedSince(s) && keys[i]->stamp > stamp) stamp = keys[i]->stamp;
}

bool IKeyframeStore::AddKeyframe(float frame, float length, bool stretch, KeyChannelMap* channels, bool disabled)
{
    // This check comes before any change, so a refusal leaves the store and the caller's map
    // untouched. It compares exact floats (10 and 10.5 can coexist) and scans the whole array, so
    // it also works when scripts have left the keys unsorted.
    for (int32_t i = 0; i < count; ++i)
        if (keys[i]->frame == frame) return false;
    // Capacity grows 1, 2, 4, 8, which guarantees the free slot that the shift below writes into.
    if (count + 1 > capacity) {
        const int32_t grown = capacity == 0 ? 1 : capacity * 2;
        keys = static_cast<KeyframeBase**>(MEM_REALLOC(keys, sizeof(KeyframeBase*) * static_cast<size_t>(grown)));
        capacity = grown;
    }
    int32_t at = count;
    for (int32_t i = 0; i < count; ++i)
        if (frame < keys[i]->frame) {
            at = i;
            break;
        }
    KeyframeBase* k = NewKeyframe();
    k->frame = frame;
    k->length = length;
    k->stretch = stretch;
    k->disabled = disabled;
    k->channels = channels;
    if (channels)
        for (const auto& e : *channels) GC_WriteBarrier(k, static_cast<CTrackKeyBase*>(e.value));
    // Source and target overlap, so the copy must run from the back. Adding frame 15 to 0, 10, 20
    // gives at = 2, and 20 moves to index 3 before the new key lands in index 2.
    std::copy_backward(keys + at, keys + count, keys + count + 1);
    keys[at] = k;
    ++count;
    GC_WriteBarrier(this, k);
    // Both stamps are renewed so that holders of cached results, such as the parameter tracks,
    // notice the insertion.
    k->MarkChanged();
    MarkChanged();
    return true;
}

float IKeyframeStore::SpanEnd(int32_t i) const
{
    const KeyframeBase* k = keys[i];
    if (!k->stretch) return k->frame + k->length;
    return i + 1 < count ? keys[i + 1]->frame : k->frame + kNoEnd;
}

float IKeyframeStore::GetKeyDuration(int32_t index, float end) const
{
    if (index < 0 || index >= count) return 0;
    const KeyframeBase* k = keys[index];
    if (!k->stretch) return k->length;
    const float next = index + 1 < count ? keys[index + 1]->frame : end;
    // Stretched keys at 10 and 20 give 9 for the first, although its span by SpanEnd is 10 frames
    // wide. A last stretched key at 10 with end 60 gives 49.
    return next - k->frame - 1;
}

int32_t IKeyframeStore::GetKeyframeIndexAt(float position, float end) const
{
    if (count == 0) return -1;
    // Both ends are tested, so a position in a gap matches nothing. With keys at 0, 10, 20 of
    // length 5, position 17 narrows to index 1, whose span ended at 15, and the result is -1.
    auto holds = [&](int32_t i) { return keys[i]->frame <= position && position < SpanEnd(i); };
    int32_t lo = 0, hi = count, mid = count / 2;
    if (count > 1) {
        while (lo != mid) {
            if (holds(mid)) return mid;
            if (position < keys[mid]->frame) hi = mid;
            else lo = mid;
            mid = (lo + hi) / 2;
        }
    }
    if (holds(mid)) return mid;
    // Spans are open at the end, so a key at 50 with length 10 does not hold position 60. This
    // line still accepts it when the sequence ends at 60.
    if (mid == count - 1 && position == end && SpanEnd(mid) == end) return mid;
    return -1;
}

bool IKeyframeStore::FindKeysInRange(float from, float to, int32_t* first, int32_t* last, float direction, bool includeLimit,
                                     float limit) const
{
    if (count == 0) return false;
    const float low = std::min(from, to), high = std::max(from, to);
    const bool reversed = from > to;
    bool lowInclusive, highInclusive;
    // The end a step arrives at is left open and the end it starts from is closed, so consecutive
    // steps share no start frame: going 0 to 5 and then 5 to 10, a key starting at 5 belongs to
    // the second step alone. includeLimit closes the arriving end at the sequence's edge, where no
    // further step may follow.
    if (direction > 0) {
        lowInclusive = true;
        highInclusive = includeLimit && high == limit;
    } else {
        highInclusive = true;
        lowInclusive = includeLimit && low == 0;
    }
    // Key 0 has the lowest frame, so if it starts too late the others do too. Passing this test
    // also makes index 0 a valid answer for l below.
    if (highInclusive ? keys[0]->frame > high : keys[0]->frame >= high) return false;
    const KeyframeBase* tail = keys[count - 1];
    if (!tail->stretch) {
        const float end = tail->frame + tail->length;
        if (low > end || (!lowInclusive && end == low)) return false;
    }
    int32_t f = LastPassing(keys, count, [low](float frame) { return frame <= low; });
    const float firstEnd = keys[f]->frame + keys[f]->length;  // the stored length, also when stretched
    // f is the last key starting at or before low; if it is already over, the range begins with
    // the next one. For a key at 0 with length 5, a key at 10 and the range 7 to 9, f becomes 1
    // while l stays 0, so the range lies in a gap. f may reach count here, and l < f then returns
    // before it is used.
    if (firstEnd < low || (firstEnd == low && !lowInclusive)) ++f;
    const int32_t l = highInclusive ? LastPassing(keys, count, [high](float frame) { return frame <= high; })
                                    : LastPassing(keys, count, [high](float frame) { return frame < high; });
    if (l < f) return false;
    *first = reversed ? l : f;
    *last = reversed ? f : l;
    return true;
}

bool IKeyframeStore::GetKeysCrossed(int32_t loopMode, float inverseStep, float length, float from, float to, float direction,
                                    int32_t first[2], int32_t last[2], bool includeLimit, bool wrapped)
{
    first[0] = first[1] = last[0] = last[1] = -1;
    bool found = false;
    auto range = [&](int r, float a, float b, float dir, bool include, float limit) {
        if (FindKeysInRange(a, b, &first[r], &last[r], dir, include, limit)) found = true;
        else first[r] = last[r] = -1;
    };
    switch (loopMode) {
        case 0: range(0, from, to, direction, includeLimit, length); break;
        case 1:
            if (direction > 0) {
                if (!wrapped && from <= to) {
                    range(0, from, to, direction, includeLimit, length);
                } else {
                    // In a sequence of length 60, a step from 58 to 3 becomes 58 to 60 and then 0
                    // to 3. With includeLimit, a step arriving at length takes the keys there, so
                    // one starting at length skips this part rather than take them twice.
                    if (!(includeLimit && from == length)) range(0, from, length, direction, includeLimit, length);
                    range(1, 0, to, direction, includeLimit, length);
                }
            } else {
                if (!wrapped && to <= from) {
                    range(0, from, to, direction, includeLimit, length);
                } else {
                    if (!(includeLimit && from == 0)) range(0, from, 0, direction, includeLimit, length);
                    range(1, length, to, direction, includeLimit, length);
                }
            }
            break;
        case 2: {
            // A movement shorter than 99 % of a full step means the head turned within the step.
            const float threshold = inverseStep > 0 ? 0.99f * (1.0f / inverseStep) : 0.0f;
            if (direction > 0) {
                if (!wrapped && from <= to && !(to - from < threshold)) {
                    range(0, from, to, direction, false, -1);
                } else {  // bounced at 0
                    // direction is the one after the bounce, so the leg before it runs with the
                    // opposite sign. Going from 1 to 0.5 with direction 1 gives 1 down to 0, then
                    // 0 up to 0.5; the first leg leaves 0 open and the second closes it, so a key
                    // starting at 0 is met once.
                    if (!(includeLimit && from <= 0)) range(0, from, 0, -direction, false, -1);
                    range(1, 0, to, direction, includeLimit, length);
                }
            } else {
                if (!wrapped && to <= from && !(from - to < threshold)) {
                    range(0, from, to, direction, false, -1);
                } else {  // bounced at the end
                    if (!(includeLimit && length <= from)) range(0, from, length, -direction, false, -1);
                    range(1, length, to, direction, includeLimit, length);
                }
            }
            break;
        }
        default: break;
    }
    return found;
}
