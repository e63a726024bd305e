// The script structs of animation curves: "AnimationCurve", "AnimationCurveChannel", "CurvePoint".
// Every property is scalar but the two arrays ("channels", "points"), which are written whole.
#include <algorithm>
#include <string>

#include "anim/anim_curve.h"
#include "anim/sequence_properties_common.h"
#include "core/array.h"
#include "core/ref_string.h"
#include "core/value_convert.h"
#include "script/arguments.h"
#include "script/error.h"

using namespace SequenceProps;

namespace {

// Maps script reads and writes on three nested kinds of object to getter and setter pairs in row
// tables: a curve holds channels and a channel holds points. A read turns a field into a script
// value or a pointer list into an array of structs. A write converts the value, stores it and
// calls MarkChanged on the object written; a channel's type, iterations and points also make its
// samples stale through Invalidate. These casts do not check the object's kind, so each table must
// be bound to its own class.
CAnimCurve* Curve(QZObjectBase* o) { return static_cast<CAnimCurve*>(o); }
CAnimCurveChannel* Channel(QZObjectBase* o) { return static_cast<CAnimCurveChannel*>(o); }
CCurvePoint* Point(QZObjectBase* o) { return static_cast<CCurvePoint*>(o); }

// Reads an array property: without index a new array of the elements' structs, with an index that
// element.
template <class T>
void GetElements(const std::vector<T*>& elements, RValue* out, int index)
{
    GetArray(
        out, index, static_cast<int32_t>(elements.size()), [&](RValue* e, int32_t i) { SetObject(e, elements[static_cast<size_t>(i)]); },
        "Trying to access entry %d in an array with %d elements");
}

// Writes an array property whole: every element must be a struct of `elementKind`. On success the
// owner holds exactly the array's elements (with the collector off, old elements not among them
// are deleted) and true is returned; otherwise nothing changes.
template <class T>
bool SetElements(QZObjectBase* owner, std::vector<T*>& elements, const RValue* value, int index, int32_t elementKind, const char* property,
                 const char* elementName)
{
    if (index != ARRAY_INDEX_WHOLE) {
        Error_Report("Can't currently set an individual element of the %s property", property);
        return false;
    }
    const std::string storageError = std::string("Invalid array passed to ") + property + " property";
    // The %d stays in the text as a placeholder for the entry's index, while the property and
    // element names are already filled in here.
    const std::string entryError = std::string("Entry %d in array passed to ") + property + " property is not " + elementName;
    // The whole array is checked before anything is touched, so a bad entry returns with
    // `elements` as it was.
    const ArrayWrite w = ReadObjectArray(value, elementKind, storageError.c_str(), entryError.c_str());
    if (!w.ok) return false;
    // Built beside the old list, because the deletion below has to compare the two.
    std::vector<T*> replacement;
    replacement.reserve(static_cast<size_t>(w.length));
    for (int32_t i = 0; i < w.length; ++i) replacement.push_back(static_cast<T*>(w.At(i)));
    // An element found in both lists must survive: going from [a, b] to [b, c] deletes only a.
    // With the collector on, dropped elements are left to it.
    if (!GC_IsOn())
        for (T* old : elements)
            if (std::find(replacement.begin(), replacement.end(), old) == replacement.end()) delete old;
    elements = std::move(replacement);
    // The collector has to learn of each reference the owner now holds, so this follows the
    // assignment.
    for (T* e : elements) GC_WriteBarrier(owner, e);
    return true;
}

// ---- AnimationCurve ----

void GetCurveName(QZObjectBase* o, RValue* out, int index)
{
    if (Scalar(index)) GetText(out, Curve(o)->name);
}
void SetCurveName(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    CAnimCurve* c = Curve(o);
    c->name = TextOf(v);
    // The result is not used. The call comes before MarkChanged, while the stamp is still the one
    // from before this write.
    c->ChangedSince(c->stamp);
    c->MarkChanged();
}
void GetCurveChannels(QZObjectBase* o, RValue* out, int index) { GetElements(Curve(o)->channels, out, index); }
void SetCurveChannels(QZObjectBase* o, const RValue* v, int index)
{
    CAnimCurve* c = Curve(o);
    // A rejected array returns before MarkChanged, so a failed write does not look like a change.
    if (!SetElements(c, c->channels, v, index, OBJKIND_ANIMCURVE_CHANNEL, "channels", "an animation curve channel")) return;
    c->ChangedSince(c->stamp);
    c->MarkChanged();
}

// ---- AnimationCurveChannel ----

void GetChannelName(QZObjectBase* o, RValue* out, int index)
{
    if (Scalar(index)) GetText(out, Channel(o)->name);
}
void SetChannelName(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    CAnimCurveChannel* c = Channel(o);
    c->name = TextOf(v);
    // A new name does not make the samples stale, so there is no Invalidate here; samples that
    // were already due are rebuilt before the channel is marked.
    if (c->NeedsRebuild()) c->RebuildSamples();
    c->MarkChanged();
}

// The field is a template argument, so one body serves both "type" and "iterations" and the row
// table picks which.
template <int32_t CAnimCurveChannel::*Field>
void GetChannelInt(QZObjectBase* o, RValue* out, int index)
{
    if (Scalar(index)) RValue_FromReal(out, Channel(o)->*Field);
}
// Type and iterations: the samples go stale.
template <int32_t CAnimCurveChannel::*Field>
void SetChannelInt(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    CAnimCurveChannel* c = Channel(o);
    // The number is stored without a range check.
    c->*Field = RValue_ToInt32(v);
    c->Invalidate();
    c->MarkChanged();
}

void GetChannelPoints(QZObjectBase* o, RValue* out, int index) { GetElements(Channel(o)->points, out, index); }
void SetChannelPoints(QZObjectBase* o, const RValue* v, int index)
{
    CAnimCurveChannel* c = Channel(o);
    if (!SetElements(c, c->points, v, index, OBJKIND_ANIMCURVE_POINT, "points", "a point")) return;
    // The samples were computed from the old points, so they cannot be kept once the list is
    // replaced.
    c->Invalidate();
    c->MarkChanged();
}

// ---- CurvePoint ----

template <float CCurvePoint::*Field>
void GetPointValue(QZObjectBase* o, RValue* out, int index)
{
    if (Scalar(index)) RValue_FromReal(out, Point(o)->*Field);
}
template <float CCurvePoint::*Field>
void SetPointValue(QZObjectBase* o, const RValue* v, int index)
{
    if (!Scalar(index)) return;
    // The script's double is narrowed to float: 0.1 reads back as about 0.1000000015.
    Point(o)->*Field = static_cast<float>(RValue_ToReal(v));
    Point(o)->MarkChanged();
}

const QZObjectBase::BuiltinMemberRow kCurveRows[] = {
    {"name", GetCurveName, SetCurveName},
    {"channels", GetCurveChannels, SetCurveChannels},
};
const QZObjectBase::BuiltinMemberRow kChannelRows[] = {
    {"name", GetChannelName, SetChannelName},
    {"type", GetChannelInt<&CAnimCurveChannel::type>, SetChannelInt<&CAnimCurveChannel::type>},
    {"iterations", GetChannelInt<&CAnimCurveChannel::iterations>, SetChannelInt<&CAnimCurveChannel::iterations>},
    {"points", GetChannelPoints, SetChannelPoints},
};
// The handle fields that a curve's reader fills, such as inHandleX, have no row, so this table
// does not expose them.
const QZObjectBase::BuiltinMemberRow kPointRows[] = {
    {"posx", GetPointValue<&CCurvePoint::posx>, SetPointValue<&CCurvePoint::posx>},
    {"value", GetPointValue<&CCurvePoint::value>, SetPointValue<&CCurvePoint::value>},
};

}  // namespace

namespace SequenceStructs {
// The row count is taken from the array itself, so adding a row needs no second edit here.
SequenceStructType animCurve{"AnimationCurve", "AnimationCurvePrototype", kCurveRows, RowCount(kCurveRows), nullptr};
SequenceStructType animCurveChannel{"AnimationCurveChannel", "AnimationCurveChannelPrototype", kChannelRows, RowCount(kChannelRows),
                                    nullptr};
SequenceStructType curvePoint{"CurvePoint", "CurvePointPrototype", kPointRows, RowCount(kPointRows), nullptr};
}  // namespace SequenceStructs
