// Track evaluation: parameter tracks written into nodes, matrices passed down the tree, values
// combined with the parent node, nested sequences at their own rate, a sequence that contains
// itself, and sprite-frames image indices.
#include <gtest/gtest.h>

#include <vector>

#include "anim/sequence.h"
#include "anim/sequence_track.h"
#include "anim/track_eval.h"

namespace track_eval_test {

// A keyframe at `frame` with one key per channel value.
template <class K, class Fill>
void AddKey(CKeyFrameStore<K>* store, float frame, float length, int channels, Fill fill)
{
    KeyChannelMap* map = KeyChannelMap_New();
    for (int c = 0; c < channels; ++c) {
        auto* key = new K();
        key->channel = c;
        fill(key, c);
        KeyChannelMap_Put(map, key);
    }
    ASSERT_TRUE(store->AddKeyframe(frame, length, false, map));
}

CSequenceRealTrack* Param(CSequenceBaseTrack* parent, const char* name, std::vector<float> values)
{
    auto* t = static_cast<CSequenceRealTrack*>(SequenceTrack_Create(TRACK_REAL));
    t->subType = SequenceProperty_FromName(name);
    AddKey(t->keyframes, 0, 100, static_cast<int>(values.size()), [&](CRealTrackKey* k, int c) { k->value = values[static_cast<size_t>(c)]; });
    parent->PushChildFront(t);
    return t;
}

CSequence* Sequence(float length, float speed)
{
    CSequence* s = SequenceManager::CreateSequence();
    s->length = length;
    s->playbackSpeed = speed;
    return s;
}

// What the instance-track hook saw: the head and the world translation.
struct Seen {
    float head, x, y;
};
std::vector<Seen> g_seen;

class TrackEval : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        Sequence_EvalHooks().evaluateInstance = [](const TrackEvalArgs& a) { g_seen.push_back({a.head, (*a.world)[12], (*a.world)[13]}); };
    }
    void TearDown() override
    {
        Sequence_EvalHooks() = SequenceEvalHooks{};
        SequenceTrackStack::Clear();
        Sequence_Shutdown();
        GC_FullCollect();
    }
    // Evaluates the sequence at `head` into the instance's nodes.
    static void Evaluate(CSequence* s, CSequenceInstance* inst, float head, float prev)
    {
        Matrix4 world = Matrix4::Identity();
        SequenceElementView element;
        SequenceManager::EvaluateTrackList(element, s, inst, &inst->activeTracks, nullptr, world, nullptr, s->firstTrack, head, prev, 1, false);
        EXPECT_TRUE(SequenceTrackStack::Path().empty());
        EXPECT_EQ(world, Matrix4::Identity());
    }
};

TEST_F(TrackEval, ParameterTracksFillTheNodeAndItsMatrix)
{
    CSequence* s = Sequence(60, 30);
    CSequenceBaseTrack* graphic = SequenceTrack_Create(TRACK_GRAPHIC);
    s->PushTrackFront(graphic);
    Param(graphic, "Position", {10, 20});
    Param(graphic, "gain", {0.5f});
    auto* tint = static_cast<CSequenceColorTrack*>(SequenceTrack_Create(TRACK_COLOUR));
    tint->subType = SequenceProperty_FromName("blend_multiply");
    graphic->PushChildFront(tint);
    CSequenceBaseTrack* louder = SequenceTrack_Create(TRACK_GRAPHIC);
    Param(louder, "gain", {0.5f});
    CSequenceBaseTrack* quiet = SequenceTrack_Create(TRACK_GRAPHIC);
    CSequenceBaseTrack* driven = SequenceTrack_Create(TRACK_INSTANCE);
    graphic->PushChildFront(driven);
    graphic->PushChildFront(quiet);
    graphic->PushChildFront(louder);

    CSequenceInstance* inst = SequenceManager::CreateInstance();
    Evaluate(s, inst, 5, 4);
    TrackEvalNode* n = inst->activeTracks;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->track, graphic);
    EXPECT_FLOAT_EQ(n->posx, 10);
    EXPECT_FLOAT_EQ(n->posy, 20);
    EXPECT_FLOAT_EQ(n->matrix[12], 10);
    EXPECT_FLOAT_EQ(n->matrix[13], 20);
    EXPECT_TRUE(n->evaluatedMask & 0x400) << "a keyless colour track still marks its property";
    for (float c : n->colormultiply) EXPECT_FLOAT_EQ(c, 1);

    // Children: gain 0.5 under 0.5, an inherited 0.5, and the parent's translation in the world.
    ASSERT_NE(n->firstChild, nullptr);
    ASSERT_NE(n->firstChild->next, nullptr);
    EXPECT_FLOAT_EQ(n->firstChild->gain, 0.25f);
    EXPECT_FLOAT_EQ(n->firstChild->next->gain, 0.5f);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_FLOAT_EQ(g_seen[0].x, 10);
    EXPECT_FLOAT_EQ(g_seen[0].y, 20);

    // Disabling the first child moves the second child's values into the first node.
    louder->AddTag(new TagDisable());
    Evaluate(s, inst, 6, 5);
    EXPECT_EQ(n->firstChild->track, quiet);
    EXPECT_FLOAT_EQ(n->firstChild->gain, 0.5f);
}

TEST_F(TrackEval, CreationOnlyTracksApplyOncePerNode)
{
    CSequence* s = Sequence(60, 30);
    CSequenceBaseTrack* graphic = SequenceTrack_Create(TRACK_GRAPHIC);
    s->PushTrackFront(graphic);
    Param(graphic, "position", {10, 20})->creationOnly = true;
    CSequenceInstance* inst = SequenceManager::CreateInstance();
    Evaluate(s, inst, 1, 0);
    TrackEvalNode* n = inst->activeTracks;
    EXPECT_FLOAT_EQ(n->posx, 10);
    n->posx = 99;  // a script moves it afterwards
    Evaluate(s, inst, 2, 1);
    EXPECT_FLOAT_EQ(n->posx, 99);
}

TEST_F(TrackEval, NestedSequencesPlayAtTheirOwnRateAndStopAtTheNestingLimit)
{
    CSequence* inner = Sequence(100, 60);
    inner->PushTrackFront(SequenceTrack_Create(TRACK_INSTANCE));
    CSequence* outer = Sequence(100, 30);
    auto* nest = static_cast<CSequenceSequenceTrack*>(SequenceTrack_Create(TRACK_SEQUENCE));
    AddKey(nest->keyframes, 0, 50, 1, [&](CSequenceTrackKey* k, int) { k->sequenceIndex = inner->index; });
    outer->PushTrackFront(nest);
    CSequenceInstance* inst = SequenceManager::CreateInstance();
    Evaluate(outer, inst, 5, 4);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_FLOAT_EQ(g_seen[0].head, 10);
    EXPECT_EQ(inst->activeTracks->sequenceID, inner->index);

    // A sequence that holds itself: each level nests once more, up to the limit.
    CSequence* loop = Sequence(100, 30);
    auto* self = static_cast<CSequenceSequenceTrack*>(SequenceTrack_Create(TRACK_SEQUENCE));
    AddKey(self->keyframes, 0, 50, 1, [&](CSequenceTrackKey* k, int) { k->sequenceIndex = loop->index; });
    loop->PushTrackFront(self);
    loop->PushTrackFront(SequenceTrack_Create(TRACK_INSTANCE));
    g_seen.clear();
    CSequenceInstance* selfInst = SequenceManager::CreateInstance();
    Evaluate(loop, selfInst, 5, 4);
    EXPECT_EQ(g_seen.size(), static_cast<size_t>(kSequenceNestingLimit + 1));
}

TEST_F(TrackEval, SpriteFramesInterpolateBetweenKeys)
{
    auto frames = [](std::vector<std::pair<float, int>> keys, float length) {
        auto* t = static_cast<CSequenceSpriteFramesTrack*>(SequenceTrack_Create(TRACK_SPRITE_FRAMES));
        for (auto [frame, image] : keys)
            AddKey(t->keyframes, frame, length, 1, [&](CSpriteFramesTrackKey* k, int) { k->imageIndex = image; });
        return t;
    };
    struct Case {
        const char* name;
        CSequenceSpriteFramesTrack* track;
        float x, want;
    } cases[] = {
        {"between two keys", frames({{0, 0}, {10, 5}}, 10), 5, 2.5f},
        {"one key of length 4", frames({{0, 2}}, 4), 2, 2.5f},
        {"one key of length 0", frames({{0, 2}}, 0), 0.5f, -1},
        {"before the keys", frames({{3, 1}}, 4), 1, -1},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(SpriteFramesTrack_GetImageIndex(c.track, c.x), c.want) << c.name;
}

TEST_F(TrackEval, LocalWrapFollowsTheLoopMode)
{
    CSequence* q = Sequence(10, 30);
    struct Case {
        int32_t mode;
        float in, want, dir;
    } cases[] = {{0, -2, 0, 1}, {0, 12, 10, 1}, {1, 12.5f, 2.5f, 1}, {2, 15, 5, -1}, {2, 25, 5, 1}, {2, 4, 4, 7}};
    for (const Case& c : cases) {
        q->loopmode = c.mode;
        float dir = 7;
        EXPECT_FLOAT_EQ(Sequence_LocalWrap(q, c.in, &dir), c.want) << c.mode << " " << c.in;
        if (c.mode == 2 && c.dir != 7) {
            EXPECT_EQ(dir, c.dir);
        }
    }
}

}  // namespace track_eval_test
