// The script properties of sequences ("Sequence") and tracks ("SequenceTrack", and the clip-mask,
// real and colour tracks that add "mask", "subject" and "interpolation").
#include <algorithm>
#include <vector>

#include "anim/sequence.h"
#include "anim/sequence_properties_common.h"
#include "anim/sequence_track.h"
#include "anim/track_eval.h"
#include "core/console.h"
#include "core/value_convert.h"

using namespace SequenceProps;

namespace {

// Defines how scripts read and write sequences and tracks: tables pair each property name with a
// getter and a setter, and the struct types at the end hand those tables to the binding code.
// Getters and setters receive the bare object and cast it without a check, so a table may only be
// bound to objects of the class its rows expect. Scalar properties refuse an index, while track
// and keyframe arrays can be read by element but written only whole. Track lists are linked lists
// in the objects and arrays to scripts, so each access converts between the two.
CSequence* Seq(QZObjectBase* o) { return static_cast<CSequence*>(o); }
CSequenceBaseTrack* Track(QZObjectBase* o) { return static_cast<CSequenceBaseTrack*>(o); }

// Writes to a read-only property are ignored.
void ReadOnly(QZObjectBase*, const RValue*, int) {}

// ---- fields ----

// Modes with a range: out-of-range values keep the mode and say so on the console.
template <int32_t CSequence::*Field, int32_t Highest>
void SetMode(QZObjectBase* o, const RValue* v, int index, const char* name)
{
    if (!Scalar(index)) return;
    const int32_t mode = RValue_ToInt32(v);
    // The range is tested after conversion to an integer, while the message prints the value as a
    // real. Writing 3 to loopmode, whose highest mode is 2, therefore changes nothing and reports
    // 3.0.
    if (mode >= 0 && mode <= Highest) Seq(o)->*Field = mode;
    else DebugConsole->Output("Trying to set %s property of sequence to out-of-bounds value %f\n", name, RValue_ToReal(v));
}
void SetLoopMode(QZObjectBase* o, const RValue* v, int index) { SetMode<&CSequence::loopmode, 2>(o, v, index, "loopmode"); }
void SetSpeedType(QZObjectBase* o, const RValue* v, int index)
{
    SetMode<&CSequence::playbackSpeedType, 1>(o, v, index, "playbackSpeedType");
}

void GetSequenceName(QZObjectBase* o, RValue* out, int index)
{
    // A sequence without a name reads as an empty text, so scripts can't tell the two apart.
    if (Scalar(index)) GetText(out, Seq(o)->name);
}
void SetSequenceName(QZObjectBase* o, const RValue* v, int index)
{
    if (Scalar(index)) Seq(o)->name = TextOf(v);
}

// The sequence's keyframe arrays: read whole only.
template <auto Store>
void GetSequenceKeyframes(QZObjectBase* o, RValue* out, int index)
{
    // Refusing an index here means the store's reader is only reached for the whole array.
    if (!Scalar(index)) return;
    IKeyframeStore* store = Seq(o)->*Store;
    if (!store) RValue_FromReal(out, -1);
    else KeyframeStore_GetKeyframes(store, out, index);
}
template <auto Store>
void SetSequenceKeyframes(QZObjectBase* o, const RValue* v, int index)
{
    // No index or null check is needed before the call: the store's writer takes whole arrays only
    // and reports this message when there is no store.
    KeyframeStore_SetKeyframes(Seq(o)->*Store, v, index, "Sequence data is corrupted");
}

// ---- track lists ----

void GetTrackList(CSequenceBaseTrack* first, RValue* out, int index)
{
    // GetArray needs the count up front and access by position, which a linked list can't give, so
    // the list is copied to a vector first. Even reading one element walks the whole list.
    std::vector<CSequenceBaseTrack*> tracks;
    for (CSequenceBaseTrack* t = first; t; t = t->next) tracks.push_back(t);
    GetArray(out, index, static_cast<int32_t>(tracks.size()), [&](RValue* e, int32_t i) { SetObject(e, tracks[static_cast<size_t>(i)]); });
}

// Checks a "tracks" write; the new tracks, or false (after a report where one is due).
bool ReadTrackArray(const RValue* v, int index, std::vector<CSequenceBaseTrack*>& tracks)
{
    if (index != ARRAY_INDEX_WHOLE) {
        Error_Report("Can't currently set an individual element of the tracks property");
        return false;
    }
    // A value that is not an array stops here without a report; a wrong element is reported with
    // its position.
    const ArrayWrite w = ReadObjectArray(v, OBJKIND_SEQUENCE_TRACK, "Invalid array passed to tracks property",
                                         "Entry %d in array passed to tracks property is not a track");
    if (!w.ok) return false;
    // Reached only after every element passed the check, so a rejected array leaves the caller's
    // list as it was.
    for (int32_t i = 0; i < w.length; ++i) tracks.push_back(Track(w.At(i)));
    return true;
}

// With the collector off, the tracks of the old list that the new one does not hold are deleted
// (a track that stays in the list must outlive the write).
void DeleteDropped(CSequenceBaseTrack* first, const std::vector<CSequenceBaseTrack*>& kept)
{
    if (GC_IsOn()) return;
    for (CSequenceBaseTrack* t = first; t;) {
        // The link has to be read before the delete, since the track that holds it may be gone
        // afterwards.
        CSequenceBaseTrack* following = t->next;
        if (std::find(kept.begin(), kept.end(), t) == kept.end()) delete t;
        t = following;
    }
}

void GetSequenceTracks(QZObjectBase* o, RValue* out, int index) { GetTrackList(Seq(o)->firstTrack, out, index); }
// Each new track goes to the front: the list holds them in reverse array order.
void SetSequenceTracks(QZObjectBase* o, const RValue* v, int index)
{
    std::vector<CSequenceBaseTrack*> tracks;
    if (!ReadTrackArray(v, index, tracks)) return;
    CSequence* s = Seq(o);
    // Must come before the relinking below, because it follows the old list's next pointers, which
    // the pushes rewrite.
    DeleteDropped(s->firstTrack, tracks);
    // Both ends are cleared so that the pushes build a fresh list instead of linking in front of
    // the old one.
    s->firstTrack = s->lastTrack = nullptr;
    // Writing [A, B, C] leaves the list as C, B, A, and reading the property back gives that
    // reversed order.
    for (CSequenceBaseTrack* t : tracks) s->PushTrackFront(t);
}

void GetTrackTracks(QZObjectBase* o, RValue* out, int index) { GetTrackList(Track(o)->firstChild, out, index); }
// Linked from the last to the first: the child list keeps the array order.
void SetTrackTracks(QZObjectBase* o, const RValue* v, int index)
{
    std::vector<CSequenceBaseTrack*> tracks;
    if (!ReadTrackArray(v, index, tracks)) return;
    CSequenceBaseTrack* parent = Track(o);
    // As for sequences, the old child links must still be intact when the dropped tracks are
    // looked for.
    DeleteDropped(parent->firstChild, tracks);
    parent->firstChild = parent->lastChild = nullptr;
    // Writing [A, B, C] pushes C, then B, then A, so A ends up as the first child and a read
    // returns the order written.
    for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) parent->PushChildFront(*it);
}

// ---- tracks ----

void GetTrackName(QZObjectBase* o, RValue* out, int index)
{
    if (Scalar(index)) GetText(out, Track(o)->name);
}
void SetTrackName(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    CSequenceBaseTrack* t = Track(o);
    t->name = TextOf(v);
    // The subtype is derived from the name, so it has to follow every rename; scripts can't write
    // it themselves.
    t->subType = SequenceProperty_FromName(OwnedText_Get(t->name));
}

void GetTraits(QZObjectBase* o, RValue* out, int index)
{
    // Comes back as an int32 value, whereas the other numeric track fields read as reals.
    if (Scalar(index)) SetInt32(out, Track(o)->traits);
}

// "visible" and "enabled": 1 unless the track holds the tag of that kind.
template <int32_t Kind>
void GetTagFlag(QZObjectBase* o, RValue* out, int index)
{
    // The tag means the opposite of the property: its presence hides or disables the track, so a
    // track without tags is visible and enabled.
    if (Scalar(index)) RValue_FromReal(out, Track(o)->FindTag(Kind) ? 0 : 1);
}
template <int32_t Kind>
void SetTagFlag(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    CSequenceBaseTrack* t = Track(o);
    const bool on = RValue_ToBool(v);
    // Leaves when the track is already in the wanted state. This keeps a repeated false from
    // adding a second tag, and past this point true means there is a tag to remove.
    if (on == !t->FindTag(Kind)) return;
    if (on) t->RemoveTag(Kind);
    else if (Kind == TAG_INVISIBLE) t->AddTag(new TagInvisible());
    else t->AddTag(new TagDisable());
}

void GetLinked(QZObjectBase* o, RValue* out, int index)
{
    if (Scalar(index)) RValue_FromReal(out, Track(o)->GetLinkedTrack() ? 1 : 0);
}
void GetLinkedTrack(QZObjectBase* o, RValue* out, int index)
{
    // Without a linked track this reads as -1, matching a 0 from "linked".
    if (Scalar(index)) SetObject(out, Track(o)->GetLinkedTrack());
}

void GetTrackKeyframes(QZObjectBase* o, RValue* out, int index)
{
    // Reads and writes both go through GetEffectiveKeyStore, so they address the same store. An
    // index is passed on, which lets scripts read a single keyframe.
    IKeyframeStore* store = Track(o)->GetEffectiveKeyStore();
    if (!store) RValue_FromReal(out, -1);
    else KeyframeStore_GetKeyframes(store, out, index);
}
void SetTrackKeyframes(QZObjectBase* o, const RValue* v, int index)
{
    KeyframeStore_SetKeyframes(Track(o)->GetEffectiveKeyStore(), v, index, "Track data is corrupted");
}

// ---- track types ----

template <auto Field, int32_t Type>
void GetClipTrack(QZObjectBase* o, RValue* out, int index)
{
    // An unset mask or subject reads as the real -1.
    if (Scalar(index)) SetObject(out, static_cast<CSequenceClipMaskTrack*>(o)->*Field);
}
template <auto Field, int32_t Type>
void SetClipTrack(QZObjectBase* o, const RValue* v, int index, const char* message)
{
    if (!Scalar(index)) return;
    QZObjectBase* t = ObjectOfKind(v, OBJKIND_SEQUENCE_TRACK);
    // Both tests are needed before the cast below: the value must be a track struct, and the
    // track's type must be the one this field holds. Anything else, -1 included, is refused, so a
    // script can replace the track but not clear it.
    if (!t || Track(t)->type != Type) {
        Error_Report("%s", message);
        return;
    }
    auto* clip = static_cast<CSequenceClipMaskTrack*>(o);
    clip->*Field = static_cast<std::remove_reference_t<decltype(clip->*Field)>>(Track(t));
    // Tells the collector about the new reference from the clip track to the track it now holds.
    GC_WriteBarrier(clip, t);
}
void SetMask(QZObjectBase* o, const RValue* v, int index)
{
    SetClipTrack<&CSequenceClipMaskTrack::mask, TRACK_CLIPMASK_MASK>(o, v, index, "Attempting to set mask track to an invalid value");
}
void SetSubject(QZObjectBase* o, const RValue* v, int index)
{
    SetClipTrack<&CSequenceClipMaskTrack::subject, TRACK_CLIPMASK_SUBJECT>(o, v, index,
                                                                           "Attempting to set subject track to an invalid value");
}

void GetInterpolation(QZObjectBase* o, RValue* out, int index)
{
    // The cast to the parameter track is valid because only the real and colour track types carry
    // this row.
    if (Scalar(index)) RValue_FromReal(out, static_cast<CSequenceParameterTrack*>(o)->interpolation);
}
void SetInterpolation(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    const int32_t mode = RValue_ToInt32(v);
    // Only 0 and 1 are stored; any other mode is reported on the console and the old one stays.
    if (mode == 0 || mode == 1) static_cast<CSequenceParameterTrack*>(o)->interpolation = mode;
    else DebugConsole->Output("Trying to set interpolation property of track to out-of-bounds value %f\n", RValue_ToReal(v));
}

// The rows common to all track types, written once so that the tables can't drift apart. The last
// row has no trailing comma, which lets a table stand alone or add its own rows after a comma.
#define SEQ_TRACK_ROWS                                                                                                               \
    {"type", GetField<&CSequenceBaseTrack::type>, ReadOnly}, {"name", GetTrackName, SetTrackName},                                   \
        {"subType", GetField<&CSequenceBaseTrack::subType>, ReadOnly}, {"traits", GetTraits, SetField<&CSequenceBaseTrack::traits>}, \
        {"tracks", GetTrackTracks, SetTrackTracks}, {"visible", GetTagFlag<TAG_INVISIBLE>, SetTagFlag<TAG_INVISIBLE>},               \
        {"enabled", GetTagFlag<TAG_DISABLE>, SetTagFlag<TAG_DISABLE>}, {"linked", GetLinked, ReadOnly},                              \
        {"linkedTrack", GetLinkedTrack, ReadOnly},                                                                                   \
    {                                                                                                                                \
        "keyframes", GetTrackKeyframes, SetTrackKeyframes                                                                            \
    }

// Length and volume go through SetNotNegative, so writing -5 stores 0 without a report, while the
// playback speed accepts negative values.
const QZObjectBase::BuiltinMemberRow kSequenceRows[] = {
    {"name", GetSequenceName, SetSequenceName},
    {"loopmode", GetField<&CSequence::loopmode>, SetLoopMode},
    {"playbackSpeed", GetField<&CSequence::playbackSpeed>, SetField<&CSequence::playbackSpeed>},
    {"playbackSpeedType", GetField<&CSequence::playbackSpeedType>, SetSpeedType},
    {"length", GetField<&CSequence::length>, SetNotNegative<&CSequence::length>},
    {"xorigin", GetField<&CSequence::xorigin>, SetField<&CSequence::xorigin>},
    {"yorigin", GetField<&CSequence::yorigin>, SetField<&CSequence::yorigin>},
    {"volume", GetField<&CSequence::volume>, SetNotNegative<&CSequence::volume>},
    {"messageEventKeyframes", GetSequenceKeyframes<&CSequence::messageEventKeyframes>,
     SetSequenceKeyframes<&CSequence::messageEventKeyframes>},
    {"momentKeyframes", GetSequenceKeyframes<&CSequence::momentKeyframes>, SetSequenceKeyframes<&CSequence::momentKeyframes>},
    {"tracks", GetSequenceTracks, SetSequenceTracks},
};
const QZObjectBase::BuiltinMemberRow kTrackRows[] = {SEQ_TRACK_ROWS};
// Each extra setter demands its own track type, so a subject track can't be stored as the mask.
const QZObjectBase::BuiltinMemberRow kClipMaskRows[] = {
    SEQ_TRACK_ROWS,
    {"mask", GetClipTrack<&CSequenceClipMaskTrack::mask, TRACK_CLIPMASK_MASK>, SetMask},
    {"subject", GetClipTrack<&CSequenceClipMaskTrack::subject, TRACK_CLIPMASK_SUBJECT>, SetSubject},
};
// Shared by the real and colour track types, whose script properties are the same.
const QZObjectBase::BuiltinMemberRow kParameterTrackRows[] = {SEQ_TRACK_ROWS, {"interpolation", GetInterpolation, SetInterpolation}};

}  // namespace

namespace SequenceStructs {
// The row count is taken from the table itself, so adding a row needs no change here. The
// prototype starts null and is filled in on first binding, which is why these objects are not
// constant.
SequenceStructType sequence{"Sequence", "SequencePrototype", kSequenceRows, RowCount(kSequenceRows), nullptr};
SequenceStructType track{"SequenceTrack", "SequenceTrackPrototype", kTrackRows, RowCount(kTrackRows), nullptr};
SequenceStructType clipMaskTrack{"SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", kClipMaskRows, RowCount(kClipMaskRows),
                                 nullptr};
SequenceStructType realTrack{"SequenceRealTrack", "SequenceRealTrackPrototype", kParameterTrackRows, RowCount(kParameterTrackRows),
                             nullptr};
// Uses the same rows as the real track but has a prototype of its own, so the two types stay
// distinct to scripts.
SequenceStructType colourTrack{"SequenceColourTrack", "SequenceColourPrototype", kParameterTrackRows, RowCount(kParameterTrackRows),
                               nullptr};
}  // namespace SequenceStructs
