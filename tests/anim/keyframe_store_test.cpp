// Keyframe stores: insertion, change stamps, the position, duration and range searches, the keys
// crossed by a moving head (once, loop and ping-pong), and a track's store through its links.
#include <gtest/gtest.h>

#include <vector>

#include "anim/keyframe_store.h"
#include "anim/sequence.h"
#include "anim/sequence_track.h"

namespace keyframe_store_test {

// One keyframe for Store() to make. The defaults let a test write {5} for an unstretched keyframe
// of length 0 at frame 5.
struct Span {
    float frame;
    float length = 0;
    bool stretch = false;
};

// A store of graphic keyframes, one key (channel 0) each.
CKeyFrameStore<CGraphicTrackKey>* Store(const std::vector<Span>& spans)
{
    // The store has no owner, so it lives until the collection in TearDown.
    auto* s = new CKeyFrameStore<CGraphicTrackKey>();
    for (const Span& span : spans) {
        // Each keyframe needs a map of its own, because an accepted map becomes that keyframe's
        // channels and is not copied.
        KeyChannelMap* map = KeyChannelMap_New();
        auto* key = new CGraphicTrackKey();
        key->channel = 0;
        KeyChannelMap_Put(map, key);
        // A refused insertion fails the test here, so a span list that repeats a frame cannot
        // quietly give a shorter store.
        EXPECT_TRUE(s->AddKeyframe(span.frame, span.length, span.stretch, map));
    }
    return s;
}

// Reads the keys in index order, so comparing the result checks the sorting as well as the
// contents.
std::vector<float> Frames(const IKeyframeStore& s)
{
    std::vector<float> frames;
    for (int32_t i = 0; i < s.count; ++i) frames.push_back(s.keys[i]->frame);
    return frames;
}

// Each test leaves what it made to the collector, which frees it when the test ends.
class KeyframeStore : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The shutdown has to come before the collection: sequences in their table are roots, and
        // the collector would keep them and all they hold.
        Sequence_Shutdown();
        GC_FullCollect();
    }
};

TEST_F(KeyframeStore, InsertsInFrameOrderAndRefusesAFrameItHolds)
{
    auto* s = Store({{1}, {5}});
    KeyChannelMap* map = KeyChannelMap_New();
    // Frame 3 goes between 1 and 5, so it takes index 1 and the keyframe at 5 moves up to index 2.
    EXPECT_TRUE(s->AddKeyframe(3, 1, false, map));
    EXPECT_EQ(Frames(*s), (std::vector<float>{1, 3, 5}));
    EXPECT_EQ(s->At(1)->channels, map);

    // Both numbers are read before the refused call, to show that a refusal marks nothing as
    // changed and uses up no stamp.
    const int32_t stamp = s->stamp, counter = Sequence_ChangeCounter();
    KeyChannelMap* refused = KeyChannelMap_New();
    // The frame alone decides: length 2 and the stretch flag differ from the keyframe held at 5,
    // yet the call is refused.
    EXPECT_FALSE(s->AddKeyframe(5, 2, true, refused));
    EXPECT_EQ(s->count, 3);
    EXPECT_EQ(s->stamp, stamp);
    EXPECT_EQ(Sequence_ChangeCounter(), counter);
    // After a refusal the map still belongs to the caller, who must discard it. An accepted one
    // belongs to the store.
    KeyChannelMap_Discard(refused);
}

TEST_F(KeyframeStore, StampsComeFromTheCounterAndRiseFromTheKeysBelow)
{
    // A new store takes the counter's present value as its stamp and moves the counter on by one,
    // so with a counter of 8 the stamp is 8 and the counter becomes 9.
    const int32_t before = Sequence_ChangeCounter();
    auto* s = new CKeyFrameStore<CGraphicTrackKey>();
    EXPECT_EQ(s->stamp, before);
    EXPECT_EQ(Sequence_ChangeCounter(), before + 1);
    EXPECT_TRUE(s->ChangedSince(s->stamp - 1));
    // The comparison is strict: a reader that remembers the stamp it last saw is told of later
    // changes only.
    EXPECT_FALSE(s->ChangedSince(s->stamp));

    s = Store({{0, 10}, {10, 5}});
    const int32_t seen = s->stamp;
    EXPECT_FALSE(s->ChangedSince(seen));
    CTrackKeyBase* key = s->At(1)->FirstKeyBase();
    // Only the key is marked. The store must still answer that it changed, and afterwards the
    // keyframe and the store both carry the key's stamp.
    key->MarkChanged();
    EXPECT_TRUE(s->ChangedSince(seen));
    EXPECT_EQ(s->stamp, key->stamp);
    EXPECT_EQ(s->At(1)->stamp, key->stamp);
    EXPECT_FALSE(s->ChangedSince(key->stamp));
}

TEST_F(KeyframeStore, KeyframeAtAPosition)
{
    struct Case {
        const char* name;
        std::vector<Span> spans;
        // The end is the length of the sequence, not the end of the last keyframe. The two cases
        // at position 15 differ in nothing else.
        float position, end;
        int32_t found;
    };
    // A keyframe covers its start but not its end: with spans 0-10 and 10-15, position 10 gives
    // index 1 and 9.99 gives 0. Position 15 still counts for the last one when the sequence ends
    // there too, but not when it ends at 20. A stretched keyframe ignores its length of 0 and runs
    // to the next one; the last stretched one has no upper bound, so even 100 gives index 2.
    const Case cases[] = {
        {"start of the second", {{0, 10}, {10, 5}}, 10, 15, 1},
        {"just before it", {{0, 10}, {10, 5}}, 9.99f, 15, 0},
        {"the very end", {{0, 10}, {10, 5}}, 15, 15, 1},
        {"past the end", {{0, 10}, {10, 5}}, 15.5f, 15, -1},
        {"end of a shorter sequence", {{0, 10}, {10, 5}}, 15, 20, -1},
        {"in a gap", {{0, 2}, {10, 5}}, 5, 15, -1},
        {"stretched to the next", {{2, 0, true}, {3, 0, true}, {4, 0, true}}, 3.5f, 10, 1},
        {"stretched last", {{2, 0, true}, {3, 0, true}, {4, 0, true}}, 5, 10, 2},
        {"stretched last, far", {{2, 0, true}, {3, 0, true}, {4, 0, true}}, 100, 10, 2},
        {"before the first", {{2, 0, true}, {3, 0, true}, {4, 0, true}}, 1, 10, -1},
        {"one keyframe", {{4, 2}}, 5, 10, 0},
        {"empty store", {}, 0, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Store(c.spans)->GetKeyframeIndexAt(c.position, c.end), c.found);
    }
}

TEST_F(KeyframeStore, KeyDurations)
{
    // The stored length 7 of the stretched keyframes must not show in the results: index 0 gives 6
    // - 2 - 1 = 3.
    auto* s = Store({{2, 7, true}, {6, 7, true}, {8, 1.5f}});
    EXPECT_EQ(s->GetKeyDuration(0, 10), 3);     // to the next keyframe, minus 1
    EXPECT_EQ(s->GetKeyDuration(2, 10), 1.5f);  // not stretched: its length
    // An index outside the store, on either side, gives 0.
    EXPECT_EQ(s->GetKeyDuration(3, 10), 0);
    EXPECT_EQ(s->GetKeyDuration(-1, 10), 0);
    // With no next keyframe the end of the sequence takes its place: 10 - 6 - 1 = 3.
    EXPECT_EQ(Store({{2, 0, true}, {6, 0, true}})->GetKeyDuration(1, 10), 3);  // to the end, minus 1
}

TEST_F(KeyframeStore, KeysInARange)
{
    struct Case {
        const char* name;
        std::vector<Span> spans;
        float from, to, direction;
        bool includeLimit;
        float limit;
        // The indices follow the direction of travel, so a backward search gives the higher index
        // as first.
        int32_t first, last;  // -1, -1: none found
    };
    const std::vector<Span> three = {{0}, {5}, {10}};
    // The range is open at its far end in either direction: forward from 0 to 10 leaves out the
    // keyframe at 10, backward from 10 to 0 the one at 0. With includeLimit, the forward range
    // takes in its high end only if that equals the limit, and the backward range takes in 0.
    // Length counts as well: {3, 4} lasts until 7 and so meets 5-6, while {3, 2} ends exactly at 5
    // and is not found.
    const Case cases[] = {
        {"forward, the high end open", three, 0, 10, 1, false, 10, 0, 1},
        {"forward to the limit", three, 0, 10, 1, true, 10, 0, 2},
        {"limit elsewhere", three, 0, 10, 1, true, 20, 0, 1},
        {"backward, the low end open", three, 10, 0, -1, false, 10, 2, 1},
        {"backward to 0", three, 10, 0, -1, true, 10, 2, 0},
        {"started before the range", {{3, 4}}, 5, 6, 1, false, 10, 0, 0},
        {"ended at the low end", {{3, 2}}, 5, 6, -1, false, 10, -1, -1},
        {"ended before the range", {{3, 1}, {8, 1}}, 5, 6, 1, false, 10, -1, -1},
        {"starts at the open high end", {{6, 1}}, 5, 6, 1, false, 10, -1, -1},
        {"empty store", {}, 0, 10, 1, true, 10, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t first = -1, last = -1;
        const bool found = Store(c.spans)->FindKeysInRange(c.from, c.to, &first, &last, c.direction, c.includeLimit, c.limit);
        // The outputs are compared only after a success; what they hold after a failed search is
        // not part of the test.
        EXPECT_EQ(found, c.first != -1);
        if (found) {
            EXPECT_EQ((std::vector<int32_t>{first, last}), (std::vector<int32_t>{c.first, c.last}));
        }
    }
}

TEST_F(KeyframeStore, KeysCrossedByTheHead)
{
    struct Case {
        const char* name;
        int32_t loopMode;
        float inverseStep, from, to, direction;
        bool includeLimit, wrapped;
        // A head that wraps or bounces covers two stretches, so there are two index pairs, in
        // order of travel. -1, -1 marks a stretch that crosses nothing.
        std::vector<int32_t> ranges;  // first[0], last[0], first[1], last[1]
    };
    // Keyframes at 0, 0.1, 5, 9, 9.5 of a sequence of length 10.
    const std::vector<Span> spans = {{0}, {0.1f}, {5}, {9}, {9.5f}};
    // Wrapped forward from 9 to 1, the head covers 9 to 10 (indices 3 to 4), then 0 to 1 (indices
    // 0 to 1). Wrapped backward from 1 to 9.2, it crosses 0.1 but not the open end at 0, then 9.5
    // on the way down from 10. In ping-pong a bounce shows as a move too short for the step: 0.2
    // to 0.3 with inverse step 2 is read as down to 0 and up again, while 4 to 5.5 is a plain
    // move.
    const Case cases[] = {
        {"once", 0, 1, 4, 9.2f, 1, false, false, {2, 3, -1, -1}},
        {"loop without a wrap", 1, 1, 4, 9.2f, 1, false, false, {2, 3, -1, -1}},
        {"loop wrapped forward", 1, 1, 9, 1, 1, false, true, {3, 4, 0, 1}},
        {"loop wrapped backward", 1, 1, 1, 9.2f, -1, false, true, {1, 1, 4, 4}},
        {"ping-pong bounced at 0", 2, 2, 0.2f, 0.3f, 1, false, false, {1, 1, 0, 1}},
        {"ping-pong a full step", 2, 2, 4, 5.5f, 1, false, false, {2, 2, -1, -1}},
        {"ping-pong bounced at the end", 2, 1, 9.8f, 9.6f, -1, false, false, {-1, -1, -1, -1}},
        {"ping-pong bounced at the end, a keyframe on the way back", 2, 1, 9.8f, 9.4f, -1, false, false, {-1, -1, 4, 4}},
        {"other loop modes", 3, 1, 0, 10, 1, true, false, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Left unset on purpose: all four values are compared below, so the call has to write them
        // even where nothing is crossed.
        int32_t first[2], last[2];
        const bool found =
            Store(spans)->GetKeysCrossed(c.loopMode, c.inverseStep, 10, c.from, c.to, c.direction, first, last, c.includeLimit, c.wrapped);
        EXPECT_EQ((std::vector<int32_t>{first[0], last[0], first[1], last[1]}), c.ranges);
        // Either stretch is enough for true. On the way back from the end to 9.4 the first pair is
        // empty and the second holds index 4.
        EXPECT_EQ(found, c.ranges[0] != -1 || c.ranges[2] != -1);
    }
    // The sevens show that an empty store still overwrites all four outputs with -1.
    int32_t first[2] = {7, 7}, last[2] = {7, 7};
    EXPECT_FALSE(Store({})->GetKeysCrossed(1, 1, 10, 9, 1, 1, first, last, true, true));
    EXPECT_EQ((std::vector<int32_t>{first[0], last[0], first[1], last[1]}), (std::vector<int32_t>{-1, -1, -1, -1}));
}

TEST_F(KeyframeStore, ALinkedTrackUsesTheStoreAtTheEndOfItsChain)
{
    CSequenceBaseTrack* a = SequenceTrack_Create(TRACK_GRAPHIC);
    CSequenceBaseTrack* b = SequenceTrack_Create(TRACK_GRAPHIC);
    CSequenceBaseTrack* c = SequenceTrack_Create(TRACK_GRAPHIC);
    KeyChannelMap* map = KeyChannelMap_New();
    // Only the last track of the chain gets a keyframe, so the counts of 1 for a and b can come
    // from nowhere else.
    c->GetKeyStore()->AddKeyframe(0, 1, false, map);
    // A link holds the id of its target, not a pointer. GetLinkedTrack follows one link,
    // GetEffectiveKeyStore the whole chain from a through b to c.
    a->AddTag(new TagLink(b->id));
    b->AddTag(new TagLink(c->id));
    EXPECT_EQ(a->GetLinkedTrack(), b);
    EXPECT_EQ(a->GetEffectiveKeyStore(), c->GetKeyStore());
    EXPECT_EQ(a->GetKeyframeCount(), 1);
    EXPECT_EQ(b->GetKeyframeCount(), 1);

    // A chain that runs in a circle ends nowhere.
    c->AddTag(new TagLink(a->id));
    // The walk must notice the circle and stop. The count then treats the missing store as 0
    // keyframes, although c still holds one.
    EXPECT_EQ(a->GetEffectiveKeyStore(), nullptr);
    EXPECT_EQ(a->GetKeyframeCount(), 0);

    CSequenceBaseTrack* d = SequenceTrack_Create(TRACK_GROUP);
    d->AddTag(new TagLink(999999));  // names no track
    EXPECT_EQ(d->GetLinkedTrack(), nullptr);
    d->AddTag(new TagDisable());
    // Disabling and hiding are separate tags, and a track can carry several tags: this one has a
    // link as well.
    EXPECT_FALSE(d->IsEnabled());
    EXPECT_TRUE(d->IsVisible());
}

}  // namespace keyframe_store_test
