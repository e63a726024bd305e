// The "SEQN" chunk read back from our writer: sequence fields, message and moment keyframes, track
// trees, tags, owned and embedded curves, the keys of every track kind, links, event functions
// linked at game preparation, and malformed files refused with a message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/sequence.h"
#include "anim/sequence_state.h"
#include "anim/sequence_track.h"
#include "core/gc.h"
#include "gamedata/acrv.h"
#include "gamedata/seqn.h"
#include "script/builtins.h"
#include "support/fuzz_regression.h"

namespace sequence_reader_test {

using gamedata::SequenceKeyframeRecord;
using gamedata::SequenceKeyRecord;
using gamedata::SequenceRecord;
using gamedata::SequenceTrackRecord;
using Sequences = std::vector<std::optional<SequenceRecord>>;

// Tests build records, have the writer turn them into a file image in bytes_, and read that image
// through the chunk loaders. A wrong field can therefore come from the writer or from the reader.
class SequenceReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Sequence_Shutdown();
        Code_Function_Clear();
        // The one function name that can be found when event functions are linked. Any other name
        // in the records stands for a failed lookup.
        Code_Function_Add("seq_known", &Builtin_NoOp, 0, false);
    }
    void TearDown() override
    {
        Sequence_Shutdown();
        GC_FullCollect();  // frees what the tables let go
        // Cleared last, after the collection has had its chance to free the sequences and the
        // methods linked to these functions.
        Code_Function_Clear();
    }

    // Writes the chunks (curves first when given) and reads them; the reader's message ("" when
    // the file loaded).
    std::string Load(const Sequences& sequences, const std::vector<std::optional<gamedata::AnimCurveRecord>>& curves = {})
    {
        gamedata::Writer w;
        // LoadBytes takes the chunks in file order, so the curve table is filled before the keys
        // that refer to it by index are read.
        if (!curves.empty()) gamedata::WriteAcrv(w, curves);
        gamedata::WriteSeqn(w, sequences);
        // Kept in the fixture so that a test can patch the bytes and run LoadBytes on them again.
        bytes_ = w.Bytes();
        return LoadBytes();
    }
    std::string LoadBytes()
    {
        // A test may load several times. Emptying the tables first makes the sequences of each
        // load start at index 0 again.
        Sequence_Shutdown();
        GameFileImage image(bytes_.data(), bytes_.size());
        GameFileChunk chunk;
        for (GameFileChunkWalk walk(image); walk.Next(chunk);) {
            GameFileCursor cursor(image, chunk);
            if (chunk.tag == GameFile_Tag("ACRV")) AnimCurve_LoadChunk(cursor);
            if (chunk.tag == GameFile_Tag("SEQN")) Sequence_LoadChunk(cursor);
        }
        // Failures are recorded in the image and not thrown, so the message is fetched once the
        // walk is over.
        return image.Error();
    }
    static CSequence* Seq(int32_t i) { return SequenceManager::GetSequence(i); }

    std::vector<uint8_t> bytes_;
};

// By default the keyframe gets one key with the record's default values, so callers may use
// channels[0] without adding a key first.
SequenceKeyframeRecord Keyframe(float frame, std::vector<SequenceKeyRecord> channels = {SequenceKeyRecord{}})
{
    SequenceKeyframeRecord k;
    k.frame = frame;
    k.channels = std::move(channels);
    return k;
}

// The model text decides which class the reader creates; the name is free and serves the tests to
// recognise a track.
SequenceTrackRecord Track(const char* model, const char* name, std::vector<SequenceKeyframeRecord> keyframes = {})
{
    SequenceTrackRecord t;
    t.model = model;
    t.name = name;
    t.keyframes = std::move(keyframes);
    return t;
}

// Follows the next links of one level and does not go down into children. A track without a name
// shows as "-", which keeps it apart from an empty name.
std::vector<std::string> Names(CSequenceBaseTrack* first)
{
    std::vector<std::string> names;
    for (CSequenceBaseTrack* t = first; t; t = t->next) names.push_back(t->name.value_or("-"));
    return names;
}

TEST_F(SequenceReaderTest, SequenceFieldsAndTheTable)
{
    SequenceRecord s;
    s.name = "sq_intro", s.loopmode = 2, s.playbackSpeed = 24, s.playbackSpeedType = 1, s.length = 90;
    s.xorigin = -3, s.yorigin = 7, s.volume = 0.5f;
    // The empty middle entry takes a slot of its own, so the second copy of s must land at index
    // 2, not at 1.
    ASSERT_EQ(Load({s, std::nullopt, s}), "");
    EXPECT_EQ(g_Sequences.sequences.count, 3);
    EXPECT_EQ(g_Sequences.sequences.Capacity(), 4);
    CSequence* q = Seq(0);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(*q->name, "sq_intro");
    // Compared as one list, so a failure prints all fields together. The integers are small enough
    // to be exact as floats.
    EXPECT_EQ((std::vector<float>{float(q->loopmode), q->playbackSpeed, float(q->playbackSpeedType), q->length, q->xorigin, q->yorigin,
                                  q->volume}),
              (std::vector<float>{2, 24, 1, 90, -3, 7, 0.5f}));
    EXPECT_TRUE(q->fromGameData);
    // The table entry alone must keep a loaded sequence alive, as no script value refers to it
    // yet.
    EXPECT_TRUE(GC_IsRoot(q));
    // A record offset of 0 leaves the sequence at its constructor values, in its slot.
    EXPECT_EQ(Seq(1)->index, 1);
    EXPECT_FALSE(Seq(1)->name.has_value());
    EXPECT_EQ(Seq(1)->playbackSpeed, 30);
    // Sequences 0 and 2 have the same name, and the lower index is the answer. The next check
    // shows that case matters.
    EXPECT_EQ(Sequence_FindByName("sq_intro"), 0);
    EXPECT_EQ(Sequence_FindByName("SQ_INTRO"), -1);
    EXPECT_STREQ(Sequence_GetName(2), "sq_intro");
    // 4 is the first index past the capacity checked above. Together with -1 it shows that both
    // ends are guarded and give null.
    EXPECT_EQ(SequenceManager::GetSequence(4), nullptr);
    EXPECT_EQ(SequenceManager::GetSequence(-1), nullptr);
}

TEST_F(SequenceReaderTest, MessageKeyframesJustBeforeTheEndMoveOntoIt)
{
    struct Case {
        float frame, stored;
    };
    // The length is 10 in each case. 9.9999 is about 0.0001 short and moves onto the end, while
    // 9.9997, about 0.0003 short, keeps its frame.
    const Case cases[] = {{9.9999f, 10}, {9.9997f, 9.9997f}, {10, 10}, {3, 3}};
    // Every case becomes a sequence of its own in a single file, so the index of the case is also
    // the index of the sequence.
    Sequences sequences;
    for (const Case& c : cases) {
        SequenceRecord s;
        s.length = 10;
        SequenceKeyframeRecord k = Keyframe(c.frame);
        k.length = 5;
        // The empty text in the middle must survive, so a reader may not take an empty string as
        // the end of the list.
        k.channels[0].events = {"hit", "", "go"};
        s.messages = {k};
        sequences.push_back(s);
    }
    ASSERT_EQ(Load(sequences), "");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].frame);
        IKeyframeStore* store = Seq(static_cast<int32_t>(i))->messageEventKeyframes;
        // ASSERT, because the lines below use keys[0] without another check.
        ASSERT_EQ(store->count, 1);
        EXPECT_EQ(store->keys[0]->frame, cases[i].stored);
        EXPECT_EQ(store->keys[0]->length, 0);  // whatever the header says
        auto* key = static_cast<CMessageEventKey*>(store->keys[0]->FirstKeyBase());
        EXPECT_EQ(key->events, (std::vector<std::string>{"hit", "", "go"}));
    }
}

// The reader puts each track in front of the ones before it, at the top level and among children
// alike: A, B, group in the file becomes group, B, A in the list.
TEST_F(SequenceReaderTest, TracksReadInReverseIntoTheirTree)
{
    SequenceRecord s;
    SequenceTrackRecord group = Track("GMGroupTrack", "group");
    group.children = {Track("GMGraphicTrack", "c1"), Track("GMGraphicTrack", "c2")};
    group.subType = 14, group.traits = 3, group.creationOnly = true;
    // Kinds 2 and 1 together leave the track neither enabled nor visible, so two of the three
    // entries turn into tags.
    group.tags = {{2}, {1}, {7}};
    s.tracks = {Track("GMGraphicTrack", "A"), Track("GMGraphicTrack", "B"), group};
    ASSERT_EQ(Load({s}), "");
    CSequence* q = Seq(0);
    EXPECT_EQ(Names(q->firstTrack), (std::vector<std::string>{"group", "B", "A"}));
    // Two steps back from the last of three tracks must reach the first, which checks the previous
    // links that Names does not follow.
    EXPECT_EQ(q->lastTrack->previous->previous, q->firstTrack);
    CSequenceBaseTrack* g = q->firstTrack;
    EXPECT_EQ(Names(g->firstChild), (std::vector<std::string>{"c2", "c1"}));
    EXPECT_EQ(g->firstChild->parent, g);
    EXPECT_EQ(g->lastChild->name, "c1");
    EXPECT_EQ((std::vector<int32_t>{g->type, g->subType, g->traits, g->creationOnly}), (std::vector<int32_t>{TRACK_GROUP, 14, 3, 1}));
    EXPECT_FALSE(g->IsEnabled());
    EXPECT_FALSE(g->IsVisible());
    EXPECT_EQ(g->tags->count, 2);  // kind 7 makes no tag
    // The track must also be registered under its id, since links between tracks are resolved by
    // id.
    EXPECT_EQ(SequenceTrack_Find(g->id), g);
    EXPECT_STREQ(g->className, "SequenceTrack");
}

TEST_F(SequenceReaderTest, KeysOfEveryTrackKind)
{
    // One record serves all track kinds: the writer and the reader take just the fields that
    // belong to a kind. The index 12 thus turns up as sprite, sound, sequence, image, object, font
    // or particle system.
    SequenceKeyRecord k;
    k.channel = 3, k.index = 12, k.emitter = 4, k.playbackMode = 2, k.value = 1.5f, k.colour = 0x7F0000FF, k.curveIndex = 0;
    k.text = "label", k.wrap = 2, k.alignment = 0x0201, k.boolWord = 256;
    // A second key on channel 4 with the opposite outcome for flags: 257 is 0x101, so its low byte
    // is 1 and reads true, where 256 has a low byte of 0.
    SequenceKeyRecord on = k;
    on.channel = 4, on.boolWord = 257, on.wrap = 1;
    SequenceRecord s;
    // The order of these names gives the numbers passed to key() below and the classes cast to. A
    // new kind belongs at the end, with the expected size raised.
    for (const char* model : {"GMGraphicTrack", "GMAudioTrack", "GMRealTrack", "GMColourTrack", "GMBoolTrack", "GMStringTrack",
                              "GMSequenceTrack", "GMSpriteFramesTrack", "GMInstanceTrack", "GMTextTrack", "GMParticleTrack"})
        s.tracks.push_back(Track(model, model, {Keyframe(2, {k, on})}));
    s.tracks[2].interpolation = 1;  // the real track
    // The table needs a curve at index 0, the one the keys name, for the change check at the end.
    // It has two points because the second is the one marked.
    gamedata::AnimCurveRecord curve;
    curve.channels = {{"c", 0, 16, {{0, 0}, {1, 1}}}};
    ASSERT_EQ(Load({s}, {curve}), "");
    std::vector<CSequenceBaseTrack*> tracks;
    // Reading turned the list round, so walking from the last track backwards restores the order
    // in which the names were written.
    for (CSequenceBaseTrack* t = Seq(0)->lastTrack; t; t = t->previous) tracks.push_back(t);
    ASSERT_EQ(tracks.size(), 11u);
    // Returns the key of a channel as its base class; the caller must cast to the class that fits
    // the track number. The single keyframe of each track holds channels 3 and 4.
    auto key = [&](int track, int32_t channel) {
        IKeyframeStore* store = tracks[static_cast<size_t>(track)]->GetKeyStore();
        EXPECT_EQ(store->count, 1);
        return store->keys[0]->KeyBase(channel);
    };
    EXPECT_EQ(static_cast<CGraphicTrackKey*>(key(0, 3))->spriteIndex, 12);
    auto* audio = static_cast<CAudioTrackKey*>(key(1, 3));
    EXPECT_EQ((std::vector<int32_t>{audio->soundIndex, audio->emitterIndex, audio->playbackMode}), (std::vector<int32_t>{12, 4, 2}));
    auto* real = static_cast<CRealTrackKey*>(key(2, 3));
    EXPECT_EQ(real->value, 1.5f);
    EXPECT_EQ(real->curve.curveIndex, 0);
    EXPECT_FALSE(real->curve.curveEmbedded);
    EXPECT_EQ(static_cast<CSequenceRealTrack*>(tracks[2])->interpolation, 1);
    EXPECT_EQ(static_cast<CColorTrackKey*>(key(3, 3))->colour, 0x7F0000FF);
    EXPECT_FALSE(static_cast<CBoolTrackKey*>(key(4, 3))->value);  // only the low byte of 256
    EXPECT_TRUE(static_cast<CBoolTrackKey*>(key(4, 4))->value);
    EXPECT_EQ(*static_cast<CStringTrackKey*>(key(5, 3))->value, "label");
    EXPECT_EQ(static_cast<CSequenceTrackKey*>(key(6, 3))->sequenceIndex, 12);
    EXPECT_EQ(static_cast<CSpriteFramesTrackKey*>(key(7, 3))->imageIndex, 12);
    EXPECT_EQ(static_cast<CInstanceTrackKey*>(key(8, 3))->objectIndex, 12);
    auto* text = static_cast<CTextTrackKey*>(key(9, 3));
    EXPECT_EQ(*text->text, "label");
    EXPECT_FALSE(text->wrap);  // true only for 1
    EXPECT_TRUE(static_cast<CTextTrackKey*>(key(9, 4))->wrap);
    EXPECT_EQ((std::vector<int32_t>{text->alignment, text->fontIndex}), (std::vector<int32_t>{0x0201, 12}));
    EXPECT_EQ(static_cast<CParticleTrackKey*>(key(10, 3))->particleSystemIndex, 12);
    EXPECT_STREQ(key(10, 3)->className, "SequenceParticleKeyframeData");
    EXPECT_STREQ(tracks[2]->className, "SequenceRealTrack");
    EXPECT_STREQ(tracks[3]->className, "SequenceColourTrack");

    // A real keyframe follows the curve its keys name in the table.
    IKeyframeStore* store = tracks[2]->GetKeyStore();
    // The stamp is taken before the change. First the store must count as unchanged, then marking
    // a point of the table curve must reach it through the key that names the curve.
    const int32_t seen = store->stamp;
    EXPECT_FALSE(store->ChangedSince(seen));
    AnimCurve_Get(0)->channels[0]->points[1]->MarkChanged();
    EXPECT_TRUE(store->ChangedSince(seen));
}

TEST_F(SequenceReaderTest, OwnedAndEmbeddedCurves)
{
    SequenceTrackRecord t = Track("GMRealTrack", "x");
    gamedata::AnimCurveRecord owned;
    owned.channels = {{"owned", 1, 4, {{0, 0}, {1, 2}}}};
    // Only the middle entry has the class name the reader accepts, so one curve is kept. The
    // entries before and after it must still be consumed at their right size.
    t.ownedCurves = {{"NotACurve", {}}, {"MVAnimCurve", owned}, {"", {}}};
    t.children = {Track("GMGroupTrack", "after")};  // read right after the owned curves
    SequenceKeyRecord k;
    k.embeddedCurve = gamedata::AnimCurveRecord{"", {{"embedded", 0, 16, {{0, 5}, {1, 6}}}}};
    t.keyframes = {Keyframe(0, {k})};
    SequenceRecord s;
    s.tracks = {t};
    ASSERT_EQ(Load({s}), "");
    CSequenceBaseTrack* track = Seq(0)->firstTrack;
    EXPECT_EQ(Names(track->firstChild), (std::vector<std::string>{"after"}));
    ASSERT_EQ(track->ownedCurves.size(), 1u);
    CAnimCurve* curve = track->ownedCurves[0];
    // An owned curve gets a place in the curve table, and its index is what FindOwnedCurve looks
    // for. The embedded curve below stays outside the table with index -1.
    EXPECT_TRUE(AnimCurve_Contains(curve));
    EXPECT_EQ(track->FindOwnedCurve(curve->index), curve);
    EXPECT_EQ(*curve->channels[0]->name, "owned");
    EXPECT_EQ(curve->channels[0]->type, ANIMCURVE_CATMULLROM);
    auto* key = static_cast<CRealTrackKey*>(track->GetKeyStore()->keys[0]->FirstKeyBase());
    // ASSERT on both the flag and the pointer, as the embedded curve is followed right after.
    ASSERT_TRUE(key->curve.curveEmbedded);
    CAnimCurve* embedded = key->curve.embeddedCurve;
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(embedded->index, -1);
    EXPECT_FALSE(AnimCurve_Contains(embedded));
    // Halfway between the points (0, 5) and (1, 6) a straight line gives 5 + 0.5 * 1 = 5.5.
    EXPECT_EQ(embedded->channels[0]->Evaluate(0.5f), 5.5f);
}

// A data file's Bezier curve with an iteration count below -2^30 (twice it once wrapped to billions
// of samples), in the curve chunk and embedded in a key: each evaluates to its last point.
TEST_F(SequenceReaderTest, CurvesWithANegativeIterationCountGiveTheirLastPoint)
{
    // The count is -2^30 - 1. Doubled it is -2147483650, which lies below the 32-bit range and
    // wraps to 2147483646.
    const gamedata::AnimCurveRecord curve{"ac_wrapped", {{"x", ANIMCURVE_BEZIER, -1073741825, {{0, 5}, {1, 6}}}}};
    SequenceTrackRecord t = Track("GMRealTrack", "x");
    SequenceKeyRecord k;
    k.embeddedCurve = curve;
    t.keyframes = {Keyframe(0, {k})};
    SequenceRecord s;
    s.tracks = {t};
    ASSERT_EQ(Load({s}, {curve}), "");
    // The same bytes are kept under both chunk names because the file holds the curve in the curve
    // chunk as well as inside a key.
    FuzzRegression_Keep("acrv", "bezier_iterations_below_minus_2_pow_30", bytes_);
    FuzzRegression_Keep("seqn", "bezier_iterations_below_minus_2_pow_30", bytes_);
    ASSERT_NE(AnimCurve_Get(0), nullptr);
    // 6 is the value of the last point. With 0.5 halfway between the points, an ordinary curve
    // would give something between 5 and 6.
    EXPECT_EQ(AnimCurve_Get(0)->channels[0]->Evaluate(0.5f), 6);
    auto* key = static_cast<CRealTrackKey*>(Seq(0)->firstTrack->GetKeyStore()->keys[0]->FirstKeyBase());
    ASSERT_NE(key->curve.embeddedCurve, nullptr);
    EXPECT_EQ(key->curve.embeddedCurve->channels[0]->Evaluate(0.5f), 6);
}

TEST_F(SequenceReaderTest, LinkedTracksAddTheirKeyframesToTheStoreTheyLinkTo)
{
    // Must be read before Load: ids are handed out in reading order, so the target, first in the
    // file, gets this value. The id check after the load confirms it.
    const int32_t first = g_Sequences.trackIdCounter;  // the id the first track read takes
    SequenceTrackRecord linked = Track("GMGraphicTrack", "linked", {Keyframe(4)});
    linked.tags = {{0, first}};
    // Links to the same target but holds audio keys, so its keyframe must stay in its own store.
    SequenceTrackRecord other = Track("GMAudioTrack", "other kind", {Keyframe(6)});
    other.tags = {{0, first}};
    SequenceTrackRecord ahead = Track("GMGraphicTrack", "links ahead", {Keyframe(8)});
    // Four tracks are read, so no track has this id when the link is looked up, and the track
    // keeps its own keyframe.
    ahead.tags = {{0, first + 10}};  // not read yet
    SequenceRecord s;
    s.tracks = {Track("GMGraphicTrack", "target", {Keyframe(1)}), linked, other, ahead};
    ASSERT_EQ(Load({s}), "");
    // The target is first in the file and so last in the list. Going back through previous passes
    // the linked track, the one of the other kind and then the one that links ahead.
    CSequenceBaseTrack* target = Seq(0)->lastTrack;
    CSequenceBaseTrack* l = target->previous;
    EXPECT_EQ(target->id, first);
    // The target's own keyframe plus the one from the linked track make 2. The linked track's
    // store stays empty, yet its keyframe count is 2 because it is taken through the link.
    EXPECT_EQ(target->GetKeyStore()->count, 2);
    EXPECT_EQ(l->GetKeyStore()->count, 0);
    EXPECT_EQ(l->GetKeyframeCount(), 2);
    EXPECT_EQ(l->previous->GetKeyStore()->count, 1);  // a store of another key class is not taken
    EXPECT_EQ(l->previous->previous->GetKeyStore()->count, 1);
}

TEST_F(SequenceReaderTest, EventFunctionsAndMomentsAreLinkedAtPreparation)
{
    SequenceRecord s;
    // Three of the four entries have a name, which gives the count of 3, but a single one is kept.
    // Event 4 is the one that later turns up as event_step_begin.
    s.eventFunctions = {{4, "seq_known"}, {-1, "seq_known"}, {1, "no_such_function"}, {2, ""}};
    SequenceKeyRecord a, b, unknown;
    a.channel = 0, a.function = "seq_known";
    b.channel = 1, b.function = "seq_known";
    unknown.function = "no_such_function";
    s.moments = {Keyframe(2, {a, b}), Keyframe(5, {unknown})};
    ASSERT_EQ(Load({s}), "");
    CSequence* q = Seq(0);
    EXPECT_EQ(q->eventFunctionCount, 3);  // the empty name does not count
    EXPECT_EQ(q->eventFunctions.count, 1);
    // Loading stores names and links nothing, so the member is still a number here. It becomes a
    // method object only after Sequence_BindEventFunctions has run.
    EXPECT_EQ(q->FindMemberByName("event_step_begin")->kind, KIND_REAL);
    ASSERT_TRUE(Sequence_BindEventFunctions());
    const RValue* stepBegin = q->FindMemberByName("event_step_begin");
    ASSERT_EQ(stepBegin->kind, KIND_OBJECT);
    EXPECT_EQ(stepBegin->obj->objectKind, OBJKIND_METHOD);
    // The members without a usable entry must read -1 after linking, so that scripts can tell an
    // unset event from a method.
    for (const char* member : {"event_create", "event_destroy", "event_clean_up", "event_step", "event_step_end", "event_async_system",
                               "event_broadcast_message"}) {
        SCOPED_TRACE(member);
        EXPECT_EQ(q->FindMemberByName(member)->real, -1);
    }
    // Only the first key of a moment keyframe is linked; every name is released.
    IKeyframeStore* moments = q->momentKeyframes;
    ASSERT_EQ(moments->count, 2);
    CTrackKeyBase* firstKey = moments->keys[0]->FirstKeyBase();
    for (int32_t channel : {0, 1}) {
        auto* key = static_cast<CMomentEventKey*>(moments->keys[0]->KeyBase(channel));
        EXPECT_EQ(key->FindMemberByName("event")->kind, key == firstKey ? KIND_OBJECT : KIND_REAL);
        // Linking empties functionName of the first key. The key on channel 1 is not linked and
        // still holds its name, although the function exists.
        EXPECT_EQ(key->functionName.has_value(), key != firstKey);
    }
    auto* missing = static_cast<CMomentEventKey*>(moments->keys[1]->FirstKeyBase());
    EXPECT_EQ(missing->FindMemberByName("event")->real, -1);
    // The name is dropped even when no such function is found, and the member then reads -1.
    EXPECT_FALSE(missing->functionName.has_value());
}

TEST_F(SequenceReaderTest, MalformedFilesAreRefusedWithTheirPlace)
{
    SequenceRecord s;
    s.tracks = {Track("GMGraphicTrack", "ok"), Track("GMNoSuchTrack", "bad")};
    const std::string error = Load({s});
    // rfind with position 0 asks whether the message starts with this text, so the chunk and the
    // place of the error come first.
    EXPECT_EQ(error.rfind("Bad data file: chunk SEQN offset 0x", 0), 0u) << error;
    EXPECT_NE(error.find("unknown track model name \"GMNoSuchTrack\""), std::string::npos) << error;
    // Tracks read before the error stay in the sequence; a refused file does not clear what was
    // already loaded.
    EXPECT_EQ(Names(Seq(0)->firstTrack), (std::vector<std::string>{"ok"}));

    // A record offset outside the file.
    s.tracks.pop_back();
    // The file without the bad track has to load first, so the failure below can only come from
    // the bytes patched into it.
    ASSERT_EQ(Load({s}), "");
    gamedata::Writer w;
    gamedata::WriteSeqn(w, {s});
    bytes_ = w.Bytes();
    // The first 8 skips the chunk header, the second leads on to the first entry of the table of
    // record offsets. A change to the chunk layout has to be followed here.
    const uint32_t table = w.ChunkOffset("SEQN") + 8 + 8;
    for (int i = 0; i < 4; ++i) bytes_[table + i] = 0xFF;
    EXPECT_NE(LoadBytes().find("Bad data file: chunk SEQN"), std::string::npos);

    // Tracks nested beyond the limit.
    SequenceTrackRecord deep = Track("GMGroupTrack", "leaf");
    // One group is added around the leaf per turn, so the tree ends up one level deeper than the
    // limit and must be the first depth refused.
    for (int i = 0; i < kSequenceTrackDepthLimit; ++i) {
        SequenceTrackRecord parent = Track("GMGroupTrack", "level");
        parent.children = {std::move(deep)};
        deep = std::move(parent);
    }
    s.tracks = {deep};
    EXPECT_NE(Load({s}).find("tracks nested deeper than 256 levels"), std::string::npos);

    // Every cut of a full file is refused or read, never past its end.
    SequenceRecord full;
    full.name = "full";
    SequenceTrackRecord real = Track("GMRealTrack", "r");
    SequenceKeyRecord k;
    k.embeddedCurve = gamedata::AnimCurveRecord{"", {{"e", 2, 2, {{0, 0}, {1, 1}}}}};
    real.keyframes = {Keyframe(0, {k})};
    // Uses the curve both as owned and as embedded, and the lines around it add tags, messages,
    // moments and an event function, so that the cuts fall into many kinds of data.
    real.ownedCurves = {{"MVAnimCurve", *k.embeddedCurve}};
    real.tags = {{0, 1}, {1}};
    full.tracks = {real, Track("GMTextTrack", "t", {Keyframe(1)})};
    full.messages = {Keyframe(1)};
    full.moments = {Keyframe(1)};
    full.eventFunctions = {{0, "seq_known"}};
    gamedata::Writer whole;
    gamedata::WriteSeqn(whole, {full});
    const std::vector<uint8_t> file = whole.Bytes();
    const uint32_t at = whole.ChunkOffset("SEQN") + 8;
    // Steps in whole 32-bit words. The first cut leaves no chunk content at all, and the uncut
    // file is not part of the loop.
    for (size_t cut = at; cut < file.size(); cut += 4) {
        // The buffer is made to end at the cut, so a read beyond it would also leave the data and
        // not quietly find the rest of the file.
        bytes_.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        // An earlier cut may have loaded part of the sequence, which must not mix with the next
        // attempt.
        Sequence_Shutdown();
        GameFileImage image(bytes_.data(), bytes_.size());
        // The cursor is given its range directly, because the chunk header in the file still
        // states the size before the cut.
        Sequence_LoadChunk(GameFileCursor(image, "SEQN", at, cut));
        if (image.Failed()) {
            EXPECT_EQ(image.Error().rfind("Bad data file: chunk SEQN offset 0x", 0), 0u) << image.Error();
        }
    }
}

}  // namespace sequence_reader_test
