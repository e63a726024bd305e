// The sequence, track, keyframe, key and animation-curve built-ins.
#include "anim/sequence_builtins.h"

#include <string>
#include <vector>

#include "anim/anim_curve.h"
#include "anim/keyframe_store.h"
#include "anim/sequence.h"
#include "anim/sequence_properties_common.h"
#include "anim/sequence_track.h"
#include "data/ds_native.h"

using namespace SequenceProps;

namespace {

// The first argument; the routines that go on after a count error treat a call without arguments
// as one with an invalid argument.
const RValue* First(int argc, const RValue* args)
{
    // Built once, on the first call, and shared by later calls, so callers get it as const. With
    // argc at 0 args[0] is never touched, and the unset kind of this value makes the argument
    // lookups below answer null instead of converting it.
    static const RValue kNone = [] {
        RValue v;
        RValue_InitUnset(&v);
        v.flags = 0;
        return v;
    }();
    return argc > 0 ? &args[0] : &kNone;
}

// A struct is resolved through ObjectOfKind, other values as a track id. Arg_GetInt32 gets a count
// of 1 and index 0 because `arg` is treated as an argument list of its own, wherever it stood in
// the call. Unset is caught before the conversion. Null means that no track was found, and callers
// must test for it.
CSequenceBaseTrack* TrackFromArgument(const RValue* arg)
{
    if (RValue_GetKind(arg) == KIND_OBJECT) return static_cast<CSequenceBaseTrack*>(ObjectOfKind(arg, OBJKIND_SEQUENCE_TRACK));
    if (RValue_GetKind(arg) == KIND_UNSET) return nullptr;
    return SequenceTrack_Find(Arg_GetInt32(1, arg, 0));
}

// Follows the steps of TrackFromArgument, with the curve table behind the index. A struct comes
// back without a check that the table still holds it, and a string is not looked up as a curve
// name.
CAnimCurve* CurveFromArgument(const RValue* arg)
{
    if (RValue_GetKind(arg) == KIND_OBJECT) return static_cast<CAnimCurve*>(ObjectOfKind(arg, OBJKIND_ANIMCURVE));
    if (RValue_GetKind(arg) == KIND_UNSET) return nullptr;
    return AnimCurve_Get(Arg_GetInt32(1, arg, 0));
}

// Puts a new array in `result`, replacing the preset a built-in has already written there. The
// resize has to come before the loop, which writes the items by position. An empty list gives an
// array of size 0, not -1.
void SetNewArray(RValue& result, const std::vector<double>& values)
{
    RValue_SetNewArray(&result, g_pCurrentSelf);
    result.arr->Resize(static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) RValue_FromReal(&result.arr->items[i], values[i]);
}

// ---- sequences ----

// A built-in of one sequence and `count` arguments: -1, the count error, then `act` when the
// first argument names a sequence.
template <class Act>
void OnSequence(RValue& result, int argc, RValue* args, int count, const char* name, Act act)
{
    // The preset is written first so that each early exit leaves -1. Setters never overwrite it,
    // so sequence_length and its like answer -1 on success too.
    RValue_FromReal(&result, -1);
    // The count is tested before args[0] is read, and `act` may read its second argument because
    // of this test.
    if (argc != count) {
        Error_Report("%s() - wrong number of arguments", name);
        return;
    }
    // An argument that names no sequence skips `act`; this helper adds no error of its own and the
    // result stays -1.
    if (CSequence* s = Resource_SequenceFromArgument(&args[0])) act(s);
}

// The script receives the sequence struct itself, not its table index; the index is reachable
// through the struct.
void F_SequenceCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_FromReal(&result, -1);
    CSequence* s = SequenceManager::CreateSequence();
    if (!s) Error_Report("sequence_create() - could not create new sequence");
    else SetObject(&result, s);
}

// A wrong count is reported but does not end the routine: without arguments, First supplies the
// unset value and the "not valid" error follows as well; with two arguments the first one is still
// acted on. The result is -1 in all cases, success included.
void F_SequenceDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 1) Error_Report("sequence_destroy() - requires a sequence ID or object");
    CSequence* s = Resource_SequenceFromArgument(First(argc, args));
    // The tests run in this order because fromGameData can only be read from a sequence that was
    // found. Sequences marked as game data are refused and stay in the table.
    if (!s) Error_Report("sequence_destroy() - specified sequence not valid");
    else if (s->fromGameData) Error_Report("sequence_destroy() - can't delete a sequence created in the IDE");
    else SequenceManager::DestroySequence(s);
}

// sequence_exists and animcurve_exists: a struct of the kind exists while its table holds it, a
// struct of another kind does not; any other value is an index.
template <class T>
void ExistsBuiltin(RValue& result, int argc, RValue* args, const char* countError, int32_t kind, bool (*held)(T*), T* (*byIndex)(int32_t))
{
    // The result has three values: -1 after a wrong count, 1 when the thing exists and 0 when it
    // does not.
    RValue_FromReal(&result, -1);
    if (argc != 1) {
        Error_Report("%s", countError);
        return;
    }
    bool exists;
    if (RValue_GetKind(&args[0]) == KIND_OBJECT) {
        // The cast relies on `kind` being the kind number of T, so the two must be passed as a
        // matching pair. A struct of another kind gives null here and therefore 0, without an
        // error.
        auto* obj = static_cast<T*>(ObjectOfKind(&args[0], kind));
        // A script can keep a struct after its table has let it go, so having the struct is not
        // enough: the table is asked whether it still holds it.
        exists = obj && held(obj);
    } else {
        // Strings take this path too and are converted to a number, so a sequence name is not
        // searched for here, unlike in sequence_get.
        exists = byIndex(Arg_GetInt32(argc, args, 0)) != nullptr;
    }
    RValue_FromReal(&result, exists ? 1 : 0);
}

void F_SequenceExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The slot is compared by pointer because an index alone proves nothing: a free-standing
    // sequence keeps the default index 0, yet slot 0 may hold a different sequence, and a freed
    // slot may have been filled again.
    ExistsBuiltin<CSequence>(
        result, argc, args, "sequence_exists() - requires a sequence ID or struct", OBJKIND_SEQUENCE,
        [](CSequence* s) { return SequenceManager::GetSequence(s->index) == s; }, SequenceManager::GetSequence);
}

// Goes on after a count error like sequence_destroy. It accepts a struct, a name or an index and
// answers the struct, so it also turns a name or an index into a struct.
void F_SequenceGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 1) Error_Report("sequence_get() - requires a sequence ID");
    if (CSequence* s = Resource_SequenceFromArgument(First(argc, args))) SetObject(&result, s);
    else Error_Report("sequence_get() - specified sequence not valid");
}

void F_SequenceGetFps(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The number is given in the unit that playbackSpeedType selects; the type itself is not part
    // of the answer.
    OnSequence(result, argc, args, 1, "sequence_get_fps", [&](CSequence* s) { RValue_FromReal(&result, s->playbackSpeed); });
}
void F_SequenceGetLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    OnSequence(result, argc, args, 1, "sequence_get_length", [&](CSequence* s) { RValue_FromReal(&result, s->length); });
}
void F_SequenceGetLoopmode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    OnSequence(result, argc, args, 1, "sequence_get_loopmode", [&](CSequence* s) { RValue_FromReal(&result, s->loopmode); });
}
void F_SequenceGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A sequence without a name answers the empty string, so a result of -1 means that the call
    // failed, not that the name is absent.
    OnSequence(result, argc, args, 1, "sequence_get_name",
               [&](CSequence* s) { RValue_SetString(&result, s->name ? s->name->c_str() : ""); });
}
void F_SequenceFps(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    OnSequence(result, argc, args, 2, "sequence_fps", [&](CSequence* s) {
        const float fps = Arg_GetFloat(argc, args, 1);
        // Negative speeds become 0, and so does NaN, since its comparison is false.
        // playbackSpeedType is left alone, so the new number is read in the unit already in force.
        s->playbackSpeed = fps > 0 ? fps : 0;
    });
}
void F_SequenceLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    OnSequence(result, argc, args, 2, "sequence_length", [&](CSequence* s) {
        // The length is taken as an integer although the field is a float, so no fraction can be
        // set this way. A length of -5 is stored as 0.
        const int32_t length = Arg_GetInt32(argc, args, 1);
        s->length = length > 0 ? static_cast<float>(length) : 0;
    });
}
void F_SequenceLoopmode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    OnSequence(result, argc, args, 2, "sequence_loopmode", [&](CSequence* s) { s->loopmode = Arg_GetInt32(argc, args, 1); });
}
void F_SequenceName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Replaces the name that Sequence_FindByName compares, so later calls that pass a string find
    // the sequence under the new text.
    OnSequence(result, argc, args, 2, "sequence_name", [&](CSequence* s) { s->name = OwnedText(Arg_GetString(argc, args, 1)); });
}

// Follows `next` only, so it lists one level of the tree and leaves out nested tracks. The order
// is that of the list, where a track added with PushTrackFront stands before the older ones. The
// ids can be passed back to the track built-ins, which resolve them with SequenceTrack_Find.
std::vector<double> TrackIds(const CSequenceBaseTrack* first)
{
    std::vector<double> ids;
    for (const CSequenceBaseTrack* t = first; t; t = t->next) ids.push_back(t->id);
    return ids;
}

void F_SequenceGetTracks(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    OnSequence(result, argc, args, 1, "sequence_get_tracks", [&](CSequence* s) { SetNewArray(result, TrackIds(s->firstTrack)); });
}

// ---- tracks, keyframes and keys ----

// The key class of a key type number (the track types, 15 message events, 16 moments): `make`
// called with it, or null for a number that names none.
template <class Make>
QZObjectBase* ForKeyType(int32_t type, const Make& make)
{
    // `make` takes no argument from which the class could be deduced, so it is named explicitly
    // through `template operator()`. Both sequence_keyframe_new and sequence_keyframedata_new
    // choose their class here, so a case added or removed changes the two together.
    switch (type) {
        case TRACK_GRAPHIC: return make.template operator()<CGraphicTrackKey>();
        case TRACK_AUDIO: return make.template operator()<CAudioTrackKey>();
        case TRACK_REAL: return make.template operator()<CRealTrackKey>();
        case TRACK_COLOUR: return make.template operator()<CColorTrackKey>();
        case TRACK_BOOL: return make.template operator()<CBoolTrackKey>();
        case TRACK_STRING: return make.template operator()<CStringTrackKey>();
        case TRACK_SEQUENCE: return make.template operator()<CSequenceTrackKey>();
        case TRACK_SPRITE_FRAMES: return make.template operator()<CSpriteFramesTrackKey>();
        case TRACK_INSTANCE: return make.template operator()<CInstanceTrackKey>();
        case 15: return make.template operator()<CMessageEventKey>();
        case 16: return make.template operator()<CMomentEventKey>();
        case TRACK_TEXT: return make.template operator()<CTextTrackKey>();
        case TRACK_PARTICLE: return make.template operator()<CParticleTrackKey>();
        default: return nullptr;
    }
}

// A built-in that makes an object of a type: the count error (going on), then the object or the
// unsupported-type error.
template <class Make>
void NewOfType(RValue& result, int argc, RValue* args, const char* countError, const char* typeError, const Make& make)
{
    // After a wrong count the routine goes on with the first argument. A call without arguments
    // therefore reports two errors, the count and then the type, and leaves -1.
    RValue_FromReal(&result, -1);
    if (argc != 1) Error_Report("%s", countError);
    const RValue* arg = First(argc, args);
    // An unset argument counts as an unsupported type and never reaches the conversion. `make`
    // answers null for a number it does not know, which leads to the same error.
    QZObjectBase* made = RValue_GetKind(arg) == KIND_UNSET ? nullptr : make(Arg_GetInt32(1, arg, 0));
    if (made) SetObject(&result, made);
    else Error_Report("%s", typeError);
}

// Types 12, 15 and 16 belong to no track class.
void F_SequenceTrackNew(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Which numbers are valid is decided by SequenceTrack_Create, not by ForKeyType, so a type can
    // have keys without having a track.
    NewOfType(result, argc, args, "sequencetrack_new() - requires a type parameter", "Unsupported track type",
              [](int32_t type) { return static_cast<QZObjectBase*>(SequenceTrack_Create(type)); });
}
void F_SequenceKeyframeNew(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NewOfType(result, argc, args, "sequencekeyframe_new() - requires a type parameter", "Unsupported keyframe type", [](int32_t type) {
        return ForKeyType(type, []<class K>() -> QZObjectBase* {
            auto* k = new Keyframe<K>();
            // The channel map is attached before the script sees the keyframe, but no key is put
            // into it here. While it has no key, sequence_track_get_keyframe describes such a
            // keyframe as -1.
            k->channels = KeyChannelMap_New();
            return k;
        });
    });
}
void F_SequenceKeyframedataNew(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Makes a bare key with its constructor values, belonging to no keyframe yet. It accepts the
    // same type numbers as sequence_keyframe_new.
    NewOfType(result, argc, args, "sequencekeyframedata_new() - requires a type parameter", "Unsupported keyframe type",
              [](int32_t type) { return ForKeyType(type, []<class K>() -> QZObjectBase* { return new K(); }); });
}

// A built-in of one track: `preset`, the count error, then `act` when the argument names a track.
template <class Act>
void OnTrack(RValue& result, int argc, RValue* args, int count, const char* name, double preset, Act act)
{
    // The preset is what a failed call answers, and it differs by built-in: 0 for the keyframe
    // count and the child list, -1 for the rest.
    RValue_FromReal(&result, preset);
    if (argc != count) {
        Error_Report("%s() - wrong number of arguments", name);
        return;
    }
    // As in OnSequence, an argument that names no track leaves the preset without a report from
    // this helper.
    if (CSequenceBaseTrack* t = TrackFromArgument(&args[0])) act(t);
}

void F_SequenceTrackGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    OnTrack(result, argc, args, 1, "sequence_track_get_name", -1,
            [&](CSequenceBaseTrack* t) { RValue_SetString(&result, t->name ? t->name->c_str() : ""); });
}
void F_SequenceTrackGetType(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    OnTrack(result, argc, args, 1, "sequence_track_get_type", -1, [&](CSequenceBaseTrack* t) { RValue_FromReal(&result, t->type); });
}
void F_SequenceTrackGetNumKeyframes(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Because the preset is 0, a track that was not found and a track without keyframes give the
    // same answer.
    OnTrack(result, argc, args, 1, "sequence_track_get_numkeyframes", 0,
            [&](CSequenceBaseTrack* t) { RValue_FromReal(&result, t->GetKeyframeCount()); });
}
void F_SequenceTrackGetTracks(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Lists direct children only; deeper levels need a further call for each id. A track without
    // children answers an empty array, an unknown track the number 0.
    OnTrack(result, argc, args, 1, "sequence_track_get_tracks", 0,
            [&](CSequenceBaseTrack* t) { SetNewArray(result, TrackIds(t->firstChild)); });
}
void F_SequenceTrackGetAnimcurves(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    OnTrack(result, argc, args, 1, "sequence_track_get_animcurves", -1, [&](CSequenceBaseTrack* t) {
        std::vector<double> indices;
        // Entries are read without a null test, so ownedCurves must hold no null, in contrast to a
        // curve's channel list. The numbers given are the curves' own `index` values, not their
        // positions in the list.
        for (const CAnimCurve* c : t->ownedCurves) indices.push_back(c->index);
        SetNewArray(result, indices);
    });
}

// The curve a real key names, as the keyframe description gives it: its index, -1 for none.
double DescribedCurve(CSequenceBaseTrack* track, const TrackKeyCurve& c)
{
    // -1 marks a key without a curve and is answered before any lookup.
    if (c.curveIndex == -1) return -1;
    // The same number can mean two different curves: for an embedded curve it is searched among
    // the track's own curves, otherwise in the global table. curveEmbedded has to be tested first
    // to choose the right one.
    const CAnimCurve* curve = c.curveEmbedded ? track->FindOwnedCurve(c.curveIndex) : AnimCurve_Get(c.curveIndex);
    // Going through the curve rather than returning c.curveIndex means that a curve which cannot
    // be found is reported as -1.
    return curve ? curve->index : -1;
}

// A new ds map describing keyframe i of the track (its first key's values by track type); -1 for
// a type without a description or a keyframe without keys.
double DescribeKeyframe(CSequenceBaseTrack* track, int32_t i)
{
    IKeyframeStore* store = track->GetEffectiveKeyStore();
    // Negative indexes are stopped here and never reach At. A null from any step is carried on to
    // the single test of `key`, which covers a missing store, a missing keyframe and a keyframe
    // without keys.
    KeyframeBase* k = store && i >= 0 ? store->At(i) : nullptr;
    CTrackKeyBase* key = k ? k->FirstKeyBase() : nullptr;
    if (!key) return -1;
    // These four entries are common to all described types. Flags are written as 1 or 0 because
    // the entries carry numbers or text.
    std::vector<DsMapEntryInit> e = {
        {"key", k->frame}, {"length", k->length}, {"stretch", k->stretch ? 1.0 : 0.0}, {"disabled", k->disabled ? 1.0 : 0.0}};
    // Declared outside the switch on purpose: a text entry holds only the pointer from c_str(),
    // which is read at the end when the map is made. A string local to a case would be gone by
    // then, and `text` must not change once its entry is added.
    std::string text;
    // The static casts below depend on the track type matching the class of its keys; nothing
    // checks the key itself.
    switch (track->type) {
        case TRACK_GRAPHIC: e.push_back({"sprite_index", static_cast<double>(static_cast<CGraphicTrackKey*>(key)->spriteIndex)}); break;
        case TRACK_AUDIO: {
            auto* a = static_cast<CAudioTrackKey*>(key);
            e.push_back({"sound_index", static_cast<double>(a->soundIndex)});
            e.push_back({"emitter_index", static_cast<double>(a->emitterIndex)});
            e.push_back({"mode", static_cast<double>(a->playbackMode)});
            break;
        }
        case TRACK_REAL: {
            auto* r = static_cast<CRealTrackKey*>(key);
            e.push_back({"value", r->value});
            e.push_back({"curve_index", DescribedCurve(track, r->curve)});
            break;
        }
        case TRACK_COLOUR:
            // The step through uint32_t keeps the value from turning negative when the top bit is
            // set: the bits 0xFF0000FF give 4278190335, where a signed reading would give
            // -16776961.
            e.push_back({"value", static_cast<double>(static_cast<uint32_t>(static_cast<CColorTrackKey*>(key)->colour))});
            break;
        case TRACK_BOOL: e.push_back({"value", static_cast<CBoolTrackKey*>(key)->value ? 1.0 : 0.0}); break;
        case TRACK_STRING:
            // A key without text is described with an empty string, so the "value" entry is
            // present either way.
            text = OwnedText_Get(static_cast<CStringTrackKey*>(key)->value) ? *static_cast<CStringTrackKey*>(key)->value : "";
            e.push_back({"value", 0, text.c_str()});
            break;
        case TRACK_SEQUENCE:
            e.push_back({"sequence_index", static_cast<double>(static_cast<CSequenceTrackKey*>(key)->sequenceIndex)});
            break;
        case TRACK_INSTANCE: e.push_back({"object_index", static_cast<double>(static_cast<CInstanceTrackKey*>(key)->objectIndex)}); break;
        case TRACK_TEXT: {
            auto* t = static_cast<CTextTrackKey*>(key);
            text = t->text ? *t->text : "";
            e.push_back({"text", 0, text.c_str()});
            e.push_back({"wrap", t->wrap ? 1.0 : 0.0});
            // Two alignments share one integer: bits 8 to 15 are vertical, bits 0 to 7 horizontal.
            // For 0x0102 the entries are alignmentV 1 and alignmentH 2.
            e.push_back({"alignmentV", static_cast<double>((t->alignment >> 8) & 0xFF)});
            e.push_back({"alignmentH", static_cast<double>(t->alignment & 0xFF)});
            e.push_back({"font_index", static_cast<double>(t->fontIndex)});
            break;
        }
        case TRACK_PARTICLE:
            e.push_back({"particle_index", static_cast<double>(static_cast<CParticleTrackKey*>(key)->particleSystemIndex)});
            break;
        // Track types without a case, such as sprite frames, leave before a map is made, so the
        // entries gathered so far are simply dropped.
        default: return -1;
    }
    // The map is created last, once all entries are known. Each call makes another map, even for
    // the same keyframe.
    return DsMap_CreateWithEntries(std::span<const DsMapEntryInit>(e));
}

void F_SequenceTrackGetKeyframe(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    OnTrack(result, argc, args, 2, "sequence_track_get_keyframe", -1,
            [&](CSequenceBaseTrack* t) { RValue_FromReal(&result, DescribeKeyframe(t, Arg_GetInt32(argc, args, 1))); });
}

// ---- animation curves ----

void F_AnimcurveCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_FromReal(&result, -1);
    CAnimCurve* c = AnimCurve_Create();
    if (!c) Error_Report("animcurve_create() - could not create new curve");
    else SetObject(&result, c);
}

// Works like sequence_destroy: it goes on after a count error, answers -1 in all cases and refuses
// curves that came with the game data.
void F_AnimcurveDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 1) Error_Report("animcurve_destroy() - requires a curve ID or object");
    CAnimCurve* c = CurveFromArgument(First(argc, args));
    if (!c) Error_Report("animcurve_destroy() - specified curve not valid");
    else if (c->fromGameData) Error_Report("animcurve_destroy() - can't delete a curve created in the IDE");
    else AnimCurve_Destroy(c);
}

void F_AnimcurveExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Struct arguments are checked with AnimCurve_Contains, so a curve that has left the table
    // answers 0 although animcurve_get would still return the struct.
    ExistsBuiltin<CAnimCurve>(
        result, argc, args, "animcurve_exists() - requires an animcurve ID or struct", OBJKIND_ANIMCURVE,
        [](CAnimCurve* c) { return AnimCurve_Contains(c); }, AnimCurve_Get);
}

// A curve struct is handed back even when it is in no table.
void F_AnimcurveGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 1) Error_Report("animcurve_get() - requires a curve ID");
    if (CAnimCurve* c = CurveFromArgument(First(argc, args))) SetObject(&result, c);
    else Error_Report("animcurve_get() - specified curve not valid");
}

void F_AnimcurveGetChannel(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 2) {
        Error_Report("animcurve_get_channel() - wrong number of arguments");
        return;
    }
    // CurveFromArgument answers null both for a struct of the wrong kind and for an unknown index.
    // This earlier test separates them: the wrong struct is reported, while an unknown index just
    // leaves -1.
    if (RValue_GetKind(&args[0]) == KIND_OBJECT && !ObjectOfKind(&args[0], OBJKIND_ANIMCURVE)) {
        Error_Report("animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
        return;
    }
    CAnimCurve* c = CurveFromArgument(&args[0]);
    if (!c) return;
    // The kind of the second argument selects the search. A name that matches nothing leaves -1
    // without an error, whereas an index outside the list is reported.
    if (RValue_GetKind(&args[1]) == KIND_STRING) {
        const char* name = RValue_GetCString(&args[1]);
        // Null channels and channels without a name are passed over. When two channels share a
        // name, the first in list order is returned.
        for (CAnimCurveChannel* ch : c->channels)
            if (ch && ch->name && *ch->name == name) {
                SetObject(&result, ch);
                return;
            }
        return;
    }
    const int32_t i = Arg_GetInt32(argc, args, 1);
    // The negative test comes first, so the conversions to size_t below only see indexes from 0 to
    // size - 1. An index inside the range can still meet a null slot, which has its own message.
    if (i < 0 || i >= static_cast<int32_t>(c->channels.size()))
        Error_Report("animcurve_get_channel() - specified channel index out of range");
    else if (!c->channels[static_cast<size_t>(i)]) Error_Report("animcurve_get_channel() - specified channel is invalid");
    else SetObject(&result, c->channels[static_cast<size_t>(i)]);
}

void F_AnimcurveGetChannelIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue_FromReal(&result, -1);
    if (argc != 2) {
        Error_Report("animcurve_get_channel_index() - wrong number of arguments");
        return;
    }
    // The curve is checked before the name, so a call with both arguments wrong reports only the
    // curve.
    CAnimCurve* c = CurveFromArgument(&args[0]);
    if (!c) {
        Error_Report("animcurve_get() - specified curve not valid");
        return;
    }
    // Only a string is accepted here; a number is not converted to text, so a channel called "1"
    // must be asked for as a string.
    if (RValue_GetKind(&args[1]) != KIND_STRING) {
        Error_Report("animcurve_get_channel() - second parameter must be channel name");
        return;
    }
    const char* name = RValue_GetCString(&args[1]);
    // Null slots are skipped but still counted, so the result is the true position and can be
    // given to animcurve_get_channel. With channels "x", null, "y", asking for "y" answers 2.
    // Without a match the preset -1 remains.
    for (size_t i = 0; i < c->channels.size(); ++i)
        if (c->channels[i] && c->channels[i]->name && *c->channels[i]->name == name) {
            RValue_FromReal(&result, static_cast<double>(i));
            return;
        }
}

// The channel is made with its constructor values and attached to no curve; doing so is left to
// the script. Arguments are ignored and there is no failure result.
void F_AnimcurveChannelNew(RValue& result, CInstance*, CInstance*, int, RValue*) { SetObject(&result, new CAnimCurveChannel()); }
void F_AnimcurvePointNew(RValue& result, CInstance*, CInstance*, int, RValue*) { SetObject(&result, new CCurvePoint()); }

void F_AnimcurveChannelEvaluate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Failed calls answer 0 here, not -1, and 0 can also be a real curve value, so the result
    // alone does not show a failure.
    RValue_FromReal(&result, 0);
    if (argc != 2) {
        Error_Report("animcurvechannel_evaluate() - wrong number of arguments");
        return;
    }
    auto* channel = static_cast<CAnimCurveChannel*>(ObjectOfKind(&args[0], OBJKIND_ANIMCURVE_CHANNEL));
    if (!channel) {
        Error_Report("animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
        return;
    }
    // The position is passed on as a float without a range test here; how positions beyond the
    // curve are treated is up to Evaluate.
    RValue_FromReal(&result, channel->Evaluate(Arg_GetFloat(argc, args, 1)));
}

// Each row joins a script name, its function and its argument count. Where a function tests argc,
// the number here agrees with that test, so a change to one needs the other. The functions with 0
// ignore their arguments.
const BuiltinRow kRows[] = {
    {"sequence_length", F_SequenceLength, 2},
    {"sequence_fps", F_SequenceFps, 2},
    {"sequence_loopmode", F_SequenceLoopmode, 2},
    {"sequence_name", F_SequenceName, 2},
    {"sequence_get_length", F_SequenceGetLength, 1},
    {"sequence_get_fps", F_SequenceGetFps, 1},
    {"sequence_get_loopmode", F_SequenceGetLoopmode, 1},
    {"sequence_get_name", F_SequenceGetName, 1},
    {"sequence_get_tracks", F_SequenceGetTracks, 1},
    {"sequence_track_get_name", F_SequenceTrackGetName, 1},
    {"sequence_track_get_type", F_SequenceTrackGetType, 1},
    {"sequence_track_get_animcurves", F_SequenceTrackGetAnimcurves, 1},
    {"sequence_track_get_numkeyframes", F_SequenceTrackGetNumKeyframes, 1},
    {"sequence_track_get_keyframe", F_SequenceTrackGetKeyframe, 2},
    {"sequence_track_get_tracks", F_SequenceTrackGetTracks, 1},
    {"animcurve_get", F_AnimcurveGet, 1},
    {"animcurve_get_channel", F_AnimcurveGetChannel, 2},
    {"animcurve_get_channel_index", F_AnimcurveGetChannelIndex, 2},
    {"animcurve_channel_evaluate", F_AnimcurveChannelEvaluate, 2},
    {"sequence_create", F_SequenceCreate, 0},
    {"sequence_destroy", F_SequenceDestroy, 1},
    {"sequence_get", F_SequenceGet, 1},
    {"sequence_exists", F_SequenceExists, 1},
    {"animcurve_create", F_AnimcurveCreate, 0},
    {"animcurve_destroy", F_AnimcurveDestroy, 1},
    {"animcurve_exists", F_AnimcurveExists, 1},
    {"animcurve_channel_new", F_AnimcurveChannelNew, 0},
    {"animcurve_point_new", F_AnimcurvePointNew, 0},
    {"sequence_keyframe_new", F_SequenceKeyframeNew, 1},
    {"sequence_keyframedata_new", F_SequenceKeyframedataNew, 1},
    {"sequence_track_new", F_SequenceTrackNew, 1},
};

}  // namespace

// The shared way from a script value to a sequence: struct, name or table index. Null stands for a
// value that names none, and nothing is reported here, so messages are up to the caller.
CSequence* Resource_SequenceFromArgument(const RValue* arg)
{
    switch (RValue_GetKind(arg)) {
        // A struct is accepted whether or not the table still holds it, so free-standing sequences
        // work with the built-ins too.
        case KIND_OBJECT: return static_cast<CSequence*>(ObjectOfKind(arg, OBJKIND_SEQUENCE));
        // An unknown name needs no test of its own: Sequence_FindByName answers -1, and
        // GetSequence answers null for an index outside the table.
        case KIND_STRING: return SequenceManager::GetSequence(Sequence_FindByName(RValue_GetCString(arg)));
        case KIND_UNSET: return nullptr;
        default: return SequenceManager::GetSequence(Arg_GetInt32(1, arg, 0));
    }
}

// The span only points at kRows, which has static storage, so it stays valid while the program
// runs and nothing is copied.
std::span<const BuiltinRow> Sequence_BuiltinRows() { return kRows; }
