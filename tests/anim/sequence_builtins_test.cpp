// The sequence, track, keyframe, key and animation-curve built-ins: finding by name, the setters'
// rules, what the data file's objects refuse, creation by type, keyframe descriptions and the
// curve-channel look-ups, with their messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/sequence.h"
#include "anim/sequence_builtins.h"
#include "anim/sequence_state.h"
#include "anim/sequence_track.h"
#include "data/ds.h"
#include "data/ds_map.h"
#include "data/ds_native.h"
#include "script/builtins.h"
#include "support/builtin_call.h"
#include "support/ds_map_read.h"
#include "support/error_capture.h"
#include "support/property_access.h"
#include "support/value_fixtures.h"

namespace sequence_builtins_test {

// R, S and O wrap a number, a string and an object as arguments, so a test can name the same
// sequence by index, by name or by struct.
Value R(double x) { return Value::Real(x); }
Value S(const char* s) { return Value::Str(s); }
Value O(QZObjectBase* o) { return Prop_Object(o); }

class SequenceBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts from empty tables, because the tests below use fixed numbers such as 30 and 40 as
        // indices that must name nothing.
        Sequence_Shutdown();
        Code_Function_Clear();
        // Registers the routines from the module's own rows, so the names and argument counts
        // under test are the real ones.
        for (const BuiltinRow& row : Sequence_BuiltinRows()) Code_Function_Add(row.name, row.routine, row.argumentCount, false);
    }
    void TearDown() override
    {
        // The maps made by the keyframe descriptions are not destroyed by their test, so they are
        // cleared here.
        DS_ClearAll();
        Sequence_Shutdown();
        Code_Function_Clear();
        GC_FullCollect();
    }
    static CSequence* Named(const char* name)
    {
        CSequence* s = SequenceManager::CreateSequence();
        s->name = name;
        return s;
    }
};

TEST_F(SequenceBuiltins, SequencesByNameAndTheirSetters)
{
    // Made first, so that the look-up of seq_run has to pass over a sequence with another name.
    Named("seq_walk");
    CSequence* run = Named("seq_run");
    ErrorScope errors(false);
    EXPECT_EQ(Test_Call("sequence_get", {S("seq_run")})->obj, run);
    // Names are compared with their case. A miss gives -1 and, for this built-in, a message as
    // well.
    EXPECT_EQ(Test_Call("sequence_get", {S("SEQ_RUN")})->real, -1);
    EXPECT_NE(errors.Take().find("sequence_get() - specified sequence not valid"), std::string::npos);

    // The setters take a name, a struct or an index alike. The length drops its fraction (12.7
    // becomes 12), a negative speed becomes 0, and the loop mode is stored as given, even 7.
    Test_Call("sequence_length", {S("seq_run"), R(12.7)});
    Test_Call("sequence_fps", {O(run), R(-5)});
    Test_Call("sequence_loopmode", {R(run->index), R(7)});
    Test_Call("sequence_name", {O(run), S("seq_sprint")});
    EXPECT_EQ(run->length, 12);
    EXPECT_EQ(run->playbackSpeed, 0);
    EXPECT_EQ(run->loopmode, 7);
    EXPECT_EQ(Test_Text(Test_Call("sequence_get_name", {R(run->index)})), "seq_sprint");
    // The look-up uses the name of the moment, so the renamed sequence is found under its new one.
    EXPECT_EQ(Test_Call("sequence_get_length", {S("seq_sprint")})->real, 12);
    // Unlike sequence_get, this getter gives -1 for an unknown name without a message, which the
    // empty Take() below confirms.
    EXPECT_EQ(Test_Call("sequence_get_fps", {S("seq_missing")})->real, -1);
    EXPECT_EQ(errors.Take(), "");

    CSequenceBaseTrack* a = SequenceTrack_Create(TRACK_GROUP);
    CSequenceBaseTrack* b = SequenceTrack_Create(TRACK_GROUP);
    // Each push goes to the front, so b, pushed last, is listed first.
    run->PushTrackFront(a);
    run->PushTrackFront(b);
    EXPECT_EQ(Test_Text(Test_Call("sequence_get_tracks", {O(run)})), "[ " + std::to_string(b->id) + "," + std::to_string(a->id) + " ]");
}

TEST_F(SequenceBuiltins, CreateExistAndDestroy)
{
    CSequence* fromData = Named("seq_data");
    // The flag marks a sequence as part of the game's data, which scripts may not destroy.
    fromData->fromGameData = true;
    Value made = Test_Call("sequence_create", {});
    // Must stop the test on failure, since the next line reads the value as an object.
    ASSERT_EQ(RValue_GetKind(made.p()), static_cast<uint32_t>(KIND_OBJECT));
    EXPECT_STREQ(made->obj->className, "Sequence");
    EXPECT_EQ(Test_Call("sequence_exists", {made})->real, 1);
    // Each call must give its message. The results are only checked to be 0 or less, because some
    // of these built-ins fail with 0 and others with -1.
    Test_ExpectReports(
        {
            {"sequence_destroy", {O(fromData)}, "sequence_destroy() - can't delete a sequence created in the IDE"},
            {"sequence_destroy", {R(40)}, "sequence_destroy() - specified sequence not valid"},
            {"sequence_exists", {}, "sequence_exists() - requires a sequence ID or struct"},
            {"sequence_track_new", {R(12)}, "Unsupported track type"},
            {"sequence_keyframe_new", {R(8)}, "Unsupported keyframe type"},
            {"sequence_keyframedata_new", {R(0)}, "Unsupported keyframe type"},
            {"animcurve_channel_evaluate",
             {O(AnimCurve_Create()), R(0.5)},
             "animcurvechannel_evaluate() - first parameter is not valid animation curve channel"},
        },
        [](const ReportCase& c, const Value& result) { EXPECT_LE(result->real, 0) << c.name; });
    // The refused destroy must also have left the sequence in its table.
    EXPECT_EQ(SequenceManager::GetSequence(fromData->index), fromData);
    Test_Call("sequence_destroy", {made});
    // The script value still refers to the object after the destroy, yet the sequence no longer
    // counts as existing.
    EXPECT_EQ(Test_Call("sequence_exists", {made})->real, 0);
    // A struct of another kind is simply not a sequence.
    EXPECT_EQ(Test_Call("sequence_exists", {O(SequenceTrack_Create(TRACK_GROUP))})->real, 0);
}

TEST_F(SequenceBuiltins, NewObjectsByType)
{
    // Types without a class of their own fall back to the common one: data type 16 gives
    // SequenceKeyframeData and track type 11 gives SequenceTrack.
    const struct {
        const char* builtin;
        int32_t type;
        const char* className;
    } cases[] = {
        {"sequence_keyframedata_new", 18, "SequenceParticleKeyframeData"},
        {"sequence_keyframedata_new", 15, "SequenceMessageEventKeyframeData"},
        {"sequence_keyframedata_new", 16, "SequenceKeyframeData"},
        {"sequence_keyframe_new", 4, "SequenceKeyframe"},
        {"sequence_track_new", 3, "SequenceRealTrack"},
        {"sequence_track_new", 8, "SequenceClipMaskTrack"},
        {"sequence_track_new", 11, "SequenceTrack"},
    };
    for (const auto& c : cases) {
        Value made = Test_Call(c.builtin, {R(c.type)});
        // A type that is not supported gives a number, so the kind is checked before the object is
        // read.
        ASSERT_EQ(RValue_GetKind(made.p()), static_cast<uint32_t>(KIND_OBJECT)) << c.builtin << " " << c.type;
        EXPECT_STREQ(made->obj->className, c.className) << c.builtin << " " << c.type;
    }
    Value track = Test_Call("sequence_track_new", {R(TRACK_TEXT)});
    auto* t = static_cast<CSequenceBaseTrack*>(track->obj);
    EXPECT_EQ(Test_Call("sequence_track_get_type", {track})->real, TRACK_TEXT);
    // The track getters accept a track's id as well as its struct.
    EXPECT_EQ(Test_Call("sequence_track_get_numkeyframes", {R(t->id)})->real, 0);
    EXPECT_EQ(Test_Text(Test_Call("sequence_track_get_name", {track})), "");
}

// The description of keyframe i: four common entries and the first key's by track type.
TEST_F(SequenceBuiltins, KeyframeDescriptions)
{
    // Puts the key into a keyframe at frame 5 with length 2 and returns the index of the map that
    // describes it, or -1 when there is no description.
    const auto describe = [](CSequenceBaseTrack* t, CTrackKeyBase* key) {
        KeyChannelMap* map = KeyChannelMap_New();
        KeyChannelMap_Put(map, key);
        t->GetKeyStore()->AddKeyframe(5, 2, false, map);
        return static_cast<int32_t>(Test_Call("sequence_track_get_keyframe", {O(t), R(0)})->real);
    };
    auto* text = new CTextTrackKey();
    text->text = "hi";
    // Two alignments share one number: the low byte 0x02 is the horizontal one and the next byte
    // 0x01 the vertical one.
    text->alignment = 0x0102;
    const int32_t textMap = describe(SequenceTrack_Create(TRACK_TEXT), text);
    // Guards the look-up below, which would otherwise be given the index -1.
    ASSERT_GE(textMap, 0);
    // Four common entries and five from the text key. The sequence key further down adds just one,
    // which makes 5.
    EXPECT_EQ(DsMap_Get(textMap)->Size(), 9);
    EXPECT_EQ(Test_MapReal(textMap, "alignmentV"), 1);
    EXPECT_EQ(Test_MapReal(textMap, "alignmentH"), 2);
    // The entry called key holds the keyframe's frame.
    EXPECT_EQ(Test_MapReal(textMap, "key"), 5);
    const int32_t sequenceMap = describe(SequenceTrack_Create(TRACK_SEQUENCE), new CSequenceTrackKey());
    EXPECT_EQ(DsMap_Get(sequenceMap)->Size(), 5);
    auto* colour = new CColorTrackKey();
    // As an int32_t this colour is negative (-16777216). The description must give the unsigned
    // value, 4278190080.
    colour->colour = static_cast<int32_t>(0xFF000000u);
    EXPECT_EQ(Test_MapReal(describe(SequenceTrack_Create(TRACK_COLOUR), colour), "value"), 4278190080.0);
    // A sprite frames key has no description, so no map comes back.
    EXPECT_EQ(describe(SequenceTrack_Create(TRACK_SPRITE_FRAMES), new CSpriteFramesTrackKey()), -1);
    EXPECT_EQ(Test_Call("sequence_track_get_keyframe", {R(-7), R(0)})->real, -1);
}

TEST_F(SequenceBuiltins, CurveChannels)
{
    CAnimCurve* curve = AnimCurve_Create();
    // Two channels, so that finding y has to give index 1 and not just the first entry.
    for (const char* name : {"x", "y"}) {
        auto* c = new CAnimCurveChannel();
        c->name = name;
        curve->channels.push_back(c);
    }
    // Set for the destroy case below, which must be refused for a curve from the game's data.
    curve->fromGameData = true;
    ErrorScope errors(false);
    EXPECT_EQ(Test_Call("animcurve_get_channel", {O(curve), S("y")})->obj, curve->channels[1]);
    // A name that no channel has, or a number that no curve has, gives -1 quietly. An index out of
    // range or a struct of the wrong kind gives a message, as the table below shows.
    EXPECT_EQ(Test_Call("animcurve_get_channel", {R(curve->index), S("z")})->real, -1);
    EXPECT_EQ(Test_Call("animcurve_get_channel", {R(30), R(0)})->real, -1);
    EXPECT_EQ(Test_Call("animcurve_get_channel_index", {O(curve), S("y")})->real, 1);
    EXPECT_EQ(errors.Take(), "");
    Test_ExpectReports({
        {"animcurve_get_channel", {O(curve), R(5)}, "animcurve_get_channel() - specified channel index out of range"},
        {"animcurve_get_channel",
         {O(SequenceManager::CreateSequence()), R(0)},
         "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)"},
        {"animcurve_get_channel_index", {O(curve), R(0)}, "animcurve_get_channel() - second parameter must be channel name"},
        {"animcurve_destroy", {O(curve)}, "animcurve_destroy() - can't delete a curve created in the IDE"},
        {"animcurve_get", {R(30)}, "animcurve_get() - specified curve not valid"},
    });
    Value made = Test_Call("animcurve_create", {});
    EXPECT_EQ(Test_Call("animcurve_exists", {made})->real, 1);
    Test_Call("animcurve_destroy", {made});
    EXPECT_EQ(Test_Call("animcurve_exists", {made})->real, 0);
    // animcurve_get hands back a struct without consulting the table, whereas animcurve_exists
    // answers 0 for the same value.
    EXPECT_EQ(Test_Call("animcurve_get", {made})->obj, made->obj);  // a curve in no table is still handed back
    Value channel = Test_Call("animcurve_channel_new", {});
    // A new channel has no points and evaluates to 0.
    EXPECT_EQ(Test_Call("animcurve_channel_evaluate", {channel, R(0.5)})->real, 0);
}

}  // namespace sequence_builtins_test
