// The script properties of sequences, tracks, keyframes, keys, sequence instances and evaluation
// nodes: range rules, array properties written whole, the colour packings and the messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/sequence.h"
#include "anim/sequence_state.h"
#include "anim/sequence_track.h"
#include "anim/track_eval.h"
#include "core/console.h"
#include "core/game_file_cursor.h"
#include "gamedata/seqn.h"
#include "support/builtin_call.h"
#include "support/console_capture.h"
#include "support/error_capture.h"
#include "support/property_access.h"
#include "support/value_fixtures.h"

namespace sequence_properties_test {

Value R(double x) { return Value::Real(x); }
Value O(QZObjectBase* o) { return Prop_Object(o); }

// Gives an empty vector for a value that is not an array, so a comparison fails with a readable
// mismatch instead of following arr. Items are read through their real member, so it fits arrays
// of reals.
std::vector<double> Reals(const Value& v)
{
    std::vector<double> out;
    if (RValue_GetKind(v.p()) != KIND_ARRAY) return out;
    for (int32_t i = 0; i < v->arr->length; ++i) out.push_back(v->arr->items[i].real);
    return out;
}
// The value must be an array of objects: unlike Reals, nothing here checks the kind before arr is
// followed. A property that reads -1 must not be passed in.
std::vector<QZObjectBase*> Objects(const Value& v)
{
    std::vector<QZObjectBase*> out;
    for (int32_t i = 0; i < v->arr->length; ++i) out.push_back(v->arr->items[i].obj);
    return out;
}

// Tests share the global sequence and curve tables, so the tables are emptied before and after
// each test. Tests rely on this when they expect the first sequence to have index 0.
class SequenceProperties : public ::testing::Test {
protected:
    void SetUp() override { Sequence_Shutdown(); }
    void TearDown() override
    {
        Sequence_Shutdown();
        // Runs after the shutdown because objects still held by the tables would survive a
        // collection. The tests never delete what they create with new; it is left to this call.
        GC_FullCollect();
    }

    // Reads a "SEQN" chunk of one sequence with top-level tracks named as given, in chunk order.
    CSequence* ReadSequence(const std::vector<const char*>& trackNames)
    {
        gamedata::SequenceRecord s;
        s.name = "seq_read";
        for (const char* name : trackNames) {
            gamedata::SequenceTrackRecord t;
            t.name = name;
            s.tracks.push_back(t);
        }
        gamedata::Writer w;
        gamedata::WriteSeqn(w, {s});
        // The image is built over this buffer's pointer and size, so the bytes must stay unchanged
        // until the chunk has been read.
        bytes_ = w.Bytes();
        GameFileImage image(bytes_.data(), bytes_.size());
        GameFileChunk chunk;
        for (GameFileChunkWalk walk(image); walk.Next(chunk);)
            if (chunk.tag == GameFile_Tag("SEQN")) Sequence_LoadChunk(GameFileCursor(image, chunk));
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns
        // a pointer. The caller has to check for null itself.
        EXPECT_EQ(image.Error(), "");
        return SequenceManager::GetSequence(0);
    }

    // Casts each entry to a track without a check, so pass only what a "tracks" property returned.
    std::vector<std::string> Names(const Value& tracks)
    {
        std::vector<std::string> names;
        for (QZObjectBase* t : Objects(tracks)) names.emplace_back(OwnedText_Get(static_cast<CSequenceBaseTrack*>(t)->name));
        return names;
    }

    std::vector<uint8_t> bytes_;
    // Collects the script errors. Tests take the text right after the call that should fail, so
    // that one message cannot stand in for another.
    ErrorScope errors_{false};
};

// Two ways of handling bad values are told apart here. The mode properties refuse the write, keep
// the old value and print a line; length and volume turn negatives, and NAN for volume, into 0
// without a message. playbackSpeed has no lower limit at zero.
TEST_F(SequenceProperties, SequenceFieldsKeepTheirRanges)
{
    CSequence* s = SequenceManager::CreateSequence();
    // A start value other than 0 shows that a refused write keeps the old mode: writing 3 must
    // read 1, while a reset would read 0.
    s->loopmode = 1;
    ConsoleCapture debug(DebugConsole);
    const struct {
        const char* property;
        double written, read;
        const char* line;
    } cases[] = {
        {"loopmode", 3, 1, "Trying to set loopmode property of sequence to out-of-bounds value 3.000000\n"},
        {"loopmode", -1, 1, "Trying to set loopmode property of sequence to out-of-bounds value -1.000000\n"},
        {"loopmode", 2, 2, ""},
        {"playbackSpeedType", 2, 0, "Trying to set playbackSpeedType property of sequence to out-of-bounds value 2.000000\n"},
        {"length", -5, 0, ""},
        {"length", 12.5, 12.5, ""},
        {"volume", -1, 0, ""},
        {"volume", NAN, 0, ""},
        {"playbackSpeed", -2, -2, ""},
        {"xorigin", 7.5, 7.5, ""},
    };
    // The cases share one sequence, so their order counts. The refused loopmode values come before
    // the accepted 2; after it they would read 2 and not 1.
    for (const auto& c : cases) {
        // Emptied per case, so the comparison below covers just this write and read, and an empty
        // expected line proves that nothing was printed.
        debug.Clear();
        Prop_Set(s, c.property, R(c.written));
        EXPECT_EQ(Prop_Get(s, c.property)->real, c.read) << c.property << " " << c.written;
        EXPECT_EQ(debug.text(), c.line) << c.property;
    }
    Prop_Set(s, "name", Value::Str("seq_named"));
    EXPECT_EQ(Test_Text(Prop_Get(s, "name")), "seq_named");
    // Range refusals go to the debug console and must not raise script errors, so nothing has
    // gathered up to here.
    EXPECT_EQ(errors_.Take(), "");
    // A keyframe array of the sequence is read whole only.
    Prop_Get(s, "messageEventKeyframes", 0);
    EXPECT_NE(errors_.Take().find("trying to index a property which is not an array"), std::string::npos);
}

// Chunk order A, B reads B, A; written back to the sequence the list turns again, written to a
// track it keeps the array's order. A wrong entry changes nothing.
TEST_F(SequenceProperties, TrackListsAreWrittenWhole)
{
    CSequence* s = ReadSequence({"A", "B"});
    ASSERT_NE(s, nullptr);
    // This one array is written to the group, then to the sequence, and serves as the value of the
    // refused element write, so the orders below can be compared directly.
    Value read = Prop_Get(s, "tracks");
    EXPECT_EQ(Names(read), (std::vector<std::string>{"B", "A"}));
    // Index 1 of B, A is A, the first track in the chunk and the last in the list.
    EXPECT_EQ(Prop_Get(s, "tracks", 1)->obj, s->lastTrack);

    CSequenceBaseTrack* group = SequenceTrack_Create(TRACK_GROUP);
    Prop_Set(group, "tracks", read);
    EXPECT_EQ(Names(Prop_Get(group, "tracks")), (std::vector<std::string>{"B", "A"}));
    // Writing the list also has to set the parent of the tracks, or the tree would be linked
    // downwards only.
    EXPECT_EQ(group->firstChild->parent, group);
    // The array holds B, A, and the sequence reads A, B afterwards. Writing back what was just
    // read therefore reverses a sequence's tracks, while the group above kept the order.
    Prop_Set(s, "tracks", read);
    EXPECT_EQ(Names(Prop_Get(s, "tracks")), (std::vector<std::string>{"A", "B"}));

    // Entry 0 is a valid track, so a setter that stored entries while checking them would leave
    // the group in the list. The names read below show that the old list stays.
    Prop_Set(s, "tracks", Test_Array({O(group), R(4)}));
    EXPECT_NE(errors_.Take().find("Entry 1 in array passed to tracks property is not a track"), std::string::npos);
    EXPECT_EQ(Names(Prop_Get(s, "tracks")), (std::vector<std::string>{"A", "B"}));
    // The index alone causes the refusal; the same array was accepted without one above.
    Prop_Set(s, "tracks", read, 0);
    EXPECT_NE(errors_.Take().find("Can't currently set an individual element of the tracks property"), std::string::npos);
    Prop_Get(s, "tracks", 2);
    EXPECT_NE(errors_.Take().find("trying to access index 2 from an array with 2 elements"), std::string::npos);
}

TEST_F(SequenceProperties, TrackNamesFlagsAndTypes)
{
    CSequenceBaseTrack* t = SequenceTrack_Create(TRACK_GRAPHIC);
    // Setting the name also sets subType. The second name, "colour", must bring it back to 0 and
    // not leave the subtype of the earlier name.
    Prop_Set(t, "name", Value::Str("IMAGE_INDEX"));
    EXPECT_EQ(Prop_Get(t, "subType")->real, SEQPROP_IMAGE_INDEX);
    Prop_Set(t, "name", Value::Str("colour"));
    EXPECT_EQ(Prop_Get(t, "subType")->real, 0);
    Prop_Set(t, "type", R(5));  // read-only
    EXPECT_EQ(Prop_Get(t, "type")->real, TRACK_GRAPHIC);
    // The kind is compared because traits reads as an int32, not as a real like the properties
    // around it.
    EXPECT_EQ(RValue_GetKind(Prop_Get(t, "traits").p()), static_cast<uint32_t>(KIND_INT32));

    Prop_Set(t, "visible", Value::Bool(false));
    // The repeat is deliberate. A false "visible" is stored as a tag, and writing it twice must
    // leave one tag, or a later true might remove only one of two.
    Prop_Set(t, "visible", Value::Bool(false));
    ASSERT_NE(t->tags, nullptr);
    EXPECT_EQ(t->tags->count, 1);
    EXPECT_EQ(Prop_Get(t, "visible")->real, 0);
    EXPECT_EQ(Prop_Get(t, "enabled")->real, 1);
    // Traces the tag count: one tag for visible, a second for enabled, then visible true takes its
    // own away, leaving 1. The reads below show that the right tag went.
    Prop_Set(t, "enabled", Value::Bool(false));
    Prop_Set(t, "visible", Value::Bool(true));
    EXPECT_EQ(t->tags->count, 1);
    EXPECT_EQ(Prop_Get(t, "visible")->real, 1);
    EXPECT_EQ(Prop_Get(t, "enabled")->real, 0);
    EXPECT_EQ(Prop_Get(t, "linked")->real, 0);
    EXPECT_EQ(Prop_Get(t, "linkedTrack")->real, -1);

    // The clip mask takes only a mask track as mask; the parameter tracks keep their mode range.
    CSequenceBaseTrack* clip = SequenceTrack_Create(TRACK_CLIPMASK);
    CSequenceBaseTrack* mask = SequenceTrack_Create(TRACK_CLIPMASK_MASK);
    EXPECT_STREQ(clip->className, "SequenceClipMaskTrack");
    // t is a graphic track: being a track is not enough to be a mask. The subject still reads -1
    // after both writes, so setting the mask does not touch it.
    Prop_Set(clip, "mask", O(t));
    EXPECT_NE(errors_.Take().find("Attempting to set mask track to an invalid value"), std::string::npos);
    Prop_Set(clip, "mask", O(mask));
    EXPECT_EQ(Prop_Get(clip, "mask")->obj, mask);
    EXPECT_EQ(Prop_Get(clip, "subject")->real, -1);

    auto* real = static_cast<CSequenceRealTrack*>(SequenceTrack_Create(TRACK_REAL));
    EXPECT_STREQ(real->className, "SequenceRealTrack");
    // Captures from here on, so the text compared below is exactly the line of the refused 5. The
    // accepted 1 prints nothing.
    ConsoleCapture debug(DebugConsole);
    Prop_Set(real, "interpolation", R(1));
    Prop_Set(real, "interpolation", R(5));
    EXPECT_EQ(real->interpolation, 1);
    EXPECT_EQ(debug.text(), "Trying to set interpolation property of track to out-of-bounds value 5.000000\n");
}

TEST_F(SequenceProperties, KeyframesAreStoredInTheScriptsOrder)
{
    auto* t = static_cast<CSequenceGraphicTrack*>(SequenceTrack_Create(TRACK_GRAPHIC));
    // Starts the store with one keyframe, so the write below has to grow it and also keep an
    // object it already held.
    ASSERT_TRUE(t->keyframes->AddKeyframe(0, 1, false, KeyChannelMap_New()));
    KeyframeBase* first = t->keyframes->At(0);
    EXPECT_EQ(Prop_Get(t, "keyframes", 0)->obj, first);
    auto* late = new Keyframe<CGraphicTrackKey>();
    auto* early = new Keyframe<CGraphicTrackKey>();
    Prop_Set(late, "frame", R(30));
    Prop_Set(early, "frame", R(10));
    // The frames run 30, 10, 0, so a store that sorted by frame would return another order than
    // the one written.
    Prop_Set(t, "keyframes", Test_Array({O(late), O(early), O(first)}));
    EXPECT_EQ(Objects(Prop_Get(t, "keyframes")), (std::vector<QZObjectBase*>{late, early, first}));
    // At least the three stored entries must fit. How far the store grows beyond that is left
    // open.
    EXPECT_GE(t->keyframes->capacity, 3);

    // The store's own member is the same array.
    EXPECT_EQ(Prop_Get(t->keyframes, "keyframes")->arr->length, 3);
    // The array is refused as a whole: the valid first entry must not cut the store down to one
    // keyframe, so the count stays 3.
    Prop_Set(t, "keyframes", Test_Array({O(late), R(2)}));
    EXPECT_NE(errors_.Take().find("Invalid value found in keyframe array passed to keyframes property"), std::string::npos);
    EXPECT_EQ(t->keyframes->count, 3);
    Prop_Get(t, "keyframes", 3);
    EXPECT_NE(errors_.Take().find("trying to access index 3 from an array with 3 elements"), std::string::npos);
    // Tracks without keys read -1 and refuse writes.
    CSequenceBaseTrack* group = SequenceTrack_Create(TRACK_GROUP);
    EXPECT_EQ(Prop_Get(group, "keyframes")->real, -1);
    // Even an empty array is refused, since the group has no key store to clear.
    Prop_Set(group, "keyframes", Test_Array({}));
    EXPECT_NE(errors_.Take().find("Track data is corrupted"), std::string::npos);
}

// Cached evaluation notices keyframes a script wrote, though they are older than the cache.
TEST_F(SequenceProperties, WrittenKeyframesReachTheChannelCache)
{
    auto* t = static_cast<CSequenceRealTrack*>(SequenceTrack_Create(TRACK_REAL));
    // Two keyframes on channel 0, at frame 0 with value 1 and at frame 10 with value 5. The values
    // differ, so the result tells which keyframe was used.
    for (float frame : {0.0f, 10.0f}) {
        auto* key = new CRealTrackKey();
        key->channel = 0;
        key->value = frame == 0 ? 1.0f : 5.0f;
        KeyChannelMap* map = KeyChannelMap_New();
        KeyChannelMap_Put(map, key);
        ASSERT_TRUE(t->keyframes->AddKeyframe(frame, 10, false, map));
    }
    float value = 0;
    // This call has to come before the script's write, because it fills the cache that the write
    // must make stale.
    ASSERT_TRUE(t->EvaluateChannel(0, 0, 20, &value));
    EXPECT_EQ(value, 1);
    // Keeps just the keyframe at frame 10. The evaluation below uses the same arguments as before,
    // so only the changed array can turn 1 into 5; a stale cache would still give 1.
    Prop_Set(t, "keyframes", Test_Array({O(t->keyframes->At(1))}));
    ASSERT_TRUE(t->EvaluateChannel(0, 0, 20, &value));
    EXPECT_EQ(value, 5);
}

TEST_F(SequenceProperties, KeyframeChannels)
{
    auto* k = new Keyframe<CRealTrackKey>();
    k->channels = KeyChannelMap_New();
    std::vector<CRealTrackKey*> keys;
    // Put in out of order on purpose: the map must hand the keys out by rising channel, 0, 2, 3.
    // The keys vector keeps the order of insertion, so keys[1] is the one on channel 0.
    for (int32_t channel : {3, 0, 2}) {
        auto* key = new CRealTrackKey();
        key->channel = channel;
        KeyChannelMap_Put(k->channels, key);
        keys.push_back(key);
    }
    std::vector<double> channels;
    for (QZObjectBase* key : Objects(Prop_Get(k, "channels"))) channels.push_back(static_cast<CTrackKeyBase*>(key)->channel);
    EXPECT_EQ(channels, (std::vector<double>{0, 2, 3}));
    // The first key is the one on the lowest channel, not the one put in first, and index 0 of the
    // property must agree with it.
    EXPECT_EQ(Prop_Get(k, "channels", 0)->obj, k->FirstKeyBase());

    // Two keys on one channel: the later stays.
    auto* other = new CRealTrackKey();
    other->channel = 0;
    // Both keys are on channel 0, so one remains. The keys on channels 2 and 3 go as well, because
    // the written array replaces the whole map.
    Prop_Set(k, "channels", Test_Array({O(keys[1]), O(other)}));
    EXPECT_EQ(k->channels->count, 1);
    EXPECT_EQ(k->KeyBase(0), other);
    // Entry 1 is the keyframe itself, a script object but no key, so the check has to look at the
    // class and not only at the kind of value.
    Prop_Set(k, "channels", Test_Array({O(other), O(k)}));
    EXPECT_NE(errors_.Take().find("Entry 1 in array passed to channels property is not an keyframe channel"), std::string::npos);
    EXPECT_EQ(k->KeyBase(0), other);

    Prop_Set(k, "stretch", Value::Bool(true));
    EXPECT_EQ(Prop_Get(k, "stretch")->real, 1);
    Prop_Get(k, "frame", 0);
    EXPECT_NE(errors_.Take().find("trying to index a property which is not an array"), std::string::npos);
}

// The array is ordered top byte first, then from the lowest byte upwards: 0xFF0000FF reads {1, 1,
// 0, 0}. Both spellings, "color" and "colour", reach the same field.
TEST_F(SequenceProperties, ColourKeysPackAlphaHigh)
{
    auto* key = new CColorTrackKey();
    key->colour = static_cast<int32_t>(0xFF0000FFu);
    // Set to a real index so that the colour write below can be seen to cut the key loose from its
    // curve by putting -1 there.
    key->curve.curveIndex = 2;
    EXPECT_EQ(Reals(Prop_Get(key, "color")), (std::vector<double>{1, 1, 0, 0}));
    EXPECT_EQ(Prop_Get(key, "colour", 0)->real, 1);
    // 0.5 * 255 is 127.5 and the fraction is dropped, giving 0x7F in the top byte. The 1 becomes
    // 0xFF in the lowest byte.
    Prop_Set(key, "colour", Test_Reals({0.5, 1, 0, 0}));
    EXPECT_EQ(static_cast<uint32_t>(key->colour), 0x7F0000FFu);
    EXPECT_EQ(key->curve.curveIndex, -1);
    // 1.5 * 255 is 382.5, cut to 382 or 0x17E; the low byte 0x7E is the 126 expected below. Values
    // above 1 are not clamped.
    Prop_Set(key, "color", Test_Reals({1.5, 0, 0, 0}));  // bytes wrap
    EXPECT_EQ(static_cast<uint32_t>(key->colour) >> 24, 126u);
    for (int index : {4, -1}) {
        Prop_Get(key, "colour", index);
        EXPECT_NE(errors_.Take().find("trying to access index " + std::to_string(index) + " from an array with 4 elements"),
                  std::string::npos);
    }
    // One element short. The top byte must still be 126 afterwards, so a refused array changes
    // nothing.
    Prop_Set(key, "color", Test_Reals({1, 1, 1}));
    EXPECT_NE(errors_.Take().find("Invalid array passed to color property"), std::string::npos);
    EXPECT_EQ(static_cast<uint32_t>(key->colour) >> 24, 126u);

    // A curve in no table becomes the key's embedded curve; a table curve is referred to by index.
    auto* loose = new CAnimCurve();
    CAnimCurve* listed = AnimCurve_Create();
    Prop_Set(key, "curve", O(loose));
    EXPECT_TRUE(key->curve.curveEmbedded);
    EXPECT_EQ(Prop_Get(key, "curve")->obj, loose);
    // Writing an index has to clear both the embedded flag and the pointer, or the key would still
    // hold the loose curve next to the table index.
    Prop_Set(key, "curve", R(listed->index));
    EXPECT_FALSE(key->curve.curveEmbedded);
    EXPECT_EQ(key->curve.embeddedCurve, nullptr);
    EXPECT_EQ(Prop_Get(key, "curve")->obj, listed);
    Prop_Set(key, "curve", R(40));
    EXPECT_NE(errors_.Take().find("Invalid curve passed to curve property of keyframe channel"), std::string::npos);
}

TEST_F(SequenceProperties, KeyDataOfTheOtherClasses)
{
    auto* text = new CTextTrackKey();
    EXPECT_STREQ(text->className, "SequenceTextKeyframeData");
    // V is written before H, so reading V back shows that the second write leaves the first alone.
    // The reads use i32 because these values are integers; a real 2 would show other bits there.
    Prop_Set(text, "alignmentV", R(1));
    Prop_Set(text, "alignmentH", R(2));
    EXPECT_EQ(Prop_Get(text, "alignmentH")->i32, 2);
    EXPECT_EQ(Prop_Get(text, "alignmentV")->i32, 1);
    Prop_Set(text, "text", Value::Str("hello"));
    EXPECT_EQ(Test_Text(Prop_Get(text, "text")), "hello");

    auto* real = new CRealTrackKey();
    // A value written by script must also detach the key from its curve, as with colours, so the
    // index starts at 0 to make the change to -1 visible.
    real->curve.curveIndex = 0;
    Prop_Set(real, "value", R(2.5));
    EXPECT_EQ(Prop_Get(real, "value")->real, 2.5);
    EXPECT_EQ(real->curve.curveIndex, -1);

    auto* message = new CMessageEventKey();
    Prop_Set(message, "events", Test_Texts({"a", "b"}));
    EXPECT_EQ(Test_Text(Prop_Get(message, "events", 1)), "b");
    Prop_Set(message, "events", Test_Array({Value::Str("c"), R(1)}));
    EXPECT_NE(errors_.Take().find("Entry 1 in array passed to events property is not a string"), std::string::npos);
    Prop_Get(message, "events", 2);
    EXPECT_NE(errors_.Take().find("Trying to access entry 2 in an array with 2 elements"), std::string::npos);

    auto* nested = new CSequenceTrackKey();
    EXPECT_EQ(Prop_Get(nested, "sequence")->real, -1);
    CSequence* s = SequenceManager::CreateSequence();
    Prop_Set(nested, "sequence", O(s));
    EXPECT_EQ(Prop_Get(nested, "sequence")->obj, s);
    // One sequence was created, so index 9 names none. The property takes a sequence object or an
    // index, but the index must exist.
    Prop_Set(nested, "sequence", R(9));
    EXPECT_NE(errors_.Take().find("Invalid sequence passed to sequence property of keyframe channel"), std::string::npos);

    auto* audio = new CAudioTrackKey();
    // The fraction is dropped, not rounded: 4.7 reads 4 and not 5.
    Prop_Set(audio, "soundIndex", R(4.7));
    EXPECT_EQ(Prop_Get(audio, "soundIndex")->real, 4);
    EXPECT_EQ(Prop_Get(audio, "channel")->real, -1);
}

TEST_F(SequenceProperties, InstanceHeadAndVolume)
{
    CSequence* s = SequenceManager::CreateSequence();
    s->length = 60;
    CSequenceInstance* inst = SequenceManager::CreateInstance();
    // An instance refers to its sequence by index. It must be set before the cases run, since the
    // upper limit of headPosition, 60, is the length of that sequence.
    inst->sequence = s->index;
    const struct {
        const char* property;
        double written, read;
    } cases[] = {
        {"headPosition", -5, 0},
        {"headPosition", 90, 60},
        {"headPosition", 12.5, 12.5},
        {"headDirection", -0.25, -1},
        {"headDirection", 0, -1},
        {"headDirection", 3, 1},
        {"volume", -1, 0},
        {"volume", 3, 3},
        {"speedScale", -2, -2},
    };
    // headPosition is held between 0 and the length, headDirection keeps only a sign, with 0
    // counting as -1, volume has a lower limit alone and speedScale has none.
    for (const auto& c : cases) {
        Prop_Set(inst, c.property, R(c.written));
        EXPECT_EQ(Prop_Get(inst, c.property)->real, c.read) << c.property << " " << c.written;
    }
    // Setting the head moves the previous position along with it; 12.5 is the last headPosition
    // written above.
    EXPECT_EQ(inst->prevHeadPosition, 12.5f);
    EXPECT_EQ(Prop_Get(inst, "sequence")->obj, s);
    EXPECT_EQ(Prop_Get(inst, "elementID")->real, -1);

    ConsoleCapture debug(DebugConsole);
    // An unknown index is reported on the debug console and the old sequence stays, which the read
    // after the destruction relies on.
    Prop_Set(inst, "sequence", R(7));
    EXPECT_EQ(debug.text(), "sequence property - specified sequence does not exist\n");
    // With its sequence gone the instance no longer reads an object but the bare index it stored,
    // 0 for the first sequence of the test.
    SequenceManager::DestroySequence(s);
    EXPECT_EQ(Prop_Get(inst, "sequence")->real, 0);  // the old index
}

TEST_F(SequenceProperties, EvalNodes)
{
    auto* node = new TrackEvalNode();
    node->track = SequenceTrack_Create(TRACK_GRAPHIC);
    node->spriteIndex = 3;
    EXPECT_EQ(Prop_Get(node, "instanceID")->real, -4);
    EXPECT_EQ(Prop_Get(node, "spriteIndex")->real, 3);
    // The field still holds 3, but the kind of track decides what the property shows, so the same
    // node now reads -1.
    node->track = SequenceTrack_Create(TRACK_INSTANCE);
    EXPECT_EQ(Prop_Get(node, "spriteIndex")->real, -1);
    Prop_Set(node, "frameSizeX", R(5));  // a text property on another node
    EXPECT_EQ(node->frameSizeX, 0);

    // A number is unpacked into four parts with the low byte last: 255 gives {0, 0, 0, 1}. In the
    // colour key test the low byte comes second, so the two layouts must not be mixed up.
    Prop_Set(node, "coloradd", R(255));
    EXPECT_EQ(Reals(Prop_Get(node, "coloradd")), (std::vector<double>{0, 0, 0, 1}));
    EXPECT_TRUE(node->evaluatedMask & 0x200);
    // Written under one spelling and read under the other. The 2 stays a 2, so factors above 1 are
    // not clamped.
    Prop_Set(node, "colourmultiply", Test_Reals({1, 2, 0, 0}));
    EXPECT_EQ(Reals(Prop_Get(node, "colormultiply")), (std::vector<double>{1, 2, 0, 0}));
    Prop_Set(node, "colormultiply", Test_Reals({1, 2}));
    EXPECT_NE(errors_.Take().find("Invalid array passed to colorMultiply property"), std::string::npos);

    // Setting a position must show up in the matrix, whose element 12 holds the x translation.
    Prop_Set(node, "posx", R(10));
    EXPECT_EQ(Prop_Get(node, "matrix", 12)->real, 10);
    // 16 is the first index past the end. The write and the read word their messages differently,
    // "Trying" against "trying", so both are checked.
    Prop_Set(node, "matrix", R(1), 16);
    EXPECT_NE(errors_.Take().find("Trying to access index 16 from an array with 16 elements"), std::string::npos);
    Prop_Get(node, "matrix", 16);
    EXPECT_NE(errors_.Take().find("trying to access index 16 from an array with 16 elements"), std::string::npos);
    Prop_Set(node, "matrix", R(4), 13);
    EXPECT_EQ(node->matrix[13], 4);
    // Compared with the whole mask, because a bare test of the and would already pass with one of
    // the three bits set.
    EXPECT_EQ(node->evaluatedMask & 0xC100u, 0xC100u);
    EXPECT_EQ(Prop_Get(node, "parent")->real, -1);
    // Without active tracks the property is an empty array, not the -1 that a missing parent
    // reads.
    EXPECT_EQ(Prop_Get(node, "activeTracks")->arr->length, 0);
}

}  // namespace sequence_properties_test
