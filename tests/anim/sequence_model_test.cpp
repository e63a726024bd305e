// The sequence object model: constructors and struct types, the sequence table, and ownership with
// the collector off (owners delete their parts) and on (the collector frees them, the tables and
// the track registry are left on the main thread).
#include <gtest/gtest.h>

#include <vector>

#include "anim/anim_curve.h"
#include "anim/sequence.h"
#include "anim/sequence_state.h"
#include "anim/sequence_track.h"
#include "support/gc_watch.h"

namespace sequence_model_test {

// While it lives, the collector is off.
class CollectorOff {
public:
    CollectorOff() { GC_SetOn(false); }
    // Runs on every way out of a test, including a failed ASSERT, so later tests find the
    // collector on again.
    ~CollectorOff() { GC_SetOn(true); }
    // A copy would turn the collector back on when it was destroyed, while the first object still
    // needed it off.
    CollectorOff(const CollectorOff&) = delete;
    CollectorOff& operator=(const CollectorOff&) = delete;
};

// A weak reference that tells whether its target still exists (its destructor clears the target).
// The reference itself is made with the collector on, which frees it later.
CWeakRef* Watch(QZObjectBase* target)
{
    // Call this only while a CollectorOff is alive: the function leaves the collector off whatever
    // its state was before.
    GC_SetOn(true);
    auto* w = new CWeakRef();
    w->SetTarget(target);
    // Registers the reference with its target, so that the target's destructor can find it and
    // clear it.
    target->AddOwnedObject(w);
    GC_SetOn(false);
    return w;
}

TEST(SequenceModel, ConstructorsGiveKindsStructsAndDefaults)
{
    CSequence* s = SequenceManager::CreateSequence();
    EXPECT_EQ(s->objectKind, OBJKIND_SEQUENCE);
    EXPECT_STREQ(s->className, "Sequence");
    EXPECT_EQ((std::vector<float>{s->playbackSpeed, s->volume, s->length}), (std::vector<float>{30, 1, 0}));
    // An event member that was never set reads as -1.
    EXPECT_EQ(s->FindMemberByName("event_broadcast_message")->real, -1);
    EXPECT_STREQ(s->messageEventKeyframes->className, "SequenceKeyframeStore");
    EXPECT_EQ(s->momentKeyframes->keyKind, SequenceKeyKind::kMomentEvent);
    CSequenceInstance* i = SequenceManager::CreateInstance();
    EXPECT_EQ(i->objectKind, OBJKIND_SEQUENCE_INSTANCE);
    // A new instance plays no sequence yet, which -1 stands for.
    EXPECT_EQ(i->sequence, -1);
    EXPECT_EQ(i->headDirection, 1);
    EXPECT_EQ(SequenceManager::GetInstance(i->index), i);

    // The counter is read first because earlier tests may have made tracks; only the step of 1 is
    // fixed, not the number.
    const int32_t id = g_Sequences.trackIdCounter;
    CSequenceBaseTrack* clip = SequenceTrack_Create(TRACK_CLIPMASK);
    EXPECT_EQ(clip->id, id);
    EXPECT_EQ(g_Sequences.trackIdCounter, id + 1);
    EXPECT_STREQ(clip->className, "SequenceClipMaskTrack");
    // A clip mask track has no key store, so callers of GetKeyStore must allow for null.
    EXPECT_EQ(clip->GetKeyStore(), nullptr);
    EXPECT_EQ(SequenceTrack_Create(12), nullptr);
    EXPECT_EQ(SequenceTrack_TypeOfModelName("GMSpriteFramesTrack"), TRACK_SPRITE_FRAMES);
    // The first two characters are not compared, and the ending Track may be missing. The rest is
    // matched with its case, so GMgraphicTrack fails, and a name shorter than the prefix gives -1.
    EXPECT_EQ(SequenceTrack_TypeOfModelName("xxClipMask_Subject"), TRACK_CLIPMASK_SUBJECT);
    EXPECT_EQ(SequenceTrack_TypeOfModelName("GMgraphicTrack"), -1);
    EXPECT_EQ(SequenceTrack_TypeOfModelName("G"), -1);
    // These tests have no fixture, so they empty the tables themselves.
    Sequence_Shutdown();
}

TEST(SequenceModel, TheSequenceTableDoublesAndReusesFreedSlots)
{
    Sequence_Shutdown();
    std::vector<int32_t> capacities;
    std::vector<CSequence*> made;
    for (int i = 0; i < 4; ++i) {
        // Read before each creation, so the list shows the room found: 0 grows to 1, 1 to 2 and 2
        // to 4, and the fourth sequence fits without growth.
        capacities.push_back(g_Sequences.sequences.Capacity());
        made.push_back(SequenceManager::CreateSequence());
        EXPECT_EQ(made.back()->index, i);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{0, 1, 2, 4}));
    // Two sequences share a name. The search goes up from index 0, so it finds 0 first and 2 only
    // once 0 is gone.
    made[0]->name = "a", made[2]->name = "a";
    EXPECT_EQ(Sequence_FindByName("a"), 0);
    // Leaving the table also takes away the root, and from then on the table no longer keeps the
    // sequence alive.
    ASSERT_TRUE(g_Sequences.sequences.Remove(made[0]));
    EXPECT_FALSE(GC_IsRoot(made[0]));
    EXPECT_EQ(Sequence_FindByName("a"), 2);
    EXPECT_FALSE(Sequence_Exists(0));
    // The freed slot 0 is used before the table grows, so the capacity stays at 4. An index can
    // therefore name another sequence later.
    EXPECT_EQ(SequenceManager::CreateSequence()->index, 0);
    EXPECT_EQ(g_Sequences.sequences.Capacity(), 4);
    Sequence_Shutdown();
}

TEST(SequenceModel, WithTheCollectorOffOwnersDeleteWhatTheyOwn)
{
    Sequence_Shutdown();
    CollectorOff off;
    CSequenceBaseTrack* track = SequenceTrack_Create(TRACK_REAL);
    CSequenceBaseTrack* child = SequenceTrack_Create(TRACK_GRAPHIC);
    CSequenceBaseTrack* grandchild = SequenceTrack_Create(TRACK_GROUP);
    // Three levels, so that the deletion has to go on below the direct children.
    track->PushChildFront(child);
    child->PushChildFront(grandchild);
    track->AddTag(new TagInvisible());
    // The tag names the child by id and does not own it; the child is deleted through its parent.
    track->AddTag(new TagLink(child->id));
    CAnimCurve* owned = AnimCurve_Create();
    track->AddOwnedCurve(owned);
    KeyChannelMap* map = KeyChannelMap_New();
    auto* key = new CRealTrackKey();
    // Made directly and not through AnimCurve_Create: this curve belongs to its key alone.
    key->curve.embeddedCurve = new CAnimCurve();
    KeyChannelMap_Put(map, key);
    track->GetKeyStore()->AddKeyframe(0, 1, false, map);
    std::vector<CWeakRef*> watches = {Watch(child), Watch(grandchild), Watch(track->GetKeyStore()),
                                      Watch(owned), Watch(key),        Watch(key->curve.embeddedCurve)};
    // Copied now, because the tracks cannot be read once they are deleted.
    const std::vector<int32_t> ids = {track->id, child->id, grandchild->id};

    delete track;
    // The references were made with the collector on, so they outlive the track and can still be
    // read here.
    for (CWeakRef* w : watches) EXPECT_EQ(w->target, nullptr);
    for (int32_t id : ids) EXPECT_EQ(SequenceTrack_Find(id), nullptr);
    EXPECT_EQ(g_Sequences.curves.count, 0);
}

TEST(SequenceModel, WithTheCollectorOffASequenceAndACurveTakeTheirPartsAlong)
{
    Sequence_Shutdown();
    CollectorOff off;
    CSequence* s = SequenceManager::CreateSequence();
    s->PushTrackFront(SequenceTrack_Create(TRACK_AUDIO));
    CWeakRef* track = Watch(s->firstTrack);
    CWeakRef* messages = Watch(s->messageEventKeyframes);
    CAnimCurve* curve = AnimCurve_Create();
    auto* channel = new CAnimCurveChannel();
    channel->points.push_back(new CCurvePoint());
    curve->channels.push_back(channel);
    // The point is the deepest part of the curve: it goes only if the curve deletes its channel
    // and the channel deletes its points.
    CWeakRef* point = Watch(channel->points[0]);

    AnimCurve_Destroy(curve);
    EXPECT_EQ(g_Sequences.curves.count, 0);
    EXPECT_EQ(point->target, nullptr);
    // With the collector off, the shutdown itself has to delete the sequence, and with it the
    // track and the event stores.
    Sequence_Shutdown();
    EXPECT_EQ(track->target, nullptr);
    EXPECT_EQ(messages->target, nullptr);
}

TEST(SequenceModel, TheCollectorFreesATrackAndReleasesItsCurvesFromTheTable)
{
    Sequence_Shutdown();
    CSequenceBaseTrack* track = SequenceTrack_Create(TRACK_GRAPHIC);
    track->PushChildFront(SequenceTrack_Create(TRACK_GROUP));
    CAnimCurve* owned = AnimCurve_Create();
    track->AddOwnedCurve(owned);
    const int32_t id = track->id;
    // A weak reference does not keep its target alive, so watching has no effect on what is
    // collected.
    CWeakRef* trackWatch = GC_Watch(track);
    CWeakRef* childWatch = GC_Watch(track->firstChild);
    CWeakRef* curveWatch = GC_Watch(owned);

    // Nothing but the track registry knows this track, and the registry does not hold it. The
    // curve is still a root through its table when the collection starts.
    GC_FullCollect();
    EXPECT_EQ(trackWatch->target, nullptr);
    EXPECT_EQ(childWatch->target, nullptr);
    EXPECT_EQ(SequenceTrack_Find(id), nullptr);
    EXPECT_EQ(g_Sequences.curves.count, 0);
    EXPECT_FALSE(GC_IsRoot(curveWatch->target));
    EXPECT_EQ(curveWatch->target, owned);  // released from the table, then left to the collector
    GC_FullCollect();
    EXPECT_EQ(curveWatch->target, nullptr);

    // A sequence in its table is a root, and what it holds lives with it.
    CSequence* s = SequenceManager::CreateSequence();
    s->PushTrackFront(SequenceTrack_Create(TRACK_TEXT));
    // Watches the far end of the chain from sequence to track to store, which lives only if each
    // link is followed.
    CWeakRef* kept = GC_Watch(s->firstTrack->GetKeyStore());
    GC_FullCollect();
    EXPECT_NE(kept->target, nullptr);
    Sequence_Shutdown();
    GC_FullCollect();
    EXPECT_EQ(kept->target, nullptr);
    // The references from GC_Watch are roots themselves and would stay for good if they were not
    // released here.
    for (CWeakRef* w : {trackWatch, childWatch, curveWatch, kept}) GC_RemoveRoot(w);
}

}  // namespace sequence_model_test
