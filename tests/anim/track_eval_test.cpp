// Track evaluation: parameter tracks written into nodes, matrices passed down the tree, values
// combined with the parent node, nested sequences at their own rate, sequences that nest without
// end (themselves, or ever wider) refused and bounded, and sprite-frames image indices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "anim/sequence.h"
#include "anim/sequence_track.h"
#include "anim/track_eval.h"
#include "anim/track_walk.h"
#include "core/game_file_cursor.h"
#include "gamedata/seqn.h"
#include "support/console_capture.h"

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
    // Evaluates the sequence at `head` into the instance's nodes, the sequence on the path as the
    // update puts it there.
    static void Evaluate(CSequence* s, CSequenceInstance* inst, float head, float prev)
    {
        Matrix4 world = Matrix4::Identity();
        SequenceElementView element;
        SequenceTrackStack::Push(s);
        SequenceManager::EvaluateTrackList(element, s, inst, &inst->activeTracks, nullptr, world, nullptr, s->firstTrack, head, prev, 1,
                                           false);
        SequenceTrackStack::Pop();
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

TEST_F(TrackEval, NestedSequencesPlayAtTheirOwnRate)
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
}

// Sequences written by our writer that nest without end: "self" holds itself through two sequence
// tracks; "wide0" holds "wide1" twice, which holds "wide2" twice, ... down to "wide23", whose
// instance track would be reached 2^23 times. Each is played and walked as an instance would be:
// the cycle is refused with a message, the breadth is cut at the tree limit. The same file is kept
// as a regression input of the sequence fuzz target; write it again with
// ORV_WRITE_FUZZ_REGRESSION=fuzz/regressions/seqn/self_and_wide_sequences.win.
std::vector<uint8_t> EndlessSequences()
{
    using namespace gamedata;
    auto key = [](int32_t index) {
        SequenceKeyframeRecord k;
        k.frame = 0, k.length = 60;
        SequenceKeyRecord value;
        value.index = index;
        k.channels = {value};
        return k;
    };
    auto track = [&](const char* model, int32_t index) {
        SequenceTrackRecord t;
        t.model = model, t.name = model;
        t.keyframes = {key(index)};
        return t;
    };
    constexpr int32_t kWide = 24;
    std::vector<std::optional<SequenceRecord>> sequences;
    SequenceRecord self;
    self.name = "self";
    self.tracks = {track("GMSequenceTrack", 0), track("GMSequenceTrack", 0), track("GMInstanceTrack", 0)};
    sequences.push_back(self);
    for (int32_t i = 0; i < kWide; ++i) {
        SequenceRecord wide;
        wide.name = "wide" + std::to_string(i);
        if (i + 1 < kWide) wide.tracks = {track("GMSequenceTrack", i + 2), track("GMSequenceTrack", i + 2)};
        else wide.tracks = {track("GMInstanceTrack", 0)};
        sequences.push_back(wide);
    }
    Writer w;
    WriteSeqn(w, sequences);
    return w.Bytes();
}

TEST_F(TrackEval, EndlessNestingIsRefusedAndBounded)
{
    std::vector<uint8_t> bytes = EndlessSequences();
    if (const char* path = std::getenv("ORV_WRITE_FUZZ_REGRESSION")) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Sequence_Shutdown();
    GameFileImage image(bytes.data(), bytes.size());
    GameFileChunk chunk;
    for (GameFileChunkWalk walk(image); walk.Next(chunk);) {
        GameFileCursor cursor(image, chunk);
        if (chunk.tag == GameFile_Tag("SEQN")) Sequence_LoadChunk(cursor);
    }
    ASSERT_EQ(image.Error(), "");
    CSequence* self = SequenceManager::GetSequence(0);
    CSequence* wide = SequenceManager::GetSequence(1);
    ASSERT_TRUE(self && wide);
    ConsoleCapture output{OutputConsole};

    struct Case {
        const char* name;
        CSequence* sequence;
        size_t most;  // instance tracks evaluated and keys walked, at most
        const char* message;
    } cases[] = {
        {"self", self, 1, "Sequence \"self\" contains itself through its sequence tracks; the inner copy is left out\n"},
        {"wide", wide, kSequenceTreeLimit, "Sequence \"wide0\" holds more than 16384 nested tracks and keys; the rest are left out\n"},
    };
    for (const Case& c : cases) {
        for (int pass = 0; pass < 2; ++pass) {  // said once, however often played
            output.Clear();
            g_seen.clear();
            CSequenceInstance* inst = SequenceManager::CreateInstance();
            inst->sequence = c.sequence->index;
            Evaluate(c.sequence, inst, 1, 0);
            EXPECT_LE(g_seen.size(), c.most) << c.name;
            EXPECT_GE(g_seen.size(), 1u) << c.name;
            EXPECT_LE(inst->nodeCount, kSequenceTreeLimit) << c.name;
            size_t keys = 0;
            SequenceTrackStack::Push(c.sequence);
            SequenceTrack_WalkKeys(c.sequence, c.sequence->firstTrack, TRACK_INSTANCE, [&](CTrackKeyBase*) { ++keys; });
            SequenceTrackStack::Pop();
            EXPECT_LE(keys, c.most) << c.name;
            EXPECT_GE(keys, 1u) << c.name;
            EXPECT_EQ(output.text(), pass == 0 ? c.message : "") << c.name;
        }
    }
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
